// Maths built-ins: argument reading, the reported misuses, and the results of the maths rules.
#include "engine/lib/math_builtins.h"

#include <cmath>
#include <vector>

#include "engine/core/args.h"
#include "engine/core/error.h"
#include "engine/core/rvalue.h"
#include "engine/lib/builtin_arg_count.h"
#include "engine/lib/maths.h"

namespace {

using RealFn1 = double (*)(double);
using RealFn2 = double (*)(double, double);

// Every built-in here but math_set_epsilon answers a number; 0 stands until it is known.
bool Begin(RValue& result, int argc, int needed) {
  RValueAssignReal(&result, 0.0);
  return Builtin_HasArgs(argc, needed);
}

void Unary(RValue& result, int argc, RValue* args, RealFn1 f) {
  if (!Begin(result, argc, 1)) return;
  RValueAssignReal(&result, f(Arg_GetReal(args, 0)));
}

void Binary(RValue& result, int argc, RValue* args, RealFn2 f) {
  if (!Begin(result, argc, 2)) return;
  const double a = Arg_GetReal(args, 0);  // read in order: the first bad argument is reported
  const double b = Arg_GetReal(args, 1);
  RValueAssignReal(&result, f(a, b));
}

// The first count arguments, read in order: the first bad one is the one reported.
void ReadFloats(RValue* args, float* out, int count) {
  for (int i = 0; i < count; ++i) out[i] = Arg_GetFloat(args, i);
}

void ReadReals(RValue* args, double* out, int count) {
  for (int i = 0; i < count; ++i) out[i] = Arg_GetReal(args, i);
}

// The standard functions are overloaded; these pin the double forms.
double Floor(double x) { return std::floor(x); }
double Ceil(double x) { return std::ceil(x); }
double Sqr(double x) { return x * x; }
double Exp(double x) { return std::exp(x); }
double Ln(double x) { return std::log(x); }
double Log10(double x) { return std::log10(x); }
double Sin(double x) { return std::sin(x); }
double Tan(double x) { return std::tan(x); }
double ArcTan(double x) { return std::atan(x); }
double ArcTan2(double y, double x) { return std::atan2(y, x); }
double Power(double x, double n) { return std::pow(x, n); }
double DSin(double x) { return std::sin(Math_DegToRad(x)); }
double DCos(double x) { return std::cos(Math_DegToRad(x)); }
double DTan(double x) { return std::tan(Math_DegToRad(x)); }
double DArcTan(double x) { return Math_RadToDeg(std::atan(x)); }
double DArcTan2(double y, double x) { return Math_RadToDeg(std::atan2(y, x)); }

// The arcsine family: an argument beyond the epsilon margin is reported and gives 0.
void InverseTrig(RValue& result, double x, bool (*f)(double, double*), bool degrees,
                 const char* message) {
  double radians;
  if (!f(x, &radians)) {
    Error_Raise("%s", message);
    return;
  }
  RValueAssignReal(&result, degrees ? Math_RadToDeg(radians) : radians);
}

constexpr const char* kArcSinError = "Error in function arcsin().";
constexpr const char* kArcCosError = "Error in function arccos().";

// Number i of a value list: a built-in's arguments, or the values compiled code points at.
// Compiled code has no argument positions, so its values are reported as argument 1.
struct ArgList {
  RValue* args;
  double Number(int i) const { return Arg_GetReal(args, i); }
  RValue* Value(int i) const { return &args[i]; }
};
struct PointerList {
  RValue** values;
  double Number(int i) const { return Arg_GetReal(values[i], 0); }
  RValue* Value(int i) const { return values[i]; }
};

// Every number is read; a later value replaces the chosen one only when strictly beyond it,
// and the copy keeps its kind (max(2, "10") is the string).
template <typename List>
void PickExtreme(RValue* result, int count, const List& list, bool largest) {
  RValueAssignReal(result, 0.0);
  if (count <= 0) return;
  int chosen = 0;
  double best = list.Number(0);
  for (int i = 1; i < count; ++i) {
    const double v = list.Number(i);
    if (largest ? v > best : v < best) {
      chosen = i;
      best = v;
    }
  }
  RValueSet(result, list.Value(chosen));
}

}  // namespace

void F_Abs(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  Unary(result, argc, args, Math_Abs);
}
void F_Round(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  Unary(result, argc, args, Math_Round);
}
void F_Floor(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  Unary(result, argc, args, Floor);
}
void F_Ceil(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  Unary(result, argc, args, Ceil);
}
void F_Sign(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  Unary(result, argc, args, Math_Sign);
}
void F_Frac(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  Unary(result, argc, args, Math_Frac);
}

// sqrt(-0) is -0: only values below zero are refused.
void F_Sqrt(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  if (!Begin(result, argc, 1)) return;
  const double x = Arg_GetReal(args, 0);
  if (std::isnan(x)) {
    Error_Raise("Cannot apply sqrt to NaN");
    return;
  }
  if (x < 0.0) {
    Error_Raise("Cannot apply sqrt to negative number.");
    return;
  }
  RValueAssignReal(&result, std::sqrt(x));
}

void F_Sqr(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  Unary(result, argc, args, Sqr);
}
void F_Exp(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  Unary(result, argc, args, Exp);
}
void F_Ln(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  Unary(result, argc, args, Ln);
}
void F_Log2(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  Unary(result, argc, args, Math_Log2);
}
void F_Log10(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  Unary(result, argc, args, Log10);
}
void F_Power(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  Binary(result, argc, args, Power);
}
void F_Logn(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  Binary(result, argc, args, Math_Logn);
}

void F_Min(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  PickExtreme(&result, argc, ArgList{args}, false);
}
void F_Max(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  PickExtreme(&result, argc, ArgList{args}, true);
}

void F_Mean(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  RValueAssignReal(&result, 0.0);
  if (argc <= 0) return;
  double sum = 0.0;
  for (int i = 0; i < argc; ++i) sum += Arg_GetReal(args, i);
  RValueAssignReal(&result, sum / argc);
}

void F_Median(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  RValueAssignReal(&result, 0.0);
  if (argc <= 0) return;
  std::vector<double> numbers(static_cast<size_t>(argc));
  ReadReals(args, numbers.data(), argc);
  RValueAssignReal(&result, Math_Median(numbers.data(), argc));
}

void F_Clamp(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  if (!Begin(result, argc, 3)) return;
  double v[3];
  ReadReals(args, v, 3);
  RValueAssignReal(&result, Math_Clamp(v[0], v[1], v[2]));
}

void F_Lerp(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  if (!Begin(result, argc, 3)) return;
  double v[3];
  ReadReals(args, v, 3);
  RValueAssignReal(&result, Math_Lerp(v[0], v[1], v[2]));
}

void F_Sin(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  Unary(result, argc, args, Sin);
}
void F_Cos(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  Unary(result, argc, args, Math_Cos);
}
void F_Tan(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  Unary(result, argc, args, Tan);
}

void F_ArcSin(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  if (!Begin(result, argc, 1)) return;
  const float x = Arg_GetFloat(args, 0);
  InverseTrig(result, x, Math_ArcSin, false, kArcSinError);
}
void F_ArcCos(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  if (!Begin(result, argc, 1)) return;
  InverseTrig(result, Arg_GetReal(args, 0), Math_ArcCos, false, kArcCosError);
}
void F_ArcTan(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  Unary(result, argc, args, ArcTan);
}
void F_ArcTan2(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  Binary(result, argc, args, ArcTan2);
}

void F_DSin(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  Unary(result, argc, args, DSin);
}
void F_DCos(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  Unary(result, argc, args, DCos);
}
void F_DTan(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  Unary(result, argc, args, DTan);
}
void F_DArcSin(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  if (!Begin(result, argc, 1)) return;
  InverseTrig(result, Arg_GetReal(args, 0), Math_ArcSin, true, kArcSinError);
}
void F_DArcCos(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  if (!Begin(result, argc, 1)) return;
  InverseTrig(result, Arg_GetReal(args, 0), Math_ArcCos, true, kArcCosError);
}
void F_DArcTan(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  Unary(result, argc, args, DArcTan);
}
void F_DArcTan2(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  Binary(result, argc, args, DArcTan2);
}
void F_DegToRad(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  Unary(result, argc, args, Math_DegToRad);
}
void F_RadToDeg(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  Unary(result, argc, args, Math_RadToDeg);
}

void F_PointDistance(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  if (!Begin(result, argc, 4)) return;
  float v[4];
  ReadFloats(args, v, 4);
  RValueAssignFloat(&result, Math_PointDistance(v[0], v[1], v[2], v[3]));
}

void F_PointDistance3D(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  if (!Begin(result, argc, 6)) return;
  float v[6];
  ReadFloats(args, v, 6);
  RValueAssignFloat(&result, Math_PointDistance3D(v[0], v[1], v[2], v[3], v[4], v[5]));
}

void F_PointDirection(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  if (!Begin(result, argc, 4)) return;
  float v[4];
  ReadFloats(args, v, 4);
  RValueAssignFloat(&result, Math_PointDirection(v[0], v[1], v[2], v[3]));
}

void F_LengthdirX(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  if (!Begin(result, argc, 2)) return;
  float v[2];
  ReadFloats(args, v, 2);
  RValueAssignFloat(&result, Math_LengthdirX(v[0], v[1]));
}

void F_LengthdirY(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  if (!Begin(result, argc, 2)) return;
  float v[2];
  ReadFloats(args, v, 2);
  RValueAssignFloat(&result, Math_LengthdirY(v[0], v[1]));
}

// Registered with the count 1, but it reads two arguments.
void F_AngleDifference(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  if (!Begin(result, argc, 2)) return;
  float v[2];
  ReadFloats(args, v, 2);
  RValueAssignFloat(&result, Math_AngleDifference(v[0], v[1]));
}

void F_DotProduct(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  if (!Begin(result, argc, 4)) return;
  double v[4];
  ReadReals(args, v, 4);
  RValueAssignReal(&result, Math_DotProduct(v[0], v[1], v[2], v[3]));
}

void F_DotProduct3D(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  if (!Begin(result, argc, 6)) return;
  double v[6];
  ReadReals(args, v, 6);
  RValueAssignReal(&result, Math_DotProduct3D(v[0], v[1], v[2], v[3], v[4], v[5]));
}

void F_DotProductNormalised(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  if (!Begin(result, argc, 4)) return;
  float v[4];
  ReadFloats(args, v, 4);
  RValueAssignFloat(&result, Math_DotProductNormalised(v[0], v[1], v[2], v[3]));
}

void F_DotProduct3DNormalised(RValue& result, KXObjectBase*, KXObjectBase*, int argc,
                              RValue* args) {
  if (!Begin(result, argc, 6)) return;
  float v[6];
  ReadFloats(args, v, 6);
  RValueAssignFloat(&result, Math_DotProduct3DNormalised(v[0], v[1], v[2], v[3], v[4], v[5]));
}

// Values outside [0, 1) are ignored without a report.
void F_MathSetEpsilon(RValue&, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  if (!Builtin_HasArgs(argc, 1)) return;
  Math_SetEpsilon(Arg_GetReal(args, 0));
}

void F_MathGetEpsilon(RValue& result, KXObjectBase*, KXObjectBase*, int, RValue*) {
  RValueAssignReal(&result, Math_GetEpsilon());
}

void F_Chr(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  if (!Begin(result, argc, 1)) return;
  char text[5];
  Math_CharText(Arg_GetInt32(args, 0), text);
  RValueSetString(&result, text);
}

void F_AnsiChar(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  if (!Begin(result, argc, 1)) return;
  char text[2];
  Math_AnsiCharText(Arg_GetInt32(args, 0), text);
  RValueSetString(&result, text);
}

// Other kinds are printed first: ord(65) is the code of "6".
void F_Ord(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  if (!Begin(result, argc, 1)) return;
  RValueAssignReal(&result, static_cast<double>(Math_Ord(Arg_GetString(args, 0))));
}

void Math_Max(RValue* result, int count, RValue** values) {
  PickExtreme(result, count, PointerList{values}, true);
}

void Math_Min(RValue* result, int count, RValue** values) {
  PickExtreme(result, count, PointerList{values}, false);
}
