// Code chunks: CODE entries with their bytecode, the FUNC and VARI name records with their
// chains of occurrences in the bytecode, SCPT, and the GLOB and TWEN code-index lists.
#include <algorithm>

#include "tools/datafile_writer/writer_context.h"

namespace {

struct Occurrence {
  int32_t code;
  uint32_t at;  // byte offset of the instruction in the entry's bytecode
  JsonValue where;
};

std::vector<Occurrence> ReadOccurrences(const WriterContext& ctx, const JsonValue& record) {
  std::vector<Occurrence> list;
  for (const JsonValue& o : record.Array("occurrences")) {
    o.RequireObject({"code", "at"});
    JsonValue at = o.Member("at");
    if (at.IsNull()) at.Fail("missing");
    list.push_back({ctx.CodeIndex(o.Member("code"), false), at.AsU32(), o});
  }
  return list;
}

// Writes the record's first-occurrence word now and threads the chain through the bytecode
// once every chunk is laid out. A function record of the new code layout points at the
// operand word itself; the other records point at the instruction, the operand 4 bytes on.
void WriteOccurrenceChain(WriterContext& ctx, std::vector<Occurrence> list, bool function) {
  size_t field = ctx.out.Placeholder();
  if (list.empty()) return;
  ctx.finishers.push_back([list = std::move(list), field, function](WriterContext& c) {
    std::vector<std::pair<size_t, const Occurrence*>> found;  // instruction address, its entry
    for (const Occurrence& o : list) {
      if (o.code >= static_cast<int32_t>(c.codeSpans.size()) || !c.codeSpans[o.code].laidOut)
        o.where.Member("code").Fail("the code entry has no bytecode in this file (no CODE entry)");
      const WriterContext::CodeSpan& span = c.codeSpans[o.code];
      if (o.at % 4 != 0) o.where.Member("at").Fail("not at an instruction word (multiple of 4)");
      if (static_cast<uint64_t>(o.at) + 8 > span.length)
        o.where.Member("at").Fail("the instruction and its operand word run past the bytecode (" +
                                  std::to_string(span.length) + " bytes)");
      found.emplace_back(span.at + o.at, &o);
    }
    std::sort(found.begin(), found.end());
    std::vector<size_t> instr;
    for (const auto& [at, o] : found) {
      if (!instr.empty() && instr.back() == at) o->where.Fail("the same instruction is listed twice");
      auto [it, fresh] = c.chainedWords.emplace(at + 4, o->where.Path());
      if (!fresh) o->where.Fail("the instruction is also listed by " + it->second);
      instr.push_back(at);
    }
    size_t shift = function && c.NewCodeLayout() ? 4 : 0;
    c.out.PatchU32(field, static_cast<uint32_t>(instr[0] + shift));
    uint32_t mask = c.NewCodeLayout() ? 0x0FFFFFFFu : 0x1FFFFFFFu;
    for (size_t i = 0; i < instr.size(); ++i) {
      uint32_t distance = i + 1 < instr.size() ? static_cast<uint32_t>(instr[i + 1] - instr[i]) : 0;
      size_t word = instr[i] + 4;
      if (function) {
        c.out.PatchU32(word, distance);
      } else {
        if (distance > (mask >> 1)) list.front().where.Fail("occurrences too far apart");
        c.out.PatchU32(word, (c.out.ReadU32(word) & ~mask) | distance);
      }
    }
  });
}

void WriteCodeIndexList(WriterContext& ctx, const JsonValue& list) {
  std::vector<JsonValue> items = list.AsArray();
  ctx.out.U32(static_cast<uint32_t>(items.size()));
  for (const JsonValue& v : items) ctx.out.I32(ctx.CodeIndex(v, false));
}

}  // namespace

void Chunk_CODE(WriterContext& ctx, const JsonValue& code) {
  std::vector<JsonValue> entries = code.AsArray();
  std::vector<std::vector<uint8_t>> bytecode(entries.size());
  std::vector<int32_t> parent(entries.size(), -1);
  for (size_t i = 0; i < entries.size(); ++i) {
    const JsonValue& e = entries[i];
    if (e.IsNull()) continue;
    e.RequireObject({"name", "bytecode", "locals", "arguments", "flags", "parent", "start"});
    bytecode[i] = ReadBytes(e.Member("bytecode"));
    if (!e.Has("parent")) continue;
    if (!ctx.NewCodeLayout()) e.Member("parent").Fail("only bytecode version 15 and later shares bytecode");
    if (e.Has("bytecode")) e.Member("parent").Fail("an entry sharing its parent's bytecode has none of its own");
    parent[i] = ctx.CodeIndex(e.Member("parent"), false);
    if (parent[i] >= static_cast<int32_t>(entries.size()) || entries[parent[i]].IsNull() ||
        entries[parent[i]].Has("parent"))
      e.Member("parent").Fail("the parent must be an entry of this list with bytecode of its own");
  }

  ByteWriter& out = ctx.out;
  ctx.codeSpans.assign(entries.size(), {});
  out.U32(static_cast<uint32_t>(entries.size()));
  size_t table = out.Position();
  out.Zeros(4 * entries.size());
  if (ctx.NewCodeLayout()) {
    // Bytecode blocks first, then the entries that point back at them.
    for (size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].IsNull() || parent[i] >= 0) continue;
      ctx.codeSpans[i] = {true, out.Position(), static_cast<uint32_t>(bytecode[i].size())};
      out.Raw(bytecode[i].data(), bytecode[i].size());
    }
    for (size_t i = 0; i < entries.size(); ++i) {
      if (parent[i] >= 0) ctx.codeSpans[i] = ctx.codeSpans[parent[i]];
    }
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    const JsonValue& e = entries[i];
    if (e.IsNull()) continue;
    out.PatchU32(table + 4 * i, static_cast<uint32_t>(out.Position()));
    ctx.StringRefOrZero(e.Member("name"));
    if (!ctx.NewCodeLayout()) {
      for (const char* key : {"locals", "arguments", "flags", "start"})
        if (e.Has(key)) e.Member(key).Fail("only the long entry form of bytecode version 15 and later has it");
      out.U32(static_cast<uint32_t>(bytecode[i].size()));
      ctx.codeSpans[i] = {true, out.Position(), static_cast<uint32_t>(bytecode[i].size())};
      out.Raw(bytecode[i].data(), bytecode[i].size());
      continue;
    }
    const WriterContext::CodeSpan& span = ctx.codeSpans[i];
    JsonValue locals = e.Member("locals");
    int64_t localCount = locals.IsNull() ? 0 : locals.IsArray() ? static_cast<int64_t>(locals.AsArray().size())
                                                                 : locals.AsInt(0, 0xFFFF);
    if (localCount > 0xFFFF) locals.Fail("more than 65535 locals");
    JsonValue args = e.Member("arguments");
    uint32_t argumentWord = args.IsNull() ? 0 : static_cast<uint32_t>(args.AsInt(0, 0x1FFF));
    JsonValue flags = e.Member("flags");
    argumentWord |= (flags.IsNull() ? 0 : static_cast<uint32_t>(flags.AsInt(0, 7))) << 13;
    uint32_t start = e.U32("start", 0);
    if (start > span.length) e.Member("start").Fail("past the end of the bytecode");
    out.U32(span.length);
    out.U16(static_cast<uint16_t>(localCount));
    out.U16(static_cast<uint16_t>(argumentWord));
    out.I32(static_cast<int32_t>(static_cast<int64_t>(span.at) - static_cast<int64_t>(out.Position())));
    out.U32(start);
  }
}

void Chunk_FUNC(WriterContext& ctx, const JsonValue& root) {
  std::vector<JsonValue> functions = root.Array("functions");
  ByteWriter& out = ctx.out;
  if (ctx.NewCodeLayout()) out.U32(static_cast<uint32_t>(functions.size()));
  for (const JsonValue& f : functions) {
    f.RequireObject({"name", "occurrences"});
    std::vector<Occurrence> list = ReadOccurrences(ctx, f);
    ctx.StringRef(f.RequireString("name"));
    out.U32(static_cast<uint32_t>(list.size()));
    WriteOccurrenceChain(ctx, std::move(list), true);
  }
  if (!ctx.NewCodeLayout()) return;
  // The code-locals table: one record per code entry, with the local names it declares.
  std::vector<JsonValue> code = root.Array("code");
  out.U32(static_cast<uint32_t>(code.size()));
  for (const JsonValue& e : code) {
    std::vector<JsonValue> names;
    if (!e.IsNull() && e.Member("locals").IsArray()) names = e.Member("locals").AsArray();
    out.U32(static_cast<uint32_t>(names.size()));
    if (e.IsNull()) out.U32(0);
    else ctx.StringRefOrZero(e.Member("name"));
    for (size_t i = 0; i < names.size(); ++i) {
      out.U32(static_cast<uint32_t>(i));
      ctx.StringRef(names[i].AsString());
    }
  }
}

void Chunk_VARI(WriterContext& ctx, const JsonValue& v) {
  v.RequireObject({"instance_slots", "global_slots", "flags", "list"});
  std::vector<JsonValue> list = v.Array("list");
  ByteWriter& out = ctx.out;
  if (ctx.NewCodeLayout()) {
    out.U32(v.U32("instance_slots", static_cast<uint32_t>(list.size())));
    out.U32(v.U32("global_slots", static_cast<uint32_t>(list.size())));
    out.U32(v.Word("flags", 0));
  } else {
    for (const char* key : {"instance_slots", "global_slots", "flags"})
      if (v.Has(key)) v.Member(key).Fail("only bytecode version 15 and later has it");
  }
  for (size_t i = 0; i < list.size(); ++i) {
    const JsonValue& r = list[i];
    r.RequireObject({"name", "id", "kind", "occurrences"});
    std::vector<Occurrence> occurrences = ReadOccurrences(ctx, r);
    std::string name = r.RequireString("name");
    if (name.empty()) r.Member("name").Fail("a variable needs a name (an empty one ends the list)");
    ctx.StringRef(name);
    if (ctx.NewCodeLayout()) {
      out.I32(r.Int32("id", static_cast<int32_t>(i)));
      out.I32(r.Int32("kind", -1));
    } else {
      for (const char* key : {"id", "kind"})
        if (r.Has(key)) r.Member(key).Fail("only bytecode version 15 and later has it");
    }
    out.U32(static_cast<uint32_t>(occurrences.size()));
    WriteOccurrenceChain(ctx, std::move(occurrences), false);
  }
}

void Chunk_SCPT(WriterContext& ctx, const JsonValue& scripts) {
  WritePointerList(ctx, scripts.AsArray(), [&](const JsonValue& s, size_t) {
    s.RequireObject({"name", "code", "constructor"});
    ctx.StringRefOrZero(s.Member("name"));
    uint32_t code = static_cast<uint32_t>(ctx.CodeIndex(s.Member("code"), false));
    if (s.Bool("constructor", false)) code |= 0x80000000u;
    ctx.out.U32(code);
  });
}

void Chunk_GLOB(WriterContext& ctx, const JsonValue& list) { WriteCodeIndexList(ctx, list); }

void Chunk_TWEN(WriterContext& ctx, const JsonValue& list) { WriteCodeIndexList(ctx, list); }
