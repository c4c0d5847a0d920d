// Sequence event methods: binding at game preparation and calls on sequence instances.
#include "engine/anim/sequence_events.h"

#include <cmath>

#include "engine/anim/sequence_instance.h"
#include "engine/core/builtins.h"
#include "engine/core/rvalue.h"
#include "engine/core/script_ref.h"
#include "engine/core/vm_call.h"

namespace {

constexpr const char* kMembers[kSequenceEventSlots] = {"event_create",     "event_destroy",   "event_clean_up",
                                                       "event_step",       "event_step_begin", "event_step_end",
                                                       "event_async_system"};

bool IsMethod(const RValue* v) {
  return v && RValueKindOf(v) == RVK_STRUCT && v->pObj && v->pObj->objectKind == OBJECT_KIND_METHOD;
}

}  // namespace

const char* Sequence_EventMember(int32_t slot) {
  return slot >= 0 && slot < kSequenceEventSlots ? kMembers[slot] : nullptr;
}

bool Sequence_ResolveEventMethods() {
  for (int32_t i = 0; i < SequenceManager_SlotCount(); ++i) {
    CSequence* seq = SequenceManager_GetSequence(i);
    if (!seq) continue;
    for (auto& [slot, function] : seq->eventScripts) {
      const char* member = Sequence_EventMember(slot);
      RValue method;
      RValueInitUnset(&method);
      if (member && VM_MakeMethodFromIndex(&method, function) && IsMethod(&method))
        seq->AddRValue(member, &method, 0);
      RValueDestroy(&method);
    }
    for (Keyframe<CMomentEventKey>* kf : seq->momentKeyframes->keyframes) {
      CMomentEventKey* key = kf->FirstKey();
      if (!key || key->eventName.empty()) continue;
      int32_t id;
      RValue method;
      RValueInitUnset(&method);
      if (Function_FindByName(key->eventName.c_str(), &id) && VM_MakeMethodFromIndex(&method, id) &&
          IsMethod(&method))
        key->AddRValue("event", &method, 0);
      RValueDestroy(&method);
      key->eventName.clear();
    }
  }
  return true;
}

bool SequenceInstance_CallMember(CSequenceInstance* si, const char* member) {
  CSequence* seq = si ? SequenceManager_GetSequence(si->sequenceIndex) : nullptr;
  if (!seq || !member) return false;
  RValue* value = Variable_GetByName(seq, member);
  if (!IsMethod(value)) return false;
  auto* method = static_cast<CScriptRef*>(value->pObj);
  RValueDestroy(&method->boundSelf);
  RValueInitUnset(&method->boundSelf);
  RValue result;
  RValueInitUnset(&result);
  Method_CallIfMethodOnSelf(si, &result, value, 0, nullptr);
  RValueDestroy(&result);
  return true;
}

void SequenceInstance_CallEventMethod(CSequenceInstance* si, int32_t event) {
  switch (event) {
    case 0: SequenceInstance_CallMember(si, "event_create"); return;
    case 1: SequenceInstance_CallMember(si, "event_destroy"); return;
    case 12: SequenceInstance_CallMember(si, "event_clean_up"); return;
    default: return;
  }
}

const char* Sequence_RoomEventMember(int32_t type, int32_t subtype) {
  if (type == 3) {
    switch (subtype) {
      case 0: return "event_step";
      case 1: return "event_step_begin";
      case 2: return "event_step_end";
      default: return nullptr;
    }
  }
  if (type == 7 && subtype == 75) return "event_async_system";
  if (type == 7 && subtype == 76) return "event_broadcast_message";
  return nullptr;
}

namespace {

std::vector<SequencePendingMessage> g_PendingMessages;
std::vector<SequencePendingMoment> g_PendingMoments;
std::vector<SequencePendingMessage> g_PendingSpriteMessages;

// Calls add(index) for the keyframes crossed by this update's head move, range by range.
template <class Add>
void ForCrossed(CSequenceInstance* si, CSequence* seq, const IKeyframeStore* store, double fps, Add add) {
  if (!si || !seq || !store || store->GetKeyframeCount() == 0) return;
  double c = seq->playbackSpeed;
  if (seq->playbackSpeedType != 1) c = fps > 0 ? c / fps : 0;
  if (si->speedScale != 0) c *= si->speedScale;
  if (c == 0) return;
  const float direction = c < 0 ? -si->headDirection : si->headDirection;
  int32_t firsts[2], lasts[2];
  if (!store->FindCrossedKeyframes(seq->loopmode, static_cast<float>(1.0 / std::fabs(c)), seq->length,
                                   si->lastHeadPosition, si->headPosition, direction, firsts, lasts, true,
                                   si->wrapped))
    return;
  for (int r = 0; r < 2; ++r) {
    if (firsts[r] < 0 || lasts[r] < 0) continue;
    const int32_t step = lasts[r] >= firsts[r] ? 1 : -1;
    for (int32_t i = firsts[r];; i += step) {
      add(i);
      if (i == lasts[r]) break;
    }
  }
}

}  // namespace

std::vector<SequencePendingMessage>& Sequence_PendingMessages() { return g_PendingMessages; }
std::vector<SequencePendingMoment>& Sequence_PendingMoments() { return g_PendingMoments; }

void Sequence_QueueMessageEvents(CSequenceInstance* si, CSequence* seq, int32_t elementId, double fps) {
  const IKeyframeStore* store = seq ? seq->messageEventKeyframes : nullptr;
  ForCrossed(si, seq, store, fps,
             [&](int32_t i) { g_PendingMessages.push_back({store->KeyframeAt(i), elementId}); });
}

void Sequence_QueueMomentEvents(CSequenceInstance* si, CSequence* seq, int32_t, double fps) {
  const IKeyframeStore* store = seq ? seq->momentKeyframes : nullptr;
  ForCrossed(si, seq, store, fps, [&](int32_t i) { g_PendingMoments.push_back({store->KeyframeAt(i), si}); });
}

std::vector<SequencePendingMessage>& Sprite_PendingMessages() { return g_PendingSpriteMessages; }

void Sprite_ClearMessageEvents() { g_PendingSpriteMessages.clear(); }

void Sequence_QueueCrossedEvents(const CSequence* seq, int32_t elementId, double fps, float scale, float direction,
                                 float start, float end) {
  const IKeyframeStore* store = seq ? seq->messageEventKeyframes : nullptr;
  if (!store || store->GetKeyframeCount() == 0) return;
  double c = seq->playbackSpeed;
  if (seq->playbackSpeedType != 1) c = fps > 0 ? c / fps : 0;
  if (scale != 0) c *= scale;
  if (c == 0) return;
  int32_t firsts[2], lasts[2];
  if (!store->FindCrossedKeyframes(seq->loopmode, static_cast<float>(1.0 / std::fabs(c)), seq->length, start, end,
                                   direction, firsts, lasts, true, false))
    return;
  for (int r = 0; r < 2; ++r) {
    if (firsts[r] < 0 || lasts[r] < 0) continue;
    const int32_t step = lasts[r] >= firsts[r] ? 1 : -1;
    for (int32_t i = firsts[r];; i += step) {
      g_PendingSpriteMessages.push_back({store->KeyframeAt(i), elementId});
      if (i == lasts[r]) break;
    }
  }
}

const std::vector<std::string>* Sequence_MessagesOf(KeyframeBase* keyframe) {
  auto* kf = dynamic_cast<Keyframe<CMessageEventKey>*>(keyframe);
  const CMessageEventKey* key = kf ? kf->FirstKey() : nullptr;
  return key ? &key->messages : nullptr;
}

void Sequence_DispatchMomentEvents() {
  // A copy: a moment's function may run a nested update.
  const std::vector<SequencePendingMoment> moments = g_PendingMoments;
  for (const SequencePendingMoment& m : moments) {
    auto* kf = dynamic_cast<Keyframe<CMomentEventKey>*>(m.keyframe);
    CMomentEventKey* key = kf ? kf->FirstKey() : nullptr;
    if (!key || !m.instance) continue;
    RValue* value = Variable_GetByName(key, "event");
    if (!IsMethod(value)) continue;
    auto* method = static_cast<CScriptRef*>(value->pObj);
    RValueDestroy(&method->boundSelf);
    RValueInitUnset(&method->boundSelf);
    RValue result;
    RValueInitUnset(&result);
    Method_CallIfMethodOnSelf(m.instance, &result, value, 0, nullptr);
    RValueDestroy(&result);
  }
}
