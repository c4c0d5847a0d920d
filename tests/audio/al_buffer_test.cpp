// Buffers of the audio device interface: data checks, queries, names, owned data and deletion.
#include <cstring>

#include "engine/core/memory_manager.h"
#include "tests/audio/al_fixture.h"

namespace {

using BufferTest = AlTest;

TEST_F(BufferTest, DataIsCheckedInOrder) {
  uint32_t id = 0;
  alGenBuffers(1, &id);
  const uint8_t bytes[8] = {};
  struct Case {
    uint32_t id;
    int32_t format;
    const void* data;
    int32_t size, frequency;
    int32_t error;
  };
  const Case cases[] = {
      {0, AL_FORMAT_MONO8, bytes, 4, 8000, AL_INVALID_VALUE},
      {999, AL_FORMAT_MONO8, bytes, 4, 8000, AL_INVALID_VALUE},
      {id, AL_FORMAT_QUAD16, bytes, 0, 8000, AL_INVALID_VALUE},  // size before format
      {id, AL_FORMAT_QUAD16, bytes, 8, 8000, AL_INVALID_ENUM},
      {id, 0x9999, bytes, 8, 8000, AL_INVALID_ENUM},
      {id, AL_FORMAT_MONO16, bytes, 3, 8000, AL_INVALID_VALUE},
      {id, AL_FORMAT_STEREO16, bytes, 6, 8000, AL_INVALID_VALUE},
      {id, AL_FORMAT_MONO16, bytes, 4, 0, AL_INVALID_VALUE},  // would never advance
      {id, AL_FORMAT_MONO16, bytes, 4, -44100, AL_INVALID_VALUE},
      {id, AL_FORMAT_MONO16, nullptr, 4, 8000, AL_INVALID_VALUE},
      {id, AL_FORMAT_STEREO_DOUBLE_EXT, bytes, 0, 8000, AL_INVALID_VALUE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.format << " size " << c.size << " rate " << c.frequency);
    alBufferData(c.id, c.format, c.data, c.size, c.frequency);
    EXPECT_EQ(alGetError(), c.error);
  }
  const ALbuffer* b = context_->m_pBufferHead;
  EXPECT_EQ(b->m_pData, nullptr);  // every refusal left the record alone
  EXPECT_EQ(b->m_Frequency, 0);

  alBufferData(id, AL_FORMAT_STEREO16, bytes, 8, 22050);
  EXPECT_EQ(alGetError(), AL_NO_ERROR);
  EXPECT_EQ(b->m_pData, bytes);  // not copied
  EXPECT_EQ(b->m_Length, 2u);
  EXPECT_EQ(b->m_LoopStart, 0u);
  EXPECT_EQ(b->m_LoopEnd, 2u);
  EXPECT_EQ(b->m_FrameSize, 4);
  int32_t v = 0;
  const int32_t expect[][2] = {{AL_FREQUENCY, 22050}, {AL_BITS, 16}, {AL_CHANNELS, 2}, {AL_SIZE, 8}};
  for (const auto& e : expect) {
    alGetBufferi(id, e[0], &v);
    EXPECT_EQ(v, e[1]);
  }
  alGetBufferi(id, AL_PITCH, &v);
  EXPECT_EQ(alGetError(), AL_INVALID_ENUM);
  alGetBufferi(0, AL_SIZE, &v);
  EXPECT_EQ(alGetError(), AL_INVALID_NAME);
  alGetBufferi(0, AL_SIZE, nullptr);
  EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
}

TEST_F(BufferTest, FormatTable) {
  const int32_t table[][3] = {
      {AL_FORMAT_MONO8, 1, 1},         {AL_FORMAT_STEREO16, 2, 2},     {AL_FORMAT_QUAD32, 4, 4},
      {AL_FORMAT_61CHN16, 2, 7},       {AL_FORMAT_71CHN8, 1, 8},       {AL_FORMAT_QUAD16_LOKI, 2, 4},
      {AL_FORMAT_MONO_FLOAT32, 4, 1},  {AL_FORMAT_STEREO_DOUBLE_EXT, 8, 2}, {0x1104, 0, 0},
  };
  for (const auto& row : table) {
    EXPECT_EQ(FormatBytesPerSample(row[0]), row[1]) << std::hex << row[0];
    EXPECT_EQ(FormatChannels(row[0]), row[2]) << std::hex << row[0];
  }
}

TEST_F(BufferTest, ABufferInUseIsNotDeleted) {
  const uint32_t playing = Source(), queued = Source();
  const uint32_t current = Buffer(), inQueue = Buffer(), loose = Buffer();
  alSourcei(playing, AL_BUFFER, static_cast<int32_t>(current));
  alSourceQueueBuffers(queued, 1, &inQueue);
  const uint32_t first[] = {loose, current};
  alDeleteBuffers(2, first);
  EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
  EXPECT_TRUE(alIsBuffer(current));
  EXPECT_TRUE(alIsBuffer(loose));  // the whole call is refused
  alDeleteBuffers(1, &inQueue);
  EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
  EXPECT_TRUE(alIsBuffer(inQueue));
  EXPECT_EQ(Record(queued)->m_pQueueHead->m_Id, inQueue);

  // Detached, they go.
  alSourcei(playing, AL_BUFFER, 0);
  alSourceStop(queued);
  uint32_t out = 0;
  alSourceUnqueueBuffers(queued, 1, &out);
  const uint32_t all[] = {loose, current, inQueue, 4242};
  alDeleteBuffers(4, all);
  EXPECT_EQ(alGetError(), AL_NO_ERROR);
  EXPECT_FALSE(alIsBuffer(current));
  EXPECT_FALSE(alIsBuffer(inQueue));
  EXPECT_FALSE(alIsBuffer(loose));
  EXPECT_EQ(context_->m_pBufferHead, nullptr);
  EXPECT_EQ(context_->m_pBufferTail, nullptr);
  // Buffer ids are never handed out again.
  EXPECT_EQ(Buffer(), 4u);
}

TEST_F(BufferTest, OwnedDataAndNamesGoWithTheBuffer) {
  uint32_t ids[2] = {};
  alGenBuffers(2, ids);
  void* data = MemoryManager_Alloc(64, __FILE__, __LINE__, true);
  alBufferData(ids[0], AL_FORMAT_MONO8, data, 64, 8000);
  alBufferOwnData(ids[0]);
  alBufferName(ids[0], "first");
  alBufferName(ids[0], "explosion");
  alBufferName(ids[1], "second");
  EXPECT_STREQ(context_->m_pBufferHead->m_pName, "explosion");
  alDeleteBuffers(1, ids);  // the leak checker sees the data and the names freed
  EXPECT_EQ(alGetError(), AL_NO_ERROR);
  EXPECT_STREQ(context_->m_pBufferHead->m_pName, "second");
}

TEST_F(BufferTest, GenerationWithoutRoomForIdsIsRefused) {
  alGenBuffers(2, nullptr);
  EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
  alGenSources(1, nullptr);
  EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
  EXPECT_EQ(context_->m_pBufferHead, nullptr);
  EXPECT_EQ(context_->m_pSourceHead, nullptr);
  EXPECT_FALSE(alIsBuffer(0));
}

}  // namespace
