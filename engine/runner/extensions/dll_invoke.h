// Native calls by signature: each argument goes where the platform's calling convention puts
// an argument of its type (reals in vector registers, texts in integer registers).
#pragma once
#include <cstdint>

struct DllArgument {
  double real;
  const char* text;
};

// Up to 4 arguments, each a real or a text by its flag (1 text).
double DllInvoke_Real(void* proc, const DllArgument* args, const int32_t* textFlags, int32_t count);
const char* DllInvoke_Text(void* proc, const DllArgument* args, const int32_t* textFlags, int32_t count);
// 5 to 16 reals.
double DllInvoke_Reals(void* proc, const DllArgument* args, int32_t count, bool* called);
const char* DllInvoke_RealsText(void* proc, const DllArgument* args, int32_t count, bool* called);
