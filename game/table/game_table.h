// The game's compiled-function table at run time: written functions bound over their stand-ins,
// the stand-ins listed, and the record the runner loads the game with.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

struct CompiledGameInfo;
struct GameFunctionRegistration;

// Binds each registered function (from first on) to its table entry. False when a registered
// name has no entry or is registered twice, with every such name in error; nothing is bound then.
bool GameTable_BindFrom(const GameFunctionRegistration* first, std::string* error);
// GameTable_BindFrom over every function the game code registered.
bool GameTable_Bind(std::string* error);

// Whether entry index still runs its stand-in.
bool GameTable_IsStandIn(int32_t index);
int32_t GameTable_StandInCount();
// One name a line, in table order; the number listed.
int32_t GameTable_ListStandIns(std::FILE* out);
// Index of a compiled function by name, -1 when the table has none.
int32_t GameTable_Find(const char* name);

// Told the name of a stand-in just before it raises its error (null: nobody is told).
extern void (*g_GameStandInObserver)(const char* name);

// What Runner_SetCompiledGame takes: the table, its name records and its counts.
const CompiledGameInfo* GameTable_Info();
