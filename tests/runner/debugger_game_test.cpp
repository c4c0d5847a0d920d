// The remote debugger on the real runner: a bytecode game started with "-debugserver 0" and
// a client on 127.0.0.1 that drives it. The counter object's step event adds one to `hits`
// every frame, so the interpreter runs each frame and breakpoints have somewhere to stop.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/array.h"
#include "engine/core/builtins.h"
#include "engine/core/gc.h"
#include "engine/core/global_variables.h"
#include "engine/lib/ds_map.h"
#include "engine/core/rvalue.h"
#include "engine/core/runner_state.h"
#include "engine/core/vm_debug.h"
#include "engine/platform/message_box.h"
#include "engine/runner/datafile/data_file.h"
#include "engine/runner/debug/debug_internal.h"
#include "engine/runner/debug/debugger.h"
#include "tests/core/vm_asm.h"
#include "tests/runner/debug_client.h"
#include "tools/harness/harness.h"

namespace {

using debugclient::Client;
using debugclient::Expression;
using debugclient::Payload;
using debugclient::Reply;
using vmasm::Asm;

std::string Words(const Asm& a) {
  std::string out = "[";
  for (size_t i = 0; i + 4 <= a.bytes.size(); i += 4) {
    const uint32_t w = a.bytes[i] | a.bytes[i + 1] << 8 | a.bytes[i + 2] << 16 | static_cast<uint32_t>(a.bytes[i + 3]) << 24;
    out += (i ? ", " : "") + std::to_string(w);
  }
  return out + "]";
}

// The step event: hits = hits + 1, at offsets 0 (push hits), 8 (push 1), 16 (add), 20 (pop),
// 28 (exit).
constexpr uint32_t kAddOffset = 16;
constexpr uint32_t kPopOffset = 20;
constexpr uint32_t kStepCode = 1;
constexpr uint32_t kRoomEndCode = 2;

std::string Game() {
  Asm create;
  create.PushI(0); create.Conv(2, 5);
  const uint32_t createPop = create.Here();
  create.PopVar(-1, 0);
  create.Exit();
  Asm roomEnd;  // passes its own first instruction whenever the room ends
  roomEnd.PushI(1); roomEnd.Popz(2);
  roomEnd.Exit();
  Asm step;
  step.PushVar(-1, 0);
  step.PushI(1);
  step.Bin(0x0C, 5, 2);
  step.PopVar(-1, 0);
  step.Exit();
  return R"({
  "header": {"bytecode_version": 17, "name": "vn_debugged", "room_order": ["room_a"]},
  "code": [
    {"name": "counter_create", "bytecode": )" + Words(create) + R"(},
    {"name": "counter_step", "bytecode": )" + Words(step) + R"(},
    {"name": "counter_room_end", "bytecode": )" + Words(roomEnd) + R"(}
  ],
  "variables": {"list": [{"name": "hits", "kind": -1, "occurrences": [
    {"code": "counter_create", "at": )" + std::to_string(createPop) + R"(},
    {"code": "counter_step", "at": 0}, {"code": "counter_step", "at": )" + std::to_string(kPopOffset) + R"(}]}]},
  "objects": [{"name": "obj_counter", "events": [{"type": "create", "code": "counter_create"},
                                                  {"type": "step", "code": "counter_step"},
                                                  {"type": "other", "subtype": 5, "code": "counter_room_end"}]}],
  "rooms": [{"name": "room_a", "instances": [{"object": "obj_counter", "x": 1, "y": 1, "id": 100001},
                                             {"object": "obj_counter", "x": 2, "y": 1, "id": 100002}]}]
})";
}

double CallBuiltin(const char* name, std::vector<double> values) {
  std::vector<RValue> args(values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    args[i].flags = 0;
    RValueFromReal(&args[i], values[i]);
  }
  RValue result;
  result.v64 = 0;
  result.flags = 0;
  result.kind = RVK_UNDEFINED;
  Function_CallByIndex(Function_FindBuiltIn(name), result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
  const double d = RValueKindOf(&result) == RVK_NUMBER ? result.val : -1;
  RValueDestroy(&result);
  return d;
}

// Runs the game on this thread while client runs on its own; the game ends when the client
// is done (or after a minute).
struct DebuggedGame {
  vnharness::Harness h;
  std::atomic<int> port{-1};
  std::atomic<bool> done{false};
  std::atomic<int64_t> frame{0};
  std::atomic<bool> newFormat{false};
  std::function<void()> mainThreadWork;  // after every frame
  double buffer = -1, list = -1, grid = -1;

  void Run(const std::function<void(DebuggedGame&, Client&)>& client) {
    h.bytecode = true;
    std::string error;
    ASSERT_TRUE(h.Build(Game(), &error)) << error;
    std::thread peer;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    h.afterFrame = [&](int64_t f) {
      frame = f;
      if (f == 1) {
        newFormat = Data_NewFormat();
        buffer = CallBuiltin("buffer_create", {3000, 1, 1});
        list = CallBuiltin("ds_list_create", {});
        for (int i = 0; i < 120; ++i) CallBuiltin("ds_list_add", {list, static_cast<double>(i)});
        grid = CallBuiltin("ds_grid_create", {10, 10});
        port = Debug_ServerPort();
        peer = std::thread([&] {
          Client c;
          if (c.Connect(port)) client(*this, c);
          else ADD_FAILURE() << "no connection to port " << port;
          done = true;
        });
      }
      if (mainThreadWork) mainThreadWork();
      if (done || std::chrono::steady_clock::now() > deadline) g_RunnerRunning = false;
    };
    h.RunGame(1000000000, "-debugserver 0");
    if (peer.joinable()) peer.join();
  }
};

struct Status {
  uint32_t paused = 0, echo = 0;
  std::vector<std::pair<uint16_t, std::string>> messages;
};

Status ReadStatus(Reply& r, bool newFormat) {
  Status s;
  EXPECT_EQ(r.U32(), 1u);
  s.paused = r.U32();
  s.echo = r.U32();
  if (newFormat) {
    r.Skip(4 * r.U32());
    r.S32();
  } else {
    r.S32();
  }
  r.U32();
  r.U64();
  if (newFormat) {
    const uint16_t n = r.Get<uint16_t>();
    for (uint16_t i = 0; i < n && r.ok; ++i) {
      const uint16_t kind = r.Get<uint16_t>();
      s.messages.emplace_back(kind, r.String());
    }
  }
  r.String();
  return s;
}

Status AskStatus(Client& c, bool newFormat, uint32_t echo = 7) {
  c.Send(1, Payload().U32(echo).S32(0));
  Reply r;
  EXPECT_TRUE(c.Receive(&r)) << "no status reply";
  return ReadStatus(r, newFormat);
}

// Polls the status until paused reads as wanted (or ten seconds passed).
bool WaitPaused(Client& c, bool newFormat, uint32_t wanted, std::vector<std::pair<uint16_t, std::string>>* messages = nullptr) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < end) {
    const Status s = AskStatus(c, newFormat);
    if (messages) messages->insert(messages->end(), s.messages.begin(), s.messages.end());
    if (s.paused == wanted) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

struct Position {
  uint32_t paused = 0, code = 0, offset = 0;
};

Position AskPosition(Client& c) {
  c.Send(11, Payload().S32(0));
  Reply r;
  Position p;
  EXPECT_TRUE(c.Receive(&r));
  EXPECT_EQ(r.U32(), 11u);
  p.paused = r.U32();
  if (p.paused) {
    r.U32();
    r.U64();
    p.code = r.U32();
    p.offset = r.U32();
  }
  return p;
}

Payload Breakpoint(uint32_t code, uint32_t offset, bool set, const std::vector<uint8_t>& condition = {}) {
  Payload p;
  p.U32(1).U32(code).U32(offset).U32(set ? 1 : 0);
  p.U32(static_cast<uint32_t>(condition.size())).Raw(condition);
  return p;
}

std::vector<uint8_t> Code(const Asm& a) { return a.bytes; }

// One debugger at a time: a connection made before the server saw the last one go is
// refused, and the client tries again.
bool ConnectAgain(Client& c, int port) {
  for (int attempt = 0; attempt < 50; ++attempt) {
    if (c.Connect(port)) return true;
    c.Close();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// self.hits of the frame the game is stopped in, through a watch expression.
double WatchHits(Client& c) {
  Asm read;
  read.PushVar(-1, 0);
  Payload p;
  p.U32(1).U32(1).Block("hits").Bytes(read.bytes);
  p.U32(1).Block("hits").U32(1).U32(0).U32(0);  // one variable group: kind 0 at offset 0
  p.U32(0).U32(0).U32(0);
  c.Send(10, p);
  Reply r;
  if (!c.Receive(&r)) return -1;
  r.U32();
  r.U32();
  r.U32();
  const uint32_t kind = r.U32() & 0xFFFFFF;
  if (kind == 0) return r.F64();
  if (kind == 7) return r.S32();
  return -2;
}

TEST(DebuggerGame, TheListenerIsOnLoopbackOnly) {
  DebuggedGame g;
  std::string table;
  char wanted[16] = "";
  g.Run([&](DebuggedGame& game, Client&) {
    std::ifstream tcp("/proc/net/tcp");
    std::string line;
    std::snprintf(wanted, sizeof wanted, ":%04X", static_cast<unsigned>(game.port.load()));
    // Fields: slot, local address:port, remote address:port, state (0A: listening), ...
    while (std::getline(tcp, line)) {
      char slot[16], local[64], remote[64], state[8];
      if (std::sscanf(line.c_str(), "%15s %63s %63s %7s", slot, local, remote, state) == 4 &&
          std::string(local).find(wanted) != std::string::npos && std::string(state) == "0A")
        table += std::string(local) + "\n";
    }
  });
  EXPECT_EQ(table, "0100007F" + std::string(wanted) + "\n") << "one listener, on 127.0.0.1";
}

// The command table's cases: command 5 answers nothing, the batch of 15 and 3, no debug
// file, pause and resume, game data, instances, buffer and container pages.
TEST(DebuggerGame, CommandsAnswerAsTheTableSays) {
  DebuggedGame g;
  g.Run([&](DebuggedGame& game, Client& c) {
    const bool nf = game.newFormat;
    EXPECT_EQ(AskStatus(c, nf, 77).echo, 77u);

    c.Send(5);
    c.Send(19, Payload().U32(2).U32(15).U32(3));
    Reply batch;
    ASSERT_TRUE(c.Receive(&batch));
    EXPECT_EQ(batch.U32(), 19u) << "command 5 answers nothing: the next reply is the batch's";
    EXPECT_EQ(batch.U32(), 2u);
    EXPECT_EQ(batch.U32(), 15u);
    EXPECT_EQ(batch.S32(), -1) << "no instance picked";
    EXPECT_EQ(batch.U32(), 3u);
    EXPECT_EQ(batch.at, batch.bytes.size()) << "3 adds nothing after its number";
    EXPECT_EQ(AskStatus(c, nf).paused, 0u) << "a batched 3 does not pause";

    c.Send(21);
    Reply kx;
    ASSERT_TRUE(c.Receive(&kx));
    EXPECT_EQ(kx.bytes.size(), 12u);
    EXPECT_EQ(kx.U32(), 0u);

    c.Send(3);
    EXPECT_TRUE(WaitPaused(c, nf, 1));
    c.Send(4);
    EXPECT_TRUE(WaitPaused(c, nf, 0));

    c.Send(2);
    Reply data;
    ASSERT_TRUE(c.Receive(&data));
    EXPECT_EQ(data.U32(), 2u);
    EXPECT_EQ(data.U32(), 0x5645525Fu);
    EXPECT_EQ(data.U32(), 17u);
    data.U32();
    EXPECT_EQ(data.U32(), 0x434F4445u);
    const uint32_t codes = data.U32();
    std::vector<std::string> names;
    for (uint32_t i = 0; i < codes && data.ok; ++i) {
      data.U32();
      names.push_back(data.String());
    }
    EXPECT_NE(std::find(names.begin(), names.end(), "counter_step"), names.end());

    c.Send(7, Payload().U32(2).U32(100001).S32(-5));
    Reply inst;
    ASSERT_TRUE(c.Receive(&inst));
    EXPECT_EQ(inst.U32(), 7u);
    EXPECT_EQ(inst.U32(), 2u);
    EXPECT_EQ(inst.U32(), 100001u);
    EXPECT_EQ(inst.U32(), 1u);
    EXPECT_EQ(inst.U32(), 100001u) << "the record starts with the id";
    EXPECT_EQ(inst.U32(), 0u) << "object 0";
    inst.Skip(4 * 2 + 4 * 9);
    EXPECT_EQ(inst.U32(), 0xFFFFFFFFu) << "no sprite";

    c.Send(16, Payload().U32(1).S32(static_cast<int32_t>(game.buffer)).U32(5));
    Reply buf;
    ASSERT_TRUE(c.Receive(&buf));
    EXPECT_EQ(buf.U32(), 16u);
    EXPECT_EQ(buf.U32(), 1u);
    buf.U32();
    EXPECT_EQ(buf.U32(), 3000u);
    buf.U32();
    buf.U32();
    buf.U32();
    EXPECT_EQ(buf.U32(), 2048u) << "page 5 of 3,000 bytes starts at the last page";
    EXPECT_EQ(buf.U32(), 952u);
    EXPECT_EQ(buf.bytes.size() - buf.at, 952u);

    struct Page {
      uint32_t kind;
      double index;
      int32_t start;
      uint32_t size, sent;
    };
    const Page pages[] = {{0, game.list, -1, 120, 0}, {0, game.list, 100, 120, 20}, {0, game.list, 130, 120, 0},
                          {0, game.list, 0, 120, 50}};
    for (const Page& p : pages) {
      c.Send(13, Payload().U32(1).U32(p.kind).U32(static_cast<uint32_t>(p.index)).S32(p.start));
      Reply r;
      ASSERT_TRUE(c.Receive(&r));
      EXPECT_EQ(r.U32(), 13u);
      r.U32();
      r.U32();
      r.U32();
      r.U32();
      EXPECT_EQ(r.U32(), p.size);
      EXPECT_EQ(r.U32(), p.sent) << "start " << p.start;
      if (p.sent > 0) {
        EXPECT_EQ(r.U32(), 0u) << "a number";
        EXPECT_EQ(r.F64(), static_cast<double>(p.start)) << "the page begins at start";
      }
    }
    struct GridPage {
      int32_t start;
      uint32_t columns;
    };
    for (const GridPage& p : {GridPage{-1, 10}, GridPage{4, 1}}) {
      c.Send(13, Payload().U32(1).U32(5).U32(static_cast<uint32_t>(game.grid)).S32(p.start));
      Reply r;
      ASSERT_TRUE(c.Receive(&r));
      r.Skip(4 * 5);
      EXPECT_EQ(r.U32(), 10u);
      EXPECT_EQ(r.U32(), 10u);
      EXPECT_EQ(r.U32(), p.columns);
      EXPECT_EQ(r.bytes.size() - r.at, p.columns * 10 * 12) << "every cell a 12-byte number";
    }
    c.Send(13, Payload().U32(1).U32(0).U32(999).S32(0));
    Reply missing;
    ASSERT_TRUE(c.Receive(&missing));
    missing.Skip(4 * 5);
    EXPECT_EQ(missing.U32(), 0xFFFFFFFFu);
  });
  EXPECT_EQ(g.h.debug.Count("ProcessDebugPacket called with unknown command 5\n"), 1);
  EXPECT_EQ(g.h.debug.Count("Debug_ReadCommand: unknown command 3\n"), 1);
}

// A breakpoint at (code, offset) stops the interpreter there; a step stops at the next line
// (each instruction is a line without a debug file); a condition that is false lets it pass.
TEST(DebuggerGame, BreakpointsStopStepAndPassOnAFalseCondition) {
  DebuggedGame g;
  g.Run([&](DebuggedGame& game, Client& c) {
    const bool nf = game.newFormat;
    c.Send(9, Breakpoint(kStepCode, kAddOffset, true));
    ASSERT_TRUE(WaitPaused(c, nf, 1)) << "the breakpoint never stopped the game";
    Position at = AskPosition(c);
    EXPECT_EQ(at.code, kStepCode);
    EXPECT_EQ(at.offset, kAddOffset);

    c.Send(6, Payload().U32(0));
    ASSERT_TRUE(WaitPaused(c, nf, 1));
    at = AskPosition(c);
    EXPECT_EQ(at.code, kStepCode);
    EXPECT_EQ(at.offset, kPopOffset) << "a step stops at the next line";

    // A watch that raises answers "Unable to evaluate"; one that runs answers its value.
    Asm bad;
    bad.PushI(1); bad.PushI(0); bad.Bin(0x09, 2, 2);
    Asm good;
    good.PushValue(6);
    c.Send(10, Payload().U32(2).U32(41).Raw(Expression(Code(bad))).U32(42).Raw(Expression(Code(good))));
    Reply w;
    ASSERT_TRUE(c.Receive(&w));
    EXPECT_EQ(w.U32(), 10u);
    EXPECT_EQ(w.U32(), 2u);
    EXPECT_EQ(w.U32(), 41u);
    EXPECT_EQ(w.U32() & 0xFFFFFF, 1u);
    EXPECT_EQ(w.String(), "Unable to evaluate");
    EXPECT_EQ(w.U32(), 42u);
    EXPECT_EQ(w.U32() & 0xFFFFFF, 0u);
    EXPECT_EQ(w.F64(), 6.0);

    // A condition that is false: the breakpoint passes while the game goes on.
    Asm no;
    no.PushValue(0);
    c.Send(9, Breakpoint(kStepCode, kAddOffset, true, Expression(Code(no))));
    c.Send(4);
    ASSERT_TRUE(WaitPaused(c, nf, 0));
    const int64_t before = game.frame;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (game.frame < before + 50 && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GE(game.frame, before + 50) << "the game stood still";
    EXPECT_EQ(AskStatus(c, nf).paused, 0u);

    // Outside the code, or inside an instruction: refused.
    c.Send(9, Breakpoint(kStepCode, kAddOffset, false));
    c.Send(9, Breakpoint(kStepCode, 4000, true));
    c.Send(9, Breakpoint(kStepCode, 4, true));
    c.Send(9, Breakpoint(77, 0, true));
    AskStatus(c, nf);
  });
  EXPECT_TRUE(VM_Breakpoints().empty()) << "refused breakpoints are not in the table";
  EXPECT_EQ(g.h.debug.StartingWith("Debugger: no instruction at offset").size(), 3u);
}

// Command 14 while paused resumes and restarts the game; the breakpoint stays unarmed until
// the restart's room change and then stops the game again.
TEST(DebuggerGame, RestartWhilePausedRearmsBreakpointsAtTheRoomChange) {
  DebuggedGame g;
  g.Run([&](DebuggedGame& game, Client& c) {
    const bool nf = game.newFormat;
    while (game.frame < 20) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    c.Send(9, Breakpoint(kStepCode, kAddOffset, true));
    ASSERT_TRUE(WaitPaused(c, nf, 1));
    EXPECT_GE(WatchHits(c), 10) << "the first counter stopped after some frames";
    c.Send(9, Breakpoint(kRoomEndCode, 0, true));
    c.Send(14);
    std::vector<std::pair<uint16_t, std::string>> messages;
    ASSERT_TRUE(WaitPaused(c, nf, 1, &messages)) << "the re-armed breakpoint stops the restarted game";
    // Unarmed until the restart's room change, the breakpoints let the old room's end pass:
    // the next stop is the restarted game's first step.
    const Position at = AskPosition(c);
    EXPECT_EQ(at.code, kStepCode);
    EXPECT_EQ(at.offset, kAddOffset);
    EXPECT_EQ(WatchHits(c), 0);
    c.Send(9, Breakpoint(kRoomEndCode, 0, false));
    if (nf) {
      EXPECT_NE(std::find(messages.begin(), messages.end(), std::make_pair(uint16_t{2}, std::string("Game restarted"))),
                messages.end());
    }
    c.Send(9, Breakpoint(kStepCode, kAddOffset, false));
    c.Send(4);
    EXPECT_TRUE(WaitPaused(c, nf, 0));
  });
  EXPECT_GE(g.h.release.Count("About to startroom\n"), 2) << "the game started twice";
}

// After command 20 the server stays until the connection is gone, then goes once.
TEST(DebuggerGame, QuitKillsTheServerOnceTheConnectionIsGone) {
  DebuggedGame g;
  std::atomic<int> killedWhileConnected{-1};
  g.Run([&](DebuggedGame& game, Client& c) {
    c.Send(20);
    AskStatus(c, game.newFormat);
    killedWhileConnected = g.h.debug.Count("Killing debug server\n");
    c.Close();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Debug_HasServer() && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  });
  EXPECT_EQ(killedWhileConnected, 0);
  EXPECT_EQ(g.h.debug.Count("Got Debugger quit command\n"), 1);
  EXPECT_EQ(g.h.debug.Count("Killing debug server\n"), 1);
}

// Packets whose length or counts do not fit close the connection; the game runs on and a
// new connection is answered.
TEST(DebuggerGame, MalformedPacketsCloseTheConnectionAndTheGameRunsOn) {
  DebuggedGame g;
  g.Run([&](DebuggedGame& game, Client& first) {
    first.Close();
    struct Case {
      const char* what;
      std::vector<uint8_t> bytes;
    };
    auto header = [](uint32_t total, uint32_t command) {
      Payload p;
      p.U32(NET_DEBUGGER_MAGIC).U32(NET_DEBUGGER_HEADER_SIZE).U32(total).U32(command);
      return p;
    };
    const Case cases[] = {
        {"length below 16", header(12, 1).bytes},
        {"length above the cap", header(0x7FFFFFF0u, 1).bytes},
        {"instance count past the end", header(20, 7).U32(1000).bytes},
        {"batch count past the end", header(20, 19).U32(3).bytes},
        {"breakpoint condition past the end", header(36, 9).U32(1).U32(kStepCode).U32(0).U32(1).U32(500).bytes},
        {"status without its words", header(16, 1).bytes},
    };
    for (const Case& k : cases) {
      Client c;
      ASSERT_TRUE(ConnectAgain(c, game.port)) << k.what;
      c.SendRaw(k.bytes);
      EXPECT_TRUE(c.ClosedWithin(5000)) << k.what;
    }
    const int64_t before = game.frame;
    Client last;
    ASSERT_TRUE(ConnectAgain(last, game.port));
    EXPECT_EQ(AskStatus(last, game.newFormat, 5).echo, 5u);
    EXPECT_GT(game.frame, before) << "the game runs on";
  });
}

// While a modal dialog holds the main thread, the debugger thread answers status, pause and
// resume; a game-data request waits until the dialog has closed.
TEST(DebuggerGame, AModalDialogLeavesStatusPauseAndResumeAnswered) {
  DebuggedGame g;
  std::atomic<int> dialog{0};  // 1 asked for, 2 showing, 3 may close
  static std::atomic<int>* s_Dialog = nullptr;
  s_Dialog = &dialog;
  const MessageBoxProviderFn saved = g_MessageBoxProvider;
  g_MessageBoxProvider = [](const char*) {
    *s_Dialog = 2;
    while (*s_Dialog != 3) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return MESSAGE_BOX_OK;
  };
  g.mainThreadWork = [&] {  // the script's show_message starts and stops the debugger thread itself
    if (dialog != 1) return;
    RValue text, none{};
    RValueInitString(&text, "held");
    Function_CallByIndex(Function_FindBuiltIn("show_message"), none, nullptr, nullptr, 1, &text);
    RValueDestroy(&text);
  };
  g.Run([&](DebuggedGame& game, Client& c) {
    const bool nf = game.newFormat;
    dialog = 1;
    while (dialog != 2) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(AskStatus(c, nf, 9).echo, 9u) << "status is answered during the dialog";
    c.Send(3);
    EXPECT_EQ(AskStatus(c, nf).paused, 1u);
    c.Send(4);
    EXPECT_EQ(AskStatus(c, nf).paused, 0u);
    c.Send(2);
    Reply data;
    EXPECT_FALSE(c.Receive(&data, 300)) << "game data waits for the main thread";
    dialog = 3;
    ASSERT_TRUE(c.Receive(&data));
    EXPECT_EQ(data.U32(), 2u);
  });
  g_MessageBoxProvider = saved;
}

// Value encodings: a number is 12 bytes, "abc" a length of 4 with its
// zero, undefined the kind word alone, a struct its kind, a handle (never its address) and its
// object kind. A handle whose array was freed answers as nothing; a map that runs out before
// the announced count logs a line per missing entry.
TEST(DebuggerGame, ValuesHandlesAndShortMaps) {
  vnharness::Harness h;
  h.bytecode = true;
  std::string error;
  ASSERT_TRUE(h.Build(Game(), &error)) << error;
  h.afterFrame = [&](int64_t frame) {
    if (frame != 1) return;
    auto encode = [](const RValue& v) {
      std::vector<uint8_t> out;
      DebugWriter w(&out);
      DebugWrite_Value(w, v);
      return out;
    };
    RValue number;
    number.flags = 0;
    RValueFromReal(&number, 2.5);
    EXPECT_EQ(encode(number).size(), 12u);
    RValue text;
    text.flags = 0;
    text.kind = RVK_UNDEFINED;
    RValueSetString(&text, "abc");
    EXPECT_EQ(encode(text), (std::vector<uint8_t>{1, 0, 0, 0, 4, 0, 0, 0, 'a', 'b', 'c', 0}));
    RValueDestroy(&text);
    RValue undefined;
    undefined.v64 = 0;
    undefined.flags = 0;
    undefined.kind = RVK_UNDEFINED;
    EXPECT_EQ(encode(undefined), (std::vector<uint8_t>{5, 0, 0, 0}));
    RValue whole;
    whole.flags = 0;
    whole.kind = RVK_INT32;
    whole.v32 = -3;
    EXPECT_EQ(encode(whole), (std::vector<uint8_t>{7, 0, 0, 0, 0xFD, 0xFF, 0xFF, 0xFF}));

    RValue global;
    global.flags = 0;
    global.kind = RVK_STRUCT;
    global.pObj = g_GlobalObject;
    const std::vector<uint8_t> s = encode(global);
    ASSERT_EQ(s.size(), 16u);
    uint64_t handle = 0;
    std::memcpy(&handle, s.data() + 4, 8);
    EXPECT_NE(handle, reinterpret_cast<uint64_t>(g_GlobalObject)) << "no address on the wire";
    EXPECT_EQ(DebugHandle_Find(handle), g_GlobalObject);
    EXPECT_EQ(encode(global), s) << "the same object keeps its handle";

    RValue array;
    array.flags = 0;
    array.kind = RVK_ARRAY;
    array.pArray = Array_CreateEmpty();
    std::vector<uint8_t> a = encode(array);
    uint64_t arrayHandle = 0;
    std::memcpy(&arrayHandle, a.data() + 4, 8);
    EXPECT_EQ(DebugHandle_Find(arrayHandle), array.pArray);
    RValueDestroy(&array);
    GC_CollectAll();
    EXPECT_EQ(DebugHandle_Find(arrayHandle), nullptr) << "the handle died with its array";
    Payload ask;
    ask.U32(2).U64(arrayHandle).S32(0).U64(987654).S32(0);
    std::vector<uint8_t> out;
    DebugWriter w(&out);
    DebugReader r(ask.bytes.data(), ask.bytes.size());
    ASSERT_TRUE(DebugCmd_Arrays(r, w));
    EXPECT_EQ(out.size(), 4u + 2 * (8 + 12)) << "both answer as empty";

    const double map = CallBuiltin("ds_map_create", {});
    CallBuiltin("ds_map_add", {map, 1, 10});
    CallBuiltin("ds_map_add", {map, 2, 20});
    std::vector<uint8_t> page;
    DebugWriter pw(&page);
    DebugWrite_MapPageForTest(pw, DsMap_Get(static_cast<int32_t>(map)), 0, 5);
    EXPECT_EQ(page.size(), 2u * 2 * 12) << "two entries, nothing for the missing three";
  };
  EXPECT_EQ(h.RunGame(2), 0);
  EXPECT_EQ(h.debug.StartingWith("GetDSMap ERROR: mapSize=2 startIndex=0 count=").size(), 3u);
}

}  // namespace
