// Script stack-trace frames and the current self: what every compiled function sets on entry
// and puts back on exit.
#pragma once
#include <cstdint>

#include "engine/core/object.h"
#include "engine/platform/crash_handler.h"

// Lives in the native frame of a running compiled function.
struct ScriptStackFrame {
  ScriptStackFrame* prev;  // the caller's frame, null at the bottom
  const char* name;        // the compiled function's name
  int32_t line;            // the statement now running; 0 on entry, negative: no line
  int32_t crashEnd;        // the crash handler's stack text up to and with this frame
};

// The innermost frame, null when no compiled code runs.
extern ScriptStackFrame* g_ScriptStackTop;

inline KXObjectBase** CurrentSelf_Get(KXObjectBase** out) {
  *out = g_CurrentSelf;
  return out;
}
inline void CurrentSelf_Restore(KXObjectBase* saved) { g_CurrentSelf = saved; }

inline void PushStackFrame(ScriptStackFrame* frame, const char* name, int32_t line) {
  frame->prev = g_ScriptStackTop;
  frame->name = name;
  frame->line = line;
  g_ScriptStackTop = frame;
  frame->crashEnd = 0;
  // Counted from the caller's own end, so a top put back by hand never leaves stale lines.
  if (g_CrashStackOn) frame->crashEnd = CrashStack_Put(frame->prev ? frame->prev->crashEnd : 0, name);
}
inline void PopStackFrame(ScriptStackFrame* frame) {
  g_ScriptStackTop = frame->prev;
  if (g_CrashStackOn) CrashStack_SetLength(frame->prev ? frame->prev->crashEnd : 0);
}

int32_t StackTrace_Depth();
// "name (line n)", or the name alone for a negative line; cut to fit size.
void StackTrace_FrameText(const ScriptStackFrame* frame, char* out, int32_t size);
// One text per frame, innermost first, each and the array from the memory manager (both the
// caller's to free); null with count 0 when no compiled code runs.
char** StackTrace_CollectTexts(int32_t* count);
void StackTrace_FreeTexts(char** texts, int32_t count);
