// Records of the audio device interface: context, sources, buffers and the device base the mixer reads.
#pragma once
#include <cstdint>

#include "engine/platform/mutex.h"

struct AudioBus;

constexpr int kMaxOutputChannels = 9;  // internal channels: FL FR FC LFE SL SR BL BR BC
constexpr int kPanningEntries = 512;

// The base of the output and capture devices. Only the fields the device interface and the
// panning read are here; the devices add their thread and operations.
struct ALCdevice_struct {
  virtual ~ALCdevice_struct() = default;

  int32_t m_Format = 0x1103;  // AL_FORMAT_STEREO16
  int32_t m_Frequency = 48000;
  int32_t m_UpdateSize = 1600;
  uint32_t m_ListenerMask = 1;
  // Filled by InitPanning.
  int32_t m_NumOutputChannels = 0;
  int32_t m_OutputChannels[kMaxOutputChannels] = {};
  float m_PanningLUT[kPanningEntries][kMaxOutputChannels] = {};
};

struct ALbuffer;

struct ALsource {
  ALsource* m_pNext = nullptr;
  ALsource* m_pPrev = nullptr;
  ALbuffer* m_pQueueHead = nullptr;
  ALbuffer* m_pQueueTail = nullptr;
  int32_t m_BuffersQueued = 0;
  int32_t m_BuffersProcessed = 0;
  uint32_t m_ListenerMask = 1;
  uint32_t m_Id = 0;
  int32_t m_State = 0x1011;  // AL_INITIAL
  bool m_bJustStarted = false;
  bool m_b2D = false;
  float m_PrevGains[kMaxOutputChannels] = {};
  float m_PrevPitchFactor = 1.0f;
  int64_t m_PlayTime = 0;
  int32_t m_FramesMixed = 0;
  float m_Pitch = 1.0f;
  float m_Gain = 1.0f;        // the gain the mixer last applied
  float m_TargetGain = 1.0f;  // set by AL_GAIN
  float m_ConeOuterGain = 0.0f;
  float m_MinGain = 0.0f;
  float m_MaxGain = 1.0f;
  float m_ConeInnerAngle = 360.0f;
  float m_ConeOuterAngle = 360.0f;
  float m_RefDistance = 1.0f;
  float m_MaxDistance = 3.4028235e38f;
  float m_RolloffFactor = 1.0f;
  float m_Position[3] = {};
  float m_Velocity[3] = {};
  float m_Direction[3] = {};
  bool m_bRelative = false;
  bool m_bLooping = false;
  int32_t m_DistanceModel = 0xD002;  // AL_INVERSE_DISTANCE_CLAMPED
  uint32_t m_Position_Samples = 0;
  uint32_t m_Position_Fraction = 0;  // 14 bits
  float m_DopplerFactor = 1.0f;
  ALbuffer* m_pCurrentBuffer = nullptr;
  int32_t m_SourceType = 0x1030;  // AL_UNDETERMINED
  float m_PitchFactor = 1.0f;
  AudioBus* m_pBus = nullptr;
};

constexpr uint32_t kBufferOwnsData = 1;

struct ALbuffer {
  ALbuffer* m_pNext = nullptr;
  ALbuffer* m_pPrev = nullptr;
  ALbuffer* m_pQueueNext = nullptr;
  ALbuffer* m_pQueuePrev = nullptr;
  const void* m_pData = nullptr;
  uint32_t m_Size = 0;
  int32_t m_Format = 0;
  int32_t m_Frequency = 0;
  int32_t m_FrameSize = 0;
  uint32_t m_LoopStart = 0;
  uint32_t m_LoopEnd = 0;
  uint32_t m_Length = 0;
  uint32_t m_Flags = 0;
  uint32_t m_Id = 0;
  char* m_pName = nullptr;
  ALsource* m_pQueuedOn = nullptr;  // the source whose queue holds it, if any
};

struct ALCcontext {
  int32_t m_LastError = 0;
  int32_t m_DistanceModel = 0;
  float m_ListenerPosition[3] = {};
  float m_ListenerVelocity[3] = {};
  float m_ListenerUp[3] = {0.0f, 1.0f, 0.0f};
  float m_ListenerAt[3] = {0.0f, 0.0f, -1.0f};
  float m_ListenerGain = 1.0f;
  float m_DopplerFactor = 1.0f;
  float m_DopplerVelocity = 1.0f;
  float m_SpeedOfSound = 343.3f;
  uint32_t m_ListenerMask = 1;
  Mutex m_Lock;  // "ALC"
  ALsource* m_pSourceHead = nullptr;
  ALsource* m_pSourceTail = nullptr;
  uint32_t m_NextSourceId = 1;
  ALsource* m_pFreeSources = nullptr;  // linked through m_pNext
  ALbuffer* m_pBufferHead = nullptr;
  ALbuffer* m_pBufferTail = nullptr;
  uint32_t m_NextBufferId = 1;
  ALCdevice_struct* m_pDevice = nullptr;
};

// Holds the context lock "ALC" for a scope. The lock is re-entrant.
class ContextLock {
 public:
  explicit ContextLock(ALCcontext* c) : c_(c) { Mutex_Lock(&c_->m_Lock); }
  ~ContextLock() { Mutex_Unlock(&c_->m_Lock); }
  ContextLock(const ContextLock&) = delete;
  ContextLock& operator=(const ContextLock&) = delete;

 private:
  ALCcontext* c_;
};
