// Container built-ins: the ds_* entries of the built-in table.
#pragma once

// Called once at start-up with the other built-in families, before any script runs.
void Ds_RegisterBuiltins();
