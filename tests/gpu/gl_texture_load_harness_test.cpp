// The data file's texture groups and embedded images as the runner loads them, and a group
// whose pages are files beside the data file loaded on the OpenGL back end.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/memory_manager.h"
#include "engine/gpu/device_texture.h"
#include "engine/gpu/embedded_images.h"
#include "engine/gpu/image_decode.h"
#include "engine/gpu/texture_groups.h"
#include "engine/gpu/texture_load_manager.h"
#include "engine/gpu/texture_table.h"
#include "tools/harness/harness.h"

namespace {

using vnharness::Harness;

const char* kGame = R"({
  "header": {"bytecode_version": 17, "name": "texgame", "display_name": "Tex", "room_order": ["room0"],
             "window_width": 16, "window_height": 16},
  "code": [{"name": "step"}],
  "variables": {"list": []},
  "functions": [],
  "texture_pages": [
    {"group": 0, "raw": {"width": 1, "height": 1, "texels": [4278190335]}},
    {"width": 2, "height": 1, "group": 1}],
  "page_entries": [{"w": 1, "h": 1, "page": 0}, {"w": 2, "h": 1, "page": 1}],
  "texture_groups": [
    {"name": "__KX__engine", "load_type": 0, "pages": [0]},
    {"name": "lvl", "directory": "tex", "extension": ".png", "load_type": 1, "pages": [1]}],
  "embedded_images": [{"name": "__kx_fallbacktexture", "entry": 0}],
  "objects": [{"name": "obj", "events": [{"type": "step", "subtype": 0, "code": "step"}]}],
  "rooms": [{"name": "room0", "width": 16, "height": 16, "speed": 60,
             "instances": [{"object": "obj", "x": 0, "y": 0, "id": 100001}]}]
})";

TEST(GlTextureLoad, GroupsAndEmbeddedImagesAreReadAndExternalPagesLoad) {
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(kGame, &error)) << error;
  h.gl = true;
  // External pages lie beside the data file.
  const std::filesystem::path tex = std::filesystem::path(h.DataPath()).parent_path() / "tex";
  std::filesystem::create_directories(tex);
  const std::vector<uint8_t> rgba = {1, 2, 3, 255, 4, 5, 6, 255};
  uint8_t* png = nullptr;
  size_t pngSize = 0;
  ASSERT_TRUE(WritePNG_ToMemory(rgba.data(), 2, 1, &png, &pngSize));
  std::ofstream(tex / "lvl_0.png", std::ios::binary).write(reinterpret_cast<char*>(png), pngSize);
  VN_FREE(png);
  bool checked = false;
  h.behaviour = [&](int32_t, KXObjectBase*, KXObjectBase*) {
    if (checked) return;
    checked = true;
    const int32_t fallback = TexturePages_TextureId(0), external = TexturePages_TextureId(1);
    ASSERT_EQ(EmbeddedImage_Count(), 1);
    EXPECT_EQ(EmbeddedImage_FallbackTexture(), fallback);
    int32_t lvl = -1;
    ASSERT_NE(TextureGroup_FindByName("lvl", &lvl), nullptr);
    EXPECT_EQ(GR_Texture_GetRecord(fallback)->internalGroup, 1);
    EXPECT_EQ(GR_Texture_GetRecord(external)->group, lvl);
    EXPECT_EQ(TextureGroup_GetStatus(lvl), 0);
    EXPECT_TRUE(TextureLoadManager_LoadGroup(lvl, true, false));
    EXPECT_EQ(TextureGroup_GetStatus(lvl), 3);
    const CTexture* t = GR_Texture_GetRecord(external);
    ASSERT_NE(t->device, nullptr);
    EXPECT_NE(t->device->resources, nullptr);
    EXPECT_EQ(t->width, 2);
    EXPECT_EQ(t->height, 1);
  };
  EXPECT_EQ(h.RunGame(2), 0);
  EXPECT_TRUE(checked);
  std::filesystem::remove_all(tex);
}

}  // namespace
