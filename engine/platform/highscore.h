// The ten-place high-score table the scripts keep, and its "hiscore.dat" image: "HISC", the
// file's length, then ten records (name length, the name padded with 0xF0 to 4 bytes, value),
// little-endian. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int32_t HIGHSCORE_PLACES = 10;
constexpr uint32_t HIGHSCORE_MAX_NAME = 256;

// Every place gets "<nobody>" and 0; the changed flag is left alone.
void HighScore_Clear();
// Inserts below every value not lower; nothing when no place has a lower value.
void HighScore_Add(const char* name, int32_t value);
// Places 1-10; null and 0 outside them (and null for a place without a name).
const char* HighScore_Name(int32_t place);
int32_t HighScore_Value(int32_t place);
bool HighScore_Changed();
void HighScore_SetChanged(bool changed);

// The file image of the table.
std::vector<uint8_t> HighScore_Serialise();
// Reads an image into the table, every field bounded by the image's end: a short or foreign
// image changes nothing; a record past the end, or a name longer than 256 bytes, ends the
// reading and the places not read keep their entries. Clears the changed flag.
void HighScore_Parse(const uint8_t* data, size_t size);
