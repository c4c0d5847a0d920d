// Runner options: the command-line switches the rest of the runtime reads, with their defaults.
#pragma once
#include <cstdint>

// Texts point at copies of the command-line tokens, kept for the whole process; null = not given.
struct RunnerOptions {
  bool debugOutput = false;                // "-debugoutput": the debug console prints
  const char* debugOutputFile = nullptr;   // its file: debug-console and error-console lines
  const char* outputFile = nullptr;        // "-output": release-console lines
  bool outputDebugString = false;          // "-outputdebugstring": every console line to stderr too
  bool newFormat = false;                  // the data file is of the newer format

  bool debug = false;                      // "-debug" or [DEFAULT] Debug
  int32_t audioDebugLevel = 0;             // 2 with debug; bit 0x10 with "-audiodebug"
  bool trace = false;                      // "-trace" or [DEFAULT] Trace: script call tracing
  bool vmTrace = false;                    // "-vmtrace"
  bool externalFlag = false;               // "-ext"
  bool noAudio = false;                    // "-noaudio"
  bool inAWindow = false;                  // "-inawindow": never full screen
  int32_t minidump = 0;                    // 1 "-minidump", 2 "-fullminidump"
  const char* minidumpDir = nullptr;       // "-minidumpdir"
  const char* gamePath = nullptr;          // "-game"
  const char* returnPath = nullptr;        // "-exit": the game that runs when this one ends
  const char* dir = nullptr;               // "-dir", kept
  const char* debugInfoPath = nullptr;     // "-kxdebugpath", kept
  const char* recordFile = nullptr;        // "-record"
  const char* playbackFile = nullptr;      // "-playback"
  bool noExternalCalls = false;            // "-steam": the external-call built-ins stay out
  bool networkDebug = false;               // "-networkdebug"
  const char* netListen = nullptr;         // "-netlisten": the address script servers listen on
  int32_t debugServerPort = -1;            // "-debugserver [PORT]": the remote debugger listens (0: any port)
  const char* debugListen = nullptr;       // "-debuglisten": the debugger's address, loopback without it
  bool headless = false;                   // "-headless"
  const char* profileDumpFile = nullptr;   // "-profiledump" file
  int32_t profileDumpInterval = 0;         //   and seconds between dumps
  bool sleepMarginGiven = false;           // "-sleepmargin": options.ini's SleepMargin is ignored
  int32_t vertexBufferMethod = 0;          // "-novb" 1, "-multivb" 2, options.ini otherwise
  bool vertexBufferMethodGiven = false;
  bool manualVsync = false;                // "-manualvsync": AlternateSyncMethod is ignored
  int32_t alternateSync = 0;               // options.ini AlternateSyncMethod
  bool noDirectInput = false;              // "-nodirectinput"
  bool wallpaper = false;                  // "-wallpaper"
  int32_t orient[4] = {0, 0, 0, 0};        // OrientLandscape, ..Flipped, OrientPortrait, ..Flipped
};

extern RunnerOptions g_RunnerOptions;
