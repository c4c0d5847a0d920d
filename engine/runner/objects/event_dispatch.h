// Event dispatch: running one event of an object definition on an instance, with the running
// event published in globals and nesting limited.
#pragma once
#include <cstdint>

class KXObjectBase;

// The running event: type, subtype and declaring object; a timeline moment runs as type
// 100000 with its time and the timeline's index.
extern int32_t g_EventType;
extern int32_t g_EventNumber;
extern int32_t g_EventObject;
extern int32_t g_EventDepth;  // nested dispatches in progress
// Behind the built-in variable argument_relative; cleared while an event's code runs.
extern bool g_ArgumentRelative;

constexpr int32_t EVENT_TYPE_TIMELINE = 100000;
constexpr int32_t EVENT_DEPTH_LIMIT = 32;

// The event of objectIndex's definition on instance: nothing without a current room, while a
// room change holds it back, or when the definition or event is missing.
void PerformEvent(KXObjectBase* instance, KXObjectBase* other, int32_t objectIndex, int32_t type,
                  int32_t subtype);
// With the instance's own object; a script exception escaping the event goes to the
// unhandled-exception path.
void Event_Perform(KXObjectBase* instance, KXObjectBase* other, int32_t type, int32_t subtype);
// Every live instance of the current room, each its own other.
void Event_PerformAll(int32_t type, int32_t subtype);
// Without the instance and room checks (asynchronous events).
void Event_PerformForObject(KXObjectBase* self, KXObjectBase* other, int32_t objectIndex, int32_t type,
                            int32_t subtype);
// One moment of a timeline on self.
void Event_PerformTimelineMoment(KXObjectBase* self, KXObjectBase* other, int32_t timelineIndex,
                                 int32_t position);
// The running event as the parent of its declaring object defines it.
void Event_PerformInherited(KXObjectBase* self, KXObjectBase* other);
// User event n of self's object.
void Event_PerformUser(KXObjectBase* self, KXObjectBase* other, int32_t n);
