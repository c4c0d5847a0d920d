// The gpu_* built-ins: render and sampler states, the state stack and whole state sets in a
// ds_map.
#pragma once

// Binds the built-ins to the built-in table (called from the runner's "3D" category slot).
void RegisterGPUFunctions();
