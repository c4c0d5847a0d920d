// The vector data block: items, fill styles, meshes, the timeline and its masks, read with
// every count, offset and index checked before it is kept; the gradient textures made while
// reading; freeing it all again.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/memory_manager.h"
#include "engine/gpu/texture_table.h"
#include "engine/io/file_access.h"
#include "engine/sprites/sprite.h"
#include "engine/sprites/vector_sprite.h"

namespace {

constexpr float kTwips = 0.05f;

// Reads little-endian words of [at, end) one after another; false once a read would pass end.
struct Reader {
  const uint8_t* data;
  size_t at;
  size_t end;
  size_t Left() const { return at <= end ? end - at : 0; }
  bool Word(uint32_t* v) {
    if (Left() < 4) return false;
    std::memcpy(v, data + at, 4);
    at += 4;
    return true;
  }
  bool I32(int32_t* v) {
    uint32_t w;
    if (!Word(&w)) return false;
    *v = static_cast<int32_t>(w);
    return true;
  }
  bool F32(float* v) {
    uint32_t w;
    if (!Word(&w)) return false;
    std::memcpy(v, &w, 4);
    return true;
  }
  // n bytes, then filler up to a multiple of 4 of n.
  bool SkipPadded(uint64_t n) {
    const uint64_t padded = (n + 3) & ~uint64_t{3};
    if (padded < n || padded > Left()) return false;
    at += static_cast<size_t>(padded);
    return true;
  }
};

bool Fail(const char** why, const char* text) {
  if (why) *why = text;
  return false;
}

// A stored 2 x 3 affine transform (three rows of three floats, the third row unused) as a
// row-vector matrix.
bool ReadMatrix(Reader& r, Matrix4* m) {
  float v[9];
  for (float& f : v)
    if (!r.F32(&f)) return false;
  Matrix_Identity(m);
  m->m[0] = v[0];
  m->m[4] = v[1];
  m->m[12] = v[2];
  m->m[1] = v[3];
  m->m[5] = v[4];
  m->m[13] = v[5];
  return true;
}

// count pairs of floats.
bool ReadFloats(Reader& r, uint32_t pairs, std::vector<float>* out) {
  if (pairs > r.Left() / 8) return false;
  out->resize(static_cast<size_t>(pairs) * 2);
  for (float& f : *out) r.F32(&f);
  return true;
}

// count groups of `each` index words, every one below limit.
bool ReadIndices(Reader& r, uint32_t groups, uint32_t each, uint32_t limit, std::vector<uint16_t>* out) {
  if (groups > r.Left() / (4 * each)) return false;
  out->resize(static_cast<size_t>(groups) * each);
  for (uint16_t& i : *out) {
    uint32_t w = 0;
    if (!r.Word(&w) || w >= limit || w > 0xFFFF) return false;
    i = static_cast<uint16_t>(w);
  }
  return true;
}

void MakeGradientTexture(VectorFillStyle* fill) {
  std::vector<uint32_t> texels;
  int32_t w, h;
  if (!Gradient_Texels(fill, &texels, &w, &h)) return;
  fill->textureId = GR_Texture_CreateFromData(w, h, texels.data(), static_cast<int32_t>(texels.size() * 4));
  if (CTexture* t = GR_Texture_GetRecord(fill->textureId)) fill->texture = t->device;
}

struct Block {
  const char** why;
  int32_t version;
  int32_t pageCount;
  const uint8_t* tables;
  size_t tablesSize;
};

bool ReadFillStyle(Reader& r, Block& b, const std::vector<VectorItem*>& earlier, VectorFillStyle** out) {
  int32_t kind;
  if (!r.I32(&kind)) return Fail(b.why, "vector data ends inside a fill style");
  *out = nullptr;
  if (kind != VECTOR_FILL_SOLID && kind != VECTOR_FILL_GRADIENT && kind != VECTOR_FILL_BITMAP) return true;
  auto* f = new VectorFillStyle();
  *out = f;
  f->kind = kind;
  if (kind == VECTOR_FILL_SOLID) {
    if (!r.Word(&f->colour)) return Fail(b.why, "vector data ends inside a fill style");
    return true;
  }
  if (kind == VECTOR_FILL_GRADIENT) {
    if (!r.I32(&f->gradientKind)) return Fail(b.why, "vector data ends inside a gradient");
    if (b.version >= 8 && !r.I32(&f->pageEntry)) return Fail(b.why, "vector data ends inside a gradient");
    if (f->pageEntry < 0) f->pageEntry = -1;
    if (f->pageEntry >= b.pageCount) return Fail(b.why, "gradient names a page entry the sprite does not have");
    uint32_t count;
    if (!ReadMatrix(r, &f->matrix) || !r.Word(&count)) return Fail(b.why, "vector data ends inside a gradient");
    if (count > r.Left() / 8) return Fail(b.why, "more gradient records than the data holds");
    f->records.resize(count);
    for (VectorGradientRecord& g : f->records) {
      r.I32(&g.ratio);
      r.Word(&g.colour);
    }
    MakeGradientTexture(f);
    return true;
  }
  if (!r.I32(&f->bitmapFillKind) || !r.I32(&f->bitmapId) || !ReadMatrix(r, &f->matrix))
    return Fail(b.why, "vector data ends inside a bitmap fill");
  for (size_t i = 0; i < earlier.size(); ++i) {
    if (earlier[i]->id == f->bitmapId) {
      f->bitmapItem = static_cast<int32_t>(i);
      break;
    }
  }
  return true;
}

bool ReadMesh(Reader& r, Block& b, const VectorSubshape& sub, VectorMesh* m) {
  const int words = b.version >= 6 ? 12 : b.version >= 5 ? 10 : 8;
  for (int i = 0; i < words; ++i)
    if (!r.I32(&m->header[i])) return Fail(b.why, "vector data ends inside a mesh header");
  m->fillStyle = m->header[1];
  m->lineStyle = m->header[2];
  if (m->fillStyle >= static_cast<int32_t>(sub.fillStyles.size()))
    return Fail(b.why, "mesh names a fill style its subshape does not have");
  if (m->lineStyle >= static_cast<int32_t>(sub.lineColours.size()))
    return Fail(b.why, "mesh names a line style its subshape does not have");
  const auto count = [&](int i) { return static_cast<uint32_t>(m->header[i]); };
  const uint32_t fillVerts = count(3), lineVerts = count(6);
  if (!ReadFloats(r, fillVerts, &m->fillVerts)) return Fail(b.why, "fill vertices pass the end of the data");
  if (!ReadIndices(r, count(4), 2, UINT32_MAX, &m->edges)) return Fail(b.why, "edges pass the end of the data");
  if (!ReadIndices(r, count(5), 3, fillVerts, &m->fillTriangles))
    return Fail(b.why, "fill triangles pass the data or name a vertex the mesh does not have");
  if (!ReadFloats(r, lineVerts, &m->lineVerts)) return Fail(b.why, "line vertices pass the end of the data");
  if (!ReadIndices(r, count(7), 3, lineVerts, &m->lineTriangles))
    return Fail(b.why, "line triangles pass the data or name a vertex the mesh does not have");
  if (!ReadIndices(r, count(8), 2, fillVerts, &m->fillFringeEdges))
    return Fail(b.why, "fill fringe edges pass the data or name a vertex the mesh does not have");
  if (!ReadFloats(r, count(9), &m->fillFringeOffsets)) return Fail(b.why, "fringe offsets pass the end of the data");
  if (!ReadIndices(r, count(10), 2, lineVerts, &m->lineFringeEdges))
    return Fail(b.why, "line fringe edges pass the data or name a vertex the mesh does not have");
  if (!ReadFloats(r, count(11), &m->lineFringeOffsets)) return Fail(b.why, "fringe offsets pass the end of the data");
  // An outer fringe point is its vertex moved by its offset: one offset per vertex, or none.
  if (!m->fillFringeOffsets.empty() && m->fillFringeOffsets.size() != m->fillVerts.size())
    return Fail(b.why, "fill fringe offsets are not one per vertex");
  if (!m->lineFringeOffsets.empty() && m->lineFringeOffsets.size() != m->lineVerts.size())
    return Fail(b.why, "line fringe offsets are not one per vertex");
  return true;
}

bool ReadShape(Reader& r, Block& b, const std::vector<VectorItem*>& earlier, VectorShape* shape) {
  uint32_t subshapes;
  for (int32_t& v : shape->bounds)
    if (!r.I32(&v)) return Fail(b.why, "vector data ends inside a shape");
  if (!r.Word(&subshapes)) return Fail(b.why, "vector data ends inside a shape");
  if (subshapes > r.Left() / 12) return Fail(b.why, "more subshapes than the data holds");
  shape->subshapes.resize(subshapes);
  for (VectorSubshape& sub : shape->subshapes) {
    uint32_t fills, lines, meshes;
    if (!r.Word(&fills) || !r.Word(&lines) || !r.Word(&meshes)) return Fail(b.why, "vector data ends inside a subshape");
    if (fills > r.Left() / 4) return Fail(b.why, "more fill styles than the data holds");
    sub.fillStyles.assign(fills, nullptr);
    for (VectorFillStyle*& f : sub.fillStyles)
      if (!ReadFillStyle(r, b, earlier, &f)) return false;
    if (lines > r.Left() / 4) return Fail(b.why, "more line styles than the data holds");
    sub.lineColours.resize(lines);
    for (uint32_t& c : sub.lineColours) r.Word(&c);
    if (meshes > r.Left() / 32) return Fail(b.why, "more meshes than the data holds");
    sub.meshes.resize(meshes);
    for (VectorMesh& m : sub.meshes)
      if (!ReadMesh(r, b, sub, &m)) return false;
  }
  return true;
}

bool ReadBitmap(Reader& r, Block& b, VectorBitmap* item) {
  int32_t kind, width, height;
  if (!r.I32(&kind) || !r.I32(&width) || !r.I32(&height)) return Fail(b.why, "vector data ends inside a bitmap");
  item->width = width;
  item->height = height;
  if (b.version >= 8) {
    int32_t entry;
    if (!r.I32(&entry)) return Fail(b.why, "vector data ends inside a bitmap");
    if (entry >= b.pageCount) return Fail(b.why, "bitmap names a page entry the sprite does not have");
    item->pageEntry = entry < 0 ? -1 : entry;
    return true;
  }
  uint32_t a, al, pal;
  if (!r.Word(&a) || !r.Word(&al) || !r.Word(&pal)) return Fail(b.why, "vector data ends inside a bitmap");
  const uint8_t* image = r.data + r.at;
  if (!r.SkipPadded(uint64_t{a} + al + pal)) return Fail(b.why, "bitmap data passes the end of the vector data");
  VectorFill_DecodeImage(item, kind, width, height, image, a, image + a, al, image + a + al, pal, b.tables,
                         b.tablesSize);
  return true;
}

}  // namespace

VectorSubshape::~VectorSubshape() {
  for (VectorFillStyle* f : fillStyles) {
    if (!f) continue;
    if (f->textureId >= 0) GR_Texture_Free(f->textureId);
    delete f;
  }
}

bool CSprite::LoadVectorData(const uint8_t* data, size_t size, int32_t xorigin, int32_t yorigin, const char** why) {
  const char* unused = nullptr;
  if (!why) why = &unused;
  if (!data) return Fail(why, "no vector data");
  FreeVectorData();
  Reader r{data, 0, size};
  uint32_t head;
  if (!r.Word(&head)) return Fail(why, "vector data ends before its header");
  Block b{why, 4, pageEntryArrayCount, nullptr, 0};
  const uint32_t tables = head & 0x7FFFFFFFu;
  if (head & 0x80000000u) {
    if (!r.I32(&b.version)) return Fail(why, "vector data ends before its version");
  }
  b.tables = data + r.at;
  b.tablesSize = tables;
  if (!r.SkipPadded(tables)) return Fail(why, "JPEG tables pass the end of the vector data");
  if (tables == 0) b.tables = nullptr;

  // Everything built so far goes again with the reason.
  auto refuse = [&](const char* text) {
    FreeVectorData();
    return Fail(why, text);
  };
  uint32_t items;
  if (!r.Word(&items)) return Fail(why, "vector data ends before its item count");
  if (items > r.Left() / 8) return Fail(why, "more items than the vector data holds");
  vectorItems = static_cast<VectorItem**>(VN_ALLOC_CLEAR(sizeof(VectorItem*) * (items ? items : 1)));
  std::vector<VectorItem*> earlier;
  earlier.reserve(items);
  for (uint32_t i = 0; i < items; ++i) {
    int32_t type, id;
    if (!r.I32(&type) || !r.I32(&id)) return refuse("vector data ends inside an item");
    VectorItem* item;
    if (type == VECTOR_ITEM_SHAPE) item = new VectorShape();
    else if (type == VECTOR_ITEM_BITMAP) item = new VectorBitmap();
    else item = new VectorItem();
    item->type = type;
    item->id = id;
    vectorItems[i] = item;
    vectorItemCount = static_cast<int32_t>(i + 1);
    bool ok = true;
    if (type == VECTOR_ITEM_SHAPE) ok = ReadShape(r, b, earlier, static_cast<VectorShape*>(item));
    else if (type == VECTOR_ITEM_BITMAP) ok = ReadBitmap(r, b, static_cast<VectorBitmap*>(item));
    if (!ok) return refuse(*why);
    earlier.push_back(item);
  }

  // The timeline's header, then its frames and the stored masks.
  auto* t = new VectorTimeline();
  vectorTimeline = t;
  uint32_t frames, maskCount;
  int32_t maskWidth, maskHeight;
  if (!r.I32(&t->unused) || !r.Word(&frames) || !r.F32(&t->left) || !r.F32(&t->right) || !r.F32(&t->top) ||
      !r.F32(&t->bottom) || !r.Word(&maskCount) || !r.I32(&maskWidth) || !r.I32(&maskHeight))
    return refuse("vector data ends inside its timeline header");
  t->left *= kTwips;
  t->right *= kTwips;
  t->top *= kTwips;
  t->bottom *= kTwips;
  if (frames > r.Left() / 20 || frames > INT32_MAX) return refuse("more frames than the vector data holds");
  t->frames.resize(frames);
  for (VectorFrame& f : t->frames) {
    uint32_t objects;
    if (!r.Word(&objects) || !r.F32(&f.left) || !r.F32(&f.right) || !r.F32(&f.top) || !r.F32(&f.bottom))
      return refuse("vector data ends inside a frame");
    f.left *= kTwips;
    f.right *= kTwips;
    f.top *= kTwips;
    f.bottom *= kTwips;
    if (objects > r.Left() / 100) return refuse("more objects than the vector data holds");
    f.objects.resize(objects);
    for (VectorObject& o : f.objects) {
      int32_t w[16];
      for (int32_t& v : w) r.I32(&v);
      o.drawFlag = w[0];
      o.item = w[1];
      o.depth = w[2];
      o.clipDepth = w[3];
      // Stored blue, green, red, alpha; kept red first.
      const int order[4] = {2, 1, 0, 3};
      for (int c = 0; c < 4; ++c) {
        o.multiply[c] = w[4 + order[c]];
        o.add[c] = w[8 + order[c]];
      }
      o.fringeAdd[0] = 0;
      for (int c = 1; c < 4; ++c) o.fringeAdd[c] = o.add[c];
      for (int c = 0; c < 4; ++c) {
        float v;
        std::memcpy(&v, &w[12 + c], 4);
        o.extra[c] = v * kTwips;
      }
      ReadMatrix(r, &o.matrix);  // the object count was checked: 25 words are there
      if (o.drawFlag != 0 && (o.item < 0 || o.item >= vectorItemCount))
        return refuse("display list names an item the sprite does not have");
    }
  }
  if (maskCount > r.Left() / 4) return refuse("more masks than the vector data holds");
  std::vector<const uint8_t*> streams(maskCount);
  std::vector<uint32_t> lengths(maskCount);
  for (uint32_t i = 0; i < maskCount; ++i) {
    if (!r.Word(&lengths[i])) return refuse("vector data ends inside its masks");
    streams[i] = data + r.at;
    if (!r.SkipPadded(lengths[i])) return refuse("a mask passes the end of the vector data");
  }

  // The sprite's settings from the timeline.
  auto whole = [](float v) {
    if (!(v == v)) return 0;
    return static_cast<int32_t>(std::clamp(v, -2147483648.0f, 2147483520.0f));
  };
  if (maskCount > 0) {
    width = maskWidth;
    height = maskHeight;
    if (!vectorFromRecord) precise = 1;
  } else {
    width = whole(t->right);
    height = whole(t->bottom);
    if (!vectorFromRecord) precise = 0;
  }
  if (maskCount > 0 && precise) {
    // Every stored mask must cover the frame: its runs are counted before any mask is made.
    if (width <= 0 || height <= 0 || MaskByteSize() <= 0) return refuse("masks of a frame without pixels");
    const int64_t pixels = static_cast<int64_t>(width) * height;
    for (uint32_t i = 0; i < maskCount; ++i) {
      int64_t covered = 0;
      for (uint32_t k = 0; k < lengths[i] && covered < pixels; ++k) covered += (streams[i][k] & 0x7F) + 1;
      if (covered < pixels) return refuse("a vector mask is shorter than its frame");
    }
    DecodeRunLengthMasks(streams.data(), lengths.data(), static_cast<int32_t>(maskCount));
  }
  if (vectorFromRecord) {
    if (precise) {
      bboxLeft = t->left;
      bboxTop = t->top;
      bboxRight = t->right;
      bboxBottom = t->bottom;
      originX = xorigin;
      originY = yorigin;
    }
  } else {
    preload = 1;
    bboxMode = 0;
    bboxLeft = t->left;
    bboxTop = t->top;
    bboxRight = t->right;
    bboxBottom = t->bottom;
    originX = xorigin;
    originY = yorigin;
  }
  frameCount = static_cast<int32_t>(frames);
  transparent = 1;
  // The farthest corner of the box from the origin, truncated.
  float best = 0;
  const float xs[2] = {bboxLeft, bboxRight}, ys[2] = {bboxTop, bboxBottom};
  for (float x : xs) {
    for (float y : ys) {
      const float dx = x - static_cast<float>(originX), dy = y - static_cast<float>(originY);
      best = std::max(best, std::sqrt(dx * dx + dy * dy));
    }
  }
  cullRadius = whole(best);
  return true;
}

void CSprite::FreeVectorData() {
  for (int32_t i = 0; i < vectorItemCount; ++i) {
    VectorItem* item = vectorItems[i];
    if (item && item->type == VECTOR_ITEM_BITMAP) {
      auto* b = static_cast<VectorBitmap*>(item);
      if (b->textureId >= 0) GR_Texture_Free(b->textureId);
    }
    delete item;
  }
  VN_FREE(vectorItems);
  vectorItems = nullptr;
  vectorItemCount = 0;
  delete vectorTimeline;
  vectorTimeline = nullptr;
}

bool CSprite::LoadVectorFile(const char* path, int32_t xorigin, int32_t yorigin) {
  if (!path) return false;
  int64_t size = 0;
  void* bytes = LoadSave_SaveFileExists(path) ? LoadSave_ReadSaveFile(path, &size) : nullptr;
  if (!bytes && LoadSave_BundleFileExists(path)) bytes = LoadSave_ReadBundleFile(path, &size);
  if (!bytes) return false;
  const bool ok = size >= 0 && LoadVectorData(static_cast<const uint8_t*>(bytes), static_cast<size_t>(size), xorigin,
                                              yorigin, nullptr);
  if (ok) kind = SPRITE_KIND_VECTOR;
  VN_FREE(bytes);
  return ok;
}
