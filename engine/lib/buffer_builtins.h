// Buffer built-ins: the registration of the script functions of the buffer family.
#pragma once

// Called once at start-up, before any script runs: makes the family's two locks, then enters
// the buffer built-ins in their fixed order.
void Buffer_RegisterFunctions();
