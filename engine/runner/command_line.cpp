// Command line: tokens, the parameter list, every option, "options.ini" and the restart line.
#include "engine/runner/command_line.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "engine/core/code.h"
#include "engine/core/gc.h"
#include "engine/io/ini_file.h"
#include "engine/platform/timing.h"
#include "engine/platform/console.h"
#include "engine/platform/runner_options.h"
#include "engine/core/runtime_error.h"
#include "engine/runner/extensions/dll_calls.h"

namespace {

char s_Token[COMMAND_TOKEN_MAX + 1];
std::string s_Parameters[COMMAND_PARAMETER_SLOTS];
int32_t s_ParameterCount = 0;
int32_t s_Dropped = 0;
int32_t s_Cut = 0;
// Option texts outlive every parse: consoles and loaders keep pointers to them.
std::deque<std::string> s_Kept;

// Blanks are every byte of signed value 32 or less: controls, space, and all of 0x80-0xFF.
bool IsBlank(char c) { return static_cast<signed char>(c) <= 32; }

const char* Keep(const char* text) {
  s_Kept.emplace_back(text);
  return s_Kept.back().c_str();
}

}  // namespace

const char* CommandLine_NextToken(const char* text) {
  int32_t length = 0;
  bool cut = false;
  while (*text && IsBlank(*text)) ++text;
  bool quoted = false;
  for (; *text; ++text) {
    const char c = *text;
    if (c == '"') {
      quoted = !quoted;
      continue;
    }
    if (!quoted && IsBlank(c)) break;
    if (length < COMMAND_TOKEN_MAX) {
      s_Token[length++] = c;
    } else {
      cut = true;  // the rest of an over-long token is dropped, never written past the buffer
    }
  }
  s_Token[length] = '\0';
  if (cut) {
    ++s_Cut;
    g_ErrorConsole->Output("Command-line token longer than %d bytes was cut\n", COMMAND_TOKEN_MAX);
  }
  if (s_ParameterCount < COMMAND_PARAMETER_SLOTS) {
    s_Parameters[s_ParameterCount++] = s_Token;
  } else {
    ++s_Dropped;
  }
  return text;
}

void CommandLine_Parse(const char* text) {
  RunnerOptions& o = g_RunnerOptions;
  g_CodeOldExec = false;
  o.audioDebugLevel = 0;
  o.debug = false;
  o.recordFile = nullptr;
  o.playbackFile = nullptr;
  o.noAudio = false;
  o.inAWindow = false;
  o.debugServerPort = -1;
  o.debugListen = nullptr;
  if (!text || !*text) return;
  s_ParameterCount = 0;
  s_Dropped = 0;
  s_Cut = 0;
  // The token buffer is reused: take a copy of each token before reading the next.
  std::string token, argument;
  auto next = [&](std::string* out) {
    while (*text && IsBlank(*text)) ++text;
    if (!*text) return false;
    text = CommandLine_NextToken(text);
    *out = s_Token;
    return true;
  };
  auto argumentText = [&]() -> const char* { return next(&argument) ? Keep(argument.c_str()) : nullptr; };
  while (next(&token)) {
    const std::string& t = token;
    if (t == "-debug") {
      if (!o.gamePath) {
        o.debug = true;
        o.audioDebugLevel = 2;
      }
    } else if (t == "-trace") {
      o.trace = true;
    } else if (t == "-vmtrace") {
      o.vmTrace = true;
    } else if (t == "-ext") {
      o.externalFlag = true;
    } else if (t == "-noerrors") {
      g_RuntimeErrorSettings.dialogOn = false;
    } else if (t == "-oldexec") {
      g_CodeOldExec = true;
    } else if (t == "-noaudio") {
      o.noAudio = true;
    } else if (t == "-inawindow") {
      o.inAWindow = true;
    } else if (t == "-minidump") {
      o.minidump = 1;
    } else if (t == "-fullminidump") {
      o.minidump = 2;
    } else if (t == "-outputdebugstring") {
      o.outputDebugString = true;
    } else if (t == "-minidumpdir") {
      if (const char* a = argumentText()) o.minidumpDir = a;
    } else if (t == "-game") {
      if (const char* a = argumentText()) o.gamePath = a;
    } else if (t == "-exit") {
      if (const char* a = argumentText()) o.returnPath = a;
    } else if (t == "-dir") {
      if (const char* a = argumentText()) o.dir = a;
    } else if (t == "-kxdebugpath") {
      if (const char* a = argumentText()) o.debugInfoPath = a;
    } else if (t == "-record") {
      if (const char* a = argumentText()) o.recordFile = a;
    } else if (t == "-steam") {
      o.noExternalCalls = true;
    } else if (t == "-software" || t == "-intel" || t == "-vanillaGFX" || t == "-compresstextures" ||
               t == "-runTest") {
      // accepted; nothing reads them
    } else if (t == "-audiodebug") {
      o.audioDebugLevel |= 0x10;
    } else if (t == "-networkdebug") {
      o.networkDebug = true;
    } else if (t == "-netlisten") {
      if (const char* a = argumentText()) o.netListen = a;
    } else if (t == "-debugserver") {
      // The port is optional: a following token that is no number is an option of its own.
      o.debugServerPort = 6509;
      const char* before = text;
      if (next(&argument)) {
        char* end = nullptr;
        const long port = std::strtol(argument.c_str(), &end, 10);
        if (!argument.empty() && end && *end == 0 && port >= 0 && port <= 65535) o.debugServerPort = static_cast<int32_t>(port);
        else text = before;
      }
    } else if (t == "-debuglisten") {
      if (const char* a = argumentText()) o.debugListen = a;
    } else if (t == "-playback") {
      if (const char* a = argumentText()) o.playbackFile = a;
    } else if (t == "-output") {
      if (const char* a = argumentText()) o.outputFile = a;
    } else if (t == "-debugoutput") {
      o.debugOutput = true;
      if (const char* a = argumentText()) o.debugOutputFile = a;
    } else if (t == "-headless") {
      o.headless = true;
      o.minidump = 1;
      g_RuntimeErrorSettings.headless = true;
      GC_SetHeadless(true);
    } else if (t == "-profiledump") {
      if (const char* a = argumentText()) o.profileDumpFile = a;
      if (next(&argument)) o.profileDumpInterval = std::atoi(argument.c_str());
    } else if (t == "-sleepmargin") {
      if (next(&argument)) {
        g_SleepMargin = std::atoi(argument.c_str());
        o.sleepMarginGiven = true;
      }
    } else if (t == "-multivb" || t == "-novb") {
      o.vertexBufferMethod = t == "-novb" ? 1 : 2;
      o.vertexBufferMethodGiven = true;
    } else if (t == "-manualvsync") {
      o.manualVsync = true;
    } else if (t == "-nodirectinput") {
      o.noDirectInput = true;
    } else if (t == "-wallpaper") {
      o.wallpaper = true;
    }
  }
  if (s_Dropped)
    g_ErrorConsole->Output("Command line: %d tokens past the first %d were not kept\n", s_Dropped,
                           COMMAND_PARAMETER_SLOTS);
}

int32_t Parameter_Count() { return s_ParameterCount; }
const char* Parameter_Get(int32_t index) {
  return index >= 0 && index < s_ParameterCount ? s_Parameters[index].c_str() : nullptr;
}
int32_t CommandLine_DroppedTokens() { return s_Dropped; }
int32_t CommandLine_CutTokens() { return s_Cut; }

// --- options.ini ----------------------------------------------------------------------------

namespace {

int32_t OrientValue(const char* value) {
  if (!value) return 0;
  if (std::strcmp(value, "True") == 0) return 1;
  if (std::strcmp(value, "False") == 0) return 0;
  return Ini_ReadInt(value) != 0 ? 1 : 0;
}

// A library named by options.ini: a plain file name, looked for only beside the program.
bool LibraryPath(const char* file, const char* programDir, std::string* out) {
  if (!file || !*file || !programDir || !*programDir) return false;
  if (std::strpbrk(file, "/\\:") || std::strcmp(file, ".") == 0 || std::strcmp(file, "..") == 0) return false;
  *out = programDir;
  if (out->back() != '/' && out->back() != '\\') *out += '/';
  *out += file;
  return true;
}

// Every '|'-separated name of the list is such a file.
bool LibraryList(const char* list, const char* programDir) {
  const std::string names = list;
  std::string path;
  size_t start = 0;
  while (start <= names.size()) {
    size_t bar = names.find('|', start);
    if (bar == std::string::npos) bar = names.size();
    const std::string name = names.substr(start, bar - start);
    start = bar + 1;
    if (!name.empty() && !LibraryPath(name.c_str(), programDir, &path)) return false;
  }
  return true;
}

}  // namespace

void Options_ReadIni(const IniFile& ini, const char* programDir) {
  RunnerOptions& o = g_RunnerOptions;
  for (IniSection* s = ini.sections(); s; s = s->next) {
    const char* file = ini.Read(s->name, "PreGraphicsInitFile");
    if (!file) continue;
    const char* argument = ini.Read(s->name, "PreGraphicsInitArg");
    if (!LibraryList(file, programDir)) {
      g_ErrorConsole->Output("PreGraphicsInitFile %s refused: only a file beside the program may be named\n", file);
      continue;
    }
    DLL_PreGraphicsInit(file, "PreGraphicsInitialisation", argument ? argument : "");
  }
  if (!o.vertexBufferMethodGiven) {
    if (const char* v = ini.Read("Windows", "VertexBufferMethod")) {
      const int32_t method = Ini_ReadInt(v);
      if (method >= 0 && method <= 2) o.vertexBufferMethod = method;
    }
  }
  if (!o.manualVsync) {
    if (const char* v = ini.Read("Windows", "AlternateSyncMethod")) {
      const int32_t sync = Ini_ReadInt(v);
      if (sync != 0) o.alternateSync = sync;
    }
  }
  if (!o.sleepMarginGiven) {
    if (const char* v = ini.Read("Windows", "SleepMargin")) {
      const int32_t margin = Ini_ReadInt(v);
      g_SleepMargin = margin < 0 ? 0 : margin;
    }
  }
  static const char* const kOrient[4] = {"OrientLandscape", "OrientLandscapeFlipped", "OrientPortrait",
                                         "OrientPortraitFlipped"};
  for (int i = 0; i < 4; ++i)
    if (const char* v = ini.Read("DEFAULT", kOrient[i])) o.orient[i] = OrientValue(v);
  if (const char* v = ini.Read("DEFAULT", "Debug")) {
    if (Ini_ReadInt(v) != 0) {
      o.debug = true;
      o.audioDebugLevel = 2;
    }
  }
  if (const char* v = ini.Read("DEFAULT", "Trace")) {
    if (Ini_ReadInt(v) != 0) o.trace = true;
  }
}

void Options_ReadIniBeside(const char* gamePath, const char* programDir) {
  if (!gamePath) return;
  std::string path = gamePath;
  size_t cut = path.rfind('/');
  if (cut == std::string::npos) cut = path.rfind('\\');
  path = cut == std::string::npos ? std::string("/options.ini") : path.substr(0, cut) + "/options.ini";
  g_DebugConsole->Output("Checking if INIFile exists at %s\n", path.c_str());
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return;
  g_DebugConsole->Output("INIFile %s Exists, loading....\n", path.c_str());
  std::string text;
  char chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0 && text.size() < (64u << 20)) text.append(chunk, n);
  std::fclose(f);
  const IniFile ini(text.data(), static_cast<uint32_t>(text.size()));
  Options_ReadIni(ini, programDir);
}

bool CommandLine_BuildRestart(const char* returnPath, char* out, int32_t size) {
  if (!returnPath || !out || size <= 0) return false;
  if (std::strchr(returnPath, '"')) return false;  // would end the quoted token early
  const std::string line = std::string("-game \"") + returnPath + "\"";
  if (line.size() >= static_cast<size_t>(size) || std::strlen(returnPath) > COMMAND_TOKEN_MAX) return false;
  std::memcpy(out, line.c_str(), line.size() + 1);
  return true;
}
