// debug_event("ResourceCounts"): the live entries of every resource family. Families of the
// layers above the runner report through these hooks, which those layers fill at start-up; a
// family whose hook is null is not built and counts 0.
#pragma once
#include <cstdint>

class KXObjectBase;

// The live entries; highest gets the highest index in use (-1 none), allocated the table size.
using ResourceFamilyCountFn = int32_t (*)(int32_t* highest, int32_t* allocated);
struct ResourceCountHooks {
  ResourceFamilyCountFn audioEmitters;
  ResourceFamilyCountFn motionGrids;
  ResourceFamilyCountFn particleSystems;
  ResourceFamilyCountFn particleTypes;
  int32_t (*particleEmitters)();
  int32_t (*timeSources)();
  int32_t (*surfaces)();
  int32_t (*sprites)();
  int32_t (*fonts)();
};
extern ResourceCountHooks g_ResourceCountHooks;

// Adds the counts to result as numbers and, unless quiet, writes them to the debug console.
void ResourceCounts_Report(KXObjectBase* result, bool quiet);
