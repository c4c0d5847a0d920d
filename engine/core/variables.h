// Variables by id: reading and writing variables of one object, of the instances a target
// names, and of whatever a value holds.
#pragma once
#include <cstdint>

struct RValue;
class KXObjectBase;

// Targets that are not object indexes (0 .. 99999) or instance ids (100000 and up).
constexpr int32_t TARGET_SELF = -1;
constexpr int32_t TARGET_OTHER = -2;
constexpr int32_t TARGET_ALL = -3;
constexpr int32_t TARGET_NOONE = -4;
constexpr int32_t TARGET_GLOBAL = -5;
constexpr int32_t TARGET_INSTANCE_ID_BASE = 100000;

// Reads answer a success flag and write into out. writeMode reads in order to store into an
// element, so a missing variable is made (holding an empty array); grow is handed to the
// element read unchanged. arrayIndex ARRAY_INDEX_WHOLE names the whole variable.

// The object's own variable, else the first on its prototype chain; a built-in id below the
// boundary read through an instance goes to its getter. False when missing (not writeMode)
// or when the element index is out of range.
bool Variable_GetSelf(KXObjectBase* object, int32_t id, int32_t arrayIndex, RValue* out,
                      bool writeMode, bool grow);
// Through a target: all (-3), global (-5), an object index, an instance id or noone (-4,
// undefined). An object without instances, or an instance id without a live instance, leaves
// out untouched and answers true. A failed read is raised.
bool Variable_GetById(int32_t target, int32_t id, int32_t arrayIndex, RValue* out, bool writeMode,
                      bool grow);
// The strict read: no instance for the target is raised as such.
bool Variable_ReadById(int32_t target, int32_t id, int32_t arrayIndex, RValue* out);
// A struct value reads the struct; any other value is taken as a target.
bool Variable_GetOnValue(const RValue* owner, int32_t id, int32_t arrayIndex, RValue* out,
                         bool writeMode, bool grow);
// Numbers and references through Variable_ReadById, a struct quietly; other kinds: false.
bool Variable_ReadOnValue(const RValue* owner, int32_t id, int32_t arrayIndex, RValue* out);

// Writes the object's own variable (made when missing) with the object as write owner; a
// built-in id below the boundary written into an instance goes to its setter, and a missing
// variable whose name the direct prototype serves through a property accessor is stored there.
bool Variable_SetSelf(KXObjectBase* object, int32_t id, int32_t arrayIndex, const RValue* value);
// Writes every eligible instance a target names (all, an object index with its pending
// object changes and activations, an instance id) through Variable_SetSelf. False for other
// negative targets.
bool Variable_SetById(int32_t target, int32_t id, int32_t arrayIndex, const RValue* value);
// Stores straight into the variable slot, without messages; an object index reaches its list
// and its pending object changes, not its pending activations.
bool Variable_SetSlotById(int32_t target, int32_t id, int32_t arrayIndex, const RValue* value);
bool Variable_SetOnValue(const RValue* owner, int32_t id, int32_t arrayIndex, const RValue* value);
bool Variable_SetSlotOnValue(const RValue* owner, int32_t id, int32_t arrayIndex,
                             const RValue* value);

// The instance used as write owner for stores into an object's instances; raised and null
// when there is none.
KXObjectBase* Instance_FindFirstOfObject(int32_t index);

// What messages call a target: the object name of the first instance it names, "accessor" or
// "function" for those kinds, a struct's class name (without "tsl_Script_"; "struct" for
// anonymous structs), else "<unknown_object>".
const char* Variable_TargetName(KXObjectBase* self, KXObjectBase* other, int32_t target);
