// Spatialisation: the device's speaker tables and each source's per-channel gains and Doppler factor.
#pragma once
#include <cstdint>

#include "engine/audio/al/al_records.h"

// Internal channels, the index into a panning entry.
enum : int32_t {
  kChanFrontLeft = 0,
  kChanFrontRight = 1,
  kChanFrontCentre = 2,
  kChanLFE = 3,
  kChanSideLeft = 4,
  kChanSideRight = 5,
  kChanBackLeft = 6,
  kChanBackRight = 7,
  kChanBackCentre = 8,
};

// Gains of output channels 0 to 8 (0 at and beyond the device's channel count), then the pitch factor.
struct SourceGains {
  float gains[kMaxOutputChannels] = {};
  float pitchFactor = 1.0f;
};

void InitPanning(ALCdevice_struct* device);
// Fills record for source; gain stands for the source's own gain (the mixer passes the target gain).
// The caller holds "ALC".
void ComputeSourceGains(const ALsource* source, const ALCcontext* context, const ALCdevice_struct* device,
                        float gain, SourceGains* record);
int32_t DirectionToPanIndex(float front, float right);
void NormalizeVector(float v[3]);
