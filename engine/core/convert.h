// Value conversions: script values to native types for the operators and the runtime, with
// misuse reported in terms of the value alone; value hashes and kind names.
#pragma once
#include <cstdint>

struct RValue;

// Each reports misuse through Error_Raise; when the report returns (errors suppressed) the
// result is 0, false or 0.0.
bool RValueToBool(const RValue* v);
int32_t RValueToInt32(const RValue* v);
int64_t RValueToInt64(const RValue* v);
double RValueToReal(const RValue* v);
int64_t RValueToPtr(const RValue* v);  // a pointer, or a number standing for one

// The hash that keyed containers file a value under.
uint32_t RValueHash(const RValue* v);

// "number", "string", ... "ref"; "method" for a struct value holding a method; "unknown" for
// anything else, the unset kind included.
const char* RValueKindName(const RValue* v);
