// Physics particles drawn as quads of a sprite frame: the sprite layer's entry in the world's
// particle draw seam.
#pragma once

void PhysicsParticleDraw_Install();
void PhysicsParticleDraw_Uninstall();
