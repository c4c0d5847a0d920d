// obj_transition: a room change behind a wipe. A wave of animated 32-pixel cells sweeps over
// the screen; when it has covered the screen the room changes, and the same wave uncovers the
// new room (the instance is persistent). On its first step it hands the music over, fades the
// ambient loops and asks for the wipe-in sound; in the new room it asks for the wipe-out sound.
#include <cstdint>

#include "game/data/generated/constants.h"
#include "game/kit/kit.h"

namespace {

using kit::Value;

template <kit::Text N>
constexpr kit::Var& V = kit::var<N>;
template <kit::Text N>
constexpr kit::Builtin& B = kit::builtin<N>;

// Assets the data file knows by index only.
constexpr int32_t kCellSprite = 1907;
constexpr int32_t kSoundWipeIn = 268;
constexpr int32_t kSoundWipeOut = 269;
constexpr double kCell = 32;

// Rooms compared by index: leaving the first plays nothing at the start.
constexpr int32_t kRoomSilentStart = 129;
// Arriving here plays no wipe-out sound; the first of them is shown without the uncovering half.
constexpr int32_t kRoomNoUncover = 35;
constexpr int32_t kRoomsNoWipeOut[] = {137, 139, 117, kRoomNoUncover, kRoomSilentStart};
// Music that carries over: two tracks that count as one song, and two room pairs.
constexpr int32_t kTrackA = 9, kTrackB = 10;
constexpr int32_t kKeepFrom = 172, kKeepTo = 174;
constexpr int32_t kSilenceFrom = 138, kSilenceTo = 114;

auto& goto_room = V<"goto">;
auto& dir = V<"dir">;
auto& trigger = V<"trigger">;
auto& i = V<"i">;
auto& w = V<"w">;
auto& h = V<"h">;
auto& mute = V<"mute">;
auto& skip = V<"skip">;
auto& played_begin_sfx = V<"played_begin_sfx">;
auto& played_end_sfx = V<"played_end_sfx">;
auto& room = V<"room">;
auto& fighting = V<"fighting">;
auto& track = V<"track">;
auto& current_room = V<"current_room">;

// The music master picks the destination's track; the song carries on when the tracks match.
void HandOverMusic(kit::Body& b, const Value& destination) {
  for (kit::Obj music : b.with(OBJ_musicmaster)) {
    const Value cr = music.get(current_room);
    const Value t = music.get(track);
    const Value f = b.global.get(fighting);
    b.global.set(fighting, false);
    music.set(current_room, destination);
    b.call(B<"event_user">, 1);
    const Value next = music.get(track);
    if ((t == kTrackA && next == kTrackB) || (t == kTrackB && next == kTrackA)) {
      music.set(track, t);
    } else if (cr == kKeepFrom && music.get(current_room) == kKeepTo) {
      music.set(track, t);
    } else if (!(t == next)) {
      music.set(track, -1);
    } else {
      music.set(track, t);
    }
    if (cr == kSilenceFrom && music.get(current_room) == kSilenceTo) music.set(track, -1);
    music.set(current_room, cr);
    b.global.set(fighting, f);
  }
}

void FadeLoops(kit::Body& b) {
  for (kit::Obj looper : b.with(OBJ_audiolooper)) looper.set(V<"fadeout">, true);
  for (kit::Obj sound : b.with(OBJ_roomsfx)) sound.set(V<"fadeout">, true);
}

bool SilentArrival(const Value& r) {
  for (int32_t q : kRoomsNoWipeOut) {
    if (r == q) return true;
  }
  return false;
}

}  // namespace

KIT_OBJECT_EVENT(obj_transition, Create, 0) {
  // One wipe at a time; the rest of the event still runs.
  if (!(call(B<"instance_number">, OBJ_transition) == 1)) call(B<"instance_destroy">);
  self.set(goto_room, global.get(room));
  self.set(dir, -1);
  self.set(trigger, false);
  self.set(i, 0);
  self.set(w, call(B<"round">, global.get(V<"screen_width_real">) / kCell) + 1);
  self.set(h, call(B<"round">, global.get(V<"screen_height_real">) / kCell) + 2);
  self.set(mute, false);
  self.set(played_begin_sfx, global.get(room) == kRoomSilentStart);
  self.set(played_end_sfx, false);
  self.set(skip, false);
}

KIT_OBJECT_EVENT(obj_transition, Step, 0) {
  const bool muted = kit::truth(self.get(mute));
  if (!kit::truth(self.get(played_begin_sfx)) && !muted) {
    HandOverMusic(*this, self.get(goto_room));
    FadeLoops(*this);
    call(kit::script<"play_sound_basic">, kSoundWipeIn, 50, false);
    self.set(played_begin_sfx, true);
  }
  // The first step in the new room.
  if (kit::truth(self.get(trigger)) && !kit::truth(self.get(played_end_sfx)) && !muted) {
    const Value here = global.get(room);
    if (!SilentArrival(here)) call(kit::script<"play_sound_basic">, kSoundWipeOut, 50, false);
    if (here == kRoomNoUncover) call(B<"instance_destroy">);
    self.set(played_end_sfx, true);
  }
  self.add(i, 2.0);

  const Value n = call(B<"sprite_get_number">, kCellSprite);
  const Value length = (self.get(dir) == 1 || self.get(dir) == -1) ? self.get(w) : self.get(h);
  const Value covered = (n + length) / 2;
  if (kit::truth(self.get(skip)) && self.get(i) < covered) self.set(i, covered);
  if (self.get(i) >= covered && !kit::truth(self.get(trigger))) {
    global.set(fighting, false);
    call(B<"room_goto">, self.get(goto_room));
    self.set(trigger, true);
  }
  if (self.get(i) >= n + length) call(B<"instance_destroy">);
}

// Each cell shows the wave's frame for its column (horizontal wipes) or row (vertical ones);
// before the wave and after it, frame 0. Directions -1 and -2 draw beyond the bottom-right
// corner, out of sight: used when the screen is already black.
KIT_OBJECT_EVENT(obj_transition, Draw, 0) {
  const Value d = self.get(dir);
  const bool horizontal = d == 1 || d == -1;
  if (!horizontal && !(d == 2 || d == -2)) return;
  const double sign = (d == 1 || d == 2) ? -1 : 1;
  const Value vx = global.get(V<"xview">) + global.get(V<"wview">);
  const Value vy = global.get(V<"yview">) + global.get(V<"hview">);
  const Value n = call(B<"sprite_get_number">, kCellSprite);
  auto& z = V<"z">;
  auto& b = V<"b">;
  kit::Var& outer = horizontal ? w : h;
  kit::Var& inner = horizontal ? h : w;
  self.set(z, 0);
  for (const Value zs = self.get(outer); self.get(z) < zs; self.add(z, 1.0)) {
    self.set(b, 0);
    for (const Value bs = self.get(inner); self.get(b) < bs; self.add(b, 1.0)) {
      // The wave index is the outer counter: the column or the row.
      const Value c = horizontal ? self.get(z) : self.get(b);
      const Value r = horizontal ? self.get(b) : self.get(z);
      const Value q = self.get(z);
      const Value frame = self.get(i) - q < n ? call(B<"max">, 0, self.get(i) - q) : n;
      call(B<"draw_sprite_ext">, kCellSprite, frame, vx + sign * kCell * c, vy + sign * kCell * r, 2, 2, 0, 0xFFFFFF,
           1);
    }
  }
}
