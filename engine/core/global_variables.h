// Global variables: the global object's variables by id, their flag bytes, and their block
// in saved games.
#pragma once
#include <cstdint>

struct RValue;
class KXObjectBase;
class IValueStream;

// The object that holds the globals; made by the game loader.
extern KXObjectBase* g_GlobalObject;

constexpr int32_t GLOBAL_FLAG_TABLE_SIZE = 10000;

// The number of global slots (ids 100000 + 0 .. count - 1) a saved game holds; the loader
// sets it from the compiled code's first name count.
void Variable_Global_SetSaveSlotCount(int32_t count);
int32_t Variable_Global_SaveSlotCount();

// Reads the global's slot (in writeMode a slot holding no array becomes an empty array
// first). An unset global named like a built-in function reads as a method of it.
bool Variable_GetGlobal(int32_t id, int32_t arrayIndex, RValue* out, bool writeMode, bool grow);
// Stores with the global object as write owner; the slot keeps its flags, a slot that was
// unset gets flags 7.
void Variable_SetGlobal(int32_t id, int32_t arrayIndex, const RValue* value);

// The flag table: GLOBAL_FLAG_TABLE_SIZE zero bytes.
void Variable_Global_Init();
void Variable_Global_Free();
// The flag byte of a global id, 0 outside the table.
uint8_t Variable_GlobalFlag(int32_t id);
void Variable_SetGlobalFlag(int32_t id, uint8_t flag);  // nothing outside the table
int32_t Variable_GlobalFlagCount();

// s32 slot count, each slot as a value record, s32 flag count, each flag as s32. False when
// the buffer took no more.
bool Variable_SaveGlobals(IValueStream* buffer);
// The same block back. A slot count other than this program's raises "Save game format has
// changed"; a block that does not read in full changes nothing. False unless all was read.
bool Variable_LoadGlobals(IValueStream* buffer);
