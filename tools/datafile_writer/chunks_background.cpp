// BGND: background records, and in them the tile layout of tilesets. Page entries are named by
// their TPAG index and patched once TPAG is laid out.
//
//   {"name", "transparent", "smooth", "preload", "page_entry" (TPAG index or null),
//    "tileset_version" (2; 1 or below writes no tile layout), "tile_width", "tile_height",
//    "tile_horizontal_separator", "tile_vertical_separator", "tile_columns", "frame_count" (1),
//    "tile_count", "frame_length" (microseconds), "frames": the frame table's words (default:
//    tile t shows image tile t in every frame)}
#include <cstring>

#include "tools/datafile_writer/writer_context.h"

namespace {

// The file offset of TPAG entry `index`, read from the chunk as written.
uint32_t EntryOffset(const ByteWriter& out, uint32_t index, const JsonValue& where) {
  const std::vector<uint8_t>& b = out.Bytes();
  for (size_t at = 8; at + 8 <= b.size(); at += 8 + out.ReadU32(at + 4)) {
    if (std::memcmp(b.data() + at, "TPAG", 4) != 0) continue;
    if (index >= out.ReadU32(at + 8)) where.Fail("no page entry of that index in TPAG");
    return out.ReadU32(at + 12 + 4 * size_t{index});
  }
  where.Fail("a background names a page entry, but the description has no \"page_entries\"");
}

}  // namespace

void Chunk_BGND(WriterContext& ctx, const JsonValue& backgrounds) {
  ByteWriter& out = ctx.out;
  WritePointerList(ctx, backgrounds.AsArray(), [&](const JsonValue& b, size_t) {
    b.RequireObject({"name", "transparent", "smooth", "preload", "page_entry", "tileset_version", "tile_width",
                     "tile_height", "tile_horizontal_separator", "tile_vertical_separator", "tile_columns",
                     "frame_count", "tile_count", "frame_length", "frames"});
    ctx.StringRefOrZero(b.Member("name"));
    out.U32(b.Bool("transparent", false) ? 1 : 0);
    out.U32(b.Bool("smooth", false) ? 1 : 0);
    out.U32(b.Bool("preload", false) ? 1 : 0);
    const size_t entryWord = out.Placeholder();
    const JsonValue entry = b.Member("page_entry");
    if (!entry.IsNull()) {
      const uint32_t index = entry.AsU32();
      ctx.finishers.push_back([entryWord, index, entry](WriterContext& c) {
        c.out.PatchU32(entryWord, EntryOffset(c.out, index, entry));
      });
    }
    const uint32_t version = b.U32("tileset_version", 2);
    out.U32(version);
    if (version <= 1) return;
    const uint32_t frames = b.U32("frame_count", 1), tiles = b.U32("tile_count", 0);
    for (uint32_t v : {b.U32("tile_width", 0), b.U32("tile_height", 0), b.U32("tile_horizontal_separator", 0),
                       b.U32("tile_vertical_separator", 0), b.U32("tile_columns", 0), frames, tiles})
      out.U32(v);
    out.U32(0);
    out.U64(static_cast<uint64_t>(b.Number("frame_length", 0)));
    if (b.Has("frames")) {
      for (const JsonValue& w : b.Array("frames")) out.U32(w.AsU32());
      return;
    }
    if (uint64_t{frames} * tiles > (1u << 24)) b.Fail("the frame table is too large to fill");
    for (uint32_t t = 0; t < tiles; ++t)
      for (uint32_t f = 0; f < frames; ++f) out.U32(t);
  });
}
