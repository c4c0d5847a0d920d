// Software mixer: resamples and ramps the playing sources into their buses and converts the block.
#pragma once
#include <cstdint>

#include "engine/audio/al/al_records.h"

// Mixes frames frames into out in the device's format (16-bit or float). Holds "Audio Mixer Mutex",
// then "ALC", for the whole block. Does nothing without a current context or a main bus.
void MixDevice(ALCdevice_struct* device, void* out, int32_t frames);
// Moves the playing sources on by the block just mixed and ends those that ran out. Takes "ALC".
void UpdateSourcePositions(ALCdevice_struct* device, int32_t frames);
// One block as an output device's thread renders it: MixDevice, then UpdateSourcePositions.
// The null device and the tests pump the mixer through this.
void Mixer_RenderBlock(ALCdevice_struct* device, void* out, int32_t frames);

// Microseconds of the clock at the end of the last block; 0 before the first.
int64_t Mixer_GetLastMixTime();
void Mixer_SetLastMixTime(int64_t us);

// The parts of a block, exposed for the tests and the benchmark.
using FetchFunction = int32_t (*)(float* scratch, int32_t frames, const ALbuffer* buffer, const ALsource* source,
                                  const ALCdevice_struct* device);
FetchFunction Mixer_FetchFor(int32_t channels, int32_t bytesPerSample);  // null for unmixable formats
void MixSourceSamples(int32_t sourceChannels, const float* source, int32_t deviceChannels, float* destination,
                      const float* previous, const float* gains, int32_t rampLength, int32_t firstFrame,
                      int32_t frames);
float ChannelRouteWeight(int32_t sourceChannels, int32_t deviceChannels, int32_t sourceChannel,
                         int32_t outputChannel);
