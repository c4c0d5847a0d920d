// RefString: making and releasing the counted string records.
#include "engine/core/ref_string.h"

#include <cstring>
#include <new>

#include "engine/core/memory_manager.h"

RefString* RefString_CreateBytes(const char* bytes, int32_t n) {
  RefString* s = new (std::nothrow) RefString;
  if (!s) return nullptr;
  s->referenceCount = 1;
  s->text = nullptr;
  s->length = 0;
  if (bytes && n >= 0) {
    char* copy = static_cast<char*>(VN_ALLOC(static_cast<size_t>(n) + 1));
    if (copy) {  // a failed text allocation leaves an empty record; the allocator reported it
      memcpy(copy, bytes, static_cast<size_t>(n));
      copy[n] = 0;
      s->text = copy;
      s->length = n;
    }
  }
  return s;
}

RefString* RefString_Create(const char* text) {
  return RefString_CreateBytes(text, text ? static_cast<int32_t>(strlen(text) & 0x7FFFFFFF) : -1);
}

RefString* RefString_CreateConstant(const char* text) {
  RefString* s = new (std::nothrow) RefString;
  if (!s) return nullptr;
  s->referenceCount = 1;
  s->text = const_cast<char*>(text);  // never written, never freed: the length says so
  s->length = text ? static_cast<int32_t>(static_cast<uint32_t>(strlen(text)) | REFSTRING_CONSTANT)
                   : 0;
  return s;
}

void RefString_Release(RefString* s) {
  MemoryManager_LockRefs();
  if (--s->referenceCount == 0) {
    if (!RefString_IsConstant(s)) VN_FREE(s->text);
    s->text = nullptr;
    s->length = 0;
    delete s;
  }
  MemoryManager_UnlockRefs();
}
