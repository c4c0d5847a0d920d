// The sound chunks: SOND (the sound assets), AUDO (their audio files) and AGRP (the audio
// groups). Offsets inside them count from the start of the image that holds the chunk; every
// offset, count and entry size is checked against the chunk before anything points into it.
#pragma once
#include <cstdint>

struct cAudio_Sound;
struct ChunkView;

// Fills the asset and name tables; false (and no assets) when the list itself is broken.
bool Audio_Load(const uint8_t* image, uint32_t imageSize, uint32_t payload, uint32_t size);
// Points the data blocks of the group's sounds at their entries in the image, which must
// outlive them. An entry that runs past its chunk leaves its sound without data.
void Audio_WAVs(const uint8_t* image, uint32_t imageSize, uint32_t payload, uint32_t size, int32_t group);
// Creates the group records with their names.
void AudioGroup_Load(const uint8_t* image, uint32_t imageSize, uint32_t payload, uint32_t size);
// One sound from its record at offset; false when the record does not fit the chunk.
bool Audio_LoadSoundRecord(cAudio_Sound* sound, const ChunkView& chunk, uint32_t offset, const char** name);
