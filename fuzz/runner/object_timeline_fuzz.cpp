// Fuzz target: OBJT and TMLN payloads from outside, read, prepared, listed, edited and freed.
// Input: byte 0 the bytecode version, byte 1 bit 0 reads objects, bit 1 timelines, bit 2 binds
// code to a compiled-function table; bytes 2-3 the payload offset in the image that follows
// (bytes 4 on); the payload runs to the end of the image.
#include <cstdint>
#include <cstring>

#include "engine/core/code.h"
#include "engine/platform/console.h"
#include "engine/runner/objects/object_def.h"
#include "engine/runner/objects/timeline.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

void NoEvent(KXObjectBase*, KXObjectBase*) {}

DummyConsole s_Quiet;
const CompiledFunctionEntry s_Compiled[] = {
    {"tsl_Object_a", {.event = NoEvent}, nullptr},
    {"tsl_Object_b", {.event = NoEvent}, nullptr},
    {"tsl_Object_c", {.event = NoEvent}, nullptr},
    {"tsl_Object_d", {.event = NoEvent}, nullptr},
};

void ExerciseObjects() {
  ObjectLists_Build();
  const int32_t count = Object_Count();
  for (int32_t i = 0; i < count && i < 64; ++i) {
    CObjectDef* def = Object_FindByIndex(i);
    if (!def) {
      Check(!Object_Exists(i));
      continue;
    }
    // Walks end: links never loop.
    Check(!Object_IsChildOf(def, i));
    for (int32_t type = 0; type < EVENT_TYPE_COUNT; ++type) def->FindEvent(type, 0);
    Object_FindByName(Object_GetName(i));
    Object_SetParent(i, (i * 7 + 3) % (count + 1) - 1);
    Check(!Object_IsChildOf(def, i));
  }
  for (int32_t i = 0; i < count && i < 64; i += 3) Object_Delete(i);
  ObjectLists_Build();
}

void ExerciseTimelines() {
  const int32_t length = TimeLine_Length();
  for (int32_t i = 0; i < length && i < 64; ++i) {
    CTimeLine* t = TimeLine_Find(i);
    if (!t) continue;
    const int32_t n = t->Count();
    Check(t->FirstMomentAtOrAfter(1e18) == n);
    Check(t->LastMomentAtOrBefore(-1e18) == -1);
    t->AddScriptMoment(17, 2);
    t->SetMomentScript(17, 3);
    t->ClearMoment(n > 0 ? t->GetTime(0) : 0);
    TimeLine_FindIndex(TimeLine_GetName(i));
  }
  TimeLine_PrepareAll();
  TimeLine_Delete(0);
  TimeLine_Add();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  g_DebugConsole = &s_Quiet;
  g_ErrorConsole = &s_Quiet;
  if (size < 4 || size > (1u << 20)) return 0;
  const uint32_t version = data[0];
  const uint8_t what = data[1];
  const uint8_t* image = data + 4;
  const auto imageSize = static_cast<uint32_t>(size - 4);
  const uint32_t offset = (uint32_t{data[2]} | uint32_t{data[3]} << 8) % (imageSize + 1);
  if (what & 4) Code_SetCompiledFunctions(s_Compiled, 4);
  if (what & 1) {
    if (Object_Load(image, imageSize, offset, imageSize - offset, version)) ExerciseObjects();
    else Check(Object_Count() == 0);
    Object_FreeAll();
  }
  if (what & 2) {
    if (TMLN_Load(image, imageSize, offset, imageSize - offset)) ExerciseTimelines();
    else Check(TimeLine_Length() == 0);
    TimeLine_Free();
  }
  Code_FreeAll();
  Code_SetCompiledFunctions(nullptr, 0);
  return 0;
}
