// Game options: reading the OPTN chunk in its two layouts, with the constants it carries.
#include "engine/runner/datafile/game_options.h"

#include <cstdlib>
#include <cstring>

#include "engine/core/memory_manager.h"
#include "engine/platform/timing.h"
#include "engine/platform/runner_options.h"
#include "engine/core/runtime_error.h"
#include "engine/runner/instances/bounding_box.h"

GameOptions g_GameOptions;

namespace {

// Kept bits that start on: 9-14, 16 and 18.
constexpr uint64_t kKeptBitsOn = (0x3Full << 9) | (1ull << 16) | (1ull << 18);
// The bits the defaults leave alone.
constexpr uint64_t kUntouched = OPTION_AUDIO | OPTION_COLLISION_COMPAT | OPTION_SAVE_PATH_COMPAT | OPTION_ARRAY_BEHAVIOUR;

struct Reader {
  const uint8_t* image;
  uint32_t size;
  bool U32(uint64_t at, uint32_t* out) const {
    *out = 0;  // a failed read leaves 0
    if (at > size || size - at < 4) return false;
    std::memcpy(out, image + at, 4);
    return true;
  }
  // Texts end inside the allocation: the image is followed by a NUL.
  const char* Text(uint32_t at) const {
    return at != 0 && at < size ? reinterpret_cast<const char*>(image + at) : nullptr;
  }
};

char* Copy(const char* text) {
  const size_t n = std::strlen(text) + 1;
  char* copy = static_cast<char*>(VN_ALLOC(n));
  if (copy) std::memcpy(copy, text, n);
  return copy;
}

void ApplyFlag(uint64_t bit, bool on) {
  if (on) {
    g_GameOptions.bits |= bit;
  } else {
    g_GameOptions.bits &= ~bit;
  }
}

// Both layouts end with the constants: u32 count, then {name offset, value offset} pairs.
bool ReadConstants(const Reader& r, uint64_t at, uint64_t end) {
  uint32_t count;
  if (at + 4 > end || !r.U32(at, &count)) return false;
  at += 4;
  if (count > (end - at) / 8) return false;
  OPTN_Free();
  if (count == 0) return true;
  g_GameOptions.constants = static_cast<OptionConstant*>(VN_ALLOC_CLEAR(size_t{count} * sizeof(OptionConstant)));
  if (!g_GameOptions.constants) return false;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t nameAt, valueAt;
    r.U32(at + uint64_t{i} * 8, &nameAt);
    r.U32(at + uint64_t{i} * 8 + 4, &valueAt);
    const char* name = r.Text(nameAt);
    const char* value = r.Text(valueAt);
    if (!name || !value) return false;
    if (std::strcmp(name, "@@SleepMargin") == 0) {
      g_SleepMargin = std::atoi(value);
      continue;
    }
    if (std::strcmp(name, "@@DrawColour") == 0) {
      g_GameOptions.hasDrawColour = true;
      g_GameOptions.drawColour = static_cast<uint32_t>(std::strtoll(value, nullptr, 0));
      continue;
    }
    OptionConstant& c = g_GameOptions.constants[g_GameOptions.constantCount];
    c.name = Copy(name);
    c.value = Copy(value);
    if (!c.name || !c.value) {
      VN_FREE(c.name);
      VN_FREE(c.value);
      c = OptionConstant{};
      return false;
    }
    ++g_GameOptions.constantCount;
    if (std::strcmp(name, "VersionMajor") == 0) g_GameOptions.versionMajor = std::atoi(value);
    if (std::strcmp(name, "VersionMinor") == 0) g_GameOptions.versionMinor = std::atoi(value);
  }
  return true;
}

bool LoadNew(const Reader& r, uint64_t at, uint64_t end) {
  uint32_t version;
  if (end - at < 64 || !r.U32(at + 4, &version)) return false;
  if (version != 2) return true;  // a layout this runner does not know: nothing changes
  uint64_t bits;
  std::memcpy(&bits, r.image + at + 8, 8);
  uint32_t kept16, colour, text52, flag56;
  r.U32(at + 16, &kept16);
  r.U32(at + 20, &colour);
  r.U32(at + 52, &text52);
  r.U32(at + 56, &flag56);
  const char* keptText = nullptr;
  if (text52 != 0 && !(keptText = r.Text(text52))) return false;
  if (!ReadConstants(r, at + 60, end)) return false;
  g_GameOptions.bits = bits;
  g_GameOptions.keptValue = static_cast<int32_t>(kept16);
  g_GameOptions.windowColour = colour;
  g_GameOptions.keptText = keptText;
  g_GameOptions.keptFlag = flag56 != 0;
  return true;
}

bool LoadOld(const Reader& r, uint64_t at, uint64_t end) {
  if (end - at < 144) return false;
  auto field = [&](uint32_t offset) {
    uint32_t v;
    r.U32(at + offset, &v);
    return v;
  };
  const uint32_t text104 = field(104);
  const char* keptText = nullptr;
  if (text104 != 0 && !(keptText = r.Text(text104))) return false;
  if (!ReadConstants(r, at + 140, end)) return false;
  ApplyFlag(OPTION_FULL_SCREEN, field(0) != 0);
  ApplyFlag(OPTION_AUDIO, field(8) != 0);
  ApplyFlag(OPTION_SHOW_CURSOR, field(16) != 0);
  g_GameOptions.keptValue = static_cast<int32_t>(field(20));
  g_GameOptions.windowColour = field(32);
  g_GameOptions.keptFlag = static_cast<int32_t>(field(56));
  ApplyFlag(OPTION_WINDOW_FLAG, field(60) != 0);
  ApplyFlag(OPTION_FREEZE_INACTIVE, field(88) != 0);
  g_GameOptions.keptText = keptText;
  ApplyFlag(OPTION_ALL_ERRORS_FATAL, field(128) != 0);
  return true;
}

}  // namespace

void OPTN_Free() {
  for (int32_t i = 0; i < g_GameOptions.constantCount; ++i) {
    VN_FREE(g_GameOptions.constants[i].name);
    VN_FREE(g_GameOptions.constants[i].value);
  }
  VN_FREE(g_GameOptions.constants);
  g_GameOptions.constants = nullptr;
  g_GameOptions.constantCount = 0;
}

void OPTN_SetDefaults() {
  OPTN_Free();
  g_GameOptions.bits = (g_GameOptions.bits & kUntouched) | OPTION_SHOW_CURSOR | kKeptBitsOn;
  g_GameOptions.windowColour = 0xFFFFFF;
  g_GameOptions.keptValue = 100;
  g_GameOptions.keptFlag = 255;
  g_GameOptions.keptText = nullptr;
  g_GameOptions.versionMajor = 0;
  g_GameOptions.versionMinor = 0;
  g_GameOptions.hasDrawColour = false;
  g_GameOptions.drawColour = 0;
  g_RuntimeErrorSettings.dialogOn = true;
  g_RuntimeErrorSettings.allErrorsFatal = false;
  g_CollisionCompatibility = false;
}

bool OPTN_Load(const uint8_t* image, uint32_t imageSize, uint32_t payloadOffset, uint32_t payloadSize,
               int32_t /*bytecodeVersion*/) {
  if (!image || payloadOffset > imageSize || payloadSize > imageSize - payloadOffset || payloadSize < 4) return false;
  const Reader r{image, imageSize};
  const uint64_t end = uint64_t{payloadOffset} + payloadSize;
  uint32_t first;
  r.U32(payloadOffset, &first);
  const bool ok = static_cast<int32_t>(first) < 0 ? LoadNew(r, payloadOffset, end) : LoadOld(r, payloadOffset, end);
  if (!ok) {
    OPTN_SetDefaults();
    return false;
  }
  if (g_RunnerOptions.inAWindow) g_GameOptions.bits &= ~OPTION_FULL_SCREEN;
  g_RuntimeErrorSettings.allErrorsFatal = Options_Has(OPTION_ALL_ERRORS_FATAL);
  g_CollisionCompatibility = Options_Has(OPTION_COLLISION_COMPAT);
  return true;
}

const char* Options_Constant(const char* name) {
  if (!name) return nullptr;
  for (int32_t i = 0; i < g_GameOptions.constantCount; ++i)
    if (std::strcmp(g_GameOptions.constants[i].name, name) == 0) return g_GameOptions.constants[i].value;
  return nullptr;
}
