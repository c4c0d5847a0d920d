// Compiled game functions announce themselves by their code name before main runs; the
// generated compiled-function table is filled from these records when the game starts.
#pragma once

#include "engine/core/code.h"

struct GameFunctionRegistration {
  const char* name;              // the code name, e.g. "tsl_Script_scr_example"
  CompiledFunction function;
  GameFunctionRegistration* next;
};

// Links a record at the head of the registered list. Called from static initialisers, so it
// allocates nothing.
void GameFunctions_Register(GameFunctionRegistration* registration);

// The first record of the registered list, or null.
const GameFunctionRegistration* GameFunctions_First();

// The registered function of a code name, or null when nothing registered that name.
const CompiledFunction* GameFunctions_Find(const char* name);
