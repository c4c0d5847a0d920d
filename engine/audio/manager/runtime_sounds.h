// Sounds made at run time: buffer sounds over script buffers, play queues fed buffer by buffer,
// streams of Ogg files found by name, sync groups, and recorders over the capture devices.
#pragma once
#include <cstdint>

struct ALCdevice_struct;

// Buffer sounds (100000 + slot): an AL buffer over the script buffer's own bytes, whose use
// count is raised while the sound exists. format 1 (buffer_u8) or 4 (buffer_s16); channels 0
// mono, 1 stereo, 2 3D. The id, or -1.
int32_t Audio_CreateBufferSound(int32_t buffer, int32_t format, int32_t rate, int32_t offset, int32_t length,
                                int32_t channels);
int32_t Audio_FreeBufferSound(int32_t id);  // 1 freed, 0 no such sound

// Play queues (200000 + slot).
int32_t Audio_CreatePlayQueue(int32_t format, int32_t rate, int32_t channels);
// Queues a new buffer sound of (part of) the buffer; the queue's voice id, or -1.
int32_t Audio_QueueBufferSound(int32_t queue, int32_t buffer, int32_t offset, int32_t length);
int32_t Audio_FreePlayQueue(int32_t id);  // 1 freed, 0 no such queue

// Streams (300000 + slot): the file from the save area, else the bundle.
int32_t Audio_CreateStream(const char* name);
int32_t Audio_DestroyStream(int32_t id);  // 1, or -1 for no such stream

// Sync groups: the Ogg manager's groups by their slots.
int32_t Audio_CreateSyncGroup(bool loop);
void Audio_DestroySyncGroup(int32_t group);
int32_t Audio_PlayInSyncGroup(int32_t group, int32_t sound);
void Audio_StartSyncGroup(int32_t group);
void Audio_PauseSyncGroup(int32_t group);
void Audio_ResumeSyncGroup(int32_t group);
void Audio_StopSyncGroup(int32_t group);
double Audio_SyncGroupPosition(int32_t group);
bool Audio_SyncGroupIsPlaying(int32_t group);
bool Audio_SyncGroupIsPaused(int32_t group);

// Recording: capture devices by index, recorders by their index in the recorder table.
int32_t Audio_GetRecorderCount();
int32_t Audio_GetRecorderInfo(int32_t device);  // a ds_map, or -1
int32_t Audio_StartRecording(int32_t device);   // the recorder index, or -1
int32_t Audio_StopRecording(int32_t recorder);  // 0, or -1
// The tick's recorder pass: more than a tenth of a second waiting becomes an event of
// subtype 73 whose buffer is deleted after the event.
void Audio_RecorderPass();
// Stops every recorder and forgets the device list (shutdown).
void Audio_FreeRecorders();

// Where capture devices come from: the name list (each name zero-terminated, ended by an
// empty name) and the opening of one (16-bit mono at 16000 Hz). Null restores the AL layer's.
struct AudioCaptureOps {
  const char* (*deviceNames)();
  ALCdevice_struct* (*open)(const char* name);
};
void Audio_SetCaptureOps(const AudioCaptureOps* ops);
