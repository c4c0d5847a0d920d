// obj_block: the solid of every level, never drawn. One step after it is made it records which
// of its faces no block of its plane touches; children (the door) may replace that survey.
#include "game/kit/kit.h"

namespace {

template <kit::Text N>
constexpr kit::Var& V = kit::var<N>;

// Open when nothing solid of the block's plane lies one pixel beyond that face.
kit::Value Open(kit::EventBody& e, const kit::Value& x, const kit::Value& y) {
  return !kit::truth(e.call(kit::script<"block_meeting">, x, y));
}

}  // namespace

KIT_OBJECT_EVENT(obj_block, Create, 0) {
  self.set(V<"draw_layer">, 0);
  self.set(V<"open_top">, false);
  self.set(V<"open_bottom">, false);
  self.set(V<"open_right">, false);
  self.set(V<"open_left">, false);
  self.set(V<"alarm">, 0, 1);
}

// Through the user event, so a child's own survey runs in its place.
KIT_OBJECT_EVENT(obj_block, Alarm, 0) { call(kit::builtin<"event_user">, 0); }

KIT_OBJECT_EVENT(obj_block, Other, 10) {
  const kit::Value x = self.get(V<"x">), y = self.get(V<"y">);
  self.set(V<"open_right">, Open(*this, x + 1, y));
  self.set(V<"open_left">, Open(*this, x - 1, y));
  self.set(V<"open_bottom">, Open(*this, x, y + 1));
  self.set(V<"open_top">, Open(*this, x, y - 1));
}

KIT_OBJECT_EVENT(obj_block, Draw, 0) {}
