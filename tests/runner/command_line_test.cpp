// Command line: the token table, option effects, options.ini precedence and the restart line.
#include "engine/runner/command_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include <string>
#include <vector>

#include "engine/core/code.h"
#include "engine/io/ini_file.h"
#include "engine/platform/timing.h"
#include "engine/platform/console_capture.h"
#include "engine/runner/datafile/game_options.h"
#include "engine/platform/runner_options.h"
#include "engine/core/runtime_error.h"
#include "tests/runner/data_bytes.h"

namespace {

std::vector<std::string> Parameters() {
  std::vector<std::string> out;
  for (int32_t i = 0; i < Parameter_Count(); ++i) out.emplace_back(Parameter_Get(i));
  return out;
}

class CommandLine : public ::testing::Test {
 protected:
  void TearDown() override {
    g_RunnerOptions = RunnerOptions();
    g_RuntimeErrorSettings = RuntimeErrorSettings();
    g_SleepMargin = 10;
    g_CodeOldExec = false;
  }
  ConsoleCapture errors_{&g_ErrorConsole};
  ConsoleCapture debug_{&g_DebugConsole};
};

TEST_F(CommandLine, TokenTable) {
  const std::string long4095(COMMAND_TOKEN_MAX, 'a');
  struct Case {
    std::string text;
    std::vector<std::string> tokens;
  };
  const Case cases[] = {
      {"-game \"C:/My Games/V\xC3\xA4shen/data.win\" -debug", {"-game", "C:/My Games/V\xC3\xA4shen/data.win", "-debug"}},
      {"-game C:/My Games/V\xC3\xA4shen/data.win", {"-game", "C:/My", "Games/V", "shen/data.win"}},
      {"  \t-noaudio\r\n  -inawindow  ", {"-noaudio", "-inawindow"}},
      {"a\"b c\"d \"\"", {"ab cd", ""}},  // a token of only quotes is an empty token
      {"\"unterminated quote runs to the end", {"unterminated quote runs to the end"}},
      {long4095, {long4095}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 60));
    CommandLine_Parse(c.text.c_str());
    EXPECT_EQ(Parameters(), c.tokens);
    EXPECT_EQ(CommandLine_CutTokens(), 0);
  }
}

TEST_F(CommandLine, OverlongTokenIsCutAndTheNextTokenSurvives) {
  const std::string text = std::string(COMMAND_TOKEN_MAX + 10, 'x') + " -noaudio";
  CommandLine_Parse(text.c_str());
  ASSERT_EQ(Parameter_Count(), 2);
  EXPECT_EQ(std::string(Parameter_Get(0)), std::string(COMMAND_TOKEN_MAX, 'x'));
  EXPECT_STREQ(Parameter_Get(1), "-noaudio");
  EXPECT_EQ(CommandLine_CutTokens(), 1);
  EXPECT_TRUE(g_RunnerOptions.noAudio);
}

TEST_F(CommandLine, TokensPastTheHundredSlotsAreDroppedButOptionsStillApply) {
  std::string text;
  for (int i = 0; i < 105; ++i) text += "t" + std::to_string(i) + " ";
  text += "-headless";
  CommandLine_Parse(text.c_str());
  EXPECT_EQ(Parameter_Count(), COMMAND_PARAMETER_SLOTS);
  EXPECT_STREQ(Parameter_Get(99), "t99");
  EXPECT_EQ(Parameter_Get(100), nullptr);
  EXPECT_EQ(CommandLine_DroppedTokens(), 6);
  EXPECT_TRUE(g_RunnerOptions.headless);
  EXPECT_TRUE(g_RuntimeErrorSettings.headless);
}

TEST_F(CommandLine, OptionsAndTheirArguments) {
  CommandLine_Parse(
      "-debug -game \"my game.win\" -exit back.win -output out.log -debugoutput dbg.log -record rec "
      "-profiledump prof.txt 5 -audiodebug -noerrors -oldexec -steam -multivb -manualvsync -fullminidump "
      "-minidumpdir dumps -nodirectinput -wallpaper -trace -vmtrace -ext -networkdebug -unknownflag");
  const RunnerOptions& o = g_RunnerOptions;
  EXPECT_TRUE(o.debug);
  EXPECT_EQ(o.audioDebugLevel, 2 | 0x10);
  EXPECT_STREQ(o.gamePath, "my game.win");
  EXPECT_STREQ(o.returnPath, "back.win");
  EXPECT_STREQ(o.outputFile, "out.log");
  EXPECT_TRUE(o.debugOutput);
  EXPECT_STREQ(o.debugOutputFile, "dbg.log");
  EXPECT_STREQ(o.recordFile, "rec");
  EXPECT_STREQ(o.profileDumpFile, "prof.txt");
  EXPECT_EQ(o.profileDumpInterval, 5);
  EXPECT_FALSE(g_RuntimeErrorSettings.dialogOn);
  EXPECT_TRUE(g_CodeOldExec);
  EXPECT_TRUE(o.noExternalCalls);
  EXPECT_EQ(o.vertexBufferMethod, 2);
  EXPECT_TRUE(o.manualVsync);
  EXPECT_EQ(o.minidump, 2);
  EXPECT_STREQ(o.minidumpDir, "dumps");
  EXPECT_TRUE(o.noDirectInput && o.wallpaper && o.trace && o.vmTrace && o.externalFlag && o.networkDebug);
  EXPECT_EQ(Parameter_Count(), 30) << "every token stays in the list, unknown ones included";

  // A second parse resets the per-run switches; -debug needs no data-file path to be known.
  CommandLine_Parse("-debug");
  EXPECT_FALSE(o.debug) << "a data-file path is already known";
  EXPECT_FALSE(g_CodeOldExec);
  EXPECT_EQ(o.recordFile, nullptr);
}

TEST_F(CommandLine, SleepMarginPrecedence) {
  const char ini[] = "[Windows]\nSleepMargin=20\n";
  const IniFile file(ini, sizeof ini - 1);

  Options_ReadIni(file, "/prog");
  EXPECT_EQ(g_SleepMargin, 20) << "options.ini alone";

  CommandLine_Parse("-sleepmargin 3");
  Options_ReadIni(file, "/prog");
  EXPECT_EQ(g_SleepMargin, 3) << "the command line wins over options.ini";

  // The data file's options come last and win over both.
  databytes::Bytes f;
  f.I32(-1);
  f.I32(2);
  f.U64(0);
  f.Zeros(44);
  f.U32(1);
  f.U32(f.Size() + 8);
  f.U32(f.Size() + 4 + 14);
  f.Text("@@SleepMargin");
  f.Text("15");
  EXPECT_TRUE(OPTN_Load(f.b.data(), f.Size(), 0, f.Size(), 17));
  EXPECT_EQ(g_SleepMargin, 15);
  OPTN_SetDefaults();

  const char negative[] = "[Windows]\nSleepMargin=-4\n";
  g_RunnerOptions.sleepMarginGiven = false;
  Options_ReadIni(IniFile(negative, sizeof negative - 1), "/prog");
  EXPECT_EQ(g_SleepMargin, 0) << "raised to 0";
}

TEST_F(CommandLine, IniOptions) {
  const char ini[] =
      "[DEFAULT]\nOrientLandscape=True\nOrientLandscapeFlipped=yes\nOrientPortrait=2\nOrientPortraitFlipped=False\n"
      "Debug=1\nTrace=0\n[Windows]\nVertexBufferMethod=7\nAlternateSyncMethod=1\n";
  CommandLine_Parse("-novb");
  Options_ReadIni(IniFile(ini, sizeof ini - 1), "/prog");
  const RunnerOptions& o = g_RunnerOptions;
  EXPECT_EQ(o.orient[0], 1);
  EXPECT_EQ(o.orient[1], 0);
  EXPECT_EQ(o.orient[2], 1);
  EXPECT_EQ(o.orient[3], 0);
  EXPECT_TRUE(o.debug);
  EXPECT_EQ(o.audioDebugLevel, 2);
  EXPECT_FALSE(o.trace);
  EXPECT_EQ(o.vertexBufferMethod, 1) << "-novb wins";
  EXPECT_EQ(o.alternateSync, 1);

  g_RunnerOptions = RunnerOptions();
  const char other[] = "[Windows]\nVertexBufferMethod=7\n";
  Options_ReadIni(IniFile(other, sizeof other - 1), "/prog");
  EXPECT_EQ(g_RunnerOptions.vertexBufferMethod, 0) << "values other than 0, 1, 2 change nothing";
}

TEST_F(CommandLine, PreGraphicsInitFileOnlyNamesAFileBesideTheProgram) {
  const char ini[] =
      "[ext]\nPreGraphicsInitFile=helper.so\nPreGraphicsInitArg=go\n"
      "[bad]\nPreGraphicsInitFile=../save/evil.so\n"
      "[abs]\nPreGraphicsInitFile=/tmp/evil.so\n";
  Options_ReadIni(IniFile(ini, sizeof ini - 1), "/opt/vashen");
  bool tried = false;  // no such library beside the program here: it is looked for, and only there
  for (const std::string& l : debug_.lines())
    if (l == "Failed to initialized extension, tried files: helper.so.\n") tried = true;
  EXPECT_TRUE(tried);
  int refused = 0;
  for (const std::string& l : errors_.lines())
    if (l.find("refused") != std::string::npos) ++refused;
  EXPECT_EQ(refused, 2);
}

TEST_F(CommandLine, OptionsIniIsReadBesideTheDataFile) {
  const std::string dir = ::testing::TempDir() + "vn_options_ini_test";
  std::filesystem::create_directories(dir);
  std::FILE* out = std::fopen((dir + "/options.ini").c_str(), "wb");
  ASSERT_NE(out, nullptr);
  std::fputs("[Windows]\r\nSleepMargin=7\r\n", out);
  std::fclose(out);
  Options_ReadIniBeside((dir + "/game.win").c_str(), dir.c_str());
  EXPECT_EQ(g_SleepMargin, 7);
  bool logged = false;
  for (const std::string& l : debug_.lines())
    if (l == "INIFile " + dir + "/options.ini Exists, loading....\n") logged = true;
  EXPECT_TRUE(logged);
  std::remove((dir + "/options.ini").c_str());
  g_SleepMargin = 10;
  Options_ReadIniBeside((dir + "/game.win").c_str(), dir.c_str());
  EXPECT_EQ(g_SleepMargin, 10) << "no file, no change";
}

TEST_F(CommandLine, RestartLineQuotesThePathOrRefusesIt) {
  char out[64];
  ASSERT_TRUE(CommandLine_BuildRestart("C:/Games/back up.win", out, sizeof out));
  EXPECT_STREQ(out, "-game \"C:/Games/back up.win\"");
  CommandLine_Parse(out);
  EXPECT_STREQ(g_RunnerOptions.gamePath, "C:/Games/back up.win") << "the line reads back as one path";

  std::strcpy(out, "unchanged");
  EXPECT_FALSE(CommandLine_BuildRestart("evil\" -debugoutput \"C:/x", out, sizeof out));
  EXPECT_STREQ(out, "unchanged");
  EXPECT_FALSE(CommandLine_BuildRestart(std::string(80, 'p').c_str(), out, sizeof out)) << "does not fit";
  EXPECT_STREQ(out, "unchanged");
}

}  // namespace
