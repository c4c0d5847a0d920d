// Time sources: configuration, the per-frame update of the forest, firing and the state rules.
#include "engine/world/time_source.h"

#include <algorithm>
#include <cmath>

#include "engine/core/array.h"
#include "engine/core/convert.h"
#include "engine/core/error.h"
#include "engine/core/gc.h"
#include "engine/core/object.h"
#include "engine/core/vm_call.h"
#include "engine/platform/console.h"

namespace {

constexpr int64_t kPeriodCap = 9223372036854774784LL;  // 2^63 - 1024: the largest double below 2^63

// Keeps the collected values of every source alive: one root object that marks the whole forest.
class TimeSourceGCProxy : public KXObjectBase {
 public:
  TimeSourceGCProxy() : KXObjectBase(0, RVK_UNSET) {
    KXObjectBase_Register(this, OBJECT_KIND_CONTAINER);
    GC_AddRootObject(this);
  }
  bool Mark(uint32_t* bitmap, int32_t bitCount) override;
  void Free(bool keepSmallMap) override {
    ClearVariables(keepSmallMap, nullptr);
    delete this;
  }
  void FreeForGeneration(int32_t, GCDeferredList* deferred) override {
    ClearVariables(false, deferred);
    delete this;
  }
};

struct Forest {
  CTimeSource* roots[3] = {};
  int32_t nextId = 3;
  TimeSourceGCProxy* proxy = nullptr;
  std::vector<TimeSourceBinding*> running;  // bindings of the calls under way
};
Forest s_Forest;

void EnsureProxy() {
  if (!s_Forest.proxy) s_Forest.proxy = new TimeSourceGCProxy();
}

bool TimeSourceGCProxy::Mark(uint32_t* bitmap, int32_t bitCount) {
  if (!KXObjectBase::Mark(bitmap, bitCount)) return false;
  if (this != s_Forest.proxy) return true;  // an earlier run's
  for (CTimeSource* root : s_Forest.roots) {
    if (root) root->MarkValues();
  }
  for (const TimeSourceBinding* b : s_Forest.running) b->Mark();
  return true;
}

void Debug(const char* text) {
  if (g_DebugConsole) g_DebugConsole->Output("%s", text);
}

bool IsMethodOrFunction(const RValue* v) {
  if (RValueKindOf(v) == RVK_STRUCT) return v->pObj && v->pObj->objectKind == OBJECT_KIND_METHOD;
  if (!RValueKindIn(RValueKindOf(v), RVK_SET_NUMERIC)) return false;
  const double d = RValueToReal(v);
  return d >= 0 && d < 2147483648.0 && VM_IsFunctionIndex(static_cast<int64_t>(d));
}

void DeleteChildren(std::vector<CConfigurableTimeSource*>* children) {
  std::vector<CConfigurableTimeSource*> doomed;
  doomed.swap(*children);
  for (CConfigurableTimeSource* c : doomed) delete c;
}

}  // namespace

TimeSourceBinding::TimeSourceBinding() { RValueInitUnset(&callback); }

TimeSourceBinding::~TimeSourceBinding() {
  RValueDestroy(&callback);
  for (RValue& v : args) RValueDestroy(&v);
}

void TimeSourceBinding::Mark() const {
  GC_QueueValueForMark(&callback);
  for (const RValue& v : args) GC_QueueValueForMark(&v);
}

// --- CTimeSource ---------------------------------------------------------------------------

CTimeSource::CTimeSource(int32_t kind, int32_t id) : kind_(kind), id_(id) {}

CTimeSource::~CTimeSource() { DeleteChildren(&children_); }

void CTimeSource::Update(int64_t us) { pending_ += static_cast<uint64_t>(us); }

void CTimeSource::PassTimeToChildren() {
  const int64_t us = static_cast<int64_t>(pending_);
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->Update(us);
  pending_ = 0;
}

void CTimeSource::UpdateChildren() {
  const std::vector<CConfigurableTimeSource*> snapshot = children_;
  // Where child sits in the live list, looked for first at its expected place; -1 once a
  // callback removed it.
  auto locate = [&](const CConfigurableTimeSource* child, size_t expected) -> ptrdiff_t {
    if (expected < children_.size() && children_[expected] == child) return static_cast<ptrdiff_t>(expected);
    auto it = std::find(children_.begin(), children_.end(), child);
    return it == children_.end() ? -1 : it - children_.begin();
  };
  size_t next = 0;  // where the next snapshot entry is expected
  for (CConfigurableTimeSource* c : snapshot) {
    ptrdiff_t at = c ? locate(c, next) : -1;
    if (at < 0) continue;
    if (c->marked_) {
      RemoveChild(c);
      next = static_cast<size_t>(at);
      continue;
    }
    if (c->state_ == TS_ACTIVE) {
      if (c->elapsed_ >= c->period_) {
        c->Fire();
      } else if (c->expiry_ == 0 && c->units_ == TS_SECONDS && c->period_ - c->elapsed_ < c->frameDelta_ / 2.0) {
        c->Fire();  // the expiry falls nearer to this frame than to the next
      }
      at = locate(c, static_cast<size_t>(at));
      if (at < 0) continue;  // a callback removed it outright
    }
    c->UpdateChildren();
    at = locate(c, static_cast<size_t>(at));
    if (at < 0) continue;
    next = static_cast<size_t>(at) + 1;
    if (c->marked_) {
      RemoveChild(c);
      next = static_cast<size_t>(at);
    }
  }
}

CTimeSource* CTimeSource::FindById(int32_t id) {
  if (id_ == id) return this;
  for (CConfigurableTimeSource* c : children_) {
    if (CTimeSource* found = c->FindById(id)) return found;
  }
  return nullptr;
}

int64_t CTimeSource::CountAll() const {
  int64_t n = 1;
  for (const CConfigurableTimeSource* c : children_) n += c->CountAll();
  return n;
}

CConfigurableTimeSource* CTimeSource::AddChild(double period, int32_t units, const RValue* callback,
                                               const RValue* arguments, int64_t repetitions, int32_t expiry) {
  // Held until configured: a raised configuration error unwinds through here.
  std::unique_ptr<CConfigurableTimeSource> s(
      new (std::nothrow) CConfigurableTimeSource(TS_KIND_CONFIGURABLE, s_Forest.nextId++, this));
  if (!s || !s->Configure(period, units, callback, arguments, repetitions, expiry)) return nullptr;
  children_.push_back(s.get());
  return s.release();
}

CConfigurableTimeSource* CTimeSource::AddSelfDestructingChild(double period, int32_t units, const RValue* callback,
                                                              bool loop) {
  std::unique_ptr<CConfigurableTimeSource> s(
      new (std::nothrow) CConfigurableTimeSource(TS_KIND_SELF_DESTRUCTING, s_Forest.nextId++, this));
  if (!s || !s->Configure(period, units, callback, nullptr, loop ? -1 : 1, 1)) return nullptr;
  s->state_ = TS_ACTIVE;
  children_.push_back(s.get());
  return s.release();
}

void CTimeSource::RemoveChild(CConfigurableTimeSource* child) {
  auto it = std::find(children_.begin(), children_.end(), child);
  if (it == children_.end()) return;
  children_.erase(it);
  delete child;
}

void CTimeSource::SetStateRecursive(int32_t state) {
  state_ = state;
  for (CConfigurableTimeSource* c : children_) c->SetStateRecursive(state);
}

void CTimeSource::Start() {
  if (kind_ >= TS_KIND_CONFIGURABLE) {
    auto* self = static_cast<CConfigurableTimeSource*>(this);
    if (self->remaining_ == 0) {
      self->remaining_ = self->repetitions_;
      self->elapsed_ = 0;
    }
  }
  SetStateRecursive(TS_ACTIVE);
}

void CTimeSource::Pause() {
  if (state_ == TS_ACTIVE) state_ = TS_PAUSED;
  for (CConfigurableTimeSource* c : children_) c->Pause();
}

void CTimeSource::Resume() {
  if (state_ == TS_PAUSED) state_ = TS_ACTIVE;
  for (CConfigurableTimeSource* c : children_) c->Resume();
}

CTimeSource* CTimeSource::FindInCallback() {
  if (Configurable() && static_cast<CConfigurableTimeSource*>(this)->inCallback_) return this;
  for (CConfigurableTimeSource* c : children_) {
    if (CTimeSource* found = c->FindInCallback()) return found;
  }
  return nullptr;
}

void CTimeSource::MarkValues() const {
  if (Configurable()) {
    const auto* self = static_cast<const CConfigurableTimeSource*>(this);
    if (self->binding_) self->binding_->Mark();
  }
  for (const CConfigurableTimeSource* c : children_) c->MarkValues();
}

// --- CConfigurableTimeSource ---------------------------------------------------------------

CConfigurableTimeSource::CConfigurableTimeSource(int32_t kind, int32_t id, CTimeSource* parent)
    : CTimeSource(kind, id), parent_(parent) {}

CConfigurableTimeSource::~CConfigurableTimeSource() {
  parent_ = nullptr;
  binding_.reset();  // a running call keeps its own reference
}

bool CConfigurableTimeSource::Configure(double period, int32_t units, const RValue* callback,
                                        const RValue* arguments, int64_t repetitions, int32_t expiry) {
  if (units != TS_SECONDS && units != TS_FRAMES) {
    Error_Raise("Illegal time source unit type: %d", units);
    return false;
  }
  if (units == TS_SECONDS && period < 1e-6) {
    Debug("Warning: Second-based time source period was too low and will be clipped (min: 1e-6).\n");
  } else if (units == TS_FRAMES && period < 1) {
    Debug("Warning: Frame-based time source period was too low and will be clipped (min: 1).\n");
  } else if (units == TS_FRAMES && period != std::floor(period)) {
    Debug("Warning: Non-integral period for a frame-based time source will be converted to an integer.\n");
  }
  if (!callback || !IsMethodOrFunction(callback)) {
    Error_Raise("Time source callback must be a method or function");
    return false;
  }
  const RefDynamicArrayOfRValue* array = nullptr;
  if (arguments) {
    array = RValueKindOf(arguments) == RVK_ARRAY ? arguments->pArray : nullptr;
    if (!array || (array->length > 0 && !array->items)) {
      Error_Raise("Time source callback arguments must be an array");
      return false;
    }
  }
  if (repetitions == 0 || repetitions < -1) {
    Error_Raise("Illegal time source repetition value: %lld", static_cast<long long>(repetitions));
    return false;
  }
  if (expiry != 0 && expiry != 1) {
    Error_Raise("Illegal time source expiry type: %d", expiry);
    return false;
  }

  double p = units == TS_SECONDS ? std::max(period, 1e-6) * 1000000.0 : std::max(period, 1.0);
  if (std::isnan(period)) p = units == TS_SECONDS ? 1.0 : 1.0;
  period_ = p >= static_cast<double>(kPeriodCap) ? kPeriodCap : std::max<int64_t>(1, static_cast<int64_t>(p));
  units_ = units;
  repetitions_ = repetitions;
  expiry_ = expiry;

  // New storage; the old one lives on while a call that uses it is running.
  auto binding = std::make_shared<TimeSourceBinding>();
  RValueCopyInit(&binding->callback, callback);
  if (array && array->length > 0) {
    binding->args.resize(static_cast<size_t>(array->length));
    for (int32_t i = 0; i < array->length; ++i) RValueCopyInit(&binding->args[static_cast<size_t>(i)], &array->items[i]);
    for (RValue& v : binding->args) binding->pointers.push_back(&v);
  }
  binding_ = std::move(binding);
  EnsureProxy();

  SetStateRecursive(TS_INITIAL);
  elapsed_ = 0;
  remaining_ = repetitions_;
  completed_ = 0;
  return true;
}

void CConfigurableTimeSource::Update(int64_t us) {
  frameDelta_ = us;
  if (state_ == TS_ACTIVE) elapsed_ += units_ == TS_SECONDS ? us : 1;
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->Update(us);
}

void CConfigurableTimeSource::Fire() {
  ++completed_;
  if (remaining_ > 0) --remaining_;
  if (remaining_ == 0) {
    if (kind_ == TS_KIND_SELF_DESTRUCTING) marked_ = true;
    else state_ = TS_STOPPED;
    elapsed_ = period_;
  } else if (elapsed_ < period_) {
    elapsed_ -= period_;  // early expiry: the early part is owed to the next period
  } else {
    elapsed_ %= period_;
  }
  // The call keeps its binding: a reconfiguration or destruction inside it replaces only ours.
  std::shared_ptr<TimeSourceBinding> binding = binding_;
  if (!binding) return;
  s_Forest.running.push_back(binding.get());
  KXObjectBase* global = GC_GetGlobalObject();
  RValue result;
  RValueInitUnset(&result);
  inCallback_ = true;
  struct Done {
    CConfigurableTimeSource* self;
    RValue* result;
    ~Done() {
      self->inCallback_ = false;
      s_Forest.running.pop_back();
      RValueDestroy(result);
    }
  } done{this, &result};
  VM_CallMethod(global, global, &result, static_cast<int>(binding->pointers.size()), &binding->callback,
                binding->pointers.empty() ? nullptr : binding->pointers.data());
}

void CConfigurableTimeSource::Stop() {
  if (state_ != TS_INITIAL && remaining_ != 0) {
    state_ = TS_STOPPED;
    elapsed_ = 0;
  }
  for (CConfigurableTimeSource* c : children_) c->Stop();
}

void CConfigurableTimeSource::Reset() {
  SetStateRecursive(TS_INITIAL);
  remaining_ = repetitions_;
  elapsed_ = 0;
  completed_ = 0;
}

void CConfigurableTimeSource::MarkDestroyed(bool cascade) {
  marked_ = true;
  if (!cascade) return;
  for (CConfigurableTimeSource* c : children_) c->MarkDestroyed(true);
}

double CConfigurableTimeSource::Period() const {
  return units_ == TS_SECONDS ? static_cast<double>(period_) / 1000000.0 : static_cast<double>(period_);
}

double CConfigurableTimeSource::TimeRemaining() const {
  const int64_t left = std::max<int64_t>(0, period_ - elapsed_);
  return units_ == TS_SECONDS ? static_cast<double>(left) / 1000000.0 : static_cast<double>(left);
}

// --- The forest ----------------------------------------------------------------------------

CTimeSource* TimeSource_Root(int32_t id) {
  if (id < 0 || id > 2) return nullptr;
  if (!s_Forest.roots[0]) {
    s_Forest.roots[0] = new CTimeSource(TS_KIND_BASE, TS_ROOT_GLOBAL);
    s_Forest.roots[1] = new CTimeSource(TS_KIND_STATEFUL, TS_ROOT_GAME);
    s_Forest.roots[1]->SetStateRecursive(TS_ACTIVE);
    s_Forest.roots[2] = new CTimeSource(TS_KIND_BASE, TS_ROOT_CALLS);
  }
  return s_Forest.roots[id];
}

namespace {
// Frees what the previous run left: strings are counted and freed here; collected objects went
// with that run's collector, so their values are only forgotten.
void Forget(RValue* v) {
  if (RValueKindOf(v) == RVK_STRING) RValueFree(v);
  RValueInitUnset(v);
}
void ForgetValues(CTimeSource* s) {
  if (s->Configurable()) {
    auto* c = static_cast<CConfigurableTimeSource*>(s);
    if (TimeSourceBinding* b = const_cast<TimeSourceBinding*>(c->Binding())) {
      Forget(&b->callback);
      for (RValue& v : b->args) Forget(&v);
    }
  }
  for (CConfigurableTimeSource* child : s->Children()) ForgetValues(child);
}
}  // namespace

void TimeSource_ResetAll() {
  for (CTimeSource*& root : s_Forest.roots) {
    if (!root) continue;
    ForgetValues(root);
    delete root;
    root = nullptr;
  }
  s_Forest.nextId = 3;
  s_Forest.proxy = nullptr;
  s_Forest.running.clear();
}

void TimeSource_AdvanceRoots(int64_t us) {
  TimeSource_Root(TS_ROOT_GLOBAL)->Update(us);
  TimeSource_Root(TS_ROOT_CALLS)->Update(us);
}

void TimeSource_UpdateRoots(int64_t gameDeltaUs) {
  CTimeSource* global = TimeSource_Root(TS_ROOT_GLOBAL);
  CTimeSource* calls = TimeSource_Root(TS_ROOT_CALLS);
  CTimeSource* game = TimeSource_Root(TS_ROOT_GAME);
  global->PassTimeToChildren();
  calls->PassTimeToChildren();
  game->Update(gameDeltaUs);
  game->PassTimeToChildren();
  global->UpdateChildren();
  calls->UpdateChildren();
  game->UpdateChildren();
}

int64_t TimeSource_Count() {
  int64_t n = 0;
  for (int32_t i = 0; i < 3; ++i) n += TimeSource_Root(i)->CountAll();
  return n - 3;
}

CTimeSource* TimeSource_Find(int32_t id) {
  for (int32_t r = 0; r < 2; ++r) {
    CTimeSource* found = TimeSource_Root(r)->FindById(id);
    if (!found) continue;
    if (found->Configurable() && static_cast<CConfigurableTimeSource*>(found)->Marked()) return nullptr;
    return found;
  }
  return nullptr;
}
