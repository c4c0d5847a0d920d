// The surface, surface-drawing and screen-capture built-ins.
#pragma once

void SurfaceBuiltins_Register();
