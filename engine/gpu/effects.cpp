// Effect descriptions, effect instances and their parameters.
#include "engine/gpu/effects.h"

#include <json-c/json.h>

#include <cstring>
#include <map>
#include <utility>

#include "engine/core/array.h"
#include "engine/core/error.h"
#include "engine/core/gc.h"
#include "engine/core/global_variables.h"
#include "engine/core/intrinsics.h"
#include "engine/core/ref_string.h"
#include "engine/core/rvalue.h"
#include "engine/core/script.h"
#include "engine/core/script_ref.h"
#include "engine/core/var_names.h"
#include "engine/core/vm_call.h"
#include "engine/io/json.h"
#include "engine/platform/console.h"

int32_t (*g_EffectSpriteByName)(const char* name) = nullptr;
bool (*g_EffectShaderExists)(const char* name) = nullptr;
KXObjectBase* (*g_EffectMakeFilterHost)(const char* shader, std::shared_ptr<const EffectInfo> info) = nullptr;

namespace {

std::map<std::string, std::shared_ptr<EffectInfo>> s_Infos;
int32_t s_Serial = 0;

uint32_t ReadU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

const char* Text(const uint8_t* image, uint32_t imageSize, uint32_t at) {
  if (at == 0 || at >= imageSize || !std::memchr(image + at, 0, imageSize - at)) return nullptr;
  return reinterpret_cast<const char*>(image + at);
}

std::string Member(json_object* o, const char* key) {
  json_object* v = nullptr;
  if (!json_object_object_get_ex(o, key, &v) || !json_object_is_type(v, json_type_string)) return "";
  return json_object_get_string(v);
}

int32_t IntMember(json_object* o, const char* key) {
  json_object* v = nullptr;
  if (!json_object_object_get_ex(o, key, &v) || !v) return 0;
  return json_object_get_int(v);
}

// Fills up to n numbers from key (an array, or one value when single is allowed).
bool FillNumbers(json_object* o, const char* key, int32_t n, bool single, std::vector<double>* out) {
  json_object* v = nullptr;
  if (!json_object_object_get_ex(o, key, &v) || !v) return false;
  if (json_object_is_type(v, json_type_array)) {
    const auto len = static_cast<int32_t>(json_object_array_length(v));
    for (int32_t i = 0; i < n && i < len; ++i) (*out)[i] = json_object_get_double(json_object_array_get_idx(v, i));
    return true;
  }
  if (!single || n < 1) return false;
  (*out)[0] = json_object_get_double(v);
  return true;
}

bool FillTexts(json_object* o, const char* key, int32_t n, bool single, std::vector<std::string>* out) {
  json_object* v = nullptr;
  if (!json_object_object_get_ex(o, key, &v) || !v) return false;
  if (json_object_is_type(v, json_type_array)) {
    const auto len = static_cast<int32_t>(json_object_array_length(v));
    for (int32_t i = 0; i < n && i < len; ++i) {
      const char* t = json_object_get_string(json_object_array_get_idx(v, i));
      (*out)[i] = t ? t : "";
    }
    return true;
  }
  if (!single || n < 1) return false;
  const char* t = json_object_get_string(v);
  (*out)[0] = t ? t : "";
  return true;
}

// A parameter's value count, bounded: descriptions come from files.
constexpr int32_t kMaxParamValues = 4096;

bool ReadParam(json_object* p, EffectParam* out) {
  out->name = Member(p, "name");
  out->displayName = Member(p, "displayname");
  const std::string type = Member(p, "type");
  out->type = type == "float" ? EFFECT_PARAM_FLOAT : type == "int" ? EFFECT_PARAM_INT
            : type == "bool" ? EFFECT_PARAM_BOOL : type == "sampler" ? EFFECT_PARAM_SAMPLER : 0;
  out->elements = IntMember(p, "elements");
  out->arraySize = IntMember(p, "arraysize");
  if (out->elements < 0 || out->arraySize < 0) return false;
  const int64_t n = static_cast<int64_t>(out->elements) * (out->arraySize > 1 ? out->arraySize : 1);
  if (n > kMaxParamValues) return false;
  const bool single = out->elements == 1 && out->arraySize == 0;
  const auto count = static_cast<int32_t>(n);
  if (out->type == EFFECT_PARAM_SAMPLER) {
    out->samplerDefaults.assign(static_cast<size_t>(count), "");
    if (!FillTexts(p, "defaults", count, false, &out->samplerDefaults) &&
        !FillTexts(p, "default", count, false, &out->samplerDefaults))
      if (!FillTexts(p, "default", count, single, &out->samplerDefaults))
        FillTexts(p, "defaults", count, single, &out->samplerDefaults);
    const std::string options = Member(p, "options");
    out->repeat = options.find("repeat") != std::string::npos;
    out->filter = options.find("filter") != std::string::npos;
    return true;
  }
  out->defaults.assign(static_cast<size_t>(count), 0.0);
  if (!FillNumbers(p, "defaults", count, false, &out->defaults) && !FillNumbers(p, "default", count, false, &out->defaults))
    if (!FillNumbers(p, "default", count, single, &out->defaults)) FillNumbers(p, "defaults", count, single, &out->defaults);
  if (out->type == EFFECT_PARAM_FLOAT || out->type == EFFECT_PARAM_INT) {
    out->minimum.assign(static_cast<size_t>(count), 0.0);
    out->maximum.assign(static_cast<size_t>(count), 0.0);
    FillNumbers(p, "min", count, single, &out->minimum);
    FillNumbers(p, "max", count, single, &out->maximum);
  }
  if (out->type == EFFECT_PARAM_INT)
    for (double& d : out->defaults) d = static_cast<double>(static_cast<int32_t>(d));
  if (out->type == EFFECT_PARAM_BOOL)
    for (double& d : out->defaults) d = d != 0.0 ? 1.0 : 0.0;
  return true;
}

std::unique_ptr<EffectInfo> MadeUp(const char* name) {
  auto info = std::make_unique<EffectInfo>();
  info->name = info->displayName = name;
  const bool script = std::strncmp(name, "effect_", 7) == 0 || std::strncmp(name, "_effect_", 8) == 0;
  info->kind = script ? 2 : 1;
  info->target = script ? std::string(name) : std::string(name) + "_shader";
  return info;
}

// One parameter value as scripts see it.
void ParamValue(const EffectParam& p, int32_t i, RValue* out) {
  if (p.type == EFFECT_PARAM_SAMPLER) {
    const std::string& sprite = p.samplerDefaults[static_cast<size_t>(i)];
    RValueFromInt(out, g_EffectSpriteByName ? g_EffectSpriteByName(sprite.c_str()) : -1);
  } else if (p.type == EFFECT_PARAM_FLOAT) {
    RValueFromReal(out, p.defaults[static_cast<size_t>(i)]);
  } else {
    RValueFromInt(out, static_cast<int32_t>(p.defaults[static_cast<size_t>(i)]));
  }
}

void ApplyDefaults(EffectInstance* fx) {
  for (const EffectParam& p : fx->info->params) {
    const int32_t n = p.ValueCount();
    if (p.name.empty() || n <= 0) continue;
    RValue v{};
    if (n == 1) {
      ParamValue(p, 0, &v);
    } else {
      v.kind = RVK_ARRAY;
      v.pArray = Array_CreateEmpty();
      if (Array_SetLength(v.pArray, n))
        for (int32_t i = 0; i < n; ++i) ParamValue(p, i, &v.pArray->items[i]);
    }
    fx->SetHostMember(p.name.c_str(), &v);
    RValueDestroy(&v);
  }
  RValue zero{};
  RValueFromInt(&zero, 0);
  fx->SetHostMember("twAffectsSingleLayerOnly", &zero);
}

}  // namespace

const EffectParam* EffectInfo::FindParam(const char* wanted) const {
  if (!wanted) return nullptr;
  for (const EffectParam& p : params)
    if (p.name == wanted) return &p;
  return nullptr;
}

EffectInstance::EffectInstance(KXObjectBase* h, std::shared_ptr<const EffectInfo> i)
    : KXObjectBase(0, RVK_UNSET), host(h), info(std::move(i)) {
  KXObjectBase_Register(this, OBJECT_KIND_EFFECT_INSTANCE);
  serial = s_Serial;
  s_Serial = s_Serial == INT32_MAX ? 0 : s_Serial + 1;
  GC_WriteBarrier(this, host);
}

bool EffectInstance::Mark(uint32_t* bitmap, int32_t bitCount) {
  if (!KXObjectBase::Mark(bitmap, bitCount)) return false;
  GC_QueueForMark(host, false);
  return true;
}

void EffectInstance::PreFree() {
  host = nullptr;
  KXObjectBase::PreFree();
}

void EffectInstance::Free(bool keepSmallMap) {
  PreFree();
  ClearVariables(keepSmallMap, nullptr);
  delete this;
}

void EffectInstance::FreeForGeneration(int32_t, GCDeferredList* deferred) {
  ClearVariables(false, deferred);
  delete this;
}

RValue* EffectInstance::GetHostMember(const char* name) const {
  if (!host || !name) return nullptr;
  const int32_t id = VarName_Find(name);
  if (id < 0) return nullptr;
  RValue* v = host->FindHashedVariable(id);
  return v && RValueKindOf(v) != RVK_UNSET ? v : nullptr;
}

bool EffectInstance::SetHostMember(const char* name, const RValue* value) {
  if (!host || !name) return false;
  RValue* slot = host->GetOwnVariable(VarName_FindOrAdd(name));
  if (!slot) return false;
  GC_PushWriteOwner(host);
  RValueAssign(slot, value);
  GC_PopWriteOwners(1);
  return true;
}

bool EffectInstance::SetParameter(const char* name, const RValue* value) {
  if (!info || !info->FindParam(name)) return false;
  return SetHostMember(name, value);
}

std::unique_ptr<EffectInfo> Effects_ParseInfo(const char* name, const char* text) {
  json_object* json = nullptr;
  if (!text || !Json_Parse(text, &json)) return nullptr;
  auto info = std::make_unique<EffectInfo>();
  info->described = true;
  if (json && json_object_is_type(json, json_type_object)) {
    info->name = Member(json, "name");
    info->displayName = Member(json, "displayname");
    const std::string type = Member(json, "type");
    info->kind = type == "filter" ? 1 : type == "effect" ? 2 : 0;
    json_object* params = nullptr;
    if (json_object_object_get_ex(json, "parameters", &params) && json_object_is_type(params, json_type_array)) {
      for (size_t i = 0, n = json_object_array_length(params); i < n; ++i) {
        json_object* p = json_object_array_get_idx(params, i);
        EffectParam param;
        if (!p || !json_object_is_type(p, json_type_object) || !ReadParam(p, &param)) {
          g_DebugConsole->Output("Malformed parameter in filter/effect %s\n", name ? name : "");
          continue;
        }
        info->params.push_back(std::move(param));
      }
    }
    const std::string& own = info->name.empty() ? std::string(name ? name : "") : info->name;
    info->target = info->kind == 1 ? own + "_shader" : own;
  }
  if (json) json_object_put(json);
  return info;
}

bool Effects_LoadChunk(const uint8_t* image, uint32_t imageSize, uint32_t offset, uint32_t size) {
  Effects_Clear();
  if (size == 0) return true;
  auto refuse = [](const char* what) {
    g_ErrorConsole->Output("Broken data file: chunk FEDS: %s\n", what);
    Effects_Clear();
    return false;
  };
  const uint64_t end = uint64_t{offset} + size;
  if (!image || end > imageSize || size < 8) return refuse("too short for its count");
  const uint32_t n = ReadU32(image + offset + 4);
  if (n > (size - 8) / 4) return refuse("the effect list runs past the chunk");
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t at = ReadU32(image + offset + 8 + 4 * i);
    if (at < uint64_t{offset} + 8 || uint64_t{at} + 8 > end) return refuse("an effect record lies outside the chunk");
    const char* name = Text(image, imageSize, ReadU32(image + at));
    const char* text = Text(image, imageSize, ReadU32(image + at + 4));
    if (!name || !text) return refuse("an effect's name or text lies outside the file");
    std::unique_ptr<EffectInfo> info = Effects_ParseInfo(name, text);
    if (!info) return refuse("an effect's description is not JSON");
    s_Infos[name] = std::move(info);
  }
  return true;
}

void Effects_Clear() { s_Infos.clear(); }

std::vector<const EffectInfo*> Effects_All() {
  std::vector<const EffectInfo*> out;
  for (const auto& [name, info] : s_Infos) out.push_back(info.get());
  return out;
}

namespace {

// The text of the global variable name + "_info", or null when there is none.
const char* InfoGlobal(const char* name) {
  if (!g_GlobalObject) return nullptr;
  const int32_t id = VarName_FindForKind((std::string(name) + "_info").c_str(), 0);
  if (id < VARIABLE_ID_NAMED_BASE) return nullptr;  // no global, or an instance built-in
  KXObjectBase* g = g_GlobalObject;
  const RValue* v = g->slots && id < g->slotCount ? &g->slots[id] : g->FindHashedVariable(id);
  if (!v || RValueKindOf(v) != RVK_STRING || !v->pRefString) return nullptr;
  return v->pRefString->text;
}

std::shared_ptr<EffectInfo> SharedInfo(const char* name) {
  if (!name) return nullptr;
  auto it = s_Infos.find(name);
  if (it != s_Infos.end()) return it->second;
  if (const char* text = InfoGlobal(name)) {
    g_DebugConsole->Output("Info string found for filter/effect \"%s\":\n%s\n", name, text);
    std::unique_ptr<EffectInfo> parsed = Effects_ParseInfo(name, text);
    if (!parsed) {
      Error_Raise("JSON parse error");
      return nullptr;
    }
    std::shared_ptr<EffectInfo>& slot = s_Infos[name];
    slot = std::move(parsed);
    return slot;
  }
  std::shared_ptr<EffectInfo>& slot = s_Infos[name];
  slot = MadeUp(name);
  return slot;
}

// A script effect's dispose runs its own "cleanup" when that is a script's method.
RValue* DisposeScriptEffect(KXObjectBase* self, KXObjectBase*, RValue* result, int, RValue**) {
  const int32_t id = self ? VarName_Find("cleanup") : -1;
  const RValue* member = id < 0 ? nullptr
                         : self->slots && id < self->slotCount ? &self->slots[id]
                                                               : self->FindHashedVariable(id);
  if (!member || RValueKindOf(member) != RVK_STRUCT || !member->pObj ||
      member->pObj->objectKind != OBJECT_KIND_METHOD || static_cast<const CScriptRef*>(member->pObj)->builtin)
    return result;
  RValue method{};
  RValueAssign(&method, member);  // the call may move the struct's members
  RValue ignored{};
  ignored.kind = RVK_UNDEFINED;
  Method_CallIfMethod(self, self, &ignored, &method, 0, nullptr);
  RValueDestroy(&ignored);
  RValueDestroy(&method);
  return result;
}

void AddDisposeMember(KXObjectBase* host) {
  RValue m{};
  VM_MakeMethod(&m, DisposeScriptEffect, nullptr);
  if (RValue* slot = host->GetOwnVariable(VarName_FindOrAdd("@@Dispose@@"))) RValueAssign(slot, &m);
  RValueDestroy(&m);
}

}  // namespace

const EffectInfo* Effects_GetInfo(const char* name) { return SharedInfo(name).get(); }

EffectInstance* Effects_CreateInstance(const char* name, KXObjectBase* self) {
  std::shared_ptr<const EffectInfo> info = SharedInfo(name);
  if (!info) return nullptr;
  RValue host{};
  if (info->kind == 2) {
    const int32_t script = Script_FindIdByName(info->target.c_str());
    if (script < 0) return nullptr;
    RValue id{};
    RValueFromReal(&id, script);
    F_NewTSLObject(host, self, self, 1, &id);
    if (RValueKindOf(&host) == RVK_STRUCT && host.pObj) AddDisposeMember(host.pObj);
  } else if (info->kind == 1 && g_EffectMakeFilterHost) {
    KXObjectBase* filter = g_EffectMakeFilterHost(info->target.c_str(), info);
    if (!filter) return nullptr;
    host.v64 = 0;
    host.flags = 0;
    host.kind = RVK_STRUCT;
    host.pObj = filter;  // the instance takes it over below; nothing to release
  } else if (info->kind == 1) {
    // Without a shader table only the data file's own filters stand in with a parameter host.
    const bool shader = g_EffectShaderExists ? g_EffectShaderExists(info->target.c_str()) : info->described;
    if (!shader) return nullptr;
    RValueNewStruct(&host);
  } else {
    return nullptr;
  }
  if (RValueKindOf(&host) != RVK_STRUCT || !host.pObj) {
    RValueDestroy(&host);
    return nullptr;
  }
  auto* fx = new EffectInstance(host.pObj, std::move(info));
  RValueDestroy(&host);  // the instance holds the host for the collector now
  ApplyDefaults(fx);
  return fx;
}

bool Effect_IsEffectValue(const RValue* value) {
  return value && RValueKindOf(value) == RVK_STRUCT && value->pObj &&
         value->pObj->objectKind == OBJECT_KIND_EFFECT_INSTANCE;
}

EffectInstance* Effect_FromValue(const RValue* value) {
  return Effect_IsEffectValue(value) ? static_cast<EffectInstance*>(value->pObj) : nullptr;
}
