// Maths built-ins: the script-callable forms of the maths rules, and the min/max entries.
#pragma once

struct RValue;
class KXObjectBase;

// Each has the built-in signature of the function table.
#define VN_MATH_BUILTIN(name) \
  void name(RValue& result, KXObjectBase* self, KXObjectBase* other, int argc, RValue* args)

// Rounding, arithmetic and statistics (double precision).
VN_MATH_BUILTIN(F_Abs);
VN_MATH_BUILTIN(F_Round);
VN_MATH_BUILTIN(F_Floor);
VN_MATH_BUILTIN(F_Ceil);
VN_MATH_BUILTIN(F_Sign);
VN_MATH_BUILTIN(F_Frac);
VN_MATH_BUILTIN(F_Sqrt);
VN_MATH_BUILTIN(F_Sqr);
VN_MATH_BUILTIN(F_Exp);
VN_MATH_BUILTIN(F_Ln);
VN_MATH_BUILTIN(F_Log2);
VN_MATH_BUILTIN(F_Log10);
VN_MATH_BUILTIN(F_Power);
VN_MATH_BUILTIN(F_Logn);
VN_MATH_BUILTIN(F_Min);
VN_MATH_BUILTIN(F_Max);
VN_MATH_BUILTIN(F_Mean);
VN_MATH_BUILTIN(F_Median);
VN_MATH_BUILTIN(F_Clamp);
VN_MATH_BUILTIN(F_Lerp);

// Trigonometry: radians, and the d forms in degrees.
VN_MATH_BUILTIN(F_Sin);
VN_MATH_BUILTIN(F_Cos);
VN_MATH_BUILTIN(F_Tan);
VN_MATH_BUILTIN(F_ArcSin);  // reads its argument in single precision
VN_MATH_BUILTIN(F_ArcCos);
VN_MATH_BUILTIN(F_ArcTan);
VN_MATH_BUILTIN(F_ArcTan2);
VN_MATH_BUILTIN(F_DSin);
VN_MATH_BUILTIN(F_DCos);
VN_MATH_BUILTIN(F_DTan);
VN_MATH_BUILTIN(F_DArcSin);
VN_MATH_BUILTIN(F_DArcCos);
VN_MATH_BUILTIN(F_DArcTan);
VN_MATH_BUILTIN(F_DArcTan2);
VN_MATH_BUILTIN(F_DegToRad);
VN_MATH_BUILTIN(F_RadToDeg);

// Geometry (single precision but for the plain dot products) and the epsilon.
VN_MATH_BUILTIN(F_PointDistance);
VN_MATH_BUILTIN(F_PointDistance3D);
VN_MATH_BUILTIN(F_PointDirection);
VN_MATH_BUILTIN(F_LengthdirX);
VN_MATH_BUILTIN(F_LengthdirY);
VN_MATH_BUILTIN(F_AngleDifference);
VN_MATH_BUILTIN(F_DotProduct);
VN_MATH_BUILTIN(F_DotProduct3D);
VN_MATH_BUILTIN(F_DotProductNormalised);
VN_MATH_BUILTIN(F_DotProduct3DNormalised);
VN_MATH_BUILTIN(F_MathSetEpsilon);  // leaves the result undefined
VN_MATH_BUILTIN(F_MathGetEpsilon);

// Character codes.
VN_MATH_BUILTIN(F_Chr);
VN_MATH_BUILTIN(F_AnsiChar);
VN_MATH_BUILTIN(F_Ord);

#undef VN_MATH_BUILTIN

// Entries compiled code calls directly: a copy of the value with the largest (smallest)
// number, the earliest on ties; the number 0 for no values.
void Math_Max(RValue* result, int count, RValue** values);
void Math_Min(RValue* result, int count, RValue** values);
