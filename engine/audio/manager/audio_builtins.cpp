// The Sound built-ins: argument reading, the -noaudio rule and the calls into the audio
// manager, emitters, groups, buses, run-time sounds and recorders, registered in order.
#include "engine/audio/manager/audio_builtins.h"

#include <cmath>
#include <vector>

#include "engine/audio/bus/audio_bus.h"
#include "engine/audio/bus/bus_script.h"
#include "engine/audio/manager/audio_manager.h"
#include "engine/audio/manager/emitters.h"
#include "engine/audio/manager/runtime_sounds.h"
#include "engine/audio/manager/sound_controls.h"
#include "engine/audio/ogg/ogg_audio.h"
#include "engine/core/args.h"
#include "engine/core/array.h"
#include "engine/core/builtin_variables.h"
#include "engine/core/builtins.h"
#include "engine/core/current_builtin.h"
#include "engine/core/error.h"
#include "engine/core/gc.h"
#include "engine/core/object.h"
#include "engine/core/rvalue.h"
#include "engine/platform/console.h"

namespace {

uint32_t g_OverlayFlags = 0;

#define AB(fn)                                                                                              \
  void fn([[maybe_unused]] RValue& result, [[maybe_unused]] KXObjectBase* self,                            \
          [[maybe_unused]] KXObjectBase* other, [[maybe_unused]] int argc, [[maybe_unused]] RValue* args)

// With -noaudio every built-in but a few answers at once, its result left undefined.
bool NoAudio() { return Audio_NoAudio(); }

// Compiled calls pass what a built-in reads; a call by index may pass fewer, and is refused.
bool Need(int argc, int n) {
  if (argc >= n) return true;
  Error_Raise("%s() - wrong number of arguments", Builtin_CurrentName());
  return false;
}

void Real(RValue& r, double d) { RValueAssignReal(&r, d); }
void Bool(RValue& r, bool b) { RValueAssignBool(&r, b); }
void Int(RValue& r, int32_t i) {
  RValueDestroy(&r);
  r.v64 = 0;
  r.v32 = i;
  r.flags = 0;
  r.kind = RVK_INT32;
}
void Text(RValue& r, const char* text) {
  RValueDestroy(&r);
  RValueSetString(&r, text ? text : "");
}
void Undefined(RValue& r) {
  RValueDestroy(&r);
  r.v64 = 0;
  r.flags = 0;
  r.kind = RVK_UNDEFINED;
}
void Object(RValue& r, KXObjectBase* o) {
  if (!o) {
    Undefined(r);
    return;
  }
  RValueDestroy(&r);
  r.pObj = o;
  r.flags = 0;
  r.kind = RVK_STRUCT;
}
void IntArray(RValue& r, const std::vector<int32_t>& values) {
  RefDynamicArrayOfRValue* a = Array_CreateEmpty();
  RValueDestroy(&r);
  r.pArray = a;
  r.flags = 0;
  r.kind = RVK_ARRAY;
  if (!Array_SetLength(a, static_cast<int32_t>(values.size()))) return;
  for (size_t i = 0; i < values.size(); ++i) Int(a->items[i], values[i]);
}

int32_t I(const RValue* args, int n) { return Arg_GetInt32(args, n); }
double D(const RValue* args, int n) { return Arg_GetReal(args, n); }
float F(const RValue* args, int n) { return static_cast<float>(Arg_GetReal(args, n)); }
bool Given(const RValue* args, int n) { return RValueKindOf(&args[n]) != RVK_UNDEFINED; }

// The optional tail of the play built-ins from argument first: gain, offset, pitch, mask.
void ReadOptional(SoundPlayRequest* r, const RValue* args, int argc, int first) {
  if (argc > first && Given(args, first)) r->gain = F(args, first);
  if (argc > first + 1 && Given(args, first + 1)) r->offset = F(args, first + 1);
  if (argc > first + 2 && Given(args, first + 2)) r->pitch = F(args, first + 2);
  if (argc > first + 3 && Given(args, first + 3)) r->listenerMask = Arg_GetUInt32(args, first + 3);
}

// ---- Playback ----

AB(F_PlaySound) {
  if (NoAudio()) return;
  if (argc < 3) {
    Error_Raise("audio_play_sound requires at least 3 arguments");
    return;
  }
  SoundPlayRequest r;
  r.kind = SoundPlayRequest::PLAIN;
  r.soundId = I(args, 0);
  r.priority = F(args, 1);
  r.loop = Arg_GetBool(args, 2);
  r.listenerMask = Audio_GetDefaultListenerMask();
  if (argc <= 7) ReadOptional(&r, args, argc, 3);
  Real(result, r.Play());
}

AB(F_PlaySoundOn) {
  if (NoAudio()) return;
  if (argc < 4) {
    Error_Raise("audio_play_sound_on requires at least 4 arguments");
    return;
  }
  SoundPlayRequest r;
  r.kind = SoundPlayRequest::ON_EMITTER;
  r.emitterIndex = I(args, 0);
  r.soundId = I(args, 1);
  r.loop = Arg_GetBool(args, 2);
  r.priority = F(args, 3);
  const CEmitter* e = Audio_EmitterSlot(r.emitterIndex);
  r.listenerMask = e ? e->listenerMask : Audio_GetDefaultListenerMask();
  if (argc <= 8) ReadOptional(&r, args, argc, 4);
  Real(result, r.Play());
}

AB(F_PlaySoundAt) {
  if (NoAudio()) return;
  if (argc < 9) {
    Error_Raise("audio_play_sound_at requires at least 9 arguments");
    return;
  }
  SoundPlayRequest r;
  r.kind = SoundPlayRequest::AT_POSITION;
  r.soundId = I(args, 0);
  r.x = F(args, 1);
  r.y = F(args, 2);
  r.z = F(args, 3);
  r.falloffReference = F(args, 4);
  r.falloffMaximum = F(args, 5);
  r.falloffFactor = F(args, 6);
  r.loop = Arg_GetBool(args, 7);
  r.priority = F(args, 8);
  r.listenerMask = Audio_GetDefaultListenerMask();
  if (argc <= 13) ReadOptional(&r, args, argc, 9);
  Real(result, r.Play());
}

// A member by name; one named like a built-in variable ("x", "y") lives under that id.
const RValue* FindMember(KXObjectBase* o, const char* name) {
  if (!o || !name) return nullptr;
  if (o->HasMember(name)) return Variable_GetByName(o, name);
  const int32_t id = Variable_FindBuiltIn(name);
  if (id < 0) return nullptr;
  const RValue* v = o->FindHashedVariable(id);
  return v && RValueKindOf(v) != RVK_UNSET ? v : nullptr;
}

// A struct member used only when it holds a number, an int32 or a bool (an int64 too).
bool Member(KXObjectBase* o, const char* name, double* out) {
  const RValue* v = FindMember(o, name);
  if (!v) return false;
  switch (RValueKindOf(v)) {
    case RVK_NUMBER: *out = v->val; return true;
    case RVK_INT32: *out = v->v32; return true;
    case RVK_INT64: *out = static_cast<double>(v->v64); return true;
    case RVK_BOOL: *out = v->val != 0.0 ? 1.0 : 0.0; return true;
    default: return false;
  }
}

AB(F_PlaySoundExt) {
  if (NoAudio()) return;
  if (!Need(argc, 1)) return;
  KXObjectBase* o = Arg_GetStruct(args, 0);
  if (!o) return;
  SoundPlayRequest r;
  double v = 0;
  r.soundId = Member(o, "sound", &v) ? static_cast<int32_t>(v) : -1;
  const int32_t emitter = Member(o, "emitter", &v) ? static_cast<int32_t>(v) : -1;
  if (emitter == -1) {
    r.kind = SoundPlayRequest::PLAIN;
    if (const RValue* p = FindMember(o, "position")) {
      if (RValueKindOf(p) == RVK_STRUCT && p->pObj) {
        KXObjectBase* pos = p->pObj;
        r.kind = SoundPlayRequest::AT_POSITION;
        r.x = Member(pos, "x", &v) ? static_cast<float>(v) : 0.0f;
        r.y = Member(pos, "y", &v) ? static_cast<float>(v) : 0.0f;
        r.z = Member(pos, "z", &v) ? static_cast<float>(v) : 0.0f;
        r.falloffReference = Member(pos, "falloff_ref", &v) ? static_cast<float>(v) : 0.0f;
        r.falloffMaximum = Member(pos, "falloff_max", &v) ? static_cast<float>(v) : 1.0f;
        r.falloffFactor = Member(pos, "falloff_factor", &v) ? static_cast<float>(v) : 1.0f;
      }
    }
  } else {
    r.kind = SoundPlayRequest::ON_EMITTER;
    r.emitterIndex = emitter;
  }
  r.priority = Member(o, "priority", &v) ? static_cast<float>(v) : 0.0f;
  r.loop = Member(o, "loop", &v) && v != 0.0;
  r.gain = Member(o, "gain", &v) ? static_cast<float>(v) : 1.0f;
  r.offset = Member(o, "offset", &v) ? static_cast<float>(v) : -1.0f;
  r.pitch = Member(o, "pitch", &v) ? static_cast<float>(v) : 1.0f;
  r.listenerMask = Member(o, "listener_mask", &v) ? static_cast<uint32_t>(static_cast<int64_t>(v)) : 1u;
  Real(result, r.Play());
}

AB(F_StopSound) {
  if (NoAudio() || !Need(argc, 1)) return;
  Audio_StopSound(I(args, 0));
}
AB(F_StopAll) {
  if (NoAudio()) return;
  Audio_StopAll(false);
}
AB(F_PauseSound) {
  if (NoAudio() || !Need(argc, 1)) return;
  Audio_PauseSound(I(args, 0));
}
AB(F_ResumeSound) {
  if (NoAudio() || !Need(argc, 1)) return;
  Audio_ResumeSound(I(args, 0));
}
AB(F_PauseAll) {
  if (NoAudio()) return;
  Audio_PauseAll();
}
AB(F_ResumeAll) {
  if (NoAudio()) return;
  Audio_ResumeAll();
}
AB(F_IsPlaying) {
  if (NoAudio() || !Need(argc, 1)) return;
  Real(result, Audio_IsPlaying(I(args, 0)) ? 1 : 0);
}
AB(F_IsPaused) {
  if (NoAudio() || !Need(argc, 1)) return;
  Real(result, Audio_IsPaused(I(args, 0)) ? 1 : 0);
}
AB(F_Exists) {
  if (NoAudio() || !Need(argc, 1)) return;
  Real(result, Audio_Exists(I(args, 0)) ? 1 : 0);
}
AB(F_SoundIsPlayable) {  // runs with -noaudio too
  if (!Need(argc, 1)) return;
  Real(result, Audio_Exists(I(args, 0)) ? 1 : 0);
}
AB(F_ChannelNum) {
  if (NoAudio() || !Need(argc, 1)) return;
  Audio_SetChannelCount(I(args, 0));
}
AB(F_System) {
  if (NoAudio()) return;
  Real(result, Audio_Enabled() ? 1 : 0);
}
AB(F_SystemIsAvailable) { Bool(result, true); }
AB(F_SystemIsInitialised) { Bool(result, true); }

// ---- Sound properties ----

AB(F_SoundGain) {
  if (NoAudio() || !Need(argc, 3)) return;
  Audio_SoundGain(I(args, 0), Arg_GetFloat(args, 1), static_cast<int64_t>(D(args, 2)));
}
AB(F_SoundGetGain) {
  if (NoAudio() || !Need(argc, 1)) return;
  Real(result, Audio_SoundGetGain(I(args, 0)));
}
AB(F_SoundPitch) {
  if (NoAudio() || !Need(argc, 2)) return;
  Audio_SoundPitch(I(args, 0), Arg_GetFloat(args, 1));
}
AB(F_SoundGetPitch) {
  if (NoAudio() || !Need(argc, 1)) return;
  Real(result, Audio_SoundGetPitch(I(args, 0)));
}
AB(F_SoundLength) {
  if (NoAudio() || !Need(argc, 1)) return;
  Real(result, Audio_GetSoundLength(I(args, 0)));
}
AB(F_SoundSetTrackPosition) {
  if (NoAudio() || !Need(argc, 2)) return;
  Audio_SoundSetTrackPosition(I(args, 0), Arg_GetFloat(args, 1));
}
AB(F_SoundGetTrackPosition) {
  if (NoAudio() || !Need(argc, 1)) return;
  Real(result, Audio_SoundGetTrackPosition(I(args, 0)));
}
AB(F_SoundLoop) {
  if (NoAudio() || !Need(argc, 2)) return;
  Audio_SoundLoop(I(args, 0), Arg_GetBool(args, 1));
}
AB(F_SoundGetLoop) {
  if (NoAudio() || !Need(argc, 1)) return;
  Bool(result, Audio_SoundGetLoop(I(args, 0)));
}
AB(F_SoundLoopStart) {
  if (NoAudio() || !Need(argc, 2)) return;
  Audio_SoundLoopStart(I(args, 0), D(args, 1));
}
AB(F_SoundLoopEnd) {
  if (NoAudio() || !Need(argc, 2)) return;
  Audio_SoundLoopEnd(I(args, 0), D(args, 1));
}
AB(F_SoundGetLoopStart) {
  if (NoAudio() || !Need(argc, 1)) return;
  Real(result, Audio_SoundGetLoopStart(I(args, 0)));
}
AB(F_SoundGetLoopEnd) {
  if (NoAudio() || !Need(argc, 1)) return;
  Real(result, Audio_SoundGetLoopEnd(I(args, 0)));
}
AB(F_SoundGetListenerMask) {
  if (NoAudio() || !Need(argc, 1)) return;
  Real(result, Audio_SoundGetListenerMask(I(args, 0)));
}
AB(F_SoundSetListenerMask) {
  if (NoAudio() || !Need(argc, 2)) return;
  Audio_SoundSetListenerMask(I(args, 0), static_cast<uint32_t>(I(args, 1)));
}
AB(F_GetType) {
  if (NoAudio() || !Need(argc, 1)) return;
  Real(result, Audio_SoundGetType(I(args, 0)));
}
AB(F_GetName) {
  if (NoAudio() || !Need(argc, 1)) return;
  Text(result, Audio_SoundGetName(I(args, 0)));
}
AB(F_SoundGetAudioGroup) {
  if (NoAudio() || !Need(argc, 1)) return;
  Int(result, Audio_SoundGetAudioGroup(I(args, 0)));
}

// ---- Listener and falloff ----

AB(F_ListenerPosition) {
  if (NoAudio() || !Need(argc, 3)) return;
  Audio_ListenerPosition(0, F(args, 0), F(args, 1), F(args, 2));
}
AB(F_ListenerVelocity) {
  if (NoAudio() || !Need(argc, 3)) return;
  Audio_ListenerVelocity(0, F(args, 0), F(args, 1), F(args, 2));
}
AB(F_ListenerOrientation) {
  if (NoAudio() || !Need(argc, 6)) return;
  Audio_ListenerOrientation(0, F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5));
}
AB(F_ListenerSetPosition) {
  if (NoAudio() || !Need(argc, 4)) return;
  Audio_ListenerPosition(I(args, 0), F(args, 1), F(args, 2), F(args, 3));
}
AB(F_ListenerSetVelocity) {
  if (NoAudio() || !Need(argc, 4)) return;
  Audio_ListenerVelocity(I(args, 0), F(args, 1), F(args, 2), F(args, 3));
}
AB(F_ListenerSetOrientation) {
  if (NoAudio() || !Need(argc, 7)) return;
  Audio_ListenerOrientation(I(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6));
}
AB(F_ListenerGetData) {
  if (NoAudio() || !Need(argc, 1)) return;
  Real(result, Audio_ListenerGetData(I(args, 0)));
}
AB(F_MasterGain) {
  if (NoAudio() || !Need(argc, 1)) return;
  Audio_SetMasterGain(0, F(args, 0));
}
AB(F_SetMasterGain) {
  if (NoAudio() || !Need(argc, 2)) return;
  Audio_SetMasterGain(I(args, 0), F(args, 1));
}
AB(F_GetMasterGain) {
  if (NoAudio() || !Need(argc, 1)) return;
  Real(result, Audio_GetMasterGain(I(args, 0)));
}
AB(F_GetListenerCount) {
  if (NoAudio()) return;
  Real(result, Audio_ListenerCount());
}
AB(F_GetListenerInfo) {
  if (NoAudio() || !Need(argc, 1)) return;
  Real(result, Audio_ListenerInfo(I(args, 0)));
}
AB(F_GetListenerMask) {
  if (NoAudio()) return;
  Real(result, Audio_GetDefaultListenerMask());
}
AB(F_SetListenerMask) {
  if (NoAudio() || !Need(argc, 1)) return;
  Audio_SetDefaultListenerMask(static_cast<uint32_t>(I(args, 0)));
}
AB(F_FalloffSetModel) {
  if (NoAudio() || !Need(argc, 1)) return;
  Audio_SetFalloffModel(I(args, 0));
}

// ---- Emitters, buses and effects ----

AB(F_EmitterCreate) {
  if (NoAudio()) return;
  Int(result, Audio_EmitterCreate());
}
AB(F_EmitterFree) {
  if (NoAudio() || !Need(argc, 1)) return;
  Audio_EmitterFree(I(args, 0));
}
AB(F_EmitterExists) {
  if (NoAudio() || !Need(argc, 1)) return;
  Bool(result, Audio_EmitterExists(I(args, 0)));
}
AB(F_EmitterPosition) {
  if (NoAudio() || !Need(argc, 4)) return;
  Audio_EmitterPosition(I(args, 0), F(args, 1), F(args, 2), F(args, 3));
}
AB(F_EmitterVelocity) {
  if (NoAudio() || !Need(argc, 4)) return;
  Audio_EmitterVelocity(I(args, 0), F(args, 1), F(args, 2), F(args, 3));
}
void EmitterGet(RValue& result, int argc, RValue* args, EmitterField field) {
  if (NoAudio() || !Need(argc, 1)) return;
  Real(result, Audio_EmitterGet(I(args, 0), field));
}
AB(F_EmitterGetX) { EmitterGet(result, argc, args, EMITTER_X); }
AB(F_EmitterGetY) { EmitterGet(result, argc, args, EMITTER_Y); }
AB(F_EmitterGetZ) { EmitterGet(result, argc, args, EMITTER_Z); }
AB(F_EmitterGetVx) { EmitterGet(result, argc, args, EMITTER_VX); }
AB(F_EmitterGetVy) { EmitterGet(result, argc, args, EMITTER_VY); }
AB(F_EmitterGetVz) { EmitterGet(result, argc, args, EMITTER_VZ); }
AB(F_EmitterFalloff) {
  if (NoAudio() || !Need(argc, 4)) return;
  Audio_EmitterFalloff(I(args, 0), F(args, 1), F(args, 2), F(args, 3));
}
AB(F_EmitterGain) {
  if (NoAudio() || !Need(argc, 2)) return;
  Audio_EmitterGain(I(args, 0), F(args, 1));
}
AB(F_EmitterPitch) {
  if (NoAudio() || !Need(argc, 2)) return;
  Audio_EmitterPitch(I(args, 0), F(args, 1));
}
AB(F_EmitterGetGain) { EmitterGet(result, argc, args, EMITTER_GAIN); }
AB(F_EmitterGetPitch) { EmitterGet(result, argc, args, EMITTER_PITCH); }
AB(F_EmitterSetListenerMask) {
  if (NoAudio() || !Need(argc, 2)) return;
  Audio_EmitterSetListenerMask(I(args, 0), static_cast<uint32_t>(I(args, 1)));
}
AB(F_EmitterGetListenerMask) {
  if (NoAudio() || !Need(argc, 1)) return;
  Int(result, static_cast<int32_t>(Audio_EmitterGet(I(args, 0), EMITTER_LISTENER_MASK)));
}
AB(F_EmitterBus) {
  if (NoAudio() || !Need(argc, 2)) return;
  const int32_t index = I(args, 0);
  KXObjectBase* o = Arg_GetStruct(args, 1);
  if (!o) return;
  Audio_EmitterSetBus(index, AudioBus_FromScriptObject(o));
}
AB(F_EmitterGetBus) {
  if (NoAudio() || !Need(argc, 1)) return;
  AudioBus* bus = Audio_EmitterGetBus(I(args, 0));
  Object(result, bus ? AudioBus_GetScriptObject(bus) : nullptr);
}
AB(F_BusCreate) {
  if (NoAudio()) return;
  AudioBusManager* m = AudioBusManager::Get();
  AudioBus* bus = m ? m->CreateBus() : nullptr;
  Object(result, bus ? AudioBus_GetScriptObject(bus) : nullptr);
}
AB(F_BusGetEmitters) {
  if (NoAudio() || !Need(argc, 1)) return;
  KXObjectBase* o = Arg_GetStruct(args, 0);
  if (!o) return;
  AudioBus* bus = AudioBus_FromScriptObject(o);
  IntArray(result, bus ? Audio_BusEmitters(bus) : std::vector<int32_t>());
}
AB(F_BusClearEmitters) {
  if (NoAudio() || !Need(argc, 1)) return;
  KXObjectBase* o = Arg_GetStruct(args, 0);
  if (!o) return;
  if (AudioBus* bus = AudioBus_FromScriptObject(o)) Audio_BusClearEmitters(bus);
}
AB(F_EffectCreate) {
  if (NoAudio()) return;
  if (argc < 1) {
    Error_Raise("audio_effect_create requires at least 1 argument");
    return;
  }
  const uint32_t type = Arg_GetUInt32(args, 0);
  KXObjectBase* options = nullptr;
  if (argc > 1 && RValueKindOf(&args[1]) == RVK_STRUCT) options = args[1].pObj;
  KXObjectBase* effect = type <= 6 ? CreateAudioEffectStruct(static_cast<int32_t>(type), options) : nullptr;
  if (effect) {
    Object(result, effect);
  } else {
    RValueDestroy(&result);
    result.v64 = 0;
    result.flags = 0;
    result.kind = RVK_NULL;
  }
}

// ---- Audio groups ----

AB(F_GroupLoad) {
  if (NoAudio() || !Need(argc, 1)) return;
  Real(result, LoadAudioGroup(I(args, 0)) ? 1 : 0);
}
AB(F_GroupUnload) {
  if (NoAudio() || !Need(argc, 1)) return;
  Real(result, AudioGroups_Unload(I(args, 0)) ? 1 : 0);
}
AB(F_GroupIsLoaded) {
  if (NoAudio() || !Need(argc, 1)) return;
  Real(result, AudioGroups_IsLoaded(I(args, 0)) ? 1 : 0);
}
AB(F_GroupLoadProgress) {
  if (NoAudio() || !Need(argc, 1)) return;
  Real(result, AudioGroups_GetProgress(I(args, 0)));
}
AB(F_GroupName) {
  if (NoAudio() || !Need(argc, 1)) return;
  Text(result, AudioGroups_GetName(I(args, 0)));
}
AB(F_GroupStopAll) {
  if (NoAudio() || !Need(argc, 1)) return;
  Audio_StopGroup(I(args, 0));
}
AB(F_GroupSetGain) {
  if (NoAudio() || !Need(argc, 3)) return;
  const int32_t group = I(args, 0);
  const float gain = Arg_GetFloat(args, 1);
  const double ms = D(args, 2);
  if (!AudioGroups_Get(group)) return;
  AudioGroups_SetGain(group, gain > 0.0f ? gain : 0.0f, ms > 0.0 ? static_cast<int64_t>(ms) : 0);
}
AB(F_GroupGetGain) {
  if (NoAudio() || !Need(argc, 1)) return;
  Real(result, AudioGroups_Get(I(args, 0)) ? AudioGroups_GetGain(I(args, 0)) : 1.0);
}
AB(F_GroupGetAssets) {
  if (NoAudio() || !Need(argc, 1)) return;
  const int32_t group = I(args, 0);
  std::vector<int32_t> ids;
  for (int32_t i = 0; i < Audio_AssetCount(); ++i)
    if (const cAudio_Sound* s = Audio_GetSound(i); s && s->audioGroup == group) ids.push_back(i);
  IntArray(result, ids);
}

// ---- Run-time sounds and recording ----

AB(F_CreateBufferSound) {
  if (NoAudio() || !Need(argc, 6)) return;
  Real(result, -1);
  Real(result, Audio_CreateBufferSound(I(args, 0), I(args, 1), I(args, 2), I(args, 3), I(args, 4), I(args, 5)));
}
AB(F_FreeBufferSound) {
  if (NoAudio() || !Need(argc, 1)) return;
  Real(result, Audio_FreeBufferSound(I(args, 0)));
}
AB(F_CreatePlayQueue) {
  if (NoAudio() || !Need(argc, 3)) return;
  Real(result, -1);
  Real(result, Audio_CreatePlayQueue(I(args, 0), I(args, 1), I(args, 2)));
}
AB(F_FreePlayQueue) {
  if (NoAudio() || !Need(argc, 1)) return;
  Real(result, Audio_FreePlayQueue(I(args, 0)));
}
AB(F_QueueSound) {
  if (NoAudio() || !Need(argc, 4)) return;
  Real(result, -1);
  Real(result, Audio_QueueBufferSound(I(args, 0), I(args, 1), I(args, 2), I(args, 3)));
}
AB(F_CreateStream) {
  if (NoAudio() || !Need(argc, 1)) return;
  Real(result, Audio_CreateStream(Arg_GetString(args, 0)));
}
AB(F_DestroyStream) {
  if (NoAudio() || !Need(argc, 1)) return;
  Real(result, Audio_DestroyStream(I(args, 0)));
}
AB(F_GetRecorderCount) {
  if (NoAudio()) return;
  Real(result, Audio_GetRecorderCount());
}
AB(F_GetRecorderInfo) {
  if (NoAudio() || !Need(argc, 1)) return;
  Real(result, Audio_GetRecorderInfo(I(args, 0)));
}
AB(F_StartRecording) {
  if (NoAudio() || !Need(argc, 1)) return;
  Real(result, Audio_StartRecording(I(args, 0)));
}
AB(F_StopRecording) {  // runs with -noaudio too
  if (!Need(argc, 1)) return;
  Real(result, Audio_StopRecording(I(args, 0)));
}

// ---- Sync groups ----

AB(F_CreateSyncGroup) {
  if (NoAudio() || !Need(argc, 1)) return;
  Real(result, Audio_CreateSyncGroup(D(args, 0) > 0.0));
}
AB(F_DestroySyncGroup) {
  if (NoAudio() || !Need(argc, 1)) return;
  Audio_DestroySyncGroup(I(args, 0));
  Real(result, 0);
}
AB(F_PlayInSyncGroup) {
  if (NoAudio() || !Need(argc, 2)) return;
  Real(result, Audio_PlayInSyncGroup(I(args, 0), I(args, 1)));
}
void SyncCommand(RValue& result, int argc, RValue* args, void (*command)(int32_t)) {
  if (NoAudio() || !Need(argc, 1)) return;
  command(I(args, 0));
  Real(result, 0);
}
AB(F_StartSyncGroup) { SyncCommand(result, argc, args, Audio_StartSyncGroup); }
AB(F_PauseSyncGroup) { SyncCommand(result, argc, args, Audio_PauseSyncGroup); }
AB(F_ResumeSyncGroup) { SyncCommand(result, argc, args, Audio_ResumeSyncGroup); }
AB(F_StopSyncGroup) { SyncCommand(result, argc, args, Audio_StopSyncGroup); }
AB(F_SyncGroupGetTrackPos) {
  if (NoAudio() || !Need(argc, 1)) return;
  Real(result, Audio_SyncGroupPosition(I(args, 0)));
}
AB(F_SyncGroupIsPlaying) {
  if (NoAudio() || !Need(argc, 1)) return;
  Real(result, Audio_SyncGroupIsPlaying(I(args, 0)) ? 1 : 0);
}
AB(F_SyncGroupIsPaused) {
  if (NoAudio() || !Need(argc, 1)) return;
  Real(result, Audio_SyncGroupIsPaused(I(args, 0)) ? 1 : 0);
}
AB(F_SyncGroupDebug) {
  if (NoAudio() || !Need(argc, 1)) return;
  const int32_t group = I(args, 0);
  g_OverlayFlags = group == -1 ? 0u : 32u;
  COggAudio::Get().SetDebugSyncGroup(group);
  Real(result, 0);
}

// ---- Other ----

AB(F_Debug) {
  if (NoAudio() || !Need(argc, 1)) return;
  g_OverlayFlags = D(args, 0) > 0.0 ? 16u : 0u;
  Real(result, 0);
}
void Deprecated(const char* name) { g_DebugConsole->Output("%s :: deprecated function\n", name); }
AB(F_PlayMusic) {
  if (!NoAudio()) Deprecated("audio_play_music");
}
AB(F_StopMusic) {
  if (!NoAudio()) Deprecated("audio_stop_music");
}
AB(F_PauseMusic) {
  if (!NoAudio()) Deprecated("audio_pause_music");
}
AB(F_ResumeMusic) {
  if (!NoAudio()) Deprecated("audio_resume_music");
}
AB(F_MusicIsPlaying) {
  if (NoAudio()) return;
  Deprecated("audio_music_is_playing");
  Real(result, 0);
}
AB(F_MusicGain) {
  if (!NoAudio()) Deprecated("audio_music_gain");
}
// There is no multimedia command interface here, and a script's text never becomes a command
// of the system: the reply is always empty.
AB(F_MciCommand) {
  if (!Need(argc, 1)) return;
  (void)Arg_GetString(args, 0);
  Text(result, "");
}

struct Entry {
  const char* name;
  TSLBuiltinFn fn;
  int32_t args;
};

const Entry kEntries[] = {
    {"audio_play_sound", F_PlaySound, -1},
    {"audio_play_sound_on", F_PlaySoundOn, -1},
    {"audio_play_sound_at", F_PlaySoundAt, -1},
    {"audio_play_sound_ext", F_PlaySoundExt, 1},
    {"audio_stop_sound", F_StopSound, 1},
    {"audio_stop_all", F_StopAll, 0},
    {"audio_pause_sound", F_PauseSound, 1},
    {"audio_resume_sound", F_ResumeSound, 1},
    {"audio_pause_all", F_PauseAll, 0},
    {"audio_resume_all", F_ResumeAll, 0},
    {"audio_is_playing", F_IsPlaying, 1},
    {"audio_is_paused", F_IsPaused, 1},
    {"audio_exists", F_Exists, 1},
    {"audio_sound_is_playable", F_SoundIsPlayable, 1},
    {"audio_channel_num", F_ChannelNum, 1},
    {"audio_system", F_System, 0},
    {"audio_system_is_available", F_SystemIsAvailable, 0},
    {"audio_system_is_initialised", F_SystemIsInitialised, 0},
    {"audio_sound_gain", F_SoundGain, 3},
    {"audio_sound_get_gain", F_SoundGetGain, 1},
    {"audio_sound_pitch", F_SoundPitch, 2},
    {"audio_sound_get_pitch", F_SoundGetPitch, 1},
    {"audio_sound_length", F_SoundLength, 1},
    {"audio_sound_set_track_position", F_SoundSetTrackPosition, 2},
    {"audio_sound_get_track_position", F_SoundGetTrackPosition, 1},
    {"audio_sound_loop", F_SoundLoop, 2},
    {"audio_sound_get_loop", F_SoundGetLoop, 1},
    {"audio_sound_loop_start", F_SoundLoopStart, 2},
    {"audio_sound_loop_end", F_SoundLoopEnd, 2},
    {"audio_sound_get_loop_start", F_SoundGetLoopStart, 1},
    {"audio_sound_get_loop_end", F_SoundGetLoopEnd, 1},
    {"audio_sound_get_listener_mask", F_SoundGetListenerMask, 1},
    {"audio_sound_set_listener_mask", F_SoundSetListenerMask, 2},
    {"audio_get_type", F_GetType, 1},
    {"audio_get_name", F_GetName, 1},
    {"audio_sound_get_audio_group", F_SoundGetAudioGroup, 1},
    {"audio_listener_position", F_ListenerPosition, 3},
    {"audio_listener_velocity", F_ListenerVelocity, 3},
    {"audio_listener_orientation", F_ListenerOrientation, 6},
    {"audio_listener_set_position", F_ListenerSetPosition, 4},
    {"audio_listener_set_velocity", F_ListenerSetVelocity, 4},
    {"audio_listener_set_orientation", F_ListenerSetOrientation, 7},
    {"audio_listener_get_data", F_ListenerGetData, 1},
    {"audio_master_gain", F_MasterGain, 1},
    {"audio_set_master_gain", F_SetMasterGain, 2},
    {"audio_get_master_gain", F_GetMasterGain, 1},
    {"audio_get_listener_count", F_GetListenerCount, 0},
    {"audio_get_listener_info", F_GetListenerInfo, 1},
    {"audio_get_listener_mask", F_GetListenerMask, 0},
    {"audio_set_listener_mask", F_SetListenerMask, 1},
    {"audio_falloff_set_model", F_FalloffSetModel, 1},
    {"audio_emitter_create", F_EmitterCreate, 0},
    {"audio_emitter_free", F_EmitterFree, 1},
    {"audio_emitter_exists", F_EmitterExists, 1},
    {"audio_emitter_position", F_EmitterPosition, 4},
    {"audio_emitter_velocity", F_EmitterVelocity, 4},
    {"audio_emitter_get_x", F_EmitterGetX, 1},
    {"audio_emitter_get_y", F_EmitterGetY, 1},
    {"audio_emitter_get_z", F_EmitterGetZ, 1},
    {"audio_emitter_get_vx", F_EmitterGetVx, 1},
    {"audio_emitter_get_vy", F_EmitterGetVy, 1},
    {"audio_emitter_get_vz", F_EmitterGetVz, 1},
    {"audio_emitter_falloff", F_EmitterFalloff, 4},
    {"audio_emitter_gain", F_EmitterGain, 2},
    {"audio_emitter_pitch", F_EmitterPitch, 2},
    {"audio_emitter_get_gain", F_EmitterGetGain, 1},
    {"audio_emitter_get_pitch", F_EmitterGetPitch, 1},
    {"audio_emitter_set_listener_mask", F_EmitterSetListenerMask, 2},
    {"audio_emitter_get_listener_mask", F_EmitterGetListenerMask, 1},
    {"audio_emitter_bus", F_EmitterBus, 2},
    {"audio_emitter_get_bus", F_EmitterGetBus, 1},
    {"audio_bus_create", F_BusCreate, 0},
    {"audio_bus_get_emitters", F_BusGetEmitters, 1},
    {"audio_bus_clear_emitters", F_BusClearEmitters, 1},
    {"audio_effect_create", F_EffectCreate, -1},
    {"audio_group_load", F_GroupLoad, 1},
    {"audio_group_unload", F_GroupUnload, 1},
    {"audio_group_is_loaded", F_GroupIsLoaded, 1},
    {"audio_group_load_progress", F_GroupLoadProgress, 1},
    {"audio_group_name", F_GroupName, 1},
    {"audio_group_stop_all", F_GroupStopAll, 1},
    {"audio_group_set_gain", F_GroupSetGain, 3},
    {"audio_group_get_gain", F_GroupGetGain, 1},
    {"audio_group_get_assets", F_GroupGetAssets, 1},
    {"audio_create_buffer_sound", F_CreateBufferSound, 6},
    {"audio_free_buffer_sound", F_FreeBufferSound, 1},
    {"audio_create_play_queue", F_CreatePlayQueue, 3},
    {"audio_free_play_queue", F_FreePlayQueue, 1},
    {"audio_queue_sound", F_QueueSound, 4},
    {"audio_create_stream", F_CreateStream, 1},
    {"audio_destroy_stream", F_DestroyStream, 1},
    {"audio_get_recorder_count", F_GetRecorderCount, 0},
    {"audio_get_recorder_info", F_GetRecorderInfo, 1},
    {"audio_start_recording", F_StartRecording, 1},
    {"audio_stop_recording", F_StopRecording, 1},
    {"audio_create_sync_group", F_CreateSyncGroup, 1},
    {"audio_destroy_sync_group", F_DestroySyncGroup, 1},
    {"audio_play_in_sync_group", F_PlayInSyncGroup, 4},
    {"audio_start_sync_group", F_StartSyncGroup, 1},
    {"audio_pause_sync_group", F_PauseSyncGroup, 1},
    {"audio_resume_sync_group", F_ResumeSyncGroup, 1},
    {"audio_stop_sync_group", F_StopSyncGroup, 1},
    {"audio_sync_group_get_track_pos", F_SyncGroupGetTrackPos, 1},
    {"audio_sync_group_is_playing", F_SyncGroupIsPlaying, 1},
    {"audio_sync_group_is_paused", F_SyncGroupIsPaused, 1},
    {"audio_sync_group_debug", F_SyncGroupDebug, 1},
    {"audio_debug", F_Debug, 1},
    {"audio_play_music", F_PlayMusic, 2},
    {"audio_stop_music", F_StopMusic, 0},
    {"audio_pause_music", F_PauseMusic, 0},
    {"audio_resume_music", F_ResumeMusic, 0},
    {"audio_music_is_playing", F_MusicIsPlaying, 0},
    {"audio_music_gain", F_MusicGain, 2},
    {"MCI_command", F_MciCommand, 1},
};
constexpr int32_t kEntryCount = static_cast<int32_t>(sizeof kEntries / sizeof kEntries[0]);
static_assert(kEntryCount == 114, "the Sound family has 114 names");

}  // namespace

void Audio_RegisterBuiltins() {
  for (const Entry& e : kEntries) Function_Add(e.name, e.fn, e.args);
}

int32_t AudioBuiltins_Count() { return kEntryCount; }
const char* AudioBuiltins_Name(int32_t index) {
  return index >= 0 && index < kEntryCount ? kEntries[index].name : nullptr;
}

uint32_t Audio_DebugOverlayFlags() { return g_OverlayFlags; }
void Audio_SetDebugOverlayFlags(uint32_t flags) { g_OverlayFlags = flags; }
