// Test helper: a tiny bytecode assembler producing little-endian instruction words.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

namespace vmasm {

struct Asm {
  std::vector<uint8_t> bytes;

  uint32_t Here() const { return static_cast<uint32_t>(bytes.size()); }
  void Word(uint32_t w) {
    for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<uint8_t>(w >> (8 * k)));
  }
  void Op(uint8_t opcode, uint8_t t1 = 0, uint8_t t2 = 0, uint16_t low = 0) {
    Word((static_cast<uint32_t>(opcode) << 24) | (static_cast<uint32_t>(t2 & 15) << 20) |
         (static_cast<uint32_t>(t1 & 15) << 16) | low);
  }
  void PushI(int32_t v) { Op(0xC0, 2); Word(static_cast<uint32_t>(v)); }
  void PushL(int64_t v) { Op(0xC0, 3); Word(static_cast<uint32_t>(v)); Word(static_cast<uint32_t>(static_cast<uint64_t>(v) >> 32)); }
  void PushD(double d) {
    uint64_t u;
    std::memcpy(&u, &d, 8);
    Op(0xC0, 0);
    Word(static_cast<uint32_t>(u));
    Word(static_cast<uint32_t>(u >> 32));
  }
  void PushS(uint32_t stringIndex) { Op(0xC0, 6); Word(stringIndex); }
  void PushE(int16_t v) { Op(0x84, 15, 0, static_cast<uint16_t>(v)); }
  // push.v of instance kind's variable id, whole variable.
  void PushVar(int16_t kind, int32_t id) { Op(0xC0, 5, 0, static_cast<uint16_t>(kind)); Word(0xA0000000u | static_cast<uint32_t>(id)); }
  void PopVar(int16_t kind, int32_t id, uint8_t valueType = 5) {
    Op(0x45, 5, valueType, static_cast<uint16_t>(kind));
    Word(0xA0000000u | static_cast<uint32_t>(id));
  }
  void Bin(uint8_t opcode, uint8_t left, uint8_t right, uint16_t mode = 0) { Op(opcode, right, left, mode); }
  void Set(uint8_t kind, uint8_t left, uint8_t right) { Op(0x15, right, left, static_cast<uint16_t>(kind << 8)); }
  void Conv(uint8_t from, uint8_t to) { Op(0x07, to, from); }
  // Branches to an absolute byte offset.
  void Branch(uint8_t opcode, uint32_t target) {
    const int32_t words = (static_cast<int32_t>(target) - static_cast<int32_t>(Here())) / 4;
    Word((static_cast<uint32_t>(opcode) << 24) | (static_cast<uint32_t>(words) & 0x7FFFFF));
  }
  // Patches the branch at 'at' to land on target.
  void Patch(uint32_t at, uint32_t target) {
    uint32_t w;
    std::memcpy(&w, bytes.data() + at, 4);
    const int32_t words = (static_cast<int32_t>(target) - static_cast<int32_t>(at)) / 4;
    w = (w & 0xFF800000u) | (static_cast<uint32_t>(words) & 0x7FFFFF);
    std::memcpy(bytes.data() + at, &w, 4);
  }
  void Call(int32_t index, uint16_t argc) { Op(0xD9, 2, 0, argc); Word(static_cast<uint32_t>(index)); }
  void Ret(uint8_t type = 5) { Op(0x9C, type); }
  void Exit() { Op(0x9D, 2); }
  void Popz(uint8_t type) { Op(0x9E, type); }
  void Dup(uint8_t type, uint16_t extra = 0) { Op(0x86, type, 0, extra); }
  // push.v with the raw variable reference word (flags in bits 28-31).
  void PushRef(int16_t kind, uint32_t word) { Op(0xC0, 5, 0, static_cast<uint16_t>(kind)); Word(word); }
  void PopRef(int16_t kind, uint32_t word, uint8_t valueType = 5) {
    Op(0x45, 5, valueType, static_cast<uint16_t>(kind));
    Word(word);
  }
  // The operand-less forms (pushv, popv) of instance kinds -9 and -10.
  void PushV(int16_t kind) { Op(0x80, 5, 0, static_cast<uint16_t>(kind)); }
  void PopV(int16_t kind, uint8_t valueType = 5) { Op(0x05, 5, valueType, static_cast<uint16_t>(kind)); }
  void Break(int16_t sub, uint8_t type = 15) { Op(0xFF, type, 0, static_cast<uint16_t>(sub)); }
  // call.v: callee on top, then the self value, then argc arguments.
  void CallV(uint16_t argc) { Op(0x99, 5, 0, argc); }
  // Pushes a constant int32 as a 16-byte value.
  void PushValue(int32_t v) { PushI(v); Op(0x07, 5, 2); }
};

}  // namespace vmasm
