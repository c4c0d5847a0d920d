// Rollback game states: the byte stream that holds every rollback-managed instance of the
// current room with the structs, arrays, methods and animation curves they reach, its writer,
// its reader (into the room, or into detached copies), the comparison of two states and the
// check for references that a state cannot carry.
//
// Layout (little-endian, unpadded): u64 frame, i32 room, the instance section, the input
// block, the 72-byte random state. Identity inside a stream is only RefIDs (objects and
// arrays written in full once) and instance ids or positions in the saved id list; pointer
// values travel as opaque 64-bit payloads that the reader never follows.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/net/rollback_stream.h"

class CInstance;
class IBuffer;
class KXObjectBase;
struct RValue;

// Reference headers of objects and arrays.
enum RollbackReferenceKind : uint8_t {
  ROLLBACK_REF_NEW = 0,      // first occurrence: RefID follows, then the contents
  ROLLBACK_REF_SEEN = 1,     // RefID of an object written earlier
  ROLLBACK_REF_SELF = 2,     // the instance whose record is being written
  ROLLBACK_REF_ANONYMOUS = 3 // contents follow, no RefID
};

// Nesting of values (arrays in structs in arrays ...) that a state may hold: the writer
// refuses deeper values, so everything it writes can be read back.
constexpr int32_t ROLLBACK_MAX_DEPTH = 512;
constexpr int32_t ROLLBACK_RANDOM_STATE_BYTES = 72;

// Animation curves live above this layer; the program fills this table (App_InstallSubsystems).
// Without it curves, channels and points are refused by the writer and the reader.
struct RollbackCurveSeam {
  const char* (*curveName)(KXObjectBase* curve);  // null when it has none
  bool (*curveFromDataFile)(KXObjectBase* curve);
  int32_t (*curveChannelCount)(KXObjectBase* curve);
  KXObjectBase* (*curveChannel)(KXObjectBase* curve, int32_t index);
  const char* (*channelName)(KXObjectBase* channel);
  int32_t (*channelType)(KXObjectBase* channel);
  int32_t (*channelIterations)(KXObjectBase* channel);
  int32_t (*channelPointCount)(KXObjectBase* channel);
  KXObjectBase* (*channelPoint)(KXObjectBase* channel, int32_t index);
  void (*pointValues)(KXObjectBase* point, float out[6]);
  // Empty objects: the curve enters the curve table.
  KXObjectBase* (*newCurve)();
  KXObjectBase* (*newChannel)();
  KXObjectBase* (*newPoint)();
  void (*setCurve)(KXObjectBase* curve, const char* name, bool fromDataFile);
  void (*setChannel)(KXObjectBase* channel, const char* name, int32_t type, int32_t iterations);
  void (*setPoint)(KXObjectBase* point, const float values[6]);
  void (*addChannel)(KXObjectBase* curve, KXObjectBase* channel);
  void (*addPoint)(KXObjectBase* channel, KXObjectBase* point);
};
extern const RollbackCurveSeam* g_RollbackCurveSeam;

// The set variables of an object (direct slots and its map), ascending by id.
struct RollbackVariable {
  int32_t id;
  RValue* value;
};
void Rollback_CollectVariables(KXObjectBase* object, std::vector<RollbackVariable>* out);
// The same appended to out (what was there stays in front).
void Rollback_AppendVariables(KXObjectBase* object, std::vector<RollbackVariable>* out);

// ---------------------------------------------------------------------------------------
// Writer.

class RollbackSerializer {
 public:
  // An empty list gives a serializer without instance mapping: ref values keep their ids.
  explicit RollbackSerializer(const std::vector<CInstance*>& instances);
  bool HasMapping() const { return hasMapping_; }

  int32_t nextRefId = 0;
  rollback_stream::FlatMap<const void*, int32_t> objects;  // written objects and arrays
  int32_t depth = 0;
  // Variables being written, nested objects' above their holders'.
  std::vector<RollbackVariable> variables;

  // Position of a saved instance id, -1 for none.
  int32_t PositionOf(int32_t id);

 private:
  rollback_stream::FlatMap<int32_t, int32_t> mapping_;
  bool hasMapping_ = false;
};

// The instance section of the current room at the buffer's position; *ids receives the saved
// id list {N, id 1 .. id N} (array new, the caller's), *idBytes its size, *count N.
bool RollbackSaveInstances(IBuffer* buffer, int32_t** ids, int32_t* idBytes, int32_t* count);
bool RollbackSerializeInstance(RollbackSerializer* s, IBuffer* buffer, CInstance* instance);
bool RollbackSerializeValue(RollbackSerializer* s, IBuffer* buffer, KXObjectBase* self, const RValue* value);

// A whole state: header, instance section, input block and random state. The bytes and the
// id list are the caller's (array new).
struct RollbackSavedState {
  uint8_t* bytes = nullptr;
  int32_t size = 0;
  int32_t* ids = nullptr;
  int32_t idBytes = 0;
};
bool RollbackSaveState(uint64_t frame, const uint8_t* input, int32_t inputBytes, RollbackSavedState* out);
void RollbackSavedState_Free(RollbackSavedState* state);

// ---------------------------------------------------------------------------------------
// Reader. Every count, length, kind and RefID is checked against the stream before anything
// is changed: a malformed stream raises the reader's message (Error_Raise) and, when errors
// are suppressed, makes the read answer false with nothing touched.

// Restores the instance section at the buffer's position into the current room. ids is the
// list RollbackSaveInstances gave for the same state (idBytes its size), or null.
bool RollbackLoadInstances(IBuffer* buffer, const int32_t* ids, int32_t idBytes);
// Reads the instance section into new instances that no room holds (id 0), appended to out
// in record order. They are collector roots until RollbackFreeInstances.
bool RollbackReadInstancesFresh(IBuffer* buffer, std::vector<CInstance*>* out);
void RollbackFreeInstances(std::vector<CInstance*>* instances);
// One value written alone (self null, no mapping), read back into out.
bool RollbackReadValueAlone(const uint8_t* bytes, int32_t size, RValue* out);

// A whole state back into the room: the header's frame and room, the instances, *input
// (inputBytes long) and the random state.
bool RollbackLoadState(const uint8_t* bytes, int32_t size, const int32_t* ids, int32_t idBytes, int32_t inputBytes,
                       uint64_t* frame, uint8_t* input);

// ---------------------------------------------------------------------------------------
// Comparison: prints every difference between two states to the debug console.
void RollbackDiffStates(const uint8_t* base, int32_t baseSize, const uint8_t* rollback, int32_t rollbackSize);

// Warns (debug console) about every reference value held by a persistent managed instance of
// the current room that names an instance a state would not carry.
void RollbackCheckForeignRefs();

class ForeignRefCheck {
 public:
  explicit ForeignRefCheck(const std::vector<CInstance*>& instances);
  void ScanInstance(CInstance* instance);
  void ScanVarMap(CInstance* owner, KXObjectBase* object);
  void ScanValue(CInstance* owner, int32_t variableId, const RValue* value);
  bool IsVisited(CInstance* owner, const void* object);

 private:
  rollback_stream::FlatMap<int32_t, bool> roomIds_;
  rollback_stream::FlatMap<const void*, bool> visited_;
  int32_t depth_ = 0;
};

