// Event, key, mouse, other and asynchronous event names.
#include "engine/core/event_names.h"

#include <cstdio>

#include "engine/core/instance_seam.h"

namespace {

struct NameEntry {
  int32_t code;
  const char* name;
};

const char* Named(int32_t code, const NameEntry* table, int count) {
  for (int i = 0; i < count; ++i)
    if (table[i].code == code) return table[i].name;
  return "<unknown>";
}

constexpr NameEntry kKeys[] = {
    {0, "<no key>"},     {1, "<any key>"},   {8, "<Backspace>"},  {9, "<Tab>"},
    {13, "<Enter>"},     {16, "<Shift>"},    {17, "<Ctrl>"},      {18, "<Alt>"},
    {27, "<Escape>"},    {32, "<Space>"},    {33, "<Page Up>"},   {34, "<Page Down>"},
    {35, "<End>"},       {36, "<Home>"},     {37, "<Left>"},      {38, "<Up>"},
    {39, "<Right>"},     {40, "<Down>"},     {45, "<Insert>"},    {46, "<Delete>"},
    {106, "Keypad *"},   {107, "Keypad +"},  {109, "Keypad -"},   {110, "Keypad ."},
    {111, "Keypad /"},
};

constexpr NameEntry kMouse[] = {
    {0, "Left Button"},        {1, "Right Button"},         {2, "Middle Button"},
    {3, "No Button"},          {4, "Left Pressed"},         {5, "Right Pressed"},
    {6, "Middle Pressed"},     {7, "Left Released"},        {8, "Right Released"},
    {9, "Middle Released"},    {10, "Mouse Enter"},         {11, "Mouse Leave"},
    {16, "Joystick 1 Left"},   {17, "Joystick 1 Right"},    {18, "Joystick 1 Up"},
    {19, "Joystick 1 Down"},   {31, "Joystick 2 Left"},     {32, "Joystick 2 Right"},
    {33, "Joystick 2 Up"},     {34, "Joystick 2 Down"},     {50, "Glob Left Button"},
    {51, "Glob Right Button"}, {52, "Glob Middle Button"},  {53, "Glob Left Pressed"},
    {54, "Glob Right Pressed"}, {55, "Glob Middle Pressed"}, {56, "Glob Left Released"},
    {57, "Glob Right Released"}, {58, "Glob Middle Released"}, {60, "Mouse Wheel Up"},
    {61, "Mouse Wheel Down"},
};

constexpr NameEntry kOther[] = {
    {0, "Outside Room"}, {1, "Intersect Boundary"}, {2, "Game Start"},    {3, "Game End"},
    {4, "Room Start"},   {5, "Room End"},           {6, "No More Lives"}, {7, "Animation End"},
    {8, "End Of Path"},  {9, "No More Health"},     {30, "Close Button"}, {58, "Animation Update"},
};

constexpr NameEntry kAsync[] = {
    {60, "Image Loaded"}, {61, "Sound Loaded"},     {62, "HTTP"},            {63, "Dialog"},
    {66, "IAP"},          {67, "Cloud"},            {68, "Networking"},      {69, "Steam"},
    {70, "Social"},       {71, "Push"},             {72, "Save-Load"},       {73, "Audio Recording"},
    {74, "Audio Playback"}, {75, "System Event"},
};

template <int N>
const char* Lookup(int32_t code, const NameEntry (&table)[N]) {
  return Named(code, table, N);
}

}  // namespace

const char* Event_GetKeyName(int32_t code) {
  static char buffer[64];
  if ((code >= 48 && code <= 57) || (code >= 65 && code <= 90)) {
    std::snprintf(buffer, sizeof buffer, "%c-key", static_cast<char>(code));
  } else if (code >= 96 && code <= 105) {
    std::snprintf(buffer, sizeof buffer, "Keypad-%d", code - 96);
  } else if (code >= 112 && code <= 123) {
    std::snprintf(buffer, sizeof buffer, "F%d", code - 111);
  } else {
    std::snprintf(buffer, sizeof buffer, "%s", Lookup(code, kKeys));
  }
  return buffer;
}

const char* Event_GetMouseEventName(int32_t subtype) {
  static char buffer[64];
  if (subtype >= 21 && subtype <= 28) {
    std::snprintf(buffer, sizeof buffer, "Joystick 1 Button %d", subtype - 20);
  } else if (subtype >= 36 && subtype <= 43) {
    std::snprintf(buffer, sizeof buffer, "Joystick 2 Button %d", subtype - 35);
  } else {
    std::snprintf(buffer, sizeof buffer, "%s", Lookup(subtype, kMouse));
  }
  return buffer;
}

const char* Event_GetOtherEventName(int32_t subtype) {
  static char buffer[64];
  if (subtype >= 10 && subtype <= 25) {
    std::snprintf(buffer, sizeof buffer, "User Defined %d", subtype - 10);
  } else if (subtype >= 40 && subtype <= 47) {
    std::snprintf(buffer, sizeof buffer, "Outside View %d", subtype - 40);
  } else if (subtype >= 50 && subtype <= 57) {
    std::snprintf(buffer, sizeof buffer, "Boundary View %d", subtype - 50);
  } else {
    std::snprintf(buffer, sizeof buffer, "%s", Lookup(subtype, kOther));
  }
  return buffer;
}

const char* Event_GetAsyncEventName(int32_t subtype) {
  static char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%s", Lookup(subtype, kAsync));
  return buffer;
}

const char* Event_GetName(int32_t type, int32_t subtype) {
  static char buffer[512];
  const size_t n = sizeof buffer;
  switch (type) {
    case 0: std::snprintf(buffer, n, "Create Event"); break;
    case 1: std::snprintf(buffer, n, "Destroy Event"); break;
    case 2: std::snprintf(buffer, n, "Alarm Event for alarm %d", subtype); break;
    case 3: std::snprintf(buffer, n, " Step Event%d", subtype); break;
    case 4: {
      const char* object = g_InstanceSeam && g_InstanceSeam->objectName && subtype >= 0
                               ? g_InstanceSeam->objectName(subtype)
                               : nullptr;
      std::snprintf(buffer, n, " Step Event%s", object ? object : "<undefined>");
      break;
    }
    case 5: std::snprintf(buffer, n, "Keyboard Event for %s Key", Event_GetKeyName(subtype)); break;
    case 6: std::snprintf(buffer, n, "Mouse Event for %s", Event_GetMouseEventName(subtype)); break;
    case 7:
      if (subtype > 59) {
        std::snprintf(buffer, n, "Async Event: %s", Event_GetAsyncEventName(subtype));
      } else {
        std::snprintf(buffer, n, "Other Event: %s", Event_GetOtherEventName(subtype));
      }
      break;
    case 8: std::snprintf(buffer, n, "Draw Event"); break;
    case 9: std::snprintf(buffer, n, "Key Press Event for %s Key", Event_GetKeyName(subtype)); break;
    case 10: std::snprintf(buffer, n, "Key Release Event for %s Key", Event_GetKeyName(subtype)); break;
    case 14: std::snprintf(buffer, n, "PreCreate Event"); break;
    default: std::snprintf(buffer, n, "<Unknown Event>"); break;
  }
  return buffer;
}
