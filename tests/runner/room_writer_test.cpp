// Rooms from the data-file writer: names, sizes, order and instance records read through the
// loader's kept chunks; live rooms made from them; refused records; the room list's run-time
// additions over loaded templates.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/builtins.h"
#include "engine/core/error.h"
#include "engine/core/gc.h"
#include "engine/core/global_variables.h"
#include "engine/core/script.h"
#include "engine/core/var_names.h"
#include "engine/platform/console_capture.h"
#include "engine/runner/datafile/data_file.h"
#include "engine/runner/instances/instance.h"
#include "engine/runner/objects/object_def.h"
#include "engine/runner/rooms/room.h"
#include "engine/runner/rooms/room_list.h"
#include "tests/core/script_values.h"
#include "tests/runner/event_log.h"
#include "tools/datafile_writer/datafile_writer.h"

namespace {

const char* kGame = R"({
  "header": {"bytecode_version": 17, "name": "rooms", "last_instance_id": 100050,
             "room_order": ["rm_title", "rm_level", "rm_end"]},
  "code": [{"name": "c0"}, {"name": "c1"}, {"name": "c2"}, {"name": "c3"}],
  "variables": {"list": []},
  "functions": [],
  "objects": [
    {"name": "obj_player", "events": [{"type": "cleanup", "code": "c3"}]},
    {"name": "obj_wall"}
  ],
  "rooms": [
    {"name": "rm_level", "caption": "Level", "width": 1280, "height": 720, "speed": 60, "persistent": true,
     "colour": 255, "creation_code": "c0", "views_enabled": true,
     "views": [{"x": 10, "y": 20, "width": 320, "height": 180, "follow": "obj_player"}],
     "backgrounds": [{"background": 2, "x": 5, "speed_x": 3}],
     "instances": [
       {"object": "obj_player", "x": 64, "y": 300, "id": 100010, "creation_code": "c1",
        "scale_x": 2.0, "colour": 2147483903, "rotation": 90},
       {"object": "obj_wall", "x": 0, "y": 332, "id": 100011},
       {"object": -1, "x": 9, "y": 9, "id": 100012}
     ],
     "tiles": [{"x": 16, "y": 32, "background": 1, "id": 10000005, "colour": 4278190335}]},
    null,
    {"name": "rm_title"},
    {"name": "rm_end", "instances": [{"object": "obj_wall", "id": 100020, "pre_create_code": "c2"}]}
  ]
})";

class WriterRooms : public objtest::ObjectsTest {
 protected:
  void SetUp() override {
    Instance_GetPrototype();
    ObjectsTest::SetUp();
    eventlog::Install();
  }
  void TearDown() override {
    Room_SetCurrent(nullptr);
    RoomList_FreeAll();
    InstanceIdTable_Clear();
    for (int32_t w = 0; w < 3; ++w) InstancePending_Clear(static_cast<InstancePendingArray>(w));
    GC_SetGlobalObject(nullptr);
    g_GlobalObject = nullptr;
    ObjectsTest::TearDown();  // frees the instances while their objects still exist
    Object_FreeAll();
    Data_Free();
    Script_Free();
    Function_Free();
    VarName_FreeTables();
    eventlog::Uninstall();
    g_RoomSeam = nullptr;
    g_InstanceSeam = nullptr;
  }

  // Builds, loads and reads objects, rooms and the order; answers false with the reason.
  ::testing::AssertionResult Load(const char* description) {
    std::string error;
    if (!DataFileWriter_Build(description, &file_, &error)) return ::testing::AssertionFailure() << error;
    if (!Data_SetImage(file_.data(), static_cast<uint32_t>(file_.size())) || !Data_FirstPass() || !LoadGameData())
      return ::testing::AssertionFailure() << "the loader refused the file";
    const DataChunk* objt = Data_FindChunk(Data_Tag("OBJT"));
    const DataChunk* gen8 = Data_FindChunk(Data_Tag("GEN8"));
    room_ = Data_FindChunk(Data_Tag("ROOM"));
    const uint32_t version = Data_GetHeader().bytecodeVersion;
    if (!Object_Load(Data_Image(), Data_ImageSize(), objt->offset, objt->size, version))
      return ::testing::AssertionFailure() << "objects refused";
    if (!RoomOrder_Load(Data_Image() + gen8->offset, gen8->size)) return ::testing::AssertionFailure() << "order";
    Room_SetLastInstanceId(static_cast<int32_t>(Data_GetHeader().lastInstanceId));
    if (!Room_Load(Data_Image(), Data_ImageSize(), room_->offset, room_->size, version))
      return ::testing::AssertionFailure() << "rooms refused";
    return ::testing::AssertionSuccess();
  }

  static std::vector<CInstance*> List(const RoomInstances& list) {
    std::vector<CInstance*> out;
    for (CInstance* i = list.first; i; i = i->roomNext) out.push_back(i);
    return out;
  }

  ConsoleCapture errors_{&g_ErrorConsole};
  ConsoleCapture debug_{&g_DebugConsole};
  std::vector<uint8_t> file_;
  const DataChunk* room_ = nullptr;
};

TEST_F(WriterRooms, LoadWithNamesSizesOrderAndInstanceRecords) {
  ASSERT_TRUE(Load(kGame));
  EXPECT_TRUE(errors_.lines().empty());
  ASSERT_EQ(Room_GetCount(), 4);
  EXPECT_EQ(Room_CountExisting(), 3);
  EXPECT_FALSE(Room_Exists(1));
  EXPECT_STREQ(Room_GetName(1), "<undefined>");
  EXPECT_STREQ(Room_GetName(7), "<undefined>");
  EXPECT_EQ(Room_FindByName("rm_end"), 3);
  EXPECT_EQ(Room_FindByName("rm_End"), -1);
  EXPECT_EQ(Room_Find(-1), nullptr);

  // The order the header gives: title, level, end.
  EXPECT_EQ(RoomOrder_Count(), 3);
  EXPECT_EQ(RoomOrder_First(), 2);
  EXPECT_EQ(RoomOrder_Last(), 3);
  EXPECT_EQ(RoomOrder_Next(2), 0);
  EXPECT_EQ(RoomOrder_Next(0), 3);
  EXPECT_EQ(RoomOrder_Next(3), -1);
  EXPECT_EQ(RoomOrder_Previous(0), 2);
  EXPECT_EQ(RoomOrder_Previous(2), -1);

  const CRoom* level = Room_Find(0);
  ASSERT_NE(level, nullptr);
  EXPECT_STREQ(level->name, "rm_level");
  EXPECT_STREQ(level->caption, "Level");
  EXPECT_EQ(level->width, 1280);
  EXPECT_EQ(level->height, 720);
  EXPECT_EQ(level->speed, 60);
  EXPECT_TRUE(level->persistent);
  EXPECT_EQ(level->colour, 255u);
  EXPECT_TRUE(level->viewsEnabled);
  EXPECT_TRUE(level->clearDisplayBuffer);
  ASSERT_NE(level->creationCode, nullptr);
  EXPECT_EQ(level->creationCode->index, 0);
  EXPECT_EQ(level->views[0].viewX, 10.0f);
  EXPECT_EQ(level->views[0].viewWidth, 320.0f);
  EXPECT_EQ(level->views[0].follow, 0);
  EXPECT_EQ(level->views[1].viewWidth, 640.0f) << "unlisted views keep their defaults";
  EXPECT_EQ(level->backgrounds[0].index, 2);
  EXPECT_EQ(level->backgrounds[0].speedX, 3.0f);
  EXPECT_EQ(level->tileCount, 1);

  ASSERT_EQ(level->InstanceRecordCount(), 3);
  const RoomInstanceRecord player = level->InstanceRecordAt(0);
  EXPECT_EQ(player.x, 64);
  EXPECT_EQ(player.y, 300);
  EXPECT_EQ(player.objectIndex, 0);
  EXPECT_EQ(player.id, 100010);
  EXPECT_EQ(player.xscale, 2.0f);
  ASSERT_NE(Code_Get(player.creationCodeSlot), nullptr) << "the code word became a slot";
  EXPECT_EQ(Code_Get(player.creationCodeSlot)->index, 1);
  EXPECT_EQ(Code_Get(player.preCreateCodeSlot), nullptr);
  EXPECT_EQ(level->InstanceRecordAt(2).objectIndex, -1);
  EXPECT_STREQ(Room_Find(2)->name, "rm_title");
  EXPECT_EQ(Room_Find(2)->InstanceRecordCount(), 0);
}

TEST_F(WriterRooms, ALiveRoomMakesItsInstancesFromTheRecords) {
  ASSERT_TRUE(Load(kGame));
  auto* live = new CRoom();
  Room_SetCurrent(live);
  live->CopyFromTemplate(Room_Find(0), false, true);
  const std::vector<CInstance*> made = List(live->active);
  ASSERT_EQ(made.size(), 2u) << "a record with object -1 makes nothing";
  CInstance* player = made[0];
  EXPECT_EQ(player->id, 100010);
  EXPECT_EQ(player->objectIndex, 0);
  EXPECT_EQ(player->x, 64.0f);
  EXPECT_EQ(player->xscale, 2.0f);
  EXPECT_EQ(player->angle, 90.0f);
  EXPECT_EQ(player->blend, 0xFFu);
  EXPECT_FLOAT_EQ(player->alpha, 128.0f / 255.0f);
  ASSERT_NE(player->creationCode, nullptr);
  EXPECT_EQ(player->creationCode->index, 1);
  EXPECT_EQ(InstanceIdTable_Find(100011), made[1]);
  EXPECT_EQ(live->templateInstanceIds, (std::vector<int32_t>{100010, 100011}));
  EXPECT_EQ(live->width, 1280);
  EXPECT_STREQ(live->caption, "Level");
  ASSERT_EQ(live->tiles.size(), 1u);
  EXPECT_EQ(live->tiles[0].id, 10000005);
  EXPECT_FLOAT_EQ(live->tiles[0].alpha, 1.0f);
  EXPECT_EQ(live->tiles[0].blend, 0xFF);

  // A persistent instance carried in is not made a second time.
  Room_SetCurrent(nullptr);
  Room_PersistentCarry().push_back(player);
  live->DetachInstance(player);
  delete live;
  auto* again = new CRoom();
  Room_SetCurrent(again);
  again->CopyFromTemplate(Room_Find(0), false, true);
  EXPECT_EQ(again->active.count, 1);
  EXPECT_EQ(again->active.first->id, 100011);
  Room_PersistentCarry().clear();
  Room_SetCurrent(nullptr);
  delete again;
}

TEST_F(WriterRooms, DestroyingALiveRoomRunsCleanUpOnceAndSurvivesARaisingOne) {
  ASSERT_TRUE(Load(kGame));
  ASSERT_TRUE(Data_NewFormat());
  auto* live = new CRoom();
  Room_SetCurrent(live);
  live->CopyFromTemplate(Room_Find(0), false, true);
  CInstance* player = live->active.first;
  eventlog::g_Hook = [](int32_t code, KXObjectBase*, KXObjectBase*) {
    if (code == 3) throw std::runtime_error("clean up failed");
  };
  Room_SetCurrent(nullptr);
  delete live;  // must not let the exception out
  EXPECT_EQ(eventlog::Codes(), std::vector<int32_t>{3});
  EXPECT_EQ(eventlog::g_Calls[0].self, player);
  EXPECT_TRUE(player->flags & INSTANCE_FLAG_EVENTS_DONE);
  EXPECT_EQ(InstanceIdTable_Find(100010), nullptr);
  EXPECT_EQ(Room_Current(), nullptr);
}

TEST_F(WriterRooms, AddedAndDuplicatedRoomsTakeTheNextIndexesAndTheirOwnRecords) {
  ASSERT_TRUE(Load(kGame));
  EXPECT_EQ(Room_Add(), 4);
  EXPECT_STREQ(Room_GetName(4), "__newroom4");
  EXPECT_EQ(Room_Find(4)->speed, 30);
  EXPECT_EQ(Room_Duplicate(0), 5);
  EXPECT_STREQ(Room_GetName(5), "__newroom5");
  EXPECT_EQ(Room_Duplicate(1), -1);
  EXPECT_EQ(Room_Duplicate(42), -1);
  CRoom* copy = Room_Find(5);
  EXPECT_EQ(copy->width, 1280);
  ASSERT_EQ(copy->InstanceRecordCount(), 3);
  EXPECT_NE(copy->instanceTable, Room_Find(0)->instanceTable) << "a private copy";
  EXPECT_EQ(copy->InstanceRecordAt(1).id, 100011);
  EXPECT_EQ(copy->active.count, 0) << "duplication makes no instances";
  // Rooms added at run time are not in the order.
  EXPECT_EQ(RoomOrder_Next(4), -1);
  EXPECT_EQ(RoomOrder_Previous(5), -1);
}

TEST_F(WriterRooms, RecordsAddedAtRunTimeRunNoCreationCode) {
  ASSERT_TRUE(Load(kGame));
  CRoom* level = Room_Find(0);
  const int32_t id = level->AddInstanceRecord(7.9f, 8.2f, 1);
  EXPECT_EQ(id, 100051) << "the next id after the header's last";
  ASSERT_EQ(level->InstanceRecordCount(), 4);
  const RoomInstanceRecord r = level->InstanceRecordAt(3);
  EXPECT_EQ(r.x, 7);
  EXPECT_EQ(r.y, 8);
  EXPECT_EQ(r.colour, 0xFFFFFFFFu);
  auto* live = new CRoom();
  Room_SetCurrent(live);
  live->CopyFromTemplate(level, false, true);
  CInstance* added = InstanceIdTable_Find(100051);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->creationCode, nullptr);
  EXPECT_EQ(added->preCreateCode, nullptr);
  EXPECT_NE(InstanceIdTable_Find(100010)->creationCode, nullptr);
  Room_SetCurrent(nullptr);
  delete live;
}

TEST_F(WriterRooms, AssignmentReplacesTheTemplateAndLeavesLiveRoomsTheirRecords) {
  ASSERT_TRUE(Load(kGame));
  // A live persistent room of index 3 shares its template's records.
  auto* kept = new CRoom();
  Room_SetCurrent(kept);
  kept->CopyFromTemplate(Room_Find(3), false, true);
  Room_SetCurrent(nullptr);

  EXPECT_FALSE(Room_Assign(3, 1));
  EXPECT_FALSE(Room_Assign(9, 0));
  ASSERT_TRUE(Room_Assign(3, 0));
  CRoom* assigned = Room_Find(3);
  EXPECT_EQ(assigned->width, 1280);
  EXPECT_EQ(assigned->active.count, 0) << "no instances inside a template";
  EXPECT_EQ(InstanceIdTable_Find(100010), nullptr);
  EXPECT_STREQ(Room_GetName(3), "rm_end");
  assigned->AddInstanceRecord(1.0f, 1.0f, 1);

  // The live room still reads the records it was made from.
  ASSERT_EQ(kept->InstanceRecordCount(), 1);
  EXPECT_EQ(kept->InstanceRecordAt(0).id, 100020);
  // Entering the assigned room makes each record's instance once.
  auto* live = new CRoom();
  Room_SetCurrent(live);
  live->CopyFromTemplate(assigned, false, true);
  EXPECT_EQ(live->active.count, 3);
  Room_SetCurrent(nullptr);
  delete live;
  delete kept;
}

TEST_F(WriterRooms, ARecordTwoRoomsNameIsGivenItsCodeSlotsOnce) {
  ASSERT_TRUE(Load(kGame));
  // The written file, before the load rewrote its code words; rm_end takes rm_level's list.
  std::vector<uint8_t> image = file_;
  auto word = [&](uint32_t at) {
    uint32_t v;
    std::memcpy(&v, image.data() + at, 4);
    return v;
  };
  const uint32_t level = word(room_->offset + 4), end = word(room_->offset + 16);
  const uint32_t list = word(level + 48);
  std::memcpy(image.data() + end + 48, &list, 4);
  const int32_t slotsBefore = Code_TableCount();
  ASSERT_TRUE(Room_Load(image.data(), static_cast<uint32_t>(image.size()), room_->offset, room_->size, 17))
      << (errors_.lines().empty() ? "" : errors_.lines().back());
  EXPECT_EQ(Code_TableCount() - slotsBefore, 6) << "two code words for each of the three records";
  const RoomInstanceRecord a = Room_Find(0)->InstanceRecordAt(0), b = Room_Find(3)->InstanceRecordAt(0);
  EXPECT_EQ(a.creationCodeSlot, b.creationCodeSlot);
  ASSERT_NE(Code_Get(b.creationCodeSlot), nullptr);
  EXPECT_EQ(Code_Get(b.creationCodeSlot)->index, 1);
}

// Faults laid into the written ROOM chunk: each is refused with a message and leaves no rooms.
TEST_F(WriterRooms, BrokenRecordsAreRefused) {
  ASSERT_TRUE(Load(kGame));
  const uint32_t base = room_->offset;
  auto word = [&](uint32_t at) {
    uint32_t v;
    std::memcpy(&v, Data_Image() + at, 4);
    return v;
  };
  const uint32_t level = word(base + 4);
  const uint32_t instances = word(level + 48);
  const uint32_t firstInstance = word(instances + 4);
  struct Case {
    const char* what;
    uint32_t at;
    uint32_t value;
  };
  const Case cases[] = {
      {"room count past the chunk", base, 1000},
      {"record outside the chunk", base + 4, room_->offset + room_->size - 8},
      {"name outside the image", level, 0xFFFFFF00u},
      {"instance list count past the chunk", instances, 5000},
      {"instance record outside the chunk", instances + 4, 3},
      {"view list outside the chunk", level + 44, 0x7FFFFFF0u},
      {"creation code outside the compiled functions", level + 32, 90},
      {"instance code outside the compiled functions", firstInstance + 44, 12},
  };
  std::vector<uint8_t> image(Data_Image(), Data_Image() + Data_ImageSize());
  for (const Case& c : cases) {
    std::vector<uint8_t> broken = image;
    std::memcpy(broken.data() + c.at, &c.value, 4);
    errors_.console.lines.clear();
    EXPECT_FALSE(Room_Load(broken.data(), static_cast<uint32_t>(broken.size()), room_->offset, room_->size, 17))
        << c.what;
    EXPECT_EQ(Room_GetCount(), 0) << c.what;
    ASSERT_FALSE(errors_.lines().empty()) << c.what;
    EXPECT_NE(errors_.lines()[0].find("chunk ROOM"), std::string::npos) << c.what;
  }
}

}  // namespace
