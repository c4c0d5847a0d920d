// Script properties of tracks, keyframes, keyframe stores and keys, and the track and keyframe
// lists that sequences share with tracks.
#pragma once
#include <cstdint>

#include "engine/anim/sequence.h"

struct RValue;

void SequenceTrack_InitScriptProperties(CSequenceBaseTrack* track);
void Keyframe_InitScriptProperties(KeyframeBase* keyframe);
void KeyframeStore_InitScriptProperties(IKeyframeStore* store);
// By the key's script class name.
void TrackKey_InitScriptProperties(CTrackKeyBase* key);

// The keyframes of a store as an array (or one of them by index); -1 without a store.
void KeyframeList_Get(RValue* result, IKeyframeStore* store, int64_t index);
// The store then holds exactly the array's keyframes, each of the store's own key class;
// without a store `corrupted` is raised.
void KeyframeList_Set(IKeyframeStore* store, const RValue* value, int64_t index, const char* corrupted);

// The tracks of a list front first (or one by index).
void TrackList_Get(RValue* result, const TrackList& list, int64_t index);
// Replaces the list of `owner` (a sequence, parent null, read back reversed; or a track, parent
// that track, read back in order). Refused whole, with the list left as it was, when an entry
// is no track, appears twice, is the parent itself or one of its ancestors, or stands in
// another list: any of those would make the links loop.
void TrackList_Set(KXObjectBase* owner, TrackList* list, CSequenceBaseTrack* parent, const RValue* value,
                   int64_t index);
