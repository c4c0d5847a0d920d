// Layer effects on the real runner: effects attached by layer name and by the room data at game
// start, their parameter defaults, the per-frame step and the room start and end calls.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/core/array.h"
#include "engine/core/object.h"
#include "engine/core/rvalue.h"
#include "engine/core/var_names.h"
#include "engine/core/vm_call.h"
#include "engine/gpu/effects.h"
#include "engine/runner/rooms/room.h"
#include "engine/sprites/layers/effects_manager.h"
#include "engine/sprites/layers/filter_host.h"
#include "engine/sprites/layers/layer.h"
#include "tests/draw/draw_calls.h"
#include "tools/harness/harness.h"

namespace {

using vnharness::Harness;

// The filter's shader; headless, only its reflection is read.
const char kShader[] = R"({"name": "_filter_blur_shader", "attributes": ["in_Position", "in_Colour", "in_TextureCoord"],
     "vertex": {"source": "#version 330 core\nlayout(std140, row_major) uniform tw_VS { mat4 tw_Matrices[5]; };\nlayout(location = 0) in vec3 in_Position;\nlayout(location = 1) in vec4 in_Colour;\nlayout(location = 2) in vec2 in_TextureCoord;\nout vec2 v_uv;\nout vec4 v_col;\nvoid main() { gl_Position = vec4(in_Position, 1.0) * tw_Matrices[4]; v_uv = in_TextureCoord; v_col = in_Colour; }\n",
                "buffers": [{"name": "tw_VS", "uniforms": [{"name": "tw_Matrices", "columns": 4, "rows": 4, "elements": 5}]}],
                "inputs": [{"semantic": "POSITION"}, {"semantic": "COLOR"}, {"semantic": "TEXCOORD"}]},
     "pixel": {"source": "#version 330 core\nuniform sampler2D tw_BaseTexture;\nin vec2 v_uv;\nin vec4 v_col;\nout vec4 out_Colour;\nvoid main() { out_Colour = texture(tw_BaseTexture, v_uv) * v_col; }\n",
               "samplers": [{"name": "tw_BaseTexture", "register": 0}]}})";

// Room 0 carries a filter by name, a script effect by name and a described filter; room 1 the
// script effect only. Code 0 is obj_go's step; script slot 0 constructs the script effect.
std::string Game() {
  return std::string(R"({
  "header": {"bytecode_version": 17, "name": "effects", "room_order": ["room0", "room1"]},
  "code": [{"name": "c0"}],
  "scripts": [{"name": "_effect_rain", "code": 64, "constructor": true}],
  "variables": {"list": []}, "functions": [],
  "shaders": [)") + kShader + R"(],
  "effects": [{"name": "_filter_blur", "text": "{\"name\": \"_filter_blur\", \"type\": \"filter\", \"parameters\": [
      {\"name\": \"g_Grid\", \"type\": \"float\", \"elements\": 4, \"arraysize\": 2, \"defaults\": [3, 4, 5]},
      {\"name\": \"g_Amount\", \"type\": \"float\", \"elements\": 1, \"default\": 0.5},
      {\"name\": \"g_Count\", \"type\": \"int\", \"elements\": 1, \"defaults\": [7.9]},
      {\"name\": \"g_On\", \"type\": \"bool\", \"elements\": 1, \"default\": 3},
      \"junk\"]}"}],
  "objects": [{"name": "obj_go", "persistent": true, "events": [{"type": "step", "subtype": 0, "code": "c0"}]}],
  "rooms": [
    {"name": "room0", "instances": [{"object": "obj_go", "x": 0, "y": 0, "id": 100001}],
     "layers": [
       {"name": "filter_blur", "id": 1, "type": "instances", "depth": 10, "instances": [100001]},
       {"name": "effect_rain", "id": 2, "type": "instances", "depth": 20},
       {"name": "described", "id": 3, "type": "instances", "depth": 30,
        "effect": {"type": "_filter_blur", "properties": [{"kind": "number", "name": "g_Amount", "value": "0.25"}]}},
       {"name": "filter_missing", "id": 4, "type": "instances", "depth": 40}]},
    {"name": "room1", "layers": [{"name": "effect_rain", "id": 2, "type": "instances", "depth": 20}]}]
})";
}

std::vector<std::string> s_Calls;

RValue* Note(const char* what, KXObjectBase* result_owner, RValue* result) {
  (void)result_owner;
  s_Calls.push_back(what);
  return result;
}
RValue* RoomStartCall(KXObjectBase* self, KXObjectBase*, RValue* r, int, RValue**) { return Note("room_start", self, r); }
RValue* RoomEndCall(KXObjectBase* self, KXObjectBase*, RValue* r, int, RValue**) { return Note("room_end", self, r); }
RValue* StepCall(KXObjectBase* self, KXObjectBase*, RValue* r, int, RValue**) { return Note("step", self, r); }
RValue* CleanupCall(KXObjectBase* self, KXObjectBase*, RValue* r, int, RValue**) { return Note("cleanup", self, r); }

void SetMethod(KXObjectBase* o, const char* name, TSLScriptFn fn) {
  RValue m{};
  VM_MakeMethod(&m, fn, nullptr);
  RValueAssign(o->GetOwnVariable(VarName_FindOrAdd(name)), &m);
  RValueDestroy(&m);
}

CLayer* LayerNamed(const char* name) { return Layer_FindByName(Room_Current(), name); }

std::vector<double> Values(const EffectInstance* fx, const char* name) {
  std::vector<double> out;
  const RValue* v = fx->GetHostMember(name);
  if (!v) return out;
  if (RValueKindOf(v) == RVK_ARRAY) {
    for (int32_t i = 0; i < v->pArray->length; ++i) out.push_back(v->pArray->items[i].val);
  } else if (RValueKindOf(v) == RVK_NUMBER) {
    out.push_back(v->val);
  }
  return out;
}

TEST(LayerEffects, LayersGetTheirEffectsByNameAndDescriptionWithDefaults) {
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(Game(), &error)) << error;
  h.script = [](int32_t, KXObjectBase*, RValue*, int, RValue**) {};
  bool checked = false;
  h.afterFrame = [&](int64_t frame) {
    if (frame != 1) return;
    checked = true;
    const CLayer* blur = LayerNamed("filter_blur");
    ASSERT_TRUE(blur);
    const EffectInstance* fx = Effect_FromValue(&blur->effect);
    ASSERT_TRUE(fx && fx->host);
    EXPECT_EQ(fx->host->objectKind, OBJECT_KIND_FILTER_HOST);
    EXPECT_EQ(fx->info->name, "_filter_blur");
    EXPECT_EQ(fx->info->target, "_filter_blur_shader");
    struct Row {
      const char* param;
      std::vector<double> value;
    };
    const Row rows[] = {
        {"g_Grid", {3, 4, 5, 0, 0, 0, 0, 0}},  // 4 x 2 values, the three given first
        {"g_Amount", {0.5}},
        {"g_Count", {7}},
        {"g_On", {1}},
        {"twAffectsSingleLayerOnly", {0}},
    };
    for (const Row& r : rows) EXPECT_EQ(Values(fx, r.param), r.value) << r.param;
    EXPECT_EQ(fx->info->params.size(), 4u) << "the entry that is no object is skipped";

    // The room data's description: its own value over the default, and a single-layer filter.
    const EffectInstance* described = Effect_FromValue(&LayerNamed("described")->effect);
    ASSERT_TRUE(described);
    EXPECT_NE(described, fx);
    EXPECT_EQ(Values(described, "g_Amount"), std::vector<double>{0.25});
    EXPECT_EQ(Values(described, "g_Grid"), (std::vector<double>{3, 4, 5, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Values(described, "twAffectsSingleLayerOnly"), std::vector<double>{1});

    const EffectInstance* rain = Effect_FromValue(&LayerNamed("effect_rain")->effect);
    ASSERT_TRUE(rain && rain->host);
    EXPECT_EQ(rain->host->objectKind, OBJECT_KIND_STRUCT);
    EXPECT_EQ(rain->info->target, "_effect_rain");

    // No shader named "_filter_missing_shader": the layer draws without an effect.
    EXPECT_EQ(RValueKindOf(&LayerNamed("filter_missing")->effect), RVK_UNDEFINED);
    EXPECT_EQ(Room_Current()->effectLayerIds, (std::vector<int32_t>{1, 2, 3}));
  };
  EXPECT_EQ(h.RunGame(1), 0);
  EXPECT_TRUE(checked);
  EXPECT_TRUE(h.debug.Has("Malformed parameter in filter/effect _filter_blur\n"));
  EXPECT_TRUE(h.release.Has("Done g_EffectsManager.Init()\n"));
}

// The script effect hears of each room's start and end once, steps once a frame while its
// layer is visible and enabled, and hears nothing once the game has ended.
TEST(LayerEffects, RoomStartAndEndReachAnEffectOncePerRoomChange) {
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(Game(), &error)) << error;
  s_Calls.clear();
  h.script = [](int32_t slot, KXObjectBase* self, RValue*, int, RValue**) {
    if (slot != 0 || !self) return;
    SetMethod(self, "room_start", RoomStartCall);
    SetMethod(self, "room_end", RoomEndCall);
    SetMethod(self, "step", StepCall);
  };
  std::vector<std::pair<int64_t, std::string>> seen;
  h.behaviour = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
    if (code != 0) return;
    if (h.frame == 3) drawtest::Call("room_goto_next");
  };
  h.afterFrame = [&](int64_t frame) {
    for (const std::string& c : s_Calls) seen.emplace_back(frame, c);
    s_Calls.clear();
  };
  EXPECT_EQ(h.RunGame(5), 0);
  for (const std::string& c : s_Calls) seen.emplace_back(99, c);  // after the game ended
  s_Calls.clear();
  const std::vector<std::pair<int64_t, std::string>> expected = {
      {1, "room_start"}, {1, "step"},
      {2, "step"},
      {3, "step"}, {3, "room_end"}, {3, "room_start"},
      {4, "step"},
      {5, "step"}, {99, "room_end"},
  };
  EXPECT_EQ(seen, expected);
  EXPECT_FALSE(g_EffectsManager.Initialised());
  EXPECT_TRUE(g_EffectsManager.Pool().empty());
}

// A script effect's struct gets a dispose member, which the collector calls when it frees the
// struct: it runs the struct's own "cleanup" method, and nothing when there is none.
TEST(LayerEffects, AScriptEffectsDisposeRunsItsCleanup) {
  for (const bool withCleanup : {true, false}) {
    SCOPED_TRACE(withCleanup);
    Harness h;
    std::string error;
    ASSERT_TRUE(h.Build(Game(), &error)) << error;
    s_Calls.clear();
    h.script = [&](int32_t slot, KXObjectBase* self, RValue*, int, RValue**) {
      if (slot == 0 && self && withCleanup) SetMethod(self, "cleanup", CleanupCall);
    };
    bool hasDispose = false;
    std::vector<std::string> calls;
    h.afterFrame = [&](int64_t frame) {
      if (frame != 1) return;
      s_Calls.clear();
      const EffectInstance* rain = Effect_FromValue(&LayerNamed("effect_rain")->effect);
      ASSERT_TRUE(rain && rain->host);
      const RValue* dispose = rain->GetHostMember("@@Dispose@@");
      hasDispose = dispose != nullptr;
      if (!dispose) return;
      RValue result{};
      result.kind = RVK_UNDEFINED;
      Method_CallIfMethod(rain->host, rain->host, &result, dispose, 0, nullptr);
      calls = s_Calls;
    };
    EXPECT_EQ(h.RunGame(1), 0);
    EXPECT_TRUE(hasDispose);
    EXPECT_EQ(calls, withCleanup ? std::vector<std::string>{"cleanup"} : std::vector<std::string>{});
  }
}

}  // namespace
