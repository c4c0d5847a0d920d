// Bytecode buffers: instruction decoding and the one-time check of a buffer before it runs.
#include <cstring>
#include <string>

#include "engine/core/vm.h"

const int32_t VMOperandSize[16] = {8, 4, 4, 8, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0};

bool VM_IsKnownOpcode(uint8_t op) {
  switch (op) {
    case 0x05: case 0x07: case 0x08: case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D:
    case 0x0E: case 0x0F: case 0x10: case 0x11: case 0x12: case 0x13: case 0x14: case 0x15:
    case 0x45: case 0x80: case 0x84: case 0x86: case 0x99: case 0x9C: case 0x9D: case 0x9E:
    case 0xB6: case 0xB7: case 0xB8: case 0xBA: case 0xBB: case 0xC0: case 0xC1: case 0xC2:
    case 0xC3: case 0xD9: case 0xFF:
      return true;
    default:
      return false;
  }
}

bool VM_IsBranchSlot(uint8_t slot) {
  return slot == VMS_B || slot == VMS_BT || slot == VMS_BF || slot == VMS_PUSHENV || slot == VMS_POPENV;
}

bool VM_Decode(const uint8_t* code, uint32_t size, uint32_t pc, VMInstruction* out, std::string* error) {
  if (pc % 4 != 0 || pc >= size || size - pc < 4) {
    if (error) *error = "instruction at " + std::to_string(pc) + " runs past the code";
    return false;
  }
  VMInstruction in;
  in.at = pc;
  std::memcpy(&in.word, code + pc, 4);
  in.opcode = static_cast<uint8_t>(in.word >> 24);
  in.slot = in.opcode & 31;
  in.type1 = static_cast<uint8_t>((in.word >> 16) & 15);
  in.type2 = static_cast<uint8_t>((in.word >> 20) & 15);
  in.low = static_cast<int16_t>(in.word & 0xFFFF);
  int32_t b = static_cast<int32_t>(in.word & 0x7FFFFF);
  if (b & 0x400000) b -= 0x800000;
  in.branch = b;
  if (!VM_IsKnownOpcode(in.opcode)) {
    if (error) *error = "unknown opcode " + std::to_string(in.opcode) + " at " + std::to_string(pc);
    return false;
  }
  if (in.word & 0x40000000u) {
    const uint32_t n = static_cast<uint32_t>(VMOperandSize[in.type1]);
    if (size - pc - 4 < n) {
      if (error) *error = "operand of the instruction at " + std::to_string(pc) + " runs past the code";
      return false;
    }
    in.length = 4 + n;
    if (n >= 4) std::memcpy(&in.operand, code + pc + 4, 4);
    if (n == 8) std::memcpy(&in.operand64, code + pc + 4, 8);
  }
  *out = in;
  return true;
}

VMBuffer::VMBuffer(const uint8_t* bytes, uint32_t n, bool copy) {
  size = static_cast<int32_t>(n);
  if (copy) {
    owned_.assign(bytes, bytes + n);
    code = owned_.data();
  } else {
    code = bytes;
  }
}

VMBuffer::~VMBuffer() = default;

namespace {

// The shape checks the handlers rely on, beyond the decoding itself.
bool CheckShape(const VMInstruction& in, std::string* error) {
  auto fail = [&](const char* why) {
    *error = std::string(why) + " at " + std::to_string(in.at);
    return false;
  };
  const bool hasOperand = (in.word & 0x40000000u) != 0;
  switch (in.slot) {
    case VMS_PUSH:
      if (hasOperand && in.type1 > VMT_DSTRING && in.type1 != VMT_ERROR) return fail("push of no type");
      break;
    case VMS_PUSHLOC: case VMS_PUSHGLB: case VMS_PUSHBLT:
      if (!hasOperand || in.type1 != VMT_VAR) return fail("variable push without a variable reference");
      break;
    case VMS_POP:
      if (in.type1 != VMT_INT && in.type1 != VMT_VAR && in.type1 != VMT_ERROR)
        return fail("Pop :: Execution Error - Instruction malformed");
      if (in.opcode == 0x45 && !hasOperand) return fail("pop without a variable reference");
      if (in.type1 == VMT_ERROR) {
        // Swap form: the byte counts must be whole cells of the stated size.
        const int32_t d = static_cast<int8_t>(in.word & 0xFF) * 4;
        const int32_t m = static_cast<int8_t>((in.word >> 8) & 0xFF) * 4;
        if (d < 0 || m < 0) return fail("pop swap with a negative byte count");
      }
      break;
    case VMS_CALL:
      if (in.opcode == 0xD9 && (!hasOperand || in.type1 != VMT_INT)) return fail("call without a function index");
      if (in.low < 0) return fail("call with a negative argument count");
      break;
    case VMS_BREAK:
      if (in.opcode == 0xFF && (in.low < -10 || in.low > 0)) return fail("Unhandled break instruction");
      break;
    default:
      break;
  }
  return true;
}

}  // namespace

bool VMBuffer::Prepare(std::string* error) {
  if (prepared_) return true;
  if (refused_) {
    if (error) *error = refusal_;
    return false;
  }
  std::string why;
  std::vector<VMInstruction> list;
  std::vector<int32_t> index(static_cast<size_t>(size) / 4 + 1, -1);
  bool ok = size >= 0 && size % 4 == 0;
  if (!ok) why = "code length " + std::to_string(size) + " is not a whole number of words";
  for (uint32_t pc = 0; ok && pc < static_cast<uint32_t>(size);) {
    VMInstruction in;
    if (!VM_Decode(code, static_cast<uint32_t>(size), pc, &in, &why) || !CheckShape(in, &why)) {
      ok = false;
      break;
    }
    index[pc / 4] = static_cast<int32_t>(list.size());
    list.push_back(in);
    pc += in.length;
  }
  index[static_cast<size_t>(size) / 4] = static_cast<int32_t>(list.size());  // the end of the code
  for (size_t i = 0; ok && i < list.size(); ++i) {
    const VMInstruction& in = list[i];
    if (!VM_IsBranchSlot(in.slot)) continue;
    const int64_t target = static_cast<int64_t>(in.at) + static_cast<int64_t>(in.branch) * 4;
    if (target < 0 || target > size || index[static_cast<size_t>(target / 4)] < 0) {
      why = "branch at " + std::to_string(in.at) + " does not land on an instruction";
      ok = false;
    }
  }
  if (!ok) {
    refused_ = true;
    refusal_ = why;
    if (error) *error = why;
    return false;
  }
  instructions = std::move(list);
  pcToIndex = std::move(index);
  prepared_ = true;
  return true;
}
