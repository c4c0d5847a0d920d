// Event, key and subtype names.
#include "engine/core/event_names.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(EventNames, EventsByTypeAndSubtype) {
  struct Case {
    int32_t type, subtype;
    const char* name;
  } cases[] = {
      {0, 0, "Create Event"},
      {1, 0, "Destroy Event"},
      {2, 3, "Alarm Event for alarm 3"},
      {3, 0, " Step Event0"},
      {4, 7, " Step Event<undefined>"},
      {5, 65, "Keyboard Event for A-key Key"},
      {6, 10, "Mouse Event for Mouse Enter"},
      {7, 62, "Async Event: HTTP"},
      {7, 64, "Async Event: <unknown>"},
      {7, 10, "Other Event: User Defined 0"},
      {7, 25, "Other Event: User Defined 15"},
      {8, 0, "Draw Event"},
      {9, 112, "Key Press Event for F1 Key"},
      {10, 27, "Key Release Event for <Escape> Key"},
      {11, 0, "<Unknown Event>"},
      {13, 0, "<Unknown Event>"},
      {14, 0, "PreCreate Event"},
  };
  for (const Case& c : cases) EXPECT_EQ(std::string(Event_GetName(c.type, c.subtype)), c.name) << c.type;
}

TEST(EventNames, KeysMouseAndOtherSubtypes) {
  struct Case {
    const char* (*fn)(int32_t);
    int32_t code;
    const char* name;
  } cases[] = {
      {Event_GetKeyName, 0, "<no key>"},       {Event_GetKeyName, 48, "0-key"},
      {Event_GetKeyName, 90, "Z-key"},         {Event_GetKeyName, 100, "Keypad-4"},
      {Event_GetKeyName, 108, "<unknown>"},    {Event_GetKeyName, 111, "Keypad /"},
      {Event_GetKeyName, 123, "F12"},          {Event_GetKeyName, 46, "<Delete>"},
      {Event_GetMouseEventName, 21, "Joystick 1 Button 1"},
      {Event_GetMouseEventName, 43, "Joystick 2 Button 8"},
      {Event_GetMouseEventName, 58, "Glob Middle Released"},
      {Event_GetMouseEventName, 12, "<unknown>"},
      {Event_GetOtherEventName, 47, "Outside View 7"},
      {Event_GetOtherEventName, 50, "Boundary View 0"},
      {Event_GetOtherEventName, 58, "Animation Update"},
      {Event_GetOtherEventName, 26, "<unknown>"},
      {Event_GetAsyncEventName, 75, "System Event"},
      {Event_GetAsyncEventName, 65, "<unknown>"},
  };
  for (const Case& c : cases) EXPECT_EQ(std::string(c.fn(c.code)), c.name) << c.code;
}

}  // namespace
