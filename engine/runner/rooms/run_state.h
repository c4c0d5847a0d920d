// Run state of one run of the game: the pending room code, the restart request, the paths of
// the game and of the game to return to, and the values start-up gives the built-in variables.
#pragma once
#include <cstdint>

// New-room codes: a room index >= 0 switches to that room.
constexpr int32_t ROOM_CODE_NONE = -1;
constexpr int32_t ROOM_CODE_END_GAME = -100;
constexpr int32_t ROOM_CODE_RESTART_GAME = -200;
constexpr int32_t ROOM_CODE_LOAD_GAME = -300;
constexpr int32_t ROOM_CODE_ABORT = -400;

extern int32_t g_NewRoomCode;
extern bool g_WaitingForDebugger;
extern bool g_QuitFromWindow;
extern int32_t g_ExitCode;
extern bool g_RestartRequested;
extern int32_t g_GameId;

struct RunValues {
  double score = 0.0;
  double lives = -1.0;
  double health = 100.0;
  bool showScore = true;
  bool showLives = false;
  bool showHealth = false;
  int32_t transitionKind = 0;
  int32_t viewCurrent = 0;
  int32_t cursorSprite = -1;
  bool drawEnabled = true;
  int64_t drawnFrames = 0;
  bool appSurfaceDraw = true;
  int32_t appSurfaceId = -17899859;  // 0xFEEEDEAD: no application surface
  int32_t appSurfaceWidth = -1;
  int32_t appSurfaceHeight = -1;
};
extern RunValues g_RunValues;

// The GUI layer's display settings, back to these values whenever the room list is reset.
struct DisplayGuiState {
  float displayScaleX = 1.0f, displayScaleY = 1.0f;  // window to room mapping and the room draw
  int32_t guiWidth = -1, guiHeight = -1;              // -1: not set
  bool maximise = false;
  float xOffset = 2147483648.0f, yOffset = 2147483648.0f;  // 2147483648: not set
  float xScale = 1.0f, yScale = 1.0f;
  bool guiFlag = false;
};
extern DisplayGuiState g_DisplayGui;

// Caption prefixes (owned texts, made by Runner_InitState).
const char* Run_CaptionScore();
const char* Run_CaptionLives();
const char* Run_CaptionHealth();

// The data file in use, the game to return to ("-exit") and the command line of the next
// start; each owned, null when unset.
const char* Run_GamePath();
void Run_SetGamePath(const char* path);
const char* Run_ReturnPath();
void Run_SetReturnPath(const char* path);
const char* Run_CommandLine();
void Run_SetCommandLine(const char* text);
// The program's directory with its closing separator ("" until set).
const char* Run_ProgramDirectory();
void Run_SetProgramDirectory(const char* dir);

// Start values of everything above, except the command line, which outlives a run.
void Runner_InitState();
// Frees the captions and paths and resets the run state (after each run).
void Runner_ClearState();
