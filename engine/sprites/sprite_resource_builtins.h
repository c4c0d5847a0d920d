// The sprite family of the resource built-ins, put over the names the resource registration
// added.
#pragma once
#include <cstdint>

// The largest strip sprite_save_strip builds, in bytes.
constexpr int64_t kSpriteStripMaxBytes = int64_t{256} << 20;

void SpriteResource_ReplaceEntries();
void TextureResource_ReplaceEntries();
void EffectResource_ReplaceEntries();
