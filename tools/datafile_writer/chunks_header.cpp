// Header, options, feature and string chunks: GEN8, OPTN, FEAT and STRG.
#include <cstring>

#include "tools/datafile_writer/writer_context.h"

namespace {

// Where GEN8 puts the room-order count for each bytecode version; the fields at and past it
// do not exist in that version.
size_t RoomOrderAt(int version) {
  if (version < 8) return 44;
  if (version < 10) return 100;
  if (version == 10) return 104;
  if (version == 11) return 112;
  if (version == 12) return 120;
  if (version == 13) return 124;
  return 128;
}

// The option bits that a fresh OPTN chunk of the new layout carries when the description
// gives none: show cursor, bit 9, bits 10-14, 16, 18 and the array behaviour bit 29.
constexpr uint64_t kDefaultOptionBits = (1ull << 4) | (1ull << 9) | (0x1Full << 10) | (1ull << 16) |
                                        (1ull << 18) | (1ull << 29);

struct NamedOption { const char* key; int bit; size_t oldOffset; };
constexpr NamedOption kNamedOptions[] = {
    {"full_screen", 0, 0},        {"audio", 2, 8},
    {"show_cursor", 4, 16},       {"freeze_when_inactive", 15, 88},
    {"errors_fatal", 21, 128},
};

void WriteConstants(WriterContext& ctx, const JsonValue& options) {
  std::vector<JsonValue> constants = options.Array("constants");
  ctx.out.U32(static_cast<uint32_t>(constants.size()));
  for (const JsonValue& c : constants) {
    c.RequireObject({"name", "value"});
    ctx.StringRef(c.RequireString("name"));
    ctx.StringRef(c.RequireString("value"));
  }
}

}  // namespace

void Chunk_GEN8(WriterContext& ctx, const JsonValue& root) {
  JsonValue h = root.Member("header");
  if (!h.IsNull())
    h.RequireObject({"bytecode_version", "quiet", "config", "last_instance_id", "last_tile_id",
                     "game_id", "name", "major_version", "window_width", "window_height",
                     "window_flags", "display_name", "feature_bits", "room_order", "game_speed"});
  ByteWriter& out = ctx.out;
  size_t base = out.Position();
  size_t limit = RoomOrderAt(ctx.bytecodeVersion);
  // A field this version's header does not hold would be dropped silently: refuse it.
  struct Field { const char* key; size_t at; };
  for (const Field& f : {Field{"major_version", 44}, Field{"window_width", 60}, Field{"window_height", 64},
                         Field{"window_flags", 68}, Field{"display_name", 100}, Field{"feature_bits", 112}}) {
    if (f.at >= limit && h.Has(f.key))
      h.Member(f.key).Fail("the header of bytecode version " + std::to_string(ctx.bytecodeVersion) +
                           " has no such field");
  }

  out.U8(h.Bool("quiet", false) ? 1 : 0);
  out.U8(static_cast<uint8_t>(ctx.bytecodeVersion));
  out.U16(0);
  out.U32(0);
  ctx.StringRefOrZero(h.Member("config"));
  out.U32(h.U32("last_instance_id", ctx.lastInstanceId));
  out.U32(h.U32("last_tile_id", ctx.lastTileId));
  out.U32(h.U32("game_id", 0));
  out.Zeros(16);
  ctx.StringRef(h.String("name", "game"));
  if (limit > 44) {
    out.U32(h.U32("major_version", 2));
    out.Zeros(12);
    out.U32(h.U32("window_width", 640));
    out.U32(h.U32("window_height", 480));
    out.U32(h.Word("window_flags", 0));
    out.Zeros(28);
  }
  if (limit > 100) ctx.StringRef(h.String("display_name", h.String("name", "game")));
  if (limit > 104) out.U64(0);
  if (limit > 112) {
    JsonValue f = h.Member("feature_bits");
    out.U64(f.IsNull() ? 0 : static_cast<uint64_t>(f.AsInt(INT64_MIN, INT64_MAX)));
  }
  if (limit > 120) out.U32(0);
  if (limit > 124) out.U32(0);
  if (out.Position() - base != limit) h.Fail("internal: header size mismatch");

  std::vector<int32_t> order;
  JsonValue orderValue = h.Member("room_order");
  if (!orderValue.IsNull()) {
    for (const JsonValue& r : orderValue.AsArray()) order.push_back(ctx.Index(r, ctx.roomByName, "room", false));
  } else {
    std::vector<JsonValue> rooms = root.Array("rooms");
    for (size_t i = 0; i < rooms.size(); ++i)
      if (!rooms[i].IsNull()) order.push_back(static_cast<int32_t>(i));
  }
  out.U32(static_cast<uint32_t>(order.size()));
  for (int32_t r : order) out.I32(r);
  out.Zeros(40);
  out.F32(static_cast<float>(h.Number("game_speed", 60.0)));
}

void Chunk_OPTN(WriterContext& ctx, const JsonValue& o) {
  o.RequireObject({"layout", "version", "bits", "full_screen", "audio", "show_cursor",
                   "freeze_when_inactive", "errors_fatal", "window_colour", "constants"});
  ByteWriter& out = ctx.out;
  std::string layout = o.String("layout", "new");
  if (layout == "new") {
    uint64_t bits = kDefaultOptionBits;
    JsonValue b = o.Member("bits");
    if (!b.IsNull()) bits = static_cast<uint64_t>(b.AsInt(0, INT64_MAX));
    for (const NamedOption& n : kNamedOptions) {
      JsonValue v = o.Member(n.key);
      if (v.IsNull()) continue;
      if (v.AsBool()) bits |= 1ull << n.bit;
      else bits &= ~(1ull << n.bit);
    }
    out.I32(-1);
    out.I32(o.Int32("version", 2));
    out.U64(bits);
    out.I32(100);
    out.U32(o.Word("window_colour", 0));
    out.Zeros(52 - 24);
    out.U32(0);
    out.I32(0);
    WriteConstants(ctx, o);
  } else if (layout == "old") {
    if (o.Has("bits")) o.Member("bits").Fail("only the new layout has option bits");
    if (o.Has("version")) o.Member("version").Fail("only the new layout has a version");
    size_t base = out.Position();
    out.Zeros(140);
    for (const NamedOption& n : kNamedOptions) {
      bool def = n.bit == 4;  // the cursor shows unless told otherwise
      out.PatchU32(base + n.oldOffset, o.Bool(n.key, def) ? 1 : 0);
    }
    out.PatchU32(base + 32, o.Word("window_colour", 0));
    out.PatchU32(base + 60, 1);  // the window procedure's flag, on by default as in the new layout
    WriteConstants(ctx, o);
  } else {
    o.Member("layout").Fail("expected \"new\" or \"old\"");
  }
}

void Chunk_FEAT(WriterContext& ctx, const JsonValue& features) {
  std::vector<JsonValue> list = features.AsArray();
  ctx.out.U32(static_cast<uint32_t>(list.size()));
  for (const JsonValue& f : list) ctx.StringRefOrZero(f);
}

void Chunk_STRG(WriterContext& ctx) {
  ByteWriter& out = ctx.out;
  out.U32(static_cast<uint32_t>(ctx.strings.size()));
  size_t table = out.Position();
  out.Zeros(4 * ctx.strings.size());
  ctx.stringTextAt.assign(ctx.strings.size(), 0);
  for (size_t i = 0; i < ctx.strings.size(); ++i) {
    const std::string& s = ctx.strings[i];
    out.PatchU32(table + 4 * i, static_cast<uint32_t>(out.Position()));
    out.U32(static_cast<uint32_t>(s.size()));
    ctx.stringTextAt[i] = static_cast<uint32_t>(out.Position());
    out.Raw(s.data(), s.size());
    out.U8(0);
  }
}
