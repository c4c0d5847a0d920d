// The controls on the game's generated data file: default and active bindings, the control
// queries fed by the headless player's keyboard, mouse and gamepad input, scripted input, and
// the glyphs drawn for a binding. The global controller, the player and the options menu are
// placed with their events swapped for doubles (their own code belongs to other areas); a probe
// in the controller's (or the player's) step asks the queries each step as the game does.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/core/builtins.h"
#include "engine/core/code.h"
#include "engine/core/error.h"
#include "engine/core/rvalue.h"
#include "engine/runner/instances/instance.h"
#include "game/data/generated/constants.h"
#include "game/data/generated/tables.h"
#include "game/kit/kit.h"
#include "game/table/game_table.h"
#include "tools/harness/play_fixture.h"

namespace {

using kit::Value;
using vnharness::Play;

// ---- Values --------------------------------------------------------------------------------

Value Array(std::initializer_list<double> codes) {
  Value a = kit::new_array();
  int32_t i = 0;
  for (double c : codes) a.set(i++, c);
  return a;
}

Value GlobalValue(const char* name) {
  RValue v;
  Play::Global(name, &v);
  Value out(&v);
  RValueDestroy(&v);
  return out;
}

Value VarValue(CInstance* i, const char* name) {
  RValue v;
  Play::Var(i, name, &v);
  Value out(&v);
  RValueDestroy(&v);
  return out;
}

// The numbers of an array value; {} for anything else.
std::vector<double> Numbers(const Value& a) {
  std::vector<double> out;
  for (int32_t i = 0; i < a.length(); ++i) out.push_back(a[i].real());
  return out;
}

// Calls a script of the game as self; the error message of a script error in error.
Value Call(const char* script, KXObjectBase* self, std::vector<Value> args = {}, std::string* error = nullptr) {
  const int32_t index = GameTable_Find((std::string("tsl_Script_") + script).c_str());
  EXPECT_GE(index, 0) << script;
  Value result;
  if (index < 0) return result;
  std::vector<RValue*> p;
  for (Value& a : args) p.push_back(a.raw());
  try {
    g_GameFunctionTable[index].function.script(self, self, result.raw(), static_cast<int>(p.size()), p.data());
  } catch (const KXTSLException& e) {
    const std::string message = e.Message() ? e.Message() : "<no message>";
    if (error)
      *error = message;
    else
      ADD_FAILURE() << script << ": " << message;
  }
  return result;
}

// ---- The probe -------------------------------------------------------------------------------

// One question a probe asks each step: a query script and a binding, either a global binding
// by name or a literal array.
struct Question {
  const char* script;
  const char* global;  // null: codes
  std::vector<double> codes;
};
std::vector<Question> s_Questions;
// Per object name, one line of answers ('1' true, '0' false) per step.
std::map<std::string, std::vector<std::string>> s_Answers;

void Probe(KXObjectBase* self, KXObjectBase*) {
  std::string line;
  for (const Question& q : s_Questions) {
    Value keys = q.global ? GlobalValue(q.global) : Array({});
    if (!q.global) {
      int32_t i = 0;
      for (double c : q.codes) keys.set(i++, c);
    }
    line += kit::truth(Call(q.script, self, {keys})) ? '1' : '0';
  }
  s_Answers[Play::View(static_cast<CInstance*>(self)).object].push_back(line);
}

void Nothing(KXObjectBase*, KXObjectBase*) {}

// draw_sprite_ext as the glyphs call it, noted before it draws.
struct Draw {
  int32_t sprite;
  double subimage, x, y, xscale, yscale, angle, colour, alpha;
};
std::vector<Draw> s_Draws;
TSLBuiltinFn s_DrawSpriteExt = nullptr;
void NotedDrawSpriteExt(RValue& result, KXObjectBase* self, KXObjectBase* other, int argc, RValue* args) {
  if (argc == 9) {
    Draw d{};
    d.sprite = RValueToInt32(&args[0]);
    double* fields[] = {&d.subimage, &d.x, &d.y, &d.xscale, &d.yscale, &d.angle, &d.colour, &d.alpha};
    for (int i = 0; i < 8; ++i) *fields[i] = RValueAsReal(&args[i + 1]);
    s_Draws.push_back(d);
  }
  s_DrawSpriteExt(result, self, other, argc, args);
}

class Controls : public vnharness::PlayTest {
 protected:
  static void SetUpTestSuite() {
    // The boot room's object needs the other areas' start-up scripts; these tests start in an
    // empty room of their own.
    vnharness::SharedPlay::Options().room = "__unused_room_1";
  }
  void SetUp() override {
    std::string error;
    ASSERT_NE(vnharness::SharedPlay::Get(&error), nullptr) << error;  // a run that fails to open is a failure here
    PlayTest::SetUp();
    Enter("__unused_room_1");
    const char* name = nullptr;
    int32_t count = 0;
    TSLBuiltinFn now = nullptr;
    Function_Get(Function_FindBuiltIn("draw_sprite_ext"), &name, &now, &count);
    if (now != NotedDrawSpriteExt) {
      s_DrawSpriteExt = now;
      Function_ReplaceByName("draw_sprite_ext", NotedDrawSpriteExt);
    }
    s_Questions.clear();
    s_Answers.clear();
    s_Draws.clear();
    for (const char* e : {"Create_0", "Step_1", "Step_2", "Other_4", "Other_10", "KeyPress_115"}) {
      Swap((std::string("tsl_Object_obj_global_controller_") + e).c_str(), Nothing);
    }
    Swap("tsl_Object_obj_global_controller_Step_0", Probe);
  }

  void Swap(const char* name, void (*event)(KXObjectBase*, KXObjectBase*)) {
    ASSERT_GT(play().Swap(name, CompiledFunction{.event = event}), 0) << name;
  }

  // The global controller in the scheme, on the default bindings made active, scripted input
  // off (its code list holds -1, as its create event leaves it).
  CInstance* Controller(double scheme = 0, double slot = 0) {
    // As the boot leaves them.
    Play::SetGlobalReal("mode", 0);
    Play::SetGlobalReal("controller_threshold", 0.5);
    CInstance* c = play().Place("obj_global_controller", 0, 0, {{"control", scheme}, {"controller_slot", slot}});
    EXPECT_NE(c, nullptr) << play().lastError;
    if (!c) return nullptr;
    Play::SetVar(c, "control_override", *Value(false).raw());
    Play::SetVar(c, "override_key", *Array({-1}).raw());
    for (const char* counter :
         {"analogue_left_left", "analogue_left_right", "analogue_left_up", "analogue_left_down", "analogue_right_left",
          "analogue_right_right", "analogue_right_up", "analogue_right_down"}) {
      Play::SetVarReal(c, counter, 0);
    }
    Call("init_default_controls", c);
    Call("init_controls", c);
    return c;
  }

  // The answers of the object's probe, step by step.
  static const std::vector<std::string>& Answers(const char* object = "obj_global_controller") {
    return s_Answers[object];
  }
};

// ---- Bindings --------------------------------------------------------------------------------

TEST_F(Controls, TheDefaultsGiveEachControlItsKeyboardAndGamepadPair) {
  CInstance* c = Controller();
  ASSERT_NE(c, nullptr);
  struct Row {
    const char* control;
    std::vector<double> keyboard, gamepad;
  };
  const Row rows[] = {
      {"right", {68, 39}, {9991, 32784}},         {"up", {87, 38}, {9992, 32781}},
      {"jump", {87, 38}, {32769, -99999}},        {"confirm", {32, 13}, {32769, -99999}},
      {"attack", {1, -99999}, {32771, -99999}},   {"roll", {13, -99999}, {32776, 32774}},
      {"replay_pause", {32, 1}, {32769, -99999}}, {"restart", {82, -99999}, {-99999, -99999}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.control);
    EXPECT_EQ(Numbers(GlobalValue(("keyboard_key_" + std::string(r.control)).c_str())), r.keyboard);
    EXPECT_EQ(Numbers(GlobalValue(("gamepad_key_" + std::string(r.control)).c_str())), r.gamepad);
  }
  EXPECT_EQ(Numbers(GlobalValue("keyboard_key_anykey")), (std::vector<double>{1, 2, -100000, 32}));
  EXPECT_EQ(Numbers(GlobalValue("gamepad_key_anykey")),
            (std::vector<double>{32769, 32770, 32771, 32772, 32778, 32777, 32784, 32783, 32781, 32782, 32775, 32773,
                                 32776, 32774, 32779, 32780}));
}

// The active bindings follow the scheme; a scheme of any other value leaves them as they were,
// and the item keys are keyboard keys in every scheme.
TEST_F(Controls, TheActiveBindingsAreThoseOfTheScheme) {
  CInstance* c = Controller();
  ASSERT_NE(c, nullptr);
  const char* const controls[] = {"right",          "left",          "up",           "jump",         "crouch",
                                  "confirm",        "back",          "action",       "interact",     "walk",
                                  "attack",         "item",          "roll",         "bullettime",   "pause",
                                  "replay_forward", "replay_rewind", "replay_pause", "replay_eject", "restart"};
  auto expectActive = [&](const char* from) {
    for (const char* name : controls) {
      EXPECT_EQ(Numbers(GlobalValue(("key_" + std::string(name)).c_str())),
                Numbers(GlobalValue((std::string(from) + name).c_str())))
          << from << name;
    }
  };
  auto expectItemKeys = [] {
    EXPECT_EQ(Numbers(GlobalValue("key_itemswap")), (std::vector<double>{76, 73, 74, 75}));
    const std::pair<const char*, double> fixed[] = {{"key_item0", 76},    {"key_item1", 73},    {"key_item2", 74},
                                                    {"key_item3", 75},    {"key_nextitem", 69}, {"key_previtem", 81},
                                                    {"key_block", -99999}};
    for (const auto& [name, code] : fixed) EXPECT_EQ(Numbers(GlobalValue(name)), std::vector<double>{code}) << name;
  };
  expectActive("keyboard_key_");
  EXPECT_EQ(Numbers(GlobalValue("key_anykey")), Numbers(GlobalValue("keyboard_key_anykey")));
  expectItemKeys();

  Play::SetVarReal(c, "control", 1);
  Call("init_controls", c);
  expectActive("gamepad_key_");
  EXPECT_EQ(Numbers(GlobalValue("key_anykey")).size(), 16u);
  expectItemKeys();

  // Another value: the gamepad bindings stay active; a stray item key is put back.
  Play::SetGlobal("key_item2", *Array({99, 5}).raw());
  Play::SetVarReal(c, "control", 2);
  Call("init_controls", c);
  expectActive("gamepad_key_");
  EXPECT_EQ(Numbers(GlobalValue("key_item2")), (std::vector<double>{74, 5}));
}

// The reset of one page of the options menu writes that page's column of the defaults into its
// editing copies, and nothing into the other page's.
TEST_F(Controls, AResetOnTheOptionsMenuWritesOnlyThePageBeingEdited) {
  Swap("tsl_Object_obj_optionsmenu_Step_0", Nothing);
  Swap("tsl_Object_obj_optionsmenu_Draw_0", Nothing);
  CInstance* c = Controller();
  ASSERT_NE(c, nullptr);
  const char* const controls[] = {"right", "jump", "walk", "roll", "replay_rewind", "restart"};
  for (const double page : {0.0, 1.0}) {
    SCOPED_TRACE(page == 0 ? "keyboard page" : "gamepad page");
    CInstance* menu = play().Place("obj_optionsmenu", 0, 0, {{"control_type", page}});
    ASSERT_NE(menu, nullptr) << play().lastError;
    const std::string edited = page == 0 ? "keyboard_key_" : "gamepad_key_";
    const std::string other = page == 0 ? "var_gamepad_key_" : "var_keyboard_key_";
    for (const char* name : controls) Play::SetVar(menu, (other + name).c_str(), *Array({7, 7}).raw());
    Play::SetVar(menu, "valid_controls", *Value(false).raw());
    Call("init_default_controls_options", menu);
    for (const char* name : controls) {
      EXPECT_EQ(Numbers(VarValue(menu, ("var_" + edited + name).c_str())),
                Numbers(GlobalValue((edited + name).c_str())))
          << name;
      EXPECT_EQ(Numbers(VarValue(menu, (other + name).c_str())), (std::vector<double>{7, 7})) << name;
    }
    EXPECT_EQ(Numbers(VarValue(menu, ("var_" + edited + "replay_rewind").c_str())),
              page == 0 ? (std::vector<double>{37, 65}) : (std::vector<double>{32775, 32773}));
    EXPECT_TRUE(kit::truth(VarValue(menu, "valid_controls")));
  }
}

// ---- Queries -------------------------------------------------------------------------------

// Scripted input answers the scripted queries from its code list, every step and for every
// control whose first code is listed, while the _ext queries read the real keyboard; once it
// ends the real devices answer again.
TEST_F(Controls, ScriptedInputHoldsTheControlsWhoseFirstCodeItLists) {
  CInstance* c = Controller();
  ASSERT_NE(c, nullptr);
  s_Questions = {
      {"controller_check", "key_up", {}},
      {"controller_check", "key_jump", {}},
      {"controller_check_pressed", "key_up", {}},
      {"controller_check_ext", "key_up", {}},
      {"controller_check", "key_confirm", {}},
      {"controller_check", "key_action", {}},
      {"controller_check", "key_interact", {}},
      {"controller_check_pressed", "key_replay_pause", {}},
      {"controller_check", "key_crouch", {}},
      {"controller_check", "key_replay_forward", {}},
      {"controller_check_pressed_ext", "key_up", {}},
  };
  play().Step(1);
  EXPECT_EQ(Answers().back(), "00000000000");

  Call("override_control_init", c);
  EXPECT_TRUE(kit::truth(VarValue(c, "control_override")));
  EXPECT_EQ(VarValue(c, "override_key").length(), 0);
  play().Step(1);
  EXPECT_EQ(Answers().back(), "00000000000") << "an empty code list holds nothing";

  Value list = Array({87, 32});
  Play::SetVar(c, "override_key", *list.raw());
  // The real W goes down in the second of these steps and up in the fourth.
  play().Queue(Keys("4 key down W\n6 key up W"));
  play().Step(4);
  const std::vector<std::string> steps(Answers().end() - 4, Answers().end());
  //                 up jump pressed ext confirm action interact replay_pause crouch forward pressed_ext
  EXPECT_EQ(steps[0], "11101111000");
  EXPECT_EQ(steps[1], "11111111001") << "the _ext queries read the real keyboard";
  EXPECT_EQ(steps[2], "11111111000") << "a held code is pressed on every step";
  EXPECT_EQ(steps[3], "11101111000");

  Call("override_control_end", c);
  EXPECT_FALSE(kit::truth(VarValue(c, "control_override")));
  EXPECT_EQ(Numbers(VarValue(c, "override_key")), (std::vector<double>{87, 32})) << "the code list stays";
  play().Queue(Keys("8 key down UP"));
  play().Step(2);
  EXPECT_EQ(Answers()[Answers().size() - 2], "00000000000");
  EXPECT_EQ(Answers().back(), "11110000001") << "the up arrow is the second code of up and of jump";
}

// The keyboard scheme on the real keyboard and mouse: any code of the binding, pressed only in
// the step it went down; the any-key code ends the scan with the keyboard's answer.
TEST_F(Controls, TheKeyboardSchemeReadsKeysAndMouseButtons) {
  ASSERT_NE(Controller(), nullptr);
  s_Questions = {
      {"controller_check", "key_confirm", {}},
      {"controller_check_pressed", "key_confirm", {}},
      {"controller_check_pressed_ext", "key_confirm", {}},
      {"controller_check", "key_attack", {}},
      {"controller_check_pressed", "key_attack", {}},
      {"controller_check", "key_anykey", {}},
      {"controller_check", nullptr, {-100000, 1}},
      {"controller_check", nullptr, {-99999}},
      {"controller_check", nullptr, {32769, 9991}},
  };
  play().Queue(
      Keys("2 key down RETURN\n"
           "4 key up RETURN\n"
           "5 mouse down left 10 10\n"
           "7 mouse up left 10 10\n"
           "8 key down Z\n"));
  play().Step(8);
  const std::vector<std::string>& a = Answers();
  ASSERT_EQ(a.size(), 8u);
  //                 confirm pressed pressed_ext attack pressed anykey [-100000,1] [-99999] [pad codes]
  EXPECT_EQ(a[0], "000000000");
  EXPECT_EQ(a[1], "111001100") << "Enter is confirm's second code";
  EXPECT_EQ(a[2], "100001100");
  EXPECT_EQ(a[3], "000000000");
  EXPECT_EQ(a[4], "000111000") << "the any-key code ends the scan before the mouse button after it";
  EXPECT_EQ(a[5], "000101000");
  EXPECT_EQ(a[6], "000000000");
  EXPECT_EQ(a[7], "000001100");
}

// The gamepad scheme: buttons of the controller's slot, and the left stick by direction and
// threshold (strictly past it, and within the direction's band); the input script's vertical
// axis is positive upwards, the game's downwards.
TEST_F(Controls, TheGamepadSchemeReadsButtonsAndSticksPastTheThreshold) {
  ASSERT_NE(Controller(1, 1), nullptr);
  s_Questions = {
      {"controller_check", nullptr, {9992}},        {"controller_check", nullptr, {9991}},
      {"controller_check", nullptr, {9990}},        {"controller_check", nullptr, {9993}},
      {"controller_check", nullptr, {9996}},        {"controller_check", nullptr, {9995}},
      {"controller_check", nullptr, {9994}},        {"controller_check", nullptr, {99970}},
      {"controller_check", nullptr, {-99999}},      {"controller_check", "key_jump", {}},
      {"controller_check_pressed", "key_jump", {}},
  };
  struct Case {
    const char* what;
    float lh, lv, rh, rv;  // as the input script gives them
    const char* answers;
  };
  const Case cases[] = {
      {"up and right at 45 degrees", 0.7f, 0.7f, 0, 0, "11000000000"},
      {"right, not up: 29 degrees is outside up's band", 1.0f, 0.55f, 0, 0, "01000000000"},
      {"an axis at the threshold is not pushed", 0.5f, -0.5f, 0, 0, "00000000000"},
      {"left and down", -0.9f, -0.6f, 0, 0, "00110000000"},
      {"straight down, not left at 270 degrees", 0, -0.9f, 0, 0, "00010000000"},
      {"right stick up and left, no band", 0, 0, -0.8f, 0.51f, "00001010000"},
      {"right stick down and right", 0, 0, 0.6f, -0.6f, "00000101000"},
  };
  int64_t frame = 2;
  play().Queue(Keys("1 pad 1 connect"));
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    char script[256];
    std::snprintf(script, sizeof script,
                  "%lld pad 1 axis 0 %g\n%lld pad 1 axis 1 %g\n%lld pad 1 axis 2 %g\n%lld pad 1 axis 3 %g\n",
                  static_cast<long long>(frame), static_cast<double>(k.lh), static_cast<long long>(frame),
                  static_cast<double>(k.lv), static_cast<long long>(frame), static_cast<double>(k.rh),
                  static_cast<long long>(frame), static_cast<double>(k.rv));
    play().Queue(Keys(script));
    play().Step(frame - play().frame);
    EXPECT_EQ(Answers().back(), k.answers);
    ++frame;
  }
  // The bottom face button is jump's first code; the same button on slot 0 is someone else's.
  play().Queue(Keys(std::to_string(frame) + " pad 0 connect\n" + std::to_string(frame) + " pad 0 button 12 down\n" +
                    std::to_string(frame + 1) + " pad 1 button 12 down\n"));
  play().Step(3);
  EXPECT_EQ(Answers()[Answers().size() - 3].substr(9), "00");
  EXPECT_EQ(Answers()[Answers().size() - 2].substr(9), "11");
  EXPECT_EQ(Answers().back().substr(9), "10");
}

// A stick direction is pressed in the step its counter reaches 1.
TEST_F(Controls, AStickDirectionIsPressedWhenItsCounterIsOne) {
  CInstance* c = Controller(1);
  ASSERT_NE(c, nullptr);
  s_Questions = {{"controller_check_pressed", nullptr, {9990, 99970}},
                 {"controller_check_pressed_ext", nullptr, {9992}}};
  struct Case {
    double leftLeft, rightDown, leftUp;
    const char* answers;
  };
  for (const Case& k : {Case{1, 0, 0, "10"}, Case{0, 1, 0, "10"}, Case{2, 0, 1, "01"}, Case{0, 2, 3, "00"}}) {
    Play::SetVarReal(c, "analogue_left_left", k.leftLeft);
    Play::SetVarReal(c, "analogue_right_down", k.rightDown);
    Play::SetVarReal(c, "analogue_left_up", k.leftUp);
    play().Step(1);
    EXPECT_EQ(Answers().back(), k.answers) << k.leftLeft << " " << k.rightDown << " " << k.leftUp;
  }
}

// In the versus mode a player object answers from its own scheme and slot; a child of it does
// not, and scripted input is still the global controller's.
TEST_F(Controls, AVersusPlayerReadsItsOwnDevice) {
  for (const char* e :
       {"Create_0", "Destroy_0", "Other_10", "Other_11", "Other_12", "Other_13", "Other_15", "Draw_0"}) {
    Swap((std::string("tsl_Object_obj_player_") + e).c_str(), Nothing);
  }
  Swap("tsl_Object_obj_player_Step_0", Probe);
  for (const char* e : {"Create_0", "Destroy_0", "Other_5", "Other_10", "Other_11", "Other_18", "Other_23", "Other_24",
                        "Other_25", "Draw_0", "Draw_72", "Draw_73", "CleanUp_0"}) {
    Swap((std::string("tsl_Object_obj_bikeplayer_") + e).c_str(), Nothing);
  }
  Swap("tsl_Object_obj_bikeplayer_Step_0", Probe);
  CInstance* c = Controller(0, 0);
  ASSERT_NE(c, nullptr);
  ASSERT_NE(play().Place("obj_player", 0, 0, {{"control", 1}, {"controller_slot", 2}}), nullptr) << play().lastError;
  ASSERT_NE(play().Place("obj_bikeplayer", 0, 0, {{"control", 1}, {"controller_slot", 2}}), nullptr)
      << play().lastError;
  s_Questions = {{"controller_check", "key_jump", {}},
                 {"controller_check_ext", nullptr, {32769}},
                 {"controller_check_pressed", nullptr, {32769}},
                 {"controller_check_pressed_ext", nullptr, {32769}}};
  play().Queue(Keys("1 pad 2 connect\n2 pad 2 button 12 down"));
  Play::SetGlobalReal("mode", 1);
  play().Step(2);
  // key_jump holds the keyboard's W: the player, on the pad, does not answer to it.
  EXPECT_EQ(Answers("obj_player").back(), "0110") << "pressed_ext always reads the global controller";
  EXPECT_EQ(Answers().back(), "0000");
  EXPECT_EQ(Answers("obj_bikeplayer").back(), "0000") << "a child of the player reads the global controller";
  Play::SetGlobalReal("mode", 0);
  play().Step(1);
  EXPECT_EQ(Answers("obj_player").back(), "0000") << "outside the versus mode the controller answers";

  Play::SetGlobalReal("mode", 1);
  Call("override_control_init", c);
  Play::SetVar(c, "override_key", *Array({87}).raw());
  play().Step(1);
  EXPECT_EQ(Answers("obj_player").back(), "1100");
}

// Scripted input changes the players' speeds; the queries need their owner, and a binding that
// is no array reaches the runtime's array errors once scripted input has codes.
TEST_F(Controls, ScriptedInputSpeedsAndMisuses) {
  for (const char* e : {"Create_0", "Destroy_0", "Step_0", "Draw_0"}) {
    Swap((std::string("tsl_Object_obj_player_") + e).c_str(), Nothing);
  }
  CInstance* player = play().Place("obj_player", 0, 0,
                                   {{"max_hsp", 9},
                                    {"base_max_hsp", 4},
                                    {"true_max_hsp", 12},
                                    {"roll_spd", 8},
                                    {"base_roll_spd", 3},
                                    {"true_roll_spd", 10}});
  ASSERT_NE(player, nullptr) << play().lastError;
  Play::SetGlobalReal("mode", 0);

  // Without a global controller the scripted queries say false; the menus' query needs one.
  std::string error;
  EXPECT_FALSE(kit::truth(Call("controller_check", player, {Array({32})})));
  EXPECT_FALSE(kit::truth(Call("controller_check_pressed", player, {Array({32})})));
  Call("controller_check_pressed_ext", player, {Array({32})}, &error);
  // (The runtime reads the missing controller's scheme as undefined; the gamepad test then refuses it.)
  EXPECT_NE(error, "");

  CInstance* c = Controller();
  ASSERT_NE(c, nullptr);
  Call("override_control_init", player);
  EXPECT_EQ(Play::VarReal(player, "max_hsp"), 4);
  EXPECT_EQ(Play::VarReal(player, "roll_spd"), 3);
  EXPECT_EQ(VarValue(player, "empty_array").length(), 0);
  // With an empty list the binding is not read at all.
  EXPECT_FALSE(kit::truth(Call("controller_check", c, {Value(5.0)})));
  Play::SetVar(c, "override_key", *Array({32}).raw());
  struct Misuse {
    Value keys;
    const char* message;
  };
  const Misuse misuses[] = {{Value(5.0), "trying to index variable that is not an array"},
                            {Array({}), "index out of bounds request 0 maximum size is 0"}};
  for (const Misuse& m : misuses) {
    error.clear();
    Call("controller_check", c, {m.keys}, &error);
    EXPECT_NE(error.find(m.message), std::string::npos) << error;
  }
  Call("override_control_end", player);
  EXPECT_EQ(Play::VarReal(player, "max_hsp"), 12);
  EXPECT_EQ(Play::VarReal(player, "roll_spd"), 10);
  EXPECT_TRUE(play().Running()) << play().lastError;
}

// ---- Glyphs -------------------------------------------------------------------------------

TEST_F(Controls, TheGlyphOfABindingFollowsTheSchemeAndTheOptionsMenu) {
  Swap("tsl_Object_obj_optionsmenu_Step_0", Nothing);
  Swap("tsl_Object_obj_optionsmenu_Draw_0", Nothing);
  CInstance* c = Controller();
  ASSERT_NE(c, nullptr);
  Play::SetGlobalReal("controller_skin", 0);
  enum Menu { kClosed, kOpen, kControlsScreen };
  struct Case {
    double scheme;
    Menu menu;
    std::vector<double> binding;
    double subimage;
    int32_t sprite;  // -1: nothing drawn
    double drawnFrame;
    bool result;
  };
  const Case cases[] = {
      {0, kClosed, {-99999, 39}, 0, 1839, 0, true},
      {0, kClosed, {-99999, -99999}, 0, -1, 0, true},
      {1, kClosed, {-99999, 39}, 0, -1, 0, false},
      {1, kClosed, {13}, 0, -1, 0, false},
      {0, kClosed, {8}, 0, 1852, 0, false},
      {0, kClosed, {32769}, 0, 1859, 0, true},
      {0, kOpen, {32769}, 0, -1, 0, false},
      {0, kOpen, {1}, 0, 1834, 1, true},
      {0, kClosed, {1}, 0, 1834, 0, true},
      {0, kControlsScreen, {3, 1}, 2, 1836, 3, true},
      {0, kClosed, {96, 87}, 3, 1902, 3, true},
      {0, kClosed, {163}, 0, 1844, 0, true},
      {1, kControlsScreen, {99970}, 0, 1822, 0, true},
      {1, kOpen, {99970}, 0, 1789, 0, true},
      {1, kClosed, {9991}, 0, 1787, 0, true},
      {1, kClosed, {9997}, 0, -1, 0, false},
      {1, kClosed, {32770, 1}, 1, 1795, 1, true},
      {2, kClosed, {39}, 0, -1, 0, false},
      {2, kClosed, {32769}, 0, -1, 0, false},
  };
  for (const Case& k : cases) {
    std::string name =
        "scheme " + std::to_string(static_cast<int>(k.scheme)) + " menu " + std::to_string(k.menu) + " [";
    for (double b : k.binding) name += std::to_string(static_cast<int>(b)) + " ";
    SCOPED_TRACE(name + "]");
    for (CInstance* m : Play::InstancesOf("obj_optionsmenu")) {
      RValue none;
      none.flags = 0;
      RValueInitUnset(&none);
      Function_CallByIndex(Function_FindBuiltIn("instance_destroy"), none, m, m, 0, nullptr);
      RValueDestroy(&none);
    }
    if (k.menu != kClosed) {
      ASSERT_NE(play().Place("obj_optionsmenu", 0, 0, {{"control_menu", k.menu == kControlsScreen ? 1 : 0}}), nullptr);
    }
    Play::SetVarReal(c, "control", k.scheme);
    s_Draws.clear();
    Value binding = Array({});
    int32_t i = 0;
    for (double b : k.binding) binding.set(i++, b);
    const Value result = Call("draw_control", c, {Value(40.0), Value(24.0), binding, Value(k.subimage), Value(0.5)});
    EXPECT_EQ(kit::truth(result), k.result);
    if (k.sprite < 0) {
      EXPECT_TRUE(s_Draws.empty());
      continue;
    }
    ASSERT_EQ(s_Draws.size(), 1u);
    const Draw& d = s_Draws[0];
    EXPECT_EQ(d.sprite, k.sprite);
    EXPECT_EQ(d.subimage, k.drawnFrame);
    EXPECT_EQ(std::vector<double>({d.x, d.y, d.xscale, d.yscale, d.angle, d.colour, d.alpha}),
              std::vector<double>({40, 24, 2, 2, 0, 0xFFFFFF, 0.5}));
  }
}

TEST_F(Controls, TheFaceButtonGlyphFollowsTheButtonStyle) {
  CInstance* c = Controller(1);
  ASSERT_NE(c, nullptr);
  struct Case {
    double skin, button;
    int32_t sprite;
  };
  const Case cases[] = {
      {0, 32779, 1790}, {2, 32779, 1790}, {1, 32779, 1810}, {3, 32779, 1764}, {0, 32769, 1792}, {1, 32769, 1809},
      {2, 32769, 1815}, {1, 32784, 1797}, {2, 32784, 1831}, {0, 32785, 1764}, {0, 9991, 1764},  {-1, 32769, 1764},
  };
  for (const Case& k : cases) {
    Play::SetGlobalReal("controller_skin", k.skin);
    EXPECT_EQ(Call("get_face_button_sprite", c, {Value(k.button)}).real(), k.sprite) << k.skin << " " << k.button;
  }
  // draw_control draws the style's glyph in the gamepad scheme.
  Play::SetGlobalReal("controller_skin", 1);
  s_Draws.clear();
  EXPECT_TRUE(kit::truth(Call("draw_control", c, {Value(0.0), Value(0.0), Array({32772}), Value(0.0), Value(1.0)})));
  ASSERT_EQ(s_Draws.size(), 1u);
  EXPECT_EQ(s_Draws[0].sprite, 1807);
}

}  // namespace
