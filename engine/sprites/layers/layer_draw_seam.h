// Puts the room layers and sprite drawing behind the room draw pass's seams.
#pragma once

void LayerDraw_Install();
void LayerDraw_Uninstall();
