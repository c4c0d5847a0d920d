// Memory manager: size-class pools and tracked blocks behind every allocation of the runtime.
#pragma once
#include <cstddef>
#include <cstdint>

// Every entry point takes a location tag (file, line) that is accepted and not stored.
void* MemoryManager_Alloc(size_t size, const char* file, int line, bool clear);
void* MemoryManager_AllocRaw(size_t size);
void* MemoryManager_Calloc(size_t count, size_t size);
char* MemoryManager_StrDup(const char* text);
void* MemoryManager_AllocAligned(size_t size, size_t alignment, const char* file, int line, bool clear);
void* MemoryManager_Realloc(void* p, size_t size, const char* file, int line);
void MemoryManager_ReallocInPlace(void** pp, size_t size, const char* file, int line);
void* MemoryManager_ReallocSimple(void* p, size_t size);
void MemoryManager_Free(void* p);
void* MemoryManager_OperatorNew(size_t size);
void MemoryManager_OperatorDelete(void* p, size_t size);

// True for tracked and aligned blocks only; pool blocks, null and foreign pointers give false.
bool MemoryManager_IsOwnBlock(const void* p);

void Memory_GetUsage(int64_t* total, int64_t* free, int64_t* peak);
using MemoryStatsCallback = void (*)(void* user, const char* name, int64_t value);
void MemoryManager_GetStats(MemoryStatsCallback callback, void* user, bool quiet);
int64_t MemoryManager_PoolBytes();

// Switches the size-class pools on. Setting VN_ALLOCATOR=system in the environment keeps
// them off for the whole process, so every block is a separate C-heap block that
// sanitizers and leak checkers can see.
void MemoryManager_EnablePools();
bool MemoryManager_PoolsEnabled();

// Counters of tracked blocks (bytes, peak bytes, live block count).
int64_t MemoryManager_TrackedBytes();
int64_t MemoryManager_PeakBytes();
int32_t MemoryManager_LiveBlocks();

// Called as handler(message, 1) when an allocation fails; null means failures return null.
using MemoryOutOfMemoryHandler = void (*)(const char* message, int code);
extern MemoryOutOfMemoryHandler g_MemoryOutOfMemoryHandler;
// Reports a request of size bytes that cannot be served, as a failed allocation does.
void MemoryManager_ReportFailure(size_t size);

// Where the runtime's text output goes (the release console once it exists).
using MemoryOutputFn = void (*)(const char* text);
extern MemoryOutputFn g_MemoryOutput;

// The separate lock for shared-string reference counts.
void MemoryManager_LockRefs();
void MemoryManager_UnlockRefs();

// Texts inside the loaded data-file image belong to the image and are never freed.
void MemoryManager_SetStaticRange(const void* first, const void* last);
bool IsStaticText(const void* p);

// Free bytes a private pool holds outside its bucket (such as released value cells).
using MemoryPoolBytesFn = int64_t (*)();
void MemoryManager_RegisterPrivatePool(MemoryPoolBytesFn fn);

#define VN_ALLOC(size) MemoryManager_Alloc((size), __FILE__, __LINE__, false)
#define VN_ALLOC_CLEAR(size) MemoryManager_Alloc((size), __FILE__, __LINE__, true)
#define VN_REALLOC(p, size) MemoryManager_Realloc((p), (size), __FILE__, __LINE__)
#define VN_FREE(p) MemoryManager_Free(p)
