// The table of runner operations handed to native extensions: 99 pointer slots in a fixed
// order (extensions compiled against it index it by position), 792 bytes.
#pragma once
#include <cstddef>
#include <cstdint>

struct RValue;
class KXObjectBase;
class IBuffer;
struct Mutex;
struct HTTP_REQ_CONTEXT;

using KXHttpProcessFn = int (*)(HTTP_REQ_CONTEXT* request, void* user, int32_t* mapIndex);
using KXHttpCleanupFn = void (*)(HTTP_REQ_CONTEXT* request);

struct KXRunnerInterface {
  void (*debugPrintf)(const char* format, ...);                       // 0
  void (*outputPrintf)(const char* format, ...);                      // 1
  void (*showMessage)(const char* text);                              // 2
  void (*raiseError)(const char* format, ...);                        // 3
  void* (*memAlloc)(size_t size);                                     // 4
  void* (*memRealloc)(void* block, size_t size);                      // 5
  void (*memFree)(void* block);                                       // 6
  char* (*textDup)(const char* text);                                 // 7
  bool (*argBool)(RValue* args, int i);                               // 8
  float (*argFloat)(RValue* args, int i);                             // 9
  double (*argReal)(RValue* args, int i);                             // 10
  int32_t (*argInt32)(RValue* args, int i);                           // 11
  uint32_t (*argUInt32)(RValue* args, int i);                         // 12
  int64_t (*argInt64)(RValue* args, int i);                           // 13
  void* (*argPointer)(RValue* args, int i);                           // 14
  int64_t (*argPointerOrInteger)(RValue* args, int i);                // 15
  const char* (*argText)(RValue* args, int i);                        // 16
  bool (*valueBool)(RValue* value);                                   // 17
  double (*valueReal)(RValue* value);                                 // 18
  int64_t (*valuePointer)(RValue* value);                             // 19
  int64_t (*valueInt64)(RValue* value);                               // 20
  int32_t (*valueInt32)(RValue* value);                               // 21
  int32_t (*valueHash)(RValue* value);                                // 22
  void (*valueSetElement)(RValue* slot, const RValue* source, KXObjectBase* self, int32_t index);  // 23
  bool (*valueGetElement)(RValue* out, RValue* slot, KXObjectBase* self, int32_t index, bool forWrite,
                          bool grow);                                 // 24
  void (*valueCopy)(RValue* target, const RValue* source);            // 25
  int32_t (*valueKind)(RValue* value);                                // 26
  void (*valueFree)(RValue* value);                                   // 27
  void (*valueSetText)(RValue* value, const char* text);              // 28
  void (*valueSetRealArray)(RValue* value, int32_t count, const double* reals);  // 29
  int32_t (*scriptFindId)(const char* name);                          // 30
  void* empty31;                                                      // 31: always null
  bool (*functionFindId)(const char* name, int32_t* id);              // 32
  void (*httpGet)(const char* url, int32_t ignored, KXHttpProcessFn process, KXHttpCleanupFn cleanup,
                  void* user);                                        // 33
  void (*httpPost)(const char* url, const char* body, KXHttpProcessFn process, KXHttpCleanupFn cleanup,
                   void* user);                                       // 34
  void (*httpRequest)(const char* url, const char* method, const char* headers, const void* body,
                      KXHttpProcessFn process, KXHttpCleanupFn cleanup, void* user, int32_t bodySize);  // 35
  int (*spriteLoadProcess)(HTTP_REQ_CONTEXT* request, void* user, int32_t* mapIndex);  // 36
  void (*spriteLoadCleanup)(HTTP_REQ_CONTEXT* request);               // 37
  void* (*spriteLoadBegin)(int32_t* spriteIndex, int32_t originX, int32_t originY, int32_t frames,
                           int32_t flags);                            // 38
  int64_t (*timeUs)();                                                // 39
  void (*sleepUs)(int64_t us, bool precise);                          // 40
  Mutex* (*mutexCreate)(const char* name);                            // 41
  void (*mutexDestroy)(Mutex* mutex);                                 // 42
  void (*mutexLock)(Mutex* mutex);                                    // 43
  void (*mutexUnlock)(Mutex* mutex);                                  // 44
  void (*asyncEvent)(int32_t map, int32_t subtype);                   // 45
  void (*asyncEventWithBuffer)(int32_t map, int32_t buffer, int32_t subtype);  // 46
  int32_t (*mapCreate)(int32_t count, ...);                           // 47: count × (key, double, text or null)
  bool (*mapAddReal)(int32_t map, const char* key, double value);     // 48
  bool (*mapAddText)(int32_t map, const char* key, const char* text); // 49
  bool (*mapAddInt64)(int32_t map, const char* key, int64_t value);   // 50
  bool (*bufferCopyOut)(int32_t buffer, void** block, int32_t* size); // 51
  int32_t (*bufferCopyIn)(int32_t buffer, int32_t offset, const void* source, int32_t size, bool grow,
                          bool wrap);                                 // 52
  int32_t (*bufferCreate)(int32_t size, int32_t type, int32_t alignment);  // 53
  int32_t* reservedFlag;                                              // 54
  int32_t* asyncIdCounter;                                            // 55
  int32_t (*listCreate)();                                            // 56
  void (*mapAddList)(int32_t map, const char* key, int32_t list);     // 57
  void (*listAddMap)(int32_t list, int32_t map);                      // 58
  void (*mapClear)(int32_t map);                                      // 59
  void (*listClear)(int32_t list);                                    // 60
  bool (*bundleFileExists)(const char* name);                         // 61
  bool (*bundleFilePath)(char* out, int32_t outSize, const char* name);  // 62
  bool (*saveFileExists)(const char* name);                           // 63
  bool (*saveFilePath)(char* out, int32_t outSize, const char* name); // 64
  bool (*base64Encode)(const void* source, size_t size, char* out, size_t outSize);  // 65
  void (*listAddInt64)(int32_t list, int64_t value);                  // 66
  void (*readListAddDirectory)(const char* path);                     // 67
  void (*readListAddFile)(const char* path);                          // 68
  void (*writeListAddDirectory)(const char* path);                    // 69
  void (*writeListAddFile)(const char* path);                         // 70
  const char* (*valueKindName)(RValue* value);                        // 71
  void (*mapAddBool)(int32_t map, const char* key, bool value);       // 72
  void (*mapAddValue)(int32_t map, const char* key, RValue* value);   // 73
  void (*mapDestroy)(int32_t map);                                    // 74
  void (*structCreate)(RValue* value);                                // 75
  void (*structAddBool)(RValue* structValue, const char* name, bool value);           // 76
  void (*structAddReal)(RValue* structValue, const char* name, double value);         // 77
  void (*structAddInt)(RValue* structValue, const char* name, int32_t value);         // 78
  void (*structAddValue)(RValue* structValue, const char* name, RValue* value);       // 79
  void (*structAddText)(RValue* structValue, const char* name, const char* text);     // 80
  bool (*readListCoversDirectory)(const char* path);                  // 81
  bool (*writeListCovers)(const char* path);                          // 82
  const char* (*readListAdd)(const char* path, bool prefix);          // 83
  bool (*directoryExists)(const char* path);                          // 84
  IBuffer* (*bufferByIndex)(int32_t buffer);                          // 85
  int32_t (*bufferPosition)(IBuffer* buffer);                         // 86
  void* (*bufferAddress)(IBuffer* buffer);                            // 87
  const char* (*saveDirectory)();                                     // 88
  void (*structAddInt32)(RValue* structValue, const char* name, int32_t value);       // 89
  void (*structAddInt64)(RValue* structValue, const char* name, int64_t value);       // 90
  RValue* (*structGetMember)(RValue* structValue, const char* name);  // 91
  int32_t (*structGetKeys)(RValue* structValue, const char** names, int32_t* count);  // 92
  RValue* (*argStruct)(RValue* args, int i);                          // 93
  void (*optionValue)(RValue* result, const char* package, const char* option);       // 94
  const char* (*optionText)(const char* package, const char* option); // 95
  double (*optionReal)(const char* package, const char* option);      // 96
  bool (*headerFlag)();                                               // 97
  int32_t (*arrayLength)(RValue* value);                              // 98
};
static_assert(sizeof(KXRunnerInterface) == 792, "99 pointer slots");
static_assert(offsetof(KXRunnerInterface, empty31) == 8 * 31, "slot order");
static_assert(offsetof(KXRunnerInterface, asyncEvent) == 8 * 45, "slot order");
static_assert(offsetof(KXRunnerInterface, reservedFlag) == 8 * 54, "slot order");
static_assert(offsetof(KXRunnerInterface, arrayLength) == 8 * 98, "slot order");

constexpr size_t KX_RUNNER_INTERFACE_SIZE = sizeof(KXRunnerInterface);

// Writes every slot.
void RunnerInterface_Fill(KXRunnerInterface* table);
// The short form a "RegisterCallbacks" export gets: the operations of slots 45, 47, 48, 49.
void RunnerInterface_FillCallbacks(void* out[4]);

// Sprites fetched for extensions live in the sprite layer, which fills this in; while it is
// absent slot 38 gives null and slot 36 answers no event.
struct ExtensionSpriteSeam {
  void* (*begin)(int32_t* spriteIndex, int32_t originX, int32_t originY, int32_t frames, int32_t flags);
  int (*process)(HTTP_REQ_CONTEXT* request, void* user, int32_t* mapIndex);
  void (*cleanup)(HTTP_REQ_CONTEXT* request);
};
extern const ExtensionSpriteSeam* g_ExtensionSpriteSeam;
