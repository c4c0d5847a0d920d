// The SPRT record of one sprite, read in place: every count, offset and size is checked
// against the chunk, the file and the TPAG entries before anything is kept.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "engine/core/memory_manager.h"
#include "engine/gpu/texture_table.h"
#include "engine/platform/console.h"
#include "engine/sprites/skeleton_sprite.h"
#include "engine/sprites/sprite.h"

namespace {

constexpr uint32_t kExtendedForm = 0xFFFFFFFFu;

// Reads words of [at, end) one after another; false once a word would pass end.
struct Cursor {
  const uint8_t* image;
  uint32_t at;
  uint32_t end;
  bool Word(uint32_t* v) {
    if (at > end || end - at < 4) return false;
    *v = Sprite_ReadU32(image + at);
    at += 4;
    return true;
  }
  bool Skip(uint64_t bytes) {
    if (at > end || bytes > end - at) return false;
    at += static_cast<uint32_t>(bytes);
    return true;
  }
};

bool Fail(const char** why, const char* text) {
  *why = text;
  return false;
}

bool IsPageEntry(const SpriteRecordContext& ctx, uint32_t offset) {
  return std::binary_search(ctx.pageEntryOffsets, ctx.pageEntryOffsets + ctx.pageEntryCount, offset);
}

}  // namespace

// count words of page-entry offsets at the cursor into pageEntries (entries stay in the file).
bool CSprite::ReadPageList(uint32_t* at, uint32_t end, const SpriteRecordContext& ctx, const char** why) {
  Cursor c{ctx.image, *at, end};
  uint32_t count;
  if (!c.Word(&count)) return Fail(why, "record ends before its page count");
  if (count > (end - c.at) / 4) return Fail(why, "more page entries than the chunk holds");
  *at = c.at;
  return true;
}

bool CSprite::ReadBitmapBody(const uint8_t* rec, uint32_t at, uint32_t end, const SpriteRecordContext& ctx,
                             const char** why) {
  (void)rec;
  Cursor c{ctx.image, at, end};
  if (ctx.format2 && frameCount == 0) {
    uint32_t n;
    if (!c.Word(&n)) return Fail(why, "record ends before its frame count");
    frameCount = static_cast<int32_t>(n);
  }
  if (frameCount < 0) return Fail(why, "negative frame count");
  if (static_cast<uint32_t>(frameCount) > (c.end - std::min(c.at, c.end)) / 4)
    return Fail(why, "more frames than the chunk holds");
  if (frameCount > 0) {
    pageEntries = static_cast<TPageEntry**>(VN_ALLOC_CLEAR(sizeof(TPageEntry*) * static_cast<size_t>(frameCount)));
    pageEntryArrayCount = frameCount;
  }
  for (int32_t i = 0; i < frameCount; ++i) {
    uint32_t offset = 0;
    if (!c.Word(&offset)) return Fail(why, "record ends before its frames");  // the count was checked: never
    if (offset == 0) continue;
    if (!IsPageEntry(ctx, offset)) return Fail(why, "frame offset names no TPAG entry");
    // The image is the loader's writable copy; entries stay where they are.
    pageEntries[i] = reinterpret_cast<TPageEntry*>(const_cast<uint8_t*>(ctx.image) + offset);
  }
  uint32_t masks;
  if (!c.Word(&masks)) return Fail(why, "record ends before its mask count");
  const auto maskCountValue = static_cast<int32_t>(masks);
  fileMaskCount = maskCountValue;
  if (maskCountValue > 0) {
    if (width <= 0 || height <= 0) return Fail(why, "masks of a frame without pixels");
    const uint64_t each = static_cast<uint64_t>((static_cast<int64_t>(width) + 7) / 8) * static_cast<uint64_t>(height);
    const uint32_t start = c.at;
    const uint64_t room = c.end - std::min(c.at, c.end);
    if (static_cast<uint64_t>(maskCountValue) > room / each || !c.Skip(each * static_cast<uint64_t>(maskCountValue)))
      return Fail(why, "masks pass the end of the chunk");
    maskPerFrame = maskCountValue == frameCount ? 1 : 0;
    fileMasks = ctx.image + start;
  } else {
    fileMaskCount = 0;
    fileMasks = nullptr;
  }
  ComputeCullRadius();
  return true;
}

bool CSprite::LoadFromRecord(uint32_t recordOffset, const SpriteRecordContext& ctx, const char** why) {
  Clear();
  const uint32_t end = ctx.chunkOffset + ctx.chunkSize;
  if (recordOffset < ctx.chunkOffset || recordOffset > end || end - recordOffset < 60)
    return Fail(why, "record outside the chunk");
  const uint8_t* r = ctx.image + recordOffset;
  auto word = [r](uint32_t at) { return Sprite_ReadU32(r + at); };
  auto sword = [r](uint32_t at) { return static_cast<int32_t>(Sprite_ReadU32(r + at)); };
  width = sword(4);
  height = sword(8);
  bboxLeft = static_cast<float>(sword(12));
  bboxRight = static_cast<float>(sword(16));
  bboxBottom = static_cast<float>(sword(20));
  bboxTop = static_cast<float>(sword(24));
  transparent = word(28) != 0;
  smooth = word(32) != 0;
  preload = word(36) != 0;
  bboxMode = sword(40);
  const uint32_t collision = word(44);
  precise = collision == 1;
  rotatedRectMask = collision == 2;
  originX = sword(48);
  originY = sword(52);
  const uint32_t frames = word(56);
  Cursor c{ctx.image, recordOffset + 60, end};
  if (frames != kExtendedForm) {
    frameCount = static_cast<int32_t>(frames);
    kind = SPRITE_KIND_BITMAP;
    return ReadBitmapBody(r, c.at, end, ctx, why);
  }
  frameCount = 0;
  uint32_t version, kindWord;
  if (!c.Word(&version) || !c.Word(&kindWord)) return Fail(why, "record ends inside its extended header");
  if (ctx.format2) {
    uint32_t speed, speedType;
    if (!c.Word(&speed) || !c.Word(&speedType)) return Fail(why, "record ends inside its extended header");
    std::memcpy(&playbackSpeed, &speed, 4);
    playbackSpeedType = static_cast<int32_t>(speedType);
    if (version > 1 && !c.Word(&sequenceOffset)) return Fail(why, "record ends inside its extended header");
    if (version > 2 && !c.Word(&nineSliceOffset)) return Fail(why, "record ends inside its extended header");
    if (sequenceOffset != 0 && sequenceOffset >= ctx.imageSize) return Fail(why, "sequence offset outside the file");
    if (nineSliceOffset != 0 && (nineSliceOffset > ctx.imageSize || ctx.imageSize - nineSliceOffset < 40))
      return Fail(why, "nine-slice settings outside the file");
  }
  if (kindWord > SPRITE_KIND_SKELETON) return Fail(why, "unknown sprite kind");
  kind = static_cast<int32_t>(kindWord);
  if (kind == SPRITE_KIND_BITMAP) return ReadBitmapBody(r, c.at, end, ctx, why);

  // Vector and skeleton bodies: their page lists are checked and kept; the shapes and the
  // skeleton description are read by their own readers.
  uint32_t at = c.at;
  auto vectorBody = [&](uint32_t from) {
    vectorFromRecord = 1;
    return LoadVectorData(ctx.image + from, end - from, originX, originY, why);
  };
  if (kind == SPRITE_KIND_VECTOR) {
    uint32_t vectorVersion;
    if (!c.Word(&vectorVersion)) return Fail(why, "record ends before its vector version");
    at = c.at;
    if (vectorVersion < 8) return vectorBody(at);
  }
  if (!ReadPageList(&at, end, ctx, why)) return false;
  const uint32_t count = Sprite_ReadU32(ctx.image + at - 4);
  if (count > 0) {
    pageEntries = static_cast<TPageEntry**>(VN_ALLOC_CLEAR(sizeof(TPageEntry*) * count));
    pageEntryArrayCount = static_cast<int32_t>(count);
  }
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t offset = Sprite_ReadU32(ctx.image + at + 4 * i);
    if (offset == 0) continue;
    if (!IsPageEntry(ctx, offset)) return Fail(why, "page offset names no TPAG entry");
    pageEntries[i] = reinterpret_cast<TPageEntry*>(const_cast<uint8_t*>(ctx.image) + offset);
  }
  if (kind == SPRITE_KIND_VECTOR) return vectorBody(at + 4 * count);
  // Skeleton: version, an unused word, the description's and the atlas's byte lengths; then
  // the page words, both texts and (versions 2 and 3) the page records, all inside the chunk.
  Cursor s{ctx.image, at + 4 * count, end};
  uint32_t skelVersion, unused, descLength, atlasLength;
  if (!s.Word(&skelVersion) || !s.Word(&unused) || !s.Word(&descLength) || !s.Word(&atlasLength))
    return Fail(why, "record ends inside its skeleton header");
  frameCount = SPRITE_SKELETON_FRAMES;
  const uint32_t nameAt = word(0);
  const char* spriteName =
      nameAt != 0 && nameAt < ctx.imageSize && std::memchr(ctx.image + nameAt, 0, ctx.imageSize - nameAt)
          ? reinterpret_cast<const char*>(ctx.image + nameAt)
          : "<unnamed>";
  SkeletonBlock block;
  block.version = skelVersion;
  std::string error;
  if (skelVersion <= 3) {
    if (skelVersion <= 1) {
      uint32_t ignored, w, h;
      if (!s.Word(&ignored) || !s.Word(&w) || !s.Word(&h)) return Fail(why, "record ends inside its skeleton header");
      block.pages.emplace_back(static_cast<int32_t>(w), static_cast<int32_t>(h));
    } else if (!s.Word(&block.pageCount)) {
      return Fail(why, "record ends inside its skeleton header");
    }
    block.json = ctx.image + s.at;
    block.jsonLength = descLength;
    if (!s.Skip(descLength)) return Fail(why, "skeleton description passes the end of the chunk");
    block.atlas = ctx.image + s.at;
    block.atlasLength = atlasLength;
    if (!s.Skip(atlasLength)) return Fail(why, "skeleton atlas passes the end of the chunk");
    if (skelVersion >= 2) {
      if (block.pageCount > (s.end - std::min(s.at, s.end)) / 12)
        return Fail(why, "skeleton page records pass the end of the chunk");
      for (uint32_t i = 0; i < block.pageCount; ++i) {
        uint32_t w, h, ignored;
        s.Word(&w);
        s.Word(&h);
        s.Word(&ignored);
        block.pages.emplace_back(static_cast<int32_t>(w), static_cast<int32_t>(h));
      }
    }
    std::unique_ptr<CSkeletonSprite> loaded = CSkeletonSprite::LoadFromBlock(block, this);
    if (loaded->IsValid()) {
      skeleton = loaded.release();
      return true;
    }
    error = loaded->Error();
  } else {
    error = "skeleton data version " + std::to_string(skelVersion) + " is not read";
  }
  // Invalid skeleton data: reported, and the sprite is left without a skeleton.
  const std::string bar(77, '!');
  g_ReleaseConsole->Output("%s\n%s\nSpine Error Detected: %s - %s\n%s\n%s\n", bar.c_str(), bar.c_str(), spriteName,
                           error.c_str(), bar.c_str(), bar.c_str());
  return true;
}
