// Reading input scripts.
#include "tools/harness/input_script.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace vnharness {

namespace {

struct NamedKey {
  const char* name;
  int32_t code;
};

const NamedKey kKeys[] = {
    {"BACKSPACE", 8}, {"TAB", 9},     {"ENTER", 13},   {"RETURN", 13},   {"SHIFT", 16},   {"CONTROL", 17},
    {"CTRL", 17},     {"ALT", 18},    {"PAUSE", 19},   {"ESCAPE", 27},   {"ESC", 27},     {"SPACE", 32},
    {"PAGEUP", 33},   {"PAGEDOWN", 34}, {"END", 35},   {"HOME", 36},     {"LEFT", 37},    {"UP", 38},
    {"RIGHT", 39},    {"DOWN", 40},   {"INSERT", 45},  {"DELETE", 46},   {"LSHIFT", 160}, {"RSHIFT", 161},
    {"LCONTROL", 162}, {"RCONTROL", 163}, {"LALT", 164}, {"RALT", 165},
};

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool ParseInt(const std::string& text, int64_t low, int64_t high, int64_t* out) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < low || v > high) return false;
  *out = v;
  return true;
}

bool ParseFloat(const std::string& text, float low, float high, float* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (*end != '\0' || !std::isfinite(v) || v < low || v > high) return false;
  *out = static_cast<float>(v);
  return true;
}

int32_t MouseButton(const std::string& name) {
  const std::string n = Upper(name);
  if (n == "LEFT" || n == "1") return 1;
  if (n == "RIGHT" || n == "2") return 2;
  if (n == "MIDDLE" || n == "3") return 3;
  return -1;
}

// One line's event; an empty problem on success.
std::string ParseLine(const std::vector<std::string>& w, ScriptedInput* e) {
  int64_t n = 0;
  if (!ParseInt(w[0], 1, kScriptMaxFrame, &n)) return "the frame must be a number from 1";
  e->frame = n;
  if (w.size() < 2) return "an event must follow the frame";
  const std::string device = w[1];
  auto expect = [&](size_t count) { return w.size() == count; };
  auto coords = [&](size_t at) {
    int64_t x = 0, y = 0;
    if (!ParseInt(w[at], -1000000, 1000000, &x) || !ParseInt(w[at + 1], -1000000, 1000000, &y)) return false;
    e->x = static_cast<int32_t>(x);
    e->y = static_cast<int32_t>(y);
    return true;
  };
  if (device == "key") {
    if (!expect(4)) return "key takes down, up or repeat and a key";
    if (w[2] == "down") e->kind = ScriptedInput::KEY_DOWN;
    else if (w[2] == "up") e->kind = ScriptedInput::KEY_UP;
    else if (w[2] == "repeat") e->kind = ScriptedInput::KEY_REPEAT;
    else return "key takes down, up or repeat";
    e->code = InputScript_KeyCode(w[3]);
    if (e->code < 0) return "unknown key '" + w[3] + "'";
    return "";
  }
  if (device == "char") {
    if (!expect(3)) return "char takes one character or code";
    if (w[2].size() == 1) {
      e->code = static_cast<unsigned char>(w[2][0]);
    } else if (!ParseInt(w[2], 1, 0x10FFFF, &n)) {
      return "char takes one character or a code from 1 to 1114111";
    } else {
      e->code = static_cast<int32_t>(n);
    }
    e->kind = ScriptedInput::CHAR;
    return "";
  }
  if (device == "mouse") {
    if (w.size() > 2 && w[2] == "move") {
      if (!expect(5) || !coords(3)) return "mouse move takes x and y";
      e->kind = ScriptedInput::MOUSE_MOVE;
      return "";
    }
    if (w.size() > 2 && (w[2] == "down" || w[2] == "up")) {
      if (!expect(6)) return "mouse " + w[2] + " takes a button, x and y";
      e->kind = w[2] == "down" ? ScriptedInput::MOUSE_DOWN : ScriptedInput::MOUSE_UP;
      e->code = MouseButton(w[3]);
      if (e->code < 0) return "unknown mouse button '" + w[3] + "'";
      if (!coords(4)) return "mouse " + w[2] + " takes x and y";
      return "";
    }
    return "mouse takes move, down or up";
  }
  if (device == "wheel") {
    if (!expect(3) || (w[2] != "up" && w[2] != "down")) return "wheel takes up or down";
    e->kind = w[2] == "up" ? ScriptedInput::WHEEL_UP : ScriptedInput::WHEEL_DOWN;
    return "";
  }
  if (device == "pad") {
    if (w.size() < 4 || !ParseInt(w[2], 0, kScriptPadSlots - 1, &n)) return "pad takes a slot from 0 to 3";
    e->slot = static_cast<int32_t>(n);
    const std::string& what = w[3];
    if (what == "connect" || what == "disconnect") {
      if (!expect(4)) return "pad " + what + " takes nothing more";
      e->kind = what == "connect" ? ScriptedInput::PAD_CONNECT : ScriptedInput::PAD_DISCONNECT;
      return "";
    }
    if (what == "button") {
      if (!expect(6) || !ParseInt(w[4], 0, kScriptPadButtons - 1, &n)) return "pad button takes an index from 0 to 15";
      e->code = static_cast<int32_t>(n);
      if (w[5] == "down") e->kind = ScriptedInput::PAD_BUTTON_DOWN;
      else if (w[5] == "up") e->kind = ScriptedInput::PAD_BUTTON_UP;
      else return "pad button takes down or up";
      return "";
    }
    if (what == "axis") {
      if (!expect(6) || !ParseInt(w[4], 0, kScriptPadAxes - 1, &n)) return "pad axis takes an index from 0 to 3";
      e->code = static_cast<int32_t>(n);
      if (!ParseFloat(w[5], -1.0f, 1.0f, &e->value)) return "pad axis takes a value from -1 to 1";
      e->kind = ScriptedInput::PAD_AXIS;
      return "";
    }
    return "pad takes connect, disconnect, button or axis";
  }
  return "unknown device '" + device + "'";
}

}  // namespace

int32_t InputScript_KeyCode(const std::string& name) {
  if (name.empty()) return -1;
  int64_t n = 0;
  if (std::isdigit(static_cast<unsigned char>(name[0]))) {
    if (name.size() == 1) return static_cast<int32_t>(name[0]);  // the digit keys are their characters
    return ParseInt(name, 1, 255, &n) ? static_cast<int32_t>(n) : -1;
  }
  const std::string n2 = Upper(name);
  if (n2.size() == 1 && n2[0] >= 'A' && n2[0] <= 'Z') return n2[0];
  if (n2.size() >= 2 && n2[0] == 'F' && ParseInt(n2.substr(1), 1, 12, &n)) return static_cast<int32_t>(111 + n);
  for (const NamedKey& k : kKeys)
    if (n2 == k.name) return k.code;
  return -1;
}

bool InputScript_Parse(const std::string& text, std::vector<ScriptedInput>* events, std::string* error) {
  std::vector<ScriptedInput> parsed;
  std::istringstream lines(text);
  std::string line;
  int64_t number = 0;
  while (std::getline(lines, line)) {
    ++number;
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.empty()) continue;
    ScriptedInput e;
    const std::string problem = ParseLine(w, &e);
    if (!problem.empty()) {
      *error = "line " + std::to_string(number) + ": " + problem;
      return false;
    }
    parsed.push_back(e);
  }
  std::stable_sort(parsed.begin(), parsed.end(),
                   [](const ScriptedInput& a, const ScriptedInput& b) { return a.frame < b.frame; });
  events->insert(events->end(), parsed.begin(), parsed.end());
  return true;
}

}  // namespace vnharness
