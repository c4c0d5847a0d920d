// The bytecode interpreter: code buffers, instruction decoding with validation before anything
// runs, and the execution loop with its bounded value stack and in-loop call frames.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct RValue;
class KXObjectBase;
class CCode;

// Operand bytes that follow an instruction word carrying bit 30, by data type.
extern const int32_t VMOperandSize[16];

enum VMType : uint8_t {
  VMT_DOUBLE = 0, VMT_FLOAT = 1, VMT_INT = 2, VMT_LONG = 3, VMT_BOOL = 4, VMT_VAR = 5,
  VMT_STRING = 6, VMT_DSTRING = 7, VMT_DELETE = 8, VMT_UNDEF = 9, VMT_ERROR = 15,
};

// Opcode slots (opcode byte AND 31).
enum VMSlot : uint8_t {
  VMS_PUSH = 0, VMS_PUSHLOC = 1, VMS_PUSHGLB = 2, VMS_PUSHBLT = 3, VMS_PUSHI = 4, VMS_POP = 5,
  VMS_DUP = 6, VMS_CONV = 7, VMS_MUL = 8, VMS_DIV = 9, VMS_REM = 10, VMS_MOD = 11, VMS_ADD = 12,
  VMS_SUB = 13, VMS_AND = 14, VMS_OR = 15, VMS_XOR = 16, VMS_NEG = 17, VMS_NOT = 18, VMS_SHL = 19,
  VMS_SHR = 20, VMS_SET = 21, VMS_B = 22, VMS_BT = 23, VMS_BF = 24, VMS_CALL = 25, VMS_PUSHENV = 26,
  VMS_POPENV = 27, VMS_RET = 28, VMS_EXIT = 29, VMS_POPZ = 30, VMS_BREAK = 31,
};

struct VMInstruction {
  uint32_t at = 0;       // byte offset of the word
  uint32_t word = 0;
  uint32_t length = 4;   // word plus operand
  uint8_t opcode = 0;
  uint8_t slot = 0;
  uint8_t type1 = 0;
  uint8_t type2 = 0;
  int16_t low = 0;       // signed bits 0-15
  int32_t branch = 0;    // signed 23-bit word offset (branch forms)
  uint32_t operand = 0;  // first operand word (4-byte operands)
  uint64_t operand64 = 0;
};

// True for the opcode bytes the instruction set defines.
bool VM_IsKnownOpcode(uint8_t opcode);
bool VM_IsBranchSlot(uint8_t slot);  // b, bt, bf, pushenv, popenv
// The instruction at pc; false with a reason when it runs past size or is not an instruction.
bool VM_Decode(const uint8_t* code, uint32_t size, uint32_t pc, VMInstruction* out, std::string* error);

class VMBuffer {
 public:
  VMBuffer(const uint8_t* code, uint32_t size, bool copy);
  virtual ~VMBuffer();
  VMBuffer(const VMBuffer&) = delete;
  VMBuffer& operator=(const VMBuffer&) = delete;

  // Decodes and checks every instruction once (opcodes, operand lengths, branch targets on
  // instruction starts, pop types, break sub-codes). False, with the reason, when refused.
  bool Prepare(std::string* error);
  bool prepared() const { return prepared_; }

  int32_t size = 0;
  int32_t locals = 0;
  int32_t argumentWord = 0;
  int32_t start = 0;  // where the code record's own code begins (a function inside a script)
  const uint8_t* code = nullptr;
  std::vector<VMInstruction> instructions;
  std::vector<int32_t> pcToIndex;  // per 4 bytes plus one; -1 where no instruction starts

 private:
  std::vector<uint8_t> owned_;
  bool prepared_ = false;
  bool refused_ = false;
  std::string refusal_;
};

// Limits: value stack cells across all frames of one run, and nested bytecode calls.
constexpr int32_t VM_STACK_CELL_LIMIT = 65536;
constexpr int32_t VM_CALL_DEPTH_LIMIT = 4096;

// Instructions one VM_Execute may run before it is stopped with a script error; 0: no limit.
// Set by callers that run code they cannot trust to end (the fuzz target).
extern int64_t g_VMStepLimit;
// Array indexes at or above this are refused with a script error before an array grows to
// them; 0: no limit. Set alongside the step limit by callers that run untrusted code.
extern int32_t g_VMIndexLimit;
// Texts longer than this (bytes) that concatenation or repetition would build are refused with
// a script error; 0: only the representable limit applies. Set alongside the step limit.
extern int32_t g_VMTextLimit;

// Unresolved references of the -9 and -10 instance kinds read as undefined and their stores
// are dropped, without a report ("VMBadRefsIgnore"; off by default).
extern bool g_VMBadRefsIgnore;

// Ties bytecode to code records and scripts: the buffer of a code record, the strings of the
// data file's string table (type 6 operands). Installed by whoever loads bytecode.
using VMCodeBufferFn = VMBuffer* (*)(CCode* code);
using VMStringFn = const char* (*)(uint32_t index, bool* exists);
extern VMCodeBufferFn g_VMCodeBuffer;
extern VMStringFn g_VMString;
// Calls extension function index (call operands from 500000 up) with the arguments; result
// (undefined on entry) takes its answer. False when no such function exists. Installed by
// whoever loads extensions; null: none.
using VMExtensionCallFn = bool (*)(int32_t index, KXObjectBase* self, KXObjectBase* other, int argc, RValue* args,
                                   RValue* result);
extern VMExtensionCallFn g_VMCallExtension;

// Runs buffer from start with self, other and argc arguments (copied in and back out); result
// takes the top value left on the stack (undefined when none). Malformed code is raised as a
// script error before it runs; faults while it runs are raised through Error_Raise or thrown
// as script exceptions.
void VM_Execute(VMBuffer* buffer, int32_t start, KXObjectBase* self, KXObjectBase* other, RValue* result,
                KXObjectBase* locals, int argc, RValue* args);

// Runs a code record's bytecode (found through g_VMCodeBuffer) from its start.
void VM_ExecuteCode(CCode* code, KXObjectBase* self, KXObjectBase* other, RValue* result, int argc, RValue* args);

// The running frame, for error reports: its code record (null for a bare buffer), name and the
// byte offset of the instruction being executed. False while no bytecode runs.
bool VM_CurrentFrame(CCode** code, const char** name, int32_t* pc);

// The try/catch/finally protocol of interpreted code, called by the @@try_hook@@,
// @@try_unhook@@, @@finish_catch@@ and @@finish_finally@@ intrinsics from the running frame.
// Handler offsets are byte offsets into the frame's code (-1: none).
void VM_TryHook(int32_t catchPc, int32_t finallyPc);
void VM_TryUnhook();
void VM_FinishCatch();
// After a finally block that was entered by unwinding, the exception goes on outwards.
void VM_FinishFinally();
// True when a try block of any running frame still has a handler to enter.
bool VM_HasTryHandler();
// The four intrinsics over them, for the built-in table.
void F_TryHook(RValue& result, KXObjectBase* self, KXObjectBase* other, int argc, RValue* args);
void F_TryUnhook(RValue& result, KXObjectBase* self, KXObjectBase* other, int argc, RValue* args);
void F_FinishCatch(RValue& result, KXObjectBase* self, KXObjectBase* other, int argc, RValue* args);
void F_FinishFinally(RValue& result, KXObjectBase* self, KXObjectBase* other, int argc, RValue* args);

// The scope a method of a bytecode script made right now captures: the locals of the
// interpreted frame that is calling a built-in directly (null otherwise, and for a frame
// without locals). From then on the locals outlive their frame (the collector frees them) and
// hold the frame's arguments as they are now, which the method's code reads one scope up.
bool VM_ScopeCaptureActive();
KXObjectBase* VM_CaptureScope();
// Built-in calls that compiled code makes capture nothing while one of these lives.
class VMNoScopeCapture {
 public:
  VMNoScopeCapture();
  ~VMNoScopeCapture();
  VMNoScopeCapture(const VMNoScopeCapture&) = delete;
  VMNoScopeCapture& operator=(const VMNoScopeCapture&) = delete;

 private:
  void* saved_;
  size_t frame_;
};

// Installs the interpreter where the runtime asks for it (method values holding a bytecode
// script, script throws that a try block can take).
void VM_Init();
