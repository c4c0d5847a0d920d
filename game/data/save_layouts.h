// The layouts of the seven save files: for every line, what it holds and whether it is folded
// into the file's check line. The savers and loaders walk these rows; nothing else numbers
// the lines.
#pragma once
#include <cstdint>
#include <vector>

#include "game/kit/kit.h"

namespace saves {

enum class SaveFile : uint8_t {
  kProgress,         // "VashenSave.hero"
  kOptions,          // "VashenOptions.hero"
  kControls,         // "VashenControls.hero"
  kVersion,          // "VashenVer.hero"
  kSpeedrun,         // "VashenSpeedrun.hero"
  kSpeedrunOptions,  // "VashenSpeedrunOpt.hero"
  kAchievements,     // "VashenAch.hero"
};
constexpr int32_t kSaveFileCount = 7;

enum class LineKind : uint8_t {
  kGlobal,    // a global (or one element of its array)
  kTime,      // a global time, written rounded to two decimals
  kMarker,    // a fixed text, read back and ignored
  kConstant,  // a fixed number, read back into a scratch value
  kCheck,     // the check line, derived from the folded values
};

struct SaveLine {
  int32_t line;        // from 1
  LineKind kind;
  kit::Var* global;    // kGlobal and kTime
  int32_t element;     // the array element, -1 for the whole global
  double constant;     // kConstant
  const char* marker;  // kMarker
  bool folded;         // folded into the check line
};

struct SaveLayout {
  SaveFile file;
  const char* name;
  bool checked;  // ends with a check line
  std::vector<SaveLine> lines;
};

// The layout of one file.
const SaveLayout& SaveLayout_Of(SaveFile file);

}  // namespace saves
