// The interpreter's side of the remote debugger: breakpoints named by code index and byte
// offset, step and pause requests checked before each instruction, and the hooks through
// which a stop hands control to the debugger. Nothing here runs while no debugger is active.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class KXObjectBase;
struct RValue;

constexpr int32_t VM_BREAKPOINT_CAPACITY = 255;

struct VMBreakpoint {
  int32_t code = -1;       // code index
  uint32_t offset = 0;     // byte offset of the instruction in that code's bytecode
  std::vector<uint8_t> condition;  // serialised condition; empty: unconditional
};

// What the debugger lends the interpreter; null while none is installed.
struct VMDebugHooks {
  // Services the connection from inside a long run (every 20000 instructions, at most every
  // half second).
  void (*service)();
  // Holds the game at a stop until it resumes; true when a step was asked for.
  bool (*pausedLoop)();
  // True when the breakpoint's condition asks to stop (a condition that raises stops too).
  bool (*conditionStops)(const std::vector<uint8_t>& condition);
  // The source line of an offset in a code's bytecode, -1 when unknown.
  int32_t (*sourceLine)(int32_t code, uint32_t offset);
};
extern const VMDebugHooks* g_VMDebugHooks;

// True while a debugger is connected: the interpreter then checks breakpoints, steps and
// pause requests before each instruction.
extern bool g_VMDebugActive;

// Adds or replaces the breakpoint at (code, offset); false when the table is full.
bool VM_SetBreakpoint(int32_t code, uint32_t offset, const uint8_t* condition, size_t conditionLength);
// False when there was none there.
bool VM_ClearBreakpoint(int32_t code, uint32_t offset);
void VM_ClearBreakpoints();
const std::vector<VMBreakpoint>& VM_Breakpoints();
// Disarmed breakpoints stop nothing (while the debugger services its connection, and after a
// restart until the next room change).
void VM_ArmBreakpoints(bool armed);
bool VM_BreakpointsArmed();

// Step kinds: 0 into (any new line), 1 over (a new line at the same depth or outside),
// 2 out (a new line outside the frame the step began in).
constexpr int32_t VM_STEP_NONE = -1;
struct VMStepRequest {
  int32_t kind = VM_STEP_NONE;
  int32_t line = -1;      // the line the step began on (-1: none known)
  int32_t code = -1;      // the code running when it began (-1: no bytecode ran)
  uint32_t offset = 0;
  int32_t depth = 0;      // interpreter frames over all runs when it began
};
// Records the step from the position now running (none when no bytecode runs).
void VM_RequestStep(int32_t kind);
void VM_ClearStep();
const VMStepRequest& VM_StepState();
// A pause asked for while bytecode runs stops it before its next instruction.
void VM_RequestPause(bool pause);

// Interpreter frames over every active run (0 while no bytecode runs).
int32_t VM_CallDepth();

// One interpreter frame as the debugger shows it, innermost first.
struct VMFrameView {
  int32_t code = -1;        // code index, -1 for a bare buffer
  const char* name = "";
  uint32_t offset = 0;      // the instruction running (the current frame) or the call
  KXObjectBase* self = nullptr;
  KXObjectBase* other = nullptr;
  KXObjectBase* locals = nullptr;
  int32_t argc = 0;
  const RValue* args = nullptr;
};
std::vector<VMFrameView> VM_Frames();

// Breakpoints, steps and pauses are not looked at while this lives (the debugger's own
// evaluation of watches and conditions).
class VMDebugQuiet {
 public:
  VMDebugQuiet();
  ~VMDebugQuiet();
  VMDebugQuiet(const VMDebugQuiet&) = delete;
  VMDebugQuiet& operator=(const VMDebugQuiet&) = delete;

 private:
  bool saved_;
};
