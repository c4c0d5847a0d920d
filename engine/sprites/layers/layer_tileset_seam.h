// Puts the background table's tilesets behind the tile and tilemap built-ins.
#pragma once

void LayerTilesets_Install();
void LayerTilesets_Uninstall();
