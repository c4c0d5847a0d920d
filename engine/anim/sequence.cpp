// Sequences and tracks: construction, tags and links, the track, sequence tables and the stack.
#include "engine/anim/sequence.h"

#include <strings.h>

#include <algorithm>

#include "engine/anim/sequence_properties.h"
#include "engine/anim/track_properties.h"
#include "engine/core/gc.h"

namespace {

int32_t g_NextTrackIndex = 0;
std::unordered_map<int32_t, CSequenceBaseTrack*> g_Tracks;  // does not keep tracks alive
std::vector<CSequence*> g_Sequences;                          // slots; null = empty
int32_t g_SequenceCount = 0;
std::vector<KXObjectBase*> g_Stack;

struct SubTypeName {
  const char* name;
  int32_t code;
};

// Compared in this order, ignoring case; the first match wins.
constexpr SubTypeName kSubTypes[] = {
    {"position", 14}, {"scale", 15}, {"gain", 5}, {"pitch", 6}, {"falloff", 7}, {"rotation", 8},
    {"blend_add", 9}, {"blend_multiply", 10}, {"mask", 12}, {"subject", 13}, {"origin", 16},
    {"image_speed", 17}, {"image_index", 18}, {"image_angle", 8}, {"image_blend", 10},
    {"frameSize", 20}, {"frame_size", 20}, {"characterSpacing", 21}, {"character_spacing", 21},
    {"lineSpacing", 22}, {"line_spacing", 22}, {"paragraphSpacing", 23}, {"paragraph_spacing", 23},
};

}  // namespace

void TrackList::PushFront(CSequenceBaseTrack* track) {
  track->next = front;
  track->previous = nullptr;
  if (front) front->previous = track;
  else back = track;
  front = track;
  track->inList = true;
}

bool TrackList::Contains(const CSequenceBaseTrack* track) const {
  for (const CSequenceBaseTrack* t = front; t; t = t->next)
    if (t == track) return true;
  return false;
}

void TrackList::Clear() {
  for (CSequenceBaseTrack* t = front; t;) {
    CSequenceBaseTrack* following = t->next;
    t->next = t->previous = nullptr;
    t->inList = false;
    t = following;
  }
  front = back = nullptr;
}

CSequenceBaseTrack::CSequenceBaseTrack(int32_t type_, const char* scriptClass)
    : CSequenceBaseClass(OBJECT_KIND_SEQUENCE_TRACK, scriptClass), trackIndex(g_NextTrackIndex++), type(type_) {
  g_Tracks[trackIndex] = this;
  SequenceTrack_InitScriptProperties(this);
}

CSequenceBaseTrack::~CSequenceBaseTrack() {
  if (objFlags & OBJFLAG_PREFREED) return;  // PreFree left the table (the collector thread deletes)
  auto it = g_Tracks.find(trackIndex);
  if (it != g_Tracks.end() && it->second == this) g_Tracks.erase(it);
}

bool CSequenceBaseTrack::Mark(uint32_t* bitmap, int32_t bitCount) {
  if (!KXObjectBase::Mark(bitmap, bitCount)) return false;
  for (CAnimCurve* c : ownedCurves) Sequence_QueueMark(c);
  Sequence_QueueMark(parent);
  Sequence_QueueMark(children.front);
  Sequence_QueueMark(next);
  Sequence_QueueMark(GetKeyframeStore());
  if (auto* link = static_cast<TagLink*>(FindTag(TAG_LINK))) Sequence_QueueMark(link->cachedTarget);
  return true;
}

void CSequenceBaseTrack::PreFree() {
  for (CAnimCurve* c : ownedCurves) AnimCurveTable_Destroy(c);
  auto it = g_Tracks.find(trackIndex);
  if (it != g_Tracks.end() && it->second == this) g_Tracks.erase(it);
  CSequenceBaseClass::PreFree();
}

void CSequenceBaseTrack::AddTag(std::unique_ptr<TrackTag> tag) {
  if (!tags) tags = std::make_unique<std::map<int32_t, std::unique_ptr<TrackTag>>>();
  const int32_t kind = tag->kind;
  (*tags)[kind] = std::move(tag);
}

TrackTag* CSequenceBaseTrack::FindTag(int32_t kind) const {
  if (!tags) return nullptr;
  auto it = tags->find(kind);
  return it == tags->end() ? nullptr : it->second.get();
}

void CSequenceBaseTrack::AddChild(CSequenceBaseTrack* child) {
  children.PushFront(child);
  child->parent = this;
  GC_WriteBarrier(this, child);
  GC_WriteBarrier(child, this);
}

bool CSequenceClipMaskTrack::Mark(uint32_t* bitmap, int32_t bitCount) {
  if (!CSequenceBaseTrack::Mark(bitmap, bitCount)) return false;
  if (!FindTag(TAG_LINK)) {
    Sequence_QueueMark(mask);
    Sequence_QueueMark(subject);
  }
  return true;
}

CSequenceBaseTrack* SequenceTrack_Create(int32_t type) {
  switch (type) {
    case TRACK_GRAPHIC: return new CSequenceGraphicTrack();
    case TRACK_AUDIO: return new CSequenceAudioTrack();
    case TRACK_REAL: return new CSequenceRealTrack();
    case TRACK_COLOUR: return new CSequenceColorTrack();
    case TRACK_BOOL: return new CSequenceBoolTrack();
    case TRACK_STRING: return new CSequenceStringTrack();
    case TRACK_SEQUENCE: return new CSequenceSequenceTrack();
    case TRACK_CLIPMASK: return new CSequenceClipMaskTrack();
    case TRACK_CLIPMASK_MASK: return new CSequenceClipMask_MaskTrack();
    case TRACK_CLIPMASK_SUBJECT: return new CSequenceClipMask_SubjectTrack();
    case TRACK_GROUP: return new CSequenceGroupTrack();
    case TRACK_SPRITE_FRAMES: return new CSequenceSpriteFramesTrack();
    case TRACK_INSTANCE: return new CSequenceInstanceTrack();
    case TRACK_TEXT: return new CSequenceTextTrack();
    case TRACK_PARTICLE: return new CSequenceParticleTrack();
    default: return nullptr;
  }
}

CSequenceBaseTrack* SequenceTrack_FromIndex(int32_t trackIndex) {
  auto it = g_Tracks.find(trackIndex);
  return it == g_Tracks.end() ? nullptr : it->second;
}

CSequenceBaseTrack* SequenceTrack_GetLinkedTrack(CSequenceBaseTrack* track) {
  auto* link = track ? static_cast<TagLink*>(track->FindTag(TAG_LINK)) : nullptr;
  if (!link) return nullptr;
  if (!link->cachedTarget) {
    link->cachedTarget = SequenceTrack_FromIndex(link->targetTrackIndex);
    if (link->cachedTarget) GC_WriteBarrier(track, link->cachedTarget);
  }
  return link->cachedTarget;
}

namespace {

// The last track of the link chain; a chain that returns to a track already on it ends there.
CSequenceBaseTrack* EndOfLinks(CSequenceBaseTrack* track) {
  std::vector<CSequenceBaseTrack*> seen{track};
  while (CSequenceBaseTrack* next = SequenceTrack_GetLinkedTrack(track)) {
    if (std::find(seen.begin(), seen.end(), next) != seen.end()) break;
    seen.push_back(next);
    track = next;
  }
  return track;
}

}  // namespace

IKeyframeStore* SequenceTrack_GetKeyframeStore(CSequenceBaseTrack* track) {
  return track ? EndOfLinks(track)->GetKeyframeStore() : nullptr;
}

bool SequenceTrack_IsEnabled(const CSequenceBaseTrack* track) { return !track->FindTag(TAG_DISABLE); }
bool SequenceTrack_IsVisible(const CSequenceBaseTrack* track) { return !track->FindTag(TAG_INVISIBLE); }

bool SequenceTrack_EvaluateThroughLinks(CSequenceBaseTrack* track, int32_t channel, float head, float length,
                                        double* out) {
  if (!track) return false;
  CSequenceBaseTrack* end = EndOfLinks(track);
  if (end->type != TRACK_REAL && end->type != TRACK_COLOUR) return false;
  return static_cast<CSequenceParameterTrack*>(end)->EvaluateCurve(channel, head, length, out);
}

CAnimCurve* SequenceTrack_FindOwnedCurve(const CSequenceBaseTrack* track, int32_t curveIndex) {
  for (CAnimCurve* c : track->ownedCurves)
    if (c && c->index == curveIndex) return c;
  return nullptr;
}

void SequenceTrack_SetSubTypeFromName(CSequenceBaseTrack* track) {
  track->subType = 0;
  for (const SubTypeName& s : kSubTypes) {
    if (strcasecmp(track->name.c_str(), s.name) == 0) {
      track->subType = s.code;
      return;
    }
  }
}

CSequence::CSequence() : CSequenceBaseClass(OBJECT_KIND_SEQUENCE, "Sequence") {
  Sequence_InitScriptProperties(this);
  messageEventKeyframes = new CKeyFrameStore<CMessageEventKey>();
  GC_WriteBarrier(this, messageEventKeyframes);
  momentKeyframes = new CKeyFrameStore<CMomentEventKey>();
  GC_WriteBarrier(this, momentKeyframes);
  for (const char* member : {"event_create", "event_destroy", "event_clean_up", "event_step", "event_step_begin",
                             "event_step_end", "event_async_system", "event_broadcast_message"})
    AddReal(member, -1, 0);
}

bool CSequence::Mark(uint32_t* bitmap, int32_t bitCount) {
  if (!KXObjectBase::Mark(bitmap, bitCount)) return false;
  Sequence_QueueMark(messageEventKeyframes);
  Sequence_QueueMark(momentKeyframes);
  for (CSequenceBaseTrack* t = tracks.front; t; t = t->next) Sequence_QueueMark(t);
  return true;
}

void CSequence::AddTrack(CSequenceBaseTrack* track) {
  tracks.PushFront(track);
  GC_WriteBarrier(this, track);
}

CSequence* SequenceManager_CreateSequence() {
  auto* s = new CSequence();
  size_t slot = 0;
  while (slot < g_Sequences.size() && g_Sequences[slot]) ++slot;
  if (slot == g_Sequences.size()) g_Sequences.resize(g_Sequences.empty() ? 1 : g_Sequences.size() * 2, nullptr);
  g_Sequences[slot] = s;
  s->index = static_cast<int32_t>(slot);
  ++g_SequenceCount;
  GC_AddRootObject(s);
  return s;
}

void SequenceManager_DestroySequence(CSequence* sequence) {
  for (CSequence*& slot : g_Sequences) {
    if (slot && slot == sequence) {
      slot = nullptr;
      --g_SequenceCount;
      GC_RemoveRootObject(sequence);
      return;
    }
  }
}

CSequence* SequenceManager_GetSequence(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= g_Sequences.size()) return nullptr;
  return g_Sequences[static_cast<size_t>(index)];
}

int32_t SequenceManager_SlotCount() { return static_cast<int32_t>(g_Sequences.size()); }

bool SequenceManager_SequenceExists(int32_t index) { return SequenceManager_GetSequence(index) != nullptr; }

int32_t SequenceManager_FindSequenceIndex(const char* name) {
  if (!name) return -1;
  for (CSequence* s : g_Sequences)
    if (s && s->name == name) return s->index;
  return -1;
}

CSequence* SequenceManager_FindSequence(const char* name) {
  return SequenceManager_GetSequence(SequenceManager_FindSequenceIndex(name));
}

const char* SequenceManager_GetSequenceName(int32_t index) {
  CSequence* s = SequenceManager_GetSequence(index);
  return s ? s->name.c_str() : nullptr;
}

bool SequenceManager_ContainsSequence(const KXObjectBase* object) {
  return object && std::find(g_Sequences.begin(), g_Sequences.end(), object) != g_Sequences.end();
}

void SequenceManager_ClearAll() {
  for (CSequence*& slot : g_Sequences) {
    if (!slot) continue;
    GC_RemoveRootObject(slot);
    slot = nullptr;
  }
  g_Sequences.clear();
  g_Sequences.shrink_to_fit();
  g_SequenceCount = 0;
  AnimCurveTable_ClearAll();
}

void SequenceStack_Push(KXObjectBase* object) { g_Stack.push_back(object); }
void SequenceStack_Pop() {
  if (!g_Stack.empty()) g_Stack.pop_back();
}
const std::vector<KXObjectBase*>& SequenceStack_Get() { return g_Stack; }

namespace {

void CollectObjects(CSequenceBaseTrack* track, std::vector<int32_t>* out, std::vector<const CSequence*>* seen);

void CollectSequence(const CSequence* s, std::vector<int32_t>* out, std::vector<const CSequence*>* seen) {
  // A sequence that contains itself (directly or further down) is walked once.
  if (!s || std::find(seen->begin(), seen->end(), s) != seen->end()) return;
  seen->push_back(s);
  CollectObjects(s->tracks.front, out, seen);
}

void CollectObjects(CSequenceBaseTrack* track, std::vector<int32_t>* out, std::vector<const CSequence*>* seen) {
  for (; track; track = track->next) {
    if (track->type == TRACK_INSTANCE) {
      const auto* store = static_cast<CSequenceInstanceTrack*>(track)->keyframeStore;
      for (const Keyframe<CInstanceTrackKey>* k : store->keyframes)
        for (const auto& [ch, key] : k->channels)
          if (key && key->objectIndex != -1 && std::find(out->begin(), out->end(), key->objectIndex) == out->end())
            out->push_back(key->objectIndex);
    } else if (track->type == TRACK_CLIPMASK) {
      auto* clip = static_cast<CSequenceClipMaskTrack*>(track);
      CollectObjects(clip->mask, out, seen);
      CollectObjects(clip->subject, out, seen);
    } else if (track->type == TRACK_SEQUENCE) {
      const auto* store = static_cast<CSequenceSequenceTrack*>(track)->keyframeStore;
      for (const Keyframe<CSequenceTrackKey>* k : store->keyframes)
        for (const auto& [ch, key] : k->channels)
          if (key) CollectSequence(SequenceManager_GetSequence(key->sequenceIndex), out, seen);
    }
    CollectObjects(track->children.front, out, seen);
  }
}

}  // namespace

std::vector<int32_t> Sequence_GetObjects(const CSequence* sequence) {
  std::vector<int32_t> out;
  std::vector<const CSequence*> seen;
  CollectSequence(sequence, &out, &seen);
  return out;
}
