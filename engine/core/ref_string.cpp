// RefString: making and releasing the counted string records.
#include "engine/core/ref_string.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "engine/core/memory_manager.h"

// A made text lives in the record's own block, right after it: one allocation per string.
static bool TextIsInline(const RefString* s) { return s->text == reinterpret_cast<const char*>(s + 1); }

RefString* RefString_CreateBytes(const char* bytes, int32_t n) {
  if (bytes && n >= 0) {
    void* block = VN_ALLOC(sizeof(RefString) + static_cast<size_t>(n) + 1);
    if (block) {
      auto* s = new (block) RefString;
      s->text = reinterpret_cast<char*>(s + 1);
      memcpy(s->text, bytes, static_cast<size_t>(n));
      s->text[n] = 0;
      s->referenceCount = 1;
      s->length = n;
      return s;
    }
    // a failed text allocation leaves an empty record; the allocator reported it
  }
  RefString* s = new (std::nothrow) RefString;
  if (!s) return nullptr;
  s->referenceCount = 1;
  s->text = nullptr;
  s->length = 0;
  return s;
}

namespace {

// The length field holds 31 bits: a longer text is refused as an allocation that failed,
// never cut.
bool Fits(const char* text, size_t* n) {
  *n = text ? strlen(text) : 0;
  if (*n <= static_cast<size_t>(INT32_MAX)) return true;
  MemoryManager_ReportFailure(*n + 1);
  return false;
}

}  // namespace

RefString* RefString_Create(const char* text) {
  size_t n;
  if (!Fits(text, &n)) return RefString_CreateBytes(nullptr, -1);
  return RefString_CreateBytes(text, text ? static_cast<int32_t>(n) : -1);
}

RefString* RefString_CreateConstant(const char* text) {
  RefString* s = new (std::nothrow) RefString;
  if (!s) return nullptr;
  s->referenceCount = 1;
  size_t n;
  if (!Fits(text, &n)) text = nullptr;
  s->text = const_cast<char*>(text);  // never written, never freed: the length says so
  s->length = text ? static_cast<int32_t>(static_cast<uint32_t>(n) | REFSTRING_CONSTANT) : 0;
  return s;
}

void RefString_Release(RefString* s) {
  MemoryManager_LockRefs();
  if (--s->referenceCount == 0) {
    if (TextIsInline(s)) {
      s->~RefString();
      VN_FREE(s);
    } else {
      if (!RefString_IsConstant(s)) VN_FREE(s->text);
      s->text = nullptr;
      s->length = 0;
      delete s;
    }
  }
  MemoryManager_UnlockRefs();
}
