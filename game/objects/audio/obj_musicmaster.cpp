// obj_musicmaster: the game's music. It picks each room's track from the room table,
// cross-fades to a new track when `track` changes (keeping the position between the versions of
// one piece), holds the song at its track volume times the music option, dims it under voice-over
// and pauses, bends its pitch with slow motion and pauses it on request. Other objects steer it
// only through its variables and its user events.
#include <cstdint>
#include <iterator>
#include <span>

#include "game/data/generated/constants.h"
#include "game/kit/kit.h"

namespace {

using kit::Value;

template <kit::Text N>
constexpr kit::Var& V = kit::var<N>;
template <kit::Text N>
constexpr kit::Builtin& B = kit::builtin<N>;

auto& tracklist = V<"tracklist">;
auto& track_volume = V<"track_volume">;
auto& track = V<"track">;
auto& current_track = V<"current_track">;
auto& current_song = V<"current_song">;
auto& previous_song = V<"previous_song">;
auto& prev_music_scale = V<"prev_music_scale">;
auto& fade_speed = V<"fade_speed">;
auto& quiet_amount = V<"quiet_amount">;
auto& quiet = V<"quiet">;
auto& dim_track = V<"dim_track">;
auto& quiet_override = V<"quiet_override">;
auto& full_volume_override = V<"full_volume_override">;
auto& pitch_bend_override = V<"pitch_bend_override">;
auto& mute = V<"mute">;
auto& mute_setup = V<"mute_setup">;
auto& sync_times = V<"sync_times">;
auto& current_room = V<"current_room">;

auto& room = V<"room">;
auto& music_scaler = V<"music_scaler">;
auto& slowdown = V<"slowdown">;
auto& play_music = V<"play_music">;
auto& redmist_track = V<"redmist_track">;
auto& doreruroz_battle_state = V<"doreruroz_battle_state">;
auto& bikechase_part = V<"bikechase_part">;
auto& fighting = V<"fighting">;
auto& stage = V<"stage">;

constexpr double kNone = -1;
constexpr double kSongPriority = 1000;
constexpr double kDefaultFade = 500;
constexpr double kDefaultQuiet = 3;
// A pause dims the song by this much whatever quiet_amount says.
constexpr double kPausedQuiet = 3;
// After a mute the song comes back over this long, whatever fade_speed says.
constexpr double kUnmuteFade = 500;
// Slow motion pulls the song's pitch down by 0.6 / 0.9 of the time lost.
constexpr double kPitchBend = 0.6 / 0.9;

// Track number: the song and its volume before the option. Track 19 is the boot's pick.
struct Track {
  int32_t sound;
  double volume;
};
constexpr int32_t kRedmistTrack = 19;
constexpr Track kTracks[] = {
    {SND_song_0, 0.7},   {SND_song_1, 1},     {SND_song_2, 1},     {SND_song_3, 0.5},   {SND_song_4, 1},
    {SND_song_5, 0.875}, {SND_song_6, 0.72},  {SND_song_7, 1},     {SND_song_8, 0.9},   {SND_song_9, 1},
    {SND_song_10, 1},    {SND_song_11, 1},    {SND_song_12, 1},    {SND_song_13, 0.9},  {SND_song_14, 1},
    {SND_song_15, 1},    {SND_song_16, 0.8},  {SND_song_17, 1},    {SND_song_18, 1},    {-1, 0.3},
    {SND_song_20, 1},    {SND_song_21, 0.45}, {SND_song_22, 0.65}, {SND_song_23, 0.65}, {SND_song_24, 1},
    {SND_song_25, 1},    {SND_song_26, 1.2},  {SND_song_27, 1.2},  {SND_song_28, 0.88}, {SND_song_29, 1},
    {SND_song_30, 0.5},  {SND_song_31, 0.5},  {SND_song_32, 0.6},  {SND_song_33, 1},    {SND_song_34, 0.8},
    {SND_song_35, 1},    {SND_song_36, 1},    {SND_song_37, 1},    {SND_song_14, 1.2},  {SND_song_39, 0.7},
    {SND_song_40, 0.8},  {SND_song_41, 1},    {SND_song_42, 0.9},  {SND_song_43, 0.75}, {SND_song_44, 1},
    {SND_song_45, 0.95}, {SND_song_46, 0.6},  {SND_song_47, 1},
};
// One time in 41 the two chinatown-era tracks play their rare versions.
constexpr int32_t kRareDraw = 40;
constexpr Track kRare42 = {SND_song_42_rare, 0.86};
constexpr Track kRare43 = {SND_song_43_rare, 0.86};
// The audio group that holds the songs.
constexpr int32_t kMusicGroup = 5;

// Tracks that are versions of one piece: a switch between them keeps the song's position.
constexpr int32_t kSyncedPairs[][2] = {{9, 10}, {22, 23}, {20, 33}, {20, 40}};

// The drone loop takes over once the song of track 35 has played past the length of sound 38.
constexpr int32_t kDroneIntroTrack = 35;
constexpr int32_t kDroneIntroLengthSound = SND_song_30;
constexpr int32_t kDroneLoopTrack = 41;

// Rooms the data file knows only by index (no generated name yet).
constexpr int32_t kRoom4 = 4, kRoom6 = 6, kRoom77 = 77, kRoom119 = 119, kRoom120 = 120, kRoom121 = 121,
                  kRoom127 = 127, kRoom128 = 128, kRoom130 = 130, kRoom131 = 131, kRoom136 = 136, kRoom138 = 138,
                  kRoom139 = 139, kRoom140 = 140, kRoom143 = 143, kRoom150 = 150, kRoom151 = 151, kRoom157 = 157;

// The stage-clear banner holds the music off everywhere but in this room.
constexpr int32_t kBannerMusicRoom = RM_club_7;
// Rooms whose music is always dimmed.
constexpr int32_t kDimRooms[] = {RM_factory_1, RM_psychiatrist_lobby, kRoom119};
// In this room the music dims while the sound of obj_bunker8_sound lives.
constexpr int32_t kBunkerSoundRoom = RM_bunker_8;

// ---- The room table ---------------------------------------------------------------------------
// A row gives its rooms a track, or a rule that picks one (kKeep: leave `track` alone).
constexpr double kKeep = -2;
using Rule = double (*)(kit::Body&);
struct RoomRow {
  std::span<const int32_t> rooms;
  double track;
  Rule rule = nullptr;
};

bool Exists(kit::Body& b, int32_t object) { return kit::truth(b.call(B<"instance_exists">, object)); }
bool Fighting(kit::Body& b) { return kit::truth(b.global.get(fighting)); }

double TiedUpFight(kit::Body& b) {
  return Exists(b, OBJ_tiedup_tracker) && !(b.global.get(doreruroz_battle_state) == 0) ? 26 : 2;
}
double BikeChase(kit::Body& b) { return b.global.get(bikechase_part) == 5 ? 29 : 3; }
double HauntedFinale(kit::Body& b) { return Fighting(b) ? 47 : 6; }
double Psychiatrist(kit::Body& b) {
  b.call(B<"show_debug_message">, kit::concat("stage = ", b.call(B<"string">, b.global.get(stage))));
  if (b.global.get(stage) == 12 && Fighting(b)) {
    b.call(B<"show_debug_message">, "NOT RESETTING TRACK!");
    return kKeep;
  }
  return 20;
}
double NightDrive(kit::Body& b) {
  if (!Exists(b, OBJ_cutscene_limo) && !Exists(b, OBJ_cutscene_psych_outside_2)) {
    b.self.set(quiet_amount, 4);
    return 20;
  }
  return kNone;
}
double BunkerEight(kit::Body& b) {
  b.self.set(quiet_amount, 1.75);
  return 27;
}
double BossOrCalm(kit::Body& b) { return Fighting(b) ? 26 : 28; }
double FinalBossOrSilence(kit::Body& b) { return Fighting(b) ? 38 : kNone; }

constexpr int32_t kSilentRooms[] = {RM_factory_start, RM_motel_start, RM_motel_0, RM_club_start, RM_studio_start,
                                    RM_studio_outside, RM_mansion_start, RM_chinatown_start, RM_dragon_start, kRoom77,
                                    RM_factory2_start, RM_bunker_start, RM_bunker_10_2, RM_bunker2_end,
                                    RM_boss_chapter_3, RM_prison_chapter_4, RM_neighbor_apartment, RM_rooftop,
                                    kRoom136, RM_prison_chapter_3, kRoom139, RM_dragon_8, RM_dragon_9};
constexpr int32_t kRooms39[] = {RM_chinatown_casino, RM_bar};
constexpr int32_t kRooms44[] = {RM_videostore, RM_ending};
constexpr int32_t kRooms0[] = {RM_factory_2, RM_factory_3, RM_factory_3_2, RM_factory_4};
constexpr int32_t kRooms1[] = {kRoom4, RM_apt_hallway_2, RM_apartment_evening, kRoom140};
constexpr int32_t kRoomsKeep[] = {RM_apartment_morning};
constexpr int32_t kRoomsTiedUp[] = {RM_tiedup};
constexpr int32_t kRooms2[] = {kRoom130};
constexpr int32_t kRoomsBikeChase[] = {RM_mansion_bikechase};
constexpr int32_t kRooms4[] = {kRoom6, RM_factory_0, RM_factory_1};
constexpr int32_t kRooms13[] = {RM_motel_1, RM_motel_2, RM_motel_3, RM_motel_4, RM_motel_5, RM_motel_6};
constexpr int32_t kRooms6[] = {RM_haunted_0,         RM_haunted_hub,        RM_haunted_alien1,
                               RM_haunted_alien2,    RM_haunted_alienrunback, RM_haunted_silent1,
                               RM_haunted_silent2,   RM_haunted_silentrunback, RM_haunted_cart1,
                               RM_haunted_cart2,     RM_haunted_cartrunback, RM_haunted_hub_return,
                               RM_haunted_finale1,   kRoom143,              RM_prison_0};
constexpr int32_t kRoomsHauntedFinale[] = {RM_haunted_finale2};
constexpr int32_t kRooms7[] = {kRoom138};
constexpr int32_t kRoomsPsychiatrist[] = {RM_psychiatrist};
constexpr int32_t kRooms20[] = {RM_psychiatrist_lobby};
constexpr int32_t kRoomsNightDrive[] = {kRoom119};
constexpr int32_t kRooms8[] = {RM_hideout_start, RM_apt_hallway_1};
constexpr int32_t kRooms9[] = {RM_club_0, RM_club_5, RM_club_7};
constexpr int32_t kRooms10[] = {RM_club_1, RM_club_2, RM_club_3, RM_club_4, RM_club_4_2};
constexpr int32_t kRooms15[] = {RM_club_6};
constexpr int32_t kRooms16[] = {RM_prison_1, RM_prison_2, RM_prison_3, RM_prison_4, RM_prison_5};
constexpr int32_t kRooms34[] = {RM_prison_0_return, RM_prison_1_return, RM_prison_2_return, RM_prison_3_return,
                                RM_prison_4_return};
constexpr int32_t kRooms42[] = {RM_dragon_1, RM_dragon_2, RM_dragon_3, RM_dragon_4, RM_dragon_end,
                                RM_CLUB2OLD, RM_room33,   RM_alleyway, RM_bunker_11};
constexpr int32_t kRooms43[] = {RM_chinatown_2, RM_chinatown_3, RM_chinatown_4, RM_chinatown_5, RM_chinatown_6,
                                RM_chinatown_7, RM_chinatown_8, RM_chinatown_9, RM_chinatown_10};
constexpr int32_t kRooms17[] = {RM_factory2_0, RM_factory2_1,   RM_factory2_2, RM_factory2_3,
                                RM_factory2_4, RM_factory2_4_2, RM_factory2_5, RM_factory2_6,
                                RM_factory2_7, RM_factory2_8,   RM_factory2_9, RM_factory2_end};
constexpr int32_t kRooms5[] = {RM_mansion_0, RM_mansion_1, RM_mansion_2, RM_mansion_2_2,
                               RM_mansion_3, RM_mansion_4, kRoom157};
constexpr int32_t kRooms27[] = {RM_bunker_0, RM_bunker_1, RM_bunker_2, RM_bunker_3, RM_bunker_4,  RM_bunker_5,
                                RM_bunker_6, RM_bunker_7, RM_bunker_9, RM_bunker_10, kRoom150, kRoom151};
constexpr int32_t kRoomsBunkerEight[] = {RM_bunker_8};
constexpr int32_t kRooms28[] = {RM_bunker2_1, RM_bunker2_2, RM_bunker2_3};
constexpr int32_t kRoomsBoss[] = {RM_bunker2_boss};
constexpr int32_t kRoomsFinalBoss[] = {RM_bunker2_boss_final};
constexpr int32_t kRooms18[] = {RM_mansion_outside};
constexpr int32_t kRooms22[] = {kRoom121};
constexpr int32_t kRooms41[] = {kRoom120};
constexpr int32_t kRooms25[] = {kRoom127, kRoom128};
constexpr int32_t kRooms32[] = {kRoom131};

const RoomRow kRoomTable[] = {
    {kSilentRooms, kNone},
    {kRooms39, 39},
    {kRooms44, 44},
    {kRooms0, 0},
    {kRooms1, 1},
    {kRoomsKeep, kKeep},
    {kRoomsTiedUp, 0, TiedUpFight},
    {kRooms2, 2},
    {kRoomsBikeChase, 0, BikeChase},
    {kRooms4, 4},
    {kRooms13, 13},
    {kRooms6, 6},
    {kRoomsHauntedFinale, 0, HauntedFinale},
    {kRooms7, 7},
    {kRoomsPsychiatrist, 0, Psychiatrist},
    {kRooms20, 20},
    {kRoomsNightDrive, 0, NightDrive},
    {kRooms8, 8},
    {kRooms9, 9},
    {kRooms10, 10},
    {kRooms15, 15},
    {kRooms16, 16},
    {kRooms34, 34},
    {kRooms42, 42},
    {kRooms43, 43},
    {kRooms17, 17},
    {kRooms5, 5},
    {kRooms27, 27},
    {kRoomsBunkerEight, 0, BunkerEight},
    {kRooms28, 28},
    {kRoomsBoss, 0, BossOrCalm},
    {kRoomsFinalBoss, 0, FinalBossOrSilence},
    {kRooms18, 18},
    {kRooms22, 22},
    {kRooms41, 41},
    {kRooms25, 25},
    {kRooms32, 32},
};

// ---- The song ---------------------------------------------------------------------------------

bool Is(const Value& v, double x) { return v == x; }

// The song's gain at full level: its track volume times the option last applied.
Value FullLevel(kit::Body& b) {
  return b.self.get(track_volume, b.self.get(current_track).i32()) * b.self.get(prev_music_scale);
}

void SetGain(kit::Body& b, const Value& voice, const Value& gain, const Value& ms) {
  b.call(B<"audio_sound_gain">, voice, gain, ms);
}

bool Synced(const Value& from, const Value& to) {
  for (const auto& pair : kSyncedPairs) {
    if ((from == pair[0] && to == pair[1]) || (from == pair[1] && to == pair[0])) return true;
  }
  return false;
}

void SwitchTrack(kit::Body& b) {
  b.call(B<"show_debug_message">, "switching track");
  b.self.set(sync_times, Synced(b.self.get(current_track), b.self.get(track)));
  b.self.set(current_track, b.self.get(track));
  if (!Is(b.self.get(current_song), kNone)) {
    b.self.set(previous_song, b.self.get(current_song));
    SetGain(b, b.self.get(previous_song), 0, b.self.get(fade_speed));
  }
  if (Is(b.self.get(current_track), kNone)) return;
  const Value sound = b.self.get(tracklist, b.self.get(current_track).i32());
  b.self.set(current_song, b.call(B<"audio_play_sound">, sound, kSongPriority, true));
  const Value song = b.self.get(current_song);
  if (kit::truth(b.self.get(sync_times))) {
    b.call(B<"audio_sound_set_track_position">, song,
           b.call(B<"audio_sound_get_track_position">, b.self.get(previous_song)));
  }
  SetGain(b, song, 0, 0);
  SetGain(b, song, FullLevel(b), b.self.get(fade_speed));
}

bool VoiceOverPlays(kit::Body& b) {
  for (kit::Obj box : b.with(OBJ_textbox)) {
    if (kit::truth(box.get(V<"playing_vo">)) && kit::truth(b.call(B<"audio_is_playing">, box.get(V<"my_vo">))))
      return true;
  }
  return false;
}

bool BunkerSoundLives(kit::Body& b) {
  for (kit::Obj sound : b.with(OBJ_bunker8_sound)) {
    if (!kit::truth(sound.get(V<"die">))) return true;
  }
  return false;
}

void Dim(kit::Body& b) {
  const Value here = b.global.get(room);
  bool dim = VoiceOverPlays(b);
  for (int32_t r : kDimRooms) dim = dim || here == r;
  dim = dim || (here == kBunkerSoundRoom && BunkerSoundLives(b));
  dim = dim || kit::truth(b.self.get(quiet_override));
  b.self.set(dim_track, dim);

  const bool playing = b.self.get(current_track) == b.self.get(track) && !Is(b.self.get(current_track), kNone);
  const bool paused = Exists(b, OBJ_gamepaused);
  if (playing && (paused || dim)) {
    const Value divisor = paused ? Value(kPausedQuiet) : b.self.get(quiet_amount);
    SetGain(b, b.self.get(current_song), FullLevel(b) / divisor, 0);
    b.self.set(quiet, true);
  }
  if (kit::truth(b.self.get(quiet)) && playing && !paused && !dim) {
    SetGain(b, b.self.get(current_song), FullLevel(b), 0);
    b.self.set(quiet, false);
  }
  if (kit::truth(b.self.get(full_volume_override)) && !Is(b.self.get(current_track), kNone)) {
    SetGain(b, b.self.get(current_song), FullLevel(b), 0);
  }
}

// The death's slowdown while the level master plays it out (not under the replay), else slow
// motion.
Value TimeFactor(kit::Body& b) {
  if (Exists(b, OBJ_master) && kit::truth(b.at(OBJ_master).get(V<"slowdown_death">))) {
    const bool replaying = Exists(b, OBJ_record) && kit::truth(b.at(OBJ_record).get(V<"play">));
    if (!replaying) return b.at(OBJ_master).get(V<"gameover_slowdown">);
  }
  return b.global.get(slowdown);
}

void Step(kit::Body& b) {
  if (!(b.self.get(prev_music_scale) == b.global.get(music_scaler))) {
    b.self.set(prev_music_scale, b.global.get(music_scaler));
    if (!Is(b.self.get(current_track), kNone) && !Is(b.self.get(track), kNone) &&
        b.self.get(current_track) == b.self.get(track)) {
      SetGain(b, b.self.get(current_song), FullLevel(b), 0);
    }
  }

  if ((Exists(b, OBJ_stage_clear) && !(b.global.get(room) == kBannerMusicRoom)) ||
      !kit::truth(b.global.get(play_music))) {
    b.self.set(track, kNone);
  }

  if (!(b.self.get(current_track) == b.self.get(track))) SwitchTrack(b);

  if (!Is(b.self.get(track), kNone)) {
    Dim(b);
  } else {
    b.self.set(quiet, false);
  }

  const Value old = b.self.get(previous_song);
  if (!Is(old, kNone) && b.call(B<"audio_sound_get_gain">, old) <= 0) {
    b.call(B<"audio_stop_sound">, old);
    b.self.set(previous_song, kNone);
  }

  const Value song = b.self.get(current_song);
  if (!Is(song, kNone)) {
    const Value bend = b.self.get(pitch_bend_override);
    const Value pitch = Is(bend, kNone) ? 1 - kPitchBend * (1 - TimeFactor(b)) : bend;
    b.call(B<"audio_sound_pitch">, song, pitch);
  }

  if (kit::truth(b.self.get(mute)) && !kit::truth(b.self.get(mute_setup))) {
    b.call(B<"audio_pause_sound">, song);
    b.self.set(mute_setup, true);
  }
  if (!kit::truth(b.self.get(mute)) && kit::truth(b.self.get(mute_setup))) {
    b.call(B<"audio_resume_sound">, song);
    SetGain(b, song, 0, 0);
    if (!Is(b.self.get(current_track), kNone)) SetGain(b, song, FullLevel(b), kUnmuteFade);
    b.self.set(mute_setup, false);
  }

  if (b.self.get(current_track) == kDroneIntroTrack &&
      b.call(B<"audio_sound_get_track_position">, song) > b.call(B<"audio_sound_length">, kDroneIntroLengthSound)) {
    b.call(B<"show_debug_message">, "fade to drone loop");
    b.self.set(track, kDroneLoopTrack);
  }
}

}  // namespace

KIT_OBJECT_EVENT(obj_musicmaster, Create, 0) {
  self.set(current_track, kNone);
  self.set(current_song, kNone);
  self.set(previous_song, kNone);
  self.set(prev_music_scale, global.get(music_scaler));
  self.set(full_volume_override, false);
  self.set(track, 1);

  constexpr int32_t last = static_cast<int32_t>(std::size(kTracks)) - 1;
  for (int32_t t = last; t >= 0; --t) {  // from the end, so each array is made once at its size
    self.set(tracklist, t, t == kRedmistTrack ? global.get(redmist_track) : Value(kTracks[t].sound));
    self.set(track_volume, t, kTracks[t].volume);
  }
  if (call(B<"irandom">, kRareDraw) == 0) {
    self.set(tracklist, 42, kRare42.sound);
    self.set(track_volume, 42, kRare42.volume);
  }
  if (call(B<"irandom">, kRareDraw) == 0) {
    self.set(tracklist, 43, kRare43.sound);
    self.set(track_volume, 43, kRare43.volume);
  }

  call(B<"audio_group_load">, kMusicGroup);
  if (!Exists(*this, OBJ_sfxmaster)) call(kit::script<"instance_create">, 0, 0, OBJ_sfxmaster);

  self.set(sync_times, false);
  self.set(quiet, false);
  self.set(mute, false);
  self.set(mute_setup, false);
  self.set(quiet_override, false);
  global.set(play_music, true);
  self.set(pitch_bend_override, kNone);
  self.set(fade_speed, kDefaultFade);
  self.set(quiet_amount, kDefaultQuiet);
  self.set(current_room, global.get(room));
}

KIT_OBJECT_EVENT(obj_musicmaster, Step, 0) { Step(*this); }

KIT_OBJECT_EVENT(obj_musicmaster, Other, 4) { call(B<"event_user">, 0); }

// Back to the room's own music: every override let go, then the room table.
KIT_OBJECT_EVENT(obj_musicmaster, Other, 10) {
  global.set(play_music, true);
  self.set(quiet_override, false);
  self.set(pitch_bend_override, kNone);
  self.set(fade_speed, kDefaultFade);
  self.set(quiet_amount, kDefaultQuiet);
  self.set(full_volume_override, false);
  self.set(current_room, global.get(room));
  call(B<"event_user">, 1);
}

KIT_OBJECT_EVENT(obj_musicmaster, Other, 11) {
  const Value wanted = self.get(current_room);
  for (const RoomRow& row : kRoomTable) {
    for (int32_t r : row.rooms) {
      if (!(wanted == r)) continue;
      const double picked = row.rule ? row.rule(*this) : row.track;
      if (picked != kKeep) self.set(track, picked);
      return;
    }
  }
}
