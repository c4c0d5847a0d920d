// Keys that hold other collected objects, and the moment key's script member.
#include "engine/anim/track_keys.h"

#include "engine/anim/anim_curve.h"
#include "engine/anim/sequence.h"
#include "engine/anim/track_properties.h"

CTrackKeyBase::CTrackKeyBase(const char* scriptClass) : CSequenceBaseClass(OBJECT_KIND_TRACK_KEY, scriptClass) {
  TrackKey_InitScriptProperties(this);
}

CMomentEventKey::CMomentEventKey() : CTrackKeyBase("SequenceKeyframeData") { AddReal("event", -1, 0); }

bool CCurveKey::Mark(uint32_t* bitmap, int32_t bitCount) {
  if (!KXObjectBase::Mark(bitmap, bitCount)) return false;
  Sequence_QueueMark(AnimCurveTable_Get(curveIndex));
  Sequence_QueueMark(embeddedCurve);
  return true;
}

CAnimCurve* CCurveKey::Curve() const {
  if (embedded && embeddedCurve) return embeddedCurve;
  return AnimCurveTable_Get(curveIndex);
}

bool CSequenceTrackKey::Mark(uint32_t* bitmap, int32_t bitCount) {
  if (!KXObjectBase::Mark(bitmap, bitCount)) return false;
  Sequence_QueueMark(SequenceManager_GetSequence(sequenceIndex));
  return true;
}
