// The script-driven input recorder: frames of the input state recorded into a growing block,
// saved compressed into the save area with the random generator's state, and played back.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int32_t INPUT_RECORDING_MAGIC = 20817;
constexpr int32_t INPUT_RECORD_DEVICE0 = 1;
constexpr int32_t INPUT_RECORD_ALL_DEVICES = 2;
constexpr int32_t INPUT_RECORD_KEYBOARD = 4;

void InputRecorder_StartRecording(int32_t flags);
void InputRecorder_RecordFrame();
void InputRecorder_Save(const char* name);
// Reads the file from the program folder, else the save area, and makes it the play buffer.
void InputRecorder_Load(const char* name);
// The same over a file's bytes: false, with the generator and the recorder left as they were,
// for anything but a whole, sound recording header.
bool InputRecorder_LoadBytes(const uint8_t* bytes, size_t size);
void InputRecorder_StartPlayback();
void InputRecorder_PlayFrame();
bool InputRecorder_Recording();
bool InputRecorder_Playing();
// Forgets everything (at game start and in tests).
void InputRecorder_Reset();

// The zrq_* built-ins in place of their placeholders, and the frame hook of the input state.
void InputRecorder_RegisterBuiltins();
