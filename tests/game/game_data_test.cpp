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
#include "engine/draw/font.h"
#include "engine/draw/font_table.h"
#include "engine/gpu/shader.h"
#include "engine/gpu/texture_table.h"
#include "engine/runner/datafile/data_file.h"
#include "engine/runner/objects/object_def.h"
#include "engine/runner/rooms/room_list.h"
#include "engine/sprites/sprite.h"
#include "engine/sprites/sprite_table.h"
#include "game/data/generated/constants.h"
#include "game/data/generated/tables.h"
#include "game/kit/registry.h"
#include "game/table/game_table.h"
#include "tests/game/quiet_table.h"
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

using quiet::NothingEvent;

// Every entry does nothing, so the whole file loads and runs.
std::vector<CompiledFunctionEntry> QuietTable() { return quiet::Table(); }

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

namespace {

// Sprites as the Parts give them: frame counts, sizes and origins (16 x 16 at (0, 0) where a
// Part gives no size); a null name where the Parts name no sprite.
struct SpriteRow {
  int32_t index;
  const char* name;
  int32_t frames, width, height, originX, originY;
};
constexpr SpriteRow kSprites[] = {
    {1921, "spr_tv_static", 4, 320, 240, 0, 0},   {1777, "spr_circle", 1, 80, 80, 40, 40},
    {2071, "spr_bigcircle", 1, 400, 400, 200, 200}, {1778, "spr_pixel", 1, 1, 1, 0, 0},
    {2201, "spr_font_textbox", 221, 16, 16, 0, 0}, {2207, "spr_font_timer", 23, 16, 16, 0, 0},
    {993, "spr_door_glow", 4, 16, 16, 0, 0},      {988, nullptr, 9, 16, 16, 0, 0},
    {1992, nullptr, 7, 16, 16, 0, 0},             {581, nullptr, 38, 16, 16, 0, 0},
    {1208, nullptr, 17, 16, 16, 0, 0},            {1614, nullptr, 13, 16, 16, 0, 0},
};

// The screen overlays' shaders and the uniforms each declares.
const std::vector<std::vector<std::string>> kShaderUniforms = {
    {"time", "mouse_pos", "resolution", "wave_amount", "wave_distortion", "wave_speed"},
    {"time", "mouse_pos", "resolution"},
    {"time", "mouse_pos", "resolution", "radial_blur_offset", "radial_brightness", "quality"},
};

struct SpriteSeen {
  std::string name;
  int32_t frames = -1, width = -1, height = -1, originX = -1, originY = -1;
  bool framesStretched = false;  // every frame shows the page's 16x16 square at the sprite's size
};

}  // namespace

TEST(GameData, SpritesFontsAndShadersLoadFromTheDataFile) {
  std::vector<CompiledFunctionEntry> table = QuietTable();
  CompiledGameInfo info = *GameTable_Info();
  info.compiledFunctions = table.data();
  vnharness::Harness h;
  h.game = &info;
  std::vector<SpriteSeen> sprites;
  int32_t fonts = -1, shaders = -1;
  std::vector<std::string> fontNames;
  bool glyphsOnPage = false, spaceIsBlank = false;
  std::vector<std::vector<int32_t>> handles;
  std::vector<int32_t> foreignHandles;
  h.afterFrame = [&](int64_t frame) {
    if (frame != 1) return;
    for (const SpriteRow& row : kSprites) {
      SpriteSeen seen;
      const CSprite* s = Sprite_Get(row.index);
      if (s) {
        seen = {Sprite_GetName(row.index), s->frameCount, s->width, s->height, s->originX, s->originY, true};
        for (int32_t f = 0; f < s->frameCount; ++f) {
          const TPageEntry* e = s->GetFramePageEntry(f);
          if (!e || e->w != 16 || e->h != 16 || e->cropWidth != s->width || e->cropHeight != s->height)
            seen.framesStretched = false;
        }
      }
      sprites.push_back(seen);
    }
    fonts = Font_Count();
    for (int32_t i = 0; i < fonts; ++i) fontNames.push_back(Font_GetName(i));
    // Every font draws its glyphs from the page's box: a letter is the box, the space is blank.
    glyphsOnPage = true;
    for (int32_t i = 0; i < fonts; ++i) {
      CFontTW* font = Font_Get(i);
      const FontGlyph* a = font ? font->FindGlyph('A') : nullptr;
      const TPageEntry* box = font ? font->PageEntry() : nullptr;
      if (!a || a->w != 6 || a->h != 10 || !box || box->x != 16 || box->w != 16) glyphsOnPage = false;
    }
    const FontGlyph* space = Font_Get(8) ? Font_Get(8)->FindGlyph(' ') : nullptr;
    spaceIsBlank = space && space->w == 0 && space->shift > 0;
    shaders = Shader_Count();
    for (size_t i = 0; i < kShaderUniforms.size(); ++i) {
      handles.emplace_back();
      for (const std::string& u : kShaderUniforms[i])
        handles.back().push_back(Shader_GetUniformHandle(static_cast<int32_t>(i), u.c_str()));
    }
    // A uniform of one overlay is no uniform of the others.
    foreignHandles = {Shader_GetUniformHandle(1, "wave_amount"), Shader_GetUniformHandle(0, "quality"),
                      Shader_GetUniformHandle(2, "wave_speed")};
  };
  const int32_t code = h.Run("-game \"" + std::string(VN_GAME_DATAFILE) + "\"", 2);
  ASSERT_EQ(code, 0) << (h.error.lines.empty() ? "" : h.error.lines.back().c_str());

  ASSERT_EQ(sprites.size(), std::size(kSprites));
  for (size_t i = 0; i < sprites.size(); ++i) {
    const SpriteRow& want = kSprites[i];
    const SpriteSeen& got = sprites[i];
    SCOPED_TRACE("sprite " + std::to_string(want.index));
    if (want.name) {
      EXPECT_EQ(got.name, want.name);
    }
    EXPECT_EQ(got.frames, want.frames);
    EXPECT_EQ(got.width, want.width);
    EXPECT_EQ(got.height, want.height);
    EXPECT_EQ(got.originX, want.originX);
    EXPECT_EQ(got.originY, want.originY);
    EXPECT_TRUE(got.framesStretched);
  }
  // Data-file fonts 0 to 10; 8, 9 and 10 are the Japanese, Korean and Chinese ones.
  EXPECT_EQ(fonts, 11);
  ASSERT_EQ(fontNames.size(), 11u);
  EXPECT_EQ(fontNames[8], "fnt_japanese");
  EXPECT_EQ(fontNames[9], "fnt_korean");
  EXPECT_EQ(fontNames[10], "fnt_chinese");
  EXPECT_TRUE(glyphsOnPage);
  EXPECT_TRUE(spaceIsBlank);
  EXPECT_EQ(shaders, 3);
  ASSERT_EQ(handles.size(), kShaderUniforms.size());
  for (size_t i = 0; i < handles.size(); ++i)
    for (size_t u = 0; u < handles[i].size(); ++u)
      EXPECT_GE(handles[i][u], 0) << "shader " << i << " " << kShaderUniforms[i][u];
  EXPECT_EQ(foreignHandles, (std::vector<int32_t>{-1, -1, -1}));
}
