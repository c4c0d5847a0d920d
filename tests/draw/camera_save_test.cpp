// The cameras inside a whole saved game: they come back with their ids, and a save cut inside
// the camera block is refused before anything of the game changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/core/global_variables.h"
#include "engine/core/object.h"
#include "engine/draw/camera.h"
#include "engine/lib/buffer.h"
#include "engine/lib/buffer_table.h"
#include "engine/platform/console.h"
#include "engine/runner/saves/game_save.h"
#include "engine/runner/saves/game_save_format.h"
#include "tests/runner/game_save_fake.h"

namespace {

class CameraSave : public ::testing::Test {
 protected:
  void SetUp() override {
    g_GlobalObject = KXObjectBase_Alloc(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
    Variable_Global_SetSaveSlotCount(1);
    Variable_Global_Init();
    savefake::Fill(&world);
    oldConsole = g_DebugConsole;
    g_DebugConsole = &log;
    Camera_Install();
    g_CameraManager.FreeAll();
  }
  void TearDown() override {
    g_CameraManager.FreeAll();
    GameSave_SetCameraBlock(nullptr);
    GameLoad_Clear();
    Buffer_DestroyAll();
    g_DebugConsole = oldConsole;
    Variable_Global_Free();
    Variable_Global_SetSaveSlotCount(0);
    g_GlobalObject = nullptr;
  }

  static std::vector<uint8_t> Snapshot() {
    IBuffer b(0, buffer_grow, 1);
    EXPECT_TRUE(GameSave_Write(&b));
    return std::vector<uint8_t>(b.data, b.data + b.usedSize);
  }
  static bool Load(const std::vector<uint8_t>& bytes) {
    const int32_t index = Buffer_Create(static_cast<int32_t>(bytes.size()), buffer_fixed, 1);
    IBuffer* b = Buffer_Get(index);
    if (!bytes.empty()) std::memcpy(b->data, bytes.data(), bytes.size());
    EXPECT_TRUE(GameLoad_FromBuffer(index));
    const bool loaded = GameLoad_Perform();
    Buffer_DestroyIndex(index);
    return loaded;
  }
  static void Make(float x) {
    CCamera* c = g_CameraManager.CreateCamera();
    c->SetViewX(x);
    c->SetViewWidth(100);
    c->SetViewHeight(50);
    c->RebuildMatrices();
  }

  savefake::World world;
  savefake::Installed installed{&world};
  TErrStreamConsole log;
  tagIConsole* oldConsole = nullptr;
};

TEST_F(CameraSave, ThreeCamerasComeBackWithTheirIds) {
  Make(10);
  Make(20);
  Make(30);
  g_CameraManager.DestroyCamera(1);
  Make(40);  // takes id 1
  const std::vector<uint8_t> saved = Snapshot();
  g_CameraManager.FreeAll();
  Make(99);
  ASSERT_TRUE(Load(saved));
  const float xs[3] = {10, 40, 30};
  for (int32_t id = 0; id < 3; ++id) {
    const CCamera* c = g_CameraManager.GetCamera(id);
    ASSERT_NE(c, nullptr) << id;
    EXPECT_EQ(c->GetID(), id);
    EXPECT_FLOAT_EQ(c->GetViewX(), xs[id]) << id;
  }
  EXPECT_EQ(g_CameraManager.GetCamera(3), nullptr);
  EXPECT_EQ(Snapshot(), saved);
}

TEST_F(CameraSave, ASaveCutInTheCameraBlockChangesNothing) {
  Make(10);
  Make(20);
  Make(30);
  const std::vector<uint8_t> saved = Snapshot();
  // The block starts after the header and the globals: find it as the bytes of the cameras.
  IBuffer cameras(0, buffer_grow, 1);
  g_CameraManager.Serialize(&cameras);
  const std::vector<uint8_t> block(cameras.data, cameras.data + cameras.usedSize);
  const auto at = std::search(saved.begin(), saved.end(), block.begin(), block.end());
  ASSERT_NE(at, saved.end());
  const size_t begin = static_cast<size_t>(at - saved.begin());

  g_CameraManager.DestroyCamera(2);
  Make(77);  // what the game has now
  const std::vector<uint8_t> now = Snapshot();
  for (size_t n = begin; n < begin + block.size(); n += 37) {
    const std::vector<uint8_t> cut(saved.begin(), saved.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_FALSE(Load(cut)) << n;
  }
  // A count past the bytes left, inside a save that is otherwise whole.
  std::vector<uint8_t> hostile = saved;
  const int32_t huge = 0x40000000;
  std::memcpy(hostile.data() + begin, &huge, 4);
  EXPECT_FALSE(Load(hostile));
  EXPECT_EQ(world.beginLoads, 0);
  EXPECT_EQ(Snapshot(), now);
  EXPECT_FLOAT_EQ(g_CameraManager.GetCamera(2)->GetViewX(), 77.0f);
}

}  // namespace
