// Vector bodies of SPRT records and ".kxs" files: the vector data block laid out from a
// readable description.
//
//   {"version" (6; 4 with "plain_header" writes the old one-word header), "jpeg_tables" (hex),
//    "items": [{"type": "shape", "id", "bounds": [4], "subshapes": [{"fills": [fill], "lines":
//               [colour], "meshes": [{"fill" (-1), "line" (-1), "fill_vertices": [x, y, ...],
//               "edges", "fill_triangles", "line_vertices", "line_triangles", "fill_fringe_edges",
//               "fill_fringe_offsets", "line_fringe_edges", "line_fringe_offsets"}]}]}
//              | {"type": "bitmap", "id", "kind", "width", "height", "page" (version 8 and up) or
//                 "data", "alpha", "palette" (hex)}
//              | {"type": number, "id"} (an empty item)],
//    "timeline": {"bounds": [left, right, top, bottom] in twips, "width", "height", "masks":
//                 [hex run bytes], "frames": [{"bounds", "objects": [{"draw" (1), "item",
//                 "depth", "clip_depth", "multiply": [r, g, b, a] (256 each), "add": [r, g, b, a],
//                 "matrix": [a, b, tx, c, d, ty]}]}]}}
// A fill is {"solid": colour}, {"gradient": {"kind", "page" (-1), "matrix", "stops": [[ratio,
// colour]]}}, {"bitmap": {"kind", "id", "matrix"}} or {"kind": number} (a style not drawn).
// Colours are 0xAABBGGRR words; coordinates are twips. Counts in "counts" of a mesh override
// the written ones (to describe broken data on purpose).
#include "tools/datafile_writer/datafile_writer.h"
#include "tools/datafile_writer/writer_context.h"

namespace {

void Matrix(ByteWriter& out, const JsonValue& m) {
  std::vector<JsonValue> v = m.IsNull() ? std::vector<JsonValue>{} : m.AsArray();
  if (!v.empty() && v.size() != 6) m.Fail("a matrix is [a, b, tx, c, d, ty]");
  const double identity[6] = {1, 0, 0, 0, 1, 0};
  for (size_t i = 0; i < 6; ++i) out.F32(static_cast<float>(v.empty() ? identity[i] : v[i].AsNumber()));
  for (float f : {0.0f, 0.0f, 1.0f}) out.F32(f);  // the third row is not read
}

void Padded(ByteWriter& out, const std::vector<uint8_t>& bytes) {
  out.Raw(bytes.data(), bytes.size());
  out.Zeros((4 - bytes.size() % 4) % 4);
}

void Fill(ByteWriter& out, const JsonValue& f, int32_t version) {
  f.RequireObject({"solid", "gradient", "bitmap", "kind"});
  if (f.Has("solid")) {
    out.I32(1);
    out.U32(f.Member("solid").AsWord());
  } else if (f.Has("gradient")) {
    const JsonValue g = f.Member("gradient");
    g.RequireObject({"kind", "page", "matrix", "stops"});
    out.I32(2);
    out.I32(g.Int32("kind", 0));
    if (version >= 8) out.I32(g.Int32("page", -1));
    Matrix(out, g.Member("matrix"));
    std::vector<JsonValue> stops = g.Array("stops");
    out.U32(static_cast<uint32_t>(stops.size()));
    for (const JsonValue& s : stops) {
      std::vector<JsonValue> pair = s.AsArray();
      if (pair.size() != 2) s.Fail("a stop is [ratio, colour]");
      out.I32(pair[0].AsInt32());
      out.U32(pair[1].AsWord());
    }
  } else if (f.Has("bitmap")) {
    const JsonValue b = f.Member("bitmap");
    b.RequireObject({"kind", "id", "matrix"});
    out.I32(3);
    out.I32(b.Int32("kind", 0));
    out.I32(b.Int32("id", 0));
    Matrix(out, b.Member("matrix"));
  } else {
    out.I32(f.Int32("kind", 0));
  }
}

void Mesh(ByteWriter& out, const JsonValue& m, int32_t version) {
  static const char* const kArrays[9] = {"fill_vertices",     "edges",           "fill_triangles",
                                         "line_vertices",     "line_triangles",  "fill_fringe_edges",
                                         "fill_fringe_offsets", "line_fringe_edges", "line_fringe_offsets"};
  static const int kPerItem[9] = {2, 2, 3, 2, 3, 2, 2, 2, 2};
  m.RequireObject({"fill", "line", "fill_vertices", "edges", "fill_triangles", "line_vertices", "line_triangles",
                   "fill_fringe_edges", "fill_fringe_offsets", "line_fringe_edges", "line_fringe_offsets",
                   "counts"});
  const int present = version >= 6 ? 9 : version >= 5 ? 7 : 5;
  std::vector<JsonValue> arrays[9];
  for (int i = 0; i < 9; ++i) {
    arrays[i] = m.Array(kArrays[i]);
    if (arrays[i].size() % kPerItem[i] != 0) m.Member(kArrays[i]).Fail("a whole number of entries");
    if (i >= present && !arrays[i].empty()) m.Member(kArrays[i]).Fail("not held by this format version");
  }
  std::vector<JsonValue> counts = m.Array("counts");
  out.I32(0);
  out.I32(m.Int32("fill", -1));
  out.I32(m.Int32("line", -1));
  for (int i = 0; i < present; ++i) {
    const auto n = static_cast<uint32_t>(arrays[i].size() / kPerItem[i]);
    out.U32(i < static_cast<int>(counts.size()) && !counts[i].IsNull() ? counts[i].AsWord() : n);
  }
  for (int i = 0; i < present; ++i) {
    const bool floats = i == 0 || i == 3 || i == 6 || i == 8;
    for (const JsonValue& v : arrays[i]) {
      if (floats) out.F32(static_cast<float>(v.AsNumber()));
      else out.U32(v.AsWord());
    }
  }
}

void Item(ByteWriter& out, const JsonValue& item, int32_t version) {
  const JsonValue type = item.Member("type");
  if (type.IsString() && type.AsString() == "shape") {
    item.RequireObject({"type", "id", "bounds", "subshapes"});
    out.I32(1);
    out.I32(item.Int32("id", 0));
    std::vector<JsonValue> bounds = item.Array("bounds");
    if (!bounds.empty() && bounds.size() != 4) item.Member("bounds").Fail("four bound words");
    for (size_t i = 0; i < 4; ++i) out.I32(bounds.empty() ? 0 : bounds[i].AsInt32());
    std::vector<JsonValue> subshapes = item.Array("subshapes");
    out.U32(static_cast<uint32_t>(subshapes.size()));
    for (const JsonValue& sub : subshapes) {
      sub.RequireObject({"fills", "lines", "meshes"});
      std::vector<JsonValue> fills = sub.Array("fills"), lines = sub.Array("lines"), meshes = sub.Array("meshes");
      out.U32(static_cast<uint32_t>(fills.size()));
      out.U32(static_cast<uint32_t>(lines.size()));
      out.U32(static_cast<uint32_t>(meshes.size()));
      for (const JsonValue& f : fills) Fill(out, f, version);
      for (const JsonValue& l : lines) out.U32(l.AsWord());
      for (const JsonValue& m : meshes) Mesh(out, m, version);
    }
    return;
  }
  if (type.IsString() && type.AsString() == "bitmap") {
    item.RequireObject({"type", "id", "kind", "width", "height", "page", "data", "alpha", "palette"});
    out.I32(2);
    out.I32(item.Int32("id", 0));
    out.I32(item.Int32("kind", 0));
    out.I32(item.Int32("width", 0));
    out.I32(item.Int32("height", 0));
    if (version >= 8) {
      out.I32(item.Int32("page", -1));
      return;
    }
    std::vector<uint8_t> data = ReadBytes(item.Member("data")), alpha = ReadBytes(item.Member("alpha")),
                         palette = ReadBytes(item.Member("palette"));
    out.U32(static_cast<uint32_t>(data.size()));
    out.U32(static_cast<uint32_t>(alpha.size()));
    out.U32(static_cast<uint32_t>(palette.size()));
    data.insert(data.end(), alpha.begin(), alpha.end());
    data.insert(data.end(), palette.begin(), palette.end());
    Padded(out, data);
    return;
  }
  item.RequireObject({"type", "id"});
  out.I32(type.AsInt32());
  out.I32(item.Int32("id", 0));
}

void Bounds(ByteWriter& out, const JsonValue& owner) {
  std::vector<JsonValue> b = owner.Array("bounds");
  if (!b.empty() && b.size() != 4) owner.Member("bounds").Fail("[left, right, top, bottom]");
  for (size_t i = 0; i < 4; ++i) out.F32(static_cast<float>(b.empty() ? 0.0 : b[i].AsNumber()));
}

}  // namespace

std::vector<uint8_t> VectorBody(const JsonValue& v, uint32_t* version) {
  v.RequireObject({"version", "plain_header", "jpeg_tables", "items", "timeline"});
  const int32_t V = v.Int32("version", 6);
  const bool plain = v.Bool("plain_header", false);
  if (plain && V != 4) v.Member("plain_header").Fail("the one-word header means version 4");
  *version = static_cast<uint32_t>(V);
  ByteWriter out;
  std::vector<uint8_t> tables = ReadBytes(v.Member("jpeg_tables"));
  if (plain) {
    out.U32(static_cast<uint32_t>(tables.size()));
  } else {
    out.U32(0x80000000u | static_cast<uint32_t>(tables.size()));
    out.I32(V);
  }
  Padded(out, tables);
  std::vector<JsonValue> items = v.Array("items");
  out.U32(static_cast<uint32_t>(items.size()));
  for (const JsonValue& item : items) Item(out, item, V);

  const JsonValue t = v.Member("timeline");
  if (!t.IsNull()) t.RequireObject({"bounds", "width", "height", "masks", "frames"});
  std::vector<JsonValue> frames = t.IsNull() ? std::vector<JsonValue>{} : t.Array("frames");
  std::vector<JsonValue> masks = t.IsNull() ? std::vector<JsonValue>{} : t.Array("masks");
  out.U32(0);
  out.U32(static_cast<uint32_t>(frames.size()));
  if (t.IsNull()) {
    for (int i = 0; i < 4; ++i) out.F32(0);
  } else {
    Bounds(out, t);
  }
  out.U32(static_cast<uint32_t>(masks.size()));
  out.I32(t.IsNull() ? 0 : t.Int32("width", 0));
  out.I32(t.IsNull() ? 0 : t.Int32("height", 0));
  for (const JsonValue& f : frames) {
    f.RequireObject({"bounds", "objects"});
    std::vector<JsonValue> objects = f.Array("objects");
    out.U32(static_cast<uint32_t>(objects.size()));
    Bounds(out, f);
    for (const JsonValue& o : objects) {
      o.RequireObject({"draw", "item", "depth", "clip_depth", "multiply", "add", "matrix"});
      out.I32(o.Int32("draw", 1));
      out.I32(o.Int32("item", 0));
      out.I32(o.Int32("depth", 0));
      out.I32(o.Int32("clip_depth", 0));
      // Stored blue, green, red, alpha.
      for (const char* key : {"multiply", "add"}) {
        std::vector<JsonValue> c = o.Array(key);
        if (!c.empty() && c.size() != 4) o.Member(key).Fail("[red, green, blue, alpha]");
        const int32_t def = key[0] == 'm' ? 256 : 0;
        for (size_t i : {2u, 1u, 0u, 3u}) out.I32(c.empty() ? def : c[i].AsInt32());
      }
      for (int i = 0; i < 4; ++i) out.F32(0);
      Matrix(out, o.Member("matrix"));
    }
  }
  for (const JsonValue& m : masks) {
    std::vector<uint8_t> runs = ReadBytes(m);
    out.U32(static_cast<uint32_t>(runs.size()));
    Padded(out, runs);
  }
  return out.Take();
}

bool DataFileWriter_BuildVector(const std::string& description, std::vector<uint8_t>* out, std::string* error) {
  try {
    JsonDocument doc(description);
    uint32_t version;
    *out = VectorBody(doc.Root(), &version);
    return true;
  } catch (const DescriptionError& e) {
    *error = e.what();
  } catch (const std::bad_alloc&) {
    *error = "out of memory";
  }
  return false;
}
