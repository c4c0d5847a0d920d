// The sprite layer's entries in the runner's seams: the SPRT reader in the data-file load, the
// sprites' boxes for collisions, frame counts for instances, playback speeds for the frame
// step and the sprite_* built-in variables.
#pragma once

void Sprites_Install();
void Sprites_Uninstall();
