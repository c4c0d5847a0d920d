// The debug companion file: a FORM of its own beside the data file with DBGI (a position
// table per code entry), SCPT (the source text per code entry) and INST.
#include <cstring>

#include "tools/datafile_writer/datafile_writer.h"
#include "tools/datafile_writer/writer_context.h"

namespace {

void Begin(ByteWriter& out, const char* tag, size_t* size) {
  out.Raw(tag, 4);
  *size = out.Placeholder();
}
void End(ByteWriter& out, size_t size) { out.PatchU32(size, static_cast<uint32_t>(out.Position() - size - 4)); }

struct Entry {
  int32_t code = -1;
  std::string source;
  bool hasSource = false;
  std::vector<std::pair<int32_t, int32_t>> positions;
};

std::vector<uint8_t> Companion(const JsonValue& root) {
  const JsonValue debug = root.Member("debug");
  debug.RequireObject({"entries", "instances"});
  WriterContext names;
  const std::vector<JsonValue> code = root.Array("code");
  for (size_t i = 0; i < code.size(); ++i) {
    const JsonValue name = code[i].Member("name");
    if (!name.IsString()) continue;
    auto [it, fresh] = names.codeByName.emplace(name.AsString(), static_cast<int32_t>(i));
    if (!fresh) it->second = WriterContext::kAmbiguous;
  }
  std::vector<Entry> entries;
  std::vector<int32_t> slotOf(code.size(), -1);
  for (const JsonValue& e : debug.Array("entries")) {
    e.RequireObject({"code", "source", "positions"});
    Entry entry;
    entry.code = names.CodeIndex(e.Member("code"), false);
    if (entry.code >= static_cast<int32_t>(code.size())) e.Member("code").Fail("no such code entry");
    if (slotOf[static_cast<size_t>(entry.code)] >= 0) e.Member("code").Fail("the code entry is listed twice");
    slotOf[static_cast<size_t>(entry.code)] = static_cast<int32_t>(entries.size());
    entry.hasSource = e.Has("source");
    if (entry.hasSource) entry.source = e.RequireString("source");
    for (const JsonValue& p : e.Array("positions")) {
      const std::vector<JsonValue> pair = p.AsArray();
      if (pair.size() != 2) p.Fail("a position is [bytecode offset, source position]");
      entry.positions.emplace_back(pair[0].AsInt32(), pair[1].AsInt32());
    }
    entries.push_back(std::move(entry));
  }

  ByteWriter out;
  out.Raw("FORM", 4);
  const size_t form = out.Placeholder();
  // The texts and tables first, in a chunk of their own; the lookups point at them.
  size_t blob;
  Begin(out, "BLOB", &blob);
  std::vector<uint32_t> tableAt(entries.size(), 0), recordAt(entries.size(), 0);
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    uint32_t textAt = 0;
    if (e.hasSource) {
      textAt = static_cast<uint32_t>(out.Position());
      out.Raw(e.source.data(), e.source.size());
      out.U8(0);
      out.Zeros((4 - out.Position() % 4) % 4);
      recordAt[i] = static_cast<uint32_t>(out.Position());
      out.U32(textAt);
    }
    tableAt[i] = static_cast<uint32_t>(out.Position());
    out.U32(static_cast<uint32_t>(e.positions.size() * 2));
    for (const auto& [offset, position] : e.positions) {
      out.I32(offset);
      out.I32(position);
    }
  }
  End(out, blob);
  size_t chunk;
  Begin(out, "DBGI", &chunk);
  out.U32(static_cast<uint32_t>(code.size()));
  for (size_t c = 0; c < code.size(); ++c) out.I32(slotOf[c]);  // -1: no table
  out.U32(static_cast<uint32_t>(entries.size()));
  for (uint32_t at : tableAt) out.U32(at);
  End(out, chunk);
  Begin(out, "SCPT", &chunk);
  for (size_t c = 0; c < code.size(); ++c) out.U32(slotOf[c] < 0 ? 0 : recordAt[static_cast<size_t>(slotOf[c])]);
  End(out, chunk);
  const JsonValue instances = debug.Member("instances");
  if (!instances.IsNull()) {
    instances.RequireObject({"count", "hex"});
    const std::vector<uint8_t> bytes = ReadBytes(instances.Member("hex"));
    Begin(out, "INST", &chunk);
    out.U32(instances.U32("count", 0));
    out.Raw(bytes.data(), bytes.size());
    End(out, chunk);
  }
  out.PatchU32(form, static_cast<uint32_t>(out.Position() - 8));
  return out.Take();
}

}  // namespace

bool DataFileWriter_BuildDebug(const std::string& description, std::vector<uint8_t>* out, std::string* error) {
  out->clear();
  try {
    JsonDocument doc(description);
    if (doc.Root().Has("debug")) *out = Companion(doc.Root());
    return true;
  } catch (const DescriptionError& e) {
    *error = e.what();
  } catch (const std::bad_alloc&) {
    *error = "out of memory";
  }
  return false;
}
