// Consoles: where each console's lines go under each option, and the error-report stream.
#include "engine/platform/console.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/platform/console_capture.h"
#include "engine/platform/runner_options.h"

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Sends one of the process's standard streams into a file while it lives.
class StreamCapture {
 public:
  StreamCapture(FILE* stream, const std::string& path) : m_stream(stream), m_path(path) {
    std::fflush(m_stream);
    m_saved = dup(fileno(m_stream));
    FILE* f = std::fopen(path.c_str(), "w");
    dup2(fileno(f), fileno(m_stream));
    std::fclose(f);
  }
  ~StreamCapture() { Restore(); }
  std::string Text() {
    Restore();
    return ReadFile(m_path);
  }

 private:
  void Restore() {
    if (m_saved < 0) return;
    std::fflush(m_stream);
    dup2(m_saved, fileno(m_stream));
    close(m_saved);
    m_saved = -1;
  }
  FILE* m_stream;
  std::string m_path;
  int m_saved = -1;
};

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vn_console_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    saved = g_RunnerOptions;
    g_RunnerOptions = RunnerOptions{};
  }
  void TearDown() override {
    g_RunnerOptions = saved;
    Console_ApplyOptions();
    std::string cmd = "rm -rf '" + dir + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  std::string Path(const char* name) const { return dir + "/" + name; }

  std::string dir;
  RunnerOptions saved;
};

TEST_F(ConsoleTest, OldFormatPrintsDirectlyAndUncut) {
  std::string big(5000, 'x');
  StreamCapture out(stdout, Path("stdout"));
  TConsole console(false);
  console.Output("%s|%d\r\n", big.c_str(), 7);
  EXPECT_EQ(out.Text(), big + "|7\r\n");  // no cut, no folding of the line break
}

TEST_F(ConsoleTest, NewFormatFoldsLineBreakPairsAndCutsLongLines) {
  g_RunnerOptions.newFormat = true;
  StreamCapture out(stdout, Path("stdout"));
  TConsole console(false);
  console.Output("a\r\nb\n\rc\rd\ne\r\n\r\n");
  console.Output("%s", std::string(5000, 'y').c_str());
  EXPECT_EQ(out.Text(), "a\nb\nc\rd\ne\n\n" + std::string(4095, 'y'));
}

TEST_F(ConsoleTest, OutputDebugStringGoesToStandardError) {
  g_RunnerOptions.outputDebugString = true;
  g_RunnerOptions.newFormat = true;
  StreamCapture err(stderr, Path("stderr"));
  StreamCapture out(stdout, Path("stdout"));
  g_ReleaseConsole->Output("value %d\r\n", 3);
  EXPECT_EQ(err.Text(), "value 3\r\n");  // as formatted; only standard output folds breaks
  EXPECT_EQ(out.Text(), "value 3\n");
}

// Which option file each global console appends to.
TEST_F(ConsoleTest, OptionFilesReceiveTheirConsolesLines) {
  const std::string output = Path("output.txt");
  const std::string debug = Path("debug.txt");
  g_RunnerOptions.newFormat = true;
  g_RunnerOptions.outputFile = output.c_str();
  g_RunnerOptions.debugOutputFile = debug.c_str();
  StreamCapture out(stdout, Path("stdout"));

  g_ReleaseConsole->Output("release %d\n", 1);
  g_ErrorConsole->Output("error %d\n", 2);
  g_DebugConsole->Output("dropped\n");  // no "-debugoutput" yet
  g_RunnerOptions.debugOutput = true;
  Console_ApplyOptions();
  g_DebugConsole->Output("debug %d\n", 3);
  g_ReleaseConsole->Output("release %d\n", 4);

  EXPECT_EQ(ReadFile(output), "release 1\nrelease 4\n");
  EXPECT_EQ(ReadFile(debug), "error 2\ndebug 3\n");
  EXPECT_EQ(out.Text(), "release 1\nerror 2\ndebug 3\nrelease 4\n");
}

TEST_F(ConsoleTest, FileAppendsKeepEarlierContent) {
  const std::string output = Path("output.txt");
  { std::ofstream(output) << "before\n"; }
  g_RunnerOptions.newFormat = true;
  g_RunnerOptions.outputFile = output.c_str();
  StreamCapture out(stdout, Path("stdout"));
  TConsole console(false);
  console.Output("one\n");
  console.Output("two\n");
  EXPECT_EQ(ReadFile(output), "before\none\ntwo\n");
}

TEST_F(ConsoleTest, UnwritableOptionFileIsIgnored) {
  const std::string bad = Path("missing/dir/out.txt");
  g_RunnerOptions.newFormat = true;
  g_RunnerOptions.outputFile = bad.c_str();
  StreamCapture out(stdout, Path("stdout"));
  g_ReleaseConsole->Output("still printed\n");
  EXPECT_EQ(out.Text(), "still printed\n");
}

TEST_F(ConsoleTest, DebugConsoleDropsLinesWithoutTheOption) {
  g_RunnerOptions.newFormat = true;
  Console_ApplyOptions();
  StreamCapture out(stdout, Path("stdout"));
  EXPECT_EQ(g_DebugConsole->Output("nothing %d\n", 1), nullptr);
  EXPECT_EQ(out.Text(), "");
}

TEST_F(ConsoleTest, NullFormatWritesNothing) {
  g_RunnerOptions.newFormat = true;
  StreamCapture out(stdout, Path("stdout"));
  TConsole console(false);
  console.Output(nullptr);
  EXPECT_EQ(out.Text(), "");
}

TEST_F(ConsoleTest, CaptureTakesTheGlobalConsolesPlaceForItsScope) {
  tagIConsole* before = g_DebugConsole;
  {
    ConsoleCapture capture(&g_DebugConsole);
    g_DebugConsole->Output("line %s %d\n", "one", 1);
    g_DebugConsole->Output("two");
    ASSERT_EQ(capture.lines().size(), 2u);
    EXPECT_EQ(capture.lines()[0], "line one 1\n");
    EXPECT_EQ(capture.lines()[1], "two");
  }
  EXPECT_EQ(g_DebugConsole, before);
}

TEST(ErrStreamConsole, AppendsAndReturnsTheAppendedPiece) {
  TErrStreamConsole stream;
  EXPECT_TRUE(stream.Query());
  EXPECT_EQ(stream.m_capacity, 102400u);
  EXPECT_STREQ(stream.Text(), "");
  EXPECT_STREQ(stream.Output("%s (line %d)\n", "scr_a", 4), "scr_a (line 4)\n");
  const char* piece = stream.Output("at %s\n", "b");
  EXPECT_STREQ(piece, "at b\n");
  EXPECT_EQ(piece, stream.Text() + std::strlen("scr_a (line 4)\n"));
  EXPECT_STREQ(stream.Text(), "scr_a (line 4)\nat b\n");
}

TEST(ErrStreamConsole, GrowsPastItsFirstCapacityAndCutsLongPieces) {
  TErrStreamConsole stream;
  const std::string piece(10000, 'p');
  std::string expected;
  for (int i = 0; i < 12; ++i) {  // 120,000 bytes: past the first 102,400
    stream.Output("%s", piece.c_str());
    expected += piece;
  }
  EXPECT_EQ(std::string(stream.Text()), expected);
  EXPECT_GT(stream.m_capacity, 120000u);
  EXPECT_EQ(std::strlen(stream.Output("%s", std::string(20000, 'q').c_str())), 16383u);
}

}  // namespace
