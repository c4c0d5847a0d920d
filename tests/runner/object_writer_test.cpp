// Objects and timelines from the data-file writer, read through the loader's kept chunks: parents,
// inherited and expanded events, and dispatch of what was loaded.
#include <gtest/gtest.h>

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
#include "engine/runner/objects/event_dispatch.h"
#include "engine/runner/objects/object_def.h"
#include "engine/runner/objects/timeline.h"
#include "tests/core/script_values.h"
#include "tests/runner/event_log.h"
#include "tests/runner/fake_room.h"
#include "tools/datafile_writer/datafile_writer.h"

namespace {

const char* kGame = R"({
  "header": {"bytecode_version": 17, "name": "objects"},
  "code": [{"name": "c0"}, {"name": "c1"}, {"name": "c2"}, {"name": "c3"}, {"name": "c4"}, {"name": "c5"},
           {"name": "c6"}],
  "variables": {"list": []},
  "functions": [],
  "objects": [
    {"name": "obj_base", "events": [
      {"type": "create", "code": "c0"},
      {"type": "step", "subtype": 0, "code": "c1"},
      {"type": "collision", "subtype": "obj_target", "code": "c2"}]},
    {"name": "obj_mid", "parent": "obj_base", "events": [
      {"type": "step", "subtype": 0, "code": "c3"},
      {"type": "collision", "subtype": "obj_target_child", "code": "c4"}]},
    {"name": "obj_leaf", "parent": "obj_mid"},
    {"name": "obj_target"},
    {"name": "obj_target_child", "parent": "obj_target"},
    {"name": "obj_target_grandchild", "parent": "obj_target_child"},
    {"name": "obj_special", "parent": "obj_target"}
  ],
  "timelines": [
    {"name": "tl_intro", "moments": [{"time": 30, "code": "c5"}, {"time": 60, "code": "c6"}]}
  ]
})";

class WriterObjects : public objtest::ObjectsTest {
 protected:
  void SetUp() override {
    ObjectsTest::SetUp();
    eventlog::Install();
  }
  void TearDown() override {
    room.Release();
    Object_FreeAll();
    TimeLine_Free();
    Data_Free();
    Script_Free();
    Function_Free();
    VarName_FreeTables();
    eventlog::Uninstall();
    GC_SetGlobalObject(nullptr);
    g_GlobalObject = nullptr;
    ObjectsTest::TearDown();
  }

  ConsoleCapture errors_{&g_ErrorConsole};
  ConsoleCapture debug_{&g_DebugConsole};
  fakeroom::FakeRoom room;
};

int32_t CodeOf(const char* object, int32_t type, int32_t subtype) {
  const CEvent* e = Object_FindByIndex(Object_FindByName(object))->FindEvent(type, subtype);
  return e && e->code ? e->code->index : -1;
}

TEST_F(WriterObjects, ObjectsLoadWithParentsAndEventTables) {
  std::vector<uint8_t> file;
  std::string error;
  ASSERT_TRUE(DataFileWriter_Build(kGame, &file, &error)) << error;
  ASSERT_TRUE(Data_SetImage(file.data(), static_cast<uint32_t>(file.size())));
  ASSERT_TRUE(Data_FirstPass() && LoadGameData());
  const DataChunk* objt = Data_FindChunk(Data_Tag("OBJT"));
  const DataChunk* tmln = Data_FindChunk(Data_Tag("TMLN"));
  ASSERT_NE(objt, nullptr);
  ASSERT_NE(tmln, nullptr);
  ASSERT_TRUE(Object_Load(Data_Image(), Data_ImageSize(), objt->offset, objt->size, Data_GetHeader().bytecodeVersion));
  ASSERT_TRUE(TMLN_Load(Data_Image(), Data_ImageSize(), tmln->offset, tmln->size));
  EXPECT_TRUE(errors_.lines().empty());

  const int32_t base = Object_FindByName("obj_base"), mid = Object_FindByName("obj_mid");
  const int32_t leaf = Object_FindByName("obj_leaf");
  ASSERT_EQ(base, 0);
  EXPECT_EQ(Object_FindByIndex(leaf)->parent, Object_FindByIndex(mid));
  EXPECT_EQ(Object_FindByIndex(mid)->parent, Object_FindByIndex(base));
  EXPECT_TRUE(Object_IsChildOf(Object_FindByIndex(leaf), base));
  EXPECT_EQ(Object_InternalIndex(), 7);

  // The nearest ancestor's event wins.
  EXPECT_EQ(CodeOf("obj_leaf", EVENT_STEP, 0), 3);
  EXPECT_EQ(CodeOf("obj_leaf", EVENT_CREATE, 0), 0);
  EXPECT_EQ(CodeOf("obj_base", EVENT_STEP, 0), 1);
  // Collision events reach the descendants; an explicit one wins for its subtree.
  const int32_t child = Object_FindByName("obj_target_child");
  const int32_t grandchild = Object_FindByName("obj_target_grandchild");
  const int32_t special = Object_FindByName("obj_special");
  EXPECT_EQ(CodeOf("obj_base", EVENT_COLLISION, grandchild), 2);
  EXPECT_EQ(CodeOf("obj_mid", EVENT_COLLISION, child), 4);
  EXPECT_EQ(CodeOf("obj_leaf", EVENT_COLLISION, grandchild), 4);
  EXPECT_EQ(CodeOf("obj_leaf", EVENT_COLLISION, special), 2);

  // What was loaded dispatches.
  KXObjectBase* a = room.Add(leaf);
  PerformEvent(a, a, leaf, EVENT_STEP, 0);
  Event_PerformTimelineMoment(a, a, TimeLine_FindIndex("tl_intro"), 1);
  ASSERT_EQ(eventlog::Codes(), (std::vector<int32_t>{3, 6}));
  EXPECT_EQ(eventlog::g_Calls[0].object, mid);
  EXPECT_EQ(eventlog::g_Calls[1].type, EVENT_TYPE_TIMELINE);
  EXPECT_EQ(eventlog::g_Calls[1].number, 60);
  EXPECT_EQ(TimeLine_Find(0)->times, (std::vector<int32_t>{30, 60}));
}

}  // namespace
