// Surfaces on the OpenGL back end in a writer-built game: drawing into a surface and reading it
// back, float surfaces, copies with and without blending, PNG files read by libpng itself,
// buffer transfers and the screen pixel under draw_getpixel.
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/array.h"
#include "engine/core/builtin_variables.h"
#include "engine/core/memory_manager.h"
#include "engine/draw/surface.h"
#include "engine/gpu/device_texture.h"
#include "engine/gpu/texture_pixels.h"
#include "engine/gpu/texture_table.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/io/file_access.h"
#include "engine/runner/rooms/run_state.h"
#include "tests/draw/draw_calls.h"
#include "tools/harness/harness.h"

namespace {

using drawtest::Call;
using drawtest::CallNumber;
using drawtest::Num;
using vnharness::Harness;

const char* kGame = R"({
  "header": {"bytecode_version": 17, "name": "glsurface", "display_name": "Surfaces", "room_order": ["room0"],
             "window_width": 8, "window_height": 8},
  "code": [{"name": "step"}],
  "variables": {"list": []},
  "functions": [],
  "objects": [{"name": "obj", "events": [{"type": "step", "subtype": 0, "code": "step"}]}],
  "rooms": [{"name": "room0", "width": 8, "height": 8, "speed": 60,
             "instances": [{"object": "obj", "x": 0, "y": 0, "id": 100001}]}]
})";

RValue Str(const char* s) {
  RValue v;
  RValueInitConstString(&v, s);
  return v;
}

// The whole surface's texels as the device holds them.
std::vector<uint8_t> Texels(int32_t id) {
  const SurfaceRecord* r = GR_Surface_Find(id);
  CDeviceTexture* tex = GR_Texture_GetDeviceTexture(r->texture);
  VertexBuilder_Flush();
  uint8_t* p = GR_D3D_ReadTextureRect(tex, 0, 0, r->width, r->height);
  if (!p) return {};
  std::vector<uint8_t> out(p, p + static_cast<size_t>(r->width) * r->height * GR_D3D_FormatTexelBytes(tex->format));
  VN_FREE(p);
  return out;
}

// Runs body once in the first step event on the OpenGL back end.
void RunOnGl(const std::function<void()>& body) {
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
  EXPECT_EQ(h.RunGame(1), 0);
  EXPECT_TRUE(ran);
  EXPECT_TRUE(h.error.lines.empty());
}

TEST(GlSurface, DrawnPixelsReadBackThroughGetPixelAndAsAPng) {
  RunOnGl([] {
    const double s = CallNumber("surface_create", {Num(4), Num(3)});
    ASSERT_GE(s, 0);
    ASSERT_EQ(CallNumber("surface_set_target", {Num(s)}), 1);
    Call("draw_clear", {Num(0xFF0000)});  // blue
    Call("draw_set_colour", {Num(0x0000FF)});
    Call("draw_rectangle", {Num(0), Num(0), Num(1), Num(1), Num(0)});
    ASSERT_EQ(CallNumber("surface_reset_target"), 1);
    EXPECT_EQ(CallNumber("surface_getpixel", {Num(s), Num(1), Num(1)}), 0x0000FF);
    EXPECT_EQ(CallNumber("surface_getpixel", {Num(s), Num(3), Num(2)}), 0xFF0000);
    EXPECT_EQ(CallNumber("surface_getpixel_ext", {Num(s), Num(3), Num(2)}), 4294901760.0);

    RValue name = Str("shots/surface.png");
    Call("surface_save", {Num(s), name});
    RValueFree(&name);
    int64_t size = 0;
    auto* file = static_cast<uint8_t*>(LoadSave_ReadSaveFile("shots/surface.png", &size));
    ASSERT_NE(file, nullptr);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_memory(&image, file, static_cast<size_t>(size)), 0);
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> decoded(PNG_IMAGE_SIZE(image));
    ASSERT_NE(png_image_finish_read(&image, nullptr, decoded.data(), 0, nullptr), 0);
    VN_FREE(file);
    EXPECT_EQ(image.width, 4u);
    EXPECT_EQ(image.height, 3u);
    EXPECT_EQ(decoded, Texels(static_cast<int32_t>(s)));
    EXPECT_EQ(decoded[0], 255);  // red at the top-left
    EXPECT_EQ(decoded[2], 0);

    // The screen render target: draw_getpixel reads what was drawn there.
    Call("draw_clear", {Num(0x00FF00)});
    Call("draw_set_colour", {Num(0x0000FF)});
    Call("draw_rectangle", {Num(4), Num(4), Num(7), Num(7), Num(0)});
    EXPECT_EQ(CallNumber("draw_getpixel", {Num(5), Num(5)}), 0x0000FF);
    EXPECT_EQ(CallNumber("draw_getpixel", {Num(1), Num(1)}), 0x00FF00);
    EXPECT_EQ(CallNumber("draw_getpixel_ext", {Num(1), Num(1)}), 4278255360.0);
  });
}

TEST(GlSurface, FloatSurfacesReadBackAsArrays) {
  RunOnGl([] {
    for (int32_t format : {9, 10, 14, 15}) {
      SCOPED_TRACE(format);
      const double s = CallNumber("surface_create", {Num(2), Num(2), Num(format)});
      ASSERT_GE(s, 0);
      ASSERT_EQ(CallNumber("surface_set_target", {Num(s)}), 1);
      Call("draw_clear_alpha", {Num(0x0000FF), Num(0.5)});
      ASSERT_EQ(CallNumber("surface_reset_target"), 1);
      RValue v = Call("surface_getpixel", {Num(s), Num(1), Num(1)});
      ASSERT_EQ(RValueKindOf(&v), RVK_ARRAY);
      EXPECT_EQ(RValueArrayGetElement(&v, 0)->val, 1.0);
      const bool four = format == 14 || format == 15;
      EXPECT_EQ(RValueArrayGetElement(&v, 1)->val, 0.0);
      EXPECT_NEAR(RValueArrayGetElement(&v, 3)->val, four ? 127.0 / 255.0 : 0.0, 0.002);  // the alpha byte 127
      RValueFree(&v);
    }
    // Resizing a half-float surface gives an rgba8unorm one.
    const double h = CallNumber("surface_create", {Num(2), Num(2), Num(14)});
    EXPECT_EQ(CallNumber("surface_resize", {Num(h), Num(3), Num(3)}), 1);
    EXPECT_EQ(CallNumber("surface_get_format", {Num(h)}), 6);
    EXPECT_EQ(Texels(static_cast<int32_t>(h)).size(), 36u);
  });
}

TEST(GlSurface, CopyOntoSurfaceZeroReplacesAndOntoOthersBlends) {
  RunOnGl([] {
    const double zero = CallNumber("surface_create", {Num(4), Num(4)});
    const double other = CallNumber("surface_create", {Num(4), Num(4)});
    const double source = CallNumber("surface_create", {Num(2), Num(2)});
    ASSERT_EQ(zero, 0);
    for (double id : {zero, other}) {
      ASSERT_EQ(CallNumber("surface_set_target", {Num(id)}), 1);
      Call("draw_clear", {Num(0xFF0000)});  // opaque blue
      ASSERT_EQ(CallNumber("surface_reset_target"), 1);
    }
    ASSERT_EQ(CallNumber("surface_set_target", {Num(source)}), 1);
    Call("draw_clear_alpha", {Num(0x0000FF), Num(0.0)});  // red, fully transparent
    ASSERT_EQ(CallNumber("surface_reset_target"), 1);
    Call("surface_copy", {Num(zero), Num(1), Num(1), Num(source)});
    Call("surface_copy", {Num(other), Num(1), Num(1), Num(source)});
    // Replaced: the transparent red itself; blended: the blue shows through.
    EXPECT_EQ(CallNumber("surface_getpixel_ext", {Num(zero), Num(1), Num(1)}), 0x000000FF);
    EXPECT_EQ(CallNumber("surface_getpixel", {Num(other), Num(1), Num(1)}), 0xFF0000);
    EXPECT_EQ(CallNumber("surface_getpixel", {Num(zero), Num(0), Num(0)}), 0xFF0000);  // outside the copy
    EXPECT_EQ(GR_Surface_StackDepth(), 0);
  });
}

TEST(GlSurface, BufferTransferCopiesPixelsExactly) {
  RunOnGl([] {
    const double a = CallNumber("surface_create", {Num(5), Num(3)});
    const double b = CallNumber("surface_create", {Num(5), Num(3)});
    ASSERT_EQ(CallNumber("surface_set_target", {Num(a)}), 1);
    Call("draw_clear_alpha", {Num(0x336699), Num(0.25)});
    Call("draw_set_colour", {Num(0x00FF80)});
    Call("draw_rectangle", {Num(1), Num(0), Num(3), Num(1), Num(0)});
    ASSERT_EQ(CallNumber("surface_reset_target"), 1);
    const double buffer = CallNumber("buffer_create", {Num(60), Num(0), Num(1)});
    Call("buffer_get_surface", {Num(buffer), Num(a), Num(0)});
    Call("buffer_set_surface", {Num(buffer), Num(b), Num(0)});
    Call("buffer_delete", {Num(buffer)});
    const std::vector<uint8_t> pa = Texels(static_cast<int32_t>(a));
    ASSERT_EQ(pa.size(), 60u);
    EXPECT_EQ(Texels(static_cast<int32_t>(b)), pa);
    EXPECT_NE(pa[0], pa[4 * 1 + 1]);  // both colours are there
  });
}

// The size of a PNG file in the save area (0, 0 when there is none) and whether every pixel is opaque.
struct PngInfo {
  uint32_t width = 0, height = 0;
  bool opaque = false;
};
PngInfo ReadPngInfo(const char* name) {
  PngInfo info;
  int64_t size = 0;
  auto* file = static_cast<uint8_t*>(LoadSave_ReadSaveFile(name, &size));
  if (!file) return info;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, file, static_cast<size_t>(size))) {
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
      info.width = image.width;
      info.height = image.height;
      info.opaque = true;
      for (size_t i = 3; i < pixels.size(); i += 4) info.opaque = info.opaque && pixels[i] == 255;
    }
  }
  VN_FREE(file);
  return info;
}

void Save(const char* function, const char* name, std::vector<RValue> rest, bool nameFirst) {
  RValue n = Str(name);
  if (nameFirst) rest.insert(rest.begin(), n);
  else rest.insert(rest.begin() + 1, n);
  Call(function, rest);
  RValueFree(&n);
}

TEST(GlSurface, SavedPartsAndScreensHaveTheSizesRead) {
  RunOnGl([] {
    const double s = CallNumber("surface_create", {Num(6), Num(4)});
    Save("surface_save_part", "part.png", {Num(s), Num(4), Num(1), Num(5), Num(2)}, false);
    PngInfo p = ReadPngInfo("part.png");
    EXPECT_EQ(p.width, 2u);  // clipped at the right edge
    EXPECT_EQ(p.height, 2u);
    Save("screen_save", "screen.png", {}, true);
    p = ReadPngInfo("screen.png");
    EXPECT_EQ(p.width, 8u);
    EXPECT_EQ(p.height, 8u);
    EXPECT_TRUE(p.opaque);
    Save("screen_save_part", "screen_part.png", {Num(-2), Num(1), Num(5), Num(100)}, true);
    p = ReadPngInfo("screen_part.png");
    EXPECT_EQ(p.width, 3u);
    EXPECT_EQ(p.height, 7u);
    const double f = CallNumber("surface_create", {Num(2), Num(2), Num(15)});
    RValue n = Str("float.png");
    EXPECT_EQ(drawtest::Raised("surface_save", {Num(f), n}),
              "F_SurfaceSave: surface format is surface_rgba32float but must be surface_rgba8unorm");
    RValueFree(&n);
    EXPECT_EQ(ReadPngInfo("float.png").width, 0u);
  });
}

// application_surface as a script reads it.
double ApplicationSurface() {
  RValue v;
  EXPECT_TRUE(Variable_GetBuiltIn(nullptr, Variable_FindBuiltIn("application_surface"), ARRAY_INDEX_WHOLE, &v));
  return v.val;
}

TEST(GlSurface, ApplicationSurfaceIsTheSentinelWithoutOne) {
  RunOnGl([] {
    EXPECT_EQ(ApplicationSurface(), -17899859);
    // Made by the room draw once it exists; a device reset's FreeAll forgets it again.
    g_RunValues.appSurfaceId = static_cast<int32_t>(CallNumber("surface_create", {Num(8), Num(8)}));
    EXPECT_EQ(ApplicationSurface(), g_RunValues.appSurfaceId);
    GR_Surface_FreeAll();
    EXPECT_EQ(ApplicationSurface(), -17899859);
    EXPECT_EQ(GR_Surface_Count(), 0);
  });
}

}  // namespace
