// The saved game over the runner's own rooms and instances: the frame step's live-room array,
// CRoom fields and tiles, CInstance records, and the run state's globals.
#pragma once
#include <cstdint>
#include <vector>

class CRoom;

// Installs the runner as the saved game's world. rooms is the frame step's array of live rooms
// by room index and currentIndex its current room index; both must outlive the world.
void GameSave_UseRunner(std::vector<CRoom*>* rooms, int32_t* currentIndex);
// The live room of a save slot (its room index), null for none or before GameSave_UseRunner.
CRoom* GameSave_RoomAt(int32_t slot);
