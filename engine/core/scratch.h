// Scratch arena: per-frame memory for temporary texts and values, reset once per frame.
#pragma once
#include <cstddef>

// Zeroed memory valid until the next ScratchArena_Reset; null, reported as a failed
// allocation, when n is too large to serve.
void* ScratchArena_Alloc(size_t n);
// Frees the overflow blocks and rewinds; the base block grows to the largest frame's need.
void ScratchArena_Reset();
// Bytes the arena can hand out before it needs another block (for tests and statistics).
size_t ScratchArena_Capacity();
