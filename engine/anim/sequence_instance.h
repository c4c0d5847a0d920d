// Sequence instances: one playing copy of a sequence on a room's sequence element, the manager's
// table of them, the head advance with its loop modes, the first-update set-up of the instances
// their instance tracks drive, pause, resume and destruction. The room side (layers) hands each
// update a view of its element; track evaluation and the audio and particle services come
// through hooks that do nothing while nobody fills them.
#pragma once
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/anim/sequence.h"

// How deep sequence tracks may nest sequences (a sequence that holds itself stops there).
constexpr int32_t kSequenceMaxNesting = 64;

// The sequence object stack at a key: the ordered objects from the sequence down.
struct SequencePath {
  std::vector<KXObjectBase*> objects;
  bool operator==(const SequencePath& o) const { return objects == o.objects; }
};

// Each object's low 32 identity bits, rotated by its place in the path, exclusive-or'ed; the top
// bit cleared.
uint32_t SequencePath_Hash(const SequencePath& path);

struct SequencePathHash {
  size_t operator()(const SequencePath& p) const { return SequencePath_Hash(p); }
};

struct SequenceAudioEntry {
  int32_t voice = -1;
  int32_t direction = 1;
  int32_t emitter = -1;
};

struct SequenceInstanceEntry {
  KXObjectBase* key = nullptr;
  int32_t objectIndex = -1;
  int32_t instanceId = -1;
  bool createdBySequence = false;
};

class CSequenceInstance : public CSequenceBaseClass {
 public:
  CSequenceInstance();
  bool Mark(uint32_t* bitmap, int32_t bitCount) override;
  void PreFree() override;  // the voices stop, the emitters go

  int32_t instanceIndex = -1;
  int32_t sequenceIndex = -1;
  KXObjectBase* rootNode = nullptr;
  float headPosition = 0;
  float lastHeadPosition = 0;
  float headDirection = 1;
  float speedScale = 1;
  float volume = 1;
  bool paused = false;
  bool finished = false;
  bool started = false;
  bool wrapped = false;
  int32_t elementIdCache = -1;
  std::unordered_map<SequencePath, SequenceAudioEntry, SequencePathHash> audioMap;
  std::unordered_map<SequencePath, SequenceInstanceEntry, SequencePathHash> instanceMap;
  std::unordered_map<int32_t, int32_t> particleMap;  // particle track index -> system index
  std::unordered_map<int32_t, int32_t> particleAssetMap;  // particle track index -> asset last shown
};

// What an update reads of its sequence element and its layer; changedFlags is the element's
// word (cleared by the update).
struct SequenceElementView {
  int32_t id = -1;
  int32_t layerId = -1;
  float layerX = 0, layerY = 0;
  float x = 0, y = 0, xScale = 1, yScale = 1, angle = 0;
  int32_t* changedFlags = nullptr;
  uint32_t blend = 0xFFFFFFFF;  // 0xBBGGRR in the low bytes
  float alpha = 1;
};

// Services of subsystems beside this one (audio, particles) and of the evaluation; any entry
// may be null, and then does nothing.
struct SequenceServices {
  bool (*voiceIsPaused)(int32_t voice);
  void (*pauseVoice)(int32_t voice);
  void (*resumeVoice)(int32_t voice);
  void (*stopVoice)(int32_t voice);
  bool (*emitterExists)(int32_t emitter);
  int32_t (*createEmitter)();  // -1 when none can be made
  void (*freeEmitter)(int32_t emitter);
  void (*destroyParticleSystem)(int32_t system);
  // A voice of the sound on the emitter at gain 1 (-1 when none starts); its position in seconds.
  int32_t (*playOnEmitter)(int32_t emitter, int32_t sound, bool loop);
  void (*setVoicePosition)(int32_t voice, double seconds);
  // The emitter's gain, pitch and position.
  void (*placeEmitter)(int32_t emitter, float gain, float pitch, float x, float y);
  // A particle system of a particle track: its burst emitters fired once when refire, then one step.
  void (*stepParticleSystem)(int32_t system, bool refire);
  // The game's frames per second, and those measured over the last second (60 while unset).
  double (*framesPerSecond)();
  double (*measuredFps)();
  // The sprite's own frame sequence (null for none) and its frame count.
  CSequence* (*spriteSequence)(int32_t sprite, int32_t* frames);
  // The sprite's origin; false when the sprite does not exist.
  bool (*spriteOrigin)(int32_t sprite, float* x, float* y);
  // Replaces the built-in track evaluation (tests); the instance's root node receives the first node.
  // Track evaluation at the head; the instance's root node receives the first node.
  void (*evaluateTracks)(CSequenceInstance* instance, CSequenceBaseTrack* first, const float matrix[16], float head,
                         float lastHead, float direction, bool force);
  // The message and moment keys the head crossed, queued for the element.
  void (*queueCrossedEvents)(CSequenceInstance* instance, int32_t elementId, double fps);
  // The id of the current room's sequence element that plays instance index, -1 for none;
  // *cache is tried first and then holds the answer.
  int32_t (*elementOfInstance)(int32_t instanceIndex, int32_t* cache);
};
extern SequenceServices g_SequenceServices;

// The manager's instance table.
CSequenceInstance* SequenceManager_CreateInstance();
CSequenceInstance* SequenceManager_GetInstance(int32_t index);
void SequenceManager_DestroyInstance(CSequenceInstance* instance);
int32_t SequenceManager_InstanceCount();
// Every instance leaves the table and the roots (a room or game ends).
void SequenceManager_ClearInstances();

void SequenceInstance_Pause(CSequenceInstance* instance);
void SequenceInstance_Resume(CSequenceInstance* instance);

// The loop-mode rules on a head and direction; finished and wrapped as the move ended.
void SequenceInstance_WrapHead(const CSequence* sequence, float* head, float* direction, bool* finished,
                               bool* wrapped);
// One element's update: the first-update set-up, the advance, the wrap, the evaluation and the
// end of a play-once sequence. fps is the game's frames per second.
void SequenceInstance_Update(CSequenceInstance* instance, SequenceElementView& element, bool noAdvance, double fps);

// The instances of instance tracks below `first`: override -1 none or -3 every object, a
// replacement object (or instance id above 9999), created on layer `layerId` (-1: depth 0).
void SequenceInstance_CreateInstances(CSequenceInstance* instance, CSequenceBaseTrack* first, int32_t overrideObject,
                                      int32_t replacement, int32_t layerId);
void SequenceInstance_CreateAudioEmitters(CSequenceInstance* instance, CSequenceBaseTrack* first);
// true: every held instance is in the sequence and owned by it; false: both cleared.
void SequenceInstance_BindInstances(CSequenceInstance* instance, bool bind);

// The element matrix (row vectors): T(-origin) x S(scale) x R(angle) x T(position) x m.
void Transform_Compose(float m[16], float x, float y, float xScale, float yScale, float angle, float xOrigin,
                       float yOrigin);
