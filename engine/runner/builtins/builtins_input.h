// The keyboard and mouse built-ins, the input built-in variables and the per-frame input the
// event passes read, all over the platform's input state.
#pragma once
#include <cstdint>

struct InputServices;
struct VariableServiceCores;

// Registers the interaction family in its fixed order (the virtual-keyboard rows only for data
// of the newer format).
void Function_Interaction();

// The tables the platform shell installs.
const InputServices* InputBuiltins_Services();
const VariableServiceCores* InputBuiltins_Variables();

// The Num Lock state scripts see; keyboard_set_numlock changes only this.
bool InputBuiltins_NumLock();
void InputBuiltins_ResetNumLock(bool on);
