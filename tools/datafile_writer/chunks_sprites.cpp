// SPRT: sprite records in the old form (frame count at +56) or the extended form (-1 there,
// then version and kind, and in files of major version 2 or more the playback speed and the
// sequence and nine-slice offsets). Frames name entries of "page_entries" by index; their file
// offsets are patched once TPAG is laid out, wherever it lands.
//
//   {"name", "width", "height", "bbox": [left, top, right, bottom], "transparent", "smooth",
//    "preload", "bbox_mode", "collision" (1 precise, 2 rotated rectangle, 0 neither),
//    "origin": [x, y], "form": "old" | "extended" (default), "version" (3), "kind" (0, 1, 2),
//    "speed" (30), "speed_type" (0), "frames": [page entry index or null],
//    "masks": [rows of "0"/"1" text, or hex bytes], "nine_slice": {"left", "top", "right",
//    "bottom", "enabled", "modes": [5]}, "pages": [page entry index] and "body" (hex bytes) of
//    vector and skeleton records, or "vector" (chunks_vector.cpp says its fields) of vector ones,
//    or "skeleton" (texts and pages of a skeleton block, scrambled as stored) in place of a
//    skeleton record's body}
// "sequence" embeds a sequence record (as in "sequences") in a record of version 2 or more.
#include <cstring>
#include <memory>

#include "engine/sprites/skeleton/scramble.h"
#include "tools/datafile_writer/writer_context.h"

namespace {

struct PagePatch {
  size_t at;      // the word to patch
  int32_t entry;  // index into TPAG's list
};

}  // namespace

uint32_t PageEntryOffset(const ByteWriter& out, int32_t entry, const JsonValue& where) {
  const std::vector<uint8_t>& b = out.Bytes();
  for (size_t at = 8; at + 8 <= b.size(); at += 8 + out.ReadU32(at + 4)) {
    if (std::memcmp(b.data() + at, "TPAG", 4) != 0) continue;
    const uint32_t count = out.ReadU32(at + 8);
    if (entry < 0 || static_cast<uint32_t>(entry) >= count) where.Fail("no such page entry");
    return out.ReadU32(at + 12 + 4 * static_cast<size_t>(entry));
  }
  where.Fail("frames name page entries, but the description has no \"page_entries\"");
}

namespace {

void PageList(WriterContext& ctx, const std::vector<JsonValue>& list, std::vector<std::pair<PagePatch, JsonValue>>* patches) {
  for (const JsonValue& f : list) {
    size_t at = ctx.out.Placeholder();
    if (!f.IsNull()) patches->push_back({PagePatch{at, f.AsInt32()}, f});
  }
}

void Masks(WriterContext& ctx, const JsonValue& sprite, int32_t width, int32_t height) {
  std::vector<JsonValue> masks = sprite.Array("masks");
  ctx.out.U32(static_cast<uint32_t>(masks.size()));
  const size_t rowBytes = static_cast<size_t>(width > 0 ? (width + 7) / 8 : 0);
  for (const JsonValue& m : masks) {
    if (m.IsArray()) {
      std::vector<JsonValue> rows = m.AsArray();
      if (static_cast<int32_t>(rows.size()) != height) m.Fail("a mask has one text row per pixel row");
      for (const JsonValue& r : rows) {
        std::string text = r.AsString();
        if (static_cast<int32_t>(text.size()) != width) r.Fail("a mask row has one character per pixel");
        std::vector<uint8_t> bytes(rowBytes, 0);
        for (size_t x = 0; x < text.size(); ++x)
          if (text[x] == '1' || text[x] == '#') bytes[x / 8] |= static_cast<uint8_t>(0x80u >> (x % 8));
        ctx.out.Raw(bytes.data(), bytes.size());
      }
    } else {
      std::vector<uint8_t> bytes = ReadBytes(m);
      ctx.out.Raw(bytes.data(), bytes.size());
    }
  }
}

// A skeleton block from its texts in the clear: {"version" (2), "json", "atlas",
// "pages": [[width, height], ...]}; a version 0 or 1 block holds one page.
std::vector<uint8_t> SkeletonBody(const JsonValue& k) {
  k.RequireObject({"version", "json", "atlas", "pages"});
  const uint32_t version = k.U32("version", 2);
  std::string json = k.RequireString("json"), atlas = k.RequireString("atlas");
  std::vector<JsonValue> pages = k.Array("pages");
  ByteWriter b;
  b.U32(version);
  b.U32(0);
  b.U32(static_cast<uint32_t>(json.size()));
  b.U32(static_cast<uint32_t>(atlas.size()));
  auto page = [&](size_t i, int32_t* w, int32_t* h) {
    std::vector<JsonValue> wh = pages[i].AsArray();
    if (wh.size() != 2) pages[i].Fail("a page is [width, height]");
    *w = wh[0].AsInt32();
    *h = wh[1].AsInt32();
  };
  int32_t w = 0, h = 0;
  if (version <= 1) {
    if (pages.size() > 1) k.Member("pages").Fail("a version 0 or 1 block has one page");
    if (!pages.empty()) page(0, &w, &h);
    b.U32(0);
    b.I32(w);
    b.I32(h);
  } else {
    b.U32(static_cast<uint32_t>(pages.size()));
  }
  std::vector<uint8_t> text(json.begin(), json.end());
  Skeleton_Scramble(text.data(), text.size());
  b.Raw(text.data(), text.size());
  text.assign(atlas.begin(), atlas.end());
  Skeleton_Scramble(text.data(), text.size());
  b.Raw(text.data(), text.size());
  if (version >= 2)
    for (size_t i = 0; i < pages.size(); ++i) {
      page(i, &w, &h);
      b.I32(w);
      b.I32(h);
      b.U32(0);
    }
  return b.Bytes();
}

}  // namespace

void Chunk_SPRT(WriterContext& ctx, const JsonValue& sprites, const JsonValue& root) {
  const JsonValue header = root.Member("header");
  const bool format2 = (header.IsNull() ? 2u : header.U32("major_version", 2)) > 1;
  auto patches = std::make_shared<std::vector<std::pair<PagePatch, JsonValue>>>();
  struct NineSlice { size_t at; JsonValue value; };
  std::vector<NineSlice> nineSlices, sequences;
  ByteWriter& out = ctx.out;
  WritePointerList(ctx, sprites.AsArray(), [&](const JsonValue& s, size_t) {
    s.RequireObject({"name", "width", "height", "bbox", "transparent", "smooth", "preload", "bbox_mode", "collision",
                     "origin", "form", "version", "kind", "speed", "speed_type", "frames", "masks", "nine_slice",
                     "pages", "body", "sequence", "vector", "skeleton"});
    ctx.StringRef(s.RequireString("name"));
    const int32_t width = s.Int32("width", 1), height = s.Int32("height", 1);
    out.I32(width);
    out.I32(height);
    std::vector<JsonValue> box = s.Array("bbox");
    if (!box.empty() && box.size() != 4) s.Member("bbox").Fail("a box is [left, top, right, bottom]");
    const int32_t left = box.empty() ? 0 : box[0].AsInt32(), top = box.empty() ? 0 : box[1].AsInt32();
    const int32_t right = box.empty() ? width - 1 : box[2].AsInt32();
    const int32_t bottom = box.empty() ? height - 1 : box[3].AsInt32();
    for (int32_t v : {left, right, bottom, top}) out.I32(v);
    out.U32(s.Bool("transparent", true) ? 1 : 0);
    out.U32(s.Bool("smooth", false) ? 1 : 0);
    out.U32(s.Bool("preload", true) ? 1 : 0);
    out.I32(s.Int32("bbox_mode", 0));
    out.I32(s.Int32("collision", 1));
    std::vector<JsonValue> origin = s.Array("origin");
    if (!origin.empty() && origin.size() != 2) s.Member("origin").Fail("an origin is [x, y]");
    out.I32(origin.empty() ? 0 : origin[0].AsInt32());
    out.I32(origin.empty() ? 0 : origin[1].AsInt32());
    const std::string form = s.String("form", "extended");
    if (form != "old" && form != "extended") s.Member("form").Fail("\"old\" or \"extended\"");
    std::vector<JsonValue> frames = s.Array("frames");
    const int32_t kind = s.Int32("kind", 0);
    if (form == "old") {
      if (kind != 0) s.Member("kind").Fail("an old-form record holds a bitmap sprite");
      out.U32(static_cast<uint32_t>(frames.size()));
      if (format2 && frames.empty()) out.U32(0);  // read as the frame count in newer files
      PageList(ctx, frames, patches.get());
      Masks(ctx, s, width, height);
      return;
    }
    out.U32(0xFFFFFFFFu);
    const uint32_t version = s.U32("version", 3);
    out.U32(version);
    if (kind < 0 || kind > 2) s.Member("kind").Fail("a sprite kind is 0, 1 or 2");
    out.I32(kind);
    if (format2) {
      out.F32(static_cast<float>(s.Number("speed", 30.0)));
      out.I32(s.Int32("speed_type", 0));
      if (version > 1) {
        size_t at = out.Placeholder();
        if (s.Has("sequence")) sequences.push_back({at, s.Member("sequence")});
      } else if (s.Has("sequence")) {
        s.Member("sequence").Fail("an embedded sequence needs record version 2 or more");
      }
      if (version > 2) {
        size_t at = out.Placeholder();
        if (s.Has("nine_slice")) nineSlices.push_back({at, s.Member("nine_slice")});
      } else if (s.Has("nine_slice")) {
        s.Member("nine_slice").Fail("nine-slice settings need record version 3 or more");
      }
    } else if (s.Has("nine_slice")) {
      s.Member("nine_slice").Fail("nine-slice settings need a file of major version 2 or more");
    }
    if (kind == 0) {
      if (format2) {
        out.U32(static_cast<uint32_t>(frames.size()));
      } else if (!frames.empty()) {
        s.Member("frames").Fail("an extended record of an older file holds no frames");
      }
      PageList(ctx, frames, patches.get());
      Masks(ctx, s, width, height);
      return;
    }
    std::vector<JsonValue> pages = s.Array("pages");
    std::vector<uint8_t> body = s.Has("body") ? ReadBytes(s.Member("body")) : std::vector<uint8_t>{};
    if (kind == 1 && s.Has("vector")) {
      if (s.Has("body")) s.Member("body").Fail("a vector record has a \"body\" or a \"vector\", not both");
      uint32_t vectorVersion;
      std::vector<uint8_t> block = VectorBody(s.Member("vector"), &vectorVersion);
      out.U32(vectorVersion);
      if (vectorVersion >= 8) {
        out.U32(static_cast<uint32_t>(pages.size()));
        PageList(ctx, pages, patches.get());
      }
      out.Raw(block.data(), block.size());
      return;
    }
    if (kind == 1) {
      // The vector data version leads; the page list follows from version 8 on.
      if (body.size() < 4) s.Member("body").Fail("a vector body starts with its data version");
      out.Raw(body.data(), 4);
      uint32_t vectorVersion;
      std::memcpy(&vectorVersion, body.data(), 4);
      if (vectorVersion >= 8) {
        out.U32(static_cast<uint32_t>(pages.size()));
        PageList(ctx, pages, patches.get());
      }
      out.Raw(body.data() + 4, body.size() - 4);
      return;
    }
    out.U32(static_cast<uint32_t>(pages.size()));
    PageList(ctx, pages, patches.get());
    if (s.Has("skeleton")) body = SkeletonBody(s.Member("skeleton"));
    out.Raw(body.data(), body.size());
  });
  for (const NineSlice& n : nineSlices) {
    n.value.RequireObject({"left", "top", "right", "bottom", "enabled", "modes"});
    out.PatchU32(n.at, static_cast<uint32_t>(out.Position()));
    for (const char* k : {"left", "top", "right", "bottom"}) out.I32(n.value.Int32(k, 0));
    out.U32(n.value.Bool("enabled", true) ? 1 : 0);
    std::vector<JsonValue> modes = n.value.Array("modes");
    if (!modes.empty() && modes.size() != 5) n.value.Member("modes").Fail("five tile modes");
    for (size_t i = 0; i < 5; ++i) out.I32(modes.empty() ? 0 : modes[i].AsInt32());
  }
  // An embedded sequence: a word that is not read, then one sequence record.
  for (const NineSlice& q : sequences) {
    out.PatchU32(q.at, static_cast<uint32_t>(out.Position()));
    out.U32(0);
    WriteSequenceRecord(ctx, q.value);
  }
  ctx.finishers.push_back([patches](WriterContext& c) {
    for (const auto& [p, where] : *patches) c.out.PatchU32(p.at, PageEntryOffset(c.out, p.entry, where));
  });
}
