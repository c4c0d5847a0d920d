// Bytecode listings and the mapping from a bytecode offset to its source line.
#pragma once
#include <cstdint>
#include <string>

class tagIConsole;
struct InterpretedFrameInfo;

// One listing line (with its "\n") for the instruction at offset; next receives the offset of
// the following instruction (size when the word or its operand runs past the code). The
// address column shows base + offset, so a listing can be taken at a fixed base.
std::string VM_DisassembleLine(const uint8_t* code, uint32_t size, uint32_t offset, uint64_t base, uint32_t* next);
// Prints the line to the console and answers the next offset.
uint32_t VM_DisassembleInstruction(const char* name, const uint8_t* code, uint32_t size, uint32_t offset,
                                   tagIConsole* console);
// Every instruction from offset 0 to the end.
void VM_DisassembleBuffer(const char* name, const uint8_t* code, uint32_t size, tagIConsole* console);

// A position table: u32 n, then n / 2 pairs {int32 bytecode offset, int32 source position}.
struct VMPositionPair {
  int32_t offset;
  int32_t position;
};
// The last pair whose offset is not above offset; false without a table or a pair.
bool VM_FindPosition(const uint8_t* table, uint32_t tableBytes, int32_t offset, VMPositionPair* out);
// The source line of the pair's character position, -1 when it cannot be found; file receives
// the name of the last "#line " directive before it (empty when none).
int32_t VM_SourceLineNumber(const VMPositionPair* pair, const char* source, std::string* file);
// The text of the line holding the pair's position (at most 255 bytes), or
// "<unknown source line>" without a pair or text.
std::string VM_SourceLineText(const VMPositionPair* pair, const char* source);
// Drops every cached line index (the texts they were built from are going away).
void VM_SourceLineCacheClear();

// The runtime error report's question: the running bytecode frame's code name, source line and
// line text (from the debug companion file; line -1 and no text without one).
bool VM_InterpretedFrame(InterpretedFrameInfo* out);
