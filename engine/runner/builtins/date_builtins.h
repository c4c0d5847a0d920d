// Date and time built-ins: days since 1899-12-30 as doubles, broken down in local time or UTC.
#pragma once
#include <ctime>

// Registers the 43 date_* built-ins in their order.
void Date_RegisterBuiltins();
// The current time broken down by the time-zone setting (the current_* variables).
void Date_GetCurrentTm(std::tm* out);
// The time-zone setting: false local (the start value), true UTC.
void Date_SetUtc(bool utc);
bool Date_IsUtc();
