// The texture load manager on a data file's external pages: files found in the save area or
// the program folder, read and decoded on a job worker that the test pumps (the pool is made
// and never started, so every step is deterministic), groups loaded, unloaded and failed, and
// the embedded fallback image drawn while pages load or after they could not be.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/job_workers.h"
#include "engine/core/memory_manager.h"
#include "engine/gpu/device_texture.h"
#include "engine/gpu/embedded_images.h"
#include "engine/gpu/image_decode.h"
#include "engine/gpu/texture_groups.h"
#include "engine/gpu/texture_load_manager.h"
#include "engine/gpu/texture_table.h"
#include "engine/platform/console.h"
#include "engine/platform/console_capture.h"
#include "tests/gpu/recording_fixture.h"
#include "tests/io/file_roots.h"
#include "tools/datafile_writer/datafile_writer.h"

namespace {

uint32_t Word(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

struct Chunk {
  uint32_t offset = 0, size = 0;
};

Chunk FindChunk(const std::vector<uint8_t>& b, const char* tag) {
  for (size_t at = 8; at + 8 <= b.size(); at += 8 + Word(b, at + 4))
    if (std::memcmp(b.data() + at, tag, 4) == 0) return {static_cast<uint32_t>(at + 8), Word(b, at + 4)};
  return {};
}

// Page 0 is in the file (the engine's own group, and the fallback image); pages 1 and 2 are the
// external pages of "lvl" ("tex/lvl_0.png", "tex/lvl_1.png"), page 3 an external page of no
// group ("texture_3.kxtex").
const char* kData = R"({
  "texture_pages": [
    {"group": 0, "raw": {"width": 1, "height": 1, "texels": [4278190335]}},
    {"width": 2, "height": 2, "group": 1},
    {"width": 2, "height": 1, "group": 1},
    {"width": 4, "height": 4, "group": -1}],
  "page_entries": [{"w": 1, "h": 1, "page": 0}, {"w": 2, "h": 2, "page": 1}, {"w": 4, "h": 4, "page": 3}],
  "texture_groups": [
    {"name": "__KX__engine", "load_type": 0, "pages": [0]},
    {"name": "lvl", "directory": "tex", "extension": ".png", "load_type": 1, "pages": [1, 2]},
    {"name": "empty", "load_type": 1, "pages": []}],
  "embedded_images": [{"name": "pt_shape_star", "entry": 1}, {"name": "__kx_fallbacktexture", "entry": 0}]})";

using Pixels = std::vector<uint8_t>;

std::string Png(const Pixels& rgba, int32_t w, int32_t h) {
  uint8_t* out = nullptr;
  size_t size = 0;
  if (!WritePNG_ToMemory(rgba.data(), w, h, &out, &size)) return {};
  std::string s(reinterpret_cast<char*>(out), size);
  VN_FREE(out);
  return s;
}

// A quick image of two pixels: one literal and a run of one.
std::string Quick(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  std::string s = "fioq";
  s += std::string("\x02\x00\x01\x00\x00\x00\x00\x00", 8);
  s += std::string{'\xFF', static_cast<char>(r), static_cast<char>(g), static_cast<char>(b), static_cast<char>(a),
                   '\x40'};
  return s;
}

const Pixels kPage1 = {10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255, 1, 2, 3, 4};

class TextureLoad : public FileRootsTest {
 protected:
  void SetUp() override {
    FileRootsTest::SetUp();
    JobWorkers_InitForProcessors(&g_JobWorkerPool, 3);  // one worker, never started
    std::string error;
    ASSERT_TRUE(DataFileWriter_Build(kData, &file_, &error)) << error;
    // What the data-file loader does with these chunks once the walk is over.
    const Chunk txtr = FindChunk(file_, "TXTR"), tpag = FindChunk(file_, "TPAG");
    const Chunk tgin = FindChunk(file_, "TGIN"), embi = FindChunk(file_, "EMBI");
    const auto size = static_cast<uint32_t>(file_.size());
    ASSERT_TRUE(TexturePages_Load(file_.data(), size, txtr.offset, txtr.size, tpag.offset, tpag.size));
    ASSERT_TRUE(TextureGroup_LoadChunk(file_.data(), size, tgin.offset, tgin.size));
    TextureGroup_ResolveTextureIds();
    ASSERT_TRUE(EmbeddedImage_LoadChunk(file_.data(), size, embi.offset, embi.size));
    EmbeddedImage_FindFallback();
    for (int32_t i = 0; i < 4; ++i) page_[i] = TexturePages_TextureId(i);
    ASSERT_NE(TextureGroup_FindByName("lvl", &lvl_), nullptr);
  }
  void TearDown() override {
    Pump();
    TextureLoadManager_Shutdown();
    GR_Texture_FreeAll();
    TextureGroup_FreeAll();
    JobWorkers_Shutdown(&g_JobWorkerPool);
    FileRootsTest::TearDown();
  }
  // Runs every job queued on the worker.
  static int32_t Pump() {
    int32_t ran = 0;
    while (g_JobWorkerPool.count > 0 && JobWorker_RunNext(g_JobWorkerPool.workers[0])) ++ran;
    return ran;
  }
  // Frames of the load manager with the worker pumped after each, until nothing is queued.
  static int32_t Frames(int32_t most = 20) {
    int32_t n = 0;
    while (n < most && (TextureLoadManager_QueuedTextureRequests() > 0 || TextureLoadManager_QueuedGroupRequests() > 0)) {
      TextureLoadManager_Update();
      Pump();
      ++n;
    }
    return n;
  }
  Pixels Uploaded(int32_t id) {
    const CTexture* t = GR_Texture_GetRecord(id);
    if (!t || !t->device || !t->device->resources) return {};
    auto it = dev.backend.uploads.find(dev.backend.NameOf(t->device->resources) + " level 0");
    return it == dev.backend.uploads.end() ? Pixels{} : it->second;
  }
  const CDeviceTexture* FallbackDevice() { return GR_Texture_GetRecord(page_[0])->device; }

  gputest::RecordingDevice dev;
  ConsoleCapture errors_{&g_ErrorConsole};
  std::vector<uint8_t> file_;
  int32_t page_[4] = {};
  int32_t lvl_ = -1;
};

// Drawing a page of a dynamic group asks for the whole group; the pages' files are read and
// decoded on the worker, one state a frame, while the fallback image is drawn in their place.
TEST_F(TextureLoad, ExternalGroupLoadsInTheBackgroundWhileTheFallbackIsDrawn) {
  WriteFile(program + "tex/lvl_0.png", Png(kPage1, 2, 2));
  WriteFile(program + "tex/lvl_1.png", Quick(9, 8, 7, 6));  // the format is told by its bytes
  EXPECT_EQ(EmbeddedImage_FallbackTexture(), page_[0]);

  CTexture* t = GR_Texture_Get(page_[1]);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->borrowed, 1);
  EXPECT_EQ(t->device, FallbackDevice());
  EXPECT_EQ(TextureLoadManager_QueuedGroupRequests(), 1);
  EXPECT_EQ(TextureLoadManager_QueuedTextureRequests(), 2);
  EXPECT_EQ(TextureGroup_GetStatus(lvl_), 1);
  // Drawn again meanwhile: nothing is asked for twice, and no job ran before the worker did.
  GR_Texture_Get(page_[2]);
  EXPECT_EQ(TextureLoadManager_QueuedGroupRequests(), 1);
  EXPECT_EQ(TextureLoadManager_QueuedTextureRequests(), 2);
  EXPECT_EQ(g_JobWorkerPool.workers[0]->pending.load(), 0);

  TextureLoadManager_Update();  // find the files: two reads queued
  EXPECT_EQ(g_JobWorkerPool.workers[0]->pending.load(), 2);
  EXPECT_EQ(Pump(), 2);
  TextureLoadManager_Update();  // both read: two decodes queued
  EXPECT_EQ(Pump(), 2);
  const int32_t more = Frames();
  EXPECT_LE(more, 3);
  EXPECT_EQ(TextureGroup_GetStatus(lvl_), 3);

  t = GR_Texture_GetRecord(page_[1]);
  EXPECT_EQ(t->borrowed, 0);
  ASSERT_NE(t->device, nullptr);
  EXPECT_NE(t->device, FallbackDevice());
  EXPECT_EQ(t->device->textureId, page_[1]);
  EXPECT_EQ(t->width, 2);
  EXPECT_EQ(t->height, 2);
  EXPECT_EQ(Uploaded(page_[1]), kPage1);
  EXPECT_EQ(Uploaded(page_[2]), (Pixels{9, 8, 7, 6, 9, 8, 7, 6}));
  EXPECT_EQ(GR_Texture_GetRecord(page_[2])->width, 2);
  EXPECT_EQ(GR_Texture_GetRecord(page_[2])->height, 1);
  EXPECT_EQ(GR_Texture_Get(page_[1]), t);
  EXPECT_EQ(TextureLoadManager_QueuedTextureRequests(), 0);
  EXPECT_EQ(TextureLoadManager_QueuedGroupRequests(), 0);
}

// A missing external file fails its page and its group after one attempt; the page is drawn
// with the fallback from then on and never asked for again.
TEST_F(TextureLoad, MissingExternalPageFailsOnceAndDrawsTheFallback) {
  WriteFile(program + "tex/lvl_0.png", Png(kPage1, 2, 2));  // lvl_1.png and texture_3.kxtex are missing
  for (int32_t page : {page_[2], page_[3]}) {
    SCOPED_TRACE(page);
    CTexture* t = GR_Texture_Get(page);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->device, FallbackDevice());
    Frames();
    t = GR_Texture_GetRecord(page);
    EXPECT_EQ(t->loadFailed, -1);
    for (int32_t again = 0; again < 3; ++again) {
      CTexture* drawn = GR_Texture_Get(page);
      ASSERT_NE(drawn, nullptr);
      EXPECT_EQ(drawn->device, FallbackDevice());
      EXPECT_EQ(drawn->borrowed, 1);
      EXPECT_EQ(TextureLoadManager_QueuedTextureRequests(), 0);
      EXPECT_EQ(TextureLoadManager_QueuedGroupRequests(), 0);
      TextureLoadManager_Update();
      EXPECT_EQ(Pump(), 0) << "no second read of a missing file";
    }
  }
  const TextureGroupRecord* g = TextureGroup_Get(lvl_);
  EXPECT_EQ(g->base.failed, 1);
  EXPECT_EQ(g->base.loaded, 0);
  EXPECT_EQ(TextureGroup_GetStatus(lvl_), 0);
  // The page whose file was there is loaded and drawn as itself.
  EXPECT_EQ(GR_Texture_GetRecord(page_[1])->borrowed, 0);
  EXPECT_EQ(Uploaded(page_[1]), kPage1);
}

// Scripts' group loads: synchronous loads read the save area's file before the program
// folder's; unloading frees the pages; groups in the data file and bad indices are refused.
TEST_F(TextureLoad, SynchronousGroupLoadPrefersTheSaveAreaAndUnloads) {
  const Pixels saved = {200, 201, 202, 203, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3};
  WriteFile(program + "tex/lvl_0.png", Png(kPage1, 2, 2));
  WriteFile(save + "tex/lvl_0.png", Png(saved, 2, 2));
  WriteFile(program + "tex/lvl_1.png", Quick(1, 2, 3, 4));
  EXPECT_TRUE(TextureLoadManager_LoadGroup(lvl_, true, false));
  EXPECT_EQ(Pump(), 0) << "a synchronous load queues nothing";
  EXPECT_EQ(TextureGroup_GetStatus(lvl_), 3);
  EXPECT_EQ(Uploaded(page_[1]), saved);
  EXPECT_FALSE(TextureLoadManager_LoadGroup(lvl_, true, false)) << "already loaded";

  EXPECT_TRUE(TextureLoadManager_UnloadGroup(lvl_));
  EXPECT_EQ(GR_Texture_GetRecord(page_[1])->device, nullptr);
  EXPECT_EQ(TextureGroup_GetStatus(lvl_), 0);
  EXPECT_TRUE(TextureLoadManager_LoadGroup(lvl_, false, false));
  EXPECT_EQ(TextureGroup_GetStatus(lvl_), 2) << "loaded, its resources made when first drawn";

  ConsoleCapture debugLines(&g_DebugConsole);
  int32_t engine = -1;
  TextureGroup_FindByName("__KX__engine", &engine);
  EXPECT_FALSE(TextureLoadManager_UnloadGroup(engine));
  EXPECT_NE(GR_Texture_GetRecord(page_[0])->device, nullptr);
  EXPECT_FALSE(TextureLoadManager_UnloadGroup(7));
  EXPECT_FALSE(TextureLoadManager_LoadGroup(-1, false, false));
  EXPECT_EQ(debugLines.lines(),
            (std::vector<std::string>{
                "TextureLoadManager::UnloadGroup(): Texture group __KX__engine is in WAD and can't be unloaded\n",
                "TextureLoadManager::UnloadGroup(): Texture group with index 7 not found\n",
                "TextureLoadManager::LoadGroup(): Texture group with index -1 not found\n"}));
}

// An unload while the reads are with the worker cancels the requests: they pass through their
// ends without making a texture, and the group reads as unloaded once they are gone.
TEST_F(TextureLoad, UnloadCancelsQueuedRequests) {
  WriteFile(program + "tex/lvl_0.png", Png(kPage1, 2, 2));
  WriteFile(program + "tex/lvl_1.png", Quick(1, 2, 3, 4));
  EXPECT_FALSE(TextureLoadManager_LoadGroup(lvl_, true, true));  // queued, not done
  EXPECT_FALSE(TextureLoadManager_LoadGroup(lvl_, true, true)) << "one request a group";
  EXPECT_EQ(TextureLoadManager_QueuedGroupRequests(), 1);
  TextureLoadManager_Update();  // the reads are queued
  EXPECT_EQ(TextureGroup_GetStatus(lvl_), 1);
  EXPECT_TRUE(TextureLoadManager_UnloadGroup(lvl_));
  EXPECT_EQ(TextureGroup_GetStatus(lvl_), 1) << "its request is still queued";
  Frames();
  EXPECT_EQ(TextureGroup_GetStatus(lvl_), 0);
  EXPECT_EQ(GR_Texture_GetRecord(page_[1])->device, nullptr);
  EXPECT_EQ(GR_Texture_GetRecord(page_[2])->device, nullptr);
  EXPECT_EQ(GR_Texture_GetRecord(page_[1])->loadFailed, 0);
}

// A group with no pages is loaded and fetched once its request looks at it, in either mode.
TEST_F(TextureLoad, GroupWithoutPagesLoadsAtOnce) {
  int32_t empty = -1;
  ASSERT_NE(TextureGroup_FindByName("empty", &empty), nullptr);
  EXPECT_EQ(TextureGroup_GetStatus(empty), 0);
  EXPECT_FALSE(TextureLoadManager_LoadGroup(empty, true, true));
  EXPECT_EQ(TextureGroup_GetStatus(empty), 1);
  EXPECT_EQ(Frames(), 1);
  EXPECT_EQ(TextureGroup_GetStatus(empty), 3);
  TextureGroup_Get(empty)->base.loaded = TextureGroup_Get(empty)->base.fetched = 0;
  EXPECT_TRUE(TextureLoadManager_LoadGroup(empty, true, false));
}

// A file that cannot be decoded ends its request without a texture but does not fail the page:
// the group's request gives up rather than wait for ever, and the next draw asks again.
TEST_F(TextureLoad, UndecodablePageIsAskedForAgain) {
  std::string broken = Png(kPage1, 2, 2);
  broken.resize(broken.size() - 20);  // the image data is cut
  WriteFile(program + "tex/lvl_0.png", broken);
  WriteFile(program + "tex/lvl_1.png", Quick(1, 2, 3, 4));
  {
    ConsoleCapture debugLines(&g_DebugConsole);
    GR_Texture_Get(page_[1]);
    Frames();
  }
  EXPECT_EQ(TextureLoadManager_QueuedGroupRequests(), 0);
  EXPECT_EQ(GR_Texture_GetRecord(page_[1])->loadFailed, 0);
  EXPECT_EQ(GR_Texture_GetRecord(page_[1])->borrowed, 1);
  EXPECT_EQ(TextureGroup_GetStatus(lvl_), 0);
  WriteFile(program + "tex/lvl_0.png", Png(kPage1, 2, 2));
  GR_Texture_Get(page_[1]);
  EXPECT_EQ(TextureLoadManager_QueuedGroupRequests(), 1);
  Frames();
  EXPECT_EQ(Uploaded(page_[1]), kPage1);
  EXPECT_EQ(TextureGroup_GetStatus(lvl_), 3);
}

// Requests still with the worker at shutdown are freed by their completions (the leak checker
// watches), and a completion for a request that is gone frees what it was handed.
TEST_F(TextureLoad, CompletionsAfterShutdownFreeWhatTheyCarry) {
  WriteFile(program + "tex/lvl_0.png", Png(kPage1, 2, 2));
  WriteFile(program + "tex/lvl_1.png", Quick(1, 2, 3, 4));
  GR_Texture_Get(page_[1]);
  TextureLoadManager_Update();  // reads queued
  TextureLoadManager_Shutdown();
  EXPECT_EQ(TextureLoadManager_QueuedTextureRequests(), 0);
  EXPECT_EQ(Pump(), 2);
  TextureLoadManager_OnFileLoaded(VN_ALLOC(16), 16, 12345);
  TextureLoadManager_OnDecoded(static_cast<uint8_t*>(VN_ALLOC(16)), 2, 2, 12345);
  EXPECT_EQ(GR_Texture_GetRecord(page_[1])->borrowed, 1);
  TextureLoadManager_Init();
}

TEST_F(TextureLoad, EmbeddedImagesAreFoundByNameOrPart) {
  ASSERT_EQ(EmbeddedImage_Count(), 2);
  const EmbeddedImage* star = EmbeddedImage_Find("pt_shape_star", false);
  ASSERT_NE(star, nullptr);
  EXPECT_EQ(star->entry, TexturePages_Entry(1));
  EXPECT_EQ(EmbeddedImage_Find("shape_star", false), nullptr);
  EXPECT_EQ(EmbeddedImage_Find("shape_star", true), star);
  EXPECT_EQ(EmbeddedImage_Find("fallbacktexture", true), EmbeddedImage_Get(1));
  EXPECT_EQ(EmbeddedImage_Find(nullptr, true), nullptr);
}

// Damaged EMBI chunks are refused with a message and keep no images.
TEST_F(TextureLoad, DamagedEmbeddedImageChunksAreRefused) {
  const Chunk embi = FindChunk(file_, "EMBI");
  const auto size = static_cast<uint32_t>(file_.size());
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
    const char* message;
  };
  const Case cases[] = {
      {"version 2", embi.offset, 2, "unknown version"},
      {"count past the chunk", embi.offset + 4, 3, "the image list runs past the chunk"},
      {"name past the file", embi.offset + 8, size, "an image's name runs past the file"},
      {"entry that is no page entry", embi.offset + 12, Word(file_, embi.offset + 12) + 1,
       "an image names no page entry"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> kept = file_;
    std::memcpy(file_.data() + c.at, &c.value, 4);
    errors_.console.lines.clear();
    EXPECT_FALSE(EmbeddedImage_LoadChunk(file_.data(), size, embi.offset, embi.size));
    EXPECT_EQ(EmbeddedImage_Count(), 0);
    EXPECT_EQ(errors_.lines(), std::vector<std::string>{std::string("Broken data file: chunk EMBI: ") + c.message + "\n"});
    file_ = kept;
  }
  EXPECT_FALSE(EmbeddedImage_LoadChunk(file_.data(), size, embi.offset, size));
  EXPECT_TRUE(EmbeddedImage_LoadChunk(file_.data(), size, embi.offset, embi.size));
  EXPECT_EQ(EmbeddedImage_Count(), 2);
}

}  // namespace
