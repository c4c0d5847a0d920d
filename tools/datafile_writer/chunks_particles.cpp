// PSEM particle emitters (each with the particle type it emits) and PSYS particle systems.
#include <vector>

#include "tools/datafile_writer/writer_context.h"

namespace {

// `count` floats from a numeric array key, the missing ones taken from `defs`.
void Floats(ByteWriter& out, const JsonValue& e, const char* key, std::vector<float> defs) {
  std::vector<JsonValue> v = e.Array(key);
  if (v.size() > defs.size()) e.Member(key).Fail("too many numbers");
  for (size_t i = 0; i < defs.size(); ++i) out.F32(i < v.size() ? static_cast<float>(v[i].AsNumber()) : defs[i]);
}

void Ints(ByteWriter& out, const JsonValue& e, const char* key, size_t count) {
  std::vector<JsonValue> v = e.Array(key);
  if (v.size() > count) e.Member(key).Fail("too many numbers");
  for (size_t i = 0; i < count; ++i) out.I32(i < v.size() ? v[i].AsInt32() : 0);
}

}  // namespace

void Chunk_PSEM(WriterContext& ctx, const JsonValue& emitters) {
  ByteWriter& out = ctx.out;
  out.U32(1);  // version word
  WritePointerList(ctx, emitters.AsArray(), [&](const JsonValue& e, size_t) {
    e.RequireObject({"name", "mode", "number", "distribution", "region_shape", "region", "sprite", "shape",
                     "subimage", "colours", "additive", "life", "scale", "size", "speed", "gravity", "direction",
                     "orientation", "relative", "death", "step"});
    out.U32(0);
    out.I32(e.Int32("mode", 0));
    out.I32(e.Int32("number", 1));
    out.I32(e.Int32("distribution", 0));
    out.I32(e.Int32("region_shape", 0));
    Floats(out, e, "region", {0, 0, 0, 0});  // centre x, y, width, height
    out.U32(0);
    out.I32(e.Int32("sprite", -1));
    out.I32(e.Int32("shape", 0));
    out.F32(static_cast<float>(e.Number("subimage", 0)));
    std::vector<JsonValue> colours = e.Array("colours");  // 0xAABBGGRR
    if (colours.size() > 3) e.Member("colours").Fail("three colours at most");
    for (size_t i = 0; i < 3; ++i) out.U32(i < colours.size() ? colours[i].AsWord() : 0xFFFFFFFFu);
    out.U32(e.Bool("additive", false) ? 1u : 0u);
    Floats(out, e, "life", {100, 100});
    Floats(out, e, "scale", {1, 1});
    Floats(out, e, "size", {1, 1, 0, 0});
    Floats(out, e, "speed", {0, 0, 0, 0});
    Floats(out, e, "gravity", {0, 270});
    Floats(out, e, "direction", {0, 0, 0, 0});
    Floats(out, e, "orientation", {0, 0, 0, 0});
    out.U32(e.Bool("relative", false) ? 1u : 0u);
    Ints(out, e, "death", 2);  // type, number
    Ints(out, e, "step", 2);
  });
}

void Chunk_PSYS(WriterContext& ctx, const JsonValue& systems) {
  ByteWriter& out = ctx.out;
  out.U32(1);  // version word
  WritePointerList(ctx, systems.AsArray(), [&](const JsonValue& s, size_t) {
    s.RequireObject({"name", "values", "emitters"});
    ctx.StringRefOrZero(s.Member("name"));
    Ints(out, s, "values", 3);
    std::vector<JsonValue> list = s.Array("emitters");
    out.U32(static_cast<uint32_t>(list.size()));
    for (const JsonValue& i : list) out.I32(i.AsInt32());
  });
}
