// Buffer table: the script-visible indices of buffers, their slots and the family's locks.
#pragma once
#include <cstdint>

class IBuffer;
struct Mutex;
struct RValue;

// The first slot request makes this many slots; a full table doubles.
constexpr int32_t BUFFER_TABLE_FIRST_CAPACITY = 32;

// The lowest empty slot, reserved until a buffer is stored in it (or it is given back with
// Buffer_DestroyIndex); the table grows when none is empty. -1 only when the table can hold
// no more slots. Safe to call from any thread.
int32_t Buffer_AllocSlot();
// A new buffer of a buffer type (0..4) in a new slot. Another type is raised, and gives -1.
int32_t Buffer_Create(int32_t size, int32_t type, int32_t alignment);
// A buffer holding size bytes of memory in a new slot, all of them counted as used. A fast
// buffer copies them (the memory stays the caller's) and is left at its end; any other type
// is made over the memory itself, which it frees when owns is set, and is left at 0.
int32_t Buffer_CreateFromData(void* memory, int32_t size, bool owns, int32_t type,
                              int32_t alignment);
// Puts a buffer made elsewhere in a new slot and answers its index; -1 (and the buffer is
// deleted) when no slot can be had.
int32_t Buffer_Add(IBuffer* buffer);
// The buffer of an index; null outside the table, for an empty slot and for a reserved one.
// Never blocks: a slot taken on another thread meanwhile does not move the others.
IBuffer* Buffer_Get(int32_t index);
// Deletes the slot's buffer, if any, and empties the slot (a reserved one is given back).
// No check of pending users.
void Buffer_DestroyIndex(int32_t index);
// Deletes every buffer and empties every slot (at game end); the slots stay.
void Buffer_DestroyAll();
// Buffer_DestroyAll, then the slots themselves: the table is as at start (at shutdown).
void Buffer_FreeTable();

// A typed write (IBuffer::Write), and buffer_u8 bytes (IBuffer::WriteArray), into the buffer
// of an index; an invalid index is raised and gives -1.
int Buffer_WriteValue(int32_t index, int32_t type, const RValue* value);
int Buffer_WriteBytesU8(int32_t index, const void* memory, int32_t count);

// The number of slots in use; lastIndex gets the highest one (-1 when none) and capacity the
// number of slots.
int32_t Buffer_CountInUse(int32_t* lastIndex, int32_t* capacity);

// "g_pBufferMutex": the frame step holds it while game code runs and the extension interface
// takes it around its copies of buffer contents. Nothing in the buffer family takes it.
Mutex* Buffer_GetMutex();
// "Buffer_Alloc": held while a slot is searched for and the table grows.
Mutex* Buffer_GetAllocMutex();
