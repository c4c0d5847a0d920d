// The line codec every save file shares: one value per line, the running accumulator
// hash_seed that number lines advance, and the check line drawn from it; with the walks over
// a file's layout that the file scripts use.
#include <bit>
#include <cmath>
#include <cstdint>

#include "game/data/generated/constants.h"
#include "game/saves/save_codec.h"

namespace saves {
namespace {

using kit::Value;

template <kit::Text N>
constexpr kit::Var& V = kit::var<N>;

auto& savedata = V<"savedata">;
auto& hash_seed = V<"hash_seed">;
auto& load_file = V<"load_file">;
auto& filename = V<"filename">;

Value Read(kit::Body& b, const SaveLine& l) {
  return l.element < 0 ? b.global.get(*l.global) : b.global.get(*l.global, l.element);
}
void Store(kit::Body& b, const SaveLine& l, const Value& v) {
  if (l.element < 0) {
    b.global.set(*l.global, v);
  } else {
    b.global.set(*l.global, l.element, v);
  }
}

}  // namespace

double HashSeedOf(double accumulator) {
  if (std::isnan(accumulator)) return 0x2F1E5A3B;
  if (std::isinf(accumulator)) return accumulator > 0 ? 0x1B873593 : 0x0CC9E2D5;
  if (accumulator == 0) accumulator = 0;  // -0 and 0 alike
  uint64_t x = std::bit_cast<uint64_t>(accumulator) * 0x9E3779B97F4A7C15ull;
  x ^= x >> 29;
  return static_cast<double>(x >> 33);  // 31 bits: the same seed whatever the seed's conversion
}

Value ChecksumOf(kit::Body& b) {
  const Value kept = b.call(kit::builtin<"random_get_seed">);
  b.call(kit::builtin<"random_set_seed">, HashSeedOf(b.self.get(hash_seed).real()));
  const Value h = b.call(kit::script<"generate_hash">);
  b.call(kit::builtin<"random_set_seed">, kept);
  return h;
}

void WriteLines(kit::Body& b, const SaveLayout& layout, int32_t first, int32_t last) {
  for (int32_t n = first; n <= last && n <= static_cast<int32_t>(layout.lines.size()); ++n) {
    const SaveLine& l = layout.lines[n - 1];
    switch (l.kind) {
      case LineKind::kGlobal:
        b.call(kit::script<"save_variable">, Read(b, l));
        break;
      case LineKind::kTime:
        b.call(kit::script<"save_variable_rounded">, Read(b, l));
        break;
      case LineKind::kMarker:
        b.call(kit::script<"save_variable">, l.marker);
        break;
      case LineKind::kConstant:
        b.call(kit::script<"save_variable">, l.constant);
        break;
      case LineKind::kCheck: {
        const Value h = ChecksumOf(b);
        b.call(kit::script<"save_variable">, h);
        b.call(kit::builtin<"show_debug_message">, kit::concat("hash seed = ", b.call(kit::builtin<"string">, b.self.get(hash_seed))));
        b.call(kit::builtin<"show_debug_message">, kit::concat("hash = ", h));
        break;
      }
    }
  }
}

void BuildText(kit::Body& b, const SaveLayout& layout) {
  b.self.set(savedata, "");
  b.self.set(hash_seed, kHash.start);
  WriteLines(b, layout, 1, static_cast<int32_t>(layout.lines.size()));
}

Value ReadLines(kit::Body& b, const SaveLayout& layout, int32_t first, int32_t last) {
  Value expected;
  int32_t marker = 0;
  for (int32_t n = first; n <= last && n <= static_cast<int32_t>(layout.lines.size()); ++n) {
    const SaveLine& l = layout.lines[n - 1];
    switch (l.kind) {
      case LineKind::kGlobal:
        Store(b, l, b.call(kit::script<"load_variable">, Read(b, l)));
        break;
      case LineKind::kTime:
        Store(b, l, b.call(kit::script<"load_variable_rounded">, Read(b, l)));
        break;
      case LineKind::kMarker:
        b.call(kit::script<"load_variable_string">, kit::concat("var ", b.call(kit::builtin<"string">, ++marker)));
        break;
      case LineKind::kConstant:
        b.call(kit::script<"load_variable">, 0);
        break;
      case LineKind::kCheck:
        expected = b.call(kit::script<"load_variable_string">, "null");
        break;
    }
  }
  return expected;
}

int32_t FirstMarker(const SaveLayout& layout) {
  for (const SaveLine& l : layout.lines) {
    if (l.kind == LineKind::kMarker) return l.line;
  }
  return 0;
}

std::vector<Value> Snapshot(const SaveLayout& layout) {
  constexpr kit::Globals global{};
  std::vector<Value> out;
  for (const SaveLine& l : layout.lines) {
    if (l.kind != LineKind::kGlobal && l.kind != LineKind::kTime) continue;
    out.push_back(l.element < 0 ? global.get(*l.global) : global.get(*l.global, l.element));
  }
  return out;
}

void Restore(const SaveLayout& layout, const std::vector<Value>& values) {
  constexpr kit::Globals global{};
  size_t i = 0;
  for (const SaveLine& l : layout.lines) {
    if (l.kind != LineKind::kGlobal && l.kind != LineKind::kTime) continue;
    if (i >= values.size()) return;
    if (l.element < 0) {
      global.set(*l.global, values[i]);
    } else {
      global.set(*l.global, l.element, values[i]);
    }
    ++i;
  }
}

void HandToWriter(kit::Body& b, const char* name, bool replace) {
  if (replace) {
    for (kit::Obj w : b.with(OBJ_savegame)) {
      if (w.get(filename) == name) b.call(kit::builtin<"instance_destroy">);
    }
  }
  const Value writer = b.call(kit::builtin<"instance_create_depth">, 0, 0, -10000, OBJ_savegame);
  b.at(writer).set(savedata, b.self.get(savedata));
  b.at(writer).set(filename, name);
}

namespace {
bool Whole(const Value& v) {
  if (!v.is_number()) return false;
  const double x = v.real();
  return std::isfinite(x) && std::floor(x) == x;
}
bool Within(const Value& v, double low, double high) { return Whole(v) && v.real() >= low && v.real() <= high; }
}  // namespace

bool StoryInRange(kit::Body& b, bool withUnlocks) {
  const Value room = b.global.get(V<"continue_room">);
  if (!Whole(room) || !kit::truth(b.call(kit::builtin<"room_exists">, room))) return false;
  const Value table = b.global.get(V<"scene">);
  if (!table.is_array()) return true;
  const int32_t rows = table.length();
  const Value stage = b.global.get(V<"stage">);
  if (!Within(stage, 1, rows)) return false;
  const Value& row = table[stage.i32() - 1];
  if (row.is_array() && !Within(b.global.get(V<"current_scene">), 0, row.length() - 1)) return false;
  if (!withUnlocks) return true;
  const Value unlocked = b.global.get(V<"level_unlocked">);
  if (!Within(unlocked, 1, rows + 1)) return false;
  const Value unlockedScene = b.global.get(V<"level_unlocked_scene">);
  if (!Within(unlockedScene, 0, 1e9)) return false;
  if (unlocked.i32() <= rows) {
    const Value& unlockedRow = table[unlocked.i32() - 1];
    if (unlockedRow.is_array() && unlockedScene.i32() >= unlockedRow.length()) return false;
  }
  return true;
}

bool NoConsoleAccount(kit::Body& b) { return kXboxBuild && b.global.get(V<"player_xbone_account">) == -1; }

bool QueuedOnConsole(kit::Body& b, const char* script, const char* file) {
  if (!kXboxBuild || b.self.get(V<"object_index">) == 218) return false;
  b.call(kit::builtin<"show_debug_message">, kit::concat("passing script ", script, " to obj_xbox_load_master"));
  b.call(kit::builtin<"ds_list_add">, b.at(219).get(V<"load_queue">), script);
  b.call(kit::builtin<"ds_list_add">, b.at(219).get(V<"load_filename">), file);
  return true;
}

}  // namespace saves

// ---- The codec's scripts ----

namespace {

using kit::Value;
template <kit::Text N>
constexpr kit::Var& V = kit::var<N>;
using saves::kHash;

}  // namespace

KIT_SCRIPT(save_variable) {
  const Value v = arg(0);
  self.set(V<"savedata">, kit::concat(self.get(V<"savedata">), call(kit::builtin<"string">, v), "\n"));
  if (kit::truth(call(kit::builtin<"is_string">, v))) return {};
  const Value r = call(kit::builtin<"real">, v);
  const Value h = self.get(V<"hash_seed">);
  self.set(V<"hash_seed">, h + r + r * call(kit::builtin<"ceil">, h / kHash.divisor));
  return {};
}

KIT_SCRIPT(save_variable_rounded) {
  const Value v = arg(0);
  const Value text = call(kit::builtin<"string">, v);
  self.set(V<"savedata">, kit::concat(self.get(V<"savedata">), text, "\n"));
  const Value t = call(kit::builtin<"real">, text);
  if (kit::truth(call(kit::builtin<"is_string">, v))) return {};
  const Value c = call(kit::builtin<"ceil">, t);
  const Value h = self.get(V<"hash_seed">);
  self.set(V<"hash_seed">, h + c + c * call(kit::builtin<"ceil">, h / kHash.divisor));
  return {};
}

KIT_SCRIPT(load_variable) {
  const Value file = self.get(V<"load_file">);
  if (kit::truth(call(kit::builtin<"file_text_eof">, file))) {
    call(kit::builtin<"show_debug_message">, "End of file, returning default");
    return arg(0);
  }
  const Value v = call(kit::builtin<"file_text_read_real">, file);
  call(kit::builtin<"file_text_readln">, file);
  const Value h = self.get(V<"hash_seed">);
  self.set(V<"hash_seed">, h + v + v * call(kit::builtin<"ceil">, h / kHash.divisor));
  return v;
}

KIT_SCRIPT(load_variable_rounded) {
  const Value file = self.get(V<"load_file">);
  if (kit::truth(call(kit::builtin<"file_text_eof">, file))) {
    call(kit::builtin<"show_debug_message">, "End of file, returning default");
    return arg(0);
  }
  const Value v = call(kit::builtin<"file_text_read_real">, file);
  call(kit::builtin<"file_text_readln">, file);
  const Value c = call(kit::builtin<"ceil">, v);
  const Value h = self.get(V<"hash_seed">);
  self.set(V<"hash_seed">, h + c + c * call(kit::builtin<"ceil">, h / kHash.divisor));
  return v;
}

KIT_SCRIPT(load_variable_string) {
  const Value file = self.get(V<"load_file">);
  if (kit::truth(call(kit::builtin<"file_text_eof">, file))) {
    call(kit::builtin<"show_debug_message">, "End of file, returning default");
    return arg(0);
  }
  const Value s = call(kit::builtin<"file_text_read_string">, file);
  call(kit::builtin<"file_text_readln">, file);
  return s;
}

// The check text: every number from irandom, every choice from choose, in this order.
KIT_SCRIPT(generate_hash) {
  auto pick = [&](const char* const (&set)[3]) { return call(kit::builtin<"choose">, set[0], set[1], set[2]); };
  Value h = "";
  Value n = call(kit::builtin<"irandom">, kHash.bound);
  h = kit::concat(h, pick(kHash.a), call(kit::builtin<"string">, n));
  Value k = call(kit::builtin<"irandom">, kHash.repeats);
  for (int32_t i = 0; i < k.i32(); ++i) {
    n = call(kit::builtin<"irandom">, kHash.bound);
    h = kit::concat(h, pick(kHash.z), call(kit::builtin<"string">, n));
  }
  n = call(kit::builtin<"irandom">, kHash.bound);
  const Value d = call(kit::builtin<"irandom">, kHash.digit);
  const Value letter = pick(kHash.t);
  const Value token = pick(kHash.m);
  h = kit::concat(h, kHash.prefix, letter, call(kit::builtin<"string">, n), token, call(kit::builtin<"string">, d));
  k = call(kit::builtin<"irandom">, kHash.repeats);
  for (int32_t i = 0; i < k.i32(); ++i) h = kit::concat(h, pick(kHash.n));
  k = call(kit::builtin<"irandom">, kHash.repeats);
  for (int32_t i = 0; i < k.i32(); ++i) h = kit::concat(h, call(kit::builtin<"string">, call(kit::builtin<"irandom">, kHash.bound)));
  return h;
}

KIT_SCRIPT(file_text_load) { return call(kit::builtin<"file_text_open_read">, arg(0)); }

KIT_GLOBAL_SCRIPT(save_variable) { bind_function(V<"save_variable">, kit::script<"save_variable">); }
KIT_GLOBAL_SCRIPT(save_variable_rounded) {
  bind_function(V<"save_variable_rounded">, kit::script<"save_variable_rounded">);
}
KIT_GLOBAL_SCRIPT(load_variable) { bind_function(V<"load_variable">, kit::script<"load_variable">); }
KIT_GLOBAL_SCRIPT(load_variable_rounded) {
  bind_function(V<"load_variable_rounded">, kit::script<"load_variable_rounded">);
}
KIT_GLOBAL_SCRIPT(load_variable_string) { bind_function(V<"load_variable_string">, kit::script<"load_variable_string">); }
KIT_GLOBAL_SCRIPT(generate_hash) { bind_function(V<"generate_hash">, kit::script<"generate_hash">); }
KIT_GLOBAL_SCRIPT(file_text_load) { bind_function(V<"file_text_load">, kit::script<"file_text_load">); }
