// Saved games over the runner's rooms: a persistent room the player left and the current room
// come back with their instances, and a refused save leaves both as they were.
#include "engine/runner/saves/game_save_rooms.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/global_variables.h"
#include "engine/lib/buffer.h"
#include "engine/runner/builtins/builtin_vars_runner.h"
#include "engine/runner/rooms/room_list.h"
#include "engine/runner/rooms/run_state.h"
#include "engine/runner/saves/game_save_format.h"
#include "tests/runner/room_fixture.h"

namespace {

class GameSaveRooms : public roomtest::RoomTest {
 protected:
  void SetUp() override {
    RoomTest::SetUp();
    ownGlobals = g_GlobalObject == nullptr;
    if (ownGlobals) g_GlobalObject = KXObjectBase_Alloc(0, RVK_UNSET, OBJECT_KIND_STRUCT, false);
    // Slot 0: a persistent room the player has left, its instances out of the lookups.
    kept = new CRoom();
    kept->persistent = true;
    kept->width = 2048;
    kept->views[0].viewX = 12.75f;
    auto* left = new CInstance(40.0f, 50.0f, 100050, roomtest::kB, false);
    GC_AddRootObject(left);
    kept->active.Append(left);
    rooms = {kept, room};
    currentIndex = 1;
    hereA = Make(roomtest::kA, 10.0f, 20.0f);
    hereB = Make(roomtest::kB, 30.0f, 40.0f);
    hereB->alarms[2] = 9;
    // The game's room list: a save may name only these rooms.
    Room_Add();
    Room_Add();
    GameSave_UseRunner(&rooms, &currentIndex);
  }
  void TearDown() override {
    GameSave_UseRunner(nullptr, nullptr);
    RoomList_FreeAll();
    room = Room_Current();  // the fixture deletes the current room
    for (CRoom* r : rooms)
      if (r && r != room) delete r;
    if (ownGlobals) g_GlobalObject = nullptr;
    RoomTest::TearDown();
  }
  std::vector<uint8_t> Save() {
    IBuffer b(0, buffer_grow, 1);
    EXPECT_TRUE(GameSave_Write(&b));
    return std::vector<uint8_t>(b.data, b.data + b.usedSize);
  }
  bool Load(std::vector<uint8_t> bytes) {
    IBuffer b(bytes.data(), static_cast<int32_t>(bytes.size()), buffer_fixed, 1, false);
    SavedGame game;
    return GameSave_Read(&b, &game) && GameSave_Apply(&b, game);
  }

  bool ownGlobals = false;
  CRoom* kept = nullptr;
  std::vector<CRoom*> rooms;
  int32_t currentIndex = -1;
  CInstance* hereA = nullptr;
  CInstance* hereB = nullptr;
};

TEST_F(GameSaveRooms, BothRoomsComeBackWithTheirInstances) {
  const std::vector<uint8_t> saved = Save();
  ASSERT_TRUE(Load(saved));

  ASSERT_EQ(rooms.size(), 2u);
  CRoom* cellar = rooms[0];
  CRoom* hall = rooms[1];
  ASSERT_TRUE(cellar && hall);
  EXPECT_NE(cellar, kept);  // made anew from the save
  EXPECT_EQ(Room_Current(), hall);
  EXPECT_EQ(currentIndex, 1);
  EXPECT_TRUE(cellar->persistent);
  EXPECT_EQ(cellar->width, 2048);
  EXPECT_EQ(cellar->views[0].viewX, 12.0f);  // views come back as whole numbers
  ASSERT_EQ(List(cellar->active).size(), 1u);
  EXPECT_EQ(List(cellar->active)[0]->id, 100050);
  EXPECT_EQ(InstanceIdTable_Find(100050), nullptr);  // not the current room's

  const std::vector<CInstance*> here = List(hall->active);
  ASSERT_EQ(here.size(), 2u);
  EXPECT_EQ(here[0]->objectIndex, roomtest::kA);
  EXPECT_EQ(here[1]->x, 30.0f);
  EXPECT_EQ(here[1]->alarms[2], 9);
  EXPECT_EQ(InstanceIdTable_Find(here[0]->id), here[0]);
  EXPECT_EQ(InstanceIdTable_Find(here[1]->id), here[1]);
  EXPECT_EQ(Listed(roomtest::kA), (std::vector<KXObjectBase*>{here[0]}));
  // Boxes are recomputed and object defaults applied on the way, so the first reload is the
  // fixed point from which saves repeat exactly.
  const std::vector<uint8_t> again = Save();
  ASSERT_TRUE(Load(again));
  EXPECT_EQ(Save(), again);
}

TEST_F(GameSaveRooms, CaptionsAndTheShowScoreMarkComeBack) {
  Variable_BuiltIn_SetCaptionText(0, "Gold: ");
  Variable_BuiltIn_SetCaptionText(2, "Hull: ");
  g_ShowScoreSetByGame = true;
  const std::vector<uint8_t> saved = Save();
  Variable_BuiltIn_ResetGameState();
  ASSERT_FALSE(g_ShowScoreSetByGame);
  ASSERT_TRUE(Load(saved));
  EXPECT_STREQ(Variable_BuiltIn_CaptionText(0), "Gold: ");
  EXPECT_STREQ(Variable_BuiltIn_CaptionText(2), "Hull: ");
  EXPECT_TRUE(g_ShowScoreSetByGame);
  Variable_BuiltIn_ResetGameState();
}

TEST_F(GameSaveRooms, ASaveNamingRoomsTheGameLacksIsRefusedBeforeAnythingChanges) {
  const std::vector<uint8_t> good = Save();
  struct Case {
    const char* what;
    int32_t at;  // the word's offset in the global state block
    int32_t value;
  };
  const Case cases[] = {{"current room past the list", 8, 7},
                        {"no current room", 8, -1},
                        {"pending room past the list", 12, 5000000},
                        {"unknown pending code", 12, -7}};
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    std::memcpy(bytes.data() + c.at, &c.value, 4);
    EXPECT_FALSE(Load(bytes)) << c.what;
    EXPECT_EQ(rooms.size(), 2u) << c.what;
    EXPECT_EQ(Room_Current(), room) << c.what;
    EXPECT_EQ(currentIndex, 1) << c.what;
    EXPECT_EQ(g_NewRoomCode, ROOM_CODE_NONE) << c.what;
  }
  // A save with more live slots than the game has rooms.
  rooms.push_back(nullptr);
  const std::vector<uint8_t> wide = Save();
  rooms.pop_back();
  EXPECT_FALSE(Load(wide));
  EXPECT_EQ(rooms.size(), 2u);
}

TEST_F(GameSaveRooms, TheStepCounterIsSavedAndComesBack) {
  g_RunValues.drawnFrames = 1234;
  const std::vector<uint8_t> saved = Save();
  g_RunValues.drawnFrames = 0;
  ASSERT_TRUE(Load(saved));
  EXPECT_EQ(g_RunValues.drawnFrames, 1234);
  g_RunValues.drawnFrames = 0;
}

TEST_F(GameSaveRooms, ARefusedSaveLeavesBothRooms) {
  std::vector<uint8_t> bytes = Save();
  const int32_t other = 851;
  std::memcpy(bytes.data(), &other, 4);
  EXPECT_FALSE(Load(bytes));
  bytes = Save();
  bytes.resize(bytes.size() - 3);
  EXPECT_FALSE(Load(bytes));
  EXPECT_EQ(rooms[0], kept);
  EXPECT_EQ(Room_Current(), room);
  EXPECT_EQ(List(room->active), (std::vector<CInstance*>{hereA, hereB}));
  EXPECT_EQ(InstanceIdTable_Find(hereA->id), hereA);
}

}  // namespace
