// Crash reports: a game that crashes in a child process with "-minidump" leaves its report,
// with the script call stack, in the dump directory and exits with code 1; the call-stack
// text the calling interface keeps for the handler.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/stack_trace.h"
#include "engine/platform/crash_handler.h"
#include "tools/harness/harness.h"

namespace {

using vnharness::Harness;

const char* kGame = R"({
  "header": {"bytecode_version": 17, "name": "crashing", "room_order": ["room_a"]},
  "code": [{"name": "c0"}], "variables": {"list": []}, "functions": [],
  "objects": [{"name": "obj_a", "events": [{"type": "create", "code": "c0"}]}],
  "rooms": [{"name": "room_a", "instances": [{"object": "obj_a", "x": 1, "y": 1, "id": 100001}]}]
})";

std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::filesystem::path> Reports(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> out;
  if (!std::filesystem::exists(dir)) return out;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().extension() == ".dmp") out.push_back(e.path());
  return out;
}

// The create event runs as compiled code would: its frame, a script's frame inside it, then
// the fault.
void CrashInAScript(int sig) {
  ScriptStackFrame event{}, script{};
  PushStackFrame(&event, "tsl_Object_obj_a_Create_0", 0);
  PushStackFrame(&script, "tsl_Script_scr_break_things", 0);
  raise(sig);
  PopStackFrame(&script);
  PopStackFrame(&event);
}

class CrashReportDeathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The death test's child runs this again: it takes the parent's folder from the environment.
    if (const char* inherited = std::getenv("VN_CRASH_TEST_ROOT")) {
      root = inherited;
    } else {
      char base[] = "/tmp/vncrashXXXXXX";
      ASSERT_NE(mkdtemp(base), nullptr);
      root = base;
      setenv("VN_CRASH_TEST_ROOT", base, 1);
    }
    std::string error;
    ASSERT_TRUE(h.Build(kGame, &error)) << error;
  }
  void TearDown() override {
    unsetenv("VN_CRASH_TEST_ROOT");
    std::filesystem::remove_all(root);
  }

  std::filesystem::path root;
  Harness h;
};

TEST_F(CrashReportDeathTest, ACrashWritesItsReportWithTheScriptStackAndExitsWithOne) {
  struct Case {
    int sig;
    const char* option;
    const char* dirSuffix;  // a directory that does not exist yet, with or without its '/'
    bool full;
  };
  const Case cases[] = {{SIGSEGV, "-minidump", "/made/here", false},
                        {SIGFPE, "-fullminidump", "/slash/", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    const std::string dir = root.string() + c.dirSuffix;
    h.behaviour = [&](int32_t, KXObjectBase*, KXObjectBase*) { CrashInAScript(c.sig); };
    EXPECT_EXIT(h.RunGame(3, std::string(c.option) + " -minidumpdir \"" + dir + "\""), ::testing::ExitedWithCode(1),
                "");
    const std::vector<std::filesystem::path> reports = Reports(dir);
    ASSERT_EQ(reports.size(), 1u);
    const std::string name = reports[0].stem().string();
    EXPECT_EQ(name.size(), 36u);  // a UUID
    EXPECT_EQ(name[14], '4');
    const std::string text = ReadAll(reports[0]);
    EXPECT_NE(text.find("signal " + std::to_string(c.sig)), std::string::npos) << text;
    EXPECT_NE(text.find("script call stack:\ntsl_Script_scr_break_things\ntsl_Object_obj_a_Create_0\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("failing function: tsl_Script_scr_break_things\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("memory map:") != std::string::npos, c.full) << text;
  }
}

// "-headless" asks for the handler and its report too; the report goes to the save area when
// no folder is given, and a crash before the game's name is known goes to the working folder.
TEST_F(CrashReportDeathTest, HeadlessAloneReportsIntoTheGivenFolder) {
  h.behaviour = [&](int32_t, KXObjectBase*, KXObjectBase*) { CrashInAScript(SIGSEGV); };
  const std::string dir = root.string() + "/headless";
  EXPECT_EXIT(h.RunGame(3, "-headless -minidumpdir \"" + dir + "\""), ::testing::ExitedWithCode(1), "");
  EXPECT_EQ(Reports(dir).size(), 1u);
}

TEST(CrashStack, TheTextFollowsPushesAndPopsAndATopPutBackByHand) {
  CrashHandler_Install(false, false);
  ScriptStackFrame a{}, b{}, c{};
  PushStackFrame(&a, "outer", 0);
  PushStackFrame(&b, "inner", 0);
  EXPECT_STREQ(CrashStack_Text(), "outer\ninner\n");
  g_ScriptStackTop = &a;  // an unwinding that put the top back without popping
  PushStackFrame(&c, "again", 0);
  EXPECT_STREQ(CrashStack_Text(), "outer\nagain\n");
  PopStackFrame(&c);
  EXPECT_STREQ(CrashStack_Text(), "outer\n");
  PopStackFrame(&a);
  EXPECT_STREQ(CrashStack_Text(), "");
  // A stack deeper than the text keeps its outer frames.
  std::vector<ScriptStackFrame> deep(2000);
  const std::string longName(40, 'x');
  for (ScriptStackFrame& f : deep) PushStackFrame(&f, longName.c_str(), 0);
  EXPECT_LT(std::string(CrashStack_Text()).size(), 16384u);
  EXPECT_EQ(std::string(CrashStack_Text()).rfind(longName + "\n", 0), 0u);
  for (auto it = deep.rbegin(); it != deep.rend(); ++it) PopStackFrame(&*it);
  EXPECT_STREQ(CrashStack_Text(), "");
  EXPECT_EQ(g_ScriptStackTop, nullptr);
  CrashHandler_Uninstall();
  EXPECT_FALSE(g_CrashStackOn);
}

}  // namespace
