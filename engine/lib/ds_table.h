// Container tables: the per-kind slot tables every ds_* index points into, the table lock,
// the container precision, live counts and the release of every container at shutdown.
#pragma once
#include <cstdint>

// One numbering serves ds_exists, the collector proxy and the tables.
enum DsKind : int32_t {
  DS_KIND_MAP = 1,
  DS_KIND_LIST = 2,
  DS_KIND_STACK = 3,
  DS_KIND_QUEUE = 4,
  DS_KIND_GRID = 5,
  DS_KIND_PRIORITY = 6,
};
constexpr int32_t DS_TABLE_GROWTH = 16;

struct DsTable {
  void** items;           // a null entry is an empty slot; every entry at or past length is null
  int32_t length;         // slots handed out so far, empty ones included; never shrinks
  int32_t capacity;
  uint32_t* generations;  // per slot: how many containers have been given that slot, so a
                          // mark can tell the container it named from a later one there
};

// The table of a kind, or null for a number outside 1..6.
DsTable* Ds_GetTable(int32_t kind);
// The first empty slot, else a new one at the end (growing by 16 entries). The caller stores
// its container there at once. Takes no lock.
int32_t DsTable_AllocSlot(DsTable* table);
// The container at index, or null for a negative index, one at or past the length, or an
// empty slot.
void* DsTable_Get(const DsTable* table, int32_t index);
inline bool DsTable_InRange(const DsTable* table, int32_t index) {
  return index >= 0 && index < table->length;
}

int32_t DsMap_AllocSlot();   // takes DsMutex itself
int32_t DsList_AllocSlot();  // the caller holds DsMutex

// The items array of a table, its length through the out argument.
void** DsGrid_GetTable(int32_t* length);
void** DsPriority_GetTable(int32_t* length);
void** DsQueue_GetTable(int32_t* length);
void** DsStack_GetTable(int32_t* length);

// Containers alive in a kind's table; the highest index holding one (-1 when none) and the
// table length through the out arguments. 0 and -1 for a kind outside 1..6.
int32_t Ds_CountLive(int32_t kind, int32_t* maxIndex, int32_t* length);

// "DsMutex": made by whichever caller locks first; re-entrant.
void DsMutex_Lock();
void DsMutex_Unlock();
class DsMutexLock {
 public:
  DsMutexLock() { DsMutex_Lock(); }
  ~DsMutexLock() { DsMutex_Unlock(); }
  DsMutexLock(const DsMutexLock&) = delete;
  DsMutexLock& operator=(const DsMutexLock&) = delete;
};

// Every comparison a container makes uses this epsilon, not the runtime's general one.
constexpr double DS_PRECISION_DEFAULT = 1e-8;
extern double g_DsPrecision;
double Ds_SetPrecision(double x);  // stores |x| and returns it

// True when the table of that kind holds a container at index. Takes DsMutex.
bool Ds_Exists(int32_t index, int32_t kind);

// What the tables need of the grid kind, whose class lives with its own built-ins. It
// installs its entry when it lands; until then no grid can be made, and the null entries
// are never reached.
struct DsForeignKind {
  void (*deleteContainer)(void* container);   // the deleting destructor
  void (*markValues)(const void* container);  // queues every value held for the collector
};
extern DsForeignKind g_DsGridKind;

// Shutdown: every map and list destroyed (nested destroys happen), then every stack, queue,
// grid and priority queue; all slots end empty. Lengths stay.
void DsTables_DestroyAll();
