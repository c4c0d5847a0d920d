// Gamepad mappings: the one-line mapping strings that give a raw device the standard pad layout,
// their database (newest first, never freed) and the mapped values of one device.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int32_t GAMEPAD_TARGET_COUNT = 29;
constexpr int32_t GAMEPAD_TARGET_LEFTX = 16;
constexpr int32_t GAMEPAD_TARGET_LEFTY = 19;
constexpr int32_t GAMEPAD_TARGET_RIGHTX = 22;
constexpr int32_t GAMEPAD_TARGET_RIGHTY = 25;
constexpr int32_t GAMEPAD_TARGET_BACK = 28;

constexpr int32_t GAMEPAD_INPUT_NONE = 0;
constexpr int32_t GAMEPAD_INPUT_AXIS = 1;
constexpr int32_t GAMEPAD_INPUT_BUTTON = 2;
constexpr int32_t GAMEPAD_INPUT_HAT = 3;

constexpr int32_t GAMEPAD_FLAG_POSITIVE = 1;  // "+": the positive half of the input axis
constexpr int32_t GAMEPAD_FLAG_NEGATIVE = 2;  // "-"
constexpr int32_t GAMEPAD_FLAG_INVERT = 4;    // "~": kept, read nowhere

constexpr int32_t GAMEPAD_PLATFORM_WINDOWS = 0;
constexpr int32_t GAMEPAD_PLATFORM_MACOS = 1;
constexpr int32_t GAMEPAD_PLATFORM_ANDROID = 4;
constexpr int32_t GAMEPAD_PLATFORM_LINUX = 6;
// Mappings are selected for the system we run on; a string without a platform field is taken
// for this one.
constexpr int32_t GAMEPAD_PLATFORM_RUNNING = GAMEPAD_PLATFORM_LINUX;

struct GamepadMappingEntry {
  int32_t kind;   // GAMEPAD_INPUT_*
  int32_t index;  // -1 when unset
  int32_t mask;   // hat mask, -1 when unset
  int32_t flags;  // GAMEPAD_FLAG_*
};

struct GamepadMapping {
  GamepadMapping* next;
  char* guid;
  char* name;
  int32_t platform;
  bool inDatabase;  // then no pad owns it
  GamepadMappingEntry entries[GAMEPAD_TARGET_COUNT];
};

// Target name by index ("a" ... "back"), and the index of a name (any case) or -1.
const char* GamepadMapping_TargetName(int32_t target);
int32_t GamepadMapping_TargetIndex(const char* name, size_t length);

// One mapping string (no line splitting, no comments); the caller owns the result. Null when the
// text has fewer than two commas.
GamepadMapping* ParseGamepadMappingString(const char* text);
void GamepadMapping_Free(GamepadMapping* mapping);  // ignores database mappings and null
// Each line of a text (CR/LF runs split lines, "#" lines are comments) into the database;
// returns how many were added.
int32_t ParseGamepadMapping(const char* text, size_t length);
void GamepadMapping_AddToDatabase(GamepadMapping* mapping);
GamepadMapping* GamepadMapping_Database();  // newest first
// The newest database mapping for this system with that GUID text (any case) or those bytes.
GamepadMapping* GamepadMapping_FindByGUIDText(const char* guidText);
GamepadMapping* GamepadMapping_FindByGUID(const uint8_t guid[16]);
void GamepadMapping_GUIDText(const uint8_t guid[16], char out[33]);
// The text form, malloc'd; flags and unknown keys are not written.
char* GamepadMapping_ToString(const GamepadMapping* mapping);
// The embedded database: this system's lines of the installed SDL's own table.
const char* GamepadMapping_EmbeddedText();
size_t GamepadMapping_EmbeddedLength();
// Tests only: frees every database mapping (no pad may hold one).
void GamepadMapping_ClearDatabase();

// Where the log lines go (null: the release console).
void GamepadMapping_SetLog(void (*log)(const char* text));
void GamepadMapping_Log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Value of one target for a mapped device.
float getMappedPadValueForMappingInput(const GamepadMapping* mapping, int32_t target, const float* axes,
                                       int32_t axisCount, const float* buttons, int32_t buttonCount,
                                       const int32_t* hats, int32_t hatCount);
// The standard layout of a mapped device: 17 mapped buttons then the unused raw buttons, 4 mapped
// axes then the unused raw axes. The arrays are malloc'd; the caller frees them.
void GamepadMapping_Apply(const GamepadMapping* mapping, const float* axes, int32_t axisCount,
                          const float* buttons, int32_t buttonCount, const int32_t* hats, int32_t hatCount,
                          float** outButtons, int32_t* outButtonCount, float** outAxes, int32_t* outAxisCount);
