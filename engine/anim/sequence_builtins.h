// The sequence and animation-curve built-ins: they take the place of the resource family's
// placeholders once the family is registered, and sequences and curves join the asset lookup.
#pragma once
#include <cstdint>

#include "engine/core/tsl_function.h"

void SequenceBuiltins_Install();
void SequenceBuiltins_Uninstall();

// Puts the 33 bodies in place of the registered placeholders (names not registered are skipped).
void SequenceBuiltins_ReplaceResourceEntries();
// The body of one of them; null for any other name.
TSLBuiltinFn SequenceBuiltins_Find(const char* name);
int32_t SequenceBuiltins_Count();
