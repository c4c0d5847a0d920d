// The dialog built-ins and the runtime-error form on the real runner, with the scripted
// provider answering: asynchronous forms and their "Dialog" events, modal answers, file
// pickers, and Ignore and Abort of the error form.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/builtins.h"
#include "engine/core/error.h"
#include "engine/core/ref_string.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/io/allow_list.h"
#include "engine/io/async_requests.h"
#include "engine/lib/ds_map.h"
#include "engine/platform/dialogs.h"
#include "engine/platform/message_box.h"
#include "engine/platform/sdl/sdl_clipboard.h"
#include "engine/platform/window_geometry.h"
#include "tools/harness/harness.h"

namespace {

using vnharness::Harness;

// Codes: 0 create, 1 step, 2 the dialog event (other 63).
const char* kGame = R"({
  "header": {"bytecode_version": 17, "name": "dialogs", "room_order": ["room_a"]},
  "code": [{"name": "c0"}, {"name": "c1"}, {"name": "c2"}],
  "variables": {"list": []}, "functions": [],
  "objects": [{"name": "obj_a", "events": [
    {"type": "create", "code": "c0"}, {"type": "step", "subtype": 0, "code": "c1"},
    {"type": "other", "subtype": 63, "code": "c2"}]}],
  "rooms": [{"name": "room_a", "speed": 30, "instances": [{"object": "obj_a", "x": 1, "y": 1, "id": 100001}]}]
})";
constexpr int32_t kCreate = 0, kStep = 1, kDialogEvent = 2;

struct Value {
  RValue v;
  Value() {
    v.flags = 0;
    RValueInitUnset(&v);
    v.kind = RVK_UNDEFINED;
  }
  ~Value() { RValueDestroy(&v); }
  Value(const Value&) = delete;
  bool IsUndefined() const { return RValueKindOf(&v) == RVK_UNDEFINED; }
  double Real() const { return RValueKindOf(&v) == RVK_NUMBER ? v.val : NAN; }
  std::string Text() const {
    return RValueKindOf(&v) == RVK_STRING && v.pRefString && v.pRefString->text ? v.pRefString->text : "<not text>";
  }
};

// Calls a built-in by name with texts and numbers as a script would.
struct Arg {
  const char* text;
  double number;
};
void Call(Value* out, const char* name, std::vector<Arg> args) {
  std::vector<RValue> argv(args.size());
  for (size_t i = 0; i < args.size(); ++i) {
    argv[i].flags = 0;
    RValueInitUnset(&argv[i]);
    if (args[i].text)
      RValueInitString(&argv[i], args[i].text);
    else
      RValueFromReal(&argv[i], args[i].number);
  }
  const int32_t index = Function_FindBuiltIn(name);
  ASSERT_GE(index, 0) << name;
  Function_CallByIndex(index, out->v, nullptr, nullptr, static_cast<int>(argv.size()), argv.data());
  for (RValue& a : argv) RValueDestroy(&a);
}

std::string MapText(const char* key) {
  CDS_Map* map = DsMap_Get(g_AsyncLoad);
  if (!map) return "<no map>";
  RValue k;
  k.flags = 0;
  RValueInitConstString(&k, key);
  const DsMapEntry* e = map->FindEntry(&k);
  RValueDestroy(&k);
  if (!e) return "<missing>";
  if (RValueKindOf(&e->value) == RVK_STRING) return e->value.pRefString ? e->value.pRefString->text : "";
  char number[64];
  std::snprintf(number, sizeof number, "%g", e->value.val);
  return number;
}

class Dialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(h.Build(kGame, &error)) << error;
    DialogScript_Install();
    savedBox_ = g_MessageBoxProvider;
    g_MessageBoxProvider = [](const char* text) {
      s_Boxes.push_back(text);
      return MESSAGE_BOX_OK;
    };
    s_Boxes.clear();
  }
  void TearDown() override {
    DialogScript_Uninstall();
    g_MessageBoxProvider = savedBox_;
  }
  // Runs calls in the create event and notes every dialog event's map as "key=value ..." texts.
  void RunWith(std::function<void()> create, std::vector<const char*> keys, int64_t frames = 4) {
    h.behaviour = [&, create, keys](int32_t code, KXObjectBase*, KXObjectBase*) {
      if (code == kCreate) create();
      if (code != kDialogEvent) return;
      std::string line;
      for (const char* k : keys) line += std::string(k) + "=" + MapText(k) + " ";
      seen.push_back(line);
    };
    h.RunGame(frames);
  }

  Harness h;
  std::vector<std::string> seen;
  inline static std::vector<std::string> s_Boxes;
  MessageBoxProviderFn savedBox_ = nullptr;
};

TEST_F(Dialogs, TwoAsyncMessagesGiveTwoEventsWithTheirOwnIdsOldestFirst) {
  std::vector<int32_t> ids;
  RunWith(
      [&] {
        Window_SetCaption("My Game");
        for (const char* text : {"first", "second"}) {
          Value id;
          Call(&id, "show_message_async", {{text, 0}});
          ids.push_back(static_cast<int32_t>(id.Real()));
        }
      },
      {"id", "status"});
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_NE(ids[0], ids[1]);
  EXPECT_EQ(seen, (std::vector<std::string>{"id=" + std::to_string(ids[0]) + " status=1 ",
                                            "id=" + std::to_string(ids[1]) + " status=1 "}));
  ASSERT_EQ(DialogScript_ShownCount(), 2);
  EXPECT_STREQ(DialogScript_Shown(0).prompt, "first");
  EXPECT_STREQ(DialogScript_Shown(1).prompt, "second");
  EXPECT_STREQ(DialogScript_Shown(0).title, "My Game");
  EXPECT_EQ(DialogScript_Shown(0).kind, DIALOG_MESSAGE);
}

TEST_F(Dialogs, TheLoginFormSplitsUserAndPasswordByTheUserNameLength) {
  DialogScript_Answer(true, "ann", "pa#ss#");  // a '#' in the password stays in it
  DialogScript_Answer(true, "", "secret");     // no user name: status 0
  DialogScript_Answer(false, "bob", "x");      // Cancel keeps nothing
  RunWith(
      [&] {
        for (int i = 0; i < 3; ++i) {
          Value id;
          Call(&id, "get_login_async", {{"guest", 0}, {"pw", 0}});
        }
      },
      {"username", "password", "status"});
  EXPECT_EQ(seen, (std::vector<std::string>{"username=ann password=pa#ss# status=1 ",
                                            "username= password=secret status=0 ",
                                            "username= password= status=0 "}));
  ASSERT_EQ(DialogScript_ShownCount(), 3);
  EXPECT_STREQ(DialogScript_Shown(0).title, "Login");
  EXPECT_STREQ(DialogScript_Shown(0).defaultText, "guest");
  EXPECT_STREQ(DialogScript_Shown(0).extra, "pw");
}

TEST_F(Dialogs, AsyncInputAndQuestionFormsReportTheirAnswers) {
  DialogScript_Answer(true, "12abc");
  DialogScript_Answer(false, "ignored");
  DialogScript_Answer(true);
  DialogScript_Answer(false);
  RunWith(
      [&] {
        Value a, b, c, d;
        Call(&a, "get_integer_async", {{"How many?", 0}, {nullptr, 5}});
        Call(&b, "get_string_async", {{"Name?", 0}, {"x", 0}});
        Call(&c, "show_question_async", {{"Sure?", 0}});
        Call(&d, "show_question_async", {{"Really?", 0}});
      },
      {"status", "result", "value"});
  EXPECT_EQ(seen, (std::vector<std::string>{"status=1 result=12abc value=12 ", "status=0 result= value=0 ",
                                            "status=1 result=<missing> value=<missing> ",
                                            "status=0 result=<missing> value=<missing> "}));
  ASSERT_EQ(DialogScript_ShownCount(), 4);
  EXPECT_STREQ(DialogScript_Shown(0).defaultText, "5");  // the default as text
}

TEST_F(Dialogs, ModalFormsAnswerAtOnce) {
  struct Case {
    const char* builtin;
    bool ok;
    const char* answer;
    const char* expected;  // the result printed; "undefined" for none
  };
  const Case cases[] = {
      {"get_integer", true, "12abc", "12"}, {"get_integer", true, "", "0"},
      {"get_integer", false, "7", "undefined"}, {"get_string", true, "héllo", "héllo"},
      {"get_string", false, "x", ""}, {"show_question", true, "", "1"}, {"show_question", false, "", "0"},
  };
  for (const Case& c : cases) DialogScript_Answer(c.ok, c.answer);
  std::vector<std::string> results;
  RunWith(
      [&] {
        for (const Case& c : cases) {
          Value r;
          Call(&r, c.builtin, {{"prompt", 0}, {"", 0}});
          results.push_back(r.IsUndefined() ? "undefined"
                            : RValueKindOf(&r.v) == RVK_STRING ? r.Text()
                                                              : std::to_string(static_cast<int>(r.Real())));
        }
        Value none;
        Call(&none, "show_message", {{"hello", 0}});
      },
      {}, 2);
  ASSERT_EQ(results.size(), std::size(cases));
  for (size_t i = 0; i < results.size(); ++i) EXPECT_EQ(results[i], cases[i].expected) << cases[i].builtin << " " << i;
  EXPECT_EQ(s_Boxes, (std::vector<std::string>{"hello"}));
  EXPECT_TRUE(seen.empty());  // modal forms raise no events
}

TEST_F(Dialogs, FilePickersProposeTheFilterExtensionAndAllowTheChosenPath) {
  DialogScript_ChooseFile("/tmp/vn_dialog_chosen.sav");
  DialogScript_ChooseFile("");  // Cancel
  DialogScript_ChooseFile("/tmp/vn_dialog_opened.txt");
  std::vector<std::string> results;
  RunWith(
      [&] {
        Value a, b, c;
        Call(&a, "get_save_filename", {{"Saves|*.sav|All files|*.*", 0}, {"slot1", 0}});
        Call(&b, "get_save_filename_ext", {{"Text|*.txt", 0}, {"", 0}, {"/tmp", 0}, {"Pick", 0}});
        Call(&c, "get_open_filename", {{"Text|*.txt", 0}, {"", 0}});
        results = {a.Text(), b.Text(), c.Text()};
      },
      {}, 2);
  EXPECT_EQ(results, (std::vector<std::string>{"/tmp/vn_dialog_chosen.sav", "", "/tmp/vn_dialog_opened.txt"}));
  ASSERT_EQ(DialogScript_ShownCount(), 3);
  EXPECT_STREQ(DialogScript_Shown(0).extra, "sav");
  EXPECT_STREQ(DialogScript_Shown(0).defaultText, "slot1");
  EXPECT_STREQ(DialogScript_Shown(1).extra, "txt");
  EXPECT_STREQ(DialogScript_Shown(1).title, "Pick");
  EXPECT_STREQ(DialogScript_Shown(2).extra, "");  // the open picker proposes nothing
  EXPECT_TRUE(AllowList_Match(&g_WriteAllowList, "/tmp/vn_dialog_chosen.sav"));
  EXPECT_TRUE(AllowList_Match(&g_ReadAllowList, "/tmp/vn_dialog_opened.txt"));
  EXPECT_FALSE(AllowList_Match(&g_ReadAllowList, "/tmp/vn_dialog_chosen.sav"));
}

// A non-fatal runtime error offers Ignore: the game carries on. Abort ends it after the frame.
TEST_F(Dialogs, IgnoreOfTheErrorFormCarriesOnAndAbortEndsTheGame) {
  struct Case {
    const char* buttons;
    bool carriesOn;
  };
  for (const Case& c : {Case{"Copy Ignore", true}, Case{"Abort", false}, Case{"Clear Copy Ignore", true}}) {
    SCOPED_TRACE(c.buttons);
    DialogScript_Install();
    Clipboard_SetText("before");
    DialogScript_ErrorButtons(c.buttons);
    int64_t steps = 0;
    h.behaviour = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
      if (code != kStep) return;
      if (++steps == 2) ShowRuntimeError("something broke", false, true);
    };
    h.RunGame(6);
    EXPECT_EQ(h.ticks, c.carriesOn ? 6 : 2);
    ASSERT_EQ(DialogScript_ShownCount(), 1);
    EXPECT_EQ(DialogScript_Shown(0).kind, -2);
    EXPECT_STREQ(DialogScript_Shown(0).extra, "Ignore");
    EXPECT_NE(std::string(DialogScript_Shown(0).prompt).find("something broke"), std::string::npos);
    const std::string clip = Clipboard_GetText();
    if (std::string(c.buttons) == "Copy Ignore")
      EXPECT_NE(clip.find("something broke"), std::string::npos);
    else
      EXPECT_EQ(clip, "before");  // Clear then Copy copies nothing
  }
}

// An error no script catches is fatal: its form has no Ignore, and the game ends (the process,
// as no driver takes the end) whatever the form answers.
using DialogsDeathTest = Dialogs;
TEST_F(DialogsDeathTest, AnUncaughtErrorShowsNoIgnoreAndEndsTheGame) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        g_ErrorDialogProvider = [](ErrorForm* form) {
          std::fprintf(stderr, "form mayIgnore=%d %s\n", form->mayIgnore ? 1 : 0, form->text ? form->text : "");
          return ERROR_DIALOG_IGNORE;
        };
        h.behaviour = [&](int32_t code, KXObjectBase*, KXObjectBase*) {
          if (code != kStep) return;
          Value none;
          Call(&none, "show_error", {{"fatal thing", 0}, {nullptr, 0}});
        };
        h.RunGame(6);
      },
      ::testing::ExitedWithCode(1), "form mayIgnore=0 (.|\r|\n)*fatal thing");
}

}  // namespace
