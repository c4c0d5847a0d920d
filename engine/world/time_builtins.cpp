// The Time built-ins: the script-facing operations look sources up by id, refuse the built-in
// roots and report misuse on the debug console; argument counts and bad configurations raise.
#include "engine/world/time_builtins.h"

#include <limits>

#include "engine/core/args.h"
#include "engine/core/array.h"
#include "engine/core/builtins.h"
#include "engine/core/error.h"
#include "engine/core/rvalue.h"
#include "engine/lib/array_support.h"
#include "engine/platform/console.h"
#include "engine/world/time_source.h"

namespace {

#define TIME_BUILTIN(name) \
  void name([[maybe_unused]] RValue& result, KXObjectBase*, KXObjectBase*, [[maybe_unused]] int argc, \
            [[maybe_unused]] RValue* args)

void Debug(const char* format, int32_t id) {
  if (g_DebugConsole) g_DebugConsole->Output(format, id);
}
void Debug(const char* text) {
  if (g_DebugConsole) g_DebugConsole->Output("%s", text);
}

const char kNoSource[] = "Error: Index %d does not correspond to an existing time source\n";

CTimeSource* FindOrReport(int32_t id) {
  CTimeSource* s = TimeSource_Find(id);
  if (!s) Debug(kNoSource, id);
  return s;
}

CConfigurableTimeSource* Configurable(int32_t id, const char* builtInMessage) {
  CTimeSource* s = FindOrReport(id);
  if (!s) return nullptr;
  if (!s->Configurable()) {
    if (builtInMessage) Debug(builtInMessage);
    return nullptr;
  }
  return static_cast<CConfigurableTimeSource*>(s);
}

// The number or undefined for exactly -1.
void NumberOrUndefined(RValue& result, double value) {
  if (value == -1.0) {
    RValueDestroy(&result);
    result.v64 = 0;
    result.flags = 0;
    result.kind = RVK_UNDEFINED;
  } else {
    RValueAssignReal(&result, value);
  }
}

bool CountInRange(int argc, const char* name) {
  if (argc >= 4 && argc <= 7) return true;
  Error_Raise("%s: 4-7 arguments are required", name);
  return false;
}

// The optional tail of create and reconfigure: the argument array, repetitions and expiry.
struct Tail {
  const RValue* arguments = nullptr;
  int64_t repetitions = 1;
  int32_t expiry = 1;
};
Tail ReadTail(int argc, RValue* args) {
  Tail t;
  if (argc >= 5) t.arguments = &args[4];
  if (argc >= 6) t.repetitions = Arg_GetInt64(args, 5);
  if (argc >= 7) t.expiry = Arg_GetInt32(args, 6);
  return t;
}

// Deletion now, or after the running callback when the source (or with the tree a descendant)
// is inside it.
void DestroyNowOrLater(CTimeSource* parent, CConfigurableTimeSource* s, bool tree) {
  if (tree ? s->FindInCallback() != nullptr : s->InCallback()) {
    s->MarkDestroyed(tree);
  } else {
    parent->RemoveChild(s);
  }
}

TIME_BUILTIN(F_TimeSourceCreate) {
  RValueAssignReal(&result, -1);
  if (!CountInRange(argc, "time_source_create")) return;
  const int32_t parentId = Arg_GetInt32(args, 0);
  const double period = Arg_GetReal(args, 1);
  const int32_t units = Arg_GetInt32(args, 2);
  const Tail t = ReadTail(argc, args);
  CTimeSource* parent = FindOrReport(parentId);
  if (!parent) return;
  CConfigurableTimeSource* s = parent->AddChild(period, units, &args[3], t.arguments, t.repetitions, t.expiry);
  if (s) RValueAssignReal(&result, s->Id());
}

TIME_BUILTIN(F_TimeSourceDestroy) {
  if (argc < 1) {
    Error_Raise("time_source_destroy: 1-2 arguments are required");
    return;
  }
  const int32_t id = Arg_GetInt32(args, 0);
  const bool tree = argc >= 2 && Arg_GetBool(args, 1);
  CTimeSource* s = FindOrReport(id);
  if (!s) return;
  if (tree) {
    if (!s->Configurable()) {
      // A root: every source under it goes, the root stays.
      const std::vector<CConfigurableTimeSource*> children = s->Children();
      for (CConfigurableTimeSource* c : children) DestroyNowOrLater(s, c, true);
      return;
    }
    auto* c = static_cast<CConfigurableTimeSource*>(s);
    DestroyNowOrLater(c->Parent(), c, true);
    return;
  }
  if (!s->Configurable()) {
    Debug("Error: Cannot destroy a built-in time source\n");
    return;
  }
  auto* c = static_cast<CConfigurableTimeSource*>(s);
  if (!c->Children().empty()) {
    Debug("Error: Cannot destroy the time source (index %d) until its children have been destroyed\n", id);
    return;
  }
  DestroyNowOrLater(c->Parent(), c, false);
}

// Start, pause and resume take the game time source and script-made sources.
CTimeSource* Steerable(int32_t id) {
  CTimeSource* s = FindOrReport(id);
  if (s && s->Kind() == TS_KIND_BASE) {
    Debug("Error: Cannot change the state of a stateless built-in time source\n");
    return nullptr;
  }
  return s;
}

TIME_BUILTIN(F_TimeSourceStart) {
  if (CTimeSource* s = Steerable(Arg_GetInt32(args, 0))) s->Start();
}
TIME_BUILTIN(F_TimeSourcePause) {
  if (CTimeSource* s = Steerable(Arg_GetInt32(args, 0))) s->Pause();
}
TIME_BUILTIN(F_TimeSourceResume) {
  if (CTimeSource* s = Steerable(Arg_GetInt32(args, 0))) s->Resume();
}
TIME_BUILTIN(F_TimeSourceStop) {
  if (auto* s = Configurable(Arg_GetInt32(args, 0), "Error: Cannot stop a built-in time source\n")) s->Stop();
}
TIME_BUILTIN(F_TimeSourceReset) {
  if (auto* s = Configurable(Arg_GetInt32(args, 0), "Error: Cannot reset a built-in time source\n")) s->Reset();
}

TIME_BUILTIN(F_TimeSourceReconfigure) {
  if (!CountInRange(argc, "time_source_reconfigure")) return;
  const int32_t id = Arg_GetInt32(args, 0);
  const double period = Arg_GetReal(args, 1);
  const int32_t units = Arg_GetInt32(args, 2);
  const Tail t = ReadTail(argc, args);
  if (auto* s = Configurable(id, "Error: Cannot reset a built-in time source\n")) {
    s->Configure(period, units, &args[3], t.arguments, t.repetitions, t.expiry);
  }
}

// Getters of configurable sources: -1 (read as undefined) for a root or a missing id.
template <typename Fn>
void Getter(RValue& result, RValue* args, Fn get) {
  CTimeSource* s = FindOrReport(Arg_GetInt32(args, 0));
  double value = -1;
  if (s && s->Configurable()) value = get(static_cast<CConfigurableTimeSource*>(s));
  NumberOrUndefined(result, value);
}

TIME_BUILTIN(F_TimeSourceGetPeriod) {
  Getter(result, args, [](CConfigurableTimeSource* s) { return s->Period(); });
}
TIME_BUILTIN(F_TimeSourceGetRepsCompleted) {
  Getter(result, args, [](CConfigurableTimeSource* s) { return static_cast<double>(s->RepsCompleted()); });
}
TIME_BUILTIN(F_TimeSourceGetRepsRemaining) {
  Getter(result, args, [](CConfigurableTimeSource* s) { return static_cast<double>(s->RepsRemaining()); });
}
TIME_BUILTIN(F_TimeSourceGetUnits) {
  Getter(result, args, [](CConfigurableTimeSource* s) { return static_cast<double>(s->Units()); });
}
TIME_BUILTIN(F_TimeSourceGetTimeRemaining) {
  Getter(result, args, [](CConfigurableTimeSource* s) { return s->TimeRemaining(); });
}
TIME_BUILTIN(F_TimeSourceGetParent) {
  Getter(result, args, [](CConfigurableTimeSource* s) { return static_cast<double>(s->Parent()->Id()); });
}
TIME_BUILTIN(F_TimeSourceGetState) {
  CTimeSource* s = FindOrReport(Arg_GetInt32(args, 0));
  double value = -1;
  if (s && s->Kind() != TS_KIND_BASE) value = s->State();
  NumberOrUndefined(result, value);
}

TIME_BUILTIN(F_TimeSourceGetChildren) {
  CTimeSource* s = FindOrReport(Arg_GetInt32(args, 0));
  if (!s) return;
  const std::vector<CConfigurableTimeSource*> children = s->Children();
  RefDynamicArrayOfRValue* a = array_support::NewResultArray(result);
  if (!array_support::SetLengthChecked(a, static_cast<int64_t>(children.size()))) return;
  for (size_t i = 0; i < children.size(); ++i) RValueFromReal(&a->items[i], children[i]->Id());
}

TIME_BUILTIN(F_TimeSourceExists) { RValueAssignBool(&result, TimeSource_Find(Arg_GetInt32(args, 0)) != nullptr); }

TIME_BUILTIN(F_TimeSecondsToBpm) { RValueAssignReal(&result, Time_BeatConvert(Arg_GetReal(args, 0))); }
TIME_BUILTIN(F_TimeBpmToSeconds) { RValueAssignReal(&result, Time_BeatConvert(Arg_GetReal(args, 0))); }

TIME_BUILTIN(F_CallLater) {
  RValueAssignReal(&result, -1);
  if (argc < 3) {
    Error_Raise("call_later: 3-4 arguments are required");
    return;
  }
  const double period = Arg_GetReal(args, 0);
  const int32_t units = Arg_GetInt32(args, 1);
  const bool loop = argc >= 4 && Arg_GetBool(args, 3);
  CConfigurableTimeSource* s = TimeSource_Root(TS_ROOT_CALLS)->AddSelfDestructingChild(period, units, &args[2], loop);
  if (s) RValueAssignReal(&result, s->Id());
}

TIME_BUILTIN(F_CallCancel) {
  const int32_t id = Arg_GetInt32(args, 0);
  CTimeSource* root = TimeSource_Root(TS_ROOT_CALLS);
  CTimeSource* s = root->FindById(id);
  if (!s) {
    Debug(kNoSource, id);
    return;
  }
  if (!s->Configurable()) {
    Debug("Error: Cannot destroy a built-in time source\n");
    return;
  }
  auto* c = static_cast<CConfigurableTimeSource*>(s);
  DestroyNowOrLater(c->Parent(), c, false);
}

}  // namespace

double Time_BeatConvert(double value) {
  return value > 0 ? 60.0 / value : std::numeric_limits<double>::infinity();
}

void TimeFunctions_Register() {
  // A new run: the forest starts again with ids from 3.
  TimeSource_ResetAll();
  TimeSource_Root(0);
  Function_Add("time_source_create", F_TimeSourceCreate, -1);
  Function_Add("time_source_destroy", F_TimeSourceDestroy, -1);
  Function_Add("time_source_start", F_TimeSourceStart, 1);
  Function_Add("time_source_stop", F_TimeSourceStop, 1);
  Function_Add("time_source_pause", F_TimeSourcePause, 1);
  Function_Add("time_source_resume", F_TimeSourceResume, 1);
  Function_Add("time_source_reset", F_TimeSourceReset, 1);
  Function_Add("time_source_reconfigure", F_TimeSourceReconfigure, -1);
  Function_Add("time_source_get_period", F_TimeSourceGetPeriod, 1);
  Function_Add("time_source_get_reps_completed", F_TimeSourceGetRepsCompleted, 1);
  Function_Add("time_source_get_reps_remaining", F_TimeSourceGetRepsRemaining, 1);
  Function_Add("time_source_get_units", F_TimeSourceGetUnits, 1);
  Function_Add("time_source_get_time_remaining", F_TimeSourceGetTimeRemaining, 1);
  Function_Add("time_source_get_state", F_TimeSourceGetState, 1);
  Function_Add("time_source_get_parent", F_TimeSourceGetParent, 1);
  Function_Add("time_source_get_children", F_TimeSourceGetChildren, 1);
  Function_Add("time_source_exists", F_TimeSourceExists, 1);
  Function_Add("time_seconds_to_bpm", F_TimeSecondsToBpm, 1);
  Function_Add("time_bpm_to_seconds", F_TimeBpmToSeconds, 1);
  Function_Add("call_later", F_CallLater, -1);
  Function_Add("call_cancel", F_CallCancel, 1);
}
