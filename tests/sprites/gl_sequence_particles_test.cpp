// Particle tracks of a sequence element on the OpenGL back end: the drawing makes the track's
// system from the key's asset, the evaluation steps it and re-fires its bursts when the looping
// head wraps, and a changed asset gives a new system.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/anim/sequence.h"
#include "engine/anim/sequence_instance.h"
#include "engine/sprites/particles/particles.h"
#include "tools/harness/harness.h"

namespace {

using vnharness::Harness;

// "fx" loops over 4 frames at one a game frame; its particle track shows ps_three (a burst of
// three long-lived particles) for the whole loop. ps_two bursts two.
const char* kGame = R"({
  "header": {"bytecode_version": 17, "name": "seqparticles", "room_order": ["room0"],
             "window_width": 16, "window_height": 16, "game_speed": 60},
  "code": [{"name": "c0"}],
  "variables": {"list": []},
  "functions": [],
  "objects": [],
  "particle_emitters": [{"name": "three", "mode": 1, "number": 3, "life": [1000, 1000]},
                        {"name": "two", "mode": 1, "number": 2, "life": [1000, 1000]}],
  "particle_systems": [{"name": "ps_three", "values": [0, 0, 0], "emitters": [0]},
                       {"name": "ps_two", "values": [0, 0, 0], "emitters": [1]}],
  "sequences": [
    {"name": "fx", "loop_mode": 1, "speed": 1, "speed_type": 1, "length": 4, "tracks": [
       {"type": "ParticleTrack", "name": "p", "keyframes": [
          {"frame": 0, "length": 4, "channels": [{"channel": 0, "system": 0}]}]}]}],
  "rooms": [{"name": "room0", "width": 16, "height": 16, "speed": 60,
             "layers": [{"name": "Seq", "id": 3, "type": "assets", "depth": 0,
                         "assets": {"sequences": [{"name": "e", "sequence": 0, "x": 8, "y": 8}]}}]}]
})";

CSequenceInstance* TheInstance() {
  for (int32_t i = 0; i < 8; ++i)
    if (CSequenceInstance* si = SequenceManager_GetInstance(i)) return si;
  return nullptr;
}

TEST(GlSequenceParticles, TheTracksSystemReFiresOnTheWrapAndFollowsItsAsset) {
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(kGame, &error)) << error;
  h.gl = true;
  std::vector<int32_t> counts, systems;
  std::vector<bool> wrapped;
  std::vector<int32_t> live, assets;
  h.afterFrame = [&](int64_t frame) {
    CSequenceInstance* si = TheInstance();
    ASSERT_NE(si, nullptr);
    ASSERT_EQ(si->particleMap.size(), 1u);
    const int32_t system = si->particleMap.begin()->second;
    systems.push_back(system);
    counts.push_back(ParticleSystem_CountParticles(system));
    wrapped.push_back(si->wrapped);
    assets.push_back(si->particleAssetMap.begin()->second);
    int32_t n = 0;
    for (int32_t i = 0; i < 16; ++i) n += ParticleSystem_Exists(i) ? 1 : 0;
    live.push_back(n);
    ASSERT_TRUE(ParticleSystem_Exists(system));
    EXPECT_FALSE(ParticleSystem_DrawsByItself(system));  // the sequence draws it
    if (frame == 6) {
      // The key now names ps_two: the next drawing replaces the system.
      CSequence* fx = SequenceManager_GetSequence(si->sequenceIndex);
      auto* track = static_cast<CSequenceParticleTrack*>(fx->tracks.front);
      track->keyframeStore->Get(0)->FirstKey()->particleSystemIndex = 1;
    }
  };
  EXPECT_EQ(h.RunGame(7), 0);
  ASSERT_EQ(counts.size(), 7u);
  // Heads 1, 2, 3, 4 -> 0 (wrapped), 1, 2: three from the first draw, three more on the wrap.
  EXPECT_EQ(counts[0], 3);
  EXPECT_EQ(counts[2], 3);
  EXPECT_TRUE(wrapped[3]);
  EXPECT_EQ(counts[3], 6);
  EXPECT_EQ(counts[5], 6);
  for (size_t i = 1; i < 6; ++i) EXPECT_EQ(systems[i], systems[0]);
  // A new system from ps_two: its own burst of two, the old one gone.
  EXPECT_EQ(counts[6], 2);
  EXPECT_EQ(assets[5], 0);
  EXPECT_EQ(assets[6], 1);
  for (int32_t n : live) EXPECT_EQ(n, 1);
  EXPECT_TRUE(h.error.lines.empty());
}

}  // namespace
