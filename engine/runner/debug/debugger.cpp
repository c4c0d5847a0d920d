// The remote debugger: state, the per-frame service, packets and their commands, the paused
// loop and the thread that answers while a modal dialog holds the main thread.
#include "engine/runner/debug/debugger.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "engine/core/array.h"
#include "engine/core/builtin_variables.h"
#include "engine/core/code.h"
#include "engine/core/error.h"
#include "engine/core/vm.h"
#include "engine/core/global_variables.h"
#include "engine/core/memory_manager.h"
#include "engine/core/runner_state.h"
#include "engine/core/rvalue.h"
#include "engine/core/vm_debug.h"
#include "engine/lib/ds_table.h"
#include "engine/lib/buffer.h"
#include "engine/platform/console.h"
#include "engine/platform/mutex.h"
#include "engine/platform/thread.h"
#include "engine/platform/timing.h"
#include "engine/runner/builtins/game_builtins.h"
#include "engine/runner/datafile/code_buffers.h"
#include "engine/runner/datafile/data_file.h"
#include "engine/runner/datafile/debug_info.h"
#include "engine/runner/debug/debug_internal.h"
#include "engine/runner/debug/vm_disasm.h"
#include "engine/runner/instances/instance.h"
#include "engine/runner/objects/profiler.h"
#include "engine/runner/rooms/frame_tick.h"
#include "engine/runner/rooms/room.h"

const DebugServerSeam* g_DebugServerSeam = nullptr;
const DebugViewSeam* g_DebugViewSeam = nullptr;

namespace {

constexpr uint32_t kMagic = 0xBE11C0DE;
constexpr uint32_t kRequestWord = 44;
constexpr size_t kHeaderBytes = 16;
constexpr size_t kPacketLimit = size_t{16} << 20;
constexpr size_t kMessageLimit = 4096;
constexpr size_t kConsoleLimit = 32766;

struct Message {
  uint16_t kind;
  std::string text;
};

// A request that arrived on the debugger thread and waits for the main thread.
struct Deferred {
  DebugConnection* connection;
  std::vector<uint8_t>* reply;
  std::vector<uint8_t> bytes;
};

struct State {
  bool server = false;
  int32_t port = -1;
  DebugConnection* connection = nullptr;
  bool connected = false;
  bool paused = false;
  bool breakpointsOff = false;
  bool killRequested = false;
  bool restartPending = false;
  bool stepPending = false;
  int32_t picked = -1;
  std::vector<Message> messages;
  bool overflow = false;
  std::string console;
  bool consoleMade = false;
  std::vector<float> samples;
  double sampleSum = 0;
  int32_t sampleCount = 0;
  std::vector<Deferred> deferred;
};
State s;

// Guards what the debugger thread reads and writes while the main thread waits in a dialog.
MutexSlot s_LockSlot{nullptr};
Mutex* Lock() { return Mutex_GetNamed(s_LockSlot, "DebuggerMutex"); }

CThread s_Thread;
std::atomic<bool> s_ThreadRunning{false};
thread_local bool t_DebuggerThread = false;

bool NewFormat() { return Data_NewFormat(); }

void ProcessServer() {
  if (g_DebugServerSeam && g_DebugServerSeam->process) g_DebugServerSeam->process();
}

void SetConnected(bool connected) {
  s.connected = connected;
  g_VMDebugActive = connected;
  g_DebugConsole->Output(connected ? "Debugger connected\n" : "Debugger disconnected\n");
  if (!connected) {
    g_FrameDisplay.timingWait = true;
    Profiler_SetEnabled(false);
  }
}

double FpsReal() {
  static int32_t id = -2;
  if (id == -2) id = Variable_FindBuiltIn("fps_real");
  RValue v;
  v.v64 = 0;
  v.flags = 0;
  v.kind = RVK_UNDEFINED;
  // Without a display the variable has no service: the sample is 0, not an error.
  const bool suppressed = g_ErrorsSuppressed;
  g_ErrorsSuppressed = true;
  const bool read = id >= 0 && Variable_GetBuiltIn(nullptr, id, ARRAY_INDEX_WHOLE, &v);
  g_ErrorsSuppressed = suppressed;
  g_ErrorOccurred = false;
  if (!read) return 0;
  const double d = RValueKindOf(&v) == RVK_NUMBER ? v.val : 0;
  RValueDestroy(&v);
  return d;
}

void WriteMemory(DebugWriter& w, size_t replySize) {
  const int64_t pools = MemoryManager_PoolBytes();
  int64_t inUse = MemoryManager_TrackedBytes() - pools - (s.consoleMade ? 32768 : 0) - static_cast<int64_t>(replySize);
  if (inUse < 0) inUse = 0;
  w.U32(static_cast<uint32_t>(std::min<int64_t>(inUse, 0xFFFFFFFFll)));
  w.U64(static_cast<uint64_t>(pools));
}

void WriteConsoleText(DebugWriter& w) {
  w.String(s.console.c_str());
  s.console.clear();
}

// The profiler writes its report into a byte buffer of its own.
void WriteProfilerReport(DebugWriter& w) {
  Buffer_Standard report(256, 1, 1);
  Profiler_SendFrames(&report);
  w.Bytes(report.data, static_cast<size_t>(report.position));
}

void StatusUpdate(DebugReader& r, DebugWriter& w, bool* ok) {
  uint32_t echo = 0;
  int32_t flags = 0;
  if (!r.U32(&echo) || !r.S32(&flags)) {
    *ok = false;
    return;
  }
  MutexLock lock(Lock());
  w.U32(s.paused ? 1 : 0);
  w.U32(echo);
  if (NewFormat()) {
    w.U32(static_cast<uint32_t>(s.samples.size()));
    for (float f : s.samples) w.F32(f);
    w.S32(static_cast<int32_t>(g_FrameTiming.fps));
    s.samples.clear();
  } else {
    w.S32(s.sampleCount ? static_cast<int32_t>(s.sampleSum / s.sampleCount) : 0);
    s.sampleSum = 0;
    s.sampleCount = 0;
  }
  WriteMemory(w, w.Size());
  if (NewFormat()) {
    w.U16(static_cast<uint16_t>(s.messages.size()));
    for (const Message& m : s.messages) {
      w.U16(m.kind);
      w.String(m.text.c_str());
    }
    s.messages.clear();
    s.overflow = false;
  }
  WriteConsoleText(w);
  if (!t_DebuggerThread) Profiler_SetEnabled((flags & 1) != 0);
  g_FrameDisplay.timingWait = (flags & 2) == 0;
  WriteProfilerReport(w);
}

void WriteCallStack(DebugWriter& w, const std::vector<VMFrameView>& frames) {
  const VMFrameView& current = frames.front();
  w.U32(static_cast<uint32_t>(current.argc));
  for (int32_t i = 0; i < current.argc && current.args; ++i) DebugWrite_Value(w, current.args[i]);
  const size_t at = w.Placeholder();
  uint32_t n = 0;
  for (size_t i = 1; i < frames.size(); ++i) {
    const VMFrameView& f = frames[i];
    w.U32(static_cast<uint32_t>(f.code));
    w.U32(f.offset);
    w.U32(f.offset);
    DebugWrite_IdOrValue(w, f.self);
    DebugWrite_IdOrValue(w, f.other);
    w.U32(static_cast<uint32_t>(f.argc));
    for (int32_t k = 0; k < f.argc && f.args; ++k) DebugWrite_Value(w, f.args[k]);
    DebugWrite_IdKeyed(w, f.locals, true);
    ++n;
  }
  w.Patch(at, n);
}

void ContainerCounts(DebugWriter& w) {
  for (int32_t kind : {DS_KIND_LIST, DS_KIND_STACK, DS_KIND_MAP, DS_KIND_QUEUE, DS_KIND_PRIORITY, DS_KIND_GRID}) {
    const DsTable* t = Ds_GetTable(kind);
    w.U32(t ? static_cast<uint32_t>(t->length) : 0);
  }
}

void InstanceList(DebugWriter& w, bool entries) {
  const size_t at = w.Placeholder();
  if (!entries) return;
  uint32_t n = 0;
  if (CRoom* room = Room_Current()) {
    for (CInstance* in = room->active.first; in; in = in->roomNext) {
      w.U32(static_cast<uint32_t>(in->id));
      w.U32(static_cast<uint32_t>(in->objectIndex));
      ++n;
    }
  }
  w.Patch(at, n);
}

void FullState(DebugReader& r, DebugWriter& w, bool* ok) {
  int32_t flags = 0;
  if (!r.S32(&flags)) {
    *ok = false;
    return;
  }
  w.U32(s.paused ? 1 : 0);
  if (!s.paused) {
    DebugWrite_Globals(w, (flags & 8) != 0);
    ContainerCounts(w);
    InstanceList(w, (flags & 1) != 0);
    return;
  }
  WriteMemory(w, w.Size());
  const std::vector<VMFrameView> frames = VM_Frames();
  if (!frames.empty()) {
    const VMFrameView& f = frames.front();
    w.U32(static_cast<uint32_t>(f.code));  // the position: code index and offset
    w.U32(f.offset);
    w.U32(f.offset);
    DebugWrite_IdOrValue(w, f.self);
    DebugWrite_IdOrValue(w, f.other);
    DebugWrite_IdKeyed(w, f.locals, (flags & 16) != 0);
    if ((flags & 32) && f.self && f.self->objectKind == OBJECT_KIND_INSTANCE) {
      w.U32(1);
      DebugWrite_Instance(w, static_cast<CInstance*>(f.self));
    } else {
      w.U32(0);
    }
    if (flags & 64) WriteCallStack(w, frames);
    else w.U32(0xFFFFFFFFu);
  } else {
    w.U64(0xFFFFFFFFFFFFFFFFull);
  }
  DebugWrite_Globals(w, (flags & 8) != 0);
  {
    MutexLock lock(Lock());
    WriteConsoleText(w);
  }
  ContainerCounts(w);
  InstanceList(w, (flags & 1) != 0);
  w.U32(0);  // no render state is read here
  w.U32(0);  // nor texture pages and surfaces
  w.U32(0);
  w.String("");
}

// One command of the reply-building group; false when its request does not fit.
bool ReadCommand(uint32_t command, DebugReader& r, DebugWriter& w) {
  bool ok = true;
  switch (command) {
    case 1: StatusUpdate(r, w, &ok); break;
    case 7: ok = DebugCmd_Instances(r, w); break;
    case 8: ok = DebugCmd_Structs(r, w); break;
    case 10: ok = DebugCmd_Watches(r, w); break;
    case 11: FullState(r, w, &ok); break;
    case 12: ok = DebugCmd_Arrays(r, w); break;
    case 13: ok = DebugCmd_Containers(r, w); break;
    case 15: w.U32(static_cast<uint32_t>(s.picked)); break;
    case 16: ok = DebugCmd_Buffers(r, w); break;
    case 17: ok = DebugCmd_SetElement(r, w); break;
    case 18: ok = DebugCmd_Pixels(r, w); break;
    default: g_DebugConsole->Output("Debug_ReadCommand: unknown command %d\n", static_cast<int>(command)); break;
  }
  return ok;
}

// The breakpoint list: each names a code index and an offset that must be an instruction of
// that code's bytecode.
bool Breakpoints(DebugReader& r) {
  uint32_t n = 0;
  if (!r.Count(&n, 12)) return false;
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t code = 0, offset = 0, set = 0;
    std::vector<uint8_t> condition;
    if (!r.U32(&code) || !r.U32(&offset) || !r.U32(&set)) return false;
    if (NewFormat() && !r.Block(&condition)) return false;
    if (!set) {
      VM_ClearBreakpoint(static_cast<int32_t>(code), offset);
      continue;
    }
    VMBuffer* buffer = code <= 0x7FFFFFFFu ? CodeBuffers_ForIndex(static_cast<int32_t>(code)) : nullptr;
    std::string why;
    if (!buffer || !buffer->Prepare(&why) || offset >= static_cast<uint32_t>(buffer->size) || offset % 4 != 0 ||
        buffer->pcToIndex[offset / 4] < 0) {
      g_DebugConsole->Output("Debugger: no instruction at offset %u of code %u, breakpoint refused\n", offset, code);
      continue;
    }
    if (!VM_SetBreakpoint(static_cast<int32_t>(code), offset, condition.data(), condition.size()))
      g_DebugConsole->Output("Debugger: the breakpoint table is full\n");
  }
  return true;
}

void SendKXDebug(DebugConnection* connection, std::vector<uint8_t>* reply) {
  uint32_t size = 0;
  const uint8_t* bytes = DebugInfo_Bytes(&size);
  reply->clear();
  DebugWriter w(reply);
  w.U32(kMagic);
  w.U32(0);
  if (bytes) w.Bytes(bytes, size);
  else w.U32(0);
  w.Patch(4, static_cast<uint32_t>(reply->size()));
  g_DebugConsole->Output("Debug_SendKXDebug: packet size %d\n", static_cast<int>(reply->size()));
  connection->Send(reply->data(), reply->size());
}

bool Answerable(uint32_t command) { return command == 1 || command == 3 || command == 4; }

void Dispatch(DebugConnection* connection, std::vector<uint8_t>* reply, uint32_t command, DebugReader& r) {
  reply->clear();
  DebugWriter w(reply);
  w.U32(kMagic);
  w.U32(0);
  w.U32(command);
  bool answer = false, ok = true;
  switch (command) {
    case 1: case 7: case 8: case 10: case 11: case 12: case 13: case 15: case 16: case 17: case 18:
      ok = ReadCommand(command, r, w);
      answer = true;
      break;
    case 2:
      DebugWrite_GameData(w);
      answer = true;
      break;
    case 3: Debug_SetPaused(true); break;
    case 4: Debug_SetPaused(false); break;
    case 6: {
      uint32_t kind = 0;
      if (!(ok = r.U32(&kind))) break;
      VM_RequestStep(kind > 2 ? 0 : static_cast<int32_t>(kind));
      s.stepPending = true;
      s.paused = false;
      VM_RequestPause(false);
      Profiler_SetPaused(false);
      break;
    }
    case 9: ok = Breakpoints(r); break;
    case 14: {
      s.breakpointsOff = true;
      s.restartPending = true;
      VM_ArmBreakpoints(false);
      Game_RequestRestart();
      if (s.paused) Debug_SetPaused(false);
      break;
    }
    case 19: {
      uint32_t n = 0;
      if (!(ok = r.Count(&n, 4))) break;
      w.U32(n);
      for (uint32_t i = 0; ok && i < n; ++i) {
        uint32_t inner = 0;
        if (!(ok = r.U32(&inner))) break;
        w.U32(inner);
        ok = ReadCommand(inner, r, w);
      }
      answer = true;
      break;
    }
    case 20:
      g_DebugConsole->Output("Got Debugger quit command\n");
      s.killRequested = true;
      break;
    case 21:
      SendKXDebug(connection, reply);
      return;
    default:
      g_DebugConsole->Output("ProcessDebugPacket called with unknown command %d\n", static_cast<int>(command));
      break;
  }
  if (!ok) {
    g_DebugConsole->Output("Debugger: command %u does not fit its packet, closing the connection\n", command);
    connection->Close();
    return;
  }
  if (!answer) return;
  w.Patch(4, static_cast<uint32_t>(reply->size()));
  connection->Send(reply->data(), reply->size());
}

int ThreadMain(CThread* thread) {
  t_DebuggerThread = true;
  while (!thread->m_bStopRequested.load()) {
    ProcessServer();
    Timing_SleepUs(16000, false);
  }
  return 0;
}

void RunDeferred() {
  std::vector<Deferred> waiting;
  {
    MutexLock lock(Lock());
    waiting.swap(s.deferred);
  }
  for (Deferred& d : waiting)
    if (d.connection == s.connection) ProcessDebugPacket(d.connection, d.reply, d.bytes.data(), d.bytes.size());
}

// --- The interpreter's hooks ------------------------------------------------------------

void ServiceFromInterpreter() {
  VM_ArmBreakpoints(false);
  ProcessServer();
  VM_ArmBreakpoints(!s.breakpointsOff);
}

bool PausedLoopHook() { return Debug_PausedLoop(); }

int32_t SourceLine(int32_t code, uint32_t offset) {
  const uint8_t* table = DebugInfo_GetEntry(code);
  if (!table) return -1;
  uint32_t n = 0;
  std::memcpy(&n, table, 4);
  VMPositionPair pair{};
  if (!VM_FindPosition(table, 4 + (n / 2) * 8, static_cast<int32_t>(offset), &pair)) return -1;
  return VM_SourceLineNumber(&pair, DebugInfo_SourceText(code), nullptr);
}

bool ConditionStops(const std::vector<uint8_t>& condition) {
  RValue result;
  result.v64 = 0;
  result.flags = 0;
  result.kind = RVK_UNDEFINED;
  DebugReader r(condition.data(), condition.size());
  const bool read = Debug_EvaluateExpression(r, true, &result);
  bool stop = true;  // a condition that cannot be read or raises stops
  if (read) {
    const uint32_t kind = RValueKindOf(&result);
    if (kind == RVK_NUMBER || kind == RVK_BOOL) stop = result.val > 0.5;
    else if (kind == RVK_INT32) stop = result.v32 > 0;
    else if (kind == RVK_INT64) stop = result.v64 > 0;
  }
  RValueDestroy(&result);
  return stop;
}

const VMDebugHooks kHooks{ServiceFromInterpreter, PausedLoopHook, ConditionStops, SourceLine};

void QueueMessage(const char* text, int32_t kind) { Debug_AddMessage(kind, "%s", text); }

}  // namespace

void Debug_Install() { g_VMDebugHooks = &kHooks; }

bool Debug_CreateServer(const char* address, int32_t port) {
  if (s.server) return true;
  if (!g_DebugServerSeam || !g_DebugServerSeam->open) {
    g_DebugConsole->Output("Debugger: no network layer to listen with\n");
    return false;
  }
  const char* where = address ? address : "127.0.0.1";
  int32_t bound = -1;
  if (!g_DebugServerSeam->open(where, port, &bound)) {
    g_ReleaseConsole->Output("Debugger: cannot listen on %s port %d\n", where, static_cast<int>(port));
    return false;
  }
  s.server = true;
  s.port = bound;
  g_ReleaseConsole->Output("Debugger listening on %s port %d\n", where, static_cast<int>(bound));
  return true;
}

int32_t Debug_ServerPort() { return s.server ? s.port : -1; }
bool Debug_HasServer() { return s.server; }

void Debug_Shutdown() {
  Debug_StopThread();
  if (s.server && g_DebugServerSeam && g_DebugServerSeam->close) g_DebugServerSeam->close();
  DebugHandles_Clear();
  VM_ClearBreakpoints();
  VM_ArmBreakpoints(true);
  VM_ClearStep();
  VM_RequestPause(false);
  g_VMDebugActive = false;
  s = State{};
}

void Debug_Connected(DebugConnection* connection) {
  s.connection = connection;
  SetConnected(true);
}

void Debug_ConnectionLost(DebugConnection* connection) {
  if (connection != s.connection) return;
  {
    MutexLock lock(Lock());
    s.deferred.clear();
  }
  VM_ClearBreakpoints();
  Debug_SetPaused(false);
  SetConnected(false);
  DebugHandles_Clear();
  s.connection = nullptr;
}

void ProcessDebugPacket(DebugConnection* connection, std::vector<uint8_t>* reply, const uint8_t* bytes,
                        size_t length) {
  DebugReader header(bytes, length);
  uint32_t magic = 0, word = 0, total = 0, command = 0;
  header.U32(&magic);
  header.U32(&word);
  header.U32(&total);
  header.U32(&command);
  if (header.Failed() || magic != kMagic || word != kRequestWord || total < kHeaderBytes || total > length ||
      total > kPacketLimit) {
    g_DebugConsole->Output("Debugger: malformed packet of %u bytes, closing the connection\n",
                           static_cast<unsigned>(length));
    connection->Close();
    return;
  }
  if (t_DebuggerThread && !Answerable(command)) {
    MutexLock lock(Lock());
    s.deferred.push_back(Deferred{connection, reply, std::vector<uint8_t>(bytes, bytes + total)});
    return;
  }
  DebugReader r(bytes + kHeaderBytes, total - kHeaderBytes);
  Dispatch(connection, reply, command, r);
}

void Debug_Tick() {
  if (!s.server) return;
  if (!t_DebuggerThread) RunDeferred();
  VM_ArmBreakpoints(false);
  ProcessServer();
  VM_ArmBreakpoints(!s.breakpointsOff);
  if (s.paused) {
    if (g_DebugViewSeam && g_DebugViewSeam->pickInstance) {
      const int32_t picked = g_DebugViewSeam->pickInstance();
      if (picked != -2) s.picked = picked;
    }
  } else {
    MutexLock lock(Lock());
    const double fps = FpsReal();
    if (NewFormat()) {
      if (s.samples.size() < 128) s.samples.push_back(static_cast<float>(fps));
    } else {
      s.sampleSum += fps;
      ++s.sampleCount;
    }
  }
  if (!s.connected && s.killRequested) {
    g_DebugConsole->Output("Killing debug server\n");
    s.killRequested = false;
    if (g_DebugServerSeam && g_DebugServerSeam->close) g_DebugServerSeam->close();
    s.server = false;
    s.port = -1;
  }
}

void Debug_AddMessage(int32_t kind, const char* format, ...) {
  if (!NewFormat() || Data_GetHeader().quiet) return;
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  MutexLock lock(Lock());
  if (s.messages.size() >= kMessageLimit) {
    s.overflow = true;
    return;
  }
  s.messages.push_back(Message{static_cast<uint16_t>(kind), text});
}

void Debug_AppendConsoleText(const char* text) {
  if (!text) return;
  MutexLock lock(Lock());
  s.consoleMade = true;
  const size_t n = std::strlen(text);
  if (s.console.size() + n > kConsoleLimit) return;
  s.console.append(text, n);
}

bool Debug_IsConnected() { return s.connected; }
bool Debug_IsPaused() { return s.paused; }

void Debug_SetPaused(bool paused) {
  MutexLock lock(Lock());
  Profiler_SetPaused(paused);
  s.paused = paused;
  s.stepPending = false;
  VM_ClearStep();
  VM_RequestPause(paused && s.connected);
  if (!paused && g_DebugViewSeam && g_DebugViewSeam->bringToFront) g_DebugViewSeam->bringToFront();
}

bool Debug_PausedLoop() {
  VM_RequestPause(false);
  {
    MutexLock lock(Lock());
    s.paused = true;
    Profiler_SetPaused(true);
  }
  while (s.connected && g_RunnerRunning) {
    if (g_ProcessMessages) g_ProcessMessages();
    RunDeferred();
    ProcessServer();
    if (s.stepPending) {
      s.stepPending = false;
      return true;
    }
    if (!s.paused) break;
    Timing_SleepUs(1000, false);
  }
  return false;
}

void Debug_OnRoomChange() {
  s.restartPending = false;
  if (s.server && s.breakpointsOff) {
    s.breakpointsOff = false;
    VM_ArmBreakpoints(true);
  }
}

bool Debug_RestartPending() { return s.restartPending; }

void Debug_StartThread() {
  Profiler_SetPaused(true);
  if (!s.connected || s_ThreadRunning.load()) return;
  VM_RequestPause(false);
  s_Thread.m_bStopRequested = false;
  s_ThreadRunning = Thread_Start(&s_Thread, ThreadMain, nullptr, "Debugger Thread", 1);
}

void Debug_StopThread() {
  if (!s_ThreadRunning.load()) return;
  s_Thread.m_bStopRequested = true;
  Thread_Join(&s_Thread);
  s_Thread.m_bJoined = false;
  s_ThreadRunning = false;
}

// The game services' message queue.
void Debug_FillGameCores(void (**debugMessage)(const char*, int32_t), bool (**restartFromDebugger)()) {
  *debugMessage = QueueMessage;
  *restartFromDebugger = Debug_RestartPending;
}
