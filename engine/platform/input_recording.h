// The input file recorder: "-record FILE" writes every frame's input state to a raw file and
// "-playback FILE" replaces live input with the frames of one.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/platform/input_state.h"

// One frame in the file: little-endian fields, nothing between them.
constexpr size_t INPUT_FRAME_BYTES = 5146;

// The frame record of a snapshot.
void InputFrame_Encode(const InputSnapshot& in, uint8_t out[INPUT_FRAME_BYTES]);
// Fills out from a frame record over the current state in out (fields the record does not
// hold keep their values; device 0's position follows the frame's mouse). False, leaving out
// as it was, for a record no live frame could have made: a keyboard string that is not
// terminated or holds a character no typing gives, keys outside 0-255, buttons outside 0-5.
bool InputFrame_Decode(const uint8_t in[INPUT_FRAME_BYTES], InputSnapshot* out);

// From IO_Init: opens the file the runner options name ("-playback" wins over "-record"),
// closing one left open before. A file that cannot be opened leaves the recorder off.
void InputFile_Open();
void InputFile_Close();
bool InputFile_Recording();
bool InputFile_Playing();
// Writes the current half as one frame and flushes.
void InputFile_WriteFrame();
// Reads the next whole frame into the current half. At the end of the file, on a cut-off frame
// or on a frame that does not check, nothing is applied; a bad frame also ends playback.
void InputFile_ReadFrame();
