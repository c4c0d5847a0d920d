// Maths: the number rules behind the maths built-ins and the entries compiled code calls directly.
#pragma once
#include <cstdint>

// Each precision has its own pi, always applied as x * pi / 180 or x * 180 / pi.
constexpr double MATH_PI = 3.141592653589793;
constexpr float MATH_PI_F = 3.1415927f;

// The tolerance of every value comparison. Values in [0, 1) are taken (exactly 0 is kept as
// 1e-11); anything else is refused and answers false.
double Math_GetEpsilon();
bool Math_SetEpsilon(double e);

// Rounding and simple arithmetic.
double Math_Abs(double x);
double Math_Round(double x);  // ties to even; infinities, NaN and magnitudes from 2^63 unchanged
double Math_Frac(double x);   // with the sign of x
double Math_Sign(double x);   // NaN gives -1
double Math_Log2(double x);
double Math_Logn(double n, double x);  // logarithm of x to the base n
double Math_Lerp(double a, double b, double t);
double Math_Clamp(double x, double lo, double hi);  // hi when lo > hi
// Sorts the numbers in place and answers the one at count / 2 (the upper middle); 0 for none.
double Math_Median(double* numbers, int count);

// Trigonometry; degrees for the Deg forms and everything below.
double Math_Cos(double x);
double Math_DegToRad(double x);
double Math_RadToDeg(double x);
// Arcsine and arccosine in radians of x clamped to [-1, 1]; false when x lies more than the
// epsilon beyond either limit (NaN too).
bool Math_ArcSin(double x, double* radians);
bool Math_ArcCos(double x, double* radians);

// Geometry in single precision; directions anticlockwise on a screen whose y grows downwards.
float Math_PointDistance(float x1, float y1, float x2, float y2);
float Math_PointDistance3D(float x1, float y1, float z1, float x2, float y2, float z2);
float Math_PointDirection(float x1, float y1, float x2, float y2);  // in [0, 360]
float Math_LengthdirX(float len, float dir);
float Math_LengthdirY(float len, float dir);
float Math_AngleDifference(float a, float b);  // in [-180, 180)
double Math_DotProduct(double x1, double y1, double x2, double y2);
double Math_DotProduct3D(double x1, double y1, double z1, double x2, double y2, double z2);
// A zero vector divides zero by zero: NaN.
float Math_DotProductNormalised(float x1, float y1, float x2, float y2);
float Math_DotProduct3DNormalised(float x1, float y1, float z1, float x2, float y2, float z2);

// Character codes: code's UTF-8 text (1 to 4 bytes, only the low 21 bits of larger codes),
// and the one byte of its low 8 bits; both empty when the byte they start with is 0.
void Math_CharText(int32_t code, char text[5]);
void Math_AnsiCharText(int32_t code, char text[2]);
uint32_t Math_Ord(const char* text);  // the first code point, 0 for the empty text
