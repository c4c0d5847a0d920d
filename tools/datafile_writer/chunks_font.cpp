// FONT: the font records, in the newer layout for format version 17 and later and the older one
// below it, each followed by its glyph records; page entries are named by their TPAG index.
#include <cstring>

#include "tools/datafile_writer/writer_context.h"

namespace {

// The payload offset of the first chunk with the tag in what is written so far, or 0.
size_t FindChunk(const ByteWriter& out, const char* tag) {
  const std::vector<uint8_t>& b = out.Bytes();
  for (size_t at = 8; at + 8 <= b.size();) {
    const uint32_t size = out.ReadU32(at + 4);
    if (std::memcmp(b.data() + at, tag, 4) == 0) return at + 8;
    at += 8 + size;
  }
  return 0;
}

void WriteGlyph(ByteWriter& out, const JsonValue& g) {
  g.RequireObject({"char", "x", "y", "w", "h", "shift", "offset", "kerning"});
  for (const char* key : {"char", "x", "y", "w", "h", "shift", "offset"}) {
    const JsonValue v = g.Member(key);
    const int64_t n = v.IsNull() ? 0 : v.AsInt(INT16_MIN, UINT16_MAX);
    out.U16(static_cast<uint16_t>(n));
  }
  const std::vector<JsonValue> pairs = g.Array("kerning");
  if (pairs.size() > INT16_MAX) g.Member("kerning").Fail("too many kerning pairs");
  out.U16(static_cast<uint16_t>(pairs.size()));
  for (const JsonValue& p : pairs) {
    const std::vector<JsonValue> pair = p.AsArray();
    if (pair.size() != 2) p.Fail("a kerning pair is [previous character, amount]");
    out.U16(static_cast<uint16_t>(pair[0].AsInt(INT16_MIN, UINT16_MAX)));
    out.U16(static_cast<uint16_t>(pair[1].AsInt(INT16_MIN, INT16_MAX)));
  }
}

}  // namespace

void Chunk_FONT(WriterContext& ctx, const JsonValue& fonts) {
  ByteWriter& out = ctx.out;
  const bool newer = ctx.bytecodeVersion >= 17;
  WritePointerList(ctx, fonts.AsArray(), [&](const JsonValue& f, size_t) {
    f.RequireObject({"name", "face", "size", "bold", "italic", "first", "charset", "antialias", "last",
                     "page_entry", "x_scale", "y_scale", "ascender_offset", "ascender", "sdf_spread", "glyphs"});
    ctx.StringRefOrZero(f.Member("name"));
    ctx.StringRefOrZero(f.Member("face"));
    if (newer) out.F32(static_cast<float>(f.Number("size", 12)));
    else out.I32(f.Int32("size", 12));
    out.U32(f.Bool("bold", false) ? 1 : 0);
    out.U32(f.Bool("italic", false) ? 1 : 0);
    const uint32_t first = f.U32("first", 32), charset = f.U32("charset", 0), aa = f.U32("antialias", 1);
    if (first > 0xFFFF || charset > 0xFF || aa > 0xFE) f.Fail("first, charset or antialias out of range");
    out.U32(first | charset << 16 | (aa + 1) << 24);
    out.U32(f.U32("last", 127));
    const size_t entryWord = out.Placeholder();
    const JsonValue entry = f.Member("page_entry");
    if (!entry.IsNull()) {
      const uint32_t index = entry.AsU32();
      // TPAG may come later in the file: its entries' offsets are known once every chunk is out.
      ctx.finishers.push_back([entryWord, index, entry](WriterContext& c) {
        const size_t tpag = FindChunk(c.out, "TPAG");
        if (!tpag || index >= c.out.ReadU32(tpag)) entry.Fail("no page entry of that index in TPAG");
        c.out.PatchU32(entryWord, c.out.ReadU32(tpag + 4 + size_t{index} * 4));
      });
    }
    out.F32(static_cast<float>(f.Number("x_scale", 1)));
    out.F32(static_cast<float>(f.Number("y_scale", 1)));
    if (newer) {
      out.I32(f.Int32("ascender_offset", 0));
      out.I32(f.Int32("ascender", 0));
      out.I32(f.Int32("sdf_spread", 0));
    }
    const std::vector<JsonValue> glyphs = f.Array("glyphs");
    out.U32(static_cast<uint32_t>(glyphs.size()));
    const size_t table = out.Position();
    for (size_t i = 0; i < glyphs.size(); ++i) out.U32(0);
    for (size_t i = 0; i < glyphs.size(); ++i) {
      out.PatchU32(table + 4 * i, static_cast<uint32_t>(out.Position()));
      WriteGlyph(out, glyphs[i]);
    }
  });
}
