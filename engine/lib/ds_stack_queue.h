// CDS_Stack and CDS_Queue: the last-in-first-out and first-in-first-out script containers.
#pragma once
#include <cstdint>

#include "engine/core/rvalue.h"

class DS_GCProxy;

class CDS_Stack {
 public:
  CDS_Stack() = default;
  virtual ~CDS_Stack();  // clears and frees the storage
  CDS_Stack(const CDS_Stack&) = delete;
  CDS_Stack& operator=(const CDS_Stack&) = delete;

  void Push(const RValue* value);  // refuses through Error_Raise a size it cannot reach
  // Moves the top value into out (overwritten, not released) and leaves its slot real 0;
  // false when empty.
  bool Pop(RValue* out);
  const RValue* Top() const;  // null when empty
  void Clear();               // releases every value, frees the storage, drops the proxy
  void Assign(const CDS_Stack* source);
  void MarkValues() const;
  // The text form: a new text (free with MemoryManager_Free), and the read that replaces the
  // contents; false for a text that is not this kind's (then nothing changed) or that was
  // refused part way (then the container is left empty).
  char* WriteText() const;
  bool ReadText(const char* text, bool legacy);

  int32_t count = 0;
  int32_t capacity = 0;
  RValue* items = nullptr;  // 0..count-1, bottom to top
  DS_GCProxy* proxy = nullptr;
};

class CDS_Queue {
 public:
  CDS_Queue() = default;
  virtual ~CDS_Queue();
  CDS_Queue(const CDS_Queue&) = delete;
  CDS_Queue& operator=(const CDS_Queue&) = delete;

  void Enqueue(const RValue* value);
  // Moves the oldest value into out and leaves its slot real 0, compacting once the head
  // passes 16 and half the tail; false when empty.
  bool Dequeue(RValue* out);
  const RValue* Head() const;  // null when empty
  const RValue* Tail() const;
  int32_t Size() const { return tail - head; }
  bool Empty() const { return head == tail; }
  void Clear();
  void Assign(const CDS_Queue* source);
  void MarkValues() const;
  // The text form: a new text (free with MemoryManager_Free), and the read that replaces the
  // contents; false for a text that is not this kind's (then nothing changed) or that was
  // refused part way (then the container is left empty).
  char* WriteText() const;
  bool ReadText(const char* text, bool legacy);

  int32_t tail = 0;
  int32_t head = 0;
  int32_t capacity = 0;
  RValue* items = nullptr;  // head..tail-1, oldest to newest
  DS_GCProxy* proxy = nullptr;
};
