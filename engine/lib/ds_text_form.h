// Container text form: the hexadecimal byte layout every container kind writes and reads,
// and the value codec they share.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/rvalue.h"

// Version words: kind * 100 + layout (1 first, 2 second, 3 current).
constexpr int32_t DS_TEXT_STACK = 100;
constexpr int32_t DS_TEXT_QUEUE = 200;
constexpr int32_t DS_TEXT_LIST = 300;
constexpr int32_t DS_TEXT_MAP = 400;
constexpr int32_t DS_TEXT_PRIORITY = 500;
constexpr int32_t DS_TEXT_GRID = 600;

// Value layouts: 0 current, 1 legacy (every value a string), 2 first, 3 second.
enum DsTextMode : int32_t {
  DS_TEXT_MODE_CURRENT = 0,
  DS_TEXT_MODE_LEGACY = 1,
  DS_TEXT_MODE_FIRST = 2,
  DS_TEXT_MODE_SECOND = 3,
};

// Arrays nest at most this deep in a text; deeper ones are written empty and refused on read.
constexpr int32_t DS_TEXT_MAX_DEPTH = 64;

// Little-endian fields appended to a byte run, turned into upper-case hexadecimal at the end.
class DsTextWriter {
 public:
  void WriteInt32(int32_t v);
  void WriteReal(double v);
  void WriteInt64(int64_t v);
  void WriteString(const char* text);  // count, then the bytes; null writes count 0
  char* ToHex() const;                 // a new text (MemoryManager_Free); never null

  std::vector<uint8_t> bytes;
  std::vector<const void*> arrays;  // arrays being written, outermost first
};

// Fields read from the bytes of a text's leading run of hexadecimal pairs. A field that
// starts at or after the end reads as 0; one cut by the end reads the bytes that are there.
class DsTextReader {
 public:
  explicit DsTextReader(const char* text);
  int32_t ReadInt32();
  double ReadReal();
  int64_t ReadInt64();
  // Reads a count and makes out a string of at most that many bytes (cut at the end). A count
  // of 0 or less gives the empty text with emptyHasText, else a string without text.
  void ReadString(RValue* out, bool emptyHasText);
  size_t Remaining() const { return bytes.size() - position; }
  // A count of elements a reader may act on: not negative and within what is left of the
  // element budget, which it then uses up. Anything else ends the read.
  bool CountFits(int64_t count);

  std::vector<uint8_t> bytes;
  size_t position = 0;
  bool refused = false;  // a hostile count, size or nesting ended the read
  // Elements the whole text may still build: one per byte of data plus a small allowance, so
  // a text that ends early reads its missing values as 0 but no text describes more elements
  // than its length can, however its counts nest.
  int64_t elementBudget = 0;
};

// Writes one value: its kind word without marks, then its payload.
void DsValue_Write(DsTextWriter* w, const RValue* v);
// Reads one value into v (released first). Unsupported kinds read as undefined.
void DsValue_Read(DsTextReader* r, RValue* v, int32_t mode);

// Mode of a version word of the given kind (DS_TEXT_STACK ...), or -1 when it is not one of
// the kind's three. legacy forces mode 1.
int32_t DsText_ModeOf(int32_t version, int32_t kindBase, bool legacy);

// Legacy map pair form: digit pairs up to the next ':' or ',' or the end, as a new text
// (MemoryManager_Free); the cursor moves past them.
char* DsText_HexToText(const char** cursor);
// Legacy number field: up to 16 digits, most significant byte first; missing bytes are 0.
double DsText_HexToReal(const char** cursor);
