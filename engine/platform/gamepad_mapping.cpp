// Gamepad mapping strings, the mapping database and the mapped layout of a raw device.
#include "engine/platform/gamepad_mapping.h"

#include <strings.h>

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/platform/console.h"

namespace {

const char* const kTargetNames[GAMEPAD_TARGET_COUNT] = {
    "a",      "b",       "x",       "y",      "leftshoulder", "rightshoulder", "lefttrigger", "righttrigger",
    "guide",  "start",   "leftstick", "rightstick", "dpup",   "dpdown",        "dpleft",      "dpright",
    "leftx",  "+leftx",  "-leftx",  "lefty",  "+lefty",       "-lefty",        "rightx",      "+rightx",
    "-rightx", "righty", "+righty", "-righty", "back"};

GamepadMapping* s_Database = nullptr;
void (*s_Log)(const char* text) = nullptr;

char* CopyRange(const char* start, size_t length) {
  char* out = static_cast<char*>(malloc(length + 1));
  memcpy(out, start, length);
  out[length] = '\0';
  return out;
}

// The longest decimal prefix, 0 when none; clamped rather than overflowing.
int32_t ReadNumber(const char*& p, const char* end) {
  int64_t value = 0;
  while (p < end && *p >= '0' && *p <= '9') {
    if (value <= INT32_MAX) value = value * 10 + (*p - '0');
    ++p;
  }
  return value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value);
}

void ParseValue(GamepadMappingEntry& entry, const char* value, size_t length) {
  const char* p = value;
  const char* end = value + length;
  entry.flags = 0;
  if (*p == '+') {
    entry.flags = GAMEPAD_FLAG_POSITIVE;
    ++p;
  } else if (*p == '-') {
    entry.flags = GAMEPAD_FLAG_NEGATIVE;
    ++p;
  }
  const char letter = p < end ? *p++ : '\0';
  switch (letter) {
    case 'a': {
      const char* digits = p;
      entry.kind = GAMEPAD_INPUT_AXIS;
      entry.index = ReadNumber(p, end);
      entry.mask = -1;  // a mask left from an earlier hat assignment means nothing now
      if (p - digits == 1 && p < end && *p == '~') entry.flags |= GAMEPAD_FLAG_INVERT;
      break;
    }
    case 'b':
      entry.kind = GAMEPAD_INPUT_BUTTON;
      entry.index = ReadNumber(p, end);
      entry.mask = -1;
      break;
    case 'h':
      entry.kind = GAMEPAD_INPUT_HAT;
      entry.index = 0;
      if (p < end && *p >= '0' && *p <= '9') entry.index = *p++ - '0';
      if (p < end && *p == '.') ++p;
      entry.mask = ReadNumber(p, end);
      break;
    default: {
      char* text = CopyRange(value, length);
      GamepadMapping_Log("Unable to parse gamepad mapping value - %s", text);
      free(text);
      break;
    }
  }
}

int32_t PlatformFromName(const char* value, size_t length) {
  struct Name {
    const char* text;
    int32_t platform;
  };
  static const Name kNames[] = {{"windows", GAMEPAD_PLATFORM_WINDOWS},
                                {"mac os x", GAMEPAD_PLATFORM_MACOS},
                                {"linux", GAMEPAD_PLATFORM_LINUX},
                                {"android", GAMEPAD_PLATFORM_ANDROID}};
  for (const Name& name : kNames) {
    if (strlen(name.text) == length && strncasecmp(name.text, value, length) == 0) return name.platform;
  }
  return GAMEPAD_PLATFORM_WINDOWS;
}

const char* PlatformName(int32_t platform) {
  switch (platform) {
    case GAMEPAD_PLATFORM_MACOS: return "Mac OS X";
    case GAMEPAD_PLATFORM_ANDROID: return "android";
    case GAMEPAD_PLATFORM_LINUX: return "linux";
    default: return "Windows";
  }
}

}  // namespace

void GamepadMapping_SetLog(void (*log)(const char* text)) { s_Log = log; }

void GamepadMapping_Log(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (s_Log) {
    s_Log(text);
  } else if (g_ReleaseConsole) {
    g_ReleaseConsole->Output("%s", text);
  }
}

const char* GamepadMapping_TargetName(int32_t target) {
  return target >= 0 && target < GAMEPAD_TARGET_COUNT ? kTargetNames[target] : nullptr;
}

int32_t GamepadMapping_TargetIndex(const char* name, size_t length) {
  for (int32_t i = 0; i < GAMEPAD_TARGET_COUNT; ++i) {
    if (strlen(kTargetNames[i]) == length && strncasecmp(kTargetNames[i], name, length) == 0) return i;
  }
  return -1;
}

GamepadMapping* ParseGamepadMappingString(const char* text) {
  if (!text) return nullptr;
  const char* firstComma = strchr(text, ',');
  const char* secondComma = firstComma ? strchr(firstComma + 1, ',') : nullptr;
  if (!secondComma) return nullptr;
  auto* mapping = static_cast<GamepadMapping*>(calloc(1, sizeof(GamepadMapping)));
  mapping->guid = CopyRange(text, static_cast<size_t>(firstComma - text));
  mapping->name = CopyRange(firstComma + 1, static_cast<size_t>(secondComma - firstComma - 1));
  mapping->platform = GAMEPAD_PLATFORM_RUNNING;
  for (GamepadMappingEntry& entry : mapping->entries) entry = {GAMEPAD_INPUT_NONE, -1, -1, 0};

  const char* field = secondComma + 1;
  while (true) {
    const char* fieldEnd = strchr(field, ',');
    if (!fieldEnd) fieldEnd = field + strlen(field);
    const char* colon = static_cast<const char*>(memchr(field, ':', static_cast<size_t>(fieldEnd - field)));
    if (!colon) break;  // also the empty field after a trailing comma
    const size_t keyLength = static_cast<size_t>(colon - field);
    const char* value = colon + 1;
    const size_t valueLength = static_cast<size_t>(fieldEnd - value);
    if (keyLength == 8 && strncasecmp(field, "platform", 8) == 0) {
      mapping->platform = PlatformFromName(value, valueLength);
    } else if (valueLength > 0) {
      const int32_t target = GamepadMapping_TargetIndex(field, keyLength);
      if (target >= 0) ParseValue(mapping->entries[target], value, valueLength);
    }
    if (*fieldEnd == '\0') break;
    field = fieldEnd + 1;
  }
  return mapping;
}

void GamepadMapping_Free(GamepadMapping* mapping) {
  if (!mapping || mapping->inDatabase) return;
  free(mapping->guid);
  free(mapping->name);
  free(mapping);
}

void GamepadMapping_AddToDatabase(GamepadMapping* mapping) {
  mapping->inDatabase = true;
  mapping->next = s_Database;
  s_Database = mapping;
}

GamepadMapping* GamepadMapping_Database() { return s_Database; }

int32_t ParseGamepadMapping(const char* text, size_t length) {
  if (!text) return 0;
  char* copy = CopyRange(text, length);
  int32_t added = 0;
  char* p = copy;
  char* end = copy + length;
  while (p < end) {
    while (p < end && (*p == '\r' || *p == '\n')) ++p;
    if (p >= end) break;
    char* lineEnd = p;
    while (lineEnd < end && *lineEnd != '\r' && *lineEnd != '\n') ++lineEnd;
    *lineEnd = '\0';
    if (*p != '#') {
      if (GamepadMapping* mapping = ParseGamepadMappingString(p)) {
        GamepadMapping_AddToDatabase(mapping);
        ++added;
      } else {
        GamepadMapping_Log("Unable to parse mapping string - %s\n", p);
      }
    }
    p = lineEnd + 1;
  }
  free(copy);
  return added;
}

void GamepadMapping_GUIDText(const uint8_t guid[16], char out[33]) {
  for (int32_t i = 0; i < 16; ++i) snprintf(out + 2 * i, 3, "%02x", guid[i]);
}

GamepadMapping* GamepadMapping_FindByGUIDText(const char* guidText) {
  if (!guidText) return nullptr;
  for (GamepadMapping* m = s_Database; m; m = m->next) {
    if (m->platform == GAMEPAD_PLATFORM_RUNNING && m->guid && strcasecmp(m->guid, guidText) == 0) return m;
  }
  return nullptr;
}

GamepadMapping* GamepadMapping_FindByGUID(const uint8_t guid[16]) {
  char text[33];
  GamepadMapping_GUIDText(guid, text);
  return GamepadMapping_FindByGUIDText(text);
}

char* GamepadMapping_ToString(const GamepadMapping* mapping) {
  const char* guid = mapping->guid ? mapping->guid : "";
  const char* name = mapping->name ? mapping->name : "";
  size_t capacity = strlen(guid) + strlen(name) + 32 + GAMEPAD_TARGET_COUNT * 40;
  char* out = static_cast<char*>(malloc(capacity));
  size_t n = static_cast<size_t>(
      snprintf(out, capacity, "%s,%s,platform:%s,", guid, name, PlatformName(mapping->platform)));
  for (int32_t i = 0; i < GAMEPAD_TARGET_COUNT; ++i) {
    const GamepadMappingEntry& e = mapping->entries[i];
    switch (e.kind) {
      case GAMEPAD_INPUT_AXIS: n += static_cast<size_t>(snprintf(out + n, capacity - n, "%s:a%d,", kTargetNames[i], e.index)); break;
      case GAMEPAD_INPUT_BUTTON: n += static_cast<size_t>(snprintf(out + n, capacity - n, "%s:b%d,", kTargetNames[i], e.index)); break;
      case GAMEPAD_INPUT_HAT:
        n += static_cast<size_t>(snprintf(out + n, capacity - n, "%s:h%d.%d,", kTargetNames[i], e.index, e.mask));
        break;
      default: break;
    }
  }
  return out;
}

void GamepadMapping_ClearDatabase() {
  while (s_Database) {
    GamepadMapping* next = s_Database->next;
    s_Database->inDatabase = false;
    GamepadMapping_Free(s_Database);
    s_Database = next;
  }
}

float getMappedPadValueForMappingInput(const GamepadMapping* mapping, int32_t target, const float* axes,
                                       int32_t axisCount, const float* buttons, int32_t buttonCount,
                                       const int32_t* hats, int32_t hatCount) {
  int32_t candidates[3] = {target, -1, -1};
  int32_t count = 1;
  if (target == GAMEPAD_TARGET_LEFTX || target == GAMEPAD_TARGET_LEFTY || target == GAMEPAD_TARGET_RIGHTX ||
      target == GAMEPAD_TARGET_RIGHTY) {
    candidates[0] = target + 1;  // "+..."
    candidates[1] = target + 2;  // "-..."
    candidates[2] = target;
    count = 3;
  }
  for (int32_t c = 0; c < count; ++c) {
    const int32_t t = candidates[c];
    float low = 0.0f;
    float high = 1.0f;
    if (t == GAMEPAD_TARGET_LEFTX || t == GAMEPAD_TARGET_LEFTY || t == GAMEPAD_TARGET_RIGHTX ||
        t == GAMEPAD_TARGET_RIGHTY) {
      low = -1.0f;
    } else if (t == GAMEPAD_TARGET_LEFTX + 2 || t == GAMEPAD_TARGET_LEFTY + 2 || t == GAMEPAD_TARGET_RIGHTX + 2 ||
               t == GAMEPAD_TARGET_RIGHTY + 2) {
      low = -1.0f;
      high = 0.0f;
    }
    const GamepadMappingEntry& e = mapping->entries[t];
    float d = 0.0f;
    switch (e.kind) {
      case GAMEPAD_INPUT_NONE: continue;
      case GAMEPAD_INPUT_AXIS:
        if (e.index >= 0 && e.index < axisCount) {
          const float v = axes[e.index];
          if (e.flags & GAMEPAD_FLAG_POSITIVE) {
            if (v < 0.0f) continue;
            d = v;
          } else if (e.flags & GAMEPAD_FLAG_NEGATIVE) {
            if (v > 0.0f) continue;
            d = v + 1.0f;
          } else {
            d = (v + 1.0f) / 2.0f;
          }
        }
        break;
      case GAMEPAD_INPUT_BUTTON:
        d = e.index >= 0 && e.index < buttonCount ? buttons[e.index] : 0.0f;
        break;
      case GAMEPAD_INPUT_HAT:
        d = e.index >= 0 && e.index < hatCount && (hats[e.index] & e.mask) != 0 ? 1.0f : 0.0f;
        break;
      default:
        GamepadMapping_Log("Unhandled pEntry->type (%d) in getMappedPadValueForMappingInput()\n", e.kind);
        continue;
    }
    return low + (high - low) * d;
  }
  return 0.0f;
}

void GamepadMapping_Apply(const GamepadMapping* mapping, const float* axes, int32_t axisCount,
                          const float* buttons, int32_t buttonCount, const int32_t* hats, int32_t hatCount,
                          float** outButtons, int32_t* outButtonCount, float** outAxes, int32_t* outAxisCount) {
  auto used = [&](int32_t kind, int32_t index) {
    for (const GamepadMappingEntry& e : mapping->entries) {
      if (e.kind == kind && e.index == index) return true;
    }
    return false;
  };
  int32_t freeButtons = 0;
  for (int32_t i = 0; i < buttonCount; ++i) freeButtons += used(GAMEPAD_INPUT_BUTTON, i) ? 0 : 1;
  int32_t freeAxes = 0;
  for (int32_t i = 0; i < axisCount; ++i) freeAxes += used(GAMEPAD_INPUT_AXIS, i) ? 0 : 1;
  const int32_t nb = 17 + freeButtons;
  const int32_t na = 4 + freeAxes;
  auto* b = static_cast<float*>(calloc(static_cast<size_t>(nb), sizeof(float)));
  auto* a = static_cast<float*>(calloc(static_cast<size_t>(na), sizeof(float)));
  for (int32_t i = 0; i < 16; ++i)
    b[i] = getMappedPadValueForMappingInput(mapping, i, axes, axisCount, buttons, buttonCount, hats, hatCount);
  b[16] = getMappedPadValueForMappingInput(mapping, GAMEPAD_TARGET_BACK, axes, axisCount, buttons, buttonCount,
                                           hats, hatCount);
  const int32_t axisTargets[4] = {GAMEPAD_TARGET_LEFTX, GAMEPAD_TARGET_LEFTY, GAMEPAD_TARGET_RIGHTX,
                                  GAMEPAD_TARGET_RIGHTY};
  for (int32_t i = 0; i < 4; ++i)
    a[i] = getMappedPadValueForMappingInput(mapping, axisTargets[i], axes, axisCount, buttons, buttonCount, hats,
                                            hatCount);
  int32_t k = 17;
  for (int32_t i = 0; i < buttonCount; ++i)
    if (!used(GAMEPAD_INPUT_BUTTON, i)) b[k++] = buttons[i];
  k = 4;
  for (int32_t i = 0; i < axisCount; ++i)
    if (!used(GAMEPAD_INPUT_AXIS, i)) a[k++] = axes[i];
  *outButtons = b;
  *outButtonCount = nb;
  *outAxes = a;
  *outAxisCount = na;
}
