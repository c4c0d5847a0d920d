// Game options: the data file's OPTN values and constants the runner reads.
#pragma once
#include <cstdint>

// Bits of GameOptions::bits (the new layout's word; the old layout's fields set the same bits).
constexpr uint64_t OPTION_FULL_SCREEN = 1ull << 0;
constexpr uint64_t OPTION_AUDIO = 1ull << 2;
constexpr uint64_t OPTION_SHOW_CURSOR = 1ull << 4;
constexpr uint64_t OPTION_WINDOW_FLAG = 1ull << 9;  // read by the window procedure
constexpr uint64_t OPTION_FREEZE_INACTIVE = 1ull << 15;
constexpr uint64_t OPTION_ALL_ERRORS_FATAL = 1ull << 21;
constexpr uint64_t OPTION_COLLISION_COMPAT = 1ull << 27;
constexpr uint64_t OPTION_SAVE_PATH_COMPAT = 1ull << 28;
constexpr uint64_t OPTION_ARRAY_BEHAVIOUR = 1ull << 29;

struct OptionConstant {
  char* name;   // owned
  char* value;  // owned
};

struct GameOptions {
  uint64_t bits = OPTION_ARRAY_BEHAVIOUR;
  uint32_t windowColour = 0xFFFFFF;  // 0xBBGGRR
  int32_t keptValue = 100;
  int32_t keptFlag = 255;
  const char* keptText = nullptr;  // in the image
  OptionConstant* constants = nullptr;  // in file order, without the two the runner consumes
  int32_t constantCount = 0;
  int32_t versionMajor = 0;
  int32_t versionMinor = 0;
  bool hasDrawColour = false;
  uint32_t drawColour = 0;
};
extern GameOptions g_GameOptions;

inline bool Options_Has(uint64_t bit) { return (g_GameOptions.bits & bit) != 0; }

void OPTN_SetDefaults();
// Reads the payload at payloadOffset of the image (followed by a NUL byte, as
// Data_Image is). False when a count or offset lies outside
// the image (the options then stay at their defaults). An unknown new-layout version changes
// nothing and is not an error.
bool OPTN_Load(const uint8_t* image, uint32_t imageSize, uint32_t payloadOffset, uint32_t payloadSize,
               int32_t bytecodeVersion);
void OPTN_Free();  // the constants
// The value of a kept constant, or null.
const char* Options_Constant(const char* name);
