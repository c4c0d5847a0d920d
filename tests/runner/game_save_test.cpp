// Saved games: the layout round trip over live rooms, the load queue, save files, and saves
// that are cut, of another version or hostile, which must leave the game as it was.
#include "engine/runner/saves/game_save.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/array.h"
#include "engine/core/error.h"
#include "engine/core/global_variables.h"
#include "engine/core/object.h"
#include "engine/core/ref_string.h"
#include "engine/core/var_names.h"
#include "engine/io/directories.h"
#include "engine/lib/buffer.h"
#include "engine/lib/buffer_table.h"
#include "engine/platform/console.h"
#include "engine/runner/saves/game_save_format.h"
#include "tests/runner/game_save_fake.h"

namespace {

constexpr int32_t G0 = VARIABLE_ID_NAMED_BASE;
constexpr int32_t kWhole = ARRAY_INDEX_WHOLE;

std::vector<uint8_t> Bytes(const IBuffer& b) { return std::vector<uint8_t>(b.data, b.data + b.usedSize); }

void PutS32(std::vector<uint8_t>* bytes, int32_t i) {
  uint8_t le[4];
  std::memcpy(le, &i, 4);
  bytes->insert(bytes->end(), le, le + 4);
}

class GameSave : public ::testing::Test {
 protected:
  void SetUp() override {
    g_GlobalObject = KXObjectBase_Alloc(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
    Variable_Global_SetSaveSlotCount(2);
    Variable_Global_Init();
    SetGlobalReal(G0, 4.25);
    SetGlobalText(G0 + 1, "kept");
    savefake::Fill(&world);
    oldConsole = g_DebugConsole;
    g_DebugConsole = &log;
  }
  void TearDown() override {
    GameLoad_Clear();
    Buffer_DestroyAll();
    g_DebugConsole = oldConsole;
    Variable_Global_Free();
    Variable_Global_SetSaveSlotCount(0);
    g_GlobalObject = nullptr;
  }

  static void SetGlobalReal(int32_t id, double d) {
    RValue v;
    v.flags = 0;
    RValueFromReal(&v, d);
    Variable_SetGlobal(id, kWhole, &v);
  }
  static void SetGlobalText(int32_t id, const char* text) {
    RValue v;
    RValueInitString(&v, text);
    Variable_SetGlobal(id, kWhole, &v);
    RValueDestroy(&v);
  }
  static std::string GlobalText(int32_t id) {
    RValue v;
    RValueInitUnset(&v);
    Variable_GetGlobal(id, kWhole, &v, false, false);
    std::string s = RValueKindOf(&v) == RVK_STRING && v.pRefString ? v.pRefString->text : "?";
    RValueDestroy(&v);
    return s;
  }

  // The whole game as a save writes it: equal snapshots mean an unchanged game.
  std::vector<uint8_t> Snapshot() {
    IBuffer b(0, buffer_grow, 1);
    EXPECT_TRUE(GameSave_Write(&b));
    return Bytes(b);
  }
  // Queues a copy of the bytes as a game's buffer and performs the load.
  bool Load(const std::vector<uint8_t>& bytes) {
    const int32_t index = Buffer_Create(static_cast<int32_t>(bytes.size()), buffer_fixed, 1);
    IBuffer* b = Buffer_Get(index);
    if (!bytes.empty()) std::memcpy(b->data, bytes.data(), bytes.size());
    EXPECT_TRUE(GameLoad_FromBuffer(index));
    const bool loaded = GameLoad_Perform();
    Buffer_DestroyIndex(index);
    return loaded;
  }
  std::string Logged() const { return log.Text() ? log.Text() : ""; }

  savefake::World world;
  savefake::Installed installed{&world};
  TErrStreamConsole log;
  tagIConsole* oldConsole = nullptr;
};

TEST_F(GameSave, LoadRestoresEveryLiveRoomIncludingAPersistentOneThePlayerLeft) {
  const std::vector<uint8_t> saved = Snapshot();

  world.slots.clear();
  world.state = SavedGlobalState{};
  SetGlobalText(G0, "changed");
  ASSERT_TRUE(Load(saved));

  ASSERT_EQ(world.slots.size(), 3u);
  ASSERT_TRUE(world.slots[0]);
  EXPECT_EQ(world.slots[1], nullptr);
  ASSERT_TRUE(world.slots[2]);
  const savefake::Room& kept = *world.slots[0];
  EXPECT_EQ(kept.fields.caption, "Cellar");
  EXPECT_TRUE(kept.fields.persistent);
  ASSERT_EQ(kept.active.size(), 1u);
  EXPECT_EQ(kept.active[0].id, 100001);
  EXPECT_FLOAT_EQ(kept.active[0].pathPosition, 0.25f);
  ASSERT_EQ(kept.active[0].variables.size(), 1u);
  EXPECT_EQ(kept.active[0].variables[0], (std::pair<int32_t, double>{100000, 8.0}));
  ASSERT_EQ(kept.inactive.size(), 1u);
  EXPECT_EQ(kept.inactive[0].id, 100002);
  ASSERT_EQ(kept.layers.size(), 1u);
  ASSERT_EQ(kept.layers[0].tilemaps.size(), 1u);
  EXPECT_EQ(kept.layers[0].tilemaps[0].cells, (std::vector<uint32_t>{1, 2, 3, 4, 5, 0x80000006u}));
  EXPECT_EQ(world.slots[2]->fields.caption, "Hall");
  EXPECT_EQ(world.slots[2]->active.at(0).variables.size(), 2u);
  EXPECT_EQ(world.state.score, 1200);
  EXPECT_EQ(world.state.captionHealth, "Health: ");
  EXPECT_EQ(world.state.health, 62.5);
  EXPECT_EQ(world.endLoadRoom, 2);
  EXPECT_EQ(GlobalText(G0 + 1), "kept");
  EXPECT_EQ(Snapshot(), saved);  // nothing lost or added on the way
}

TEST_F(GameSave, ViewRectanglesAreSavedAsWholeNumbers) {
  IBuffer b(0, buffer_grow, 1);
  ASSERT_TRUE(GameSave_Write(&b));
  b.Seek(0, 0);
  SavedGame game;
  ASSERT_TRUE(GameSave_Read(&b, &game));
  ASSERT_TRUE(game.rooms[0]);
  EXPECT_EQ(game.rooms[0]->views[0].x, 96);
  EXPECT_EQ(game.rooms[0]->views[0].width, 320);
  EXPECT_EQ(game.rooms[0]->views[0].cameraId, 3);
  EXPECT_EQ(game.end, b.usedSize);
}

TEST_F(GameSave, AnotherVersionReturnsFalseAndChangesNothing) {
  const std::vector<uint8_t> before = Snapshot();
  for (int32_t version : {851, 853, 0, -852, 0x354}) {
    if (version == GAME_SAVE_VERSION) continue;
    std::vector<uint8_t> bytes = before;
    std::memcpy(bytes.data(), &version, 4);
    EXPECT_FALSE(Load(bytes)) << version;
  }
  EXPECT_EQ(world.beginLoads, 0);
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(GameSave, EveryCutSaveIsRefusedAndChangesNothing) {
  const std::vector<uint8_t> before = Snapshot();
  IBuffer state(0, buffer_grow, 1);
  ASSERT_TRUE(GameState_Write(&state, world.state));
  IBuffer globals(0, buffer_grow, 1);
  ASSERT_TRUE(Variable_SaveGlobals(&globals));
  // The flag table's ten thousand like words are sampled; every other cut is tried.
  const size_t flagsEnd = static_cast<size_t>(state.usedSize + globals.usedSize);
  const size_t flagsBegin = flagsEnd - 4 * static_cast<size_t>(Variable_GlobalFlagCount());
  for (size_t n = 0; n < before.size(); ++n) {
    if (n > flagsBegin + 8 && n + 8 < flagsEnd && n % 401 != 0) continue;
    const std::vector<uint8_t> cut(before.begin(), before.begin() + static_cast<std::ptrdiff_t>(n));
    ASSERT_FALSE(Load(cut)) << n;
  }
  EXPECT_EQ(world.beginLoads, 0);
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(GameSave, AnotherGlobalSlotCountRaisesAndChangesNothing) {
  const std::vector<uint8_t> before = Snapshot();
  Variable_Global_SetSaveSlotCount(3);
  std::string message;
  try {
    Load(before);
  } catch (const KXTSLException& e) {
    message = e.Message() ? e.Message() : "";
  }
  EXPECT_NE(message.find("Save game format has changed"), std::string::npos);
  EXPECT_EQ(world.beginLoads, 0);
  EXPECT_FALSE(GameLoad_Perform());  // the refused load is no longer queued
  Variable_Global_SetSaveSlotCount(2);
  EXPECT_EQ(Snapshot(), before);
}

// Counts from a hostile save are held against the bytes left before they size anything.
TEST_F(GameSave, HugeCountsAreRefusedBeforeTheyAllocate) {
  const std::vector<uint8_t> before = Snapshot();
  IBuffer state(0, buffer_grow, 1);
  ASSERT_TRUE(GameState_Write(&state, world.state));
  IBuffer globals(0, buffer_grow, 1);
  ASSERT_TRUE(Variable_SaveGlobals(&globals));
  const size_t slotCountAt = static_cast<size_t>(state.usedSize + globals.usedSize) + 4;  // after the cameras
  // The persistent room's block: its caption, the fixed fields, 8 backgrounds and 8 views,
  // then the counted tiles (one), layers (one, of 270 bytes) and active instances.
  const char caption[] = "Cellar";
  const auto at = std::search(before.begin(), before.end(), caption, caption + sizeof caption);
  ASSERT_NE(at, before.end());
  const size_t tileCountAt = static_cast<size_t>(at - before.begin()) + sizeof caption + 24 + 1 + 8 * 52 + 4 + 8 * 68;
  const size_t layerCountAt = tileCountAt + 4 + 56;
  const size_t activeCountAt = layerCountAt + 4 + 270;
  int32_t word = 0;
  std::memcpy(&word, before.data() + activeCountAt, 4);
  ASSERT_EQ(word, 1);  // the layout is where this test expects it
  for (size_t where : {slotCountAt, tileCountAt, layerCountAt, activeCountAt}) {
    for (int32_t count : {INT32_MAX, 1 << 28, -1}) {
      std::vector<uint8_t> bytes = before;
      std::memcpy(bytes.data() + where, &count, 4);
      EXPECT_FALSE(Load(bytes)) << where << " " << count;
    }
  }
  EXPECT_EQ(world.beginLoads, 0);
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(GameSave, TilemapCellCountsBeyondTheBytesLeftAreRefused) {
  const struct {
    int32_t width, height;
  } cases[] = {{60000, 60000}, {INT32_MAX, 2}, {-1, 5}, {5, -1}, {4, 1}};
  for (const auto& c : cases) {
    std::vector<uint8_t> bytes;
    PutS32(&bytes, 7);  // id
    bytes.push_back(0);  // name
    for (int i = 0; i < 11; ++i) PutS32(&bytes, 0);  // depth, offsets, speeds, visible .. shader
    PutS32(&bytes, 0);  // backgrounds
    PutS32(&bytes, 1);  // one tilemap
    PutS32(&bytes, 0);
    bytes.push_back(0);
    for (int32_t word : {0, 0, c.width, c.height, 0}) PutS32(&bytes, word);
    for (int i = 0; i < 3; ++i) PutS32(&bytes, 0);  // three cells, short of every case
    IBuffer in(bytes.data(), static_cast<int32_t>(bytes.size()), buffer_fixed, 1, false);
    SavedLayer layer;
    EXPECT_FALSE(RoomState_ReadLayer(&in, &layer)) << c.width << "x" << c.height;
    EXPECT_TRUE(layer.tilemaps.empty() || layer.tilemaps[0].cells.size() <= 4u);
  }
}

TEST_F(GameSave, InstanceRecordsWithBadFieldsAreRefused) {
  savefake::Instance plain{100009, 2, 0, 1, 2, 0, -1, false, 0, {{100000, 1.0}}};
  SavedInstanceState s;
  savefake::ToState(plain, &s);
  IBuffer out(0, buffer_grow, 1);
  ASSERT_TRUE(SavedInstance_Write(&out, s));
  const std::vector<uint8_t> good = Bytes(out);
  const size_t hasRecordAt = 43 * 4, varCountAt = 45 * 4, varIdAt = 46 * 4;
  const struct {
    size_t at;
    int32_t word;
  } cases[] = {{hasRecordAt, 2}, {hasRecordAt, -1}, {varCountAt, -1}, {varCountAt, 1 << 24}, {varIdAt, -5}};
  for (const auto& c : cases) {
    std::vector<uint8_t> bytes = good;
    std::memcpy(bytes.data() + c.at, &c.word, 4);
    IBuffer in(bytes.data(), static_cast<int32_t>(bytes.size()), buffer_fixed, 1, false);
    SavedInstanceState read;
    EXPECT_FALSE(SavedInstance_Read(&in, &read)) << c.at << " " << c.word;
  }
  IBuffer in(const_cast<uint8_t*>(good.data()), static_cast<int32_t>(good.size()), buffer_fixed, 1, false);
  SavedInstanceState read;
  ASSERT_TRUE(SavedInstance_Read(&in, &read));
  EXPECT_EQ(read.id, 100009);
  EXPECT_EQ(in.position, static_cast<int32_t>(good.size()));
}

TEST_F(GameSave, VariablesAnInstanceCannotHoldAreRefusedBeforeAnythingChanges) {
  const std::vector<uint8_t> before = Snapshot();
  world.variableLimit = 100004;  // the current room's second instance has a variable 100004
  EXPECT_FALSE(Load(before));
  EXPECT_EQ(world.beginLoads, 0);
  world.variableLimit = 100005;
  EXPECT_TRUE(Load(before));
}

TEST_F(GameSave, QueueRefusals) {
  EXPECT_FALSE(GameLoad_Perform());  // nothing queued
  EXPECT_FALSE(GameLoad_FromBuffer(99));
  EXPECT_NE(Logged().find("WARNING: No buffer available for 99\n"), std::string::npos);

  // A game's buffer deleted before the load runs is not read.
  const int32_t index = Buffer_Create(16, buffer_fixed, 1);
  ASSERT_TRUE(GameLoad_FromBuffer(index));
  Buffer_DestroyIndex(index);
  EXPECT_FALSE(GameLoad_Perform());

  GameLoad_FromFile(nullptr);
  EXPECT_NE(Logged().find("WARNING: Game load failed, null filename passed\n"), std::string::npos);
}

TEST_F(GameSave, PhysicsRoomsCannotBeSaved) {
  world.slots[2]->physics = true;
  const int32_t index = Buffer_Create(0, buffer_grow, 1);
  std::string message;
  try {
    GameSave_ToBuffer(index);
  } catch (const KXTSLException& e) {
    message = e.Message() ? e.Message() : "";
  }
  EXPECT_NE(message.find("ERROR: game_save unavailable for rooms using physics"), std::string::npos);
}

class GameSaveFiles : public GameSave {
 protected:
  void SetUp() override {
    GameSave::SetUp();
    root = std::filesystem::temp_directory_path() / ("vn_game_save_" + std::to_string(getpid()));
    std::filesystem::create_directories(root / "program");
    std::filesystem::create_directories(root / "save");
    const std::string program = (root / "program").string() + "/";
    const std::string save = (root / "save").string() + "/";
    Directories_Use(program.c_str(), program.c_str(), program.c_str(), save.c_str());
  }
  void TearDown() override {
    Directories_Clear();
    std::filesystem::remove_all(root);
    GameSave::TearDown();
  }
  std::filesystem::path root;
};

TEST_F(GameSaveFiles, SaveGoesToTheSaveAreaAndLoadsBack) {
  const std::vector<uint8_t> before = Snapshot();
  GameSave_ToFile("slot1.sav");
  ASSERT_TRUE(std::filesystem::exists(root / "save" / "slot1.sav"));
  EXPECT_FALSE(std::filesystem::exists(root / "program" / "slot1.sav"));

  world.slots.clear();
  GameLoad_FromFile("slot1.sav");
  EXPECT_TRUE(GameLoad_IsQueued());
  GameLoad_FromFile("slot1.sav");  // a second load in the same step
  EXPECT_NE(Logged().find("WARNING: Load game being ignored due to load game already queued\n"),
            std::string::npos);
  EXPECT_FALSE(GameLoad_FromBuffer(Buffer_Create(4, buffer_fixed, 1)));
  ASSERT_TRUE(GameLoad_Perform());
  EXPECT_FALSE(GameLoad_IsQueued());
  EXPECT_EQ(Snapshot(), before);
  EXPECT_FALSE(GameLoad_Perform());  // performed once
}

TEST_F(GameSaveFiles, LoadLooksInTheSaveAreaThenTheProgramDirectoryOnly) {
  const std::vector<uint8_t> saved = Snapshot();
  {
    std::ofstream f(root / "program" / "shipped.sav", std::ios::binary);
    f.write(reinterpret_cast<const char*>(saved.data()), static_cast<std::streamsize>(saved.size()));
  }
  std::filesystem::create_directories(root / "elsewhere");
  std::filesystem::copy_file(root / "program" / "shipped.sav", root / "elsewhere" / "outside.sav");

  world.slots.clear();
  GameLoad_FromFile("shipped.sav");
  ASSERT_TRUE(GameLoad_Perform());
  EXPECT_EQ(Snapshot(), saved);

  const std::string outside = (root / "elsewhere" / "outside.sav").string();
  GameLoad_FromFile(outside.c_str());
  EXPECT_FALSE(GameLoad_IsQueued());
  GameLoad_FromFile("missing.sav");
  EXPECT_FALSE(GameLoad_IsQueued());
  EXPECT_NE(Logged().find("missing.sav not found\n"), std::string::npos);
}

}  // namespace
