// SHDR with script shaders. Each shader's record carries its vertex and pixel blobs in the 7th
// and 8th slots: a reflection header with constant-buffer, uniform, sampler and input records
// around GLSL 330 source where compiled bytecode would stand. Uniform offsets are those of a
// std140 uniform block declared with the same members in the same order; the record's size of
// an array ends with its last element, as the engine's bounds checks expect. Shaders are
// written with type 2: type 1 would transpose matrices, and our GLSL declares them row_major.
#include <cstring>
#include <string>
#include <vector>

#include "tools/datafile_writer/writer_context.h"

namespace {

constexpr uint32_t kDefaultType = 2;
constexpr uint32_t kTypeFloat = 5;
constexpr uint32_t kTypeInt = 2;

struct NamedBlob {
  ByteWriter b;
  std::string names;
  std::vector<std::pair<size_t, size_t>> refs;  // word position, offset in names
  void Name(const std::string& text) {
    refs.push_back({b.Placeholder(), names.size()});
    names += text;
    names.push_back('\0');
  }
};

struct UniformLayout {
  std::string name;
  uint32_t offset, size, type, columns, rows, elements;
};
struct BufferLayout {
  std::string name;
  uint32_t slot, size;
  std::vector<UniformLayout> uniforms;
};

uint32_t AlignUp(uint32_t v, uint32_t a) { return (v + a - 1) / a * a; }

// std140 placement of the buffer's members in order.
BufferLayout LayOut(const JsonValue& buffer, uint32_t defaultSlot) {
  buffer.RequireObject({"name", "slot", "uniforms"});
  BufferLayout out{buffer.RequireString("name"), buffer.U32("slot", defaultSlot), 0, {}};
  uint32_t at = 0;
  for (const JsonValue& u : buffer.Array("uniforms")) {
    u.RequireObject({"name", "columns", "rows", "elements", "int"});
    const uint32_t columns = u.U32("columns", 1), rows = u.U32("rows", 1), elements = u.U32("elements", 0);
    if (columns < 1 || columns > 4) u.Member("columns").Fail("columns are 1 to 4");
    if (rows < 1 || rows > 4) u.Member("rows").Fail("rows are 1 to 4");
    if (elements > 4096) u.Member("elements").Fail("at most 4096 elements");
    const bool isInt = u.Bool("int", false);
    if (isInt && rows > 1) u.Member("int").Fail("integer matrices are not written");
    // A row_major matrix is rows vectors of 16 bytes; an array element starts a register.
    const uint32_t elementSize = rows > 1 ? 16 * rows : 4 * columns;
    const uint32_t stride = rows > 1 ? 16 * rows : 16;
    uint32_t align = rows > 1 || elements > 0 ? 16 : columns == 1 ? 4 : columns == 2 ? 8 : 16;
    at = AlignUp(at, align);
    const uint32_t count = elements > 0 ? elements : 1;
    const uint32_t recorded = stride * (count - 1) + elementSize;
    out.uniforms.push_back({u.RequireString("name"), at, recorded, isInt ? kTypeInt : kTypeFloat, columns, rows,
                            elements});
    at += elements > 0 ? stride * elements : elementSize;
  }
  out.size = AlignUp(at, 16);
  return out;
}

std::vector<uint8_t> MakeBlob(const JsonValue& stage) {
  stage.RequireObject({"source", "buffers", "samplers", "inputs"});
  std::vector<BufferLayout> buffers;
  uint32_t slot = 0;
  for (const JsonValue& b : stage.Array("buffers")) buffers.push_back(LayOut(b, slot++));
  const std::vector<JsonValue> samplers = stage.Array("samplers");
  const std::vector<JsonValue> inputs = stage.Array("inputs");
  uint32_t uniformCount = 0;
  for (const BufferLayout& b : buffers) uniformCount += static_cast<uint32_t>(b.uniforms.size());
  const std::string source = stage.RequireString("source");
  const auto nb = static_cast<uint32_t>(buffers.size()), ns = static_cast<uint32_t>(samplers.size()),
             ni = static_cast<uint32_t>(inputs.size());
  const uint32_t cbAt = 52, uAt = cbAt + 20 * nb, sAt = uAt + 32 * uniformCount, inAt = sAt + 12 * ns,
                 codeAt = inAt + 20 * ni;
  NamedBlob blob;
  ByteWriter& b = blob.b;
  for (uint32_t w : {0u, nb, uniformCount, ns, 0u, ni, static_cast<uint32_t>(source.size() + 1), nb ? cbAt : 0u,
                     uniformCount ? uAt : 0u, ns ? sAt : 0u, 0u, ni ? inAt : 0u, codeAt})
    b.U32(w);
  for (const BufferLayout& buf : buffers) {
    blob.Name(buf.name);  // name, slot, two unused words, size
    for (uint32_t w : {buf.slot, 0u, 0u, buf.size}) b.U32(w);
  }
  for (size_t i = 0; i < buffers.size(); ++i) {
    for (const UniformLayout& u : buffers[i].uniforms) {
      blob.Name(u.name);  // name, buffer, offset, size, type, columns, rows, elements
      for (uint32_t w : {static_cast<uint32_t>(i), u.offset, u.size, u.type, u.columns, u.rows, u.elements}) b.U32(w);
    }
  }
  uint32_t reg = 0;
  for (const JsonValue& s : samplers) {
    s.RequireObject({"name", "register"});
    blob.Name(s.RequireString("name"));  // name, register, one unused word
    b.U32(s.U32("register", reg++));
    b.U32(0);
  }
  for (const JsonValue& in : inputs) {
    in.RequireObject({"semantic", "index"});
    blob.Name(in.RequireString("semantic"));  // semantic, index, three unused words
    b.U32(in.U32("index", 0));
    for (int i = 0; i < 3; ++i) b.U32(0);
  }
  b.Raw(source.c_str(), source.size() + 1);
  const size_t namesAt = b.Position();
  b.Raw(blob.names.data(), blob.names.size());
  for (const auto& r : blob.refs) b.PatchU32(r.first, static_cast<uint32_t>(namesAt + r.second));
  return b.Take();
}

void WriteShader(WriterContext& ctx, const JsonValue& s) {
  s.RequireObject({"name", "type", "attributes", "vertex", "pixel", "vertex_error", "pixel_error"});
  ByteWriter& out = ctx.out;
  ctx.StringRef(s.RequireString("name"));
  out.U32(s.U32("type", kDefaultType) & 0x7FFFFFFFu);
  size_t slots[8];
  for (size_t& slot : slots) slot = out.Placeholder();
  const std::vector<JsonValue> attributes = s.Array("attributes");
  out.U32(static_cast<uint32_t>(attributes.size()));
  for (const JsonValue& a : attributes) ctx.StringRef(a.AsString());
  // A stage given as error text stands alone: the offline compiler's message where its blob
  // would be, the other slot empty.
  for (int i = 0; i < 2; ++i) {
    const char* errorKey = i == 0 ? "vertex_error" : "pixel_error";
    const JsonValue stage = s.Member(i == 0 ? "vertex" : "pixel");
    std::vector<uint8_t> bytes;
    if (s.Has(errorKey)) {
      const std::string text = s.RequireString(errorKey);
      bytes.assign(text.begin(), text.end());
      bytes.push_back(0);
    } else if (!stage.IsNull()) {
      bytes = MakeBlob(stage);
    } else {
      continue;
    }
    while (out.Position() % 4) out.U8(0);
    out.PatchU32(slots[6 + i], static_cast<uint32_t>(out.Position()));
    out.Raw(bytes.data(), bytes.size());
  }
}

}  // namespace

void Chunk_SHDR(WriterContext& ctx, const JsonValue& shaders, const JsonValue& root) {
  const std::vector<JsonValue> list = shaders.AsArray();
  const bool sdf = root.Member("sdf_shader").Present() && !root.Member("sdf_shader").IsNull() &&
                   root.Member("sdf_shader").AsBool();
  ctx.out.U32(static_cast<uint32_t>(list.size() + (sdf ? 1 : 0)));
  std::vector<size_t> at;
  for (size_t i = 0; i < list.size() + (sdf ? 1 : 0); ++i) at.push_back(ctx.out.Placeholder());
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].IsNull()) continue;  // an empty entry keeps offset 0
    while (ctx.out.Position() % 4) ctx.out.U8(0);
    ctx.out.PatchU32(at[i], static_cast<uint32_t>(ctx.out.Position()));
    WriteShader(ctx, list[i]);
  }
  if (sdf) {
    while (ctx.out.Position() % 4) ctx.out.U8(0);
    ctx.out.PatchU32(at.back(), static_cast<uint32_t>(ctx.out.Position()));
    WriteSdfShaderRecord(ctx);
  }
}
