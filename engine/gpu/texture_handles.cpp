// The handle table of texture-page entries.
#include "engine/gpu/texture_handles.h"

#include <unordered_map>

namespace {

std::unordered_map<int64_t, TPageEntry*> s_ByHandle;
std::unordered_map<const TPageEntry*, int64_t> s_ByEntry;
int64_t s_Next = TEXTURE_HANDLE_BASE;  // counts on across ForgetAll: a stale handle stays stale

}  // namespace

int64_t TextureHandle_FromEntry(TPageEntry* entry) {
  if (!entry) return -1;
  auto found = s_ByEntry.find(entry);
  if (found != s_ByEntry.end()) return found->second;
  const int64_t handle = s_Next++;
  s_ByEntry.emplace(entry, handle);
  s_ByHandle.emplace(handle, entry);
  return handle;
}

TPageEntry* TextureHandle_ToEntry(int64_t value) {
  auto found = s_ByHandle.find(value);
  return found == s_ByHandle.end() ? nullptr : found->second;
}

void TextureHandle_Forget(const TPageEntry* entry) {
  auto found = s_ByEntry.find(entry);
  if (found == s_ByEntry.end()) return;
  s_ByHandle.erase(found->second);
  s_ByEntry.erase(found);
}

void TextureHandle_ForgetAll() {
  s_ByHandle.clear();
  s_ByEntry.clear();
}
