// What the debugger's files share: the handle table of the connection and the writers and
// readers of the reply formats.
#pragma once
#include <cstdint>

#include "engine/runner/debug/debug_wire.h"

class KXObjectBase;
class CInstance;
struct RValue;

// Structs, methods and arrays are named on the wire by handles: issued when a value is sent,
// dead once the object is freed or the connection ends. 0 names nothing.
uint64_t DebugHandle_Issue(KXObjectBase* object);
KXObjectBase* DebugHandle_Find(uint64_t handle);  // null for an unknown or dead handle
void DebugHandles_Clear();
int32_t DebugHandles_Count();

void DebugWrite_Value(DebugWriter& w, const RValue& v);
void DebugWrite_IdOrValue(DebugWriter& w, KXObjectBase* object);
void DebugWrite_Instance(DebugWriter& w, CInstance* instance);
void DebugWrite_Globals(DebugWriter& w, bool entries);
void DebugWrite_IdKeyed(DebugWriter& w, KXObjectBase* object, bool entries);
void DebugWrite_StructVariables(DebugWriter& w, KXObjectBase* object);
void DebugWrite_GameData(DebugWriter& w);
// The first variable id the game-data reply did not announce (instance-variable lists).
extern int32_t g_DebugFirstUnannouncedId;

// The group commands' request readers and replies; false when the request does not fit.
bool DebugCmd_Instances(DebugReader& r, DebugWriter& w);
bool DebugCmd_Structs(DebugReader& r, DebugWriter& w);
bool DebugCmd_Arrays(DebugReader& r, DebugWriter& w);
bool DebugCmd_Containers(DebugReader& r, DebugWriter& w);
bool DebugCmd_SetElement(DebugReader& r, DebugWriter& w);
bool DebugCmd_Buffers(DebugReader& r, DebugWriter& w);
bool DebugCmd_Pixels(DebugReader& r, DebugWriter& w);
bool DebugCmd_Watches(DebugReader& r, DebugWriter& w);

// The page of a map with k entries announced (a map that runs out early logs each missing one).
class CDS_Map;
void DebugWrite_MapPageForTest(DebugWriter& w, CDS_Map* map, int32_t start, uint32_t k);

// Runs a watch or condition expression (its layout without the watch id); false when it
// does not fit its bytes. result receives the value, or the text "Unable to evaluate".
bool Debug_EvaluateExpression(DebugReader& r, bool condition, RValue* result);
