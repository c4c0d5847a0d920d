// The glyph of a binding's key or button, in the active scheme, and the gamepad button glyphs of
// each button style.
#include <cstdint>

#include "game/controls/input_codes.h"
#include "game/data/generated/constants.h"
#include "game/kit/kit.h"

namespace {

using kit::Value;
using namespace controls;

// Keyboard and mouse codes with their glyph. The unbound marker draws nothing but counts as
// drawn; Backspace is drawn but counts as having no glyph, so it cannot be bound.
constexpr int32_t kNothing = -1;
struct KeyGlyph {
  double code;
  int32_t sprite;
};
constexpr KeyGlyph kKeyGlyphs[] = {
    {kMouseLeft, SPR_glyph_mouse_left},
    {kMouseRight, SPR_glyph_mouse_right},
    {kMouseMiddle, SPR_glyph_mouse_middle},
    {38, SPR_glyph_key_up},
    {40, SPR_glyph_key_down},
    {37, SPR_glyph_key_left},
    {39, SPR_glyph_key_right},
    {13, SPR_glyph_key_enter},
    {32, SPR_glyph_key_space},
    {16, SPR_glyph_key_shift},
    {17, SPR_glyph_key_ctrl},
    {162, SPR_glyph_key_ctrl},
    {163, SPR_glyph_key_ctrl},
    {27, SPR_glyph_key_escape},
    {36, SPR_glyph_key_home},
    {45, SPR_glyph_key_insert},
    {34, SPR_glyph_key_pagedown},
    {33, SPR_glyph_key_pageup},
    {9, SPR_glyph_key_tab},
    {8, SPR_glyph_key_backspace},
    {46, SPR_glyph_key_delete},
    {35, SPR_glyph_key_end},
    {164, SPR_glyph_key_alt},
    {165, SPR_glyph_key_alt},
    {12, SPR_glyph_key_blank},
    {65, SPR_glyph_key_a},
    {66, SPR_glyph_key_b},
    {67, SPR_glyph_key_c},
    {68, SPR_glyph_key_d},
    {69, SPR_glyph_key_e},
    {70, SPR_glyph_key_f},
    {71, SPR_glyph_key_g},
    {72, SPR_glyph_key_h},
    {73, SPR_glyph_key_i},
    {74, SPR_glyph_key_j},
    {75, SPR_glyph_key_k},
    {76, SPR_glyph_key_l},
    {77, SPR_glyph_key_m},
    {78, SPR_glyph_key_n},
    {79, SPR_glyph_key_o},
    {80, SPR_glyph_key_p},
    {81, SPR_glyph_key_q},
    {82, SPR_glyph_key_r},
    {83, SPR_glyph_key_s},
    {84, SPR_glyph_key_t},
    {85, SPR_glyph_key_u},
    {86, SPR_glyph_key_v},
    {87, SPR_glyph_key_w},
    {88, SPR_glyph_key_x},
    {89, SPR_glyph_key_y},
    {90, SPR_glyph_key_z},
    // Top-row digits and their keypad twins.
    {48, SPR_glyph_key_0},
    {96, SPR_glyph_key_0},
    {49, SPR_glyph_key_1},
    {97, SPR_glyph_key_1},
    {50, SPR_glyph_key_2},
    {98, SPR_glyph_key_2},
    {51, SPR_glyph_key_3},
    {99, SPR_glyph_key_3},
    {52, SPR_glyph_key_4},
    {100, SPR_glyph_key_4},
    {53, SPR_glyph_key_5},
    {101, SPR_glyph_key_5},
    {54, SPR_glyph_key_6},
    {102, SPR_glyph_key_6},
    {55, SPR_glyph_key_7},
    {103, SPR_glyph_key_7},
    {56, SPR_glyph_key_8},
    {104, SPR_glyph_key_8},
    {57, SPR_glyph_key_9},
    {105, SPR_glyph_key_9},
    // Punctuation and the keypad operators.
    {186, SPR_glyph_key_semicolon},
    {187, SPR_glyph_key_equals},
    {188, SPR_glyph_key_comma},
    {189, SPR_glyph_key_minus},
    {109, SPR_glyph_key_minus},
    {190, SPR_glyph_key_period},
    {191, SPR_glyph_key_slash},
    {192, SPR_glyph_key_backquote},
    {219, SPR_glyph_key_bracket_open},
    {220, SPR_glyph_key_backslash},
    {111, SPR_glyph_key_backslash},
    {221, SPR_glyph_key_bracket_close},
    {222, SPR_glyph_key_quote},
    {107, SPR_glyph_key_plus},
    {kUnbound, kNothing},
};
static_assert(sizeof kKeyGlyphs / sizeof kKeyGlyphs[0] == 86);
constexpr double kBackspace = 8;

// The sixteen gamepad buttons in each button style (0, 1 and 2 of controller_skin).
struct ButtonGlyph {
  double code;
  int32_t skin[3];
};
constexpr ButtonGlyph kButtonGlyphs[] = {
    {kPadFaceDown, {SPR_glyph_pad0_face_down, SPR_glyph_pad1_face_down, SPR_glyph_pad2_face_down}},
    {kPadFaceRight, {SPR_glyph_pad0_face_right, SPR_glyph_pad1_face_right, SPR_glyph_pad2_face_right}},
    {kPadFaceLeft, {SPR_glyph_pad0_face_left, SPR_glyph_pad1_face_left, SPR_glyph_pad2_face_left}},
    {kPadFaceUp, {SPR_glyph_pad0_face_up, SPR_glyph_pad1_face_up, SPR_glyph_pad2_face_up}},
    {kPadShoulderL, {SPR_glyph_pad0_shoulder_l, SPR_glyph_pad1_shoulder_l, SPR_glyph_pad2_shoulder_l}},
    {kPadShoulderR, {SPR_glyph_pad0_shoulder_r, SPR_glyph_pad1_shoulder_r, SPR_glyph_pad2_shoulder_r}},
    {kPadTriggerL, {SPR_glyph_pad0_trigger_l, SPR_glyph_pad1_trigger_l, SPR_glyph_pad2_trigger_l}},
    {kPadTriggerR, {SPR_glyph_pad0_trigger_r, SPR_glyph_pad1_trigger_r, SPR_glyph_pad2_trigger_r}},
    {kPadBack, {SPR_glyph_pad0_back, SPR_glyph_pad1_back, SPR_glyph_pad2_back}},
    {kPadStart, {SPR_glyph_pad0_start, SPR_glyph_pad1_start, SPR_glyph_pad2_start}},
    // The second style has its own stick presses; the third shares the first's.
    {kPadStickL, {SPR_glyph_pad0_stick_l, SPR_glyph_pad1_stick_l, SPR_glyph_pad0_stick_l}},
    {kPadStickR, {SPR_glyph_pad0_stick_r, SPR_glyph_pad1_stick_r, SPR_glyph_pad0_stick_r}},
    // The second style shares the first's d-pad.
    {kPadUp, {SPR_glyph_pad0_dpad_up, SPR_glyph_pad0_dpad_up, SPR_glyph_pad2_dpad_up}},
    {kPadDown, {SPR_glyph_pad0_dpad_down, SPR_glyph_pad0_dpad_down, SPR_glyph_pad2_dpad_down}},
    {kPadLeft, {SPR_glyph_pad0_dpad_left, SPR_glyph_pad0_dpad_left, SPR_glyph_pad2_dpad_left}},
    {kPadRight, {SPR_glyph_pad0_dpad_right, SPR_glyph_pad0_dpad_right, SPR_glyph_pad2_dpad_right}},
};

// Stick directions: one glyph per direction of each stick on the controls screen, one per
// direction for both sticks elsewhere.
struct StickGlyph {
  double code;
  int32_t controlsScreen;
  int32_t elsewhere;
};
constexpr StickGlyph kStickGlyphs[] = {
    {kLeftStickLeft, SPR_glyph_lstick_left, SPR_glyph_stick_side},
    {kLeftStickRight, SPR_glyph_lstick_right, SPR_glyph_stick_side},
    {kLeftStickUp, SPR_glyph_lstick_up, SPR_glyph_stick_up},
    {kLeftStickDown, SPR_glyph_lstick_down, SPR_glyph_stick_down},
    {kRightStickLeft, SPR_glyph_rstick_left, SPR_glyph_stick_side},
    {kRightStickRight, SPR_glyph_rstick_right, SPR_glyph_stick_side},
    {kRightStickUp, SPR_glyph_rstick_up, SPR_glyph_stick_up},
    {kRightStickDown, SPR_glyph_rstick_down, SPR_glyph_stick_down},
};

template <class Row, size_t N>
const Row* Find(const Row (&rows)[N], const Value& code) {
  for (const Row& r : rows) {
    if (code == r.code) return &r;
  }
  return nullptr;
}

auto& control = kit::var<"control">;
auto& control_menu = kit::var<"control_menu">;
auto& controller_skin = kit::var<"controller_skin">;
auto& instance_exists = kit::builtin<"instance_exists">;

}  // namespace

// draw_control(x, y, binding, subimage, alpha): true when the code has a glyph of its own.
KIT_SCRIPT(draw_control) {
  const Value& x = arg(0);
  const Value& y = arg(1);
  const Value& binding = arg(2);
  Value subimage = arg(3);
  const Value& alpha = arg(4);
  auto draw = [&](const Value& sprite) {
    call(kit::builtin<"draw_sprite_ext">, sprite, subimage, x, y, 2, 2, 0, 0xFFFFFF, alpha);
  };

  Value code = binding[0];
  if (code == kUnbound) code = binding[1];
  const bool menuUp = kit::truth(call(instance_exists, OBJ_optionsmenu));
  const bool controlsScreen = menuUp && kit::truth(at(OBJ_optionsmenu).get(control_menu));

  const Value scheme = at(OBJ_global_controller).get(control);
  if (scheme == 1) {
    if (Find(kButtonGlyphs, code)) {
      draw(call(kit::script<"get_face_button_sprite">, code));
      return true;
    }
    if (const StickGlyph* s = Find(kStickGlyphs, code)) {
      draw(controlsScreen ? s->controlsScreen : s->elsewhere);
      return true;
    }
  } else if (scheme == 0) {
    // Mouse glyphs are drawn one frame further on while the options menu is up.
    if (menuUp && (code == kMouseLeft || code == kMouseRight || code == kMouseMiddle)) subimage += 1.0;
    if (const KeyGlyph* k = Find(kKeyGlyphs, code)) {
      if (k->sprite == kNothing) return true;
      draw(k->sprite);
      return !(code == kBackspace);
    }
    if (!menuUp) {
      draw(SPR_glyph_key_blank);
      return true;
    }
  }
  return false;
}

// The glyph of a gamepad button in the style controller_skin names; 1764 for anything else.
KIT_SCRIPT(get_face_button_sprite) {
  const Value skin = global.get(controller_skin);
  const ButtonGlyph* b = Find(kButtonGlyphs, arg(0));
  for (int32_t s : {2, 0, 1}) {
    if (skin == s) return b ? b->skin[s] : SPR_glyph_pad_unknown;
  }
  return SPR_glyph_pad_unknown;
}
