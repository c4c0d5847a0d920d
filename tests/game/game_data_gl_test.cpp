// The game's generated data file on the OpenGL back end: its texture page becomes a texture
// that sprite frames and font glyphs draw from, and the screen overlays' shaders build into
// programs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/draw/font.h"
#include "engine/draw/font_table.h"
#include "engine/gpu/shader.h"
#include "engine/gpu/texture_table.h"
#include "engine/sprites/sprite.h"
#include "engine/sprites/sprite_table.h"
#include "game/table/game_table.h"
#include "tests/game/quiet_table.h"
#include "tools/harness/harness.h"

TEST(GameDataGl, ThePageAndTheOverlayShadersLiveOnTheDevice) {
  std::vector<CompiledFunctionEntry> table = quiet::Table();
  CompiledGameInfo info = *GameTable_Info();
  info.compiledFunctions = table.data();
  vnharness::Harness h;
  h.game = &info;
  h.gl = true;
  std::vector<std::string> errors;
  std::vector<bool> programs;
  int32_t page = -1, spriteTexture = -2, fontTexture = -2;
  h.afterFrame = [&](int64_t frame) {
    if (frame != 1) return;
    page = TexturePages_TextureId(0);
    const CSprite* tv = Sprite_Get(1921);
    spriteTexture = tv && tv->GetFramePageEntry(3) ? tv->GetFramePageEntry(3)->tp : -1;
    CFontTW* font = Font_Get(8);
    fontTexture = font ? font->TextureId() : -1;
    for (int32_t i = 0; i < Shader_Count(); ++i) {
      const CShader* s = Shader_Get(i);
      errors.push_back(s && s->hasError ? s->errorText : "");
      const CDeviceShader* d = s ? Shader_Device(s) : nullptr;
      programs.push_back(d && d->program != 0);
    }
  };
  const int32_t code = h.Run("-game \"" + std::string(VN_GAME_DATAFILE) + "\"", 2);
  ASSERT_EQ(code, 0) << (h.error.lines.empty() ? "" : h.error.lines.back().c_str());
  EXPECT_GE(page, 0);
  EXPECT_EQ(spriteTexture, page);
  EXPECT_EQ(fontTexture, page);
  EXPECT_EQ(errors, (std::vector<std::string>{"", "", ""}));
  EXPECT_EQ(programs, (std::vector<bool>{true, true, true}));
}
