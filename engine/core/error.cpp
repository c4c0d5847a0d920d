// Error_Raise and KXTSLException: raising a runtime error as a script exception.
#include "engine/core/error.h"

#include <cstdarg>
#include <cstdio>

bool g_ErrorsSuppressed = false;
bool g_ErrorOccurred = false;

KXTSLException::KXTSLException(const RValue* thrown) { RValueCopyConstruct(&value, thrown); }

KXTSLException::KXTSLException(const KXTSLException& other) {
  RValueCopyConstruct(&value, &other.value);
}

KXTSLException& KXTSLException::operator=(const KXTSLException& other) {
  RValueAssign(&value, &other.value);
  return *this;
}

KXTSLException::~KXTSLException() { RValueDestroy(&value); }

void Error_Raise(const char* format, ...) {
  if (g_ErrorsSuppressed) {
    g_ErrorOccurred = true;
    return;
  }
  char text[ERROR_TEXT_MAX];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  RValue message;
  message.flags = 0;
  RValueInitString(&message, text);
  KXTSLException exception(&message);
  RValueDestroy(&message);
  throw exception;
}
