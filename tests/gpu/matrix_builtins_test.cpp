// The matrix, matrix-stack, flush and light built-ins through the runtime's built-in table, in a
// game run by the harness on OpenGL.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/array.h"
#include "engine/core/builtins.h"
#include "engine/core/error.h"
#include "engine/core/rvalue.h"
#include "engine/gpu/lights.h"
#include "engine/gpu/matrix.h"
#include "engine/gpu/device_texture.h"
#include "engine/gpu/state_layer.h"
#include "engine/gpu/texture_table.h"
#include "tools/harness/harness.h"

namespace {

using vnharness::Harness;

const char* kGame = R"({
  "header": {"bytecode_version": 17, "name": "matrices", "display_name": "M", "room_order": ["room0"],
             "window_width": 16, "window_height": 16},
  "code": [{"name": "step"}],
  "variables": {"list": []},
  "functions": [],
  "texture_pages": [{"raw": {"width": 1, "height": 1, "texels": [4278190335]}}],
  "page_entries": [{"x": 0, "y": 0, "w": 1, "h": 1, "page": 0}],
  "objects": [{"name": "obj", "events": [{"type": "step", "subtype": 0, "code": "step"}]}],
  "rooms": [{"name": "room0", "width": 16, "height": 16, "speed": 60,
             "instances": [{"object": "obj", "x": 0, "y": 0, "id": 100001}]}]
})";

RValue Num(double d) {
  RValue v;
  RValueFromReal(&v, d);
  return v;
}

RValue Arr(const std::vector<double>& values) {
  RValue a;
  RValueFromReal(&a, 0);
  RefDynamicArrayOfRValue* arr = Array_CreateEmpty();
  Array_SetLength(arr, static_cast<int32_t>(values.size()));
  for (size_t i = 0; i < values.size(); ++i) RValueFromReal(&arr->items[i], values[i]);
  a.pArray = arr;
  a.kind = RVK_ARRAY;
  return a;
}

// Calls a built-in; the message of what it raised, if anything, in *raised.
RValue Call(const char* name, std::vector<RValue> args = {}, std::string* raised = nullptr) {
  RValue result = Num(-12345);
  const int32_t index = Function_FindBuiltIn(name);
  EXPECT_GE(index, 0) << name;
  if (index >= 0) {
    const char* found = nullptr;
    TSLBuiltinFn fn = nullptr;
    int32_t count = 0;
    Function_Get(index, &found, &fn, &count);
    try {
      fn(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
    } catch (const KXTSLException& e) {
      if (raised) *raised = e.Message() ? e.Message() : "";
      else ADD_FAILURE() << name << " raised " << (e.Message() ? e.Message() : "");
    }
  }
  for (RValue& a : args) RValueFree(&a);
  return result;
}

std::vector<double> Numbers(RValue r) {
  std::vector<double> out;
  if (RValueKindOf(&r) == RVK_ARRAY)
    for (int32_t i = 0; i < r.pArray->length; ++i) out.push_back(r.pArray->items[i].val);
  RValueFree(&r);
  return out;
}

// Runs body once, inside the first step of a game on OpenGL.
void InGame(const std::function<void()>& body) {
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(kGame, &error)) << error;
  h.gl = true;
  bool ran = false;
  h.behaviour = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
    if (code != 0 || ran) return;
    ran = true;
    body();
  };
  EXPECT_EQ(h.RunGame(2), 0);
  EXPECT_TRUE(ran);
}

TEST(MatrixBuiltins, RegisteredInOrder) {
  InGame([] {
    auto nameAt = [](int32_t i) {
      const char* name = nullptr;
      TSLBuiltinFn fn = nullptr;
      int32_t count = 0;
      Function_Get(i, &name, &fn, &count);
      return std::string(name ? name : "");
    };
    auto expectRun = [&](int32_t start, const std::vector<std::string>& names) {
      ASSERT_GE(start, 0);
      for (size_t k = 0; k < names.size(); ++k) EXPECT_EQ(nameAt(start + static_cast<int32_t>(k)), names[k]);
    };
    expectRun(Function_FindBuiltIn("matrix_get"),
              {"matrix_get", "matrix_set", "matrix_build_identity", "matrix_build", "matrix_build_lookat",
               "matrix_build_projection_ortho", "matrix_build_projection_perspective",
               "matrix_build_projection_perspective_fov", "matrix_multiply", "matrix_transform_vertex",
               "draw_texture_flush", "draw_flush",
               "matrix_stack_push", "matrix_stack_pop", "matrix_stack_set", "matrix_stack_clear", "matrix_stack_top",
               "matrix_stack_is_empty", "gpu_set_blendenable"});
    expectRun(Function_FindBuiltIn("gpu_set_state"),
              {"gpu_set_state", "draw_light_define_direction", "draw_light_define_point", "draw_light_enable",
               "draw_light_get", "draw_light_define_ambient", "draw_light_get_ambient", "draw_set_lighting",
               "draw_get_lighting"});
  });
}

// The game's page came in through the data-file walk; the flush drops its device copy.
TEST(MatrixBuiltins, DrawTextureFlushReleasesThePages) {
  InGame([] {
    ASSERT_EQ(TexturePages_EntryCount(), 1);
    const int32_t page = TexturePages_TextureId(0);
    ASSERT_GE(page, 0);
    EXPECT_EQ(TexturePages_Entry(0)->tp, page);
    CDeviceTexture* device = GR_Texture_GetDeviceTexture(page);
    ASSERT_NE(device, nullptr);
    GR_D3D_PrefetchTexture(device);
    ASSERT_NE(device->resources, nullptr);
    RValue r = Call("draw_texture_flush");
    EXPECT_EQ(r.kind, RVK_NUMBER);
    EXPECT_EQ(r.val, 0.0);
    EXPECT_EQ(device->resources, nullptr);
  });
}

TEST(MatrixBuiltins, MatricesAndTheirErrors) {
  InGame([] {
    const std::vector<double> translate = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1};
    EXPECT_EQ(Numbers(Call("matrix_transform_vertex", {Arr(translate), Num(1), Num(2), Num(3)})),
              (std::vector<double>{11, 22, 33}));
    EXPECT_EQ(Numbers(Call("matrix_transform_vertex", {Arr(translate), Num(1), Num(2), Num(3), Num(0)})),
              (std::vector<double>{1, 2, 3, 0}));
    std::string raised;
    Call("matrix_transform_vertex", {Arr({1, 2, 3}), Num(1), Num(2), Num(3)}, &raised);  // short: refused
    EXPECT_EQ(raised, "Illegal matrix expected array with 16 elements");
    raised.clear();
    Call("matrix_transform_vertex", {Num(1), Num(1), Num(2), Num(3)}, &raised);
    EXPECT_EQ(raised, "Illegal argument type");

    const std::vector<double> id = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_EQ(Numbers(Call("matrix_build_projection_ortho", {Num(0), Num(480), Num(1), Num(100)})), id);
    raised.clear();
    Call("matrix_build_projection_perspective", {Num(0), Num(480), Num(1), Num(100)}, &raised);
    EXPECT_EQ(raised, "matrix_build_projection_perspective() - can't have width or height of zero");
    raised.clear();
    Call("matrix_set", {Num(3), Arr(id)}, &raised);
    EXPECT_EQ(raised, "Illegal matrix type");
    raised.clear();
    Call("matrix_multiply", {Arr(id)}, &raised);
    EXPECT_EQ(raised, "Illegal argument count expected 2 got 1");

    // matrix_set reaches the world slot, and matrix_get reads it back.
    RValue r = Call("matrix_set", {Num(2), Arr(translate)});
    RValueFree(&r);
    EXPECT_EQ(Numbers(Call("matrix_get", {Num(2)})), translate);
    EXPECT_FLOAT_EQ(g_GpuView.slots[MATRIX_WORLD_VIEW].m[14], 30.0f + g_GpuView.slots[MATRIX_VIEW].m[14]);
  });
}

TEST(MatrixBuiltins, StackHoldsFiftyAndARefusedPushLeavesItAlone) {
  InGame([] {
    const std::vector<double> translate = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1};
    EXPECT_EQ(Call("matrix_stack_is_empty").val, 1.0);
    std::string raised;
    Call("matrix_stack_push", {Num(5)}, &raised);
    EXPECT_EQ(raised, "matrix_stack_push() - argument must be matrix");
    raised.clear();
    Call("matrix_stack_push", {Arr({1, 2})}, &raised);
    EXPECT_EQ(raised, "matrix_stack_push() - matrix not valid");
    EXPECT_EQ(g_MatrixStack.depth, 0);  // checked before the depth changed
    for (int i = 0; i < 50; ++i) {
      RValue r = Call("matrix_stack_push", {Arr(translate)});
      RValueFree(&r);
    }
    EXPECT_EQ(Numbers(Call("matrix_stack_top"))[12], 50.0);
    raised.clear();
    Call("matrix_stack_push", {}, &raised);
    EXPECT_EQ(raised, "matrix_stack_push() - stack is full");
    EXPECT_EQ(g_MatrixStack.depth, 50);
    RValue r = Call("matrix_stack_clear");
    RValueFree(&r);
    r = Call("matrix_stack_pop");
    RValueFree(&r);
    EXPECT_EQ(Call("matrix_stack_is_empty").val, 1.0);
    EXPECT_EQ(Numbers(Call("matrix_stack_top"))[12], 0.0);
  });
}

TEST(MatrixBuiltins, Lights) {
  InGame([] {
    EXPECT_EQ(Call("draw_light_get_ambient").val, 4294967295.0);
    EXPECT_EQ(g_DeviceLights.ambient[0], 0.0f);
    std::string raised;
    Call("draw_light_define_point", {Num(8), Num(0), Num(0), Num(0), Num(10), Num(255)}, &raised);
    EXPECT_EQ(raised, "Light index out of range - must be between 0 and 7 (inclusive)");

    RValue r = Call("draw_light_define_direction", {Num(0), Num(0), Num(0), Num(2), Num(16777215)});
    RValueFree(&r);
    r = Call("draw_light_enable", {Num(0), Num(1)});
    RValueFree(&r);
    EXPECT_EQ(Numbers(Call("draw_light_get", {Num(0)})), (std::vector<double>{1, 0, 0, 0, -1, 1, 4294967295.0}));

    // A zero direction stays zero instead of NaN.
    r = Call("draw_light_define_direction", {Num(1), Num(0), Num(0), Num(0), Num(255)});
    RValueFree(&r);
    for (double v : Numbers(Call("draw_light_get", {Num(1)}))) EXPECT_FALSE(std::isnan(v));
    for (float v : g_DeviceLights.vector[1]) EXPECT_EQ(v, 0.0f);

    // A point light redefined as directional keeps its range in the light block.
    r = Call("draw_light_define_point", {Num(2), Num(1), Num(2), Num(3), Num(77), Num(255)});
    RValueFree(&r);
    r = Call("draw_light_define_direction", {Num(2), Num(1), Num(0), Num(0), Num(255)});
    RValueFree(&r);
    r = Call("draw_light_enable", {Num(2), Num(1)});
    RValueFree(&r);
    uint8_t block[GPU_LIGHT_BLOCK_SIZE];
    GpuState_FillLightBlock(block);
    float entry[4];
    std::memcpy(entry, block + 16 + 2 * 32, sizeof entry);
    EXPECT_EQ(entry[0], 1.0f);
    EXPECT_EQ(entry[3], 77.0f);
    float pointEntry[4];  // its point entry is off
    std::memcpy(pointEntry, block + 16 + (8 + 2) * 32, sizeof pointEntry);
    EXPECT_EQ(pointEntry[1], 1.0f);
    EXPECT_EQ(pointEntry[3], 1.0f);

    r = Call("draw_set_lighting", {Num(1)});
    RValueFree(&r);
    EXPECT_EQ(Call("draw_get_lighting").val, 1.0);
    Gpu_ResetLights();
  });
}

}  // namespace
