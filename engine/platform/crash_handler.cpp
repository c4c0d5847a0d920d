// The crash handler: a signal handler on an alternate stack that writes what it knows with
// write(2) only, since nothing else is safe once the process has faulted.
#include "engine/platform/crash_handler.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

volatile bool g_CrashStackOn = false;

namespace {

constexpr int32_t kStackTextSize = 16384;
constexpr size_t kPathSize = 4096;
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];

char s_StackText[kStackTextSize];
volatile int32_t s_StackLength = 0;

char s_Directory[kPathSize];
char s_ReportPath[kPathSize];
char s_Uuid[37];
bool s_Full = false;
bool s_Installed = false;
struct sigaction s_Previous[kSignalCount];
alignas(16) char s_AltStack[1 << 16];
stack_t s_PreviousAltStack;

// Signal-safe output.
void Put(int fd, const char* text, size_t n) {
  while (n > 0) {
    const ssize_t w = write(fd, text, n);
    if (w <= 0) return;
    text += w;
    n -= static_cast<size_t>(w);
  }
}
void Put(int fd, const char* text) { Put(fd, text, strlen(text)); }
void PutHex(int fd, uintptr_t v, int digits) {
  char out[2 + 16];
  out[0] = '0';
  out[1] = 'x';
  for (int i = 0; i < digits; ++i) out[2 + i] = "0123456789abcdef"[(v >> (4 * (digits - 1 - i))) & 0xF];
  Put(fd, out, static_cast<size_t>(2 + digits));
}
void PutDecimal(int fd, int v) {
  char out[12];
  int n = 0;
  unsigned u = v < 0 ? static_cast<unsigned>(-v) : static_cast<unsigned>(v);
  do {
    out[sizeof out - 1 - n++] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u && n < 11);
  if (v < 0) out[sizeof out - 1 - n++] = '-';
  Put(fd, out + sizeof out - n, static_cast<size_t>(n));
}

const char* SignalName(int sig) {
  switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
  }
}

// The stack text innermost first, as the runtime reports call stacks.
void PutStack(int fd, int32_t length) {
  int32_t end = length;
  while (end > 0) {
    int32_t start = end - 1;  // end - 1 is the entry's '\n'
    while (start > 0 && s_StackText[start - 1] != '\n') --start;
    Put(fd, s_StackText + start, static_cast<size_t>(end - start));
    end = start;
  }
}

// The innermost entry without its '\n'.
void PutInnermost(int fd, int32_t length) {
  if (length <= 0) return;
  int32_t start = length - 1;
  while (start > 0 && s_StackText[start - 1] != '\n') --start;
  Put(fd, s_StackText + start, static_cast<size_t>(length - 1 - start));
}

// mkdir -p over the directory text, in place.
void MakeDirectories() {
  char path[kPathSize];
  const size_t n = strlen(s_Directory);
  memcpy(path, s_Directory, n + 1);
  for (size_t i = 1; i <= n; ++i) {
    if (path[i] != '/' && path[i] != '\0') continue;
    const char kept = path[i];
    path[i] = '\0';
    mkdir(path, 0755);  // an existing one is fine
    path[i] = kept;
  }
}

void CopyMemoryMap(int fd) {
  const int maps = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (maps < 0) return;
  char block[4096];
  ssize_t r;
  while ((r = read(maps, block, sizeof block)) > 0) Put(fd, block, static_cast<size_t>(r));
  close(maps);
}

void WriteReport(int sig, const siginfo_t* info, int32_t length) {
  Put(STDOUT_FILENO, "CreateMiniDump called...\n");
  Put(STDOUT_FILENO, "minidump - ");
  Put(STDOUT_FILENO, s_ReportPath);
  Put(STDOUT_FILENO, "\n");
  if (s_Directory[0]) MakeDirectories();
  const int fd = open(s_ReportPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    Put(STDOUT_FILENO, "CreateFile ");
    Put(STDOUT_FILENO, s_ReportPath);
    Put(STDOUT_FILENO, " failed.\n");
    return;
  }
  Put(fd, "Crash report\nsignal ");
  PutDecimal(fd, sig);
  Put(fd, " (");
  Put(fd, SignalName(sig));
  Put(fd, ") at ");
  PutHex(fd, reinterpret_cast<uintptr_t>(info ? info->si_addr : nullptr), 16);
  Put(fd, "\nscript call stack:\n");
  PutStack(fd, length);
  if (length > 0) {
    Put(fd, "failing function: ");
    PutInnermost(fd, length);
    Put(fd, "\n");
  }
  if (s_Full) {
    Put(fd, "memory map:\n");
    CopyMemoryMap(fd);
  }
  close(fd);
  Put(STDOUT_FILENO, "Minidump created.\n");
  Put(STDOUT_FILENO, "Minidump filepath is ");
  Put(STDOUT_FILENO, s_ReportPath);
  Put(STDOUT_FILENO, ".\n");
}

void OnCrash(int sig, siginfo_t* info, void*) {
  const int32_t length = s_StackLength;
  Put(STDOUT_FILENO, "\nException detected during headless!\nTSL stack frame is!\n");
  PutStack(STDOUT_FILENO, length);
  if (length > 0) {
    Put(STDOUT_FILENO, "Failing function is\n");
    PutInnermost(STDOUT_FILENO, length);
    Put(STDOUT_FILENO, "\n");
  }
  if (s_ReportPath[0]) WriteReport(sig, info, length);
  Put(STDOUT_FILENO, "Exception happened code=");
  PutHex(STDOUT_FILENO, static_cast<uintptr_t>(sig), 8);
  Put(STDOUT_FILENO, " address=");
  PutHex(STDOUT_FILENO, reinterpret_cast<uintptr_t>(info ? info->si_addr : nullptr), 16);
  Put(STDOUT_FILENO, "\n");
  _exit(1);
}

// A version-4 UUID from the system's random source.
bool MakeUuid(char out[37]) {
  unsigned char b[16];
  const int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = read(fd, b, sizeof b) == static_cast<ssize_t>(sizeof b);
  close(fd);
  if (!ok) return false;
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  std::snprintf(out, 37, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1], b[2],
                b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return true;
}

}  // namespace

bool CrashHandler_SetDirectory(const char* directory) {
  s_ReportPath[0] = '\0';
  if (!s_Uuid[0]) return false;
  const char* dir = directory ? directory : "";
  size_t len = strlen(dir);
  if (len >= kPathSize) return false;
  char kept[kPathSize];
  memcpy(kept, dir, len + 1);
  while (len > 1 && kept[len - 1] == '/') kept[--len] = '\0';  // "dir/" is "dir"
  char path[kPathSize];
  const int w = kept[0] ? std::snprintf(path, kPathSize, "%s/%s.dmp", kept, s_Uuid)
                        : std::snprintf(path, kPathSize, "%s.dmp", s_Uuid);
  if (w < 0 || static_cast<size_t>(w) >= kPathSize) return false;
  memcpy(s_Directory, kept, len + 1);
  memcpy(s_ReportPath, path, static_cast<size_t>(w) + 1);
  return true;
}

void CrashHandler_Install(bool report, bool full) {
  s_ReportPath[0] = '\0';
  s_Directory[0] = '\0';
  s_Uuid[0] = '\0';
  if (report && MakeUuid(s_Uuid)) CrashHandler_SetDirectory("");
  s_Full = full;
  if (!s_Installed) {
    stack_t alt{};
    alt.ss_sp = s_AltStack;
    alt.ss_size = sizeof s_AltStack;
    sigaltstack(&alt, &s_PreviousAltStack);
    struct sigaction sa{};
    sa.sa_sigaction = OnCrash;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;  // a fault inside the handler ends the process
    sigemptyset(&sa.sa_mask);
    for (int i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &sa, &s_Previous[i]);
    s_Installed = true;
  }
  g_CrashStackOn = true;
}

void CrashHandler_Uninstall() {
  if (!s_Installed) return;
  for (int i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &s_Previous[i], nullptr);
  sigaltstack(&s_PreviousAltStack, nullptr);
  s_Installed = false;
  g_CrashStackOn = false;
  s_ReportPath[0] = '\0';
  s_Uuid[0] = '\0';
  s_StackLength = 0;
}

bool CrashHandler_Installed() { return s_Installed; }
const char* CrashHandler_ReportPath() { return s_ReportPath; }

int32_t CrashStack_Put(int32_t at, const char* name) {
  if (at < 0) at = 0;
  if (at > kStackTextSize) at = kStackTextSize;
  const size_t n = name ? strlen(name) : 0;
  if (static_cast<size_t>(at) + n + 2 > static_cast<size_t>(kStackTextSize)) {
    s_StackLength = at;
    return at;  // too deep to note; the outer frames stay
  }
  memcpy(s_StackText + at, name, n);
  s_StackText[at + static_cast<int32_t>(n)] = '\n';
  s_StackText[at + static_cast<int32_t>(n) + 1] = '\0';
  const int32_t end = at + static_cast<int32_t>(n) + 1;
  s_StackLength = end;  // written last: the handler never sees a half-written name
  return end;
}

void CrashStack_SetLength(int32_t length) {
  if (length < 0) length = 0;
  if (length > kStackTextSize - 1) length = kStackTextSize - 1;
  s_StackLength = length;
  s_StackText[length] = '\0';
}

const char* CrashStack_Text() { return s_StackText; }
