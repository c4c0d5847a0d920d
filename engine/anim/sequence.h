// Sequences and their tracks: the track classes with their keyframe stores, tags and links,
// the parameter tracks' sample caches, the sequence and track tables and the object stack.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/anim/keyframe_store.h"

class CSequenceBaseTrack;

// Type codes of the track records.
enum TrackType : int32_t {
  TRACK_GRAPHIC = 1, TRACK_AUDIO = 2, TRACK_REAL = 3, TRACK_COLOUR = 4, TRACK_BOOL = 5,
  TRACK_STRING = 6, TRACK_SEQUENCE = 7, TRACK_CLIPMASK = 8, TRACK_CLIPMASK_MASK = 9,
  TRACK_CLIPMASK_SUBJECT = 10, TRACK_GROUP = 11, TRACK_SPRITE_FRAMES = 13, TRACK_INSTANCE = 14,
  TRACK_TEXT = 17, TRACK_PARTICLE = 18,
};

constexpr int32_t TAG_LINK = 0;
constexpr int32_t TAG_INVISIBLE = 1;
constexpr int32_t TAG_DISABLE = 2;

class TrackTag {
 public:
  explicit TrackTag(int32_t k) : kind(k) {}
  virtual ~TrackTag() = default;
  int32_t kind;
};

class TagLink : public TrackTag {
 public:
  explicit TagLink(int32_t target) : TrackTag(TAG_LINK), targetTrackIndex(target) {}
  int32_t targetTrackIndex;
  CSequenceBaseTrack* cachedTarget = nullptr;
};

// A list of tracks walked from the front along next; new tracks go in at the front.
struct TrackList {
  CSequenceBaseTrack* front = nullptr;
  CSequenceBaseTrack* back = nullptr;
  void PushFront(CSequenceBaseTrack* track);  // the track must be in no list
  bool Contains(const CSequenceBaseTrack* track) const;
  // Every track leaves the list (links and list mark cleared; parents are the caller's).
  void Clear();
};

class CSequenceBaseTrack : public CSequenceBaseClass {
 public:
  explicit CSequenceBaseTrack(int32_t type, const char* scriptClass = "SequenceTrack");
  ~CSequenceBaseTrack() override;
  bool Mark(uint32_t* bitmap, int32_t bitCount) override;
  void PreFree() override;  // owned curves leave the curve table, the track the track table

  virtual IKeyframeStore* GetKeyframeStore() const { return nullptr; }

  // Tags: at most one per kind; a new one replaces the old.
  void AddTag(std::unique_ptr<TrackTag> tag);
  TrackTag* FindTag(int32_t kind) const;
  void AddChild(CSequenceBaseTrack* child);  // at the front of children, parent set

  int32_t trackIndex;
  int32_t type;
  std::string name;
  int32_t subType = 0;
  int32_t traits = 0;
  bool applyOnce = false;
  std::vector<CAnimCurve*> ownedCurves;
  CSequenceBaseTrack* parent = nullptr;
  TrackList children;
  std::unique_ptr<std::map<int32_t, std::unique_ptr<TrackTag>>> tags;
  CSequenceBaseTrack* next = nullptr;
  CSequenceBaseTrack* previous = nullptr;
  bool inList = false;  // stands in a sequence's tracks or a track's children
};

// Tracks with a keyframe store of key class T.
template <class T, int32_t Type>
class CStoreTrack : public CSequenceBaseTrack {
 public:
  CStoreTrack() : CSequenceBaseTrack(Type), keyframeStore(new CKeyFrameStore<T>()) {
    GC_WriteBarrier(this, keyframeStore);
  }
  IKeyframeStore* GetKeyframeStore() const override { return keyframeStore; }
  CKeyFrameStore<T>* keyframeStore;
};

using CSequenceGraphicTrack = CStoreTrack<CGraphicTrackKey, TRACK_GRAPHIC>;
using CSequenceAudioTrack = CStoreTrack<CAudioTrackKey, TRACK_AUDIO>;
using CSequenceBoolTrack = CStoreTrack<CBoolTrackKey, TRACK_BOOL>;
using CSequenceStringTrack = CStoreTrack<CStringTrackKey, TRACK_STRING>;
using CSequenceSequenceTrack = CStoreTrack<CSequenceTrackKey, TRACK_SEQUENCE>;
using CSequenceSpriteFramesTrack = CStoreTrack<CSpriteFramesTrackKey, TRACK_SPRITE_FRAMES>;
using CSequenceInstanceTrack = CStoreTrack<CInstanceTrackKey, TRACK_INSTANCE>;
using CSequenceTextTrack = CStoreTrack<CTextTrackKey, TRACK_TEXT>;
using CSequenceParticleTrack = CStoreTrack<CParticleTrackKey, TRACK_PARTICLE>;

class CSequenceGroupTrack : public CSequenceBaseTrack {
 public:
  CSequenceGroupTrack() : CSequenceBaseTrack(TRACK_GROUP) {}
};

class CSequenceClipMaskTrack : public CSequenceBaseTrack {
 public:
  CSequenceClipMaskTrack() : CSequenceBaseTrack(TRACK_CLIPMASK, "SequenceClipMaskTrack") {}
  bool Mark(uint32_t* bitmap, int32_t bitCount) override;
  CSequenceBaseTrack* mask = nullptr;
  CSequenceBaseTrack* subject = nullptr;
};

class CSequenceClipMask_MaskTrack : public CSequenceBaseTrack {
 public:
  CSequenceClipMask_MaskTrack() : CSequenceBaseTrack(TRACK_CLIPMASK_MASK) {}
};

class CSequenceClipMask_SubjectTrack : public CSequenceBaseTrack {
 public:
  CSequenceClipMask_SubjectTrack() : CSequenceBaseTrack(TRACK_CLIPMASK_SUBJECT) {}
};

struct ChannelSample {
  float time;
  float value;
};

// Real and colour tracks: per-channel (time, value) caches built from the keys and curves.
class CSequenceParameterTrack : public CSequenceBaseTrack {
 public:
  using CSequenceBaseTrack::CSequenceBaseTrack;
  virtual bool EvaluateCurve(int32_t channel, float head, float length, double* out) = 0;
  virtual void BuildChannelCache(int32_t channel, float length) = 0;
  bool IsStoreChangedSince(int32_t stamp);
  int32_t GetStoreChangeStamp() const;

  // Channel c's samples; grows the cached range (new channels -1, never built) when needed.
  std::vector<ChannelSample>& ChannelCache(int32_t c);

  int32_t interpolation = 0;  // 0 hold, 1 linear between samples
  int32_t cachedChannelCount = 0;
  std::vector<int32_t> cachedSampleCounts;
  std::vector<std::vector<ChannelSample>> cachedSamples;
};

class CSequenceRealTrack : public CSequenceParameterTrack {
 public:
  CSequenceRealTrack();
  IKeyframeStore* GetKeyframeStore() const override { return keyframeStore; }
  bool EvaluateCurve(int32_t channel, float head, float length, double* out) override;
  void BuildChannelCache(int32_t channel, float length) override;
  CKeyFrameStore<CRealTrackKey>* keyframeStore;
};

class CSequenceColorTrack : public CSequenceParameterTrack {
 public:
  CSequenceColorTrack();
  IKeyframeStore* GetKeyframeStore() const override { return keyframeStore; }
  // The colour alpha << 24 | blue << 16 | green << 8 | red.
  bool EvaluateCurve(int32_t channel, float head, float length, double* out) override;
  void BuildChannelCache(int32_t channel, float length) override;
  // The packed colour; false when a channel gave nothing.
  bool EvaluateColour(float head, float length, uint32_t* colour);
  CKeyFrameStore<CColorTrackKey>* keyframeStore;
};

// A new track of the class for a type code; null for codes that name none.
CSequenceBaseTrack* SequenceTrack_Create(int32_t type);

CSequenceBaseTrack* SequenceTrack_GetLinkedTrack(CSequenceBaseTrack* track);
// The store at the end of the link chain; a chain that comes back on itself ends at the last
// track before the repeat.
IKeyframeStore* SequenceTrack_GetKeyframeStore(CSequenceBaseTrack* track);
bool SequenceTrack_IsEnabled(const CSequenceBaseTrack* track);
bool SequenceTrack_IsVisible(const CSequenceBaseTrack* track);
bool SequenceTrack_EvaluateThroughLinks(CSequenceBaseTrack* track, int32_t channel, float head, float length,
                                        double* out);
CAnimCurve* SequenceTrack_FindOwnedCurve(const CSequenceBaseTrack* track, int32_t curveIndex);
void SequenceTrack_SetSubTypeFromName(CSequenceBaseTrack* track);
CSequenceBaseTrack* SequenceTrack_FromIndex(int32_t trackIndex);  // the track table

// Samples channel c of a parameter track at p, rebuilding stale caches first.
bool SampleChannel(CSequenceParameterTrack* track, int32_t c, float p, float length, float* out);
// The image index of a sprite-frames track at p (interpolated between keys), -1 for none.
float SpriteFramesTrack_GetFrameAt(const CSequenceSpriteFramesTrack* track, float p);

class CSequence : public CSequenceBaseClass {
 public:
  CSequence();
  bool Mark(uint32_t* bitmap, int32_t bitCount) override;
  void AddTrack(CSequenceBaseTrack* track);  // at the front of tracks

  int32_t index = 0;
  std::string name;
  int32_t loopmode = PLAYBACK_ONCE;
  float playbackSpeed = 30;
  int32_t playbackSpeedType = 0;
  float length = 0;
  float xorigin = 0, yorigin = 0;
  float volume = 1;
  bool fromDataFile = false;
  CKeyFrameStore<CMessageEventKey>* messageEventKeyframes;
  CKeyFrameStore<CMomentEventKey>* momentKeyframes;
  TrackList tracks;
  int32_t eventScriptCount = 0;
  std::unordered_map<int32_t, int32_t> eventScripts;
};

CSequence* SequenceManager_CreateSequence();
void SequenceManager_DestroySequence(CSequence* sequence);
CSequence* SequenceManager_GetSequence(int32_t index);
int32_t SequenceManager_SlotCount();  // slots of the table, empty ones included
bool SequenceManager_SequenceExists(int32_t index);
int32_t SequenceManager_FindSequenceIndex(const char* name);  // first in slot order, exact; else -1
CSequence* SequenceManager_FindSequence(const char* name);
const char* SequenceManager_GetSequenceName(int32_t index);
bool SequenceManager_ContainsSequence(const KXObjectBase* object);
void SequenceManager_ClearAll();

// The distinct object indices the sequence's instance keys use, in first-seen order, through
// clip masks, child tracks and nested sequences (each sequence walked once).
std::vector<int32_t> Sequence_GetObjects(const CSequence* sequence);  // sequences, then curves, leave their tables and the roots

void SequenceStack_Push(KXObjectBase* object);
void SequenceStack_Pop();
const std::vector<KXObjectBase*>& SequenceStack_Get();
