// One instance's entry in the recorder's table of the frame being recorded: the kind code, the
// position and four values whose sources depend on the code. Runs as the recorded instance,
// with the recorder as other (inside the recorder's with blocks).
#include "game/data/generated/constants.h"
#include "game/kit/kit.h"

namespace {

using kit::Value;

template <kit::Text N>
constexpr kit::Var& V = kit::var<N>;

// Where one of the values A to D comes from.
struct Source {
  enum Kind { kDefault, kVariable, kSlashAngle, kElevatorFloor } kind = kDefault;
  const kit::Var* var = nullptr;
};
constexpr Source kSame{};
constexpr Source From(const kit::Var& v) { return {Source::kVariable, &v}; }
// The slash's angle, turned half round while it is drawn the other way.
constexpr Source kSlashAngle{Source::kSlashAngle, nullptr};
// The elevator's floor while its door timer runs, else 0.
constexpr Source kElevatorFloor{Source::kElevatorFloor, nullptr};

// The codes whose values differ from the defaults (dir, image_angle, sprite_index,
// animation_index); every other code records the defaults.
constexpr int kNoCode = -1;  // a rule of one code
struct Rule {
  int codes[2];
  Source a, b, c, d;
};
const Rule kRules[] = {
    {{2, 7}, kSame, kSlashAngle, kSame, kSame},
    {{3, kNoCode}, kSame, From(V<"angle">), kSame, kSame},
    {{4, 99}, kElevatorFloor, From(V<"light_call">), kSame, kSame},
    {{5, kNoCode}, From(V<"offset">), kSame, kSame, kSame},
    {{6, kNoCode}, From(V<"image_yscale">), From(V<"strong">), kSame, From(V<"active">)},
    {{11, kNoCode}, kSame, From(V<"offset">), kSame, kSame},
    {{13, kNoCode}, From(V<"length">), From(V<"animation_index2">), kSame, kSame},
    {{15, 16}, kSame, From(V<"angle">), From(V<"width">), kSame},
};

// Room whose background layer is drawn 14 pixels higher, and the layer.
constexpr int32_t kRaisedBackgroundRoom = RM_motel_6;
constexpr double kBackgroundLayer = 1;
constexpr double kBackgroundRaise = 14;
// Steps of the elevator's door timer during which its floor is recorded.
constexpr double kElevatorFloorSteps = 24;

}  // namespace

KIT_SCRIPT(record_me) {
  const Value& code = arg(0);
  const Value x = self.get(V<"x">);
  Value y = self.get(V<"y">);
  Value values[4] = {self.get(V<"dir">), self.get(V<"image_angle">), self.get(V<"sprite_index">),
                     self.get(V<"animation_index">)};
  if (global.get(V<"room">) == kRaisedBackgroundRoom && self.get(V<"draw_layer">) == kBackgroundLayer) {
    y = y - kBackgroundRaise;
  }

  for (const Rule& rule : kRules) {
    if (!(code == rule.codes[0] || (rule.codes[1] != kNoCode && code == rule.codes[1]))) continue;
    const Source* sources[4] = {&rule.a, &rule.b, &rule.c, &rule.d};
    for (int k = 0; k < 4; ++k) {
      switch (sources[k]->kind) {
        case Source::kDefault:
          break;
        case Source::kVariable:
          values[k] = self.get(*sources[k]->var);
          break;
        case Source::kSlashAngle:
          values[k] = kit::truth(self.get(V<"change">)) ? self.get(V<"image_angle">) - 180 : self.get(V<"image_angle">);
          break;
        case Source::kElevatorFloor:
          values[k] = self.get(V<"timer">) < kElevatorFloorSteps ? self.get(V<"my_floor">) : Value(0);
          break;
      }
    }
    break;
  }

  Value entry = kit::new_array();
  entry.set(0, code);
  entry.set(1, x);
  entry.set(2, y);
  for (int k = 0; k < 4; ++k) entry.set(3 + k, values[k]);
  other.set(V<"object_data">, other.get(V<"current_object">).i32(), other.get(V<"frame">).i32(), entry);
  other.add(V<"current_object">, 1.0);
  return {};
}
