// Consoles: the objects the runtime writes its log lines through, and the three global ones.
#pragma once
#include <cstdarg>
#include <cstdint>

#define VN_PRINTF_METHOD __attribute__((format(printf, 2, 3)))

class tagIConsole {
 public:
  virtual ~tagIConsole();
  virtual bool Query();  // always true
  // Formats and writes one piece of text; what the returned text is depends on the console.
  virtual const char* VOutput(const char* format, va_list args) = 0;
  const char* Output(const char* format, ...) VN_PRINTF_METHOD;
};

// Standard output, stderr with "-outputdebugstring", and the option files.
class TConsole : public tagIConsole {
 public:
  explicit TConsole(bool debugFile) : m_debugFile(debugFile) {}
  const char* VOutput(const char* format, va_list args) override;  // returns null

  bool m_debugFile;  // lines go to the "-debugoutput" file rather than the "-output" one
};

// Drops every line.
class DummyConsole : public tagIConsole {
 public:
  const char* VOutput(const char* format, va_list args) override;  // returns null
};

// Collects the texts of an error report in memory.
class TErrStreamConsole : public tagIConsole {
 public:
  TErrStreamConsole();
  ~TErrStreamConsole() override;
  TErrStreamConsole(const TErrStreamConsole&) = delete;
  TErrStreamConsole& operator=(const TErrStreamConsole&) = delete;
  // Returns the appended text inside the collected text (valid until the next Output).
  const char* VOutput(const char* format, va_list args) override;
  const char* Text() const { return m_text; }

  uint32_t m_capacity;
  char* m_text;
};

// Process-wide consoles. The debug console drops its lines until Console_ApplyOptions sees
// "-debugoutput"; tests may point any of these at a console of their own.
extern tagIConsole* g_DebugConsole;
extern tagIConsole* g_ErrorConsole;
extern tagIConsole* g_ReleaseConsole;

// Picks the debug console's behaviour from g_RunnerOptions; run after the command line is read.
void Console_ApplyOptions();
