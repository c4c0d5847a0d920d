// Texture groups (TGIN): version 1, the group records, then each record's four lists (pages,
// sprites, fonts, tilesets) as a count and its values; the embedded images (EMBI); and the effect
// descriptions (FEDS).
#include <memory>

#include "tools/datafile_writer/writer_context.h"

void Chunk_TGIN(WriterContext& ctx, const JsonValue& groups) {
  ByteWriter& out = ctx.out;
  out.U32(1);
  std::vector<JsonValue> items = groups.AsArray();
  struct Lists { size_t at[4]; };
  std::vector<Lists> lists(items.size());
  WritePointerList(ctx, items, [&](const JsonValue& g, size_t i) {
    g.RequireObject({"name", "directory", "extension", "load_type", "pages", "sprites", "fonts", "tilesets"});
    ctx.StringRefOrZero(g.Member("name"));
    ctx.StringRefOrZero(g.Member("directory"));
    ctx.StringRefOrZero(g.Member("extension"));
    out.I32(g.Int32("load_type", 0));
    for (size_t& at : lists[i].at) at = out.Placeholder();
  });
  const char* keys[4] = {"pages", "sprites", "fonts", "tilesets"};
  for (size_t i = 0; i < items.size(); ++i) {
    for (int k = 0; k < 4; ++k) {
      std::vector<JsonValue> values = items[i].Array(keys[k]);
      out.PatchU32(lists[i].at[k], static_cast<uint32_t>(out.Position()));
      out.U32(static_cast<uint32_t>(values.size()));
      for (const JsonValue& v : values) out.I32(v.AsInt32());
    }
  }
}

// Effect descriptions (FEDS): a word the reader skips, then records {name, description text}.
void Chunk_FEDS(WriterContext& ctx, const JsonValue& effects) {
  ByteWriter& out = ctx.out;
  out.U32(0);
  WritePointerList(ctx, effects.AsArray(), [&](const JsonValue& e, size_t) {
    e.RequireObject({"name", "text"});
    ctx.StringRef(e.RequireString("name"));
    ctx.StringRef(e.RequireString("text"));
  });
}

// Embedded images (EMBI): version 1, then {name, page entry} pairs; "entry" names an entry of
// "page_entries" by index, patched once TPAG is laid out.
void Chunk_EMBI(WriterContext& ctx, const JsonValue& images) {
  ByteWriter& out = ctx.out;
  out.U32(1);
  std::vector<JsonValue> items = images.AsArray();
  out.U32(static_cast<uint32_t>(items.size()));
  auto patches = std::make_shared<std::vector<std::pair<size_t, JsonValue>>>();
  for (const JsonValue& e : items) {
    e.RequireObject({"name", "entry"});
    ctx.StringRef(e.RequireString("name"));
    patches->push_back({out.Placeholder(), e.Member("entry")});
  }
  ctx.finishers.push_back([patches](WriterContext& c) {
    for (const auto& [at, entry] : *patches) c.out.PatchU32(at, PageEntryOffset(c.out, entry.AsInt32(), entry));
  });
}
