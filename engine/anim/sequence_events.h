// The event methods of sequences: members named "event_" and an event name, bound to functions
// when the game is prepared, and called with a sequence instance as self and other.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class CSequenceInstance;

// Event slots the data file's event-function map may name, in member order.
constexpr int32_t kSequenceEventSlots = 7;
// The member of event slot i: "event_create" .. "event_async_system"; null outside 0..6.
const char* Sequence_EventMember(int32_t slot);

// Binds the sequences' event-function maps and their moment keys' function names to methods.
bool Sequence_ResolveEventMethods();

// Calls the named member of the instance's sequence when it holds a method (bound self
// cleared), with the instance as self and other; false when nothing was called.
bool SequenceInstance_CallMember(CSequenceInstance* instance, const char* member);
// Layer-side events: 0 create, 1 destroy, 12 clean up; other values call nothing.
void SequenceInstance_CallEventMethod(CSequenceInstance* instance, int32_t event);
// The member name of an event type and subtype for the room's playing instances: "event_step"
// (3, 0), "event_step_begin" (3, 1), "event_step_end" (3, 2), "event_async_system" (7, 75),
// "event_broadcast_message" (7, 76); null for any other pair.
const char* Sequence_RoomEventMember(int32_t type, int32_t subtype);

class CSequence;
class KeyframeBase;

// Pending message keys {keyframe, element id} and moment keys {keyframe, instance} of a frame.
struct SequencePendingMessage {
  KeyframeBase* keyframe;
  int32_t elementId;
};
struct SequencePendingMoment {
  KeyframeBase* keyframe;
  CSequenceInstance* instance;
};
std::vector<SequencePendingMessage>& Sequence_PendingMessages();
std::vector<SequencePendingMoment>& Sequence_PendingMoments();

// The message and moment keyframes the instance's head crossed in this update, queued in
// crossing order (the range before a wrap first).
void Sequence_QueueMessageEvents(CSequenceInstance* instance, CSequence* sequence, int32_t elementId, double fps);
void Sequence_QueueMomentEvents(CSequenceInstance* instance, CSequence* sequence, int32_t elementId, double fps);
// Every queued moment's function called with its instance as self; keys without one do nothing.
void Sequence_DispatchMomentEvents();
// The messages of a queued message keyframe, in order (none for another kind of keyframe).
const std::vector<std::string>* Sequence_MessagesOf(KeyframeBase* keyframe);

// Message keys of sprites' own frame sequences, delivered after the normal step.
std::vector<SequencePendingMessage>& Sprite_PendingMessages();
void Sprite_ClearMessageEvents();
// The message keys of a sprite's frame sequence crossed from start to end (in its own frames),
// queued for the element; the step is the sequence's per-frame speed times scale (when not 0).
void Sequence_QueueCrossedEvents(const CSequence* sequence, int32_t elementId, double fps, float scale,
                                 float direction, float start, float end);
