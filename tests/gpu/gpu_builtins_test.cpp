// The gpu_* built-ins in a writer-built game on the OpenGL back end: state sets through a
// ds_map, per-stage keys, blend-mode reads, and the default states after a restart.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/array.h"
#include "engine/core/builtins.h"
#include "engine/core/error.h"
#include "engine/core/rvalue.h"
#include "engine/gpu/render_states.h"
#include "engine/gpu/state_layer.h"
#include "engine/lib/ds_map.h"
#include "engine/lib/ds_table.h"
#include "engine/runner/rooms/run_state.h"
#include "tools/harness/harness.h"

namespace {

using vnharness::Harness;

const char* kGame = R"({
  "header": {"bytecode_version": 17, "name": "gpustates", "display_name": "GPU", "room_order": ["room0"],
             "window_width": 16, "window_height": 16},
  "code": [{"name": "step"}],
  "variables": {"list": []},
  "functions": [],
  "objects": [{"name": "obj", "events": [{"type": "step", "subtype": 0, "code": "step"}]}],
  "rooms": [{"name": "room0", "width": 16, "height": 16, "speed": 60,
             "instances": [{"object": "obj", "x": 0, "y": 0, "id": 100001}]}]
})";

RValue Num(double d) {
  RValue v;
  RValueFromReal(&v, d);
  return v;
}

// Calls a registered built-in; the result is the caller's.
RValue Call(const char* name, std::vector<RValue> args = {}) {
  const int32_t index = Function_FindBuiltIn(name);
  RValue result = Num(-12345);
  EXPECT_GE(index, 0) << name;
  if (index < 0) return result;
  const char* found = nullptr;
  TSLBuiltinFn fn = nullptr;
  int32_t count = 0;
  Function_Get(index, &found, &fn, &count);
  fn(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
  return result;
}

double CallNumber(const char* name, std::vector<RValue> args = {}) {
  RValue r = Call(name, std::move(args));
  EXPECT_EQ(RValueKindOf(&r), RVK_NUMBER) << name;
  return r.val;
}

void MapSet(int32_t map, const char* key, double value) {
  DsMutexLock lock;
  RValue k, v = Num(value);
  RValueInitString(&k, key);
  DsMap_Get(map)->Replace(&k, &v);
  RValueFree(&k);
}

struct Snapshot {
  std::vector<int32_t> render, sampler;
  bool operator==(const Snapshot&) const = default;
};
Snapshot Take() {
  const RenderStateManager& m = g_RenderStateManager;
  return {std::vector<int32_t>(m.render, m.render + GPU_RENDER_STATES),
          std::vector<int32_t>(m.sampler, m.sampler + GPU_SAMPLER_SLOTS)};
}

TEST(GpuBuiltins, StateSetsRoundTripAndARestartStartsFromTheDefaults) {
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(kGame, &error)) << error;
  h.gl = true;
  bool checked = false, restarted = false;
  h.behaviour = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
    if (code != 0) return;
    if (h.frame == 1) {
      // Fog on with a colour word whose top bit is set (255 in the top byte).
      Call("gpu_set_fog", {Num(1), Num(0x123456), Num(10), Num(20)});
      RValue fog = Call("gpu_get_fog");
      ASSERT_EQ(RValueKindOf(&fog), RVK_ARRAY);
      EXPECT_EQ(fog.pArray->items[1].val, static_cast<double>(0xFF123456u));
      EXPECT_EQ(fog.pArray->items[3].val, 20.0);
      RValueFree(&fog);
      Call("gpu_set_tex_mip_bias_ext", {Num(5), Num(-1.5)});
      const Snapshot before = Take();
      const int32_t map = static_cast<int32_t>(CallNumber("gpu_get_state"));
      ASSERT_GE(map, 0);
      {
        DsMutexLock lock;
        EXPECT_EQ(DsMap_Get(map)->Count(), 18 + 80);
      }
      Call("gpu_set_blendmode", {Num(1)});
      Call("gpu_set_fog", {Num(0), Num(0), Num(0), Num(0)});
      Call("gpu_set_tex_filter", {Num(0)});
      Call("gpu_set_cullmode", {Num(2)});
      EXPECT_FALSE(Take() == before);
      Call("gpu_set_state", {Num(map)});
      EXPECT_TRUE(Take() == before);  // fog colour included

      // Per-stage keys: a digit names the stage, none means stage 0, a stage out of range or an
      // overlong digit run changes nothing.
      MapSet(map, "maxaniso3", 4);
      MapSet(map, "maxaniso", 2);
      MapSet(map, "maxaniso99999999999999999999", 3);
      MapSet(map, "maxaniso8", 3);
      Call("gpu_set_state", {Num(map)});
      for (int32_t s = 0; s < GPU_SAMPLER_STAGES; ++s)
        EXPECT_EQ(g_RenderStateManager.GetSamplerState(s, SS_MAXANISO), s == 3 ? 4 : s == 0 ? 2 : 16) << s;

      Call("gpu_set_blendmode_ext_sepalpha", {Num(5), Num(6), Num(5), Num(6)});
      EXPECT_EQ(CallNumber("gpu_get_blendmode"), 0);
      EXPECT_EQ(CallNumber("gpu_get_state") >= 0, true);
      Call("gpu_set_blendmode_ext", {Num(5), Num(1)});
      EXPECT_EQ(CallNumber("gpu_get_blendmode"), -1);
      EXPECT_EQ(CallNumber("gpu_get_blendmode_dest"), 1);

      const size_t lines = h.debug.lines.size();
      Call("gpu_set_tex_max_aniso", {Num(0)});
      EXPECT_EQ(g_RenderStateManager.GetSamplerState(1, SS_MAXANISO), 16);
      ASSERT_EQ(h.debug.lines.size(), lines + 1);
      EXPECT_NE(std::string(h.debug.lines.back().c_str()).find("value must be between 1 and 16"), std::string::npos);
      EXPECT_EQ(CallNumber("gpu_get_tex_filter_ext", {Num(9)}), 0);
      EXPECT_EQ(CallNumber("gpu_get_tex_max_aniso_ext", {Num(3)}), 4);

      Call("gpu_set_colourwriteenable", {Num(1), Num(0), Num(1), Num(0)});
      EXPECT_EQ(g_RenderStateManager.GetRenderState(RS_COLORWRITEENABLE), 5);
      Call("gpu_push_state");
      Call("gpu_set_zwriteenable", {Num(0)});
      Call("gpu_pop_state");
      EXPECT_EQ(CallNumber("gpu_get_zwriteenable"), 1);
      Call("gpu_set_cullmode", {Num(2)});
      g_NewRoomCode = ROOM_CODE_RESTART_GAME;
      restarted = true;
    } else if (restarted && !checked) {
      RenderStateManager defaults;
      EXPECT_EQ(CallNumber("gpu_get_cullmode"), 0);
      EXPECT_TRUE(std::memcmp(g_RenderStateManager.render + 1, defaults.render + 1, 35 * 4) == 0);
      EXPECT_TRUE(std::memcmp(g_RenderStateManager.sampler, defaults.sampler, sizeof defaults.sampler) == 0);
      checked = true;
    }
  };
  EXPECT_EQ(h.RunGame(4), 0);
  EXPECT_TRUE(checked);
  EXPECT_TRUE(h.error.lines.empty());
}

// Misuse raises the built-in's own message, which ends the game unless a script catches it.
TEST(GpuBuiltins, MisuseRaisesItsMessage) {
  struct Case {
    const char* name;
    std::vector<double> args;
    bool oneElementArray;
    const char* message;
  };
  const Case cases[] = {
      {"gpu_set_zwriteenable", {}, false,
       "gpu_set_zwriteenable() - wrong number of parameters (takes a single true\f" "alse parameter)"},
      {"gpu_set_blendmode_ext", {}, true, "gpu_set_blendmode_ext() - invalid array (must be 2 values)"},
      {"gpu_set_state", {987654}, false, "gpu_set_state() - ds_map index is invalid"},
      {"gpu_get_cullmode", {1}, false, "gpu_get_cullmode() - shouldn't take any arguments"},
  };
  for (const Case& c : cases) {
    std::string caught;
    Harness h;
    std::string error;
    ASSERT_TRUE(h.Build(kGame, &error)) << error;
    h.gl = true;
    h.behaviour = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
      if (code != 0 || h.frame != 1) return;
      std::vector<RValue> args;
      for (double d : c.args) args.push_back(Num(d));
      if (c.oneElementArray) {
        RValue a;
        RValueFromReal(&a, 0);
        RefDynamicArrayOfRValue* arr = Array_CreateEmpty();
        Array_SetLength(arr, 1);
        a.pArray = arr;
        a.kind = RVK_ARRAY;
        args.push_back(a);
      }
      try {
        RValue r = Call(c.name, args);
        RValueFree(&r);
      } catch (const KXTSLException& e) {  // what a script's try would catch
        caught = e.Message() ? e.Message() : "";
      }
      for (RValue& a : args) RValueFree(&a);
    };
    EXPECT_EQ(h.RunGame(3), 0);
    EXPECT_NE(caught.find(c.message), std::string::npos) << c.name << ": " << caught;
  }
}

// Data of format version 1 has no gpu_* built-ins, and the depth-test state there sets the
// depth write with it.
TEST(GpuBuiltins, OldFormatDataRegistersNoneAndDepthTestCarriesDepthWrite) {
  std::string game = kGame;
  game.replace(game.find("\"bytecode_version\": 17"), std::strlen("\"bytecode_version\": 17"),
               "\"bytecode_version\": 17, \"major_version\": 1");
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(game, &error)) << error;
  h.gl = true;
  bool ran = false;
  h.behaviour = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
    if (code != 0 || ran) return;
    ran = true;
    EXPECT_LT(Function_FindBuiltIn("gpu_get_state"), 0);
    g_RenderStateManager.SetRenderState(RS_ZWRITEENABLE, 0);
    g_RenderStateManager.FlushDirty();
    g_RenderStateManager.SetRenderState(RS_ZTESTENABLE, 1);
    g_RenderStateManager.FlushDirty();
    EXPECT_TRUE(g_GpuStates.state.depthWrite);
    // Both in one flush: state 4, handed over after state 1, wins.
    g_RenderStateManager.SetRenderState(RS_ZTESTENABLE, 0);
    g_RenderStateManager.SetRenderState(RS_ZWRITEENABLE, 1);
    g_RenderStateManager.FlushDirty();
    g_RenderStateManager.SetRenderState(RS_ZTESTENABLE, 1);
    g_RenderStateManager.SetRenderState(RS_ZWRITEENABLE, 0);
    g_RenderStateManager.FlushDirty();
    EXPECT_FALSE(g_GpuStates.state.depthWrite);
  };
  EXPECT_EQ(h.RunGame(2), 0);
  EXPECT_TRUE(ran);
}

}  // namespace
