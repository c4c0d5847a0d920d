// The speedrun timer: hours, minutes, seconds and hundredths drawn one character per fixed cell
// of the timer font, so no digit moves while the time runs. The hundredths use the font's
// second set of digits, kept under the letters "a" to "j".
#include <cmath>

#include "game/kit/kit.h"

namespace {

using kit::Value;

auto& font_timer = kit::var<"font_timer">;

// Hundredths of a second.
constexpr double kHour = 360000;
constexpr double kMinute = 6000;
constexpr double kSecond = 100;

// The cells, in pixels right of the timer's left edge.
constexpr int kHours = 0;
constexpr int kHoursColon = 12;
constexpr int kMinutesTens = 24;
constexpr int kMinutesUnits = 38;
constexpr int kMinutesColon = 50;
constexpr int kSecondsTens = 62;
constexpr int kSecondsUnits = 76;
constexpr int kPoint = 86;
constexpr int kHundredthsTens = 92;
constexpr int kHundredthsUnits = 102;

constexpr int kScale = 2;
constexpr int kShownHoursMax = 9;  // one cell

// The hundredths' digits: the digit's character, the letter the font keeps its glyph under.
constexpr const char* kHundredthsGlyphs[][2] = {{"0", "a"}, {"1", "b"}, {"2", "c"}, {"3", "d"}, {"4", "e"},
                                                 {"5", "f"}, {"6", "g"}, {"7", "h"}, {"8", "i"}, {"9", "j"}};

// Takes whole units off the front of rest and counts them: the same split as taking one unit
// at a time while rest is at least one (compared as the runtime compares), without a step per
// unit for long times. Fractions stay in rest; a rest below one unit is left alone.
double TakeUnits(double& rest, double unit) {
  if (!(Value(rest) >= unit)) return 0;
  if (std::isinf(rest)) return rest;  // nothing finite is left to split
  const double left = std::fmod(rest, unit);
  double units = std::round((rest - left) / unit);
  rest = left;
  // Within the runtime's tolerance of a whole unit counts as one more.
  if (Value(rest) >= unit) {
    rest -= unit;
    units += 1;
  }
  return units;
}

}  // namespace

KIT_SCRIPT(draw_speedrun_timer) {
  const Value x = arg(0);
  const Value y = arg(1);
  auto draw = [&](int cell, const Value& text) {
    call(kit::builtin<"draw_text_transformed">, x + cell, y, text, kScale, kScale, 0);
  };
  auto digit = [&](const Value& text, int position) { return call(kit::builtin<"string_char_at">, text, position); };
  auto text = [&](const Value& v) { return call(kit::builtin<"string">, v); };

  call(kit::builtin<"draw_set_halign">, 0);
  call(kit::builtin<"draw_set_valign">, 0);
  call(kit::builtin<"draw_set_font">, global.get(font_timer));

  // Whole counts of each unit; what is left is the hundredths part (all of a negative time).
  double rest = arg(2).real();
  double hours = TakeUnits(rest, kHour);
  const double minutes = TakeUnits(rest, kMinute);
  const double seconds = TakeUnits(rest, kSecond);
  if (hours > kShownHoursMax) hours = kShownHoursMax;

  if (hours > 0) {
    draw(kHours, hours);
    draw(kHoursColon, ":");
  }

  Value minutesText = text(minutes);
  if (hours > 0) {
    if (minutes <= 9) minutesText = kit::concat("0", minutesText);
    draw(kMinutesTens, digit(minutesText, 1));
    draw(kMinutesUnits, digit(minutesText, 2));
    draw(kMinutesColon, ":");
  } else {
    if (minutes > 9) {
      draw(kMinutesTens, digit(minutesText, 1));
      draw(kMinutesUnits, digit(minutesText, 2));
    } else if (minutes > 0) {
      draw(kMinutesUnits, digit(minutesText, 1));
    }
    if (minutes > 0) draw(kMinutesColon, ":");
  }

  Value secondsText = text(seconds);
  if (minutes == 0 && hours == 0 && seconds <= 9) {
    draw(kSecondsUnits, digit(secondsText, 1));
  } else {
    if (seconds <= 9) secondsText = kit::concat("0", secondsText);
    draw(kSecondsTens, digit(secondsText, 1));
    draw(kSecondsUnits, digit(secondsText, 2));
  }

  draw(kPoint, ".");

  // Rounded, never carried into the seconds: 99.6 shows as 99.
  Value hundredths = call(kit::builtin<"round">, rest);
  if (hundredths >= 100) hundredths = 99;
  Value hundredthsText = "00";
  if (!(hundredths <= 0)) {
    hundredthsText = text(hundredths);
    if (hundredths <= 9) hundredthsText = kit::concat("0", hundredthsText);
  }
  draw(kHundredthsTens, call(kit::script<"char_to_milli">, digit(hundredthsText, 1)));
  draw(kHundredthsUnits, call(kit::script<"char_to_milli">, digit(hundredthsText, 2)));
  return {};
}

KIT_SCRIPT(char_to_milli) {
  for (const auto& [digit, letter] : kHundredthsGlyphs) {
    if (arg(0) == Value(digit)) return Value(letter);
  }
  return {};
}
