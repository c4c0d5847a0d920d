// Audio device interface: the source, buffer, listener and context calls the audio code talks to.
#pragma once
#include <cstdint>

// Enumerants keep their OpenAL 1.1 values.
enum : int32_t {
  AL_NONE = 0,
  AL_SOURCE_RELATIVE = 0x202,
  AL_CONE_INNER_ANGLE = 0x1001,
  AL_CONE_OUTER_ANGLE = 0x1002,
  AL_PITCH = 0x1003,
  AL_POSITION = 0x1004,
  AL_DIRECTION = 0x1005,
  AL_VELOCITY = 0x1006,
  AL_LOOPING = 0x1007,
  AL_BUFFER = 0x1009,
  AL_GAIN = 0x100A,
  AL_MIN_GAIN = 0x100D,
  AL_MAX_GAIN = 0x100E,
  AL_ORIENTATION = 0x100F,
  AL_SOURCE_STATE = 0x1010,
  AL_INITIAL = 0x1011,
  AL_PLAYING = 0x1012,
  AL_PAUSED = 0x1013,
  AL_STOPPED = 0x1014,
  AL_BUFFERS_QUEUED = 0x1015,
  AL_BUFFERS_PROCESSED = 0x1016,
  AL_LOOP_START = 0x1018,  // engine addition: seconds, through alSourced
  AL_LOOP_END = 0x1019,    // engine addition: seconds, through alSourced
  AL_REFERENCE_DISTANCE = 0x1020,
  AL_ROLLOFF_FACTOR = 0x1021,
  AL_CONE_OUTER_GAIN = 0x1022,
  AL_MAX_DISTANCE = 0x1023,
  AL_SEC_OFFSET = 0x1024,
  AL_SAMPLE_OFFSET = 0x1025,
  AL_BYTE_OFFSET = 0x1026,
  AL_SOURCE_TYPE = 0x1027,
  AL_UNDETERMINED = 0x1030,
  AL_FREQUENCY = 0x2001,
  AL_BITS = 0x2002,
  AL_CHANNELS = 0x2003,
  AL_SIZE = 0x2004,
  AL_DOPPLER_FACTOR = 0xC000,
  AL_DISTANCE_MODEL = 0xD000,
  AL_INVERSE_DISTANCE = 0xD001,
  AL_INVERSE_DISTANCE_CLAMPED = 0xD002,
  AL_LINEAR_DISTANCE = 0xD003,
  AL_LINEAR_DISTANCE_CLAMPED = 0xD004,
  AL_EXPONENT_DISTANCE = 0xD005,
  AL_EXPONENT_DISTANCE_CLAMPED = 0xD006,
  AL_INVERSE_DISTANCE_FADED = 0xD007,
  AL_EXPONENT_DISTANCE_FADED = 0xD008,
  AL_SOURCE_2D = 0xE000,  // engine addition: no 3D positioning, no Doppler

  AL_NO_ERROR = 0,
  AL_INVALID_NAME = 0xA001,
  AL_INVALID_ENUM = 0xA002,
  AL_INVALID_VALUE = 0xA003,

  AL_FORMAT_MONO8 = 0x1100,
  AL_FORMAT_MONO16 = 0x1101,
  AL_FORMAT_STEREO8 = 0x1102,
  AL_FORMAT_STEREO16 = 0x1103,
  AL_FORMAT_QUAD8 = 0x1204,
  AL_FORMAT_QUAD16 = 0x1205,
  AL_FORMAT_QUAD32 = 0x1206,
  AL_FORMAT_51CHN8 = 0x120A,
  AL_FORMAT_51CHN16 = 0x120B,
  AL_FORMAT_51CHN32 = 0x120C,
  AL_FORMAT_61CHN8 = 0x120D,
  AL_FORMAT_61CHN16 = 0x120E,
  AL_FORMAT_61CHN32 = 0x120F,
  AL_FORMAT_71CHN8 = 0x1210,
  AL_FORMAT_71CHN16 = 0x1211,
  AL_FORMAT_71CHN32 = 0x1212,
  AL_FORMAT_QUAD8_LOKI = 0x10004,
  AL_FORMAT_QUAD16_LOKI = 0x10005,
  AL_FORMAT_MONO_FLOAT32 = 0x10010,
  AL_FORMAT_STEREO_FLOAT32 = 0x10011,
  AL_FORMAT_MONO_DOUBLE_EXT = 0x10012,
  AL_FORMAT_STEREO_DOUBLE_EXT = 0x10013,
};

struct ALCcontext;
struct ALCdevice_struct;
struct AudioBus;

// Bytes per sample and channels of a format code; 0 for codes outside the table.
int32_t FormatBytesPerSample(int32_t format);
int32_t FormatChannels(int32_t format);
// True for the formats alBufferData accepts.
bool FormatAcceptedForBuffers(int32_t format);

// Context.
bool alcMakeContextCurrent(ALCcontext* context);
ALCcontext* alcGetCurrentContext();
ALCcontext* CreateAudioContext(ALCdevice_struct* device);
void DestroyAudioContext(ALCcontext* context);
int32_t alGetError();
void alDistanceModel(int32_t model);
void alSetPlayListenerMask(uint32_t mask);

// Listener.
void alListener3f(int32_t param, float x, float y, float z);
void alListenerf(int32_t param, float value);
void alListenerfv(int32_t param, const float* values);

// Sources.
void alGenSources(int32_t count, uint32_t* ids);
void alDeleteSources(int32_t count, const uint32_t* ids);
void alSourcePlay(uint32_t id);
void alSourcePause(uint32_t id);
void alSourceStop(uint32_t id);
void alSourceQueueBuffers(uint32_t id, int32_t count, const uint32_t* ids);
void alSourceUnqueueBuffers(uint32_t id, int32_t count, uint32_t* ids);
void alSourceListenerMask(uint32_t id, uint32_t mask);
void alSourceBus(uint32_t id, AudioBus* bus);
void alSourcef(uint32_t id, int32_t param, float value);
void alSourcei(uint32_t id, int32_t param, int32_t value);
void alSource3f(uint32_t id, int32_t param, float x, float y, float z);
void alSourced(uint32_t id, int32_t param, double seconds);
void alGetSourcef(uint32_t id, int32_t param, float* out);
void alGetSourcei(uint32_t id, int32_t param, int32_t* out);

// Buffers. The sample data is not copied: the caller keeps it alive, unless alBufferOwnData
// hands it to the buffer (it must then come from the runtime's memory manager).
void alGenBuffers(int32_t count, uint32_t* ids);
void alBufferData(uint32_t id, int32_t format, const void* data, int32_t size, int32_t frequency);
void alBufferOwnData(uint32_t id);
void alBufferName(uint32_t id, const char* text);
void alDeleteBuffers(int32_t count, const uint32_t* ids);
void alGetBufferi(uint32_t id, int32_t param, int32_t* out);
bool alIsBuffer(uint32_t id);

// The clock reading (microseconds) the audio manager takes at the start of each audio tick;
// alSourcePlay stamps the sources it starts with it.
void Audio_SetTickTime(int64_t us);
int64_t Audio_GetTickTime();
