// Consoles: where each console's text goes, and the three global consoles.
#include "engine/platform/console.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/platform/runner_options.h"

namespace {

constexpr size_t kLineMax = 4096;          // a console line longer than this is cut
constexpr size_t kStreamScratch = 16384;   // one error-stream piece
constexpr uint32_t kStreamStart = 102400;  // an error report's first capacity

// Opened and closed for every line, so the file is complete whenever the process dies.
void AppendToFile(const char* path, const char* text) {
  FILE* f = std::fopen(path, "a");
  if (!f) return;
  std::fputs(text, f);
  std::fclose(f);
}

// Line-break pairs in either order become one line feed; a lone CR or LF stays.
void WriteFoldingLineBreaks(const char* text, FILE* out) {
  char folded[kLineMax];
  size_t n = 0;
  for (const char* p = text; *p; ++p) {
    if ((p[0] == '\r' && p[1] == '\n') || (p[0] == '\n' && p[1] == '\r')) {
      folded[n++] = '\n';
      ++p;
    } else {
      folded[n++] = *p;
    }
  }
  std::fwrite(folded, 1, n, out);  // never longer than the text, which fits kLineMax
}

DummyConsole g_dummyConsole;
TConsole g_debugTConsole(true);
TConsole g_errorTConsole(true);
TConsole g_releaseTConsole(false);

}  // namespace

tagIConsole* g_DebugConsole = &g_dummyConsole;
tagIConsole* g_ErrorConsole = &g_errorTConsole;
tagIConsole* g_ReleaseConsole = &g_releaseTConsole;

void Console_ApplyOptions() {
  g_DebugConsole = g_RunnerOptions.debugOutput ? static_cast<tagIConsole*>(&g_debugTConsole)
                                               : static_cast<tagIConsole*>(&g_dummyConsole);
}

tagIConsole::~tagIConsole() = default;

bool tagIConsole::Query() { return true; }

const char* tagIConsole::Output(const char* format, ...) {
  if (!format) return nullptr;
  va_list args;
  va_start(args, format);
  const char* r = VOutput(format, args);
  va_end(args);
  return r;
}

const char* TConsole::VOutput(const char* format, va_list args) {
  if (!format) return nullptr;
  const RunnerOptions& o = g_RunnerOptions;
  if (!o.newFormat) {
    va_list direct;
    va_copy(direct, args);
    std::vfprintf(stdout, format, direct);
    va_end(direct);
  }
  char line[kLineMax];
  std::vsnprintf(line, sizeof line, format, args);
  if (o.outputDebugString) std::fputs(line, stderr);  // the system debug channel here
  if (m_debugFile) {
    if (o.debugOutputFile) AppendToFile(o.debugOutputFile, line);
  } else if (o.outputFile) {
    AppendToFile(o.outputFile, line);
  }
  if (o.newFormat) {
    WriteFoldingLineBreaks(line, stdout);
    std::fflush(stdout);
  }
  return nullptr;
}

const char* DummyConsole::VOutput(const char*, va_list) { return nullptr; }

TErrStreamConsole::TErrStreamConsole() : m_capacity(kStreamStart) {
  // The C heap: consoles sit below the memory manager, which reports through them.
  m_text = static_cast<char*>(std::malloc(m_capacity));
  if (m_text) {
    m_text[0] = '\0';
  } else {
    m_capacity = 0;
  }
}

TErrStreamConsole::~TErrStreamConsole() { std::free(m_text); }

const char* TErrStreamConsole::VOutput(const char* format, va_list args) {
  if (!format) return nullptr;
  static char scratch[kStreamScratch];  // shared by every error stream; reports run on one thread
  std::vsnprintf(scratch, sizeof scratch, format, args);
  const size_t add = std::strlen(scratch);
  const size_t len = m_text ? std::strlen(m_text) : 0;
  if (len + add + 2 >= m_capacity) {
    const uint32_t grown = m_capacity + static_cast<uint32_t>(add) + 1024;
    char* bigger = static_cast<char*>(std::realloc(m_text, grown));
    if (!bigger) return nullptr;  // the report keeps what it had
    if (!m_text) bigger[0] = '\0';
    m_text = bigger;
    m_capacity = grown;
  }
  std::memcpy(m_text + len, scratch, add + 1);
  return m_text + len;
}
