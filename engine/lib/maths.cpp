// Maths: rounding, logarithms, angles, geometry in single precision and character codes.
#include "engine/lib/maths.h"

#include <cmath>
#include <vector>

#include "engine/core/compare.h"
#include "engine/core/double_convert.h"
#include "engine/core/utf8.h"

namespace {

constexpr double kTwoPow63 = 9223372036854775808.0;
constexpr double kEpsilonForZero = 1e-11;  // an epsilon of 0 would make equal numbers unequal
constexpr float kSnapBelow = 0.0001f;

// The arcsine family's range check: a margin of epsilon beyond +-1 absorbs rounding drift.
bool ClampUnit(double x, double* clamped) {
  const double e = g_CompareEpsilon;
  if (!(x >= -1.0 - e && x <= 1.0 + e)) return false;  // NaN fails too
  *clamped = x < -1.0 ? -1.0 : (x > 1.0 ? 1.0 : x);
  return true;
}

// Values just past an integer, away from zero, snap back to it: 2.00003 gives 2, 1.99997 not.
float SnapToInteger(float v) {
  float whole;
  const float fraction = std::modf(v, &whole);
  return std::fabs(fraction) < kSnapBelow ? whole : v;
}

// Orders a before b when a - b < 0, keeps them when a - b == 0, and otherwise (NaN too) puts
// a after b. That is no strict weak order once NaN is present, so it must not reach
// std::sort; a merge takes each element exactly once whatever the comparisons answer.
bool GoesAfter(double a, double b) {
  const double d = a - b;
  return !(d < 0.0) && !(d == 0.0);
}

void MergeSort(double* numbers, int count) {
  std::vector<double> scratch(static_cast<size_t>(count));
  double* from = numbers;
  double* to = scratch.data();
  for (int width = 1; width < count; width *= 2) {
    for (int start = 0; start < count; start += 2 * width) {
      const int mid = start + width < count ? start + width : count;
      const int end = start + 2 * width < count ? start + 2 * width : count;
      int i = start, j = mid, k = start;
      while (i < mid && j < end) to[k++] = GoesAfter(from[i], from[j]) ? from[j++] : from[i++];
      while (i < mid) to[k++] = from[i++];
      while (j < end) to[k++] = from[j++];
    }
    double* t = from;
    from = to;
    to = t;
  }
  if (from != numbers)
    for (int i = 0; i < count; ++i) numbers[i] = from[i];
}

}  // namespace

double Math_GetEpsilon() { return g_CompareEpsilon; }

bool Math_SetEpsilon(double e) {
  if (!(e >= 0.0 && e < 1.0)) return false;
  g_CompareEpsilon = e == 0.0 ? kEpsilonForZero : e;
  return true;
}

double Math_Abs(double x) { return std::fabs(x); }

// Through a signed 64-bit integer, so -0.5 gives a positive zero. Magnitudes from 2^63 on are
// integers already and that integer could not hold them.
double Math_Round(double x) {
  if (Double_IsInfOrNaN(x) || std::fabs(x) >= kTwoPow63) return x;
  return static_cast<double>(Double_TruncateToInt64(std::nearbyint(x)));
}

double Math_Frac(double x) {
  double whole;
  return std::modf(x, &whole);
}

double Math_Sign(double x) {
  if (x > 0.0) return 1.0;
  if (x == 0.0) return 0.0;
  return -1.0;
}

double Math_Log2(double x) { return std::log(x) / std::log(2.0); }

double Math_Logn(double n, double x) { return std::log(x) / std::log(n); }

double Math_Lerp(double a, double b, double t) { return t * (b - a) + a; }

double Math_Clamp(double x, double lo, double hi) {
  const double m = lo > x ? lo : x;
  return hi < m ? hi : m;
}

double Math_Median(double* numbers, int count) {
  if (count <= 0) return 0.0;
  MergeSort(numbers, count);
  return numbers[count / 2];
}

double Math_Cos(double x) { return std::cos(x); }

double Math_DegToRad(double x) { return x * MATH_PI / 180.0; }

double Math_RadToDeg(double x) { return x * 180.0 / MATH_PI; }

bool Math_ArcSin(double x, double* radians) {
  double c;
  if (!ClampUnit(x, &c)) return false;
  *radians = std::asin(c);
  return true;
}

bool Math_ArcCos(double x, double* radians) {
  double c;
  if (!ClampUnit(x, &c)) return false;
  *radians = std::acos(c);
  return true;
}

float Math_PointDistance(float x1, float y1, float x2, float y2) {
  const float dx = x2 - x1;
  const float dy = y2 - y1;
  return std::sqrt(dy * dy + dx * dx);
}

float Math_PointDistance3D(float x1, float y1, float z1, float x2, float y2, float z2) {
  const float dx = x2 - x1;
  const float dy = y2 - y1;
  const float dz = z2 - z1;
  return std::sqrt(dy * dy + dx * dx + dz * dz);
}

// Rounding 360 - r to single precision can give exactly 360 just below the positive x axis.
float Math_PointDirection(float x1, float y1, float x2, float y2) {
  const float dx = x2 - x1;
  const float dy = y2 - y1;
  if (dx == 0.0f) {
    if (dy > 0.0f) return 270.0f;
    if (dy < 0.0f) return 90.0f;
    return 0.0f;
  }
  const float r = std::atan2(dy, dx) * 180.0f / MATH_PI_F;
  return r <= 0.0f ? -r : 360.0f - r;
}

float Math_LengthdirX(float len, float dir) {
  return SnapToInteger(len * std::cos(dir * MATH_PI_F / 180.0f));
}

float Math_LengthdirY(float len, float dir) {
  return SnapToInteger(-(len * std::sin(dir * MATH_PI_F / 180.0f)));
}

// fmod keeps the dividend's sign; after the second step the value lies in [0, 360).
float Math_AngleDifference(float a, float b) {
  float d = std::fmod(a - b, 360.0f);
  d = std::fmod(d + 540.0f, 360.0f);
  return d - 180.0f;
}

double Math_DotProduct(double x1, double y1, double x2, double y2) { return x1 * x2 + y1 * y2; }

double Math_DotProduct3D(double x1, double y1, double z1, double x2, double y2, double z2) {
  return z1 * z2 + (y1 * y2 + x1 * x2);
}

float Math_DotProductNormalised(float x1, float y1, float x2, float y2) {
  const float length2 = std::sqrt(x2 * x2 + y2 * y2);
  const float length1 = std::sqrt(x1 * x1 + y1 * y1);
  return (x1 * x2 + y1 * y2) / (length2 * length1);
}

float Math_DotProduct3DNormalised(float x1, float y1, float z1, float x2, float y2, float z2) {
  const float length2 = std::sqrt(x2 * x2 + y2 * y2 + z2 * z2);
  const float length1 = std::sqrt(x1 * x1 + y1 * y1 + z1 * z1);
  return (x1 * x2 + y1 * y2 + z1 * z2) / (length2 * length1);
}

// Codes are taken unsigned, so a negative one is a large code written in four bytes.
void Math_CharText(int32_t code, char text[5]) {
  char* w = text;
  UTF8_PutChar(&w, static_cast<uint32_t>(code));
  *w = '\0';
}

void Math_AnsiCharText(int32_t code, char text[2]) {
  text[0] = static_cast<char>(static_cast<uint8_t>(code));
  text[1] = '\0';
}

uint32_t Math_Ord(const char* text) { return UTF8_PeekChar(text); }
