// Runtime error reporting: the dispatcher that turns an error into a script exception or shows
// it and ends the game, the error dialog's text, and the error state left behind.
#pragma once
#include <cstdint>

#include "engine/platform/error_dialog.h"

struct RefString;

// Event types of the report that are not events.
constexpr int32_t ERROR_EVENT_ROOM_CREATION = -2;
constexpr int32_t ERROR_EVENT_SHADER = -1;
constexpr int32_t ERROR_EVENT_TIMELINE = 100000;

// Where the error happened; the event dispatcher and the shader layer set it.
struct ErrorEventContext {
  int32_t eventType = 0;
  int32_t eventSubtype = 0;
  int32_t eventObject = -1;  // object or timeline index
  int32_t eventAction = 0;   // always 0 here
  int32_t room = -1;
  const char* shaderName = nullptr;
  bool shaderFragment = false;
};
extern ErrorEventContext g_ErrorEventContext;

// Switches of the command line and the data file's options.
struct RuntimeErrorSettings {
  bool headless = false;        // "-headless": never a dialog
  bool dialogOn = true;         // off with "-noerrors"
  bool allErrorsFatal = false;  // every reported error ends the game
};
extern RuntimeErrorSettings g_RuntimeErrorSettings;

// The bytecode frame running when the error was raised (the interpreter fills it).
struct InterpretedFrameInfo {
  const char* codeName;
  int32_t line;
  const char* sourceLine;  // null when the code has no line information
};

// What the report asks of the rest of the runner. Each member may be null: nothing to ask.
struct RuntimeErrorSeam {
  const char* (*roomName)(int32_t room);          // null answer: "<undefined>"
  const char* (*timelineName)(int32_t timeline);  // null answer: "<undefined>"
  bool (*interpretedFrame)(InterpretedFrameInfo* out);  // false while no bytecode runs
  bool (*debuggerShowError)(const char* text);  // true when a connected debugger took the error
  void (*clearInput)();
  void (*endGame)();  // the new-room code -400 and the quit message: the game ends after the frame
};
extern const RuntimeErrorSeam* g_RuntimeErrorSeam;

constexpr int32_t LONG_MESSAGE_MAX = 32768;

// Set once a fatal error has ended the game; later reports do nothing.
extern bool g_ErrorAborting;
// The dialog's record: the last laid-out text (memory manager block) and the Ignore switch.
extern ErrorForm g_ErrorForm;
// error_last: the last reported error's text, or null.
RefString* RuntimeError_Last();
// Clears the aborting flag, error_last, error-occurred and the dialog's record.
void RuntimeError_Reset();

// The dispatcher. With noThrow false it throws (the exception struct, or the text alone as
// g_ErrorRaiseMode says); otherwise, and in REPORT mode, it reports unless the game is
// already aborting.
void ShowRuntimeError(const char* text, bool fatal, bool noThrow);
// The report alone, with text as it is.
void ShowErrorReport(const char* text, bool fatal);
// Lays the text out and shows the dialog; true when the user chose Abort.
bool ShowErrorDialog(const char* text, bool mayIgnore);

// The text framed with the place of the error, as the dispatcher composes it (cut to fit size
// at a character boundary).
void RuntimeError_FormatLongMessage(const char* text, char* out, int32_t size);
// The dialog's layout of text: a rule of underscores, "\r\n" line ends, tabs as 7 spaces,
// doubled line breaks as one. A memory manager block, or null.
char* ErrorDialog_LayOutText(const char* text);
