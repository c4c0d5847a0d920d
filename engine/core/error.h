// Error_Raise and KXTSLException: how the runtime reports a misuse to the script that made it.
#pragma once
#include "engine/core/rvalue.h"

// A script exception: carries its own counted copy of the thrown value.
class KXTSLException {
 public:
  explicit KXTSLException(const RValue* thrown);
  KXTSLException(const KXTSLException& other);
  KXTSLException& operator=(const KXTSLException& other);
  ~KXTSLException();

  RValue value;
};

// Errors-suppressed makes Error_Raise return quietly after setting error-occurred; code that
// probes other objects sets it around the probe and reads error-occurred afterwards.
extern bool g_ErrorsSuppressed;
extern bool g_ErrorOccurred;

constexpr int ERROR_TEXT_MAX = 1024;  // texts are cut to 1023 characters

// Formats the message and throws KXTSLException carrying it, unless errors are suppressed.
void Error_Raise(const char* format, ...) __attribute__((format(printf, 1, 2)));
