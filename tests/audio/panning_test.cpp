// Spatialisation: distance laws, cone, Doppler, speaker panning and the panning table.
#include <cmath>

#include "engine/audio/al/panning.h"
#include "tests/audio/al_fixture.h"

namespace {

class PanningTest : public AlTest {
 protected:
  ALCdevice_struct Device(int32_t format) {
    ALCdevice_struct d;
    d.m_Format = format;
    InitPanning(&d);
    return d;
  }
  SourceGains Gains(uint32_t id, const ALCdevice_struct& device) {
    SourceGains g;
    ContextLock lock(context_);
    ComputeSourceGains(Record(id), context_, &device, Record(id)->m_TargetGain, &g);
    return g;
  }
  // A source straight ahead of the default listener (which looks down -z) at the distance.
  uint32_t Ahead(float distance) {
    const uint32_t s = Source();
    alSource3f(s, AL_POSITION, 0, 0, -distance);
    return s;
  }
};

TEST_F(PanningTest, DistanceLaws) {
  // On one output channel the record's gain is the source's whole gain.
  const ALCdevice_struct mono = Device(AL_FORMAT_MONO16);
  constexpr float kMax = 3.4028235e38f;
  struct Case {
    int32_t model;
    float ref, max, rolloff, distance, gain;
  };
  const Case cases[] = {
      {AL_INVERSE_DISTANCE_CLAMPED, 1, kMax, 1, 2, 0.5f},
      {AL_INVERSE_DISTANCE_CLAMPED, 1, kMax, 1, 0.5f, 1.0f},  // raised to the reference distance
      {AL_INVERSE_DISTANCE_CLAMPED, 10, 5, 1, 50, 1.0f},      // maximum below reference
      {AL_INVERSE_DISTANCE, 1, 2, 1, 4, 0.25f},               // unclamped: the maximum is ignored
      {AL_LINEAR_DISTANCE_CLAMPED, 10, 110, 1, 60, 0.5f},
      {AL_LINEAR_DISTANCE_CLAMPED, 10, 110, 1, 200, 0.0f},
      {AL_LINEAR_DISTANCE, 10, 110, 1, 200, 0.0f},
      {AL_LINEAR_DISTANCE, 10, 10, 1, 200, 1.0f},
      {AL_EXPONENT_DISTANCE, 1, kMax, 2, 2, 0.25f},
      {AL_EXPONENT_DISTANCE_CLAMPED, 1, 4, 1, 8, 0.25f},
      {AL_INVERSE_DISTANCE_FADED, 1, 10, 1, 10, 0.0f},
      {AL_INVERSE_DISTANCE_FADED, 1, 10, 1, 1, 1.0f},  // as the clamped inverse at the reference
      {AL_INVERSE_DISTANCE_FADED, 2, 10, 1, 2, 1.0f},
      {AL_INVERSE_DISTANCE_FADED, 1, 10, 1, 5, 0.14907120f},  // sqrt(5/9) / 5
      {AL_EXPONENT_DISTANCE_FADED, 1, 10, 1, 5, 0.14907120f},
      {AL_EXPONENT_DISTANCE_FADED, 1, 10, 1, 10, 0.0f},
      {AL_NONE, 1, 10, 1, 100, 1.0f},
      {12345, 1, 10, 1, 100, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.model << std::dec << " at " << c.distance);
    const uint32_t s = Ahead(c.distance);
    alSourcei(s, AL_DISTANCE_MODEL, c.model);
    alSourcef(s, AL_REFERENCE_DISTANCE, c.ref);
    alSourcef(s, AL_MAX_DISTANCE, c.max);
    alSourcef(s, AL_ROLLOFF_FACTOR, c.rolloff);
    const SourceGains g = Gains(s, mono);
    EXPECT_NEAR(g.gains[0], c.gain, 1e-6);
    EXPECT_EQ(g.gains[1], 0.0f);
  }
}

TEST_F(PanningTest, ConstantPowerBetweenStereoSpeakers) {
  const ALCdevice_struct stereo = Device(AL_FORMAT_STEREO_FLOAT32);
  const float h = 0.70710677f;
  struct Case {
    float x, y, z;
    float left, right;
  };
  const Case cases[] = {
      {4, 0, 0, 0.0f, 0.25f},   // along R, beyond the reference: all on the right
      {-2, 0, 0, 0.5f, 0.0f},
      {0, 0, -2, 0.5f * h, 0.5f * h},  // straight ahead
      {0, 0, 0, h, h},                 // at the listener: W = 0
      {0, 0.5f, 0, h, h},              // above, inside the reference distance
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << "," << c.z);
    const uint32_t s = Source();
    alSource3f(s, AL_POSITION, c.x, c.y, c.z);
    const SourceGains g = Gains(s, stereo);
    EXPECT_NEAR(g.gains[0], c.left, 1e-5);
    EXPECT_NEAR(g.gains[1], c.right, 1e-5);
    EXPECT_EQ(g.gains[2], 0.0f);
  }
  // A turned listener turns the scene: looking down +x, a source at +x is straight ahead.
  const float orientation[6] = {1, 0, 0, 0, 1, 0};
  alListenerfv(AL_ORIENTATION, orientation);
  const uint32_t s = Source();
  alSource3f(s, AL_POSITION, 2, 0, 0);
  const SourceGains g = Gains(s, stereo);
  EXPECT_NEAR(g.gains[0], 0.5f * h, 1e-5);
  EXPECT_NEAR(g.gains[1], 0.5f * h, 1e-5);
  // A relative source ignores the listener.
  alSourcei(s, AL_SOURCE_RELATIVE, 1);
  EXPECT_NEAR(Gains(s, stereo).gains[1], 0.5f, 1e-5);
}

TEST_F(PanningTest, DopplerPitchFactor) {
  const ALCdevice_struct stereo = Device(AL_FORMAT_STEREO16);
  struct Case {
    float speed;  // toward the listener
    float sourceFactor;
    float pitch;
  };
  const Case cases[] = {
      {34.33f, 1.0f, 1.1111111f},
      {500.0f, 1.0f, 343.3f},     // limited to 342.3
      {-500.0f, 1.0f, 0.5007293f},  // away, limited to -342.3: 343.3 / 685.6
      {34.33f, 0.0f, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    const uint32_t s = Ahead(10);
    alSource3f(s, AL_VELOCITY, 0, 0, c.speed);
    alSourcef(s, AL_DOPPLER_FACTOR, c.sourceFactor);
    EXPECT_NEAR(Gains(s, stereo).pitchFactor, c.pitch, c.pitch * 1e-5);
  }
}

TEST_F(PanningTest, TwoDimensionalSourcesAndTheLowFrequencyChannel) {
  const ALCdevice_struct surround = Device(AL_FORMAT_51CHN32);
  const uint32_t s = Source();
  alSource3f(s, AL_POSITION, 50, 0, 0);
  alSource3f(s, AL_VELOCITY, -100, 0, 0);
  alSourcei(s, AL_SOURCE_2D, 1);
  alSourcei(s, AL_DISTANCE_MODEL, AL_NONE);
  alSourcef(s, AL_GAIN, 0.5f);
  SourceGains g = Gains(s, surround);
  for (int k = 0; k < 6; ++k) EXPECT_FLOAT_EQ(g.gains[k], 0.5f) << k;
  for (int k = 6; k < 9; ++k) EXPECT_EQ(g.gains[k], 0.0f) << k;
  EXPECT_EQ(g.pitchFactor, 1.0f);

  // A positioned source hard right: the low-frequency channel still gets the whole gain.
  alSourcei(s, AL_SOURCE_2D, 0);
  g = Gains(s, surround);
  EXPECT_FLOAT_EQ(g.gains[3], 0.5f);
  EXPECT_NEAR(g.gains[0], 0.0f, 1e-6);
  EXPECT_GT(g.gains[1], 0.0f);  // front right and back right share it
  EXPECT_GT(g.gains[5], 0.0f);
  EXPECT_NEAR(g.gains[1] * g.gains[1] + g.gains[5] * g.gains[5], 0.25f, 1e-5);
}

TEST_F(PanningTest, GainLimitsAndCone) {
  const ALCdevice_struct mono = Device(AL_FORMAT_MONO8);
  const uint32_t s = Ahead(1);
  alSourcef(s, AL_MAX_GAIN, 0.5f);
  alSourcef(s, AL_MIN_GAIN, 0.8f);
  EXPECT_NEAR(Gains(s, mono).gains[0], 0.8f, 1e-6);
  alListenerf(AL_GAIN, 0.5f);
  EXPECT_NEAR(Gains(s, mono).gains[0], 0.4f, 1e-6);
  alListenerf(AL_GAIN, 1.0f);

  const uint32_t c = Ahead(1);
  alSourcef(c, AL_CONE_INNER_ANGLE, 90);
  alSourcef(c, AL_CONE_OUTER_ANGLE, 180);
  alSourcef(c, AL_CONE_OUTER_GAIN, 0.2f);
  struct Case {
    float dx, dy, dz;  // world direction of the source
    float gain;
  };
  const Case cases[] = {
      {0, 0, 1, 1.0f},                  // facing the listener: 0 degrees
      {1, 0, 0, 1.0f},                  // 90 degrees, the inner edge
      {1, 0, -1, 0.6f},                 // 135 degrees, half way out
      {0, 0, -1, 0.2f},                 // facing away: 180 degrees
      {0, 0, 0, 1.0f},                  // no direction: 90 degrees
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.dx << "," << k.dy << "," << k.dz);
    alSource3f(c, AL_DIRECTION, k.dx, k.dy, k.dz);
    EXPECT_NEAR(Gains(c, mono).gains[0], k.gain, 1e-5);
  }
  alSourcef(c, AL_CONE_OUTER_ANGLE, 45);
  alSource3f(c, AL_DIRECTION, 0, 0, -1);
  EXPECT_NEAR(Gains(c, mono).gains[0], 0.2f, 1e-6);
}

TEST_F(PanningTest, BrokenListenerOrPositionsGiveFiniteGains) {
  const ALCdevice_struct surround = Device(AL_FORMAT_71CHN32);
  struct Case {
    float orientation[6];
    float position[3];
    float direction[3];
    float coneAngle;
  };
  const float inf = INFINITY, nan = NAN;
  const Case cases[] = {
      {{0, 1, 0, 0, 1, 0}, {3, 4, 5}, {0, 0, 0}, 360},     // at and up parallel
      {{0, 0, 0, 0, 0, 0}, {3, 4, 5}, {0, 0, 0}, 360},     // both zero
      {{0, 0, -1, 0, 1, 0}, {nan, 0, 0}, {0, 0, 0}, 360},  // no position at all
      {{0, 0, -1, 0, 1, 0}, {inf, 0, -inf}, {1, 0, 0}, 360},
      {{0, 0, -1, 0, 1, 0}, {1e30f, 1e30f, 0}, {1, 0, 0}, 360},
      {{nan, 0, -1, 0, inf, 0}, {1, 0, 0}, {0, 0, 0}, 360},
      {{0, 0, -1, 0, 1, 0}, {0, 0, -1}, {0, 0, 0}, 90},  // inner and outer cone both at the angle
      {{0, 0, -1, 0, 1, 0}, {0, 0, -1}, {0.1f, 0.2f, 1}, 360},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.position[0] << "," << c.position[1] << "," << c.position[2]);
    alListenerfv(AL_ORIENTATION, c.orientation);
    const uint32_t s = Source();
    alSource3f(s, AL_POSITION, c.position[0], c.position[1], c.position[2]);
    alSource3f(s, AL_DIRECTION, c.direction[0], c.direction[1], c.direction[2]);
    alSource3f(s, AL_VELOCITY, nan, 1, 1);
    alSourcef(s, AL_CONE_INNER_ANGLE, c.coneAngle);
    alSourcef(s, AL_CONE_OUTER_ANGLE, c.coneAngle);
    for (int32_t model = AL_INVERSE_DISTANCE; model <= AL_EXPONENT_DISTANCE_FADED; ++model) {
      alSourcei(s, AL_DISTANCE_MODEL, model);
      const SourceGains g = Gains(s, surround);
      for (float v : g.gains) {
        EXPECT_TRUE(std::isfinite(v)) << std::hex << model;
        EXPECT_GE(v, 0.0f) << std::hex << model;
      }
      EXPECT_TRUE(std::isfinite(g.pitchFactor));
    }
  }
}

TEST_F(PanningTest, SpeakerTables) {
  struct Case {
    int32_t format;
    int32_t outputs;
    int32_t table[8];
  };
  const Case cases[] = {
      {AL_FORMAT_MONO16, 1, {2}},
      {AL_FORMAT_STEREO8, 2, {0, 1}},
      {AL_FORMAT_QUAD32, 4, {0, 1, 6, 7}},
      {AL_FORMAT_51CHN16, 6, {0, 1, 2, 3, 6, 7}},
      {AL_FORMAT_61CHN32, 7, {0, 1, 2, 3, 4, 5, 8}},
      {AL_FORMAT_71CHN8, 8, {0, 1, 2, 3, 4, 5, 6, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.format);
    const ALCdevice_struct d = Device(c.format);
    EXPECT_EQ(d.m_NumOutputChannels, c.outputs);
    for (int k = 0; k < c.outputs; ++k) EXPECT_EQ(d.m_OutputChannels[k], c.table[k]) << k;
    // Constant power in every direction, and nothing on the low-frequency channel.
    for (int i = 0; i < kPanningEntries; ++i) {
      float power = 0.0f;
      for (float g : d.m_PanningLUT[i]) power += g * g;
      ASSERT_NEAR(power, 1.0f, 1e-5) << i;
      ASSERT_EQ(d.m_PanningLUT[i][kChanLFE], 0.0f) << i;
    }
  }
  const ALCdevice_struct stereo = Device(AL_FORMAT_STEREO16);
  EXPECT_NEAR(stereo.m_PanningLUT[0][kChanFrontLeft], 0.70710677f, 1e-6);
  EXPECT_NEAR(stereo.m_PanningLUT[128][kChanFrontRight], 1.0f, 1e-6);
  EXPECT_NEAR(stereo.m_PanningLUT[384][kChanFrontLeft], 1.0f, 1e-6);
  EXPECT_NEAR(stereo.m_PanningLUT[256][kChanFrontRight], 0.70710677f, 1e-6);  // behind: between both again
  const ALCdevice_struct surround = Device(AL_FORMAT_51CHN16);
  EXPECT_NEAR(surround.m_PanningLUT[0][kChanFrontCentre], 1.0f, 1e-6);
  EXPECT_NEAR(surround.m_PanningLUT[256][kChanBackLeft], 0.70710677f, 1e-5);
  const ALCdevice_struct seven = Device(AL_FORMAT_61CHN16);
  EXPECT_NEAR(seven.m_PanningLUT[256][kChanBackCentre], 1.0f, 1e-6);
}

TEST_F(PanningTest, DirectionToPanIndex) {
  const float nan = NAN, inf = INFINITY;
  const float table[][3] = {
      {1, 0, 0},   {0, 1, 128}, {-1, 0, 256}, {0, -1, 384}, {1, 1, 64},    {-1, -1, 320},
      {1, -1, 448}, {0, 0, 0},  {-3, 1, 224}, {nan, 1, 0},  {inf, inf, 0}, {-inf, 0, 256},
  };
  for (const auto& row : table)
    EXPECT_EQ(DirectionToPanIndex(row[0], row[1]), static_cast<int32_t>(row[2])) << row[0] << "," << row[1];
  float v[3] = {0, 3, 4};
  NormalizeVector(v);
  EXPECT_FLOAT_EQ(v[2], 0.8f);
  float zero[3] = {0, 0, 0};
  NormalizeVector(zero);
  EXPECT_EQ(zero[0], 0.0f);
}

}  // namespace
