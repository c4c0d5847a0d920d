// The colour, draw-state, clear, shape, path and primitive built-ins.
#pragma once

void DrawBuiltins_Register();
