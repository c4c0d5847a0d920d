// Machine identity: a text that names this machine, derived from the system's machine id
// through a keyed hash so the id itself never leaves this file.
#pragma once

// A new text (MemoryManager_Free): 40 lower-case hexadecimal digits, the same on every run
// on one machine; "NOT SUPPORTED" when the machine id cannot be read or is empty.
char* MachineIdentity_Get();

// Where the machine id is read from ("/etc/machine-id"); tests point it elsewhere. Null
// restores the default.
void MachineIdentity_SetSourcePath(const char* path);
