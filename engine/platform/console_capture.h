// A console that keeps its lines, and a scope that puts it in place of a global console.
#pragma once
#include <string>
#include <vector>

#include "engine/platform/console.h"

class CaptureConsole : public tagIConsole {
 public:
  const char* VOutput(const char* format, va_list args) override;  // returns the kept text

  std::vector<std::string> lines;  // one entry per Output call, formatted in full
};

// Redirects one of the global console pointers to a capture console for its lifetime.
class ConsoleCapture {
 public:
  explicit ConsoleCapture(tagIConsole** slot) : m_slot(slot), m_saved(*slot) { *slot = &console; }
  ~ConsoleCapture() { *m_slot = m_saved; }
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;

  const std::vector<std::string>& lines() const { return console.lines; }
  CaptureConsole console;

 private:
  tagIConsole** m_slot;
  tagIConsole* m_saved;
};
