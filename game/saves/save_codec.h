// What every save and load script shares: the check-line parameters, and the walks over a
// file's line layout that build its text and read it back, so a file's writer and reader
// cannot take its lines in different orders.
#pragma once
#include <cstdint>
#include <vector>

#include "game/data/save_layouts.h"
#include "game/kit/kit.h"

namespace saves {

// The console build's switch: this build always reads and writes its own files.
constexpr bool kXboxBuild = false;

// The check line's parameters, one block for the writer and every reader.
struct HashParameters {
  double start;      // hash_seed before a file's first line
  double divisor;    // D of every accumulator step
  int32_t bound;     // B: every random number lies in 0..B
  int32_t digit;     // E: the single random digit lies in 0..E
  int32_t repeats;   // R: each repeat count lies in 0..R
  const char* a[3];  // letters of the first piece
  const char* z[3];  // letters of the repeated pieces
  const char* t[3];  // letters of the third piece
  const char* n[3];  // trailing letters
  const char* m[3];  // tokens of the third piece
  const char* prefix;
};
// A large start and the largest divisor: 260 lines of -1 shrink the accumulator by no more
// than a factor of fifteen, so no run of lines can draw it into the band where
// ceil(h / D) = -1 makes every later value drop out.
constexpr HashParameters kHash = {
    7340033117.0, 97, 997, 9, 3, {"q", "v", "k"}, {"x", "m", "d"}, {"r", "f", "w"}, {"j", "p", "z"},
    {"k9t", "b4n", "s2h"}, "hx",
};

// The 32-bit seed drawn from the accumulator's whole 64-bit pattern (NaN and the two
// infinities to fixed seeds), so accumulators past the 32-bit range still pick their own
// sequence.
double HashSeedOf(double accumulator);

// The check line of the caller's hash_seed; the generator's seed is kept and put back.
kit::Value ChecksumOf(kit::Body& b);

// Lines first..last (from 1) of the layout appended to the caller's savedata; a check line
// is drawn from the accumulator so far.
void WriteLines(kit::Body& b, const SaveLayout& layout, int32_t first, int32_t last);
// savedata and hash_seed set anew, then every line of the layout.
void BuildText(kit::Body& b, const SaveLayout& layout);
// Lines first..last read from the caller's load_file into their globals, each with its own
// current value as default; constants and markers are read and dropped. The check line's text
// (or "null") is what it returns; undefined when the range holds none.
kit::Value ReadLines(kit::Body& b, const SaveLayout& layout, int32_t first, int32_t last);
// The line number of the layout's first marker (the end of an older format), 0 when none.
int32_t FirstMarker(const SaveLayout& layout);

// The values of every global of a layout, to put back when a file is refused for its values.
std::vector<kit::Value> Snapshot(const SaveLayout& layout);
void Restore(const SaveLayout& layout, const std::vector<kit::Value>& values);

// A new writer of the caller's savedata into name; pending writers of that name go first
// when replace is set.
void HandToWriter(kit::Body& b, const char* name, bool replace);

// The story position a file holds can be played from: stage and scene inside the story
// table, the unlocked level and scene inside it too, the continue room an existing room.
// Unknown while the story table is not built: then only the rooms are checked.
bool StoryInRange(kit::Body& b, bool withUnlocks);

// The console build's guards: without a signed-in account its save scripts do nothing, and a
// load outside the console master waits in the load master's queue until its data has arrived.
bool NoConsoleAccount(kit::Body& b);
bool QueuedOnConsole(kit::Body& b, const char* script, const char* file);

}  // namespace saves
