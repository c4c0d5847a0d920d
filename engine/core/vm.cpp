// The bytecode execution loop. Cells are typed slots of one bounded stack; calls between
// bytecode scripts push frames inside the loop, so recursion never deepens the native stack.
#include "engine/core/vm.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

#include "engine/core/args.h"
#include "engine/core/array.h"
#include "engine/core/builtins.h"
#include "engine/core/code.h"
#include "engine/core/convert.h"
#include "engine/core/error.h"
#include "engine/core/exception.h"
#include "engine/core/builtin_variables.h"
#include "engine/core/gc.h"
#include "engine/core/global_variables.h"
#include "engine/core/instance_seam.h"
#include "engine/core/js_number.h"
#include "engine/core/js_object.h"
#include "engine/core/js_value.h"
#include "engine/core/object.h"
#include "engine/core/ref_string.h"
#include "engine/core/rvalue.h"
#include "engine/core/script.h"
#include "engine/core/script_ref.h"
#include "engine/core/var_names.h"
#include "engine/core/variables.h"
#include "engine/core/vm_call.h"
#include "engine/core/vm_debug.h"
#include "engine/core/with_iter.h"
#include "engine/platform/console.h"
#include "engine/platform/runner_options.h"
#include "engine/platform/timing.h"

VMCodeBufferFn g_VMCodeBuffer = nullptr;
VMStringFn g_VMString = nullptr;
VMExtensionCallFn g_VMCallExtension = nullptr;
int64_t g_VMStepLimit = 0;
int32_t g_VMIndexLimit = 0;
int32_t g_VMTextLimit = 0;
bool g_VMBadRefsIgnore = false;

namespace {

struct Cell {
  uint8_t type = VMT_INT;  // VMT_DOUBLE ... VMT_STRING
  // A pointer value made here names an array element by array (arr) and index, so it stays
  // right when the array grows or moves before the pointer is used; -1 for every other cell.
  int32_t elem = -1;
  union {
    double d;
    float f;
    int32_t i;
    int64_t l;
    RefString* s;
    RefDynamicArrayOfRValue* arr;  // element pointers (type VMT_VAR, elem >= 0)
  };
  RValue v;  // type VMT_VAR only
  Cell() : l(0) { v.kind = RVK_UNDEFINED; v.flags = 0; v.v64 = 0; }
};
static_assert(sizeof(Cell) == 32, "cells stay small: the loop copies them all the time");

// The array of an element pointer cell, null for any other cell.
RefDynamicArrayOfRValue* ElementArray(const Cell& c) {
  return c.type == VMT_VAR && c.elem >= 0 && RValueKindOf(&c.v) == RVK_PTR ? c.arr : nullptr;
}

void ReleaseCell(Cell* c) {
  if (c->type == VMT_VAR) {
    RValueDestroy(&c->v);
    c->v.kind = RVK_UNDEFINED;
  } else if (c->type == VMT_STRING && c->s) {
    RefString_Release(c->s);
    c->s = nullptr;
  }
}

// One open try block: where its handlers are and what to put back when one is entered.
struct TryRecord {
  KXObjectBase* self = nullptr;
  KXObjectBase* other = nullptr;
  size_t stackHeight = 0;  // cells on the stack at the try
  size_t withCount = 0;    // with-blocks open at the try
  int32_t catchPc = -1;    // -1: none, or already entered
  int32_t finallyPc = -1;  // -1: none, or already entered
  bool Usable() const { return catchPc >= 0 || finallyPc >= 0; }
};

struct Frame {
  VMBuffer* buffer = nullptr;
  CCode* code = nullptr;
  uint32_t current = 0;  // offset of the instruction being executed
  const char* name = "";
  uint32_t pc = 0;
  size_t argsBase = 0;  // first argument cell in the args store
  int32_t argc = 0;
  size_t stackBase = 0;  // stack height when the frame began (above its arguments)
  KXObjectBase* self = nullptr;
  KXObjectBase* other = nullptr;
  KXObjectBase* locals = nullptr;
  bool localsOwned = false;  // made for this frame: freed when it ends
  const CodeProfileHooks* profile = nullptr;  // the profiler that saw the frame begin
  // A constructor runs with its own prototype object in place of self's: put back at the end.
  KXObjectBase* prototypeOf = nullptr;
  KXObjectBase* savedPrototype = nullptr;
  std::vector<WithIterator> withs;  // open with-blocks, innermost last
  std::vector<TryRecord> tries;  // open try blocks, newest last
};

void CloseWithsTo(Frame* f, size_t count) {
  while (f->withs.size() > count) {
    WithIterator_Free(&f->withs.back());
    f->withs.pop_back();
  }
}

void CloseWiths(Frame* f) { CloseWithsTo(f, 0); }

// A frame's own locals die with it; a local named "dispose" is no dispose method of theirs.
void FreeLocals(KXObjectBase* locals) {
  locals->objFlags |= OBJFLAG_DISPOSE_MEMBER_CALLED;
  GC_FreeObject(locals, false);
}

// What a frame holds beyond its cells: with-blocks, its own locals, its profiler region.
void EndFrame(Frame* f) {
  CloseWiths(f);
  if (f->localsOwned && f->locals) FreeLocals(f->locals);
  f->locals = nullptr;
  f->localsOwned = false;
  if (f->profile) f->profile->end();
  f->profile = nullptr;
  if (KXObjectBase* o = f->prototypeOf) {
    o->prototype = f->savedPrototype;
    if (o->prototype) GC_WriteBarrier(o, o->prototype);
    f->prototypeOf = nullptr;
  }
}

Cell UndefinedCellRaw() {
  Cell c;
  c.type = VMT_VAR;
  return c;
}

struct Context;
Context* s_Innermost = nullptr;
// The interpreted frame that is calling a built-in directly (its context and frame number):
// the scope a method made by that built-in captures.
Context* s_CaptureContext = nullptr;
size_t s_CaptureFrame = 0;
uint32_t s_BranchCount = 0;

// The array state of nested array writes: the array being written through, one saved
// reference, and the owner id setowner gave.
RefDynamicArrayOfRValue* s_CurrentArray = nullptr;
RefDynamicArrayOfRValue* s_SavedArray = nullptr;
int64_t s_ArrayOwner = 0;

// The exception being unwound towards a try block's handler, until a catch finishes with it.
RValue s_Pending{};
bool s_PendingSet = false;

void ClearPending() {
  if (s_PendingSet) RValueDestroy(&s_Pending);
  s_PendingSet = false;
  g_ExceptionUnwinding = false;
}

struct Context {
  std::vector<Cell> stack;
  // Built-in variable ids looked up once per run (-2: not yet).
  int32_t argumentId = -2;
  int32_t relativeId = -2;
  std::vector<RValue> args;  // arguments of every frame, innermost last
  std::vector<Frame> frames;
  Context* previous = nullptr;

  Context() : previous(s_Innermost) { s_Innermost = this; }
  ~Context() {
    // Innermost first: frames put back what they changed in the order they changed it.
    for (auto it = frames.rbegin(); it != frames.rend(); ++it) EndFrame(&*it);
    for (Cell& c : stack) ReleaseCell(&c);
    for (RValue& a : args) RValueDestroy(&a);
    s_Innermost = previous;
  }
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  Frame& top() { return frames.back(); }

  void Push(const Cell& c) {
    if (stack.size() >= static_cast<size_t>(VM_STACK_CELL_LIMIT)) {
      Cell copy = c;
      ReleaseCell(&copy);
      Error_Raise("Stack overflow: more than %d cells on the interpreter stack", VM_STACK_CELL_LIMIT);
      return;
    }
    stack.push_back(c);
  }
  Cell Pop() {
    if (stack.size() <= top().stackBase) {
      Error_Raise("Stack underflow in %s at %u", top().name, top().pc);
      return UndefinedCellRaw();
    }
    Cell c = stack.back();
    stack.pop_back();
    return c;
  }
  Cell& Top(size_t depth = 0) {
    if (stack.size() <= top().stackBase + depth) {
      Error_Raise("Stack underflow in %s at %u", top().name, top().pc);
      static Cell spare;
      spare = UndefinedCellRaw();
      return spare;
    }
    return stack[stack.size() - 1 - depth];
  }
};

// Owns a cell popped off the stack until it is released or handed on.
struct Held {
  Cell c;
  explicit Held(const Cell& cell) : c(cell) {}
  ~Held() { ReleaseCell(&c); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  Cell take() {
    Cell out = c;
    c.type = VMT_INT;
    return out;
  }
};

Cell IntCell(int32_t i) { Cell c; c.type = VMT_INT; c.i = i; return c; }
Cell BoolCell(bool b) { Cell c; c.type = VMT_BOOL; c.i = b ? 1 : 0; return c; }
Cell DoubleCell(double d) { Cell c; c.type = VMT_DOUBLE; c.d = d; return c; }
Cell LongCell(int64_t l) { Cell c; c.type = VMT_LONG; c.l = l; return c; }
Cell ValueCell(const RValue& v) { Cell c; c.type = VMT_VAR; c.v = v; return c; }  // takes v's reference
Cell UndefinedCell() { Cell c; c.type = VMT_VAR; c.v.kind = RVK_UNDEFINED; return c; }

// A number the operators work on: the raw cell, or a value cell by the kind it holds.
struct Num {
  char t;  // 'd' double, 'i' int32, 'l' int64, 'b' bool, 's' string
  double d = 0;
  int64_t l = 0;
  RefString* s = nullptr;
};

const char* OpName(uint8_t slot) {
  switch (slot) {
    case VMS_ADD: return "DoAdd";
    case VMS_SUB: return "DoSub";
    case VMS_MUL: return "DoMul";
    case VMS_DIV: return "DoDiv";
    case VMS_REM: return "DoRem";
    case VMS_MOD: return "DoMod";
    case VMS_AND: return "DoAnd";
    case VMS_OR: return "DoOr";
    case VMS_XOR: return "DoXor";
    case VMS_SHL: return "DoShl";
    case VMS_SHR: return "DoShr";
    case VMS_SET: return "DoSet";
    case VMS_NEG: return "DoNeg";
    case VMS_NOT: return "DoNot";
    default: return "DoConv";
  }
}

Num ToNum(const Cell& c, uint8_t slot, int side) {
  Num n{};
  switch (c.type) {
    case VMT_DOUBLE: n.t = 'd'; n.d = c.d; return n;
    case VMT_FLOAT: n.t = 'd'; n.d = c.f; return n;
    case VMT_INT: n.t = 'i'; n.l = c.i; return n;
    case VMT_LONG: n.t = 'l'; n.l = c.l; return n;
    case VMT_BOOL: n.t = 'b'; n.l = c.i; return n;
    case VMT_STRING: n.t = 's'; n.s = c.s; return n;
    default: break;
  }
  switch (RValueKindOf(&c.v)) {
    case RVK_NUMBER: case RVK_BOOL: n.t = 'd'; n.d = c.v.val; return n;
    case RVK_STRING: n.t = 's'; n.s = c.v.pRefString; return n;
    case RVK_INT32: n.t = 'i'; n.l = c.v.v32; return n;
    case RVK_INT64: n.t = 'l'; n.l = c.v.v64; return n;
    case RVK_ARRAY: Error_Raise("%s :%d: illegal array use", OpName(slot), side); break;
    case RVK_PTR: Error_Raise("%s :%d: illegal pointer use", OpName(slot), side); break;
    case RVK_UNDEFINED: Error_Raise("%s :%d: undefined value", OpName(slot), side); break;
    default: Error_Raise("%s :%d: Malformed variable", OpName(slot), side); break;
  }
  n.t = 'd';
  return n;
}

const char* Text(const RefString* s) { return s && s->text ? s->text : ""; }

// A string read as a number, retrying after "ref ".
bool TextToDouble(const RefString* s, double* out) {
  const char* t = Text(s);
  char* end = nullptr;
  double d = std::strtod(t, &end);
  if (end == t && std::strncmp(t, "ref ", 4) == 0) d = std::strtod(t + 4, &end), t += 4;
  if (end == t) return false;
  *out = d;
  return true;
}

bool TextToInt64(const RefString* s, int64_t* out) {
  const char* t = Text(s);
  char* end = nullptr;
  long long v = std::strtoll(t, &end, 10);
  if (end == t && std::strncmp(t, "ref ", 4) == 0) v = std::strtoll(t + 4, &end, 10), t += 4;
  if (end == t) return false;
  *out = v;
  return true;
}

double StringNumber(const RefString* s, uint8_t slot) {
  double d = 0;
  if (!TextToDouble(s, &d)) {
    Error_Raise("unable to convert string \"%s\" to float", Text(s));
    Error_Raise("%s :: Execution Engine - Cannot operate on string type", OpName(slot));
  }
  return d;
}

// A double truncated towards zero; 0 for NaN and for values outside int64.
int64_t TruncToInt64(double d) {
  if (!(d == d) || d >= 9.2233720368547758e18 || d <= -9.2233720368547758e18) return 0;
  return static_cast<int64_t>(d);
}

// Whether an instruction may build a text of that many bytes; false after the report.
bool TextFits(size_t bytes) {
  if (g_VMTextLimit <= 0 || bytes <= static_cast<size_t>(g_VMTextLimit)) return true;
  Error_Raise("String of %zu bytes is past the limit of %d", bytes, g_VMTextLimit);
  return false;
}

// Wrapping integer arithmetic without undefined behaviour.
int64_t WrapAdd(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b)); }
int64_t WrapSub(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b)); }
int64_t WrapMul(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b)); }
int32_t Wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// Quotient and remainder that treat the most negative value by -1 as wrapping, not a trap, and
// give 0 for a zero divisor (reached only when the error report returned instead of throwing).
int64_t SafeDiv(int64_t a, int64_t b) { return b == 0 ? 0 : (b == -1) ? WrapSub(0, a) : a / b; }
int64_t SafeRem(int64_t a, int64_t b) { return b == 0 || b == -1 ? 0 : a % b; }

Cell StringCell(RefString* s) {  // takes the reference
  Cell c;
  c.type = VMT_STRING;
  c.s = s;
  return c;
}

// Converts a raw result cell into a value cell.
Cell AsValue(const Cell& c) {
  RValue v;
  v.flags = 0;
  switch (c.type) {
    case VMT_DOUBLE: RValueFromReal(&v, c.d); break;
    case VMT_FLOAT: RValueFromReal(&v, c.f); break;
    case VMT_INT: v.kind = RVK_INT32; v.v64 = 0; v.v32 = c.i; break;
    case VMT_LONG: v.kind = RVK_INT64; v.v64 = c.l; break;
    case VMT_BOOL: RValueFromBool(&v, c.i != 0); break;
    case VMT_STRING:
      v.kind = RVK_STRING;
      v.pRefString = c.s;
      if (!c.s) RValueInitString(&v, "");
      break;
    default: return c;
  }
  return ValueCell(v);
}

Cell Binary(uint8_t slot, const VMInstruction& in, const Cell& left, const Cell& right) {
  const bool anyVar = left.type == VMT_VAR || right.type == VMT_VAR;
  Num a = ToNum(left, slot, 2);
  Num b = ToNum(right, slot, 1);
  Cell out;
  // String concatenation and repetition.
  if (slot == VMS_ADD && a.t == 's' && b.t == 's') {
    const size_t la = std::strlen(Text(a.s)), lb = std::strlen(Text(b.s));
    if (!TextFits(la + lb)) return StringCell(nullptr);
    std::string s;
    s.reserve(la + lb);
    s.append(Text(a.s), la).append(Text(b.s), lb);
    out = StringCell(RefString_Create(s.c_str()));
    return anyVar ? AsValue(out) : out;
  }
  if (slot == VMS_MUL && b.t == 's' && (a.t == 'd' || a.t == 'i')) {
    int64_t count = a.t == 'd' ? static_cast<int64_t>(Wrap32(TruncToInt64(a.d))) : a.l;
    const size_t len = std::strlen(Text(b.s));
    if (count > 0 && len > 0 && static_cast<uint64_t>(count) > (0x7FFFFFF0u / len)) {
      Error_Raise("DoMul :: string repeated %" PRId64 " times is too long", count);
      count = 0;
    }
    if (count > 0 && !TextFits(static_cast<size_t>(count) * len)) count = 0;
    std::string s;
    if (count > 0) s.reserve(static_cast<size_t>(count) * len);
    for (int64_t k = 0; k < count; ++k) s.append(Text(b.s), len);
    out = StringCell(RefString_Create(s.c_str()));
    return anyVar ? AsValue(out) : out;
  }
  if (a.t == 's' || b.t == 's') {
    if (slot == VMS_ADD && a.t != 's' && b.t == 's') {
      if (a.t == 'd') {
        double d = 0;
        if (!TextToDouble(b.s, &d)) Error_Raise("unable to convert string \"%s\" to float", Text(b.s));
        b.t = 'd';
        b.d = static_cast<double>(Wrap32(TruncToInt64(d)));
      } else {
        int64_t l = 0;
        if (!TextToInt64(b.s, &l)) Error_Raise("unable to convert string \"%s\" to int64", Text(b.s));
        b.t = a.t == 'l' ? 'l' : 'i';
        b.l = a.t == 'l' ? l : Wrap32(l);
      }
    } else if (slot == VMS_ADD || slot == VMS_MUL) {
      Error_Raise("%s :: Execution Error", OpName(slot));
      return IntCell(0);
    } else {
      if (a.t == 's') { a.d = StringNumber(a.s, slot); a.t = 'd'; }
      if (b.t == 's') { b.d = StringNumber(b.s, slot); b.t = 'd'; }
    }
  }
  const bool logical = (slot == VMS_AND || slot == VMS_OR || slot == VMS_XOR) && a.t == 'b' && b.t == 'b';
  if (logical) {
    bool r = slot == VMS_AND ? (a.l && b.l) : slot == VMS_OR ? (a.l || b.l) : ((a.l != 0) != (b.l != 0));
    out = BoolCell(r);
    return anyVar ? AsValue(out) : out;
  }
  if (a.t == 'b') { a.t = 'd'; a.d = static_cast<double>(a.l); }
  if (b.t == 'b') { b.t = 'd'; b.d = static_cast<double>(b.l); }
  const bool isDouble = a.t == 'd' || b.t == 'd';
  const bool isLong = !isDouble && (a.t == 'l' || b.t == 'l');
  if (isDouble) {
    const double x = a.t == 'd' ? a.d : static_cast<double>(a.l);
    const double y = b.t == 'd' ? b.d : static_cast<double>(b.l);
    auto toL = [](double v) -> int64_t {
      if (!(v == v) || v >= 9.2233720368547758e18 || v <= -9.2233720368547758e18) return 0;
      return static_cast<int64_t>(v);
    };
    double r = 0;
    switch (slot) {
      case VMS_ADD: r = x + y; break;
      case VMS_SUB: r = x - y; break;
      case VMS_MUL: r = x * y; break;
      case VMS_DIV: r = x / y; break;
      case VMS_REM: {
        const int64_t d = toL(y);
        if (Wrap32(std::fabs(y) < 2147483648.0 ? static_cast<int64_t>(std::fabs(y)) : 1) == 0 || d == 0)
          Error_Raise("DoRem :: Divide by zero");
        r = static_cast<double>(SafeDiv(toL(x), d));
        break;
      }
      case VMS_MOD:
        if (std::fabs(y) < 1e-10) Error_Raise("DoMod :: Divide by zero");
        r = std::fmod(x, y);
        break;
      case VMS_AND: r = static_cast<double>(toL(x) & toL(y)); break;
      case VMS_OR: r = static_cast<double>(toL(x) | toL(y)); break;
      case VMS_XOR: r = static_cast<double>(toL(x) ^ toL(y)); break;
      case VMS_SHL: r = static_cast<double>(static_cast<int64_t>(static_cast<uint64_t>(toL(x)) << (toL(y) & 63))); break;
      case VMS_SHR: {
        int64_t v = toL(x) >> (toL(y) & 63);
        if (in.word & 0x8000) v &= INT64_MAX;
        r = static_cast<double>(static_cast<uint64_t>(v));
        break;
      }
      default: Error_Raise("%s :: Execution Error", OpName(slot)); break;
    }
    out = DoubleCell(r);
  } else {
    const int64_t x = a.l, y = b.l;
    int64_t r = 0;
    switch (slot) {
      case VMS_ADD: r = WrapAdd(x, y); break;
      case VMS_SUB: r = WrapSub(x, y); break;
      case VMS_MUL: r = WrapMul(x, y); break;
      case VMS_DIV:
        if (y == 0) Error_Raise("DoDiv :: Divide by zero");
        r = isLong ? SafeDiv(x, y) : Wrap32(SafeDiv(x, y));
        break;
      case VMS_REM:
        if (y == 0) Error_Raise("DoRem :: Divide by zero");
        r = SafeDiv(x, y);
        break;
      case VMS_MOD:
        if (y == 0) Error_Raise("DoMod :: Divide by zero");
        r = SafeRem(x, y);
        break;
      case VMS_AND: r = x & y; break;
      case VMS_OR: r = x | y; break;
      case VMS_XOR: r = x ^ y; break;
      case VMS_SHL:
        r = isLong ? static_cast<int64_t>(static_cast<uint64_t>(x) << (y & 63))
                   : Wrap32(static_cast<int64_t>(static_cast<uint32_t>(x) << (y & 31)));
        break;
      case VMS_SHR:
        r = isLong ? (x >> (y & 63)) : (static_cast<int32_t>(x) >> (y & 31));
        if (in.word & 0x8000) r &= isLong ? INT64_MAX : INT32_MAX;
        break;
      default: Error_Raise("%s :: Execution Error", OpName(slot)); break;
    }
    out = isLong ? LongCell(r) : IntCell(Wrap32(r));
  }
  return anyVar ? AsValue(out) : out;
}

constexpr double kEpsilon = 1e-05;

// How a value cell takes part in a typed comparison besides numbers and strings: 'a' array,
// 'r' reference (pointer or struct), 'u' undefined, 'n' anything else.
char SetClass(const Cell& c) {
  if (c.type != VMT_VAR) return 'n';
  switch (RValueKindOf(&c.v)) {
    case RVK_ARRAY: return 'a';
    case RVK_PTR: case RVK_STRUCT: return 'r';
    case RVK_UNDEFINED: return 'u';
    default: return 'n';
  }
}

bool OrderAnswer(int kind, int order) {
  switch (kind) {
    case 1: return order < 0;
    case 2: return order <= 0;
    case 3: return order == 0;
    case 4: return order != 0;
    case 5: return order >= 0;
    default: return order > 0;
  }
}

// A string compared with a number of another type reads as that type; a text that is no
// number reads as 0, reported only for the ordering kinds.
void TextAgainst(Num* text, char other, bool report) {
  const char* t = Text(text->s);
  if (other == 'd') {
    double d = 0;
    if (!TextToDouble(text->s, &d) && report) Error_Raise("unable to convert string \"%s\" to float", t);
    text->t = 'd';
    text->d = d;
  } else if (other == 'b') {
    double d = 0;
    bool b = false;
    if (TextToDouble(text->s, &d)) b = d > 0.5;
    else if (strcasecmp(t, "true") == 0) b = true;
    else if (strcasecmp(t, "false") != 0 && report) Error_Raise("unable to convert string \"%s\" to bool", t);
    text->t = 'b';
    text->l = b ? 1 : 0;
  } else {
    int64_t l = 0;
    if (!TextToInt64(text->s, &l) && report) Error_Raise("unable to convert string \"%s\" to int64", t);
    text->t = 'l';
    text->l = l;
  }
}

bool Compare(int kind, const Cell& left, const Cell& right) {
  if (kind < 1 || kind > 6) {
    Error_Raise("DoSet :: comparison kind %d is not supported", kind);
    return false;
  }
  const bool equality = kind == 3 || kind == 4;
  const char ca = SetClass(left), cb = SetClass(right);
  if (ca == 'a' || cb == 'a') {
    // Arrays compare only as references, for equality, with arrays or undefined.
    const bool allowed = equality && (ca == 'a' || ca == 'u') && (cb == 'a' || cb == 'u');
    if (!allowed) {
      Error_Raise("DoSet :%d: illegal array use", ca == 'a' ? 2 : 1);
      return false;
    }
  }
  if (ca != 'n' || cb != 'n') {
    if (ca == 'u' && cb == 'u') return OrderAnswer(kind, 0);
    if (ca != 'n' && cb != 'n' && ca != 'u' && cb != 'u') {
      const auto x = reinterpret_cast<uintptr_t>(left.v.ptr), y = reinterpret_cast<uintptr_t>(right.v.ptr);
      return OrderAnswer(kind, x < y ? -1 : x > y ? 1 : 0);
    }
    return kind == 4;  // any other pair: only "not equal" holds
  }
  Num a = ToNum(left, VMS_SET, 2);
  Num b = ToNum(right, VMS_SET, 1);
  if (a.t == 's' && b.t == 's') {
    const int c = std::strcmp(Text(a.s), Text(b.s));  // bytes compare unsigned
    return OrderAnswer(kind, c < 0 ? -1 : c > 0 ? 1 : 0);
  }
  if (a.t == 's') TextAgainst(&a, b.t, !equality);
  if (b.t == 's') TextAgainst(&b, a.t, !equality);
  if (a.t == 'd' || b.t == 'd') {
    const double x = a.t == 'd' ? a.d : static_cast<double>(a.l);
    const double y = b.t == 'd' ? b.d : static_cast<double>(b.l);
    double d = x - y;
    if (std::isnan(x) && std::isnan(y)) d = 2 * kEpsilon;
    else if (std::isnan(d) && std::isinf(x) && std::isinf(y)) d = 0;
    switch (kind) {
      case 1: return d < -kEpsilon;
      case 2: return d <= kEpsilon;
      case 3: return d >= -kEpsilon && d <= kEpsilon;
      case 4: return !(d >= -kEpsilon && d <= kEpsilon);
      case 5: return d >= -kEpsilon;
      default: return d > kEpsilon;
    }
  }
  return OrderAnswer(kind, a.l < b.l ? -1 : a.l > b.l ? 1 : 0);
}

// conv: the cell from type2 (source) to type1 (destination).
Cell Convert(const Cell& src, uint8_t to) {
  if (src.type == VMT_VAR && RValueKindOf(&src.v) == RVK_UNSET) Error_Raise("DoConv :1: Could not find variable");
  if (src.type == VMT_VAR && RValueKindOf(&src.v) != RVK_INT32 &&
      (to == VMT_VAR || (to == VMT_BOOL && (RValueKindOf(&src.v) == RVK_UNDEFINED || RValueKindOf(&src.v) == RVK_NULL)))) {
    // A value stays the value it is (references, structs, arrays too); undefined and null
    // are false.
    if (to == VMT_BOOL) return BoolCell(false);
    Cell c = UndefinedCellRaw();
    RValueCopyInit(&c.v, &src.v);
    c.elem = src.elem;
    c.arr = src.arr;
    return c;
  }
  if (src.type == VMT_VAR && (RValueKindOf(&src.v) == RVK_UNDEFINED || RValueKindOf(&src.v) == RVK_NULL)) {
    Error_Raise("DoConv :1: illegal undefined/null use");
    return IntCell(0);
  }
  Num n = ToNum(src, VMS_CONV, 1);
  char buf[64];
  switch (to) {
    case VMT_DOUBLE: case VMT_FLOAT: {
      double d = n.t == 'd' ? n.d : static_cast<double>(n.l);
      if (n.t == 's') {
        d = 0;
        if (!TextToDouble(n.s, &d)) Error_Raise("unable to convert string \"%s\" to float", Text(n.s));
      }
      if (to == VMT_FLOAT) { Cell c; c.type = VMT_FLOAT; c.f = static_cast<float>(d); return c; }
      return DoubleCell(d);
    }
    case VMT_INT: case VMT_LONG: {
      int64_t l = n.l;
      if (n.t == 'd') l = (n.d == n.d && std::fabs(n.d) < 9.2e18) ? static_cast<int64_t>(n.d) : 0;
      if (n.t == 's' && !TextToInt64(n.s, &l)) Error_Raise("unable to convert string \"%s\" to int64", Text(n.s));
      return to == VMT_INT ? IntCell(Wrap32(l)) : LongCell(l);
    }
    case VMT_BOOL: {
      bool b = false;
      if (n.t == 'd') b = n.d > 0.5;
      else if (n.t == 's') {
        double d = 0;
        const char* t = Text(n.s);
        if (TextToDouble(n.s, &d)) b = d > 0.5;
        else if (strcasecmp(t, "true") == 0) b = true;
        else if (strcasecmp(t, "false") != 0) Error_Raise("unable to convert string \"%s\" to bool", t);
      } else b = n.t == 'b' ? n.l != 0 : n.l > 0;
      return BoolCell(b);
    }
    case VMT_VAR: {
      if (src.type == VMT_VAR) {
        Cell c = src;
        if (RValueKindOf(&c.v) == RVK_INT32) RValueFromReal(&c.v, c.v.v32);
        else if (RValueHoldsReference(&c.v)) RValueCopy(&c.v, &src.v);
        return c;
      }
      Cell c = src;
      if (c.type == VMT_STRING && c.s) RefString_AddRef(c.s);
      c = AsValue(c);
      if (src.type == VMT_INT) RValueFromReal(&c.v, src.i);
      return c;
    }
    case VMT_STRING: {
      switch (n.t) {
        case 'd': std::snprintf(buf, sizeof buf, "%g", n.d); break;
        case 'i': std::snprintf(buf, sizeof buf, "%d", static_cast<int32_t>(n.l)); break;
        case 'l': std::snprintf(buf, sizeof buf, "%" PRId64, n.l); break;
        case 'b': std::snprintf(buf, sizeof buf, "%s", n.l ? "true" : "false"); break;
        default: {
          RefString* s = n.s;
          if (s) RefString_AddRef(s);
          return StringCell(s);
        }
      }
      if (src.type == VMT_VAR && RValueKindOf(&src.v) == RVK_BOOL)
        std::snprintf(buf, sizeof buf, "%s", src.v.val != 0 ? "true" : "false");
      return StringCell(RefString_Create(buf));
    }
    default:
      Error_Raise("DoConv :: Execution Error");
      return IntCell(0);
  }
}

// A captured scope keeps the arguments of the frame it belonged to in this member.
int32_t ScopeArgumentsId() { return VarName_FindOrAdd("@@ScopeArguments@@"); }

// Argument `argument` of the scope `scopes` steps up the parent chain from locals (a method's
// locals have the scope it captured as their parent). Null when the chain ends first.
RValue* ScopeArgument(KXObjectBase* locals, int32_t scopes, int32_t argument) {
  KXObjectBase* scope = locals;
  for (int32_t k = 0; k < scopes && scope; ++k) scope = scope->prototype;
  RValue* held = scope ? scope->FindHashedVariable(ScopeArgumentsId()) : nullptr;
  if (!held || RValueKindOf(held) != RVK_STRUCT) return nullptr;
  return Arguments_Element(held->pObj, argument);
}

// New locals of a method's frame: their parent is the scope the method captured.
void AttachScope(KXObjectBase* locals, const CScriptRef* method) {
  if (!locals || RValueKindOf(&method->staticValue) != RVK_STRUCT || !method->staticValue.pObj) return;
  locals->prototype = method->staticValue.pObj;
  GC_WriteBarrier(locals, locals->prototype);
}

bool CellTruth(const Cell& c) {
  switch (c.type) {
    case VMT_BOOL: case VMT_INT: return c.i != 0;
    case VMT_DOUBLE: return c.d > 0.5;
    case VMT_LONG: return c.l != 0;
    case VMT_VAR: return RValueToBool(&c.v);
    default: Error_Raise("branch on a cell of type %d", c.type); return false;
  }
}

int32_t CellInt(const Cell& c) {
  switch (c.type) {
    case VMT_INT: case VMT_BOOL: return c.i;
    case VMT_DOUBLE: return Wrap32((c.d == c.d && std::fabs(c.d) < 9.2e18) ? static_cast<int64_t>(c.d) : 0);
    case VMT_LONG: return Wrap32(c.l);
    case VMT_VAR: return RValueToInt32(&c.v);
    default: Error_Raise("expected an integer cell, found type %d", c.type); return 0;
  }
}

size_t CellBytes(uint8_t type) {
  switch (type) {
    case VMT_DOUBLE: case VMT_LONG: case VMT_STRING: return 8;
    case VMT_VAR: return 16;
    case VMT_FLOAT: case VMT_INT: case VMT_BOOL: return 4;
    default: return 0;
  }
}

RValue CellToValue(const Cell& c) {  // a fresh value with its own reference
  if (c.type == VMT_VAR) {
    RValue v;
    v.flags = 0;
    v.kind = RVK_UNDEFINED;
    RValueCopyInit(&v, &c.v);
    if (RefDynamicArrayOfRValue* a = ElementArray(c)) v.ptr = c.elem < a->length ? &a->items[c.elem] : nullptr;  // where it is now
    return v;
  }
  Cell copy = c;
  if (copy.type == VMT_STRING && copy.s) RefString_AddRef(copy.s);
  return AsValue(copy).v;
}

RValue UnsetValue() {
  RValue v;
  v.flags = 0;
  v.kind = RVK_UNSET;
  v.v64 = 0;
  return v;
}

RValue UndefinedValue() {
  RValue v;
  v.flags = 0;
  v.kind = RVK_UNDEFINED;
  v.v64 = 0;
  return v;
}

// A value's text for member names (empty when it has none).
std::string KeyText(const RValue* key, bool* ok) {
  RValue text = UndefinedValue();
  *ok = JS_ToString(&text, key) == JS_OK && RValueKindOf(&text) == RVK_STRING;
  std::string s = *ok && text.pRefString && text.pRefString->text ? text.pRefString->text : "";
  RValueDestroy(&text);
  return s;
}

// The dynamic operator modes: both cells as script values under the language's conversions.
struct ValuePair {
  RValue a = UndefinedValue();
  RValue b = UndefinedValue();
  ValuePair() = default;
  ValuePair(const ValuePair&) = delete;
  ValuePair& operator=(const ValuePair&) = delete;
  ~ValuePair() {
    RValueDestroy(&a);
    RValueDestroy(&b);
  }
};

// The value's number, or false after reporting text.
bool DynamicNumber(const RValue* v, double* out, const char* text) {
  RValue n = UndefinedValue();
  const int r = JS_ToNumber(&n, v, false);
  if (r != JS_OK) {
    RValueDestroy(&n);
    if (r == JS_FAILED) Error_Raise("%s", text);
    return false;
  }
  *out = RValueKindOf(&n) == RVK_NUMBER ? n.val : RValueToReal(&n);
  RValueDestroy(&n);
  return true;
}

bool DynamicInt32(const RValue* v, int32_t* out, const char* text) {
  const int r = JS_ToInt32(out, v);
  if (r == JS_FAILED) Error_Raise("%s", text);
  return r == JS_OK;
}

bool DynamicUint32(const RValue* v, uint32_t* out, const char* text) {
  const int r = JS_ToUint32(out, v);
  if (r == JS_FAILED) Error_Raise("%s", text);
  return r == JS_OK;
}

Cell NumberValueCell(double d) {
  RValue v = UndefinedValue();
  RValueFromReal(&v, d);
  return ValueCell(v);
}

struct OperatorTexts {
  const char* before;
  const char* after;
  const char* left;   // failed conversions
  const char* right;
};

OperatorTexts TextsOf(uint8_t slot) {
  switch (slot) {
    case VMS_SUB: return {"could not find variable before '-'", "could not find variable after '-'",
                          "Could not convert left-hand-side of subtraction operator to a number",
                          "Could not convert right-hand-side of subtraction operator to a number"};
    case VMS_MUL: return {"could not find lhs variable on multiply", "could not find lhs variable on multiply",
                          "Could not convert left-hand-side of '*' operator to a number",
                          "Could not convert right-hand-side of '*' operator to a number"};
    case VMS_DIV: return {"could not find lhs variable on div", "could not find lhs variable on div",
                          "Could not convert left-hand-side of '/' operator to a number",
                          "Could not convert right-hand-side of '/' operator to a number"};
    case VMS_MOD: return {"could not find lhs variable on mod", "could not find lhs variable on mod",
                          "Could not convert left-hand-side of '%' operator to a number",
                          "Could not convert right-hand-side of '%' operator to a number"};
    case VMS_AND: return {"could not find variable before '&'", "could not find variable after '&'",
                          "DoAnd - could not convert lhs expr to a number", "DoAnd - could not convert rhs expr to a number"};
    case VMS_OR: return {"could not find variable before '|'", "could not find variable after '|'",
                         "DoOr - could not convert lhs expr to a number", "DoOr - could not convert rhs expr to a number"};
    case VMS_XOR: return {"could not find variable before '^'", "could not find variable after '^'",
                          "DoXor - could not convert lhs expr to a number", "DoXor - could not convert rhs expr to a number"};
    case VMS_SHL: return {"could not find variable before '<<'", "could not find variable after '<<'",
                          "DoShl - could not convert lhs expr to a number", "DoShl - could not convert rhs expr to a number"};
    case VMS_SHR: return {"could not find variable before '>>'", "could not find variable after '>>'",
                          "DoShr - could not convert lhs expr to a number", "DoShr - could not convert rhs expr to a number"};
    default: return {"could not find variable before '+'", "could not find variable after '+'",
                     "Could not convert left-hand-side of add operator to a number # 2",
                     "Could not convert right-hand-side of add operator to a number # 2"};
  }
}

// Both operands as fresh values; an unset one is a reference error.
bool DynamicOperands(const Cell& left, const Cell& right, ValuePair* p, const char* before, const char* after) {
  p->a = CellToValue(left);
  p->b = CellToValue(right);
  if (RValueKindOf(&p->a) == RVK_UNSET) {
    VM_ThrowReferenceError(before);
    return false;
  }
  if (RValueKindOf(&p->b) == RVK_UNSET) {
    VM_ThrowReferenceError(after);
    return false;
  }
  return true;
}

// The result of a two-operand instruction in a dynamic mode; false when nothing is pushed.
bool DynamicBinary(uint8_t slot, const VMInstruction& in, const Cell& left, const Cell& right, Cell* out) {
  const uint32_t mode = (in.word >> 8) & 15;
  if (slot == VMS_REM) {
    Error_Raise("DoRem :: Execution Error");
    return false;
  }
  const OperatorTexts t = TextsOf(slot);
  ValuePair p;
  if (slot == VMS_ADD && mode == 1) {
    if (!DynamicOperands(left, right, &p, "could not find variable before '+' operator",
                         "could not find variable after '+' operator"))
      return false;
    ValuePair prim;
    if (F_JS_ToPrimitive(&prim.a, &p.a, JS_HINT_NONE) != JS_OK) {
      Error_Raise("Could not convert left-hand-side of add operator to a primitive");
      return false;
    }
    if (F_JS_ToPrimitive(&prim.b, &p.b, JS_HINT_NONE) != JS_OK) {
      Error_Raise("Could not convert right-hand-side of add operator to a primitive");
      return false;
    }
    if (RValueKindOf(&prim.a) != RVK_STRING && RValueKindOf(&prim.b) != RVK_STRING) {
      double x = 0, y = 0;
      if (!DynamicNumber(&prim.a, &x, "Could not convert left-hand-side of add operator to a number")) return false;
      if (!DynamicNumber(&prim.b, &y, "Could not convert right-hand-side of add operator to a number")) return false;
      *out = NumberValueCell(x + y);
      return true;
    }
    ValuePair text;
    if (JS_ToString(&text.a, &prim.a) != JS_OK || JS_ToString(&text.b, &prim.b) != JS_OK) return false;
    const char* x = RValueKindOf(&text.a) == RVK_STRING ? Text(text.a.pRefString) : "";
    const char* y = RValueKindOf(&text.b) == RVK_STRING ? Text(text.b.pRefString) : "";
    RValue joined = UndefinedValue();
    if (!TextFits(std::strlen(x) + std::strlen(y))) return false;
    RValueInitString(&joined, (std::string(x) + y).c_str());
    *out = ValueCell(joined);
    return true;
  }
  if (!DynamicOperands(left, right, &p, t.before, t.after)) return false;
  switch (slot) {
    case VMS_ADD: case VMS_SUB: case VMS_MUL: case VMS_DIV: case VMS_MOD: {
      double x = 0, y = 0;
      if (!DynamicNumber(&p.a, &x, t.left) || !DynamicNumber(&p.b, &y, t.right)) return false;
      double r = 0;
      switch (slot) {
        case VMS_ADD: r = x + y; break;
        case VMS_SUB: r = x - y; break;
        case VMS_MUL: r = x * y; break;
        case VMS_DIV: r = x / y; break;
        default: r = std::fmod(x, y); break;
      }
      *out = NumberValueCell(r);
      return true;
    }
    case VMS_AND: case VMS_OR: case VMS_XOR: case VMS_SHL: {
      int32_t x = 0, y = 0;
      if (!DynamicInt32(&p.a, &x, t.left) || !DynamicInt32(&p.b, &y, t.right)) return false;
      int32_t r = 0;
      switch (slot) {
        case VMS_AND: r = x & y; break;
        case VMS_OR: r = x | y; break;
        case VMS_XOR: r = x ^ y; break;
        default: r = static_cast<int32_t>(static_cast<uint32_t>(x) << (static_cast<uint32_t>(y) & 31)); break;
      }
      *out = NumberValueCell(r);
      return true;
    }
    case VMS_SHR: {
      uint32_t count = 0;
      if (!DynamicUint32(&p.b, &count, t.right)) return false;
      count &= 31;
      if (in.word & 0x8000) {
        uint32_t x = 0;
        if (!DynamicUint32(&p.a, &x, t.left)) return false;
        *out = NumberValueCell(static_cast<double>(x >> count));
      } else {
        int32_t x = 0;
        if (!DynamicInt32(&p.a, &x, t.left)) return false;
        *out = NumberValueCell(static_cast<double>(x >> count));
      }
      return true;
    }
    default:
      Error_Raise("%s :: Execution Error", OpName(slot));
      return false;
  }
}

// set kinds 7 to 15: ordering, 'in', loose and strict equality of script values.
bool DynamicCompare(int kind, const Cell& left, const Cell& right, bool* answer) {
  ValuePair p;
  if (kind <= 10) {
    if (!DynamicOperands(left, right, &p, "could not find lhs variable on assignment", "could not find lhs variable on assignment"))
      return false;
    int r = -1;
    const bool swap = kind == 8 || kind == 9;  // right < left
    const int status = swap ? JS_LessThan(&r, &p.b, &p.a, false) : JS_LessThan(&r, &p.a, &p.b, true);
    if (status != JS_OK) return false;
    if (r < 0) *answer = false;  // undefined outcome
    else *answer = (kind == 7 || kind == 8) ? r == 1 : r == 0;
    return true;
  }
  if (kind == 11) {
    if (!DynamicOperands(left, right, &p, "could not find variable before 'in'", "could not find variable after 'in'"))
      return false;
    if (RValueKindOf(&p.b) != RVK_STRUCT || !p.b.pObj) {
      Error_Raise("right-hand side of in operator must be an object");
      return false;
    }
    bool ok = false;
    const std::string name = KeyText(&p.a, &ok);
    if (!ok) {
      Error_Raise("could not convert left-hand side of in operator to a string");
      return false;
    }
    *answer = Property_Has(p.b.pObj, name.c_str());
    return true;
  }
  if (kind == 12 || kind == 13) {
    if (!DynamicOperands(left, right, &p, "could not find variable before comparison", "could not find variable after comparison"))
      return false;
    int equal = 0;
    if (JS_Equals(&equal, &p.a, &p.b) != JS_OK) return false;
    *answer = kind == 13 ? equal != 0 : equal == 0;
    return true;
  }
  if (kind == 14 || kind == 15) {
    if (!DynamicOperands(left, right, &p, "could not find variable before '==='/'!=='",
                         "could not find variable after '==='/'!=='"))
      return false;
    const bool same = JS_StrictEquals(&p.a, &p.b);
    *answer = kind == 14 ? same : !same;
    return true;
  }
  Error_Raise("DoSet :: comparison kind %d is not supported", kind);
  return false;
}

// neg and not in modes 1 and 2.
bool DynamicUnary(uint8_t slot, uint32_t mode, const Cell& c, Cell* out) {
  RValue v = CellToValue(c);
  struct Release {
    RValue* v;
    ~Release() { RValueDestroy(v); }
  } release{&v};
  const bool unset = RValueKindOf(&v) == RVK_UNSET;
  if (slot == VMS_NEG) {
    if (unset) {
      VM_ThrowReferenceError(mode == 1 ? "could not find lhs variable in unary-" : "could not find lhs variable in unary - #2");
      return false;
    }
    double d = 0;
    if (!DynamicNumber(&v, &d, "Unary - could not convert expr to a number")) return false;
    if (mode == 1) {
      d = -d;
      if (std::isnan(d)) {
        const uint64_t bits = 0x7FFFFFFFFFFFFFFFull;
        std::memcpy(&d, &bits, 8);
      }
    } else if (mode != 2) {
      Error_Raise("DoNeg :: Execution Error");
      return false;
    }
    *out = NumberValueCell(d);
    return true;
  }
  if (mode == 1) {
    if (unset) {
      VM_ThrowReferenceError("could not find lhs variable in logical not");
      return false;
    }
    *out = BoolCell(!JS_ToBoolean(&v));
    return true;
  }
  if (mode == 2) {
    if (unset) {
      VM_ThrowReferenceError("could not find lhs variable in binary not");
      return false;
    }
    int32_t i = 0;
    if (!DynamicInt32(&v, &i, "Unary ~ could not convert expr to a number")) return false;
    *out = NumberValueCell(~i);
    return true;
  }
  Error_Raise("DoNot :: Execution Error");
  return false;
}

}  // namespace

bool VM_CurrentFrame(CCode** code, const char** name, int32_t* pc) {
  if (!s_Innermost || s_Innermost->frames.empty()) return false;
  const Frame& f = s_Innermost->frames.back();
  if (code) *code = f.code;
  if (name) *name = f.name;
  if (pc) *pc = static_cast<int32_t>(f.current);
  return true;
}

bool VM_HasTryHandler() {
  for (const Context* c = s_Innermost; c; c = c->previous)
    for (const Frame& f : c->frames)
      for (const TryRecord& r : f.tries)
        if (r.Usable()) return true;
  return false;
}

void VM_TryHook(int32_t catchPc, int32_t finallyPc) {
  if (!s_Innermost || s_Innermost->frames.empty()) Error_Raise("@@try_hook@@ :: try blocks need interpreted code");
  Frame& f = s_Innermost->frames.back();
  const VMBuffer* b = f.buffer;
  for (const int32_t pc : {catchPc, finallyPc})
    if (pc != -1 && (pc < 0 || pc >= b->size || b->pcToIndex[static_cast<size_t>(pc) / 4] < 0 || pc % 4 != 0))
      Error_Raise("@@try_hook@@ :: handler offset %d is not an instruction", pc);
  TryRecord r;
  r.self = f.self;
  r.other = f.other;
  r.stackHeight = s_Innermost->stack.size();
  r.withCount = f.withs.size();
  r.catchPc = catchPc;
  r.finallyPc = finallyPc;
  f.tries.push_back(r);
}

void VM_TryUnhook() {
  if (!s_Innermost || s_Innermost->frames.empty()) Error_Raise("@@try_unhook@@ :: try blocks need interpreted code");
  Frame& f = s_Innermost->frames.back();
  if (f.tries.empty()) Error_Raise("@@try_unhook@@ :: no try block is open");
  f.self = f.tries.back().self;
  f.other = f.tries.back().other;
  f.tries.pop_back();
}

void VM_FinishCatch() { ClearPending(); }

void VM_FinishFinally() {
  if (!s_PendingSet) return;
  RValue value = s_Pending;  // this frame owns it now
  s_PendingSet = false;
  g_ExceptionUnwinding = false;
  struct Release {
    RValue* v;
    ~Release() { RValueDestroy(v); }
  } release{&value};
  VM_Throw(&value);
}

// Try blocks exist only in interpreted code, which keeps their records on its frames.
void F_TryHook(RValue&, KXObjectBase*, KXObjectBase*, int argc, RValue* args) {
  VM_TryHook(argc > 0 ? Arg_GetInt32(args, 0) : -1, argc > 1 ? Arg_GetInt32(args, 1) : -1);
}
void F_TryUnhook(RValue&, KXObjectBase*, KXObjectBase*, int, RValue*) { VM_TryUnhook(); }
void F_FinishCatch(RValue&, KXObjectBase*, KXObjectBase*, int, RValue*) { VM_FinishCatch(); }
void F_FinishFinally(RValue&, KXObjectBase*, KXObjectBase*, int, RValue*) { VM_FinishFinally(); }

namespace {

// A script throw while a try block of interpreted code could take it: any value travels as a
// script exception to the interpreter loops, which unwind to the handler.
bool ThrowToHandler(const RValue* value) {
  if (!VM_HasTryHandler()) return false;
  throw KXTSLException(value);
}

// --- The debugger's view --------------------------------------------------------------------

std::vector<VMBreakpoint> s_Breakpoints;
bool s_BreakpointsArmed = true;
VMStepRequest s_Step;
bool s_PauseRequested = false;
bool s_DebugQuiet = false;
uint32_t s_DebugCount = 0;
int64_t s_LastService = 0;

int32_t CodeIndexOf(const Frame& f) { return f.code ? f.code->index : -1; }

// Without a line table each instruction counts as a line of its own.
int32_t LineOf(int32_t code, uint32_t offset) {
  const int32_t line = g_VMDebugHooks && g_VMDebugHooks->sourceLine ? g_VMDebugHooks->sourceLine(code, offset) : -1;
  return line >= 0 ? line : static_cast<int32_t>(offset);
}

const VMBreakpoint* BreakpointAt(int32_t code, uint32_t offset) {
  for (const VMBreakpoint& b : s_Breakpoints)
    if (b.code == code && b.offset == offset) return &b;
  return nullptr;
}

// Before each instruction while a debugger is connected: services the connection now and
// then, and stops for a pause, a finished step or an armed breakpoint.
void DebugBefore(const Frame& f) {
  const VMDebugHooks* h = g_VMDebugHooks;
  if (s_DebugQuiet || !h) return;
  if (++s_DebugCount % 20000 == 0 && h->service) {
    const int64_t now = Timing_GetTimeUs();
    if (now - s_LastService > 500000) {
      s_LastService = now;
      h->service();
    }
  }
  const int32_t code = CodeIndexOf(f);
  bool stop = s_PauseRequested;
  if (!stop && s_Step.kind != VM_STEP_NONE) {
    const int32_t line = LineOf(code, f.current);
    const bool moved = code != s_Step.code || line != s_Step.line;
    const int32_t depth = VM_CallDepth();
    if (s_Step.kind == 0) stop = moved;
    else if (s_Step.kind == 1) stop = moved && depth <= s_Step.depth;
    else stop = depth < s_Step.depth;
  }
  if (!stop && s_BreakpointsArmed && code >= 0) {
    if (const VMBreakpoint* b = BreakpointAt(code, f.current)) {
      if (b->condition.empty() || !h->conditionStops) {
        stop = true;
      } else {
        const std::vector<uint8_t> condition = b->condition;  // the hook may change the table
        stop = h->conditionStops(condition);
      }
    }
  }
  if (!stop || !h->pausedLoop) return;
  s_PauseRequested = false;
  s_Step = VMStepRequest{};
  h->pausedLoop();
}

class Interpreter {
 public:
  explicit Interpreter(Context& c) : ctx_(c) {}
  void Run(size_t baseDepth);

 private:
  Context& ctx_;
  int64_t steps_ = 0;

  // What a variable operand names: the id, the element, the instance kind, and the cells the
  // kinds -9 (target) and -10 (container, key) take off the stack.
  struct Access {
    int32_t id = -1;
    int32_t index = ARRAY_INDEX_WHOLE;
    int32_t kind = -1;
    bool ref = false;   // a reference to the element, for a nested write
    bool grow = false;  // the element access grows the array
    Cell target;
    Cell key;
    Access() = default;
    Access(const Access&) = delete;
    Access& operator=(const Access&) = delete;
    ~Access() {
      ReleaseCell(&target);
      ReleaseCell(&key);
    }
  };

  void Loop(size_t baseDepth);
  bool Catch(const RValue& value, size_t baseDepth);

  int32_t ArgumentId() {
    if (ctx_.argumentId == -2) ctx_.argumentId = Variable_FindBuiltIn("argument");
    return ctx_.argumentId;
  }
  int32_t RelativeId() {
    if (ctx_.relativeId == -2) ctx_.relativeId = Variable_FindBuiltIn("argument_relative");
    return ctx_.relativeId;
  }
  KXObjectBase* Instance(int32_t kind, Frame& f);
  KXObjectBase* Statics(Frame& f, bool make);
  void DecodeAccess(const VMInstruction& in, Access* a);
  KXObjectBase* TargetObject(Access& a, Frame& f, bool* skip);
  bool ContainerMember(Access& a, Frame& f, KXObjectBase** object, int32_t* id, bool* skip);
  bool Read(Access& a, Frame& f, RValue* out);
  bool Write(Access& a, Frame& f, const RValue* value);
  void Delete(Access& a, Frame& f);
  void PushVariable(const VMInstruction& in, Frame& f);
  void PopVariable(const VMInstruction& in, Frame& f);
  void ArrayBreak(const VMInstruction& in, Frame& f);
  void Call(const VMInstruction& in, Frame& f);
  void CallValue(const VMInstruction& in, Frame& f);
  void EnterScript(VMBuffer* buffer, CCode* code, const char* name, KXObjectBase* self, KXObjectBase* other,
                   std::vector<RValue>* args, int32_t declared, KXObjectBase* locals, bool localsOwned,
                   CScript* script);
  bool Return(Cell value);
};

// The arguments of the running frame, where the argument built-ins look for them.
struct ArgumentsScope {
  RValue* savedArgs;
  int32_t savedCount;
  ArgumentsScope(RValue* args, int32_t count) : savedArgs(g_ScriptArguments), savedCount(g_ScriptArgumentCount) {
    g_ScriptArguments = args;
    g_ScriptArgumentCount = count;
  }
  ~ArgumentsScope() {
    g_ScriptArguments = savedArgs;
    g_ScriptArgumentCount = savedCount;
  }
  ArgumentsScope(const ArgumentsScope&) = delete;
  ArgumentsScope& operator=(const ArgumentsScope&) = delete;
};

struct SelfScope {
  KXObjectBase* saved;
  explicit SelfScope(KXObjectBase* self) : saved(g_CurrentSelf) { g_CurrentSelf = self; }
  ~SelfScope() { g_CurrentSelf = saved; }
  SelfScope(const SelfScope&) = delete;
  SelfScope& operator=(const SelfScope&) = delete;
};

// A cell as a 16-byte value in place (raw cells are turned into values).
RValue& AsVar(Cell& c) {
  if (c.type != VMT_VAR) c = AsValue(c);
  if (c.type != VMT_VAR) c = UndefinedCell();
  return c.v;
}

bool IsNumberKind(uint32_t kind) {
  return kind == RVK_NUMBER || kind == RVK_INT32 || kind == RVK_INT64 || kind == RVK_BOOL || kind == RVK_REF;
}

bool IsAlive(KXObjectBase* o) {
  return o && (!g_InstanceSeam || !g_InstanceSeam->flags || !(g_InstanceSeam->flags(o) & INSTANCE_DEAD_MASK));
}

bool FirstAlive(KXObjectBase* o, void* context) {
  if (!IsAlive(o)) return true;
  *static_cast<KXObjectBase**>(context) = o;
  return false;
}

// The instance (or the global object) a number names: an instance id, or the first live
// instance of an object and its descendants.
KXObjectBase* ObjectOfNumber(int32_t n, Frame& f) {
  if (n == TARGET_SELF) return f.self;
  if (n == TARGET_OTHER) return f.other;
  if (n == TARGET_GLOBAL) return g_GlobalObject;
  if (n < 0 || !g_InstanceSeam) return nullptr;
  if (n >= TARGET_INSTANCE_ID_BASE) {
    KXObjectBase* o = g_InstanceSeam->findById ? g_InstanceSeam->findById(n) : nullptr;
    return IsAlive(o) ? o : nullptr;
  }
  KXObjectBase* found = nullptr;
  if (g_InstanceSeam->forEachOfObject) g_InstanceSeam->forEachOfObject(n, INSTANCES_LISTED, FirstAlive, &found);
  return found;
}

// The element a pointer cell names, found again in its array (which may have grown or moved
// since the cell was made); null when it names none now.
RValue* Pointee(Cell& c) {
  RefDynamicArrayOfRValue* a = ElementArray(c);
  if (!a || c.elem >= a->length) return nullptr;
  return &a->items[c.elem];
}

Cell PointerCell(RefDynamicArrayOfRValue* array, int32_t index) {
  Cell c = UndefinedCell();
  c.v.kind = RVK_PTR;
  c.v.ptr = &array->items[index];
  c.arr = array;
  c.elem = index;
  return c;
}

const char* NameOf(int32_t id) { return VarName_GetName(id); }

// An element index the array may grow to; false after the report when the caller's limit refuses it.
bool IndexAllowed(int32_t index) {
  if (g_VMIndexLimit <= 0 || index < g_VMIndexLimit) return true;
  Error_Raise("Array index %d is past the limit of %d", index, g_VMIndexLimit);
  return false;
}

// A member by name, never made when missing.
RValue* MemberOf(KXObjectBase* object, const char* name) {
  const int32_t id = VarName_Find(name);
  return id < 0 ? nullptr : object->FindHashedVariable(id);
}

KXObjectBase* Interpreter::Instance(int32_t kind, Frame& f) {
  switch (kind) {
    case -1: return f.self;
    case -2: return f.other;
    case -5: return g_GlobalObject;
    case -7: return f.locals;
    default: return nullptr;
  }
}

// The code's static struct: its function object, which lives for the run.
KXObjectBase* Interpreter::Statics(Frame& f, bool make) {
  if (!f.code) return nullptr;
  if (!make && !f.code->functionObject) return nullptr;
  return f.code->GetFunctionObject();
}

void Interpreter::DecodeAccess(const VMInstruction& in, Access* a) {
  if (in.slot == VMS_PUSHLOC || in.slot == VMS_PUSHGLB) {
    a->id = static_cast<int32_t>(in.operand & 0x7FFFFFF);
    a->kind = in.slot == VMS_PUSHLOC ? -7 : -5;
    return;
  }
  a->kind = in.low;
  if (in.opcode == 0x80 || in.opcode == 0x05) {
    a->id = -1;  // the operand-less forms
  } else {
    const uint32_t ref = in.operand;
    a->id = static_cast<int32_t>(ref & 0x7FFFFFF);
    a->ref = (ref & 0x10000000u) != 0;
    const bool whole = (ref & 0x80000000u) != 0;
    a->grow = whole && a->ref;
    if (!whole || a->ref) {
      a->index = CellInt(Held(ctx_.Pop()).c);
      if (!IndexAllowed(a->index)) a->index = -1;
    }
    if (!(ref & 0x20000000u)) {
      int64_t k = CellInt(Held(ctx_.Pop()).c);
      if (ref & 0x40000000u) k += TARGET_INSTANCE_ID_BASE;
      a->kind = Wrap32(k);
    }
  }
  if (a->kind == -9) {
    a->target = ctx_.Pop();
  } else if (a->kind == -10) {
    a->target = ctx_.Pop();
    a->key = ctx_.Pop();
  }
}

// The object a -9 target value names; null (with *skip when bad references are ignored or
// the report returned) when it names none.
KXObjectBase* Interpreter::TargetObject(Access& a, Frame& f, bool* skip) {
  RValue& t = AsVar(a.target);
  const uint32_t kind = RValueKindOf(&t);
  if (kind == RVK_STRUCT && t.pObj) return t.pObj;
  if (IsNumberKind(kind)) {
    const int32_t n = RValueToInt32(&t);
    KXObjectBase* o = ObjectOfNumber(n, f);
    if (!o) Error_Raise("Unable to find instance for object index %d", n);
    *skip = true;
    return o;
  }
  *skip = true;
  if (g_VMBadRefsIgnore) return nullptr;
  if (kind == RVK_UNDEFINED || kind == RVK_UNSET || kind == RVK_NULL)
    Error_Raise("Variable %s.%s(%d, %d) cannot be resolved.", RValueKindName(&t), NameOf(a.id), a.kind, a.id);
  else
    Error_Raise("Unable to get object for index %d\n", RValueToInt32(&t));
  return nullptr;
}

// For -10: the object and member id the container and key name. False when the container is
// an array (handled by the caller) or names nothing (*skip set after the report).
bool Interpreter::ContainerMember(Access& a, Frame& f, KXObjectBase** object, int32_t* id, bool* skip) {
  RValue& c = AsVar(a.target);
  RValue& key = AsVar(a.key);
  const uint32_t kind = RValueKindOf(&c);
  *object = nullptr;
  *skip = false;
  if (kind == RVK_ARRAY) return false;
  if (kind == RVK_UNSET) {
    bool ok = false;
    const std::string name = KeyText(&key, &ok);
    char text[ERROR_TEXT_MAX];
    std::snprintf(text, sizeof text, "Variable unset.%s(%d, %d) cannot be resolved.", name.c_str(), a.kind, a.id);
    VM_ThrowReferenceError(text);
    *skip = true;
    return false;
  }
  if (kind == RVK_STRUCT && c.pObj) {
    *object = c.pObj;
  } else if (IsNumberKind(kind)) {
    const int32_t n = RValueToInt32(&c);
    *object = ObjectOfNumber(n, f);
    if (!*object) {
      Error_Raise("Unable to get object for index %d\n", n);
      *skip = true;
      return false;
    }
  } else {
    *skip = true;
    if (!g_VMBadRefsIgnore)
      Error_Raise("Variable %s.%s(%d, %d) cannot be resolved.", RValueKindName(&c), RValueKindName(&key), a.kind, a.id);
    return false;
  }
  bool ok = false;
  const std::string name = KeyText(&key, &ok);
  if (!ok) {
    Error_Raise("could not convert array-style access key to a string");
    *skip = true;
    return false;
  }
  *id = VarName_FindOrAdd(name.c_str());
  return true;
}

bool Interpreter::Read(Access& a, Frame& f, RValue* out) {
  const bool write = a.ref;
  switch (a.kind) {
    case -16: {
      KXObjectBase* s = Statics(f, true);
      return s && Variable_GetSelf(s, a.id, a.index, out, write, a.grow);
    }
    case -15: {
      const int32_t argumentId = ArgumentId();
      int32_t n = -1;
      if (argumentId < 0) n = a.index == ARRAY_INDEX_WHOLE ? a.id : a.index;  // no registry: ids are positions
      else if (a.id == argumentId) n = a.index;
      else if (a.id > argumentId && a.id <= argumentId + 16) n = a.id - argumentId - 1;
      else return false;
      if (n >= 0 && n < f.argc) RValueCopyInit(out, &ctx_.args[f.argsBase + static_cast<size_t>(n)]);
      else *out = UndefinedValue();
      return true;
    }
    case -14: return true;  // never resolvable: stays unset
    case -13: {
      const int32_t argument = a.id & 0xFF, scopes = (a.id >> 8) & 0xFF;
      if (scopes == 0) {
        if (argument < f.argc) RValueCopyInit(out, &ctx_.args[f.argsBase + static_cast<size_t>(argument)]);
        else *out = UndefinedValue();
        return true;
      }
      RValue* cell = ScopeArgument(f.locals, scopes, argument);
      if (cell) RValueCopyInit(out, cell);
      return true;
    }
    case -10: {
      KXObjectBase* o = nullptr;
      int32_t id = -1;
      bool skip = false;
      if (ContainerMember(a, f, &o, &id, &skip)) {
        if (o->className && std::strcmp(o->className, "Array") == 0) {
          RValue got = UndefinedValue();
          (void)ArrayObject_Get(&a.target.v, &a.key.v, &got);  // a missing element reads as undefined
          *out = got;
          return true;
        }
        return Variable_GetSelf(o, id, a.index, out, write, a.grow);
      }
      if (skip) {
        *out = UndefinedValue();
        return true;
      }
      // An array container: the element at the key's integer value.
      const int32_t index = RValueToInt32(&a.key.v);
      if (write && !IndexAllowed(index)) return false;
      return RValueGetElement(out, &a.target.v, f.self, index, write, a.grow);
    }
    case -9: {
      bool skip = false;
      KXObjectBase* o = TargetObject(a, f, &skip);
      if (!o) {
        *out = UndefinedValue();
        return skip;
      }
      return Variable_GetSelf(o, a.id, a.index, out, write, a.grow);
    }
    case -8:
      if (a.id >= VARIABLE_ID_NAMED_BASE && f.locals &&
          Variable_GetSelf(f.locals, a.id, a.index, out, write, a.grow) && RValueKindOf(out) != RVK_UNSET)
        return true;
      return f.self && Variable_GetSelf(f.self, a.id, a.index, out, write, a.grow);
    case -7: return f.locals && Variable_GetSelf(f.locals, a.id, a.index, out, write, a.grow);
    case -6: {
      if (Variable_GlobalFlag(a.id) != 0) return Variable_GetGlobal(a.id, a.index, out, write, a.grow);
      const int32_t relative = RelativeId();
      if (a.id < relative || a.id >= BUILTIN_VARIABLE_ID_LIMIT)
        return f.self && Variable_GetSelf(f.self, a.id, a.index, out, write, a.grow);
      ArgumentsScope scope(ctx_.args.data() + f.argsBase, f.argc);
      return Variable_GetBuiltIn(f.self, a.id, a.index, out);
    }
    case -5: return g_GlobalObject && Variable_GetGlobal(a.id, a.index, out, write, a.grow);
    case -4: return false;
    case -2: case -1: {
      KXObjectBase* o = Instance(a.kind, f);
      return o && Variable_GetSelf(o, a.id, a.index, out, write, a.grow);
    }
    default:
      if (a.kind >= 0) return Variable_GetById(a.kind, a.id, a.index, out, write, a.grow);
      Error_Raise("Push :: Execution Error - Variable references invalid object (%d).%s", a.kind, NameOf(a.id));
      return false;
  }
}

void Interpreter::PushVariable(const VMInstruction& in, Frame& f) {
  g_CurrentSelf = f.self;
  if (in.opcode == 0xC0 && (in.operand & 0xF0000000u) == 0xA0000000u && (in.low == -1 || in.low == -7)) {
    // The common shape: a whole variable of self or of the locals, named in the instruction.
    KXObjectBase* o = in.low == -1 ? f.self : f.locals;
    RValue out = UnsetValue();
    if (o && Variable_GetSelf(o, static_cast<int32_t>(in.operand & 0x7FFFFFF), ARRAY_INDEX_WHOLE, &out, false, false) &&
        RValueKindOf(&out) != RVK_UNSET) {
      ctx_.Push(ValueCell(out));
      return;
    }
    RValueDestroy(&out);  // the general path reports it
  }
  Access a;
  DecodeAccess(in, &a);
  RValue out = UnsetValue();
  g_ArrayIndexError.set = false;
  g_ArrayWriteParent = nullptr;
  const bool ok = Read(a, f, &out);
  if (ok && a.ref && RValueKindOf(&out) == RVK_PTR) {
    // A reference to an element for a nested write: kept as its array and index.
    RefDynamicArrayOfRValue* parent = g_ArrayWriteParent;
    const RValue* element = static_cast<const RValue*>(out.ptr);
    if (parent && parent->items && element >= parent->items && element < parent->items + parent->length) {
      ctx_.Push(PointerCell(parent, static_cast<int32_t>(element - parent->items)));
      return;
    }
    out = UndefinedValue();
  }
  if (ok && RValueKindOf(&out) != RVK_UNSET) {
    ctx_.Push(ValueCell(out));
    return;
  }
  RValueDestroy(&out);
  if (g_VMBadRefsIgnore && (a.kind == -9 || a.kind == -10)) {
    ctx_.Push(UndefinedCell());
    return;
  }
  if (g_ArrayIndexError.set) {
    Error_Raise("Push :: Execution Error - Variable Index [%d] out of range [%d] - %d.%s(%d,%d)", g_ArrayIndexError.index,
                g_ArrayIndexError.length, a.kind, NameOf(a.id), a.id, a.index);
  } else if (a.kind == -4 || (a.kind >= 0 && !ObjectOfNumber(a.kind, f))) {
    const char* object = a.kind >= 0 && g_InstanceSeam && g_InstanceSeam->objectName ? g_InstanceSeam->objectName(a.kind) : nullptr;
    Error_Raise("Unable to find any instance for object index '%d' name '%s'", a.kind, object ? object : "<undefined>");
  } else if (in.slot == VMS_PUSHLOC) {
    Error_Raise("local variable %s(%d) not set before reading it.", NameOf(a.id), a.id);
  } else if (in.slot == VMS_PUSHGLB) {
    Error_Raise("global variable name '%s' index (%d) not set before reading it.", NameOf(a.id), a.id);
  } else {
    Error_Raise("Variable %s.%s(%d, %d) not set before reading it.", Variable_TargetName(f.self, f.other, a.kind),
                NameOf(a.id), a.id, a.index == ARRAY_INDEX_WHOLE ? -1 : a.index);
  }
  ctx_.Push(UndefinedCell());  // the report returned: the stack stays balanced
}

bool Interpreter::Write(Access& a, Frame& f, const RValue* value) {
  switch (a.kind) {
    case -16: {
      KXObjectBase* s = Statics(f, true);
      if (!s) return false;
      GC_PushWriteOwner(s);
      struct Pop {
        ~Pop() { GC_PopWriteOwner(); }
      } pop;
      return Variable_SetSelf(s, a.id, a.index, value);
    }
    case -15: {
      const int32_t argumentId = ArgumentId();
      int32_t n = -1;
      if (argumentId < 0) n = a.index == ARRAY_INDEX_WHOLE ? a.id : a.index;
      else if (a.id == argumentId) n = a.index;
      else if (a.id > argumentId && a.id <= argumentId + 16) n = a.id - argumentId - 1;
      if (n < 0 || n >= f.argc) return false;
      RValue* slot = &ctx_.args[f.argsBase + static_cast<size_t>(n)];
      if (a.id == argumentId || a.index == ARRAY_INDEX_WHOLE || argumentId < 0) RValueAssign(slot, value);
      else RValueSetElement(slot, value, f.self, a.index);
      return true;
    }
    case -13: {
      const int32_t argument = a.id & 0xFF, scopes = (a.id >> 8) & 0xFF;
      if (scopes == 0) {
        if (argument >= f.argc) return false;
        RValueAssign(&ctx_.args[f.argsBase + static_cast<size_t>(argument)], value);
        return true;
      }
      RValue* cell = ScopeArgument(f.locals, scopes, argument);
      if (!cell) {
        Error_Raise("Unable to find any instance for argument scope '%d / %d'", argument, scopes);
        return true;
      }
      RValueAssign(cell, value);
      return true;
    }
    case -10: {
      KXObjectBase* o = nullptr;
      int32_t id = -1;
      bool skip = false;
      if (ContainerMember(a, f, &o, &id, &skip)) return Variable_SetSelf(o, id, a.index, value);
      if (skip) return true;
      // An array container: the element at the key's integer value, in that array itself.
      RefDynamicArrayOfRValue* array = a.target.v.pArray;
      const int32_t index = RValueToInt32(&a.key.v);
      if (!IndexAllowed(index)) return true;
      if (!array || index < 0) {
        g_ArrayIndexError = {true, index, 0, array ? array->length : 0, -1};
        return false;
      }
      RValueSetElementFast(&a.target.v, value, f.self, index);
      return !g_ArrayIndexError.set;
    }
    case -9: {
      bool skip = false;
      KXObjectBase* o = TargetObject(a, f, &skip);
      if (!o) return skip;
      return Variable_SetSelf(o, a.id, a.index, value);
    }
    case -8:
      if (Variable_GlobalFlag(a.id) != 0) {
        Variable_SetGlobal(a.id, a.index, value);
        return true;
      }
      return f.self && Variable_SetSelf(f.self, a.id, a.index, value);
    case -7: {
      if (!f.locals) return false;
      GC_PushWriteOwner(f.locals);
      struct Pop {
        ~Pop() { GC_PopWriteOwner(); }
      } pop;
      return Variable_SetSelf(f.locals, a.id, a.index, value);
    }
    case -6: {
      if (Variable_GlobalFlag(a.id) != 0) {
        Variable_SetGlobal(a.id, a.index, value);
        return true;
      }
      const int32_t relative = RelativeId();
      if (a.id < relative || a.id >= BUILTIN_VARIABLE_ID_LIMIT) return f.self && Variable_SetSelf(f.self, a.id, a.index, value);
      if (!Variable_BuiltInSettable(a.id)) {
        Error_Raise("unable to set built in variable %s\n", Variable_BuiltInName(a.id));
        return true;
      }
      ArgumentsScope scope(ctx_.args.data() + f.argsBase, f.argc);
      return Variable_SetBuiltIn(f.self, a.id, a.index, value);
    }
    case -5:
      if (!g_GlobalObject) return false;
      Variable_SetGlobal(a.id, a.index, value);
      return true;
    case -2: case -1: {
      KXObjectBase* o = Instance(a.kind, f);
      return o && Variable_SetSelf(o, a.id, a.index, value);
    }
    default:
      if (a.kind >= 0) return Variable_SetById(a.kind, a.id, a.index, value);
      Error_Raise("Pop :: Execution Error - Variable references invalid object (%d).%s", a.kind, NameOf(a.id));
      return true;
  }
}

// delete: a struct member through the struct's delete operation, a local by whether it is
// undefined; the answer is pushed as a boolean value.
void Interpreter::Delete(Access& a, Frame& f) {
  bool answer = false;
  if (a.kind == -9 || a.kind == -10) {
    RValue& container = AsVar(a.target);
    if (RValueKindOf(&container) == RVK_UNSET) {
      VM_ThrowReferenceError("Cannot find variable to delete");
      ctx_.Push(ValueCell([] { RValue v = UndefinedValue(); RValueFromBool(&v, false); return v; }()));
      return;
    }
    if (RValueKindOf(&container) == RVK_STRUCT && container.pObj) {
      bool ok = true;
      const std::string name = a.kind == -10 ? KeyText(&AsVar(a.key), &ok) : std::string(NameOf(a.id));
      if (ok) {
        RValue result = UndefinedValue();
        Property_Delete(container.pObj, &result, name.c_str(), false);
        answer = JS_ToBoolean(&result);
        RValueDestroy(&result);
      }
    }
  } else if (a.kind == -7 && f.locals) {
    RValue v = UnsetValue();
    Variable_GetSelf(f.locals, a.id, ARRAY_INDEX_WHOLE, &v, false, false);
    answer = RValueKindOf(&v) == RVK_UNDEFINED;
    RValueDestroy(&v);
  }
  RValue r = UndefinedValue();
  RValueFromBool(&r, answer);
  ctx_.Push(ValueCell(r));
}

void Interpreter::PopVariable(const VMInstruction& in, Frame& f) {
  if (in.type1 == VMT_ERROR) {
    // Swap form: move the top cell d bytes down, checked to fall on whole cells.
    const size_t d = static_cast<size_t>(static_cast<int8_t>(in.word & 0xFF)) * 4;
    const size_t s = CellBytes(in.type2);
    const Cell topCell = ctx_.Top();
    if (s == 0 || CellBytes(topCell.type) != s) Error_Raise("Pop :: swap of a cell of the wrong size");
    size_t bytes = 0, cells = 0;
    while (bytes < d) {
      bytes += CellBytes(ctx_.Top(1 + cells).type);
      ++cells;
    }
    if (bytes != d) Error_Raise("Pop :: swap byte count %zu does not fall on a cell boundary", d);
    Cell moving = ctx_.Pop();
    ctx_.stack.insert(ctx_.stack.end() - static_cast<std::ptrdiff_t>(cells), moving);
    return;
  }
  g_CurrentSelf = f.self;
  if (in.opcode == 0x45 && in.type1 == VMT_VAR && in.type2 == VMT_VAR && (in.operand & 0xF0000000u) == 0xA0000000u &&
      (in.low == -1 || in.low == -7) && ctx_.stack.size() > f.stackBase && ctx_.stack.back().type == VMT_VAR &&
      !ElementArray(ctx_.stack.back())) {
    // The common shape: a value stored whole into a variable of self or of the locals.
    KXObjectBase* o = in.low == -1 ? f.self : f.locals;
    if (o) {
      Held value(ctx_.Pop());
      const int32_t id = static_cast<int32_t>(in.operand & 0x7FFFFFF);
      bool ok = false;
      if (in.low == -7) {
        GC_PushWriteOwner(o);
        struct Pop {
          ~Pop() { GC_PopWriteOwner(); }
        } pop;
        ok = Variable_SetSelf(o, id, ARRAY_INDEX_WHOLE, &value.c.v);
      } else {
        ok = Variable_SetSelf(o, id, ARRAY_INDEX_WHOLE, &value.c.v);
      }
      if (!ok) Error_Raise("Pop :: Execution Error - Variable set failed %s - read only variable?", NameOf(id));
      return;
    }
  }
  Held value(in.type1 == VMT_INT ? ctx_.Pop() : Cell());
  Access a;
  DecodeAccess(in, &a);
  if (in.type1 == VMT_VAR && in.type2 == VMT_DELETE) {
    Delete(a, f);
    return;
  }
  if (in.type1 == VMT_VAR && in.type2 != VMT_UNDEF) value.c = ctx_.Pop();
  RValue v = UnsetValue();
  switch (in.type2) {
    case VMT_DOUBLE: case VMT_INT: case VMT_BOOL: case VMT_VAR: case VMT_STRING: case VMT_LONG:
      if (value.c.type != in.type2) Error_Raise("Pop :: Execution Engine - value of type %d, expected %d", value.c.type, in.type2);
      if (value.c.type != in.type2) return;
      v = CellToValue(value.c);
      if (in.type2 == VMT_INT) RValueFromReal(&v, value.c.i);  // stored as a number
      if (in.type2 == VMT_LONG && in.type1 == VMT_INT) RValueFromReal(&v, static_cast<double>(value.c.l));
      break;
    case VMT_UNDEF:
      if (in.type1 == VMT_VAR) break;  // stores an unset value
      [[fallthrough]];
    default:
      Error_Raise("Pop :: Execution Engine");
      return;
  }
  if (a.ref) v.flags &= ~2u;
  struct Release {
    RValue* v;
    ~Release() { RValueDestroy(v); }
  } release{&v};
  g_ArrayIndexError.set = false;
  if (Write(a, f, &v)) return;
  if (g_VMBadRefsIgnore && (a.kind == -9 || a.kind == -10)) return;
  if (g_ArrayIndexError.set)
    Error_Raise("Pop :: Execution Error - Variable Index [%d] out of range [%d] - %d.%s(%d,%d)", g_ArrayIndexError.index,
                g_ArrayIndexError.length, a.kind, NameOf(a.id), a.id, a.index);
  else
    Error_Raise("Pop :: Execution Error - Variable set failed %s - read only variable?", NameOf(a.id));
}

// The break operations on arrays and statics (sub-codes -2 .. -9).
void Interpreter::ArrayBreak(const VMInstruction& in, Frame& f) {
  g_CurrentSelf = f.self;
  switch (in.low) {
    case -2: {  // pushaf: the array (or the element a pointer names) beneath becomes its element
      const int32_t index = CellInt(Held(ctx_.Pop()).c);
      Cell& holder = ctx_.Top();
      RValue* slot = Pointee(holder);
      RValue source = UndefinedValue();
      if (slot) RValueCopyInit(&source, slot);
      else RValueCopyInit(&source, &AsVar(holder));
      RValue out = UndefinedValue();
      g_ArrayIndexError.set = false;
      const bool ok = RValueKindOf(&source) == RVK_ARRAY && RValueGetElement(&out, &source, f.self, index, false, false);
      RValueDestroy(&source);
      ReleaseCell(&holder);
      holder = ValueCell(ok ? out : UndefinedValue());
      if (!ok) {
        RValueDestroy(&out);
        if (g_ArrayIndexError.set) Error_Raise("Variable Index [%d] out of range [%d]", index, g_ArrayIndexError.length);
        else Error_Raise("variable is not an array");
      }
      break;
    }
    case -3: {  // popaf: value, pointer, index -> the value stored at the index of the array pointed at
      const int32_t index = CellInt(Held(ctx_.Pop()).c);
      if (!IndexAllowed(index)) break;
      Held pointer(ctx_.Pop());
      Held value(ctx_.Pop());
      RValue* slot = Pointee(pointer.c);
      s_CurrentArray = nullptr;
      if (!slot) {
        Error_Raise("Array setup incorrect");
        break;
      }
      if (RValueKindOf(slot) != RVK_ARRAY) {
        Error_Raise("variable is not an array");
        break;
      }
      if (index < 0) {
        Error_Raise("Variable Index [%d] out of range [%d]", index, slot->pArray->length);
        break;
      }
      RValue v = CellToValue(value.c);
      g_ArrayIndexError.set = false;
      RValueSetElement(slot, &v, f.self, index);
      RValueDestroy(&v);
      if (g_ArrayIndexError.set) Error_Raise("Variable Index [%d] out of range [%d]", index, g_ArrayIndexError.length);
      break;
    }
    case -4: {  // pushac: the array beneath, grown to hold the index, gives a pointer to that element
      const int32_t index = CellInt(Held(ctx_.Pop()).c);
      if (!IndexAllowed(index)) break;
      Cell& holder = ctx_.Top();
      RValue* slot = Pointee(holder);
      if (!slot && holder.type == VMT_VAR && RValueKindOf(&holder.v) == RVK_ARRAY) slot = &holder.v;
      if (!slot || RValueKindOf(slot) != RVK_ARRAY) {
        Error_Raise("variable is not an array");
        break;
      }
      if (!slot->pArray->owner) slot->pArray->owner = f.self;
      if (index < 0) {
        Error_Raise("Variable Index [%d] out of range [%d]", index, slot->pArray->length);
        break;
      }
      const int32_t before = slot->pArray->length;
      RValue* element = RValueArrayPrepareWrite(slot, index);  // copies an array another self shares
      if (!element) break;
      RefDynamicArrayOfRValue* array = slot->pArray;
      // Elements skipped by the growth were never assigned: reading one is an unset read, not 0.
      for (int32_t k = std::max(before, 0); k < index && k < array->length; ++k) {
        array->items[k].v64 = 0;
        array->items[k].flags = 0;
        array->items[k].kind = RVK_UNSET;
      }
      if (RValueKindOf(element) != RVK_ARRAY) {
        RValueDestroy(element);
        element->flags = 0;
        element->pArray = Array_CreateEmpty();
        element->pArray->owner = f.self;
        element->kind = RVK_ARRAY;
        GC_WriteBarrier(array, element->pArray);
      }
      const Cell pointer = PointerCell(array, index);
      ReleaseCell(&holder);
      holder = pointer;
      s_CurrentArray = array;
      break;
    }
    case -5: s_ArrayOwner = CellInt(Held(ctx_.Pop()).c); break;  // setowner
    case -6: {  // isstaticok
      KXObjectBase* s = Statics(f, false);
      RValue* slot = s ? s->FindHashedVariable(99999) : nullptr;
      ctx_.Push(BoolCell(slot && RValueKindOf(slot) != RVK_UNSET));
      break;
    }
    case -7: {  // setstatic
      KXObjectBase* s = Statics(f, true);
      if (!s) {
        Error_Raise("setstatic :: no code entry holds the statics");
        break;
      }
      RValue one = UndefinedValue();
      RValueFromReal(&one, 1);
      Variable_SetSelf(s, 99999, ARRAY_INDEX_WHOLE, &one);
      break;
    }
    case -8: s_SavedArray = s_CurrentArray; break;  // savearef
    case -9:  // restorearef
      s_CurrentArray = s_SavedArray;
      s_SavedArray = nullptr;
      break;
    default: break;
  }
}

// A bytecode script's frame on top of the caller's: its arguments padded with undefined up to
// what it declares, counted against the same cap as the cells.
void Interpreter::EnterScript(VMBuffer* buffer, CCode* code, const char* name, KXObjectBase* self, KXObjectBase* other,
                              std::vector<RValue>* args, int32_t declared, KXObjectBase* locals, bool localsOwned,
                              CScript* script) {
  struct DropLocals {
    KXObjectBase* l;
    ~DropLocals() { if (l) FreeLocals(l); }
  } drop{localsOwned ? locals : nullptr};
  std::string why;
  if (!buffer->Prepare(&why)) Error_Raise("Bytecode of %s refused: %s", name, why.c_str());
  if (ctx_.frames.size() >= static_cast<size_t>(VM_CALL_DEPTH_LIMIT))
    Error_Raise("Stack overflow: more than %d nested script calls", VM_CALL_DEPTH_LIMIT);
  const size_t argc = args->size();
  const size_t count = std::max(argc, static_cast<size_t>(std::max(declared, 0)));
  if (ctx_.args.size() + count > static_cast<size_t>(VM_STACK_CELL_LIMIT))
    Error_Raise("Stack overflow: more than %d argument cells", VM_STACK_CELL_LIMIT);
  if (buffer->start < 0 || buffer->start > buffer->size || buffer->pcToIndex[static_cast<size_t>(buffer->start) / 4] < 0)
    Error_Raise("Bytecode of %s refused: start offset %d is not an instruction", name, buffer->start);
  if (g_RunnerOptions.trace && g_DebugConsole) g_DebugConsole->Output("script call = %s\n", name);
  Frame callee;
  callee.buffer = buffer;
  callee.code = code;
  callee.name = name;
  callee.pc = static_cast<uint32_t>(buffer->start);
  callee.self = self;
  callee.other = other;
  callee.argc = static_cast<int32_t>(count);
  callee.argsBase = ctx_.args.size();
  for (size_t k = 0; k < count; ++k) ctx_.args.push_back(k < argc ? (*args)[k] : UndefinedValue());
  args->clear();  // the frame owns them now
  callee.stackBase = ctx_.stack.size();
  callee.locals = locals;
  callee.localsOwned = localsOwned;
  drop.l = nullptr;
  ctx_.frames.push_back(callee);
  ctx_.frames.back().profile = g_CodeProfileHooks;
  if (code && (code->flags & SCRIPT_CONSTRUCTOR_BIT) && self) {
    KXObjectBase* prototype = script ? script->GetFunctionObject(script->name) : code->GetFunctionObject();
    if (prototype != self) {  // never a prototype loop
      Frame& entered = ctx_.frames.back();
      entered.prototypeOf = self;
      entered.savedPrototype = self->prototype;
      self->prototype = prototype;
      GC_WriteBarrier(self, prototype);
    }
  }
  if (g_CodeProfileHooks) g_CodeProfileHooks->begin(CODE_PROFILE_CODE, code ? static_cast<uint32_t>(code->index) : 0);
}

// The code flags of a long-form entry (bits 13-15 of its argument word): 4 runs without a
// locals object, 2 leaves a method's new locals to their caller.
uint32_t CodeFlags(const VMBuffer* buffer) { return (static_cast<uint32_t>(buffer->argumentWord) >> 13) & 7; }

struct ArgVector {  // the call's arguments, released unless a frame took them
  std::vector<RValue> v;
  ~ArgVector() {
    for (RValue& a : v) RValueDestroy(&a);
  }
};

void Interpreter::Call(const VMInstruction& in, Frame& f) {
  if (in.opcode == 0x99) {
    CallValue(in, f);
    return;
  }
  const int32_t argc = in.low;
  int32_t index = static_cast<int32_t>(in.operand);
  if (in.opcode != 0xD9) Error_Raise("DoCall :: Execution Engine type error");
  if (index == 499999) {
    // The script number is on the stack, above the arguments.
    index = Wrap32(static_cast<int64_t>(CellInt(Held(ctx_.Pop()).c)) + SCRIPT_ID_BASE);
  }
  if (argc < 0 || static_cast<size_t>(argc) > ctx_.stack.size() - f.stackBase)
    Error_Raise("DoCall :: %d arguments but fewer cells on the stack", argc);
  // Arguments: the first is on top.
  ArgVector args;
  args.v.resize(static_cast<size_t>(argc));
  for (int32_t k = 0; k < argc; ++k) {
    Held c(ctx_.Pop());
    args.v[static_cast<size_t>(k)] = CellToValue(c.c);
  }
  if (index >= 0 && index < SCRIPT_ID_BASE) {
    RValue result = UndefinedValue();
    SelfScope selfScope(f.self);
    struct Capture {  // a method this built-in makes captures this frame's scope
      Context* context = s_CaptureContext;
      size_t frame = s_CaptureFrame;
      ~Capture() {
        s_CaptureContext = context;
        s_CaptureFrame = frame;
      }
    } capture;
    s_CaptureContext = &ctx_;
    s_CaptureFrame = ctx_.frames.size() - 1;
    ArgumentsScope scope(ctx_.args.data() + f.argsBase, f.argc);
    CodeProfileRegion region(CODE_PROFILE_BUILTIN, static_cast<uint32_t>(index));
    Function_CallByIndex(index, result, f.self, f.other, argc, args.v.data());
    ctx_.Push(ValueCell(result));
    return;
  }
  if (index >= SCRIPT_ID_BASE && index < 500000) {
    CScript* script = Script_Get(index - SCRIPT_ID_BASE);
    if (!script) {
      Error_Raise("call to non-existent script\n");
      ctx_.Push(UndefinedCell());
      return;
    }
    VMBuffer* buffer = (script->code && g_VMCodeBuffer) ? g_VMCodeBuffer(script->code) : nullptr;
    if (!buffer) {
      RValue result = UndefinedValue();
      Script_Perform(index, f.self, f.other, argc, &result, args.v.data());
      ctx_.Push(ValueCell(result));
      return;
    }
    const bool noLocals = (CodeFlags(buffer) & 4) != 0;
    EnterScript(buffer, script->code, script->name ? script->name : "", f.self, f.other, &args.v,
                script->code->argumentCount, noLocals ? nullptr : Locals_Create(0), !noLocals, script);
    return;
  }
  if (index >= FUNCTION_ID_EXTENSION_BASE) {
    RValue result = UndefinedValue();
    SelfScope selfScope(f.self);
    if (!g_VMCallExtension ||
        !g_VMCallExtension(index - FUNCTION_ID_EXTENSION_BASE, f.self, f.other, argc, args.v.data(), &result)) {
      RValueDestroy(&result);
      Error_Raise("DoCall :: extension function %d does not exist", index - FUNCTION_ID_EXTENSION_BASE);
      result = UndefinedValue();
    }
    ctx_.Push(ValueCell(result));
    return;
  }
  Error_Raise("DoCall :: function index %d is not callable here", index);
  ctx_.Push(UndefinedCell());
}

// call.v: the callee value, then the self value, then the arguments (the first on top).
void Interpreter::CallValue(const VMInstruction& in, Frame& f) {
  if (in.type1 != VMT_VAR) {
    Error_Raise("DoCall :: Execution Engine type error");
    return;
  }
  const int32_t argc = in.low;
  Held callee(ctx_.Pop());
  Held selfCell(ctx_.Pop());
  if (argc < 0 || static_cast<size_t>(argc) > ctx_.stack.size() - f.stackBase)
    Error_Raise("DoCall :: %d arguments but fewer cells on the stack", argc);
  ArgVector args;
  args.v.resize(static_cast<size_t>(argc));
  for (int32_t k = 0; k < argc; ++k) {
    Held c(ctx_.Pop());
    args.v[static_cast<size_t>(k)] = CellToValue(c.c);
  }
  RValue& target = AsVar(callee.c);
  RValue made = UndefinedValue();
  struct ReleaseMade {
    RValue* v;
    ~ReleaseMade() { RValueDestroy(v); }
  } releaseMade{&made};
  const RValue* method = &target;
  if (IsNumberKind(RValueKindOf(&target)) && RValueKindOf(&target) != RVK_REF) {
    const int64_t n = RValueToInt64(&target);
    if (!VM_IsFunctionIndex(n) || !VM_MakeMethodFromIndex(&made, n)) {
      Error_Raise("attempting to call invalid function with script index %d", Wrap32(n));
      ctx_.Push(UndefinedCell());
      return;
    }
    method = &made;
  }
  if (RValueKindOf(method) != RVK_STRUCT || !method->pObj || method->pObj->objectKind != OBJECT_KIND_METHOD) {
    if (RValueKindOf(method) == RVK_UNSET) VM_ThrowReferenceError("Invalid callv target");
    else if (!g_VMBadRefsIgnore) Error_Raise("Invalid callv target #2");
    ctx_.Push(UndefinedCell());
    return;
  }
  auto* m = static_cast<CScriptRef*>(method->pObj);
  // Self: a method bound to a struct runs on it, with its bound arguments first.
  KXObjectBase* self = f.self;
  if (RValueKindOf(&m->boundSelf) == RVK_STRUCT && m->boundSelf.pObj) {
    self = m->boundSelf.pObj;
    RValue* bound = MemberOf(m, "[[BoundArgs]]");
    if (bound && RValueKindOf(bound) == RVK_ARRAY && bound->pArray) {
      std::vector<RValue> front;
      for (int32_t k = 0; k < bound->pArray->length; ++k) {
        RValue c = UndefinedValue();
        RValueCopyInit(&c, &bound->pArray->items[k]);
        front.push_back(c);
      }
      args.v.insert(args.v.begin(), front.begin(), front.end());
    }
  } else {
    RValue& s = AsVar(selfCell.c);
    if (RValueKindOf(&s) == RVK_STRUCT && s.pObj) {
      self = s.pObj;
    } else if (IsNumberKind(RValueKindOf(&s))) {
      KXObjectBase* o = ObjectOfNumber(RValueToInt32(&s), f);
      if (o) self = o;
      else if (!m->script) {
        Error_Raise("Unable to get object for index %d\n", RValueToInt32(&s));
        ctx_.Push(UndefinedCell());
        return;
      }
    }
  }
  if (m->script) {
    CScript* script = static_cast<CScript*>(m->script);
    VMBuffer* buffer = (script->code && g_VMCodeBuffer) ? g_VMCodeBuffer(script->code) : nullptr;
    if (!buffer) {
      Error_Raise("call to non-existent script\n");
      ctx_.Push(UndefinedCell());
      return;
    }
    // Padded up to the method's "length" when it says more.
    RValue* length = MemberOf(m, "length");
    int32_t declared = script->code->argumentCount;
    if (length && IsNumberKind(RValueKindOf(length))) declared = std::max(declared, RValueToInt32(length));
    if (declared > VM_STACK_CELL_LIMIT) declared = VM_STACK_CELL_LIMIT + 1;  // refused as an overflow
    const uint32_t codeFlags = CodeFlags(buffer);
    KXObjectBase* locals = (codeFlags & 4) ? nullptr : Locals_Create(0);
    AttachScope(locals, m);
    EnterScript(buffer, script->code, script->name ? script->name : "", self, f.other, &args.v, declared, locals,
                locals && !(codeFlags & 2), script);
    return;
  }
  if (m->builtin || m->function) {
    RValue result = UndefinedValue();
    SelfScope selfScope(self);
    Method_Invoke(self, f.other, &result, m, static_cast<int>(args.v.size()), args.v.data());
    ctx_.Push(ValueCell(result));
    return;
  }
  Error_Raise("Invalid callv target #1");
  ctx_.Push(UndefinedCell());
}

// Leaves the innermost frame with value; false when it was the outermost of this run.
bool Interpreter::Return(Cell value) {
  CloseWiths(&ctx_.frames.back());
  Frame done = ctx_.frames.back();
  while (ctx_.stack.size() > done.stackBase) {
    Cell c = ctx_.stack.back();
    ctx_.stack.pop_back();
    ReleaseCell(&c);
  }
  if (ctx_.frames.size() == 1) {
    ctx_.Push(value);
    return false;
  }
  EndFrame(&ctx_.frames.back());
  for (size_t k = done.argsBase; k < ctx_.args.size(); ++k) RValueDestroy(&ctx_.args[k]);
  ctx_.args.resize(done.argsBase);
  ctx_.frames.pop_back();
  ctx_.Push(value);
  return true;
}

void Interpreter::Run(size_t baseDepth) {
  for (;;) {
    try {
      Loop(baseDepth);
      return;
    } catch (const KXTSLException& e) {
      if (!Catch(e.value, baseDepth)) throw;
    }
  }
}

// Unwinds to the newest try block of this run that still has a handler: frames above it are
// left, its cells, with-blocks and newer try blocks dropped, self and other put back. The catch
// finds the value on the stack; a finally entered this way passes the value on when it ends.
bool Interpreter::Catch(const RValue& value, size_t baseDepth) {
  for (size_t fi = ctx_.frames.size(); fi-- > baseDepth;) {
    Frame& f = ctx_.frames[fi];
    size_t ri = f.tries.size();
    while (ri > 0 && !f.tries[ri - 1].Usable()) --ri;
    if (ri == 0) continue;
    RValue held;
    RValueCopyConstruct(&held, &value);  // the thrown value may live in a cell about to go
    while (ctx_.frames.size() > fi + 1) {
      Frame& inner = ctx_.frames.back();
      EndFrame(&inner);
      for (size_t k = inner.argsBase; k < ctx_.args.size(); ++k) RValueDestroy(&ctx_.args[k]);
      ctx_.args.resize(inner.argsBase);
      ctx_.frames.pop_back();
    }
    Frame& target = ctx_.frames[fi];
    target.tries.resize(ri);
    TryRecord& r = target.tries.back();
    while (ctx_.stack.size() > r.stackHeight) {
      ReleaseCell(&ctx_.stack.back());
      ctx_.stack.pop_back();
    }
    CloseWithsTo(&target, r.withCount);
    target.self = r.self;
    target.other = r.other;
    ClearPending();
    if (r.catchPc >= 0) {
      // A throw inside the catch goes to the finally block, or outwards.
      target.pc = static_cast<uint32_t>(r.catchPc);
      r.catchPc = -1;
      ctx_.Push(ValueCell(held));
    } else {
      target.pc = static_cast<uint32_t>(r.finallyPc);
      r.finallyPc = -1;
      s_Pending = held;
      s_PendingSet = true;
    }
    g_ExceptionUnwinding = true;
    return true;
  }
  return false;
}

void Interpreter::Loop(size_t baseDepth) {
  while (ctx_.frames.size() > baseDepth) {
    Frame& f = ctx_.top();
    VMBuffer* b = f.buffer;
    if (f.pc >= static_cast<uint32_t>(b->size)) {
      Cell zero = DoubleCell(0);
      if (ctx_.frames.size() == 1) return;
      Return(AsValue(zero));
      continue;
    }
    const int32_t at = b->pcToIndex[f.pc / 4];
    if (at < 0) Error_Raise("Execution Error - pc %u is not an instruction", f.pc);
    const VMInstruction& in = b->instructions[static_cast<size_t>(at)];
    f.current = f.pc;
    if (g_VMDebugActive) DebugBefore(f);
    f.pc += in.length;
    if (g_VMStepLimit > 0 && ++steps_ > g_VMStepLimit) Error_Raise("Execution stopped after %" PRId64 " instructions", g_VMStepLimit);
    switch (in.slot) {
      case VMS_PUSH:
        if (in.opcode == 0x80 || in.type1 == VMT_VAR) { PushVariable(in, f); break; }
        switch (in.type1) {
          case VMT_DOUBLE: { Cell c; c.type = VMT_DOUBLE; std::memcpy(&c.d, &in.operand64, 8); ctx_.Push(c); break; }
          case VMT_LONG: ctx_.Push(LongCell(static_cast<int64_t>(in.operand64))); break;
          case VMT_FLOAT: { Cell c; c.type = VMT_FLOAT; std::memcpy(&c.f, &in.operand, 4); ctx_.Push(c); break; }
          case VMT_INT: ctx_.Push(IntCell(static_cast<int32_t>(in.operand))); break;
          case VMT_BOOL: ctx_.Push(BoolCell(in.operand != 0)); break;
          case VMT_ERROR: ctx_.Push(IntCell(in.low)); break;
          case VMT_STRING: case VMT_DSTRING: {
            bool exists = false;
            const char* text = g_VMString ? g_VMString(in.operand, &exists) : nullptr;
            if (!exists) Error_Raise("Push :: string index %u is outside the string table", in.operand);
            ctx_.Push(StringCell(text ? RefString_Create(text) : nullptr));
            break;
          }
          default: break;
        }
        break;
      case VMS_PUSHLOC: case VMS_PUSHGLB: PushVariable(in, f); break;
      case VMS_PUSHBLT: {
        RValue out;
        out.flags = 0;
        out.kind = RVK_UNSET;
        out.v64 = 0;
        // The built-in's getter with no instance: push.b reads the game-wide built-ins.
        const int32_t id = static_cast<int32_t>(in.operand & 0x7FFFFFF);
        if (id >= Variable_BuiltInCount() || !Variable_GetBuiltIn(nullptr, id, ARRAY_INDEX_WHOLE, &out))
          Error_Raise("DoPushBuiltin :: variable index is out of range %d max is %d", id, Variable_BuiltInCount());
        ctx_.Push(ValueCell(out));
        break;
      }
      case VMS_PUSHI: ctx_.Push(IntCell(in.low)); break;
      case VMS_POP: PopVariable(in, f); break;
      case VMS_POPZ: {
        Held c(ctx_.Pop());
        if (c.c.type == VMT_VAR && RValueKindOf(&c.c.v) == RVK_UNSET) Error_Raise("DoPopNull : Could not find variable");
        break;
      }
      case VMS_DUP: {
        if (in.word & 0x8000) {
          // Swap mode: the top a units and the b beneath them change places (units of one cell).
          const size_t a = in.word & 0x7FF, bb = (in.word >> 11) & 0xF;
          if (in.type1 != VMT_INT && in.type1 != VMT_VAR) {
            Error_Raise("Argument type %d currently unhandled by DoDup swap mode", in.type1);
            break;
          }
          const size_t unit = in.type1 == VMT_VAR ? 16 : 4;
          size_t cellsA = 0, bytes = 0;
          while (bytes < a * unit) bytes += CellBytes(ctx_.Top(cellsA++).type);
          if (bytes != a * unit) Error_Raise("DoDup swap does not fall on a cell boundary");
          size_t cellsB = 0;
          bytes = 0;
          while (bytes < bb * unit) bytes += CellBytes(ctx_.Top(cellsA + cellsB++).type);
          if (bytes != bb * unit) Error_Raise("DoDup swap does not fall on a cell boundary");
          auto end = ctx_.stack.end();
          std::rotate(end - static_cast<std::ptrdiff_t>(cellsA + cellsB), end - static_cast<std::ptrdiff_t>(cellsA), end);
          break;
        }
        const size_t n = (in.word & 0x7FFF) + 1;
        const size_t want = n * CellBytes(in.type1);
        size_t cells = 0, bytes = 0;
        while (bytes < want) bytes += CellBytes(ctx_.Top(cells++).type);
        if (bytes != want) Error_Raise("DoDup of %zu bytes does not fall on a cell boundary", want);
        if (ctx_.stack.size() + cells > static_cast<size_t>(VM_STACK_CELL_LIMIT))
          Error_Raise("Stack overflow: more than %d cells on the interpreter stack", VM_STACK_CELL_LIMIT);
        const size_t from = ctx_.stack.size() - cells;
        for (size_t k = 0; k < cells; ++k) {
          Cell c = ctx_.stack[from + k];
          if (c.type == VMT_VAR) { RValue v = c.v; v.kind = RVK_UNDEFINED; RValueCopyInit(&v, &c.v); c.v = v; }
          if (c.type == VMT_STRING && c.s) c.s = RefString_Create(c.s->text);
          ctx_.Push(c);
        }
        break;
      }
      case VMS_CONV: {
        Held src(ctx_.Pop());
        if (in.word & 0x300) {
          RValue v = CellToValue(src.c);
          struct Release {
            RValue* v;
            ~Release() { RValueDestroy(v); }
          } release{&v};
          if (in.word & 0x100) {
            ctx_.Push(BoolCell(JS_ToBoolean(&v)));
            break;
          }
          if (RValueKindOf(&v) == RVK_UNSET) {
            VM_ThrowReferenceError("could not find lhs variable on conv");
            break;
          }
          double d = 0;
          if (DynamicNumber(&v, &d, "DoConv - could not convert expr to a number")) ctx_.Push(NumberValueCell(d));
          break;
        }
        if (src.c.type != in.type2) Error_Raise("DoConv :: cell of type %d, expected %d", src.c.type, in.type2);
        ctx_.Push(Convert(src.c, in.type1));
        break;
      }
      case VMS_MUL: case VMS_DIV: case VMS_REM: case VMS_MOD: case VMS_ADD: case VMS_SUB:
      case VMS_AND: case VMS_OR: case VMS_XOR: case VMS_SHL: case VMS_SHR: case VMS_SET: {
        const uint32_t mode = (in.word >> 8) & 15;
        Held right(ctx_.Pop());
        Held left(ctx_.Pop());
        if (in.slot == VMS_SET ? mode >= 7 : mode != 0) {
          Cell out;
          bool answer = false;
          if (in.slot == VMS_SET) {
            if (DynamicCompare(static_cast<int>(mode), left.c, right.c, &answer)) ctx_.Push(BoolCell(answer));
          } else if (DynamicBinary(in.slot, in, left.c, right.c, &out)) {
            ctx_.Push(out);
          }
          break;
        }
        if (right.c.type != in.type1 || left.c.type != in.type2)
          Error_Raise("%s :: operand types %d, %d do not match the instruction", OpName(in.slot), left.c.type, right.c.type);
        if (in.slot == VMS_SET) ctx_.Push(BoolCell(Compare((in.word >> 8) & 15, left.c, right.c)));
        else ctx_.Push(Binary(in.slot, in, left.c, right.c));
        break;
      }
      case VMS_NEG: case VMS_NOT: {
        Held c(ctx_.Pop());
        if (const uint32_t mode = (in.word >> 8) & 15; mode != 0) {
          Cell out;
          if (DynamicUnary(in.slot, mode, c.c, &out)) ctx_.Push(out);
          break;
        }
        Num n = ToNum(c.c, in.slot, 1);
        if (n.t == 's') { n.t = 'd'; n.d = StringNumber(n.s, in.slot); }
        Cell out;
        if (in.slot == VMS_NEG) {
          out = n.t == 'd' ? DoubleCell(-n.d) : n.t == 'l' ? LongCell(WrapSub(0, n.l)) : IntCell(Wrap32(WrapSub(0, n.l)));
        } else if (n.t == 'b') {
          out = BoolCell(n.l == 0);
        } else {
          out = n.t == 'd' ? DoubleCell(static_cast<double>(~((n.d == n.d && std::fabs(n.d) < 9.2e18) ? static_cast<int64_t>(n.d) : 0)))
                : n.t == 'l' ? LongCell(~n.l) : IntCell(~static_cast<int32_t>(n.l));
        }
        ctx_.Push(c.c.type == VMT_VAR ? AsValue(out) : out);
        break;
      }
      case VMS_B: case VMS_BT: case VMS_BF: {
        if ((++s_BranchCount & 4095) == 0 && g_ProcessMessages) g_ProcessMessages();
        bool jump = true;
        if (in.slot != VMS_B) {
          Held c(ctx_.Pop());
          jump = CellTruth(c.c) == (in.slot == VMS_BT);
        }
        if (jump) f.pc = static_cast<uint32_t>(static_cast<int64_t>(in.at) + static_cast<int64_t>(in.branch) * 4);
        break;
      }
      case VMS_CALL: Call(in, f); break;
      case VMS_PUSHENV: {
        Held target(ctx_.Pop());
        RValue t;
        t.flags = 0;
        if (in.word & 0x800000) {
          if (target.c.type != VMT_VAR || RValueKindOf(&target.c.v) != RVK_STRUCT) Error_Raise("FOo");
          t = target.c.v;
        } else if (target.c.type == VMT_VAR && RValueKindOf(&target.c.v) == RVK_STRUCT) {
          t = target.c.v;
        } else if (CellInt(target.c) == -9) {
          // The target is the value beneath: a number, a struct, or undefined for no pass.
          Held value(ctx_.Pop());
          RValue& v = AsVar(value.c);
          if (RValueKindOf(&v) == RVK_STRUCT) {
            t = v;
          } else if (IsNumberKind(RValueKindOf(&v))) {
            RValueFromReal(&t, RValueToInt32(&v));
          } else {
            if (RValueKindOf(&v) != RVK_UNDEFINED) Error_Raise("invalid with reference");
            RValueFromReal(&t, TARGET_NOONE);
          }
        } else {
          const int32_t n = CellInt(target.c);
          if (n == -5) Error_Raise("Cannot use global in with statement");
          if (n == -7) Error_Raise("Cannot use local in with statement");
          RValueFromReal(&t, n == -6 ? -1 : n);
        }
        WithIterator it{};
        const int32_t passes = VM_WithBegin(&it, &f.self, &f.other, &t);
        if (passes <= 0) {
          VM_WithEnd(&it, &f.self, &f.other);
          // Nothing to visit: continue after the matching popenv.
          const uint32_t to = static_cast<uint32_t>(static_cast<int64_t>(in.at) + static_cast<int64_t>(in.branch) * 4);
          const int32_t k = b->pcToIndex[to / 4];
          f.pc = (k >= 0 && static_cast<size_t>(k) < b->instructions.size()) ? to + b->instructions[static_cast<size_t>(k)].length : to;
          break;
        }
        f.withs.push_back(it);
        break;
      }
      case VMS_POPENV: {
        if (f.withs.empty()) Error_Raise("popenv without a matching pushenv");
        WithIterator& it = f.withs.back();
        if (((in.word >> 16) & 0xFF) != 0xF0 && VM_WithNext(&it, &f.self, &f.other)) {
          f.pc = static_cast<uint32_t>(static_cast<int64_t>(in.at) + static_cast<int64_t>(in.branch) * 4);
          break;
        }
        VM_WithEnd(&it, &f.self, &f.other);
        f.withs.pop_back();
        break;
      }
      case VMS_RET: {
        Cell v = ctx_.Pop();
        if (v.type != VMT_VAR) v = AsValue(v);
        if (!Return(v)) return;
        break;
      }
      case VMS_EXIT:
        if (!Return(UndefinedCell())) {
          ReleaseCell(&ctx_.stack.back());
          ctx_.stack.pop_back();
          return;
        }
        break;
      case VMS_BREAK:
        if (in.opcode != 0xFF) {
          Held c(ctx_.Pop());  // popz shares this slot
          break;
        }
        switch (in.low) {
          case -1: {
            const int32_t i = CellInt(ctx_.Top());
            if (i < 0) Error_Raise("Array index must be positive");
            if (i >= 32000) Error_Raise("Array index must be < %d", 32000);
            break;
          }
          case -10: {
            Cell& t = ctx_.Top();
            const bool nullPointer = t.type == VMT_VAR && RValueKindOf(&t.v) == RVK_PTR && (ElementArray(t) ? !Pointee(t) : !t.v.ptr);
            ctx_.Push(BoolCell(t.type == VMT_VAR && (RValueKindOf(&t.v) == RVK_UNDEFINED || nullPointer)));
            break;
          }
          case -2: case -3: case -4: case -5: case -6: case -7: case -8: case -9: ArrayBreak(in, f); break;
          case 0: break;  // breakpoint: nothing to stop for without a debugger
          default: Error_Raise("Unhandled break instruction %08x", in.word);
        }
        break;
      default:
        Error_Raise("Execution Error - instruction %08x is not supported", in.word);
    }
  }
}

}  // namespace

namespace {

void Execute(VMBuffer* buffer, CCode* code, int32_t start, KXObjectBase* self, KXObjectBase* other, RValue* result,
             KXObjectBase* locals, int argc, RValue* args, const CScriptRef* method = nullptr) {
  std::string why;
  if (!buffer) Error_Raise("call to non-existent script\n");
  if (!buffer->Prepare(&why)) Error_Raise("Bytecode refused: %s", why.c_str());
  if (start < 0 || start > buffer->size || buffer->pcToIndex[static_cast<size_t>(start) / 4] < 0)
    Error_Raise("Bytecode refused: start offset %d is not an instruction", start);
  struct RunState {  // array references never outlive the outermost run; the current self is put back
    KXObjectBase* self = g_CurrentSelf;
    ~RunState() {
      if (!s_Innermost) s_CurrentArray = s_SavedArray = nullptr;
      g_CurrentSelf = self;
    }
  } runState;
  const VMNoScopeCapture noCapture;  // a nested run's built-ins capture its own frames only
  Context ctx;
  Frame f;
  f.buffer = buffer;
  f.code = code;
  f.name = code && code->name ? code->name : "bytecode";
  if (g_RunnerOptions.trace && g_DebugConsole) g_DebugConsole->Output("script = %s\n", f.name);
  f.pc = static_cast<uint32_t>(start);
  f.self = self;
  f.other = other;
  f.locals = locals ? locals : Locals_Create(0);
  f.localsOwned = locals == nullptr;
  if (!locals && method) AttachScope(f.locals, method);
  f.argc = argc > 0 ? argc : 0;
  for (int k = 0; k < f.argc; ++k) ctx.args.push_back(CellToValue(ValueCell(args[k])));
  ctx.frames.push_back(f);
  Interpreter(ctx).Run(0);
  // Arguments go back changed; the top value is the result.
  for (int k = 0; k < f.argc && args; ++k) RValueAssign(&args[k], &ctx.args[static_cast<size_t>(k)]);
  if (result) {
    RValueDestroy(result);
    result->flags = 0;
    result->kind = RVK_UNDEFINED;
    result->v64 = 0;
    if (!ctx.stack.empty()) *result = CellToValue(ctx.stack.back());
  }
}

void RunMethod(KXObjectBase* self, KXObjectBase* other, RValue* result, CScriptRef* method, int argc,
               RValue* values) {
  CScript* script = static_cast<CScript*>(method->script);
  if (!script || !script->code) Error_Raise("call to non-existent script\n");
  const CodeProfileRegion region(CODE_PROFILE_CODE, static_cast<uint32_t>(script->code->index));
  VMBuffer* buffer = g_VMCodeBuffer ? g_VMCodeBuffer(script->code) : nullptr;
  if (!buffer) Error_Raise("call to non-existent script\n");
  Execute(buffer, script->code, buffer->start, self, other, result, nullptr, argc, values, method);
}

}  // namespace

void VM_Execute(VMBuffer* buffer, int32_t start, KXObjectBase* self, KXObjectBase* other, RValue* result,
                KXObjectBase* locals, int argc, RValue* args) {
  Execute(buffer, nullptr, start, self, other, result, locals, argc, args);
}

void VM_ExecuteCode(CCode* code, KXObjectBase* self, KXObjectBase* other, RValue* result, int argc, RValue* args) {
  VMBuffer* buffer = code && g_VMCodeBuffer ? g_VMCodeBuffer(code) : nullptr;
  if (!buffer) Error_Raise("call to non-existent script\n");
  Execute(buffer, code, buffer->start, self, other, result, nullptr, argc, args);
}

bool VM_ScopeCaptureActive() {
  return s_CaptureContext && s_CaptureContext == s_Innermost && s_CaptureFrame < s_CaptureContext->frames.size();
}

KXObjectBase* VM_CaptureScope() {
  if (!VM_ScopeCaptureActive()) return nullptr;
  Context& ctx = *s_CaptureContext;
  Frame& f = ctx.frames[s_CaptureFrame];
  if (!f.locals) return nullptr;
  f.localsOwned = false;  // the method holds them now; the collector frees them
  RValue arguments;
  arguments.flags = 0;
  Arguments_Create(&arguments, nullptr, f.argc, f.argc > 0 ? ctx.args.data() + f.argsBase : nullptr, true);
  RValue* slot = f.locals->GetOwnVariable(ScopeArgumentsId());
  RValueDestroy(slot);
  *slot = arguments;
  GC_WriteBarrier(f.locals, arguments.pObj);
  return f.locals;
}

VMNoScopeCapture::VMNoScopeCapture() : saved_(s_CaptureContext), frame_(s_CaptureFrame) { s_CaptureContext = nullptr; }
VMNoScopeCapture::~VMNoScopeCapture() {
  s_CaptureContext = static_cast<Context*>(saved_);
  s_CaptureFrame = frame_;
}

void VM_Init() {
  g_MethodRunBytecode = RunMethod;
  g_ExceptionUnwind = ThrowToHandler;
}

// --- The debugger's interface ----------------------------------------------------------------

const VMDebugHooks* g_VMDebugHooks = nullptr;
bool g_VMDebugActive = false;

bool VM_SetBreakpoint(int32_t code, uint32_t offset, const uint8_t* condition, size_t conditionLength) {
  std::vector<uint8_t> bytes(condition, condition + (condition ? conditionLength : 0));
  for (VMBreakpoint& b : s_Breakpoints) {
    if (b.code == code && b.offset == offset) {
      b.condition = std::move(bytes);
      return true;
    }
  }
  if (s_Breakpoints.size() >= static_cast<size_t>(VM_BREAKPOINT_CAPACITY)) return false;
  s_Breakpoints.push_back(VMBreakpoint{code, offset, std::move(bytes)});
  return true;
}

bool VM_ClearBreakpoint(int32_t code, uint32_t offset) {
  for (size_t i = 0; i < s_Breakpoints.size(); ++i) {
    if (s_Breakpoints[i].code == code && s_Breakpoints[i].offset == offset) {
      s_Breakpoints.erase(s_Breakpoints.begin() + static_cast<std::ptrdiff_t>(i));
      return true;
    }
  }
  return false;
}

void VM_ClearBreakpoints() { s_Breakpoints.clear(); }
const std::vector<VMBreakpoint>& VM_Breakpoints() { return s_Breakpoints; }
void VM_ArmBreakpoints(bool armed) { s_BreakpointsArmed = armed; }
bool VM_BreakpointsArmed() { return s_BreakpointsArmed; }

void VM_RequestStep(int32_t kind) {
  s_Step = VMStepRequest{};
  s_Step.kind = kind;
  if (s_Innermost && !s_Innermost->frames.empty()) {
    const Frame& f = s_Innermost->frames.back();
    s_Step.code = CodeIndexOf(f);
    s_Step.offset = f.current;
    s_Step.line = LineOf(s_Step.code, f.current);
    s_Step.depth = VM_CallDepth();
  }
}

void VM_ClearStep() { s_Step = VMStepRequest{}; }
const VMStepRequest& VM_StepState() { return s_Step; }
void VM_RequestPause(bool pause) { s_PauseRequested = pause; }

int32_t VM_CallDepth() {
  int32_t depth = 0;
  for (const Context* c = s_Innermost; c; c = c->previous) depth += static_cast<int32_t>(c->frames.size());
  return depth;
}

std::vector<VMFrameView> VM_Frames() {
  std::vector<VMFrameView> out;
  for (const Context* c = s_Innermost; c; c = c->previous) {
    for (size_t i = c->frames.size(); i-- > 0;) {
      const Frame& f = c->frames[i];
      VMFrameView v;
      v.code = CodeIndexOf(f);
      v.name = f.name;
      v.offset = f.current;
      v.self = f.self;
      v.other = f.other;
      v.locals = f.locals;
      v.argc = f.argc;
      v.args = f.argc > 0 && f.argsBase < c->args.size() ? c->args.data() + f.argsBase : nullptr;
      out.push_back(v);
    }
  }
  return out;
}

VMDebugQuiet::VMDebugQuiet() : saved_(s_DebugQuiet) { s_DebugQuiet = true; }
VMDebugQuiet::~VMDebugQuiet() { s_DebugQuiet = saved_; }
