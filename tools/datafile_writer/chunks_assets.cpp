// Asset chunks: OBJT object records with their event lists, ROOM records with their
// background, view, instance and tile lists, TMLN timelines, PATH paths and TAGS asset tags.
#include <cstring>

#include "tools/datafile_writer/writer_context.h"

namespace {

constexpr int kEventTypes = 15;

struct NamedNumber { const char* name; int32_t value; };
constexpr NamedNumber kEventTypeNames[] = {
    {"create", 0},   {"destroy", 1},   {"alarm", 2},     {"step", 3},        {"collision", 4},
    {"keyboard", 5}, {"mouse", 6},     {"other", 7},     {"draw", 8},        {"keypress", 9},
    {"keyrelease", 10}, {"cleanup", 12}, {"gesture", 13}, {"precreate", 14},
};
constexpr NamedNumber kAssetKindNames[] = {
    {"object", 0},  {"sprite", 1},    {"sound", 2},     {"room", 3},      {"background", 4},
    {"path", 5},    {"script", 6},    {"font", 7},      {"timeline", 8},  {"tileset", 9},
    {"shader", 10}, {"sequence", 11}, {"animcurve", 12}, {"particlesystem", 13},
};

template <size_t N>
int32_t NumberOrName(const JsonValue& v, const NamedNumber (&names)[N], int32_t min, int32_t max) {
  if (v.IsNull()) v.Fail("missing");
  if (v.IsString()) {
    std::string s = v.AsString();
    for (const NamedNumber& n : names)
      if (s == n.name) return n.value;
    v.Fail("unknown name \"" + s + "\"");
  }
  return static_cast<int32_t>(v.AsInt(min, max));
}

uint32_t Flag(const JsonValue& owner, const char* key, bool def) { return owner.Bool(key, def) ? 1 : 0; }

}  // namespace

void Chunk_OBJT(WriterContext& ctx, const JsonValue& objects) {
  ByteWriter& out = ctx.out;
  WritePointerList(ctx, objects.AsArray(), [&](const JsonValue& o, size_t) {
    o.RequireObject({"name", "sprite", "visible", "managed", "solid", "depth", "persistent", "parent",
                     "mask", "physics", "events"});
    JsonValue p = o.Member("physics");
    if (!p.IsNull())
      p.RequireObject({"enabled", "sensor", "shape", "density", "restitution", "group", "linear_damping",
                       "angular_damping", "friction", "awake", "kinematic", "points"});
    if (!p.IsNull() && ctx.bytecodeVersion < 6) p.Fail("objects have physics from bytecode version 6");
    ctx.StringRefOrZero(o.Member("name"));
    out.U32(o.Word("sprite", 0xFFFFFFFFu));
    out.U32(Flag(o, "visible", true));
    out.U32(Flag(o, "managed", false));
    out.U32(Flag(o, "solid", false));
    out.I32(o.Int32("depth", 0));
    out.U32(Flag(o, "persistent", false));
    out.I32(ctx.Index(o.Member("parent"), ctx.objectByName, "object", true));
    out.I32(o.Int32("mask", -1));
    if (ctx.bytecodeVersion >= 6) {
      std::vector<JsonValue> points = p.Array("points");
      out.U32(Flag(p, "enabled", false));
      out.U32(Flag(p, "sensor", false));
      out.I32(p.Int32("shape", 1));
      out.F32(static_cast<float>(p.Number("density", 0.5)));
      out.F32(static_cast<float>(p.Number("restitution", 0.1)));
      out.I32(p.Int32("group", 0));
      out.F32(static_cast<float>(p.Number("linear_damping", 0.1)));
      out.F32(static_cast<float>(p.Number("angular_damping", 0.1)));
      out.U32(static_cast<uint32_t>(points.size()));
      if (ctx.bytecodeVersion >= 9) {
        out.F32(static_cast<float>(p.Number("friction", 0.2)));
        out.U32(Flag(p, "awake", true));
        out.U32(Flag(p, "kinematic", false));
      } else {
        for (const char* key : {"friction", "awake", "kinematic"})
          if (p.Has(key)) p.Member(key).Fail("objects have it from bytecode version 9");
      }
      for (const JsonValue& pt : points) {
        std::vector<JsonValue> xy = pt.AsArray();
        if (xy.size() != 2) pt.Fail("expected [x, y]");
        out.F32(static_cast<float>(xy[0].AsNumber()));
        out.F32(static_cast<float>(xy[1].AsNumber()));
      }
    }
    // Event list: position i holds the events of type i.
    std::vector<std::vector<JsonValue>> byType(kEventTypes);
    for (const JsonValue& e : o.Array("events")) {
      e.RequireObject({"type", "subtype", "code"});
      byType[NumberOrName(e.Member("type"), kEventTypeNames, 0, kEventTypes - 1)].push_back(e);
    }
    out.U32(kEventTypes);
    size_t typeTable = out.Position();
    out.Zeros(4 * kEventTypes);
    for (int t = 0; t < kEventTypes; ++t) {
      out.PatchU32(typeTable + 4 * t, static_cast<uint32_t>(out.Position()));
      WritePointerList(ctx, byType[t], [&](const JsonValue& e, size_t) {
        JsonValue sub = e.Member("subtype");
        if (t == 4 && sub.IsString()) out.I32(ctx.Index(sub, ctx.objectByName, "object", false));
        else out.I32(sub.IsNull() ? 0 : static_cast<int32_t>(sub.AsInt(0, INT32_MAX)));
        WriteActionList(ctx, ctx.CodeIndex(e.Member("code"), false));
      });
    }
  });
}

void Chunk_ROOM(WriterContext& ctx, const JsonValue& rooms) {
  ByteWriter& out = ctx.out;
  uint32_t nextInstanceId = ctx.nextAutoInstanceId;
  WritePointerList(ctx, rooms.AsArray(), [&](const JsonValue& r, size_t) {
    r.RequireObject({"name", "caption", "width", "height", "speed", "persistent", "colour", "show_colour",
                     "creation_code", "views_enabled", "clear_view_backgrounds", "keep_display_buffer",
                     "record_version", "backgrounds", "views", "instances", "tiles", "physics",
                     "sequences", "layers"});
    JsonValue phys = r.Member("physics");
    if (!phys.IsNull()) phys.RequireObject({"enabled", "gravity_x", "gravity_y", "pixels_to_metres"});
    ctx.StringRef(r.RequireString("name"));
    ctx.StringRefOrZero(r.Member("caption"));
    out.I32(r.Int32("width", 640));
    out.I32(r.Int32("height", 480));
    out.I32(r.Int32("speed", 30));
    out.U32(Flag(r, "persistent", false));
    out.U32(r.Word("colour", 0));
    out.U32(Flag(r, "show_colour", true));
    out.I32(ctx.CodeIndex(r.Member("creation_code"), true));
    out.U16(static_cast<uint16_t>(Flag(r, "views_enabled", false) | Flag(r, "clear_view_backgrounds", false) << 1 |
                                  Flag(r, "keep_display_buffer", false) << 2));
    JsonValue rv = r.Member("record_version");
    // Layers need a record that reaches its layer list.
    int32_t recordVersion = rv.IsNull() ? (r.Has("layers") ? 3 : 1) : static_cast<int32_t>(rv.AsInt(0, INT16_MAX));
    out.U16(static_cast<uint16_t>(recordVersion));
    size_t lists = out.Placeholder();
    out.Zeros(12);
    out.U32(Flag(phys, "enabled", false));
    out.Zeros(16);
    out.F32(static_cast<float>(phys.Number("gravity_x", 0.0)));
    out.F32(static_cast<float>(phys.Number("gravity_y", 10.0)));
    out.F32(static_cast<float>(phys.Number("pixels_to_metres", 0.1)));
    size_t layersField = out.Placeholder();
    size_t sequencesField = out.Placeholder();

    std::vector<JsonValue> backgrounds = r.Array("backgrounds"), views = r.Array("views");
    if (backgrounds.size() > 8) r.Member("backgrounds").Fail("a room has 8 background slots");
    if (views.size() > 8) r.Member("views").Fail("a room has 8 view slots");
    out.PatchU32(lists, static_cast<uint32_t>(out.Position()));
    WritePointerList(ctx, backgrounds, [&](const JsonValue& b, size_t) {
      b.RequireObject({"visible", "foreground", "background", "x", "y", "tile_x", "tile_y", "speed_x",
                       "speed_y", "stretch"});
      out.U32(Flag(b, "visible", true));
      out.U32(Flag(b, "foreground", false));
      out.I32(b.Int32("background", -1));
      out.I32(b.Int32("x", 0));
      out.I32(b.Int32("y", 0));
      out.U32(Flag(b, "tile_x", true));
      out.U32(Flag(b, "tile_y", true));
      out.I32(b.Int32("speed_x", 0));
      out.I32(b.Int32("speed_y", 0));
      out.U32(Flag(b, "stretch", false));
    });
    out.PatchU32(lists + 4, static_cast<uint32_t>(out.Position()));
    WritePointerList(ctx, views, [&](const JsonValue& v, size_t) {
      v.RequireObject({"visible", "x", "y", "width", "height", "port_x", "port_y", "port_width",
                       "port_height", "border_x", "border_y", "speed_x", "speed_y", "follow"});
      out.U32(Flag(v, "visible", true));
      out.I32(v.Int32("x", 0));
      out.I32(v.Int32("y", 0));
      out.I32(v.Int32("width", 640));
      out.I32(v.Int32("height", 480));
      out.I32(v.Int32("port_x", 0));
      out.I32(v.Int32("port_y", 0));
      out.I32(v.Int32("port_width", v.Int32("width", 640)));
      out.I32(v.Int32("port_height", v.Int32("height", 480)));
      out.I32(v.Int32("border_x", 32));
      out.I32(v.Int32("border_y", 32));
      out.I32(v.Int32("speed_x", -1));
      out.I32(v.Int32("speed_y", -1));
      out.I32(ctx.Index(v.Member("follow"), ctx.objectByName, "object", true));
    });
    out.PatchU32(lists + 8, static_cast<uint32_t>(out.Position()));
    WritePointerList(ctx, r.Array("instances"), [&](const JsonValue& in, size_t) {
      in.RequireObject({"x", "y", "object", "id", "creation_code", "scale_x", "scale_y", "image_speed",
                        "image_index", "colour", "rotation", "pre_create_code"});
      out.I32(in.Int32("x", 0));
      out.I32(in.Int32("y", 0));
      // -1 is a record that makes no instance; a missing object is still an error.
      out.I32(ctx.Index(in.Member("object"), ctx.objectByName, "object", in.Has("object")));
      out.U32(in.Has("id") ? in.Member("id").AsU32() : nextInstanceId++);
      out.I32(ctx.CodeIndex(in.Member("creation_code"), true));
      out.F32(static_cast<float>(in.Number("scale_x", 1.0)));
      out.F32(static_cast<float>(in.Number("scale_y", 1.0)));
      out.F32(static_cast<float>(in.Number("image_speed", 1.0)));
      out.I32(in.Int32("image_index", 0));
      out.U32(in.Word("colour", 0xFFFFFFFFu));
      out.F32(static_cast<float>(in.Number("rotation", 0.0)));
      out.I32(ctx.CodeIndex(in.Member("pre_create_code"), true));
    });
    out.PatchU32(lists + 12, static_cast<uint32_t>(out.Position()));
    WritePointerList(ctx, r.Array("tiles"), [&](const JsonValue& t, size_t) {
      t.RequireObject({"x", "y", "background", "source_x", "source_y", "width", "height", "depth", "id",
                       "scale_x", "scale_y", "colour"});
      out.I32(t.Int32("x", 0));
      out.I32(t.Int32("y", 0));
      out.I32(t.Int32("background", 0));
      out.I32(t.Int32("source_x", 0));
      out.I32(t.Int32("source_y", 0));
      out.I32(t.Int32("width", 16));
      out.I32(t.Int32("height", 16));
      out.I32(t.Int32("depth", 1000000));
      JsonValue id = t.Member("id");
      if (id.IsNull()) id.Fail("missing (tiles take no automatic id)");
      out.U32(id.AsU32());
      out.F32(static_cast<float>(t.Number("scale_x", 1.0)));
      out.F32(static_cast<float>(t.Number("scale_y", 1.0)));
      out.U32(t.Word("colour", 0xFFFFFFFFu));
    });
    JsonValue layers = r.Member("layers");
    if (!layers.IsNull()) {
      out.PatchU32(layersField, static_cast<uint32_t>(out.Position()));
      WriteRoomLayers(ctx, layers);
    }
    JsonValue seq = r.Member("sequences");
    if (!seq.IsNull()) {
      std::vector<JsonValue> ids = seq.AsArray();
      out.PatchU32(sequencesField, static_cast<uint32_t>(out.Position()));
      out.U32(static_cast<uint32_t>(ids.size()));
      for (const JsonValue& s : ids) out.I32(s.AsInt32());
    }
  });
}

void Chunk_TMLN(WriterContext& ctx, const JsonValue& timelines) {
  ByteWriter& out = ctx.out;
  WritePointerList(ctx, timelines.AsArray(), [&](const JsonValue& t, size_t) {
    t.RequireObject({"name", "moments"});
    std::vector<JsonValue> moments = t.Array("moments");
    ctx.StringRef(t.RequireString("name"));
    out.U32(static_cast<uint32_t>(moments.size()));
    size_t table = out.Position();
    std::vector<int32_t> codes;
    for (const JsonValue& m : moments) {
      m.RequireObject({"time", "code"});
      JsonValue time = m.Member("time");
      if (time.IsNull()) time.Fail("missing");
      out.I32(time.AsInt32());
      out.U32(0);
      codes.push_back(ctx.CodeIndex(m.Member("code"), false));
    }
    for (size_t i = 0; i < moments.size(); ++i) {
      out.PatchU32(table + 8 * i + 4, static_cast<uint32_t>(out.Position()));
      WriteActionList(ctx, codes[i]);
    }
  });
}

void Chunk_PATH(WriterContext& ctx, const JsonValue& paths) {
  ByteWriter& out = ctx.out;
  WritePointerList(ctx, paths.AsArray(), [&](const JsonValue& p, size_t) {
    p.RequireObject({"name", "kind", "closed", "precision", "points"});
    std::vector<JsonValue> points = p.Array("points");
    ctx.StringRefOrZero(p.Member("name"));
    out.I32(p.Int32("kind", 0));
    out.U32(Flag(p, "closed", true));
    out.I32(p.Int32("precision", 4));
    out.U32(static_cast<uint32_t>(points.size()));
    for (const JsonValue& q : points) {  // [x, y] or [x, y, speed]
      std::vector<JsonValue> xys = q.AsArray();
      if (xys.size() < 2 || xys.size() > 3) q.Fail("a point is [x, y] or [x, y, speed]");
      out.F32(static_cast<float>(xys[0].AsNumber()));
      out.F32(static_cast<float>(xys[1].AsNumber()));
      out.F32(static_cast<float>(xys.size() == 3 ? xys[2].AsNumber() : 100.0));
    }
  });
}

void Chunk_ACRV(WriterContext& ctx, const JsonValue& curves) {
  ByteWriter& out = ctx.out;
  out.U32(1);  // version word
  WritePointerList(ctx, curves.AsArray(), [&](const JsonValue& c, size_t) {
    c.RequireObject({"name", "channels"});
    std::vector<JsonValue> channels = c.Array("channels");
    ctx.StringRefOrZero(c.Member("name"));
    out.U32(0);
    out.I32(static_cast<int32_t>(channels.size()));
    for (const JsonValue& ch : channels) {
      ch.RequireObject({"name", "type", "iterations", "points"});
      std::vector<JsonValue> points = ch.Array("points");
      ctx.StringRefOrZero(ch.Member("name"));
      out.I32(ch.Int32("type", 0));
      out.I32(ch.Int32("iterations", 16));
      out.I32(static_cast<int32_t>(points.size()));
      for (const JsonValue& q : points) {
        std::vector<JsonValue> v = q.AsArray();
        if (v.size() != 2 && v.size() != 6) q.Fail("a curve point is [posx, value] or six numbers with the handles");
        for (size_t i = 0; i < 6; ++i) out.F32(i < v.size() ? static_cast<float>(v[i].AsNumber()) : 0.0f);
      }
    }
  });
}

void Chunk_TAGS(WriterContext& ctx, const JsonValue& tags) {
  tags.RequireObject({"version", "tags", "assets"});
  ByteWriter& out = ctx.out;
  // Every tag an asset carries is listed, after the ones named explicitly.
  std::vector<std::string> all;
  auto note = [&](const std::string& tag) {
    for (const std::string& t : all)
      if (t == tag) return;
    all.push_back(tag);
  };
  for (const JsonValue& t : tags.Array("tags")) note(t.AsString());
  std::vector<JsonValue> assets = tags.Array("assets");
  for (const JsonValue& a : assets) {
    a.RequireObject({"type", "index", "key", "tags"});
    for (const JsonValue& t : a.Array("tags")) note(t.AsString());
  }
  out.U32(tags.U32("version", 1));
  out.U32(static_cast<uint32_t>(all.size()));
  for (const std::string& t : all) ctx.StringRef(t);
  WritePointerList(ctx, assets, [&](const JsonValue& a, size_t) {
    uint32_t key;
    if (a.Has("key")) {
      if (a.Has("type") || a.Has("index")) a.Member("key").Fail("give either a key or a type and an index");
      key = a.Member("key").AsWord();
    } else {
      int32_t kind = NumberOrName(a.Member("type"), kAssetKindNames, 0, 127);
      JsonValue indexValue = a.Member("index");
      int32_t index;
      if (indexValue.IsString()) {
        const std::unordered_map<std::string, int32_t>* names =
            kind == 0 ? &ctx.objectByName : kind == 3 ? &ctx.roomByName : kind == 6 ? &ctx.scriptByName
                                                      : kind == 8 ? &ctx.timelineByName : nullptr;
        if (!names) indexValue.Fail("assets of this kind are named by index only");
        index = ctx.Index(indexValue, *names, "asset", false);
      } else {
        if (indexValue.IsNull()) indexValue.Fail("missing");
        index = static_cast<int32_t>(indexValue.AsInt(0, 0xFFFFFF));
      }
      key = static_cast<uint32_t>(kind) << 24 | (static_cast<uint32_t>(index) & 0xFFFFFF);
    }
    std::vector<JsonValue> list = a.Array("tags");
    out.U32(key);
    out.U32(static_cast<uint32_t>(list.size()));
    for (const JsonValue& t : list) ctx.StringRef(t.AsString());
  });
}

void Chunk_LANG(WriterContext& ctx, const JsonValue& lang) {
  lang.RequireObject({"entries", "languages"});
  ByteWriter& out = ctx.out;
  std::vector<JsonValue> entries = lang.Array("entries");
  std::vector<JsonValue> languages = lang.Array("languages");
  out.U32(1);
  out.U32(static_cast<uint32_t>(languages.size()));
  out.U32(static_cast<uint32_t>(entries.size()));
  for (const JsonValue& e : entries) ctx.StringRefOrZero(e);
  for (const JsonValue& l : languages) {
    l.RequireObject({"name", "region", "texts"});
    std::vector<JsonValue> texts = l.Array("texts");
    if (texts.size() != entries.size()) l.Member("texts").Fail("needs one text (or null) per entry");
    ctx.StringRefOrZero(l.Member("name"));
    ctx.StringRefOrZero(l.Member("region"));
    for (const JsonValue& t : texts) ctx.StringRefOrZero(t);
  }
}

// Texture pages: 28-byte records, then the image blobs (4-aligned) the records point at. A page
// gives its blob as bytes, or as "raw" {width, height, texels (RGBA words)} to make a "RAW " blob.
void Chunk_TXTR(WriterContext& ctx, const JsonValue& pages) {
  ByteWriter& out = ctx.out;
  std::vector<JsonValue> items = pages.AsArray();
  std::vector<std::vector<uint8_t>> blobs(items.size());
  std::vector<size_t> blobWord(items.size());
  WritePointerList(ctx, items, [&](const JsonValue& p, size_t i) {
    p.RequireObject({"flags", "mips", "width", "height", "group", "blob", "raw"});
    if (p.Has("raw")) {
      const JsonValue raw = p.Member("raw");
      raw.RequireObject({"width", "height", "format", "texels"});
      ByteWriter b;
      b.U32(0x20574152);
      b.U32(raw.U32("width", 0));
      b.U32(raw.U32("height", 0));
      b.U32(raw.U32("format", 0));
      for (const JsonValue& t : raw.Array("texels")) b.U32(t.AsWord());
      blobs[i] = b.Take();
    } else if (p.Has("blob")) {
      blobs[i] = ReadBytes(p.Member("blob"));
    }
    out.U32(p.U32("flags", 0));
    out.U32(p.U32("mips", 0));
    out.U32(static_cast<uint32_t>(blobs[i].size()));
    out.U32(p.U32("width", 1));
    out.U32(p.U32("height", 1));
    out.I32(p.Int32("group", 0));
    blobWord[i] = out.Placeholder();
  });
  for (size_t i = 0; i < items.size(); ++i) {
    if (blobs[i].empty()) continue;
    while (out.Position() % 4) out.U8(0);
    out.PatchU32(blobWord[i], static_cast<uint32_t>(out.Position()));
    out.Raw(blobs[i].data(), blobs[i].size());
  }
}

// Page entries: eleven 16-bit fields each; sizes default to the source rectangle's.
void Chunk_TPAG(WriterContext& ctx, const JsonValue& entries) {
  ByteWriter& out = ctx.out;
  WritePointerList(ctx, entries.AsArray(), [&](const JsonValue& e, size_t) {
    e.RequireObject({"x", "y", "w", "h", "target_x", "target_y", "target_w", "target_h", "frame_w", "frame_h",
                     "page"});
    const int32_t w = e.Int32("w", 1), h = e.Int32("h", 1);
    const int32_t tw = e.Int32("target_w", w), th = e.Int32("target_h", h);
    for (int32_t v : {e.Int32("x", 0), e.Int32("y", 0), w, h, e.Int32("target_x", 0), e.Int32("target_y", 0), tw,
                      th, e.Int32("frame_w", tw), e.Int32("frame_h", th), e.Int32("page", 0)}) {
      if (v < INT16_MIN || v > INT16_MAX) e.Fail("a page-entry field must fit 16 bits");
      out.U16(static_cast<uint16_t>(v));
    }
  });
}
