// The game's generated data file against its manifest: the totals, index-name pairs that the
// game code relies on, the stand-ins and the binding of written functions.
#include <gtest/gtest.h>
#include <json-c/json.h>

#include <string>
#include <vector>

#include "engine/audio/manager/audio_manager.h"
#include "engine/core/code.h"
#include "engine/core/compiled_game.h"
#include "engine/core/error.h"
#include "engine/core/script.h"
#include "engine/core/var_names.h"
#include "engine/runner/datafile/data_file.h"
#include "engine/runner/objects/object_def.h"
#include "engine/runner/rooms/room_list.h"
#include "engine/sprites/sprite.h"
#include "engine/sprites/sprite_table.h"
#include "game/data/generated/constants.h"
#include "game/data/generated/tables.h"
#include "game/kit/registry.h"
#include "game/table/game_table.h"
#include "tools/harness/harness.h"

namespace {

// The rows of one manifest file.
std::vector<json_object*> Rows(json_object* root, const char* kind) {
  std::vector<json_object*> rows;
  json_object* list = nullptr;
  if (!root || !json_object_object_get_ex(root, kind, &list)) return rows;
  for (size_t i = 0; i < json_object_array_length(list); ++i) rows.push_back(json_object_array_get_idx(list, i));
  return rows;
}

int64_t Int(json_object* row, const char* key, int64_t otherwise = 0) {
  json_object* v = nullptr;
  return json_object_object_get_ex(row, key, &v) ? json_object_get_int64(v) : otherwise;
}

struct ManifestTotals {
  int64_t objects = 0, rooms = 0, scripts = 0, globalScripts = 0, variables = 0, functions = 0;
};

ManifestTotals ReadManifest() {
  ManifestTotals t;
  const std::string dir = std::string(VN_SOURCE_DIR) + "/game/data/";
  auto load = [&](const char* kind) { return json_object_from_file((dir + kind + ".json").c_str()); };
  json_object* objects = load("objects");
  json_object* rooms = load("rooms");
  json_object* scripts = load("scripts");
  json_object* globals = load("global_scripts");
  json_object* variables = load("variables");
  for (json_object* o : Rows(objects, "objects")) {
    t.objects = std::max(t.objects, Int(o, "index") + 1);
    json_object* events = nullptr;
    if (json_object_object_get_ex(o, "events", &events)) t.functions += json_object_array_length(events);
  }
  for (json_object* r : Rows(rooms, "rooms")) {
    t.rooms = std::max(t.rooms, Int(r, "index") + 1);
    json_object* code = nullptr;
    const bool roomCode = json_object_object_get_ex(r, "room_code", &code) && json_object_get_boolean(code);
    t.functions += Int(r, "instance_codes") + Int(r, "precreate_codes") + (roomCode ? 1 : 0);
  }
  t.scripts = static_cast<int64_t>(Rows(scripts, "scripts").size());
  t.globalScripts = static_cast<int64_t>(Rows(globals, "global_scripts").size());
  t.variables = static_cast<int64_t>(Rows(variables, "variables").size());
  t.functions += t.scripts + t.globalScripts;
  for (json_object* j : {objects, rooms, scripts, globals, variables}) json_object_put(j);
  return t;
}

void NothingEvent(KXObjectBase*, KXObjectBase*) {}
RValue* NothingScript(KXObjectBase*, KXObjectBase*, RValue* result, int, RValue**) { return result; }

// A copy of the table where every entry does nothing, so the whole file loads and runs.
std::vector<CompiledFunctionEntry> QuietTable() {
  std::vector<CompiledFunctionEntry> table(g_GameFunctionTable, g_GameFunctionTable + g_GameFunctionTableCount);
  for (CompiledFunctionEntry& e : table) {
    const std::string name = e.name;
    if (name.rfind("tsl_Script", 0) == 0 || name.rfind("tsl_GlobalScript", 0) == 0) e.function.script = NothingScript;
    else e.function.event = NothingEvent;
  }
  return table;
}

struct Loaded {
  int32_t scripts = -1, objects = -1, internalObject = -1, rooms = -1, codes = -1, compiled = -1, globals = -1;
  std::vector<std::string> unresolvedVariables{"not looked at"};
  std::vector<std::pair<int32_t, std::string>> objectNames, roomNames;
  int32_t itemswapperParent = -2, gamepausedParent = -2, bikeplayerParent = -2;
  int32_t sprites = -1, sounds = -1;
  bool sound13 = false, sound2 = true, fontSpriteFrames = false;
};

const char* kObjectPairs[][2] = {
    {"532", "obj_player"},          {"263", "obj_itemswapper"}, {"221", "obj_xbox_pause_menu"},
    {"952", "obj_gamepaused"},      {"8", "obj_init"},          {"18", "obj_master"},
    {"239", "obj_speedrun_master"}, {"382", "obj_block"},       {"376", "obj_enemy"},
    {"310", "obj_elevator_gangster"}, {"490", "obj_firespark"}, {"599", "obj_break_box"},
    {"680", "obj_elevator"},        {"681", "obj_elevator_wide"}, {"537", "obj_temp_block"},
    {"538", "obj_end_block"},       {"857", "obj_tvwire"},      {"554", "obj_jumpthrough"},
    {"472", "obj_backgroundFill"},  {"13", "obj_loadfail"},     {"14", "obj_loadfail_speedrun"},
};
// Rooms of the speedrun route, by the indices the route gives.
const char* kRoomPairs[][2] = {
    {"7", "room_factory_0"},   {"12", "room_factory_4"},   {"15", "room_motel_0"},   {"24", "room_club_0"},
    {"32", "room_club_7"},     {"172", "room_prison_0"},   {"173", "room_prison_0_return"},
    {"35", "room_studio_outside"}, {"49", "room_haunted_finale2"}, {"59", "room_mansion_bikechase"},
    {"71", "room_chinatown_10"}, {"184", "room_dragon_end"}, {"90", "room_factory2_end"},
    {"103", "room_bunker_10_2"}, {"110", "room_bunker2_end"}, {"116", "room_psychiatrist"},
};

}  // namespace

TEST(GameData, LoadedTotalsAgreeWithTheManifest) {
  const ManifestTotals m = ReadManifest();
  ASSERT_GT(m.objects, 0) << "the manifest could not be read";
  EXPECT_EQ(m.objects, GAME_OBJECT_COUNT);
  EXPECT_EQ(m.rooms, GAME_ROOM_COUNT);
  EXPECT_EQ(m.scripts, GAME_SCRIPT_COUNT);
  EXPECT_EQ(m.variables, GAME_VARIABLE_COUNT);
  EXPECT_EQ(m.functions, GAME_FUNCTION_COUNT);
  EXPECT_EQ(m.functions, g_GameFunctionTableCount);

  std::vector<CompiledFunctionEntry> table = QuietTable();
  CompiledGameInfo info = *GameTable_Info();
  info.compiledFunctions = table.data();
  vnharness::Harness h;
  h.game = &info;
  Loaded got;
  h.afterFrame = [&](int64_t frame) {
    if (frame != 1) return;
    got.scripts = Script_Count();
    got.objects = Object_Count();
    got.internalObject = Object_InternalIndex();
    got.rooms = Room_GetCount();
    Data_CodeEntries(&got.codes);
    Code_GetCompiledFunctions(&got.compiled);
    Data_GlobalCode(&got.globals);
    got.unresolvedVariables.clear();
    for (VariableRef** v = g_GameVariableRefs; *v; ++v)
      // Built-in variables resolve to their built-in ids, which the name table does not hold.
      if ((*v)->id < 0 || (VarName_Find((*v)->name) >= 0 && VarName_Find((*v)->name) != (*v)->id))
        got.unresolvedVariables.push_back((*v)->name);
    for (const auto& pair : kObjectPairs) {
      const int32_t index = std::stoi(pair[0]);
      got.objectNames.emplace_back(Object_FindByName(pair[1]), Object_GetName(index));
    }
    for (const auto& pair : kRoomPairs) {
      const int32_t index = std::stoi(pair[0]);
      got.roomNames.emplace_back(Room_FindByName(pair[1]), Room_GetName(index));
    }
    auto parentOf = [](const char* name) {
      const CObjectDef* def = Object_FindByIndex(Object_FindByName(name));
      return def ? def->parentIndex : -3;
    };
    got.itemswapperParent = parentOf("obj_itemswapper");
    got.gamepausedParent = parentOf("obj_gamepaused");
    got.bikeplayerParent = parentOf("obj_bikeplayer");
    // Sprites and sounds stand in for the manifest's, at its indexes (a hole stays empty).
    got.sprites = Sprite_Count();
    got.sounds = Audio_AssetCount();
    got.sound13 = Audio_GetSound(13) != nullptr;
    got.sound2 = Audio_GetSound(2) != nullptr;
    const CSprite* font = Sprite_Get(SPR_font_textbox);
    got.fontSpriteFrames = font && font->frameCount == 221;
  };
  const int32_t code = h.Run("-game \"" + std::string(VN_GAME_DATAFILE) + "\"", 2);
  EXPECT_EQ(code, 0) << (h.error.lines.empty() ? "" : h.error.lines.back().c_str());
  EXPECT_EQ(got.scripts, m.scripts);
  EXPECT_EQ(got.internalObject, m.objects);  // the runner's own object follows the game's
  EXPECT_EQ(got.objects, m.objects + 1);
  EXPECT_EQ(got.rooms, m.rooms);
  EXPECT_EQ(got.codes, m.functions);
  EXPECT_EQ(got.compiled, m.functions);
  EXPECT_EQ(got.globals, m.globalScripts);
  EXPECT_EQ(got.unresolvedVariables, std::vector<std::string>{});
  ASSERT_EQ(got.objectNames.size(), std::size(kObjectPairs));
  for (size_t i = 0; i < got.objectNames.size(); ++i) {
    EXPECT_EQ(got.objectNames[i].first, std::stoi(kObjectPairs[i][0])) << kObjectPairs[i][1];
    EXPECT_EQ(got.objectNames[i].second, kObjectPairs[i][1]) << kObjectPairs[i][0];
  }
  ASSERT_EQ(got.roomNames.size(), std::size(kRoomPairs));
  for (size_t i = 0; i < got.roomNames.size(); ++i) {
    EXPECT_EQ(got.roomNames[i].first, std::stoi(kRoomPairs[i][0])) << kRoomPairs[i][1];
    EXPECT_EQ(got.roomNames[i].second, kRoomPairs[i][1]) << kRoomPairs[i][0];
  }
  // "Is the game paused" tests look for children of 262.
  EXPECT_EQ(got.itemswapperParent, 262);
  EXPECT_EQ(got.gamepausedParent, 262);
  EXPECT_EQ(got.bikeplayerParent, OBJ_player);
  EXPECT_EQ(got.sprites, 2249);  // one past the highest sprite index, 2248
  EXPECT_EQ(got.sounds, 891);    // one past 890
  EXPECT_TRUE(got.sound13);
  EXPECT_FALSE(got.sound2);
  EXPECT_TRUE(got.fontSpriteFrames);
}

TEST(GameData, ConstantsNameTheManifestIndices) {
  EXPECT_EQ(OBJ_player, 532);
  EXPECT_EQ(OBJ_itemswapper, 263);
  EXPECT_EQ(OBJ_xbox_pause_menu, 221);
  EXPECT_EQ(RM_factory_0, 7);
  EXPECT_EQ(RM_psychiatrist, 116);
  EXPECT_EQ(std::string(g_GameFunctionTable[SCR_instance_create].name), "tsl_Script_instance_create");
  EXPECT_GE(GameTable_Find("tsl_Object_obj_init_Create_0"), 0);
  EXPECT_EQ(GameTable_Find("tsl_Object_obj_nothing_Create_0"), -1);
}

TEST(GameData, AStandInRaisesItsOwnName) {
  const ErrorRaiseMode saved = g_ErrorRaiseMode;
  g_ErrorRaiseMode = ERROR_RAISE_TEXT;
  for (const char* name : {"tsl_Script_instance_create", "tsl_Object_obj_init_Create_0"}) {
    const int32_t index = GameTable_Find(name);
    ASSERT_GE(index, 0) << name;
    ASSERT_TRUE(GameTable_IsStandIn(index));
    std::string message;
    try {
      const CompiledFunctionEntry& e = g_GameFunctionTable[index];
      if (e.functionRef) {
        RValue result{};
        e.function.script(nullptr, nullptr, &result, 0, nullptr);
      } else {
        e.function.event(nullptr, nullptr);
      }
    } catch (const KXTSLException& e) {
      message = e.Message() ? e.Message() : "";
    }
    EXPECT_NE(message.find(std::string(name) + " is not written yet"), std::string::npos) << message;
  }
  g_ErrorRaiseMode = saved;
}

TEST(GameData, BindingPutsWrittenFunctionsOverTheirStandIns) {
  const int32_t index = GameTable_Find("tsl_Object_obj_init_Create_0");
  ASSERT_GE(index, 0);
  const CompiledFunction saved = g_GameFunctionTable[index].function;
  const int32_t standIns = GameTable_StandInCount();

  GameFunctionRegistration written{"tsl_Object_obj_init_Create_0", {.event = NothingEvent}, nullptr};
  std::string error;
  ASSERT_TRUE(GameTable_BindFrom(&written, &error)) << error;
  EXPECT_FALSE(GameTable_IsStandIn(index));
  EXPECT_EQ(g_GameFunctionTable[index].function.event, &NothingEvent);
  EXPECT_EQ(GameTable_StandInCount(), standIns - 1);
  g_GameFunctionTable[index].function = saved;

  // A name the table lacks and a name registered twice are refused, and nothing is bound.
  GameFunctionRegistration stray{"tsl_Object_obj_nowhere_Step_0", {.event = NothingEvent}, nullptr};
  GameFunctionRegistration again{"tsl_Object_obj_init_Create_0", {.event = NothingEvent}, &stray};
  GameFunctionRegistration first{"tsl_Object_obj_init_Create_0", {.event = NothingEvent}, &again};
  EXPECT_FALSE(GameTable_BindFrom(&first, &error));
  EXPECT_NE(error.find("tsl_Object_obj_nowhere_Step_0 is registered but"), std::string::npos) << error;
  EXPECT_NE(error.find("tsl_Object_obj_init_Create_0 is registered twice"), std::string::npos) << error;
  EXPECT_TRUE(GameTable_IsStandIn(index));
}
