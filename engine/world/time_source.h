// Time sources: timers counted in seconds or frames that call a script callback, in trees under
// three roots (0 global real time, 1 game time that can be paused, 2 deferred calls).
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/rvalue.h"

enum TimeSourceKind : int32_t {
  TS_KIND_BASE = 0,
  TS_KIND_STATEFUL = 1,
  TS_KIND_CONFIGURABLE = 2,
  TS_KIND_SELF_DESTRUCTING = 3,
};
enum TimeSourceState : int32_t { TS_INITIAL = 0, TS_ACTIVE = 1, TS_PAUSED = 2, TS_STOPPED = 3 };
enum TimeSourceUnits : int32_t { TS_SECONDS = 0, TS_FRAMES = 1 };

constexpr int32_t TS_ROOT_GLOBAL = 0;
constexpr int32_t TS_ROOT_GAME = 1;
constexpr int32_t TS_ROOT_CALLS = 2;

// The callback and its own copy of the arguments. A running call holds a reference, so a
// reconfiguration or destruction during the call leaves the call's values intact.
struct TimeSourceBinding {
  TimeSourceBinding();
  ~TimeSourceBinding();
  TimeSourceBinding(const TimeSourceBinding&) = delete;
  TimeSourceBinding& operator=(const TimeSourceBinding&) = delete;
  void Mark() const;

  RValue callback;
  std::vector<RValue> args;
  std::vector<RValue*> pointers;
};

class CConfigurableTimeSource;

class CTimeSource {
 public:
  explicit CTimeSource(int32_t kind, int32_t id);
  virtual ~CTimeSource();
  CTimeSource(const CTimeSource&) = delete;
  CTimeSource& operator=(const CTimeSource&) = delete;

  virtual void Update(int64_t us);  // roots: accumulate
  void PassTimeToChildren();
  void UpdateChildren();
  CTimeSource* FindById(int32_t id);
  int64_t CountAll() const;
  // A configured child, or null when the configuration was refused (after the error).
  CConfigurableTimeSource* AddChild(double period, int32_t units, const RValue* callback, const RValue* arguments,
                                    int64_t repetitions, int32_t expiry);
  CConfigurableTimeSource* AddSelfDestructingChild(double period, int32_t units, const RValue* callback, bool loop);
  void RemoveChild(CConfigurableTimeSource* child);  // deletes it and its subtree
  void SetStateRecursive(int32_t state);
  void Start();
  void Pause();
  void Resume();
  // The source or a descendant whose callback is running, or null.
  CTimeSource* FindInCallback();
  void MarkValues() const;

  int32_t Kind() const { return kind_; }
  int32_t Id() const { return id_; }
  int32_t State() const { return state_; }
  bool Configurable() const { return kind_ >= TS_KIND_CONFIGURABLE; }
  const std::vector<CConfigurableTimeSource*>& Children() const { return children_; }

 protected:
  uint64_t pending_ = 0;
  std::vector<CConfigurableTimeSource*> children_;
  int32_t kind_;
  int32_t id_;
  int32_t state_ = TS_INITIAL;
};

class CConfigurableTimeSource : public CTimeSource {
 public:
  CConfigurableTimeSource(int32_t kind, int32_t id, CTimeSource* parent);
  ~CConfigurableTimeSource() override;

  // Validates, raising the configuration errors; false (nothing changed) when refused.
  bool Configure(double period, int32_t units, const RValue* callback, const RValue* arguments, int64_t repetitions,
                 int32_t expiry);
  void Update(int64_t us) override;
  void Fire();
  void Stop();
  void Reset();
  void MarkDestroyed(bool cascade);

  CTimeSource* Parent() const { return parent_; }
  bool Marked() const { return marked_; }
  bool InCallback() const { return inCallback_; }
  int32_t Units() const { return units_; }
  int64_t Elapsed() const { return elapsed_; }
  int64_t PeriodRaw() const { return period_; }
  double Period() const;
  double TimeRemaining() const;
  int64_t RepsRemaining() const { return remaining_; }
  int64_t RepsCompleted() const { return completed_; }
  int32_t Expiry() const { return expiry_; }
  void SetState(int32_t s) { state_ = s; }
  const TimeSourceBinding* Binding() const { return binding_.get(); }

 private:
  friend class CTimeSource;
  int64_t elapsed_ = 0;
  int64_t period_ = 1;
  int64_t frameDelta_ = 0;
  bool marked_ = false;
  CTimeSource* parent_;
  std::shared_ptr<TimeSourceBinding> binding_;
  int32_t units_ = TS_SECONDS;
  int64_t repetitions_ = 1;
  int64_t remaining_ = 1;
  int64_t completed_ = 0;
  int32_t expiry_ = 1;
  bool inCallback_ = false;
};

// The three roots (made on first use; TimeSource_ResetAll starts them afresh).
CTimeSource* TimeSource_Root(int32_t id);
// Forgets every source and restarts the id counter at 3 (a new run). Collected values the last
// run's collector already freed are not touched.
void TimeSource_ResetAll();
// Real time for roots 0 and 2 (the frame tick).
void TimeSource_AdvanceRoots(int64_t us);
// The per-frame update of the forest with the game's frame delta.
void TimeSource_UpdateRoots(int64_t gameDeltaUs);
// Sources that exist, without the roots.
int64_t TimeSource_Count();
// Roots 0 and 1 and their trees; marked sources count as missing.
CTimeSource* TimeSource_Find(int32_t id);
