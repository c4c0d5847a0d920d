// Rollback game states on the real runner: the byte format the writer produces, restores into
// the room (instances destroyed, revived and made again, shared and cyclic values rebuilt,
// references resolved), detached copies, malformed streams, the comparison report and the
// foreign-reference warnings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/array.h"
#include "engine/core/error.h"
#include "engine/core/gc.h"
#include "engine/core/object.h"
#include "engine/core/ref_string.h"
#include "engine/core/rvalue.h"
#include "engine/core/script_ref.h"
#include "engine/core/struct_object.h"
#include "engine/core/var_names.h"
#include "engine/lib/buffer.h"
#include "engine/lib/method_builtins.h"
#include "engine/net/rollback_state.h"
#include "engine/runner/instances/instance.h"
#include "engine/runner/instances/instance_lifecycle.h"
#include "engine/runner/objects/object_def.h"
#include "engine/runner/rooms/frame_step.h"
#include "engine/runner/rooms/room.h"
#include "tools/harness/harness.h"

using vnharness::Harness;

namespace {

// Code 0 is obj_m's Clean Up, 1 its Destroy.
const char* kGame = R"({
  "header": {"bytecode_version": 17, "name": "rollback", "room_order": ["room_r"]},
  "code": [{"name": "cleanup"}, {"name": "destroy"}], "variables": {"list": []}, "functions": [],
  "objects": [{"name": "obj_m", "managed": true, "events": [{"type": "cleanup", "subtype": 0, "code": "cleanup"},
                                                            {"type": "destroy", "subtype": 0, "code": "destroy"}]},
              {"name": "obj_u"},
              {"name": "obj_p", "managed": true, "persistent": true}],
  "rooms": [{"name": "room_r", "instances": [{"object": "obj_m", "x": 1, "y": 2, "id": 100001},
                                             {"object": "obj_m", "x": 3, "y": 4, "id": 100002},
                                             {"object": "obj_u", "x": 5, "y": 6, "id": 100003},
                                             {"object": "obj_p", "x": 7, "y": 8, "id": 100004}]}]
})";
constexpr int32_t kCleanUp = 0, kDestroy = 1;
constexpr int32_t kM1 = 100001, kM2 = 100002, kU1 = 100003, kP1 = 100004;
constexpr size_t kRecordFixed = 190;  // a record without path block, up to its variable count

// Little-endian bytes as the format lays them out.
struct B {
  std::vector<uint8_t> v;
  template <typename T>
  B& Put(T x) {
    uint8_t b[sizeof x];
    std::memcpy(b, &x, sizeof x);
    v.insert(v.end(), b, b + sizeof x);
    return *this;
  }
  B& U8(uint8_t x) { return Put(x); }
  B& I32(int32_t x) { return Put(x); }
  B& U32(uint32_t x) { return Put(x); }
  B& U64(uint64_t x) { return Put(x); }
  B& F64(double x) { return Put(x); }
  B& Str(const char* s) {
    v.insert(v.end(), s, s + std::strlen(s) + 1);
    return *this;
  }
  B& Repeat(const B& other, int n) {
    for (int i = 0; i < n; ++i) v.insert(v.end(), other.v.begin(), other.v.end());
    return *this;
  }
};

int32_t Id(const char* name) { return VarName_FindOrAdd(name); }
RValue* Slot(KXObjectBase* o, const char* name) { return o->GetVariableSlot(Id(name)); }
CInstance* Inst(int32_t id) { return InstanceIdTable_Find(id); }

void PutNumber(RValue* s, double d) {
  RValueDestroy(s);
  s->flags = 0;
  RValueFromReal(s, d);
}
void PutText(RValue* s, const char* text) {
  RValueDestroy(s);
  s->kind = RVK_UNDEFINED;
  s->flags = 0;
  RValueSetString(s, text);
}
void PutObject(KXObjectBase* owner, RValue* s, KXObjectBase* o) {
  RValueDestroy(s);
  s->v64 = 0;
  s->pObj = o;
  s->flags = 0;
  s->kind = RVK_STRUCT;
  if (o && owner) GC_WriteBarrier(owner, o);
}
void PutArray(KXObjectBase* owner, RValue* s, RefDynamicArrayOfRValue* a) {
  RValueDestroy(s);
  s->v64 = 0;
  s->pArray = a;
  s->flags = 0;
  s->kind = RVK_ARRAY;
  if (a && owner) GC_WriteBarrier(owner, a);
}
void PutRef(RValue* s, int32_t id) {
  RValueDestroy(s);
  s->v64 = static_cast<int64_t>(id) | static_cast<int64_t>(0x7FF8000000000000ll);
  s->flags = 0;
  s->kind = RVK_REF;
}
int32_t RefId(const RValue* s) { return static_cast<int32_t>(s->v64 & 0xFFFFFFFF); }

KXObjectBase* NewStruct() {
  KXObjectBase* o = KXObjectBase_Alloc(0, static_cast<int32_t>(RVK_UNSET), OBJECT_KIND_STRUCT, false);
  Struct_InitAsObject(o);
  return o;
}
RefDynamicArrayOfRValue* NewArray(std::initializer_list<double> items) {
  RefDynamicArrayOfRValue* a = Array_CreateEmpty();
  Array_SetLength(a, static_cast<int32_t>(items.size()));
  int32_t i = 0;
  for (double d : items) RValueFromReal(&a->items[i++], d);
  return a;
}
// A method of built-in 0, bound to bound (or to nothing).
KXObjectBase* NewMethod(KXObjectBase* bound) {
  RValue v;
  v.kind = RVK_UNDEFINED;
  EXPECT_TRUE(Method_CreateFromIndex(&v, 0));
  auto* m = static_cast<CScriptRef*>(v.pObj);
  if (bound) PutObject(m, &m->boundSelf, bound);
  return m;
}
// A method's own variables as written (a built-in's method holds its numeric "length").
B MethodVariables(KXObjectBase* m) {
  std::vector<RollbackVariable> vars;
  Rollback_CollectVariables(m, &vars);
  B b;
  b.I32(static_cast<int32_t>(vars.size()));
  for (const RollbackVariable& v : vars) {
    EXPECT_EQ(RValueKindOf(v.value), RVK_NUMBER);
    b.I32(v.id).U32(0).F64(v.value->val);
  }
  return b;
}

// The function index the writer gives methods of built-in 0.
int32_t MethodIndex() {
  RValue v;
  v.flags = 0;
  v.kind = RVK_STRUCT;
  v.pObj = NewMethod(nullptr);
  return Method_GetFunctionIndex(&v);
}

std::vector<uint8_t> Bytes(const IBuffer& b) { return std::vector<uint8_t>(b.data, b.data + b.position); }

// One value written alone, as the session writes a player's preferences.
std::vector<uint8_t> WriteAlone(const RValue* v) {
  Buffer_Standard buffer(16, buffer_grow, 1);
  RollbackSerializer s({});
  EXPECT_TRUE(RollbackSerializeValue(&s, &buffer, nullptr, v));
  return Bytes(buffer);
}

// What a call raised; "" when it raised nothing.
std::string Raised(const std::function<void()>& body) {
  try {
    body();
  } catch (const KXTSLException& e) {
    return e.Message() ? e.Message() : "(no text)";
  }
  return "";
}

struct Saved {
  std::vector<uint8_t> bytes;
  std::vector<int32_t> ids;
};

Saved SaveSection() {
  Buffer_Standard buffer(128, buffer_grow, 1);
  int32_t* ids = nullptr;
  int32_t idBytes = 0, count = 0;
  EXPECT_TRUE(RollbackSaveInstances(&buffer, &ids, &idBytes, &count));
  EXPECT_EQ(idBytes, 4 * count + 4);
  Saved s{Bytes(buffer), std::vector<int32_t>(ids, ids + count + 1)};
  delete[] ids;
  return s;
}

bool Load(const Saved& s, bool withIds = true) {
  Buffer_Standard buffer(const_cast<uint8_t*>(s.bytes.data()), static_cast<int32_t>(s.bytes.size()), buffer_fixed, 1,
                         false);
  return RollbackLoadInstances(&buffer, withIds ? s.ids.data() : nullptr,
                               withIds ? static_cast<int32_t>(s.ids.size() * 4) : 0);
}

class RollbackState : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(h.Build(kGame, &error)) << error;
  }
  // Runs body in the first frame's end, with the room and its four instances there.
  void InRoom(const std::function<void()>& body) {
    bool ran = false;
    h.afterFrame = [&](int64_t frame) {
      if (frame != 1) return;
      ran = true;
      body();
    };
    h.RunGame(2);
    EXPECT_TRUE(ran);
  }
  int32_t EventCount(int32_t code, int32_t id) const {
    int32_t n = 0;
    for (const auto& e : h.events) n += (e.code == code && e.selfId == id) ? 1 : 0;
    return n;
  }
  std::vector<std::string> DiffLines(const Saved& a, const Saved& b) {
    h.debug.lines.clear();
    RollbackDiffStates(a.bytes.data(), static_cast<int32_t>(a.bytes.size()), b.bytes.data(),
                       static_cast<int32_t>(b.bytes.size()));
    std::vector<std::string> lines = h.debug.Lines();
    for (std::string& l : lines)
      if (!l.empty() && l.back() == '\n') l.pop_back();
    return lines;
  }
  Harness h;
};

// The state's header puts an instance section behind a frame and a room.
Saved AsState(const Saved& section) {
  Saved s;
  B head;
  head.U64(7).I32(0);
  s.bytes = head.v;
  s.bytes.insert(s.bytes.end(), section.bytes.begin(), section.bytes.end());
  s.ids = section.ids;
  return s;
}

// ---------------------------------------------------------------------------------------
// Writer.

TEST_F(RollbackState, ValuesWrittenAloneFollowTheFormat) {
  InRoom([] {
    const int32_t a = Id("rb_a"), b = Id("rb_b"), m = Id("rb_m");
    const int32_t k = MethodIndex();
    const B methodVars = MethodVariables(NewMethod(nullptr));
    ASSERT_LT(a, b);
    ASSERT_LT(b, m);
    struct Row {
      const char* what;
      std::function<void(RValue*)> make;
      B expected;
    };
    KXObjectBase* selfHolding = NewStruct();
    PutObject(selfHolding, Slot(selfHolding, "rb_a"), selfHolding);
    KXObjectBase* sharing = NewStruct();
    RefDynamicArrayOfRValue* shared = NewArray({7});
    PutArray(sharing, Slot(sharing, "rb_a"), shared);
    PutArray(sharing, Slot(sharing, "rb_b"), shared);
    ++shared->referenceCount;
    KXObjectBase* holder = NewStruct();
    PutObject(holder, Slot(holder, "rb_m"), NewMethod(holder));
    KXObjectBase* withUnset = NewStruct();
    PutNumber(Slot(withUnset, "rb_b"), 1);
    Slot(withUnset, "rb_a");  // made, never set
    const std::vector<Row> rows = {
        {"number", [](RValue* v) { RValueFromReal(v, 2.5); }, B().U32(0).F64(2.5)},
        {"string", [](RValue* v) { PutText(v, "hi"); }, B().U32(1).Str("hi")},
        {"int64", [](RValue* v) { RValueAssignInt64(v, -2); }, B().U32(10).U64(~uint64_t{1})},
        {"ptr", [](RValue* v) { v->v64 = 0x1234; v->kind = RVK_PTR; }, B().U32(3).U64(0x1234)},
        {"bool", [](RValue* v) { RValueFromBool(v, true); }, B().U32(13).F64(1.0)},
        {"null array", [](RValue* v) { v->pArray = nullptr; v->kind = RVK_ARRAY; }, B().U32(2).U8(3).I32(0)},
        {"raw ref id", [](RValue* v) { PutRef(v, 100007); }, B().U32(15).I32(100007)},
        {"array", [](RValue* v) { PutArray(nullptr, v, NewArray({1, 2})); },
         B().U32(2).U8(0).I32(0).I32(2).U32(0).F64(1).U32(0).F64(2)},
        {"self-holding struct", [&](RValue* v) { PutObject(nullptr, v, selfHolding); },
         B().U32(6).I32(0).I32(0).U8(0).I32(0).I32(1).I32(a).U32(6).I32(0).I32(0).U8(1).I32(0)},
        {"shared array", [&](RValue* v) { PutObject(nullptr, v, sharing); },
         B().U32(6).I32(0).I32(0).U8(0).I32(0).I32(2).I32(a).U32(2).U8(0).I32(1).I32(1).U32(0).F64(7).I32(b).U32(2)
             .U8(1).I32(1)},
        {"unbound method", [](RValue* v) { PutObject(nullptr, v, NewMethod(nullptr)); },
         B().U32(6).I32(0).I32(3).U8(0).I32(0).I32(k).I32(0).Repeat(methodVars, 1)},
        {"method bound to its holder", [&](RValue* v) { PutObject(nullptr, v, holder); },
         B().U32(6).I32(0).I32(0).U8(0).I32(0).I32(1).I32(m).U32(6).I32(0).I32(3).U8(0).I32(1).I32(k).I32(1).U32(6)
             .I32(0).I32(0).U8(1).I32(0).Repeat(methodVars, 1)},
        {"unset variable skipped", [&](RValue* v) { PutObject(nullptr, v, withUnset); },
         B().U32(6).I32(0).I32(0).U8(0).I32(0).I32(1).I32(b).U32(0).F64(1)},
    };
    for (const Row& row : rows) {
      RValue v;
      v.flags = 0;
      v.kind = RVK_UNDEFINED;
      row.make(&v);
      EXPECT_EQ(WriteAlone(&v), row.expected.v) << row.what;
      RValueDestroy(&v);
    }
  });
}

TEST_F(RollbackState, ValuesTheReaderCannotTakeAreRefusedBeforeTheirKindWord) {
  InRoom([] {
    KXObjectBase* s = NewStruct();
    RValue* first = Slot(s, "rb_a");
    first->v64 = 0;
    first->kind = RVK_VEC3;
    PutNumber(Slot(s, "rb_b"), 1);
    RValue v;
    v.flags = 0;
    PutObject(nullptr, &v, s);
    EXPECT_EQ(Raised([&] { WriteAlone(&v); }).rfind("Can't serialize RValue with kind=4 (", 0), 0u);
    g_ErrorsSuppressed = true;
    const std::vector<uint8_t> bytes = WriteAlone(&v);
    g_ErrorsSuppressed = false;
    // The refused value stands as undefined, so the stream stays readable.
    EXPECT_EQ(bytes, B().U32(6).I32(0).I32(0).U8(0).I32(0).I32(2).I32(Id("rb_a")).U32(5).I32(Id("rb_b")).U32(0).F64(1).v);
    RValue back;
    back.flags = 0;
    back.kind = RVK_UNDEFINED;
    ASSERT_TRUE(RollbackReadValueAlone(bytes.data(), static_cast<int32_t>(bytes.size()), &back));
    EXPECT_EQ(RValueKindOf(back.pObj->FindHashedVariable(Id("rb_a"))), RVK_UNDEFINED);
    EXPECT_EQ(back.pObj->FindHashedVariable(Id("rb_b"))->val, 1.0);
  });
}

TEST_F(RollbackState, ARoomWithoutManagedInstancesGivesAnEmptySection) {
  InRoom([] {
    for (int32_t id : {kM1, kM2, kP1}) Instance_Destroy(Inst(id), Inst(id), id, false, true);
    const Saved s = SaveSection();
    EXPECT_EQ(s.bytes, B().I32(0).v);
    EXPECT_EQ(s.ids, std::vector<int32_t>{0});
  });
}

TEST_F(RollbackState, RecordsNameInstancesByIdOrPositionAndDropOthers) {
  InRoom([] {
    CRoom* room = Room_Current();
    CInstance* deactivated = room->AddNewInstance(0, 0, Object_FindByName("obj_m"));
    deactivated->flags |= INSTANCE_FLAG_DEACTIVATED;
    CInstance* pending = room->AddNewInstance(0, 0, Object_FindByName("obj_m"));
    pending->flags |= INSTANCE_FLAG_DESTROY_PENDING;
    CInstance* m1 = Inst(kM1);
    const char* names[] = {"rb_self_obj", "rb_self_ref", "rb_m2_ref", "rb_unmanaged", "rb_deact", "rb_pending", "rb_nowhere"};
    for (const char* n : names) Id(n);
    PutObject(m1, Slot(m1, "rb_self_obj"), m1);
    PutRef(Slot(m1, "rb_self_ref"), kM1);
    PutRef(Slot(m1, "rb_m2_ref"), kM2);
    PutRef(Slot(m1, "rb_unmanaged"), kU1);
    PutRef(Slot(m1, "rb_deact"), deactivated->id);
    PutRef(Slot(m1, "rb_pending"), pending->id);
    PutRef(Slot(m1, "rb_nowhere"), 4000000);
    // m2 and p1 share a struct first met in m2's record.
    KXObjectBase* shared = NewStruct();
    PutObject(Inst(kM2), Slot(Inst(kM2), "rb_a"), shared);
    PutObject(Inst(kP1), Slot(Inst(kP1), "rb_a"), shared);

    const Saved s = SaveSection();
    EXPECT_EQ(s.ids, (std::vector<int32_t>{3, kM1, kM2, kP1}));
    B vars;
    vars.I32(7)
        .I32(Id("rb_self_obj")).U32(6).I32(0).I32(1).I32(-1).I32(Object_FindByName("obj_m"))
        .I32(Id("rb_self_ref")).U32(15).I32(0)
        .I32(Id("rb_m2_ref")).U32(15).I32(1);
    for (const char* n : {"rb_unmanaged", "rb_deact", "rb_pending", "rb_nowhere"}) vars.I32(Id(n)).U32(5);
    const size_t m1Vars = 4 + kRecordFixed;
    ASSERT_GE(s.bytes.size(), m1Vars + vars.v.size());
    EXPECT_EQ(std::vector<uint8_t>(s.bytes.begin() + m1Vars, s.bytes.begin() + m1Vars + vars.v.size()), vars.v);
    // p1's record is the section's last: its struct is the one written under RefID 0.
    const B tail = B().I32(1).I32(Id("rb_a")).U32(6).I32(0).I32(0).U8(1).I32(0);
    ASSERT_GE(s.bytes.size(), tail.v.size());
    EXPECT_EQ(std::vector<uint8_t>(s.bytes.end() - static_cast<ptrdiff_t>(tail.v.size()), s.bytes.end()), tail.v);
  });
}

// ---------------------------------------------------------------------------------------
// Restore into the room.

TEST_F(RollbackState, RestoreReconcilesTheRoomWithTheState) {
  int32_t made = -1;
  InRoom([&] {
    CRoom* room = Room_Current();
    const int32_t objM = Object_FindByName("obj_m");
    Run_SetRollbackFrame(Run_GetRollbackThreshold(), 10);
    CInstance* waiting = room->AddNewInstance(0, 0, objM);  // destroy recorded at frame 9
    waiting->flags |= INSTANCE_FLAG_DESTROY_PENDING;
    waiting->deferredDestroyFrame = 9;
    CInstance* m1 = Inst(kM1);
    CInstance* m2 = Inst(kM2);
    PutNumber(Slot(m1, "rb_hp"), 10);
    m2->alarms[3] = 42;
    const Saved s = SaveSection();

    // Frames 11 and 12.
    m1->x = 500;
    PutNumber(Slot(m1, "rb_hp"), 99);
    PutNumber(Slot(m1, "rb_later"), 7);
    m1->SetPathIndex(2);
    m2->flags |= INSTANCE_FLAG_DESTROY_PENDING;
    m2->deferredDestroyFrame = 11;
    m2->alarms[3] = -1;
    m2->y = -3;
    made = room->AddNewInstance(0, 0, objM)->id;
    CInstance* late = room->AddNewInstance(0, 0, objM);
    late->flags |= INSTANCE_FLAG_DESTROY_PENDING;
    late->deferredDestroyFrame = 12;

    ASSERT_TRUE(Load(s));
    EXPECT_TRUE(Inst(made)->flags & INSTANCE_FLAG_DESTROYED);
    EXPECT_TRUE(late->flags & INSTANCE_FLAG_DESTROYED);
    EXPECT_FALSE(waiting->flags & INSTANCE_FLAG_DESTROYED);
    EXPECT_TRUE(waiting->flags & INSTANCE_FLAG_DESTROY_PENDING);
    EXPECT_FALSE(m2->flags & (INSTANCE_FLAG_DESTROY_PENDING | INSTANCE_FLAG_DESTROYED));
    EXPECT_EQ(m2->alarms[3], 42);
    EXPECT_EQ(m2->y, 4.0f);
    EXPECT_EQ(m1->x, 1.0f);
    EXPECT_EQ(Slot(m1, "rb_hp")->val, 10.0);
    EXPECT_EQ(Slot(m1, "rb_later")->val, 7.0);
    ASSERT_NE(m1->pathTimeline, nullptr);  // the state had no path record: the current one stays
    EXPECT_EQ(m1->pathTimeline->pathIndex, 2);
    EXPECT_EQ(Inst(kU1)->flags & INSTANCE_FLAG_DESTROYED, 0u);
  });
  EXPECT_EQ(EventCount(kCleanUp, made), 1);
  EXPECT_EQ(EventCount(kDestroy, made), 0);
}

TEST_F(RollbackState, SharedAndCyclicValuesComeBackAsOneObjectEach) {
  InRoom([] {
    CInstance* m1 = Inst(kM1);
    CInstance* m2 = Inst(kM2);
    KXObjectBase* shared = NewStruct();
    PutNumber(Slot(shared, "rb_v"), 3);
    PutObject(m1, Slot(m1, "rb_s"), shared);
    PutObject(m2, Slot(m2, "rb_s"), shared);
    KXObjectBase* cyclic = NewStruct();
    PutObject(cyclic, Slot(cyclic, "rb_me"), cyclic);
    PutObject(m1, Slot(m1, "rb_c"), cyclic);
    RefDynamicArrayOfRValue* array = NewArray({1, 2, 3});
    PutArray(m1, Slot(m1, "rb_arr"), array);
    PutArray(m2, Slot(m2, "rb_arr"), array);
    ++array->referenceCount;
    KXObjectBase* holder = NewStruct();
    PutObject(holder, Slot(holder, "rb_m"), NewMethod(holder));
    PutObject(m2, Slot(m2, "rb_h"), holder);
    const Saved s = SaveSection();
    for (CInstance* in : {m1, m2})
      for (const char* n : {"rb_s", "rb_c", "rb_arr", "rb_h"}) PutNumber(Slot(in, n), 0);

    ASSERT_TRUE(Load(s));
    KXObjectBase* s1 = Slot(m1, "rb_s")->pObj;
    ASSERT_NE(s1, nullptr);
    EXPECT_EQ(Slot(m2, "rb_s")->pObj, s1);
    EXPECT_EQ(s1->FindHashedVariable(Id("rb_v"))->val, 3.0);
    KXObjectBase* c = Slot(m1, "rb_c")->pObj;
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->FindHashedVariable(Id("rb_me"))->pObj, c);
    RefDynamicArrayOfRValue* a = Slot(m1, "rb_arr")->pArray;
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(Slot(m2, "rb_arr")->pArray, a);
    EXPECT_EQ(a->referenceCount, 2);
    EXPECT_EQ(a->length, 3);
    EXPECT_EQ(a->items[2].val, 3.0);
    KXObjectBase* h = Slot(m2, "rb_h")->pObj;
    ASSERT_NE(h, nullptr);
    KXObjectBase* m = h->FindHashedVariable(Id("rb_m"))->pObj;
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->objectKind, OBJECT_KIND_METHOD);
    EXPECT_EQ(static_cast<CScriptRef*>(m)->boundSelf.pObj, h);
  });
}

TEST_F(RollbackState, InstanceReferencesFollowTheInstancesTheyName) {
  InRoom([] {
    CRoom* room = Room_Current();
    CInstance* m1 = Inst(kM1);
    PutObject(m1, Slot(m1, "rb_obj"), Inst(kM2));   // a later record
    PutRef(Slot(m1, "rb_ref"), kM2);
    PutRef(Slot(m1, "rb_pos"), kP1);                // position 2 of {3, m1, m2, p1}
    PutObject(m1, Slot(m1, "rb_gone"), Inst(kU1));  // not in the state
    const Saved s = SaveSection();
    Inst(kM2)->x = 77;
    for (int32_t id : {kM2, kU1}) Instance_Destroy(Inst(id), Inst(id), id, false, true);
    room->RemoveDestroyedInstances();
    ASSERT_EQ(Inst(kM2), nullptr);

    EXPECT_EQ(Raised([&] { Load(s); }),
              "Couldn't find instance 100003 of object 1 (obj_u) referenced in rollback data.");
    // m2 is made again with a new id; what named it names the new instance.
    KXObjectBase* again = Slot(m1, "rb_obj")->pObj;
    ASSERT_NE(again, nullptr);
    auto* m2 = static_cast<CInstance*>(again);
    EXPECT_NE(m2->id, kM2);
    EXPECT_EQ(m2->objectIndex, Object_FindByName("obj_m"));
    EXPECT_EQ(m2->x, 3.0f);
    EXPECT_TRUE(room->active.Contains(m2));
    EXPECT_EQ(RefId(Slot(m1, "rb_ref")), m2->id);
    EXPECT_EQ(RefId(Slot(m1, "rb_pos")), kP1);
    EXPECT_EQ(RValueKindOf(Slot(m1, "rb_gone")), RVK_STRUCT);
    EXPECT_EQ(Slot(m1, "rb_gone")->pObj, nullptr);
  });
}

TEST_F(RollbackState, ARefPositionOutsideTheIdListRaisesTheMappingMessage) {
  InRoom([] {
    CInstance* m1 = Inst(kM1);
    PutRef(Slot(m1, "rb_pos"), kP1);
    Saved s = SaveSection();
    ASSERT_EQ(s.ids.size(), 4u);
    // m1's only variable is the ref; its position is the record's last four bytes.
    const size_t at = 4 + kRecordFixed + 4 + 4 + 4;
    int32_t position = 0;
    std::memcpy(&position, &s.bytes[at], 4);
    ASSERT_EQ(position, 2);
    const int32_t three = 3;
    std::memcpy(&s.bytes[at], &three, 4);
    PutNumber(Slot(m1, "rb_pos"), 0);
    m1->x = 40;
    EXPECT_EQ(Raised([&] { Load(s); }),
              "Instance mapping is enabled but we tried to deserialise an out of range index. 3 is not in [0, 3].");
    EXPECT_EQ(m1->x, 40.0f);  // raised before anything changed
    g_ErrorsSuppressed = true;
    EXPECT_TRUE(Load(s));
    g_ErrorsSuppressed = false;
    EXPECT_EQ(RefId(Slot(m1, "rb_pos")), 3);
    EXPECT_EQ(m1->x, 1.0f);
  });
}

TEST_F(RollbackState, AnEmptySectionDestroysEveryManagedInstance) {
  InRoom([] {
    Saved empty;
    empty.bytes = B().I32(0).v;
    empty.ids = {0};
    ASSERT_TRUE(Load(empty));
    for (int32_t id : {kM1, kM2, kP1}) EXPECT_TRUE(Inst(id)->flags & INSTANCE_FLAG_DESTROYED) << id;
    EXPECT_FALSE(Inst(kU1)->flags & INSTANCE_FLAG_DESTROYED);
  });
}

TEST_F(RollbackState, CopiesResolveAgainstLiveInstancesAndKeepPositions) {
  InRoom([] {
    CRoom* room = Room_Current();
    CInstance* m1 = Inst(kM1);
    PutObject(m1, Slot(m1, "rb_obj"), Inst(kM2));
    PutObject(m1, Slot(m1, "rb_gone"), Inst(kU1));
    PutRef(Slot(m1, "rb_pos"), kP1);
    const Saved s = SaveSection();
    Instance_Destroy(Inst(kU1), Inst(kU1), kU1, false, true);
    room->RemoveDestroyedInstances();
    const int32_t liveCount = room->active.count;

    Buffer_Standard buffer(const_cast<uint8_t*>(s.bytes.data()), static_cast<int32_t>(s.bytes.size()), buffer_fixed,
                           1, false);
    std::vector<CInstance*> copies;
    ASSERT_TRUE(RollbackReadInstancesFresh(&buffer, &copies));
    ASSERT_EQ(copies.size(), 3u);
    EXPECT_EQ(room->active.count, liveCount);
    EXPECT_EQ(copies[0]->id, 0);
    EXPECT_EQ(copies[1]->y, 4.0f);
    EXPECT_EQ(copies[2]->objectIndex, Object_FindByName("obj_p"));
    EXPECT_EQ(Slot(copies[0], "rb_obj")->pObj, Inst(kM2));
    EXPECT_EQ(Slot(copies[0], "rb_gone")->pObj, nullptr);
    EXPECT_EQ(RefId(Slot(copies[0], "rb_pos")), 2);
    // Copies never join their object's instance list.
    EXPECT_EQ(Instance_Number(Object_FindByName("obj_p")), 1);
    RollbackFreeInstances(&copies);
  });
}

TEST_F(RollbackState, MalformedValuesRaiseTheirMessageAndTouchNothing) {
  InRoom([] {
    const int32_t a = Id("rb_a");
    struct Row {
      const char* what;
      B bytes;
      std::string message;
    };
    const B deepLevel = B().U32(2).U8(3).I32(1);
    const std::vector<Row> rows = {
        {"reference kind 4", B().U32(2).U8(4), "Invalid ReferenceKind 4 (malformed input?)."},
        {"unknown RefID", B().U32(2).U8(1).I32(7), "RefID 7 has no object (malformed input?)."},
        {"struct RefID as an array",
         B().U32(6).I32(0).I32(0).U8(0).I32(0).I32(1).I32(a).U32(2).U8(1).I32(0),
         "RefID 0 has no object (malformed input?)."},
        {"array RefID as a struct",
         B().U32(2).U8(0).I32(0).I32(1).U32(6).I32(0).I32(0).U8(1).I32(0),
         "RefID 0 has no object (malformed input?)."},
        {"vec3 kind", B().U32(4), "Invalid RValue in deserialisation."},
        {"cut number", B().U32(0).U8(1).U8(2).U8(3), "Rollback data ends early (malformed input?)."},
        {"string without end", B().U32(1).U8('x'), "Rollback data ends early (malformed input?)."},
        {"array longer than the bytes", B().U32(2).U8(3).I32(1000000),
         "Invalid array length 1000000 in rollback data (malformed input?)."},
        {"negative variable count", B().U32(6).I32(0).I32(0).U8(3).I32(-1),
         "Invalid variable count -1 in rollback data (malformed input?)."},
        {"unknown object kind", B().U32(6).I32(0).I32(7).U8(0).I32(0).I32(0), "No idea how to create OBJECT_KIND=7."},
        {"self without a record", B().U32(6).I32(0).I32(0).U8(2), "Invalid ReferenceKind 2 (malformed input?)."},
        {"method of no function", B().U32(6).I32(0).I32(3).U8(0).I32(0).I32(-5).I32(0).I32(0),
         "Method function index -5 names no function (malformed input?)."},
        {"variables out of order", B().U32(6).I32(0).I32(0).U8(3).I32(2).I32(a).U32(5).I32(a).U32(5),
         "Variable " + std::to_string(a) + " out of order in rollback data (malformed input?)."},
        {"nested too deep", B().Repeat(deepLevel, 600).U32(5),
         "Rollback data nested more than 512 deep (malformed input?)."},
    };
    for (const Row& row : rows) {
      RValue out;
      out.flags = 0;
      RValueFromReal(&out, 42);
      const auto size = static_cast<int32_t>(row.bytes.v.size());
      EXPECT_EQ(Raised([&] { RollbackReadValueAlone(row.bytes.v.data(), size, &out); }), row.message) << row.what;
      g_ErrorsSuppressed = true;
      EXPECT_FALSE(RollbackReadValueAlone(row.bytes.v.data(), size, &out)) << row.what;
      g_ErrorsSuppressed = false;
      EXPECT_EQ(RValueKindOf(&out), RVK_NUMBER) << row.what;
      EXPECT_EQ(out.val, 42.0) << row.what;
    }
  });
}

TEST_F(RollbackState, ACutStateLeavesTheRoomAsItWas) {
  InRoom([] {
    CRoom* room = Room_Current();
    CInstance* m1 = Inst(kM1);
    PutText(Slot(m1, "rb_name"), "saved");
    Saved s = SaveSection();
    s.bytes.resize(s.bytes.size() - 3);
    PutText(Slot(m1, "rb_name"), "now");
    m1->x = 40;
    const int32_t made = room->AddNewInstance(0, 0, Object_FindByName("obj_m"))->id;
    EXPECT_EQ(Raised([&] { Load(s); }), "Rollback data ends early (malformed input?).");
    g_ErrorsSuppressed = true;
    EXPECT_FALSE(Load(s));
    g_ErrorsSuppressed = false;
    EXPECT_STREQ(Slot(m1, "rb_name")->pRefString->text, "now");
    EXPECT_EQ(m1->x, 40.0f);
    EXPECT_FALSE(Inst(made)->flags & INSTANCE_FLAG_DESTROYED);
    // A broken id list is refused the same way.
    const int32_t ids[] = {5, kM1};
    Buffer_Standard buffer(s.bytes.data(), static_cast<int32_t>(s.bytes.size()), buffer_fixed, 1, false);
    EXPECT_EQ(Raised([&] { RollbackLoadInstances(&buffer, ids, 8); }), "Rollback instance id list is malformed.");
  });
}

// ---------------------------------------------------------------------------------------
// Comparison.

TEST_F(RollbackState, TheComparisonReportsEachDifferenceOnce) {
  InRoom([this] {
    CInstance* m1 = Inst(kM1);
    KXObjectBase* shared = NewStruct();
    PutObject(shared, Slot(shared, "rb_me"), shared);
    PutObject(m1, Slot(m1, "rb_s"), shared);
    PutObject(m1, Slot(m1, "rb_t"), shared);
    struct Row {
      const char* what;
      std::function<void()> base, rollback;
      std::vector<std::string> lines;
    };
    const std::vector<Row> rows = {
        {"identical", [] {}, [] {}, {}},
        {"one number", [=] { PutNumber(Slot(m1, "rb_hp"), 10); }, [=] { PutNumber(Slot(m1, "rb_hp"), 11); },
         {"Instance 0 (obj_m) diff in varMap.rb_hp: 10.000000 11.000000"}},
        {"beyond float precision", [=] { PutNumber(Slot(m1, "rb_hp"), 0.1); },
         [=] { PutNumber(Slot(m1, "rb_hp"), 0.1 + 1e-12); }, {}},
        {"NaN in both", [=] { PutNumber(Slot(m1, "rb_hp"), std::nan("")); },
         [=] { PutNumber(Slot(m1, "rb_hp"), std::nan("")); },
         {"Instance 0 (obj_m) diff in varMap.rb_hp: nan nan"}},
        {"string against number", [=] { PutText(Slot(m1, "rb_hp"), "a"); }, [=] { PutNumber(Slot(m1, "rb_hp"), 1); },
         {"Instance 0 (obj_m) diff in kind of rvalues of varMap.rb_hp: 1 0",
          "Instance 0 (obj_m) diff in varMap.rb_hp: a "}},
        {"shared cyclic struct", [=] { PutNumber(Slot(shared, "rb_v"), 1); },
         [=] { PutNumber(Slot(shared, "rb_v"), 2); },
         // Depth first: through the struct's own rb_me (the lower id) before its rb_v.
         {"Instance 0 (obj_m) diff in varMap.rb_s.varMap.rb_me.varMap.rb_v: 1.000000 2.000000"}},
        {"field", [=] { m1->y = 2; }, [=] { m1->y = 2.5f; },
         {"Instance 0 (obj_m) diff in i_y: 2.000000 2.500000"}},
    };
    for (const Row& row : rows) {
      row.base();
      const Saved a = AsState(SaveSection());
      row.rollback();
      const Saved b = AsState(SaveSection());
      std::vector<std::string> lines = DiffLines(a, b);
      ASSERT_GE(lines.size(), 3u) << row.what;
      EXPECT_EQ(lines.front(), "============= Diff =============") << row.what;
      EXPECT_EQ(lines.back(), "=========== End Diff ===========") << row.what;
      const bool sameSize = a.bytes.size() == b.bytes.size();
      const size_t skip = 2 + (sameSize ? 0 : 1);
      if (row.lines.empty() && a.bytes == b.bytes) {
        EXPECT_EQ(lines[1], "Diff at byte position " + std::to_string(a.bytes.size())) << row.what;
      }
      const std::vector<std::string> middle(lines.begin() + static_cast<ptrdiff_t>(skip), lines.end() - 1);
      EXPECT_EQ(middle, row.lines) << row.what;
    }
  });
}

TEST_F(RollbackState, InstancesArePairedByPosition) {
  InRoom([this] {
    const Saved a = AsState(SaveSection());
    // The same instances in another order: every differing field shows.
    CRoom* room = Room_Current();
    CInstance* m1 = Inst(kM1);
    room->active.Unlink(m1);
    room->active.Append(m1);
    const Saved b = AsState(SaveSection());
    const std::vector<std::string> lines = DiffLines(a, b);
    auto has = [&](const std::string& l) { return std::find(lines.begin(), lines.end(), l) != lines.end(); };
    EXPECT_TRUE(has("Instance 0 (obj_m) diff in i_x: 1.000000 3.000000"));
    EXPECT_TRUE(has("Instance 2 (obj_p) diff in i_objectindex: 2 0"));
  });
}

// ---------------------------------------------------------------------------------------
// Foreign references.

TEST_F(RollbackState, PersistentManagedInstancesWarnOfReferencesAStateCannotCarry) {
  InRoom([this] {
    CRoom* room = Room_Current();
    CInstance* p1 = Inst(kP1);
    CInstance* pending = room->AddNewInstance(0, 0, Object_FindByName("obj_m"));
    pending->flags |= INSTANCE_FLAG_DESTROY_PENDING;
    PutRef(Slot(p1, "rb_var"), kU1);
    RefDynamicArrayOfRValue* three = NewArray({0, 0, 0});
    for (int i = 0; i < 3; ++i) {
      three->items[i].flags = 0;
      PutRef(&three->items[i], 4000000 + i);
    }
    PutArray(p1, Slot(p1, "rb_arr"), three);
    KXObjectBase* s = NewStruct();
    PutRef(Slot(s, "rb_member"), kU1);
    PutObject(s, Slot(s, "rb_again"), s);
    PutObject(p1, Slot(p1, "rb_holder"), s);
    PutObject(p1, Slot(p1, "rb_holder2"), s);
    PutRef(Slot(p1, "rb_pend"), pending->id);
    PutRef(Slot(p1, "rb_me"), kP1);
    PutRef(Slot(p1, "rb_ok"), kM1);
    PutObject(p1, Slot(p1, "rb_inst"), Inst(kU1));  // an instance held as an object is not followed
    PutRef(Slot(Inst(kM1), "rb_var"), kU1);          // m1 is not persistent
    h.debug.lines.clear();
    RollbackCheckForeignRefs();
    auto count = [&](const char* name) {
      return h.debug.Count((std::string("Warning! Object referenced in variable '") + name +
                            "' does not exist in the current room. Likely caused by creating the object in a different "
                            "room. This reference will be replaced with 'undefined' in Rollback state.\n")
                               .c_str());
    };
    EXPECT_EQ(count("rb_var"), 1);
    EXPECT_EQ(count("rb_arr"), 3);
    EXPECT_EQ(count("rb_member"), 1);
    EXPECT_EQ(count("rb_pend"), 1);
    EXPECT_EQ(h.debug.lines.size(), 6u);
  });
}

// ---------------------------------------------------------------------------------------
// A room of 200 managed instances: save, change, restore, save again.

void Populate(std::vector<CInstance*>* out) {
  CRoom* room = Room_Current();
  const int32_t objM = Object_FindByName("obj_m");
  while (out->size() < 200) out->push_back(room->AddNewInstance(static_cast<float>(out->size()), 0, objM));
  KXObjectBase* previous = nullptr;
  for (size_t i = 0; i < out->size(); ++i) {
    CInstance* in = (*out)[i];
    for (int v = 0; v < 14; ++v) {
      PutNumber(Slot(in, ("rb_n" + std::to_string(v)).c_str()), static_cast<double>(i * 31 + v));
    }
    PutText(Slot(in, "rb_text"), "some text");
    KXObjectBase* s = NewStruct();
    PutObject(s, Slot(s, "rb_me"), s);
    PutNumber(Slot(s, "rb_v"), static_cast<double>(i));
    PutObject(in, Slot(in, "rb_own"), s);
    if (previous) PutObject(in, Slot(in, "rb_prev"), previous);  // shared with the previous instance
    previous = s;
    RefDynamicArrayOfRValue* a = NewArray({1, 2, 3});
    PutArray(in, Slot(in, "rb_arr"), a);
    PutObject(s, Slot(s, "rb_m"), NewMethod(s));
    PutRef(Slot(in, "rb_next"), (*out)[(i + 1) % out->size()]->id);
    PutObject(in, Slot(in, "rb_first"), (*out)[0]);
  }
}

TEST_F(RollbackState, TwoHundredInstancesComeBackToTheSameState) {
  InRoom([this] {
    std::vector<CInstance*> all;
    for (CInstance* in = Room_Current()->active.first; in; in = in->roomNext)
      if (in->flags & INSTANCE_FLAG_MANAGED) all.push_back(in);
    Populate(&all);
    const Saved first = SaveSection();
    for (CInstance* in : all) {
      in->x += 10;
      PutNumber(Slot(in, "rb_n3"), -1);
      PutNumber(Slot(in, "rb_own"), 0);
      PutNumber(Slot(in, "rb_arr"), 0);
    }
    ASSERT_TRUE(Load(first));
    const Saved second = SaveSection();
    EXPECT_EQ(second.ids, first.ids);
    EXPECT_EQ(second.bytes, first.bytes);
    const std::vector<std::string> lines = DiffLines(AsState(first), AsState(second));
    EXPECT_EQ(lines.size(), 3u);
  });
}

}  // namespace
