// The layer list of a ROOM record: layers with their effect properties and the element data of
// each layer type (background, instances, assets, tiles, effect).
#include "tools/datafile_writer/writer_context.h"

namespace {

struct NamedType { const char* name; int32_t value; };
constexpr NamedType kLayerTypes[] = {
    {"background", 1}, {"instances", 2}, {"assets", 3}, {"tiles", 4}, {"effect", 6},
};
constexpr NamedType kPropertyKinds[] = {{"number", 0}, {"colour", 1}, {"sampler", 2}};

template <size_t N>
int32_t TypeOf(const JsonValue& v, const NamedType (&names)[N]) {
  if (v.IsNull()) v.Fail("missing");
  if (v.IsString()) {
    const std::string s = v.AsString();
    for (const NamedType& n : names)
      if (s == n.name) return n.value;
    v.Fail("unknown name \"" + s + "\"");
  }
  return v.AsInt32();  // any other number: a layer kind the runner does not know
}

uint32_t Flag(const JsonValue& owner, const char* key, bool def) { return owner.Bool(key, def) ? 1 : 0; }
float Real(const JsonValue& owner, const char* key, double def) { return static_cast<float>(owner.Number(key, def)); }

void WriteBackground(WriterContext& ctx, const JsonValue& b) {
  ByteWriter& out = ctx.out;
  b.RequireObject({"visible", "foreground", "sprite", "htiled", "vtiled", "stretch", "colour", "image_index",
                   "image_speed", "speed_type"});
  out.U32(Flag(b, "visible", true));
  out.U32(Flag(b, "foreground", false));
  out.I32(b.Int32("sprite", -1));
  out.U32(Flag(b, "htiled", false));
  out.U32(Flag(b, "vtiled", false));
  out.U32(Flag(b, "stretch", false));
  out.U32(b.Word("colour", 0xFFFFFFFFu));
  out.F32(Real(b, "image_index", 0.0));
  out.F32(Real(b, "image_speed", 1.0));
  out.I32(b.Int32("speed_type", 0));
}

void WriteAssets(WriterContext& ctx, const JsonValue& a) {
  ByteWriter& out = ctx.out;
  a.RequireObject({"tiles", "sprites", "sequences", "particles"});
  const size_t lists = out.Position();
  out.Zeros(16);
  out.PatchU32(lists, static_cast<uint32_t>(out.Position()));
  WritePointerList(ctx, a.Array("tiles"), [&](const JsonValue& t, size_t) {
    t.RequireObject({"x", "y", "sprite", "left", "top", "width", "height", "depth", "id", "scale_x", "scale_y",
                     "colour"});
    out.I32(t.Int32("x", 0));
    out.I32(t.Int32("y", 0));
    out.I32(t.Int32("sprite", -1));
    out.I32(t.Int32("left", 0));
    out.I32(t.Int32("top", 0));
    out.I32(t.Int32("width", 16));
    out.I32(t.Int32("height", 16));
    out.I32(t.Int32("depth", 0));
    out.I32(t.Int32("id", 0));
    out.F32(Real(t, "scale_x", 1.0));
    out.F32(Real(t, "scale_y", 1.0));
    out.U32(t.Word("colour", 0xFFFFFFFFu));
  });
  out.PatchU32(lists + 4, static_cast<uint32_t>(out.Position()));
  WritePointerList(ctx, a.Array("sprites"), [&](const JsonValue& s, size_t) {
    s.RequireObject({"name", "sprite", "x", "y", "scale_x", "scale_y", "colour", "image_speed", "speed_type",
                     "image_index", "angle"});
    ctx.StringRefOrZero(s.Member("name"));
    out.I32(s.Int32("sprite", -1));
    out.I32(s.Int32("x", 0));
    out.I32(s.Int32("y", 0));
    out.F32(Real(s, "scale_x", 1.0));
    out.F32(Real(s, "scale_y", 1.0));
    out.U32(s.Word("colour", 0xFFFFFFFFu));
    out.F32(Real(s, "image_speed", 1.0));
    out.I32(s.Int32("speed_type", 0));
    out.F32(Real(s, "image_index", 0.0));
    out.F32(Real(s, "angle", 0.0));
  });
  out.PatchU32(lists + 8, static_cast<uint32_t>(out.Position()));
  WritePointerList(ctx, a.Array("sequences"), [&](const JsonValue& s, size_t) {
    s.RequireObject({"name", "sequence", "x", "y", "scale_x", "scale_y", "colour", "speed_scale", "speed_type",
                     "head_position", "angle"});
    ctx.StringRefOrZero(s.Member("name"));
    out.I32(s.Int32("sequence", -1));
    out.I32(s.Int32("x", 0));
    out.I32(s.Int32("y", 0));
    out.F32(Real(s, "scale_x", 1.0));
    out.F32(Real(s, "scale_y", 1.0));
    out.U32(s.Word("colour", 0xFFFFFFFFu));
    out.F32(Real(s, "speed_scale", 1.0));
    out.I32(s.Int32("speed_type", 0));
    out.F32(Real(s, "head_position", 0.0));
    out.F32(Real(s, "angle", 0.0));
  });
  out.PatchU32(lists + 12, static_cast<uint32_t>(out.Position()));
  WritePointerList(ctx, a.Array("particles"), [&](const JsonValue& p, size_t) {
    p.RequireObject({"name", "system", "x", "y", "scale_x", "scale_y", "colour", "angle"});
    ctx.StringRefOrZero(p.Member("name"));
    out.I32(p.Int32("system", -1));
    out.I32(p.Int32("x", 0));
    out.I32(p.Int32("y", 0));
    out.F32(Real(p, "scale_x", 1.0));
    out.F32(Real(p, "scale_y", 1.0));
    out.U32(p.Word("colour", 0xFFFFFFFFu));
    out.F32(Real(p, "angle", 0.0));
  });
}

void WriteTiles(WriterContext& ctx, const JsonValue& t) {
  ByteWriter& out = ctx.out;
  t.RequireObject({"tileset", "width", "height", "cells"});
  const int32_t width = t.Int32("width", 0), height = t.Int32("height", 0);
  std::vector<JsonValue> cells = t.Array("cells");
  if (width < 0 || height < 0) t.Fail("a tile grid has no negative size");
  if (cells.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
    t.Member("cells").Fail("needs width x height cells");
  out.I32(t.Int32("tileset", -1));
  out.I32(width);
  out.I32(height);
  for (const JsonValue& c : cells) out.U32(c.AsWord());
}

}  // namespace

void WriteRoomLayers(WriterContext& ctx, const JsonValue& layers) {
  ByteWriter& out = ctx.out;
  WritePointerList(ctx, layers.AsArray(), [&](const JsonValue& l, size_t) {
    l.RequireObject({"name", "id", "type", "depth", "x", "y", "hspeed", "vspeed", "visible", "effect_enabled",
                     "effect", "background", "instances", "assets", "tiles"});
    const int32_t type = TypeOf(l.Member("type"), kLayerTypes);
    JsonValue effect = l.Member("effect");
    if (!effect.IsNull()) effect.RequireObject({"type", "properties"});
    std::vector<JsonValue> properties = effect.Array("properties");
    ctx.StringRefOrZero(l.Member("name"));
    out.I32(l.Int32("id", 0));
    out.I32(type);
    out.I32(l.Int32("depth", 0));
    out.F32(Real(l, "x", 0.0));
    out.F32(Real(l, "y", 0.0));
    out.F32(Real(l, "hspeed", 0.0));
    out.F32(Real(l, "vspeed", 0.0));
    out.U32(Flag(l, "visible", true));
    out.U32(Flag(l, "effect_enabled", true));
    if (effect.IsNull()) out.U32(0);
    else ctx.StringRef(effect.RequireString("type"));
    out.U32(static_cast<uint32_t>(properties.size()));
    for (const JsonValue& p : properties) {
      p.RequireObject({"kind", "name", "value"});
      out.I32(TypeOf(p.Member("kind"), kPropertyKinds));
      ctx.StringRef(p.RequireString("name"));
      ctx.StringRef(p.RequireString("value"));
    }
    switch (type) {
      case 1: WriteBackground(ctx, l.Member("background")); break;
      case 2: {
        std::vector<JsonValue> ids = l.Array("instances");
        out.U32(static_cast<uint32_t>(ids.size()));
        for (const JsonValue& id : ids) out.I32(id.AsInt32());
        break;
      }
      case 3: WriteAssets(ctx, l.Member("assets")); break;
      case 4: WriteTiles(ctx, l.Member("tiles")); break;
      default: break;
    }
  });
}
