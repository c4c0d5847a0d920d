// game_save and game_load: saving the running game at once, and loads queued for the start of
// the next frame step. The game built-ins reach them through their table of services.
#pragma once
#include <cstdint>

// Saves the game as the named file of the save area.
void GameSave_ToFile(const char* name);
// Writes the save into the buffer at its position; false when no buffer has that index.
bool GameSave_ToBuffer(int32_t index);
// Reads the named save (the save area first, then the program directory) and queues it.
void GameLoad_FromFile(const char* name);
// Queues the buffer of an index; false with a load already queued or for a missing buffer.
bool GameLoad_FromBuffer(int32_t index);
// Performs a queued load (the frame step calls it first); false when none was queued or the
// save was refused, in which case the game is as it was.
bool GameLoad_Perform();
// Whether a file load is queued (further loads are then refused).
bool GameLoad_IsQueued();
// Forgets a queued load and frees the buffer read for it (game end).
void GameLoad_Clear();

