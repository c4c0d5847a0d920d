// Track evaluation per frame: one looping sequence of 50 tracks (20 groups with position and
// rotation sub-tracks, 15 graphic tracks, 15 instance tracks) updated and evaluated once a frame.
// Reported against a budget of 20 us a frame on one core.
#include <benchmark/benchmark.h>

#include "engine/anim/sequence.h"
#include "engine/anim/sequence_instance.h"
#include "engine/anim/track_eval.h"
#include "engine/core/gc.h"
#include "engine/core/gc_object_container.h"
#include "engine/core/object.h"
#include "engine/core/script_ref.h"
#include "engine/core/struct_object.h"

namespace {

CSequenceRealTrack* Parameter(int32_t subType, float from, float to) {
  auto* t = new CSequenceRealTrack();
  t->subType = subType;
  t->interpolation = 1;
  for (int32_t i = 0; i < 2; ++i) {
    KeyChannelMap<CRealTrackKey> channels;
    for (int32_t c = 0; c < 2; ++c) {
      auto* key = new CRealTrackKey();
      key->channel = c;
      key->value = i == 0 ? from : to;
      channels[c] = key;
    }
    t->keyframeStore->AddKeyframe(i == 0 ? 0.0f : 90.0f, 1, false, false, std::move(channels));
  }
  return t;
}

void FiftyTracksPerFrame(benchmark::State& state) {
  GC_SetMultithreaded(false);
  GC_GetRootContainer();
  Method_GetPrototype();
  Struct_GetObjectPrototype();
  GC_Reset();
  GC_SetEnabled(false);  // the frame's cost, not a collection's
  CSequence* seq = SequenceManager_CreateSequence();
  seq->length = 100;
  seq->loopmode = PLAYBACK_LOOP;
  seq->playbackSpeed = 1;
  seq->playbackSpeedType = 1;
  for (int32_t i = 0; i < 50; ++i) {
    CSequenceBaseTrack* track;
    if (i < 20) {
      track = new CSequenceGroupTrack();
      track->AddChild(Parameter(14, 0, 100));
      track->AddChild(Parameter(8, 0, 360));
    } else if (i < 35) {
      auto* g = new CSequenceGraphicTrack();
      auto* key = new CGraphicTrackKey();
      key->spriteIndex = 0;
      g->keyframeStore->AddKeyframe(0, 100, false, false, {{0, key}});
      g->AddChild(Parameter(15, 1, 2));
      track = g;
    } else {
      auto* in = new CSequenceInstanceTrack();
      auto* key = new CInstanceTrackKey();
      in->keyframeStore->AddKeyframe(0, 100, false, false, {{0, key}});
      in->AddChild(Parameter(14, 0, 50));
      track = in;
    }
    seq->AddTrack(track);
  }
  CSequenceInstance* si = SequenceManager_CreateInstance();
  si->sequenceIndex = seq->index;
  SequenceElementView element{1, -1, 0, 0, 10, 20, 1, 1, 0, nullptr};
  for (auto _ : state) {
    SequenceInstance_Update(si, element, false, 60.0);
    benchmark::DoNotOptimize(si->rootNode);
  }
  state.counters["budget_us"] = 20;
  SequenceManager_ClearInstances();
  SequenceManager_ClearAll();
  GC_SetEnabled(true);
}

}  // namespace

BENCHMARK(FiftyTracksPerFrame)->Unit(benchmark::kMicrosecond);
