// Script stack-trace frames: the chain's top and the texts the error reports print.
#include "engine/core/stack_trace.h"

#include <cstdio>
#include <cstring>

#include "engine/core/memory_manager.h"

ScriptStackFrame* g_ScriptStackTop = nullptr;

int32_t StackTrace_Depth() {
  int32_t n = 0;
  for (const ScriptStackFrame* f = g_ScriptStackTop; f; f = f->prev) ++n;
  return n;
}

void StackTrace_FrameText(const ScriptStackFrame* frame, char* out, int32_t size) {
  if (size <= 0) return;
  const char* name = frame->name ? frame->name : "<unknown>";
  if (frame->line >= 0) {
    std::snprintf(out, static_cast<size_t>(size), "%s (line %d)", name, frame->line);
  } else {
    std::snprintf(out, static_cast<size_t>(size), "%s", name);
  }
}

char** StackTrace_CollectTexts(int32_t* count) {
  *count = 0;
  const int32_t depth = StackTrace_Depth();
  if (depth == 0) return nullptr;
  auto** texts = static_cast<char**>(VN_ALLOC(static_cast<size_t>(depth) * sizeof(char*)));
  if (!texts) return nullptr;
  int32_t n = 0;
  for (const ScriptStackFrame* f = g_ScriptStackTop; f; f = f->prev) {
    const size_t length = std::strlen(f->name ? f->name : "<unknown>") + 24;  // " (line -2147483648)"
    auto* text = static_cast<char*>(VN_ALLOC(length));
    if (!text) break;
    StackTrace_FrameText(f, text, static_cast<int32_t>(length));
    texts[n++] = text;
  }
  *count = n;
  return texts;
}

void StackTrace_FreeTexts(char** texts, int32_t count) {
  if (!texts) return;
  for (int32_t i = 0; i < count; ++i) VN_FREE(texts[i]);
  VN_FREE(texts);
}
