// The Time built-ins: time_source_*, call_later, call_cancel and the tempo conversions.
#pragma once
#include <cstdint>

struct RValue;
class KXObjectBase;

void TimeFunctions_Register();
// 60 / value for a value above 0, else positive infinity.
double Time_BeatConvert(double value);
