// JS_ToNumber: the script language's own number conversion, stricter with texts than the parsers.
#pragma once

struct RValue;
class KXObjectBase;

// out becomes a number, or an int64 where a hexadecimal text needs it. Texts: surrounding
// white space is skipped; empty gives 0; "0x"/"0X" and hexadecimal digits; "Infinity",
// "+Infinity", "-Infinity"; else a decimal number; anything left over gives NaN. null gives 0,
// undefined NaN. Returns 0 when converted, 1 when the value could not be (out is NaN).
// allowInt64 keeps int64 values and hexadecimal texts as int64 even when they fit 32 bits.
int JS_ToNumber(RValue* out, const RValue* value, bool allowInt64);

// Structs convert through their own conversion methods (an instance gives its id), which the
// object intrinsics install here; without it a struct has no primitive value and gives NaN.
using JSStructToNumberFn = int (*)(RValue* out, KXObjectBase* object, bool allowInt64);
extern JSStructToNumberFn g_JSStructToNumber;
