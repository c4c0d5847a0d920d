// A live room's layers in the saved game: collected as saved layer records and put back into
// the rooms a load makes.
#pragma once
#include <vector>

struct SavedLayer;
class CRoom;

// Fills the saved game's layer operations.
void LayerSave_Install();
void LayerSave_Uninstall();
// The room's layers as saved layer records, in list order.
void Layer_CollectSaved(CRoom* room, std::vector<SavedLayer>* out);
// A saved layer rebuilt into the room (null: nothing is kept); elements get new ids.
void Layer_RestoreSaved(CRoom* room, const SavedLayer& saved);
