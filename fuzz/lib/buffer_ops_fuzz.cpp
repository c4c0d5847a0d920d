// Fuzz target: buffers over untrusted bytes driven by an untrusted run of operations.
//
// Input: type, alignment request, two size bytes, the buffer's first bytes, then operations,
// each an opcode byte followed by the arguments it reads. Reads parse texts out of the
// bytes; every operation must keep the buffer's fields consistent and its memory in bounds.
#include <cstdint>
#include <cstring>

#include "engine/core/error.h"
#include "engine/core/memory_manager.h"
#include "engine/core/ref_string.h"
#include "engine/core/scratch.h"
#include "engine/lib/buffer.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

struct Reader {
  const uint8_t* at;
  const uint8_t* end;
  bool More() const { return at < end; }
  uint8_t U8() { return at < end ? *at++ : 0; }
  int32_t I32() {
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(U8()) << (8 * i);
    return static_cast<int32_t>(u);
  }
  // Offsets: small ones mostly, and now and then the edges of the int32 range.
  int32_t Offset() {
    const uint8_t pick = U8();
    const int32_t raw = I32();
    switch (pick & 7) {
      case 0: return INT32_MAX;
      case 1: return INT32_MIN;
      case 2: return raw;
      default: return raw % 4096;
    }
  }
  // Counts stay small: a wrap buffer goes round once per size bytes of a count.
  int32_t Count() {
    const int32_t raw = I32();
    return raw < 0 ? -1 : raw % 4096;
  }
};

// The value kinds a script can hand to a buffer; texts come from the input.
struct Value {
  RValue v;
  Value() {
    v.flags = 0;
    v.v64 = 0;
    v.kind = RVK_UNDEFINED;
  }
  ~Value() { RValueDestroy(&v); }
  void From(Reader* r) {
    const uint8_t kind = r->U8();
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(r->U8()) << (8 * i);
    switch (kind % 6) {
      case 0: memcpy(&v.val, &bits, 8); v.kind = RVK_NUMBER; break;
      case 1: v.v64 = 0; v.v32 = static_cast<int32_t>(bits); v.kind = RVK_INT32; break;
      case 2: v.v64 = static_cast<int64_t>(bits); v.kind = RVK_INT64; break;
      case 3: RValueFromBool(&v, bits & 1); break;
      case 4: {
        char text[9];
        memcpy(text, &bits, 8);
        text[8] = 0;
        RValueInitString(&v, text);
        break;
      }
      default: break;  // undefined
    }
  }
};

void CheckFields(const IBuffer& b) {
  Check(b.size >= 0);
  Check(b.usedSize >= 0 && b.usedSize <= b.size);
  Check(b.position >= 0);
  Check(b.alignment >= 1 && b.alignment <= BUFFER_MAX_ALIGNMENT && (b.alignment & (b.alignment - 1)) == 0);
  Check(b.wrapPhase >= 0 && b.wrapPhase < b.alignment);
  Check(b.type != buffer_wrap || b.wrapPhase == 0 || b.size > 0);
}

// A grow buffer asked to write far out would allocate up to 2 GiB, so the fuzzer keeps to
// near offsets and to those past the largest buffer, where every write must be refused.
bool FarOut(const IBuffer& b, int64_t at) {
  return b.type == buffer_grow && at > (1 << 16) && at <= b.MaxSize();
}
bool FarOut(const IBuffer& b) { return FarOut(b, b.position); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 || size > 1 << 16) return 0;
  Reader r{data, data + size};
  const int32_t type = r.U8() % 5;
  const int32_t alignment = static_cast<int8_t>(r.U8()) * 9;  // -1152..1143, clamped by the buffer
  const int32_t bytes = (r.U8() | r.U8() << 8) % 1024;
  IBuffer* b = type == buffer_fast ? static_cast<IBuffer*>(new Buffer_Fast(bytes, type, alignment))
                                   : new Buffer_Standard(bytes, type, alignment);
  const int64_t initial = b->size < r.end - r.at ? b->size : r.end - r.at;
  if (initial > 0) memcpy(b->data, r.at, static_cast<size_t>(initial));
  r.at += initial;
  b->MarkUsed(initial);
  Buffer_Standard other(16, type == buffer_grow ? buffer_wrap : buffer_grow, 4);
  CheckFields(*b);

  for (int ops = 0; ops < 256 && r.More(); ++ops) {
    const uint8_t op = r.U8();
    const int32_t dataType = static_cast<int8_t>(r.U8()) % 16;
    Value value;
    RValue out;
    out.flags = 0;
    RValueFromReal(&out, 0.0);
    // A value the type cannot read is reported as a script error; the buffer must stay whole.
    try {
      switch (op % 14) {
        case 0:
          value.From(&r);
          if (!FarOut(*b)) {
            const int result = b->Write(dataType, &value.v);
            Check(result == BUFFER_OK || result == BUFFER_FAILED || result == BUFFER_NO_ROOM ||
                  result == BUFFER_NOT_ALLOWED);
          }
          break;
        case 1: {
          const int result = b->Read(dataType, &out);
          if (result == BUFFER_OK && RValueKindOf(&out) == RVK_STRING && out.pRefString)
            Check(out.pRefString->length <= b->size);
          break;
        }
        case 2: b->Peek(r.Offset(), dataType, &out); break;
        case 3:
          value.From(&r);
          b->Poke(r.Offset(), dataType, &value.v);
          break;
        case 4: {
          const int32_t origin = r.U8() % 4;
          b->Seek(origin, r.Offset());
          break;
        }
        case 5: {
          const int32_t pick = r.U8();
          b->Resize(pick == 0 ? -1 : pick == 1 ? int64_t{1} << 40 : r.Count());
          break;
        }
        case 6: {
          value.From(&r);
          const int32_t offset = r.Offset(), count = r.Count(), stride = r.Count() % 64;
          b->Fill(offset, count, dataType, &value.v, stride, r.U8() & 1);
          break;
        }
        case 7: {
          const int32_t from = r.Offset(), count = r.Count(), to = r.Offset();
          if (r.U8() & 1) {
            if (!FarOut(other, to)) b->CopyTo(from, count, &other, to);
          } else if (!FarOut(*b, to)) {
            other.CopyTo(from, count, b, to);
          }
          break;
        }
        case 8: {
          const int32_t count = r.Count();
          const int64_t left = r.end - r.at;
          if (count <= left && !FarOut(*b)) {
            b->WriteArray(dataType, r.at, count);
            if (count > 0) r.at += count;
          }
          break;
        }
        case 9: {
          uint8_t sink[4096];
          const int32_t itemSize = r.U8() % 9, count = r.Count() % 512;
          Check(b->ReadBytes(sink, itemSize, count) <= int64_t{itemSize} * (count > 0 ? count : 0));
          break;
        }
        case 10: {
          const int32_t count = r.Count();
          const int64_t left = r.end - r.at;
          if (count <= left && !FarOut(*b)) {
            b->WriteBytes(r.at, 1, count);
            if (count > 0) r.at += count;
          }
          break;
        }
        case 11: {
          char* text = b->ReadString();
          if (text) Check(static_cast<int64_t>(strlen(text)) <= b->size);
          MemoryManager_Free(text);
          break;
        }
        case 12:
          if (!FarOut(*b)) b->WriteString("fz");
          break;
        default: {
          uint8_t sink[64];
          const int32_t from = r.Offset(), count = r.Count(), to = r.Offset();
          const int32_t end = Buffer_CopyBytesOut(sink, sizeof sink, b->data, b->size, from, count, to,
                                                  r.U8() & 1, b->type == buffer_wrap);
          Check(end >= -1 && end <= 64);
          break;
        }
      }
    } catch (const KXTSLException&) {
    }
    RValueDestroy(&out);
    CheckFields(*b);
    CheckFields(other);
  }
  delete b;
  ScratchArena_Reset();  // printed values
  return 0;
}
