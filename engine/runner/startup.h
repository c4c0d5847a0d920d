// The runner's life cycle: pre-initialisation, start-up, entering the game, shutdown in its
// fixed order and the restart into the game named by "-exit".
#pragma once
#include <cstdint>

struct CompiledGameInfo;

// The compiled game built with the runner; read by every start. Null: no compiled code.
void Runner_SetCompiledGame(const CompiledGameInfo* info);

// Start-up's results: keep going, or end the program with an exit code.
constexpr int32_t RUNNER_CONTINUE = -1;

bool Runner_PreInit();
// The start-up sequence; RUNNER_CONTINUE, or the code the program ends with (no data file,
// an unresolvable name). A failure that leaves the game unstarted leaves the running flag clear.
int32_t Runner_StartUp();
// Finds and reads the data file, "options.ini" and the debug-information file.
int32_t RunnerLoadGame();
bool PrepareGame();
void Run_Start();
void Runner_EndLoop();
void Runner_Shutdown();
void Runner_PrepareRestart();
void Runner_ResetState();
// Registers every built-in function in its fixed category order.
void InitTSLFunctions();

// The whole life cycle from the command line to the exit code, the restart loop included.
// programDir: the directory "data.win" is looked for in ("" for the working directory).
int32_t Runner_Main(const char* commandLine, const char* programDir);

// The same life cycle split for a driver that runs the ticks itself (FrameTick), without the
// restart loop. Runner_Begin answers RUNNER_CONTINUE while the game runs, else the exit code
// (nothing is left open then); Runner_Finish shuts the run down as the main loop does once it
// stops (the game ends first when the running flag is clear; a driver that ended the game
// itself leaves the flag set) and answers its exit code. One such run at a time. An exception
// that leaves Runner_Begin (a driver's own end of an unhandled error while the game loads)
// leaves nothing open either.
int32_t Runner_Begin(const char* commandLine, const char* programDir);
int32_t Runner_Finish();

// The main loop's hooks: after every tick the loop asks whether to stop, as a closed window
// would. Tests and the demo stop after a number of frames this way.
struct RunnerLoopHooks {
  void (*beforeTick)(void* user);
  bool (*stopAfterTick)(void* user);
  void (*runStarted)(void* user);  // after pre-initialisation, before the start-up sequence
  void (*runEnded)(void* user);    // after the run's state was reset
  void* user;
  // After the game's data loaded and was prepared, before its first room starts: a driver may
  // choose that room here (g_NewRoomCode) and set what the run starts from.
  void (*gameLoaded)(void* user);
};
void Runner_SetLoopHooks(const RunnerLoopHooks* hooks);

// Formats into a fixed buffer, always terminated; false when the text was cut.
bool Runner_FormatBounded(char* out, int32_t size, const char* format, const char* text);
