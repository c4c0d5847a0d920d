// Extension packages (EXTN): a pointer list of package records {folder, name, auxiliary name,
// file list, option list}; file records {file name, final function, init function, kind,
// function pointer list}; function records {name, id, kind, return type, external name,
// argument count, the types}; option records {name, base64 value, kind}.
#include "tools/datafile_writer/writer_context.h"

namespace {

std::string Base64(const std::string& text) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < text.size(); i += 3) {
    const uint32_t b0 = static_cast<uint8_t>(text[i]);
    const uint32_t b1 = i + 1 < text.size() ? static_cast<uint8_t>(text[i + 1]) : 0;
    const uint32_t b2 = i + 2 < text.size() ? static_cast<uint8_t>(text[i + 2]) : 0;
    const uint32_t v = b0 << 16 | b1 << 8 | b2;
    out += kAlphabet[v >> 18 & 63];
    out += kAlphabet[v >> 12 & 63];
    out += i + 1 < text.size() ? kAlphabet[v >> 6 & 63] : '=';
    out += i + 2 < text.size() ? kAlphabet[v & 63] : '=';
  }
  return out;
}

// A list whose offset sits in the record at `at`; 0 stays for an empty or missing list.
void WriteListAt(WriterContext& ctx, size_t at, const JsonValue& list,
                 const std::function<void(const JsonValue&, size_t)>& item) {
  if (list.IsNull()) return;
  ctx.out.PatchU32(at, static_cast<uint32_t>(ctx.out.Position()));
  WritePointerList(ctx, list.AsArray(), item);
}

void WriteFunction(WriterContext& ctx, const JsonValue& f) {
  f.RequireObject({"name", "id", "kind", "return", "external", "args", "arg_count"});
  ByteWriter& out = ctx.out;
  ctx.StringRefOrZero(f.Member("name"));
  out.I32(f.Int32("id", 0));
  out.I32(f.Int32("kind", 0));
  out.I32(f.Int32("return", 2));
  ctx.StringRefOrZero(f.Member("external").IsNull() ? f.Member("name") : f.Member("external"));
  std::vector<JsonValue> args = f.Array("args");
  out.I32(f.Int32("arg_count", static_cast<int32_t>(args.size())));  // a count may claim more than it holds
  for (const JsonValue& a : args) out.I32(a.AsInt32());
}

void WriteFile(WriterContext& ctx, const JsonValue& file) {
  file.RequireObject({"file", "init", "final", "kind", "functions"});
  ByteWriter& out = ctx.out;
  ctx.StringRefOrZero(file.Member("file"));
  ctx.StringRefOrZero(file.Member("final"));
  ctx.StringRefOrZero(file.Member("init"));
  out.I32(file.Int32("kind", 1));
  std::vector<JsonValue> functions = file.Array("functions");
  out.U32(static_cast<uint32_t>(functions.size()));
  const size_t table = out.Position();
  for (size_t i = 0; i < functions.size(); ++i) out.U32(0);
  for (size_t i = 0; i < functions.size(); ++i) {
    if (functions[i].IsNull()) continue;
    out.PatchU32(table + 4 * i, static_cast<uint32_t>(out.Position()));
    WriteFunction(ctx, functions[i]);
  }
}

}  // namespace

void Chunk_EXTN(WriterContext& ctx, const JsonValue& packages) {
  ByteWriter& out = ctx.out;
  std::vector<JsonValue> items = packages.AsArray();
  struct Lists { size_t files, options; };
  std::vector<Lists> lists(items.size());
  WritePointerList(ctx, items, [&](const JsonValue& p, size_t i) {
    p.RequireObject({"name", "folder", "auxiliary", "files", "options"});
    ctx.StringRefOrZero(p.Member("folder"));
    ctx.StringRefOrZero(p.Member("name"));
    ctx.StringRefOrZero(p.Member("auxiliary"));
    lists[i].files = out.Placeholder();
    lists[i].options = out.Placeholder();
  });
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].IsNull()) continue;
    WriteListAt(ctx, lists[i].files, items[i].Member("files"), [&](const JsonValue& f, size_t) { WriteFile(ctx, f); });
    WriteListAt(ctx, lists[i].options, items[i].Member("options"), [&](const JsonValue& o, size_t) {
      o.RequireObject({"name", "value", "kind"});
      ctx.StringRefOrZero(o.Member("name"));
      ctx.StringRef(Base64(o.String("value", "")));
      out.I32(o.Int32("kind", 2));
    });
  }
}
