// Giving globals their start values from the rows of start_values.h.
#include "game/data/start_values.h"

namespace game_data {
namespace {

kit::Value Element(const StartValue& s, int32_t i) {
  if (s.kind == StartKind::kTable) return s.values[i];
  if (s.kind == StartKind::kBools) return kit::Value(s.value != 0);
  return s.value;
}

void Apply(const StartValue& s, StartArrays arrays) {
  constexpr kit::Globals global{};
  switch (s.kind) {
    case StartKind::kNumber:
      global.set(*s.var, kit::Value(s.value));
      return;
    case StartKind::kBool:
      global.set(*s.var, kit::Value(s.value != 0));
      return;
    case StartKind::kNumbers:
    case StartKind::kBools:
    case StartKind::kTable:
      break;
  }
  // The sequence is always a new array: nothing may keep numbers of an old one.
  if (arrays == StartArrays::kNew || s.kind == StartKind::kTable) {
    kit::Value a = kit::new_array();
    for (int32_t i = 0; i < s.count; ++i) a.set(i, Element(s, i));
    global.set(*s.var, a);
    return;
  }
  for (int32_t i = 0; i < s.count; ++i) global.set(*s.var, i, Element(s, i));
}

}  // namespace

void StartValues_Apply(const StartValue* rows, size_t count, StartArrays arrays) {
  for (size_t i = 0; i < count; ++i) Apply(rows[i], arrays);
}

void StartValues_ApplyStory(const StartValue* rows, size_t count, StartArrays arrays) {
  for (size_t i = 0; i < count; ++i) {
    if (rows[i].story) Apply(rows[i], arrays);
  }
}

}  // namespace game_data
