// Capture console: keeps every formatted line for a test to read.
#include "engine/platform/console_capture.h"

#include <cstdio>

const char* CaptureConsole::VOutput(const char* format, va_list args) {
  if (!format) return nullptr;
  va_list sizing;
  va_copy(sizing, args);
  const int n = std::vsnprintf(nullptr, 0, format, sizing);
  va_end(sizing);
  if (n < 0) return nullptr;
  std::string text(static_cast<size_t>(n), '\0');
  std::vsnprintf(text.data(), text.size() + 1, format, args);
  lines.push_back(std::move(text));
  return lines.back().c_str();
}
