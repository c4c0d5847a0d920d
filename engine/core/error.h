// Error_Raise and KXTSLException: how the runtime reports a misuse to the script that made it.
#pragma once
#include <cstddef>

#include "engine/core/rvalue.h"

// A script exception: carries its own counted copy of the thrown value. Runtime errors throw
// their exception struct (message, longMessage, script, line, stacktrace); a script throw
// carries any value.
class KXTSLException {
 public:
  explicit KXTSLException(const RValue* thrown);
  KXTSLException(const KXTSLException& other);
  KXTSLException& operator=(const KXTSLException& other);
  ~KXTSLException();

  // The error text: the exception struct's message, or the thrown text; null for other values.
  const char* Message() const;

  RValue value;
};

// Errors-suppressed makes Error_Raise return quietly after setting error-occurred; code that
// probes other objects sets it around the probe and reads error-occurred afterwards.
extern bool g_ErrorsSuppressed;
extern bool g_ErrorOccurred;
// What a raised error becomes. Start-up switches to REPORT before it reads the data file (an
// error then is shown and ends the game) and resolving the data file's names switches to STRUCT
// (a script exception carrying the exception struct). Without a game (tools, tests, fuzzers)
// the exception carries the error text alone, which makes no collected object.
enum ErrorRaiseMode : int {
  ERROR_RAISE_TEXT = 0,
  ERROR_RAISE_REPORT = 1,
  ERROR_RAISE_STRUCT = 2,
};
extern ErrorRaiseMode g_ErrorRaiseMode;

constexpr int ERROR_TEXT_MAX = 1024;  // texts are cut to at most 1023 bytes

// Formats the message and hands it to the dispatcher as a fatal error: it throws
// KXTSLException, or reports and returns. Returns at once while errors are suppressed.
void Error_Raise(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Error_Raise as a callback that answers 0 (the allocator's report of a failed allocation).
int Error_RaiseCallback(const char* format, ...) __attribute__((format(printf, 1, 2)));

// How many bytes of text to keep so that at most limit remain and no UTF-8 sequence is cut.
// The byte at limit must be readable when the text is longer than limit.
size_t Error_CutLength(const char* text, size_t limit);
