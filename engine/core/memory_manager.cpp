// Memory manager: size-class pools for small blocks, tracked C-heap blocks for the rest.
#include "engine/core/memory_manager.h"

#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/core/bucket.h"
#include "engine/platform/mutex.h"

namespace {

constexpr uint32_t kGuard0 = 0xDEADC0DE;
constexpr uint32_t kGuard1 = 0xBAADB00B;
constexpr uint32_t kAlignMarker = 0x1234ABCD;
constexpr size_t kHeader = 32;

// The 32 bytes before a tracked block. The high half of the size sits in the
// reserved bytes so blocks of 4 GiB and more keep their true size.
struct TrackedHeader {
  uint64_t zero;
  uint32_t sizeLow;
  uint32_t guard0;
  uint32_t guard1;
  uint32_t sizeHigh;
  uint64_t reserved;
};
static_assert(sizeof(TrackedHeader) == kHeader);

constinit MutexSlot s_Lock{nullptr};
constinit MutexSlot s_RefLock{nullptr};

constinit CBucket<8, 0x20000, false> s_B8;
constinit CBucket<16, 0x40000, false> s_B16;
constinit CBucket<32, 0x40000, false> s_B32;
constinit CBucket<64, 0x80000, false> s_B64;
constinit CBucket<128, 0x80000, false> s_B128;
constinit CBucket<256, 0x100000, false> s_B256;
constinit CBucket<512, 0x200000, false> s_B512;
constinit CBucket<16384, 0x40000, false> s_B16K;
CBucketBase* const s_Buckets[] = {&s_B8, &s_B16, &s_B32, &s_B64, &s_B128, &s_B256, &s_B512, &s_B16K};

constexpr int kMaxPrivate = 8;
CBucketBase* s_PrivateBuckets[kMaxPrivate];
int s_PrivateBucketCount;
MemoryPoolBytesFn s_PrivatePools[kMaxPrivate];
int s_PrivatePoolCount;

// 0 undecided, 1 pools allowed, 2 system allocator only
std::atomic<int> s_Mode{0};
bool s_PoolsOn;
bool s_PoolsReady;  // page table made and buckets emptied since the pools went on

int64_t s_TrackedBytes;
int64_t s_PeakBytes;
int32_t s_LiveBlocks;

const void* s_StaticFirst;
const void* s_StaticLast;

// Page table: address ranges of every pool page, sorted, in C-runtime memory.
struct PageRange {
  uintptr_t first, last;
};
PageRange* s_Pages;
int s_PageCount, s_PageCap;

// Live tracked and aligned blocks. A pointer the manager never gave out is told apart
// without reading the bytes before it. Value: 0 for a tracked block, else the
// underlying block of an aligned one. Both are stored inverted so that a leak checker
// scanning memory does not take the registry for a reference that keeps blocks alive.
struct LiveEntry {
  uintptr_t key, under;
};
constexpr uintptr_t Hide(uintptr_t p) { return ~p; }
LiveEntry* s_Live;
size_t s_LiveCap, s_LiveCount;

Mutex* Lock() { return Mutex_GetNamed(s_Lock, "MemoryManagerMutex"); }

void DefaultOutput(const char* text) { std::fputs(text, stdout); }

[[noreturn]] void Fatal(const char* what) {
  std::fputs(what, stderr);
  std::abort();
}

size_t LiveSlot(uintptr_t key) { return size_t((key >> 4) * 0x9E3779B97F4A7C15ull) & (s_LiveCap - 1); }

void LiveGrow() {
  size_t oldCap = s_LiveCap;
  LiveEntry* old = s_Live;
  s_LiveCap = oldCap ? oldCap * 2 : 1024;
  s_Live = static_cast<LiveEntry*>(std::calloc(s_LiveCap, sizeof(LiveEntry)));
  if (!s_Live) Fatal("MemoryManager: out of memory for the block registry\n");
  for (size_t i = 0; i < oldCap; ++i) {
    if (!old[i].key) continue;
    size_t s = LiveSlot(Hide(old[i].key));
    while (s_Live[s].key) s = (s + 1) & (s_LiveCap - 1);
    s_Live[s] = old[i];
  }
  std::free(old);
}

void LiveAdd(uintptr_t key, uintptr_t under) {
  if ((s_LiveCount + 1) * 2 > s_LiveCap) LiveGrow();
  size_t s = LiveSlot(key);
  while (s_Live[s].key) s = (s + 1) & (s_LiveCap - 1);
  s_Live[s] = {Hide(key), under ? Hide(under) : 0};
  ++s_LiveCount;
}

LiveEntry* LiveFind(uintptr_t key) {
  if (!s_LiveCap || !key) return nullptr;
  for (size_t s = LiveSlot(key);; s = (s + 1) & (s_LiveCap - 1)) {
    if (s_Live[s].key == Hide(key)) return &s_Live[s];
    if (!s_Live[s].key) return nullptr;
  }
}

void LiveRemove(LiveEntry* e) {
  // Linear probing without tombstones: pull later members of the run back into the hole.
  size_t mask = s_LiveCap - 1;
  size_t hole = size_t(e - s_Live);
  for (size_t s = (hole + 1) & mask; s_Live[s].key; s = (s + 1) & mask) {
    size_t home = LiveSlot(Hide(s_Live[s].key));
    if (((s - home) & mask) >= ((s - hole) & mask)) {
      s_Live[hole] = s_Live[s];
      hole = s;
    }
  }
  s_Live[hole] = {0, 0};
  --s_LiveCount;
}

TrackedHeader* HeaderOf(const void* p) {
  return reinterpret_cast<TrackedHeader*>(reinterpret_cast<uintptr_t>(p) - kHeader);
}
uint64_t TrackedSize(const TrackedHeader* h) { return uint64_t(h->sizeHigh) << 32 | h->sizeLow; }
bool GuardsIntact(const TrackedHeader* h) { return h->guard0 == kGuard0 && h->guard1 == kGuard1; }

void* AllocTracked(size_t size) {
  if (size > SIZE_MAX - kHeader) return nullptr;
  auto* h = static_cast<TrackedHeader*>(std::malloc(size + kHeader));
  if (!h) return nullptr;
  h->zero = 0;
  h->sizeLow = uint32_t(size);
  h->guard0 = kGuard0;
  h->guard1 = kGuard1;
  h->sizeHigh = uint32_t(uint64_t(size) >> 32);
  h->reserved = 0;
  s_TrackedBytes += int64_t(size);
  if (s_TrackedBytes > s_PeakBytes) s_PeakBytes = s_TrackedBytes;
  ++s_LiveBlocks;
  void* p = reinterpret_cast<uint8_t*>(h) + kHeader;
  LiveAdd(reinterpret_cast<uintptr_t>(p), 0);
  return p;
}

[[gnu::noinline, gnu::cold]] void ReportDamagedGuards(const void* p) {
  char msg[128];
  std::snprintf(msg, sizeof msg, "Memory corruption: the guard words before block %p are damaged\n", p);
  g_MemoryOutput(msg);
}

void FreeTracked(void* p) {
  TrackedHeader* h = HeaderOf(p);
  if (!GuardsIntact(h)) ReportDamagedGuards(p);
  s_TrackedBytes -= int64_t(TrackedSize(h));
  --s_LiveBlocks;
  std::free(h);
}

int BucketIndex(size_t size) {
  if (size == 16384) return 7;
  if (size <= 8) return 0;
  return 64 - __builtin_clzll(uint64_t(size - 1)) - 3;  // 9..16 -> 1, ..., 257..512 -> 6
}

void EnsurePoolsReady() {
  if (s_PoolsReady) return;
  s_PageCap = 16;
  s_PageCount = 0;
  s_Pages = static_cast<PageRange*>(std::malloc(sizeof(PageRange) * size_t(s_PageCap)));
  if (!s_Pages) Fatal("MemoryManager: out of memory for the page table\n");
  for (CBucketBase* b : s_Buckets) b->Init();
  s_PoolsReady = true;
}

void PageTableInsert(uintptr_t first, uintptr_t last) {
  if (s_PageCount + 1 >= s_PageCap) {
    int cap = s_PageCap + s_PageCap / 2;
    auto* grown = static_cast<PageRange*>(std::realloc(s_Pages, sizeof(PageRange) * size_t(cap)));
    if (!grown) Fatal("MemoryManager: out of memory for the page table\n");
    s_Pages = grown;
    s_PageCap = cap;
  }
  int i = s_PageCount;
  while (i > 0 && s_Pages[i - 1].first > first) {
    s_Pages[i] = s_Pages[i - 1];
    --i;
  }
  s_Pages[i] = {first, last};
  ++s_PageCount;
}

// The bucket that owns a pool block, or null.
CBucketBase* PageOwner(const void* p) {
  if (!s_PageCount) return nullptr;
  auto a = reinterpret_cast<uintptr_t>(p);
  int lo = 0, hi = s_PageCount;  // first range whose last byte is not below a
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    if (s_Pages[mid].last < a) lo = mid + 1;
    else hi = mid;
  }
  if (lo == s_PageCount || s_Pages[lo].first > a) return nullptr;
  return reinterpret_cast<PoolPageHeader*>(s_Pages[lo].first)->bucket;
}

// Returns the block and, through span, the bytes it really holds (its class size when pooled).
void* AllocUnlocked(size_t size, size_t* span = nullptr) {
  if (span) *span = size;
  if (s_PoolsOn && (size <= 512 || size == 16384)) {
    EnsurePoolsReady();
    void* p = nullptr;
    switch (BucketIndex(size)) {
      case 0: p = s_B8.Take(); break;
      case 1: p = s_B16.Take(); break;
      case 2: p = s_B32.Take(); break;
      case 3: p = s_B64.Take(); break;
      case 4: p = s_B128.Take(); break;
      case 5: p = s_B256.Take(); break;
      case 6: p = s_B512.Take(); break;
      default: p = s_B16K.Take(); break;
    }
    if (p) {
      if (span) *span = s_Buckets[BucketIndex(size)]->BlockSize();
      return p;
    }
  }
  return AllocTracked(size);
}

void ReportFailureImpl(size_t size) {
  if (!g_MemoryOutOfMemoryHandler) return;
  {
    MutexLock lock(Lock());
    int64_t total, freeBytes, peak;
    Memory_GetUsage(&total, &freeBytes, &peak);
    const char* fmts[3] = {"Total memory used = %lld (0x%08llx) bytes %.2fMB\n",
                           "Free memory = %lld (0x%08llx) bytes %.2fMB\n",
                           "Peak memory used = %lld (0x%08llx) bytes %.2fMB\n"};
    int64_t vals[3] = {total, freeBytes, peak};
    for (int i = 0; i < 3; ++i) {
      if (!vals[i]) continue;
      char line[160];
      float mb = float(vals[i]) * (1.0f / 1024.0f) * (1.0f / 1024.0f);
      std::snprintf(line, sizeof line, fmts[i], (long long)vals[i], (unsigned long long)vals[i], double(mb));
      g_MemoryOutput(line);
    }
  }
  char msg[1024];
  std::snprintf(msg, sizeof msg, "Memory allocation failed: Attempting to allocate %llu bytes\n", (unsigned long long)size);
  g_MemoryOutOfMemoryHandler(msg, 1);
}

// Old size of a block for realloc: the class size of a pool block, the header's of a tracked one.
bool BlockSizeOf(void* p, uint64_t* size, bool* pooled) {
  if (CBucketBase* b = PageOwner(p)) {
    *size = b->BlockSize();
    *pooled = true;
    return true;
  }
  LiveEntry* e = LiveFind(reinterpret_cast<uintptr_t>(p));
  if (e && e->under == 0) {
    *size = TrackedSize(HeaderOf(p));
    *pooled = false;
    return true;
  }
  return false;
}

void FreeUnlocked(void* p) {
  if (CBucketBase* b = PageOwner(p)) {
    b->Free(p);
    return;
  }
  if (LiveEntry* e = LiveFind(reinterpret_cast<uintptr_t>(p))) {
    uintptr_t under = e->under ? Hide(e->under) : 0;
    LiveRemove(e);
    if (under == 0) {
      FreeTracked(p);
    } else {
      auto* u = reinterpret_cast<void*>(under);
      FreeUnlocked(u);  // the underlying block: tracked, or a pool block
    }
    return;
  }
  std::free(p);  // a block that the C heap gave out directly
}

}  // namespace

MemoryOutOfMemoryHandler g_MemoryOutOfMemoryHandler = nullptr;
MemoryOutputFn g_MemoryOutput = DefaultOutput;

void MemoryManager_ReportFailure(size_t size) { ReportFailureImpl(size); }

void* MemoryManager_NewPage(CBucketBase* bucket, size_t request, bool registerPage) {
  void* page = AllocTracked(request);
  if (page && registerPage) {
    auto a = reinterpret_cast<uintptr_t>(page);
    PageTableInsert(a, a + request - 1);
  }
  (void)bucket;
  return page;
}

void* MemoryManager_Alloc(size_t size, const char* /*file*/, int /*line*/, bool clear) {
  if (size == 0) return nullptr;
  void* p;
  size_t span;
  {
    MutexLock lock(Lock());
    p = AllocUnlocked(size, &span);
  }
  if (!p) {
    ReportFailureImpl(size);
    return nullptr;
  }
  // The whole block: a later realloc copies a pool block's full class size.
  if (clear) std::memset(p, 0, span);
  return p;
}

void* MemoryManager_AllocRaw(size_t size) { return MemoryManager_Alloc(size, __FILE__, __LINE__, false); }

void* MemoryManager_Calloc(size_t count, size_t size) {
  if (size && count > SIZE_MAX / size) return nullptr;
  return MemoryManager_Alloc(count * size, __FILE__, __LINE__, true);
}

char* MemoryManager_StrDup(const char* text) {
  size_t n = std::strlen(text) + 1;
  auto* p = static_cast<char*>(MemoryManager_Alloc(n, __FILE__, __LINE__, true));
  if (p) std::memcpy(p, text, n);
  return p;
}

void* MemoryManager_AllocAligned(size_t size, size_t alignment, const char* /*file*/, int /*line*/, bool clear) {
  if (size == 0 || alignment == 0 || (alignment & (alignment - 1))) return nullptr;
  if (size > SIZE_MAX - (alignment - 1)) return nullptr;
  MutexLock lock(Lock());
  void* under = AllocUnlocked(size + alignment - 1);
  if (!under) return nullptr;
  auto u = reinterpret_cast<uintptr_t>(under);
  uintptr_t a = (u + alignment - 1) & ~uintptr_t(alignment - 1);
  if (a != u) {
    // Blocks are at least 8-aligned, so a moved pointer always has room for the marker.
    if (a - u < 8) Fatal("MemoryManager_AllocAligned: no room for the marker\n");
    auto* marker = reinterpret_cast<uint32_t*>(a - 8);
    marker[0] = kAlignMarker;
    marker[1] = uint32_t(a - u) | 0x80000000u;
    LiveAdd(a, u);
  }
  if (clear) std::memset(reinterpret_cast<void*>(a), 0, size);
  return reinterpret_cast<void*>(a);
}

void* MemoryManager_Realloc(void* p, size_t size, const char* file, int line) {
  if (!p) return MemoryManager_Alloc(size, file, line, true);
  Mutex* m = Lock();
  MutexLock lock(m);
  uint64_t oldSize = 0;
  bool pooled = false;
  if (!BlockSizeOf(p, &oldSize, &pooled)) {
    g_MemoryOutput("Why are we reallocing a block that we didn't alloc?!\n");
    Fatal("MemoryManager_Realloc: foreign block\n");
  }
  if (size == oldSize) return p;
  if (size == 0) {
    FreeUnlocked(p);
    return nullptr;
  }
  const size_t kept = size < oldSize ? size : size_t(oldSize);
  // A tracked block staying tracked is resized by the C heap, in place when it can (large
  // blocks are remapped, never copied); only the bytes past the old end are cleared.
  const bool staysTracked = !pooled && !(s_PoolsOn && (size <= 512 || size == 16384));
  if (staysTracked && size <= SIZE_MAX - kHeader) {
    TrackedHeader* h = HeaderOf(p);
    auto* grown = static_cast<TrackedHeader*>(std::realloc(h, size + kHeader));
    if (grown) {
      grown->sizeLow = uint32_t(size);
      grown->sizeHigh = uint32_t(uint64_t(size) >> 32);
      s_TrackedBytes += int64_t(size) - int64_t(oldSize);
      if (s_TrackedBytes > s_PeakBytes) s_PeakBytes = s_TrackedBytes;
      void* q = reinterpret_cast<uint8_t*>(grown) + kHeader;
      if (q != p) {
        LiveRemove(LiveFind(reinterpret_cast<uintptr_t>(p)));
        LiveAdd(reinterpret_cast<uintptr_t>(q), 0);
      }
      if (size > kept) std::memset(static_cast<uint8_t*>(q) + kept, 0, size - kept);
      return q;
    }
  }
  size_t span = size;
  void* q = AllocUnlocked(size, &span);
  if (!q) {
    ReportFailureImpl(size);
    return nullptr;
  }
  std::memcpy(q, p, kept);
  // The rest of the new block, to its class size: a later realloc copies all of a pool block.
  std::memset(static_cast<uint8_t*>(q) + kept, 0, span - kept);
  FreeUnlocked(p);
  return q;
}

void MemoryManager_ReallocInPlace(void** pp, size_t size, const char* file, int line) {
  *pp = MemoryManager_Realloc(*pp, size, file, line);
}

void* MemoryManager_ReallocSimple(void* p, size_t size) { return MemoryManager_Realloc(p, size, __FILE__, __LINE__); }

void MemoryManager_Free(void* p) {
  if (!p) return;
  MutexLock lock(Lock());
  FreeUnlocked(p);
}

void* MemoryManager_OperatorNew(size_t size) {
  void* p = MemoryManager_Alloc(size ? size : 1, __FILE__, __LINE__, true);
  if (!p) throw std::bad_alloc();
  return p;
}

void MemoryManager_OperatorDelete(void* p, size_t /*size*/) { MemoryManager_Free(p); }

bool MemoryManager_IsOwnBlock(const void* p) {
  if (!p) return false;
  MutexLock lock(Lock());
  LiveEntry* e = LiveFind(reinterpret_cast<uintptr_t>(p));
  if (!e) return false;
  if (e->under == 0) return GuardsIntact(HeaderOf(p));
  auto* marker = reinterpret_cast<const uint32_t*>(reinterpret_cast<uintptr_t>(p) - 8);
  if (marker[0] != kAlignMarker) return false;
  auto* under = reinterpret_cast<void*>(Hide(e->under));
  return PageOwner(under) || GuardsIntact(HeaderOf(under));
}

int64_t MemoryManager_PoolBytes() {
  MutexLock lock(Lock());
  int64_t bytes = 0;
  if (s_PoolsReady)
    for (CBucketBase* b : s_Buckets) bytes += int64_t(b->m_FreeCount) * int64_t(b->BlockSize());
  for (int i = 0; i < s_PrivateBucketCount; ++i)
    bytes += int64_t(s_PrivateBuckets[i]->m_FreeCount) * int64_t(s_PrivateBuckets[i]->BlockSize());
  return bytes;
}

void Memory_GetUsage(int64_t* total, int64_t* freeBytes, int64_t* peak) {
  MutexLock lock(Lock());
  struct mallinfo2 mi = mallinfo2();
  int64_t heap = int64_t(mi.uordblks) + int64_t(mi.hblkhd);
  // Some allocators (sanitizers among them) do not report through mallinfo; our own
  // tracked bytes are a floor for what the heap holds.
  *total = heap > s_TrackedBytes ? heap : s_TrackedBytes;
  *freeBytes = 0;
  *peak = s_PeakBytes;
  int64_t pools = MemoryManager_PoolBytes();
  for (int i = 0; i < s_PrivatePoolCount; ++i) pools += s_PrivatePools[i]();
  *total -= pools;
  *freeBytes += pools;
}

void MemoryManager_GetStats(MemoryStatsCallback callback, void* user, bool quiet) {
  MutexLock lock(Lock());
  int64_t v[3];
  Memory_GetUsage(&v[0], &v[1], &v[2]);
  const char* names[3] = {"totalUsed", "free", "peakUsage"};
  const char* fmts[3] = {"Total memory used = %lld (0x%08llx) bytes %.2fMB\n",
                         "Free memory = %lld (0x%08llx) bytes %.2fMB\n",
                         "Peak memory used = %lld (0x%08llx) bytes %.2fMB\n"};
  for (int i = 0; i < 3; ++i) {
    if (!v[i]) continue;
    if (callback) callback(user, names[i], v[i]);
    if (!quiet) {
      char line[160];
      float mb = float(v[i]) * (1.0f / 1024.0f) * (1.0f / 1024.0f);
      std::snprintf(line, sizeof line, fmts[i], (long long)v[i], (unsigned long long)v[i], double(mb));
      g_MemoryOutput(line);
    }
  }
}

void MemoryManager_EnablePools() {
  int mode = s_Mode.load();
  if (mode == 0) {
    const char* env = std::getenv("VN_ALLOCATOR");
    mode = (env && std::strcmp(env, "system") == 0) ? 2 : 1;
    s_Mode.store(mode);
  }
  if (mode != 1) return;
  MutexLock lock(Lock());
  s_PoolsOn = true;
  // Blocks above the pools' sizes (packet and file buffers) come and go every frame: keep the
  // freed top of the heap rather than handing it back and faulting it in again each time.
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  mallopt(M_MMAP_THRESHOLD, 4 << 20);
}

bool MemoryManager_PoolsEnabled() {
  MutexLock lock(Lock());
  return s_PoolsOn;
}

int64_t MemoryManager_TrackedBytes() {
  MutexLock lock(Lock());
  return s_TrackedBytes;
}
int64_t MemoryManager_PeakBytes() {
  MutexLock lock(Lock());
  return s_PeakBytes;
}
int32_t MemoryManager_LiveBlocks() {
  MutexLock lock(Lock());
  return s_LiveBlocks;
}

void MemoryManager_LockRefs() { Mutex_Lock(Mutex_GetNamed(s_RefLock, "MemoryManagerMutex")); }
void MemoryManager_UnlockRefs() { Mutex_Unlock(Mutex_GetNamed(s_RefLock, "MemoryManagerMutex")); }

void MemoryManager_SetStaticRange(const void* first, const void* last) {
  s_StaticFirst = first;
  s_StaticLast = last;
}

bool IsStaticText(const void* p) {
  return s_StaticFirst && p >= s_StaticFirst && p <= s_StaticLast;
}

void MemoryManager_RegisterBucket(CBucketBase* bucket) {
  MutexLock lock(Lock());
  if (s_PrivateBucketCount == kMaxPrivate) Fatal("MemoryManager: too many private pools\n");
  s_PrivateBuckets[s_PrivateBucketCount++] = bucket;
}

void MemoryManager_RegisterPrivatePool(MemoryPoolBytesFn fn) {
  MutexLock lock(Lock());
  if (s_PrivatePoolCount == kMaxPrivate) Fatal("MemoryManager: too many private pools\n");
  s_PrivatePools[s_PrivatePoolCount++] = fn;
}

// All runtime memory, the standard library's included, goes through the manager.
void* operator new(size_t size) { return MemoryManager_OperatorNew(size); }
void* operator new[](size_t size) { return MemoryManager_OperatorNew(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  return MemoryManager_Alloc(size ? size : 1, __FILE__, __LINE__, true);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  return MemoryManager_Alloc(size ? size : 1, __FILE__, __LINE__, true);
}
void* operator new(size_t size, std::align_val_t al) {
  void* p = MemoryManager_AllocAligned(size ? size : 1, size_t(al), __FILE__, __LINE__, true);
  if (!p) throw std::bad_alloc();
  return p;
}
void* operator new[](size_t size, std::align_val_t al) { return operator new(size, al); }
void operator delete(void* p) noexcept { MemoryManager_Free(p); }
void operator delete[](void* p) noexcept { MemoryManager_Free(p); }
void operator delete(void* p, size_t size) noexcept { MemoryManager_OperatorDelete(p, size); }
void operator delete[](void* p, size_t size) noexcept { MemoryManager_OperatorDelete(p, size); }
void operator delete(void* p, std::align_val_t) noexcept { MemoryManager_Free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { MemoryManager_Free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { MemoryManager_Free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { MemoryManager_Free(p); }
