// Path mapping: where a script's file name lies in the bundle (reading) or the save area (writing).
#pragma once
#include <cstddef>

// Set from the game's options: names outside the bundle and the save area are taken as they are.
extern bool Options_NoFileRestriction;

// Both write the mapped full path into out and return 0. A refused name gives the empty path
// (and 0), on which every later open, test or delete fails. A null or empty name, or a result
// that does not fit capacity, gives the empty path and -1.
int LoadSave_ResolveBundlePath(char* out, size_t capacity, const char* name);
// Refusals are written to the debug console.
int LoadSave_ResolveSavePath(char* out, size_t capacity, const char* name);
