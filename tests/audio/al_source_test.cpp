// Sources of the audio device interface: parameters and their ranges, play states, queues, ids.
#include <cfloat>
#include <cmath>

#include "tests/audio/al_fixture.h"

namespace {

using SourceTest = AlTest;

TEST_F(SourceTest, FloatParametersKeepTheirRangesAndRefusalsKeepTheOldValue) {
  const uint32_t s = Source();
  struct Case {
    int32_t param;
    float value;
    int32_t error;
    float readBack;  // what alGetSourcef gives afterwards
  };
  const Case cases[] = {
      {AL_PITCH, 0.0f, AL_NO_ERROR, 0.001f},
      {AL_PITCH, -1.0f, AL_INVALID_VALUE, 0.001f},
      {AL_PITCH, 2.5f, AL_NO_ERROR, 2.5f},
      {AL_PITCH, NAN, AL_INVALID_VALUE, 2.5f},
      {AL_CONE_INNER_ANGLE, 360.0f, AL_NO_ERROR, 360.0f},
      {AL_CONE_INNER_ANGLE, 361.0f, AL_INVALID_VALUE, 360.0f},
      {AL_CONE_OUTER_ANGLE, 90.0f, AL_NO_ERROR, 90.0f},
      {AL_MIN_GAIN, 1.5f, AL_INVALID_VALUE, 0.0f},
      {AL_MAX_GAIN, 0.25f, AL_NO_ERROR, 0.25f},
      {AL_CONE_OUTER_GAIN, -0.1f, AL_INVALID_VALUE, 0.0f},
      {AL_REFERENCE_DISTANCE, 5.0f, AL_NO_ERROR, 5.0f},
      {AL_ROLLOFF_FACTOR, -2.0f, AL_INVALID_VALUE, 1.0f},
      {AL_MAX_DISTANCE, 100.0f, AL_NO_ERROR, 100.0f},
      {AL_DOPPLER_FACTOR, 1.5f, AL_INVALID_VALUE, 1.0f},
      {AL_DOPPLER_FACTOR, 0.5f, AL_NO_ERROR, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.param << " " << c.value);
    alSourcef(s, c.param, c.value);
    EXPECT_EQ(alGetError(), c.error);
    EXPECT_FLOAT_EQ(Getf(s, c.param), c.readBack);
  }
  alSourcef(s, AL_POSITION, 1.0f);
  EXPECT_EQ(alGetError(), AL_INVALID_ENUM);
}

TEST_F(SourceTest, GainIsOnlyATargetUntilAMixedBlockAppliesIt) {
  const uint32_t s = Source();
  alSourcei(s, AL_BUFFER, static_cast<int32_t>(Buffer()));
  alSourcePlay(s);
  alSourcef(s, AL_GAIN, 0.5f);
  EXPECT_EQ(alGetError(), AL_NO_ERROR);
  EXPECT_FLOAT_EQ(Getf(s, AL_GAIN), 1.0f);
  EXPECT_FLOAT_EQ(Record(s)->m_TargetGain, 0.5f);
}

TEST_F(SourceTest, BufferChangesOnlyWhileInitialOrStopped) {
  const uint32_t s = Source();
  const uint32_t a = Buffer(), b = Buffer();
  alSourcei(s, AL_BUFFER, static_cast<int32_t>(a));
  EXPECT_EQ(alGetError(), AL_NO_ERROR);
  alSourcef(s, AL_SAMPLE_OFFSET, 40.0f);
  for (auto move : {alSourcePlay, alSourcePause}) {
    move(s);
    alSourcei(s, AL_BUFFER, static_cast<int32_t>(b));
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
    EXPECT_EQ(Record(s)->m_pCurrentBuffer->m_Id, a);
    EXPECT_EQ(Geti(s, AL_SAMPLE_OFFSET), 40);
  }
  alSourceStop(s);
  alSourcei(s, AL_BUFFER, 0);
  EXPECT_EQ(alGetError(), AL_NO_ERROR);
  EXPECT_EQ(Geti(s, AL_BUFFER), 0);
  EXPECT_EQ(Record(s)->m_Position_Samples, 0u);
}

TEST_F(SourceTest, OffsetsAreLimitedToTheBufferAndReadOnlyWhilePlaying) {
  const uint32_t s = Source();
  alSourcei(s, AL_BUFFER, static_cast<int32_t>(Buffer(100000, 44100)));
  alSourcef(s, AL_SEC_OFFSET, 10.0f);
  EXPECT_EQ(Record(s)->m_Position_Samples, 100000u);
  EXPECT_EQ(Geti(s, AL_SAMPLE_OFFSET), 0);  // not playing
  alSourcef(s, AL_SEC_OFFSET, 1.0f);
  alSourcePlay(s);
  EXPECT_EQ(Geti(s, AL_SAMPLE_OFFSET), 44100);
  EXPECT_FLOAT_EQ(Getf(s, AL_SEC_OFFSET), 1.0f);
  alSourcef(s, AL_SAMPLE_OFFSET, 1e30f);
  EXPECT_EQ(Geti(s, AL_SAMPLE_OFFSET), 100000);
  alSourcef(s, AL_SEC_OFFSET, INFINITY);
  EXPECT_EQ(alGetError(), AL_NO_ERROR);
  EXPECT_EQ(Geti(s, AL_SAMPLE_OFFSET), 100000);
}

TEST_F(SourceTest, OffsetsOnAnEmptyBufferStayAtZero) {
  const uint32_t s = Source();
  uint32_t empty = 0;
  alGenBuffers(1, &empty);
  alSourcei(s, AL_BUFFER, static_cast<int32_t>(empty));
  alSourcef(s, AL_SEC_OFFSET, INFINITY);  // no rate: the product has no value
  alSourcePlay(s);
  EXPECT_EQ(Geti(s, AL_SAMPLE_OFFSET), 0);
  EXPECT_EQ(Geti(s, AL_SEC_OFFSET), 0);
  EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST_F(SourceTest, LoopPointsLiveInTheBufferAndStayInsideIt) {
  const uint32_t s = Source();
  const uint32_t buffer = Buffer(1000, 1000);
  alSourcei(s, AL_BUFFER, static_cast<int32_t>(buffer));
  const ALbuffer* b = Record(s)->m_pCurrentBuffer;
  struct Case {
    int32_t param;
    double seconds;
    uint32_t loopStart, loopEnd;
  };
  const Case cases[] = {
      {AL_LOOP_END, 0.5, 0, 500},
      {AL_LOOP_END, 0.0, 0, 1000},     // 0 means the length
      {AL_LOOP_END, 5.0, 0, 1000},     // beyond the length
      {AL_LOOP_START, 0.2, 200, 1000},
      {AL_LOOP_END, 0.1, 200, 201},    // not before the loop start
      {AL_LOOP_START, 0.9, 200, 201},  // later than the end: end - 1
      {AL_LOOP_END, 0.6, 200, 600},
      {AL_LOOP_START, -1.0, 599, 600},  // negative counts as later than everything
      {AL_LOOP_START, NAN, 599, 600},
      {AL_LOOP_END, 1e300, 599, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.param << " " << c.seconds);
    alSourced(s, c.param, c.seconds);
    EXPECT_EQ(b->m_LoopStart, c.loopStart);
    EXPECT_EQ(b->m_LoopEnd, c.loopEnd);
  }
  // Every source that plays the buffer shares them.
  const uint32_t other = Source();
  alSourcei(other, AL_BUFFER, static_cast<int32_t>(buffer));
  alSourced(other, AL_LOOP_START, 0.0);
  EXPECT_EQ(b->m_LoopStart, 0u);
  alSourced(s, AL_GAIN, 1.0);
  EXPECT_EQ(alGetError(), AL_INVALID_ENUM);
}

TEST_F(SourceTest, StatesMoveAndPlayingAgainKeepsThePosition) {
  const uint32_t s = Source();
  EXPECT_EQ(Geti(s, AL_SOURCE_STATE), AL_INITIAL);
  alSourcei(s, AL_BUFFER, static_cast<int32_t>(Buffer(1000)));
  alSetPlayListenerMask(6);
  Audio_SetTickTime(123456);
  alSourcePlay(s);
  ALsource* r = Record(s);
  EXPECT_EQ(r->m_State, AL_PLAYING);
  EXPECT_EQ(r->m_ListenerMask, 6u);
  EXPECT_EQ(r->m_PlayTime, 123456);
  EXPECT_TRUE(r->m_bJustStarted);
  alSourcef(s, AL_SAMPLE_OFFSET, 300.0f);
  alSourcePlay(s);
  EXPECT_EQ(Geti(s, AL_SAMPLE_OFFSET), 300);
  alSourcePause(s);
  EXPECT_EQ(Geti(s, AL_SOURCE_STATE), AL_PAUSED);
  EXPECT_EQ(Geti(s, AL_SAMPLE_OFFSET), 300);
  alSourceStop(s);
  EXPECT_EQ(Geti(s, AL_SOURCE_STATE), AL_STOPPED);
  EXPECT_EQ(r->m_Position_Samples, 300u);
}

TEST_F(SourceTest, UnqueueingMoreThanWereProcessedChangesNothing) {
  const uint32_t s = Source();
  const uint32_t ids[3] = {Buffer(), Buffer(), Buffer()};
  alSourceQueueBuffers(s, 3, ids);
  EXPECT_EQ(Geti(s, AL_BUFFERS_QUEUED), 3);
  EXPECT_EQ(Record(s)->m_pCurrentBuffer->m_Id, ids[0]);
  Record(s)->m_BuffersProcessed = 1;  // as the mixer leaves it after the first buffer
  uint32_t out[2] = {0, 0};
  alSourceUnqueueBuffers(s, 2, out);
  EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
  EXPECT_EQ(Geti(s, AL_BUFFERS_QUEUED), 3);
  EXPECT_EQ(Geti(s, AL_BUFFERS_PROCESSED), 1);
  EXPECT_EQ(out[0], 0u);
  EXPECT_EQ(Record(s)->m_pQueueHead->m_Id, ids[0]);

  alSourceStop(s);  // every queued buffer counts as processed
  alSourceUnqueueBuffers(s, 2, out);
  EXPECT_EQ(alGetError(), AL_NO_ERROR);
  EXPECT_EQ(out[0], ids[0]);
  EXPECT_EQ(out[1], ids[1]);
  EXPECT_EQ(Geti(s, AL_BUFFERS_QUEUED), 1);
  EXPECT_EQ(Geti(s, AL_BUFFERS_PROCESSED), 1);
  EXPECT_EQ(Geti(s, AL_BUFFER), 0);  // the current buffer went with them
  EXPECT_EQ(Record(s)->m_pQueueHead->m_Id, ids[2]);
  EXPECT_EQ(Record(s)->m_pQueueHead->m_pQueuePrev, nullptr);
}

TEST_F(SourceTest, ABufferSitsInOneQueueOnly) {
  const uint32_t a = Source(), b = Source();
  const uint32_t first = Buffer(), shared = Buffer(), last = Buffer();
  const uint32_t forA[2] = {first, shared};
  const uint32_t forB[3] = {shared, last, shared};
  alSourceQueueBuffers(a, 2, forA);
  alSourceQueueBuffers(b, 3, forB);
  EXPECT_EQ(Geti(a, AL_BUFFERS_QUEUED), 2);
  EXPECT_EQ(Geti(b, AL_BUFFERS_QUEUED), 1);
  const ALsource* ra = Record(a);
  const ALsource* rb = Record(b);
  EXPECT_EQ(ra->m_pQueueHead->m_Id, first);
  EXPECT_EQ(ra->m_pQueueTail->m_Id, shared);
  EXPECT_EQ(ra->m_pQueueTail->m_pQueueNext, nullptr);
  EXPECT_EQ(rb->m_pQueueHead->m_Id, last);
  EXPECT_EQ(rb->m_pQueueHead, rb->m_pQueueTail);

  // Once unqueued it may join another queue.
  alSourceStop(a);
  uint32_t out[2];
  alSourceUnqueueBuffers(a, 2, out);
  const uint32_t again[1] = {shared};
  alSourceQueueBuffers(b, 1, again);
  EXPECT_EQ(Geti(b, AL_BUFFERS_QUEUED), 2);
  EXPECT_EQ(rb->m_pQueueTail->m_Id, shared);
}

TEST_F(SourceTest, ARegeneratedSourceGetsTheDeletedIdWithDefaults) {
  const uint32_t ids[2] = {Source(), Source()};
  const uint32_t buffer = Buffer();
  alSourcef(ids[0], AL_PITCH, 2.0f);
  alSourceQueueBuffers(ids[0], 1, &buffer);
  alSourcePlay(ids[0]);
  alDeleteSources(1, ids);
  EXPECT_EQ(Record(ids[0]), nullptr);
  float pitch = 7.0f;
  alGetSourcef(ids[0], AL_PITCH, &pitch);
  EXPECT_EQ(alGetError(), AL_INVALID_NAME);
  EXPECT_FLOAT_EQ(pitch, 7.0f);

  const uint32_t again = Source();
  EXPECT_EQ(again, ids[0]);
  EXPECT_EQ(Source(), 3u);
  EXPECT_EQ(context_->m_pSourceTail->m_Id, 3u);  // appended in creation order
  EXPECT_FLOAT_EQ(Getf(again, AL_PITCH), 1.0f);
  EXPECT_EQ(Geti(again, AL_SOURCE_STATE), AL_INITIAL);
  EXPECT_EQ(Geti(again, AL_BUFFERS_QUEUED), 0);
  EXPECT_EQ(Geti(again, AL_DISTANCE_MODEL), AL_INVERSE_DISTANCE_CLAMPED);
  // The deleted source's queue let go of its buffer.
  alDeleteBuffers(1, &buffer);
  EXPECT_EQ(alGetError(), AL_NO_ERROR);
  EXPECT_FALSE(alIsBuffer(buffer));
}

TEST_F(SourceTest, IntegerGetterTruncatesAndSaturates) {
  const uint32_t s = Source();
  alSourcef(s, AL_REFERENCE_DISTANCE, 2.9f);
  EXPECT_EQ(Geti(s, AL_REFERENCE_DISTANCE), 2);
  EXPECT_EQ(Geti(s, AL_MAX_DISTANCE), INT32_MAX);  // the default is the largest float
  EXPECT_EQ(Geti(s, AL_SOURCE_TYPE), AL_UNDETERMINED);
  const uint32_t buffer = Buffer();
  alSourceQueueBuffers(s, 1, &buffer);
  EXPECT_EQ(Geti(s, AL_SOURCE_TYPE), AL_UNDETERMINED);
  EXPECT_EQ(alGetError(), AL_NO_ERROR);
  for (int32_t param : {AL_PITCH, AL_GAIN, AL_MIN_GAIN}) {
    EXPECT_EQ(Geti(s, param), -12345);
    EXPECT_EQ(alGetError(), AL_INVALID_ENUM);
  }
  for (int32_t param : {AL_LOOPING, AL_SOURCE_STATE, AL_BUFFERS_QUEUED}) {
    EXPECT_FLOAT_EQ(Getf(s, param), -12345.0f);
    EXPECT_EQ(alGetError(), AL_INVALID_ENUM);
  }
  alGetSourcei(s, AL_LOOPING, nullptr);
  EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
}

TEST_F(SourceTest, IntegerAndVectorParameters) {
  const uint32_t s = Source();
  alSourcei(s, AL_LOOPING, 1);
  alSourcei(s, AL_SOURCE_RELATIVE, 2);
  EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
  alSourcei(s, AL_DISTANCE_MODEL, 12345);  // not validated
  alSourcei(s, AL_SOURCE_2D, 7);
  alSource3f(s, AL_VELOCITY, 1, 2, 3);
  EXPECT_EQ(alGetError(), AL_NO_ERROR);
  EXPECT_EQ(Geti(s, AL_LOOPING), 1);
  EXPECT_EQ(Geti(s, AL_SOURCE_RELATIVE), 0);
  EXPECT_EQ(Geti(s, AL_DISTANCE_MODEL), 12345);
  EXPECT_TRUE(Record(s)->m_b2D);
  EXPECT_FLOAT_EQ(Record(s)->m_Velocity[2], 3.0f);
  alSource3f(s, AL_GAIN, 1, 2, 3);
  EXPECT_EQ(alGetError(), AL_INVALID_ENUM);
  EXPECT_EQ(alGetError(), AL_NO_ERROR);  // fetching clears it
  alSourcei(s, AL_PITCH, 1);
  EXPECT_EQ(alGetError(), AL_INVALID_ENUM);
  alSourcePlay(999);  // no such source: nothing, and no error
  EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST_F(SourceTest, ContextAndListenerCalls) {
  alDistanceModel(AL_LINEAR_DISTANCE);
  EXPECT_EQ(alGetError(), AL_NO_ERROR);
  alDistanceModel(0xD009);
  EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
  EXPECT_EQ(context_->m_DistanceModel, AL_LINEAR_DISTANCE);

  alListenerf(AL_GAIN, NAN);
  EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
  alListenerf(AL_PITCH, 1.0f);
  EXPECT_EQ(alGetError(), AL_INVALID_ENUM);
  const float position[3] = {1, 2, 3};
  alListenerfv(AL_POSITION, position);
  const float orientation[6] = {1, 0, 0, 0, 0, 1};
  alListenerfv(AL_ORIENTATION, orientation);
  alListenerfv(AL_GAIN, nullptr);
  EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
  EXPECT_FLOAT_EQ(context_->m_ListenerPosition[2], 3.0f);
  EXPECT_FLOAT_EQ(context_->m_ListenerAt[0], 1.0f);
  EXPECT_FLOAT_EQ(context_->m_ListenerUp[2], 1.0f);
  alListener3f(AL_GAIN, 0, 0, 0);
  EXPECT_EQ(alGetError(), AL_INVALID_ENUM);

  // Without a current context every call does nothing.
  alcMakeContextCurrent(nullptr);
  uint32_t id = 77;
  alGenSources(1, &id);
  EXPECT_EQ(id, 77u);
  alSource3f(1, AL_GAIN, 0, 0, 0);
  EXPECT_EQ(alGetError(), AL_NO_ERROR);
  alcMakeContextCurrent(context_);
}

}  // namespace
