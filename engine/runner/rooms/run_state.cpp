// Run state of one run of the game.
#include "engine/runner/rooms/run_state.h"

#include <cstring>

#include "engine/core/memory_manager.h"
#include "engine/core/runner_state.h"
#include "engine/runner/rooms/surface_service.h"

bool g_WaitingForDebugger = false;
bool g_QuitFromWindow = false;
int32_t g_ExitCode = 0;
bool g_RestartRequested = false;
int32_t g_GameId = 0;
int32_t g_NewRoomCode = ROOM_CODE_NONE;
RunValues g_RunValues;
DisplayGuiState g_DisplayGui;

namespace {

char* s_CaptionScore = nullptr;
char* s_CaptionLives = nullptr;
char* s_CaptionHealth = nullptr;
char* s_GamePath = nullptr;
char* s_ReturnPath = nullptr;
char* s_CommandLine = nullptr;
char* s_ProgramDir = nullptr;

char* Copy(const char* text) {
  if (!text) return nullptr;
  const size_t n = std::strlen(text);
  auto* out = static_cast<char*>(VN_ALLOC(n + 1));
  if (out) std::memcpy(out, text, n + 1);
  return out;
}

void Replace(char** slot, const char* text) {
  char* copy = Copy(text);  // text may be the old value
  VN_FREE(*slot);
  *slot = copy;
}

}  // namespace

const char* Run_CaptionScore() { return s_CaptionScore ? s_CaptionScore : ""; }
const char* Run_CaptionLives() { return s_CaptionLives ? s_CaptionLives : ""; }
const char* Run_CaptionHealth() { return s_CaptionHealth ? s_CaptionHealth : ""; }

const char* Run_GamePath() { return s_GamePath; }
void Run_SetGamePath(const char* path) { Replace(&s_GamePath, path); }
const char* Run_ReturnPath() { return s_ReturnPath; }
void Run_SetReturnPath(const char* path) { Replace(&s_ReturnPath, path); }
const char* Run_CommandLine() { return s_CommandLine; }
void Run_SetCommandLine(const char* text) { Replace(&s_CommandLine, text); }
const char* Run_ProgramDirectory() { return s_ProgramDir ? s_ProgramDir : ""; }
void Run_SetProgramDirectory(const char* dir) { Replace(&s_ProgramDir, dir); }

void Runner_InitState() {
  Replace(&s_CaptionScore, "Score: '");
  Replace(&s_CaptionLives, "Lives: ");
  Replace(&s_CaptionHealth, "Health: ");
  g_RunnerRunning = false;
  g_WaitingForDebugger = false;
  g_QuitFromWindow = false;
  g_NewRoomCode = ROOM_CODE_NONE;
  g_ExitCode = 0;
  g_GameId = 0;
  g_RunValues = RunValues();
}

void Runner_ClearState() {
  Replace(&s_CaptionScore, nullptr);
  Replace(&s_CaptionLives, nullptr);
  Replace(&s_CaptionHealth, nullptr);
  Replace(&s_GamePath, nullptr);
  Replace(&s_ReturnPath, nullptr);
  Replace(&s_ProgramDir, nullptr);
  g_RunnerRunning = false;
  g_WaitingForDebugger = false;
  g_QuitFromWindow = false;
  g_NewRoomCode = ROOM_CODE_NONE;
  g_GameId = 0;
  g_RunValues = RunValues();
}

bool (*g_SurfaceGetHook)(int32_t id, RunnerSurfaceRecord* out) = nullptr;

bool Surface_GetRecord(int32_t id, RunnerSurfaceRecord* out) { return g_SurfaceGetHook && g_SurfaceGetHook(id, out); }
