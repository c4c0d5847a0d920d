// The effect family of the resource built-ins: effect instances and their parameters, and the
// effects room layers carry.
#include "engine/sprites/sprite_resource_builtins.h"

#include "engine/core/args.h"
#include "engine/core/array.h"
#include "engine/core/builtins.h"
#include "engine/core/error.h"
#include "engine/core/rvalue.h"
#include "engine/core/var_names.h"
#include "engine/core/vm_call.h"
#include "engine/gpu/effects.h"
#include "engine/lib/array_support.h"
#include "engine/runner/rooms/room.h"
#include "engine/sprites/layers/layer.h"

namespace {

#define FX_FN(name)                                                                                     \
  void name([[maybe_unused]] RValue& result, [[maybe_unused]] KXObjectBase* self,                      \
            [[maybe_unused]] KXObjectBase* other, [[maybe_unused]] int argc, [[maybe_unused]] RValue* args)

void SetNumber(RValue& result, double v) {
  RValueDestroy(&result);
  RValueFromReal(&result, v);
}

void SetObject(RValue& result, KXObjectBase* o) {
  RValueDestroy(&result);
  result.v64 = 0;
  result.flags = 0;
  result.pObj = o;
  result.kind = RVK_STRUCT;
}

bool Count(const char* fn, int argc, int wanted) {
  if (argc == wanted) return true;
  Error_Raise("%s() - wrong number of arguments", fn);
  return false;
}

// The FX object of argument n, or null after the report.
EffectInstance* FxArg(const char* fn, const RValue* args, int n, bool first) {
  EffectInstance* fx = Effect_FromValue(&args[n]);
  if (!fx) {
    if (first) Error_Raise("%s() - first parameter should be an FX object", fn);
    else Error_Raise("%s() - parameter should be an FX object", fn);
  }
  return fx;
}

// A layer by name (case-insensitive) or id in the layer target room; null when none.
CLayer* LayerArg(const RValue* args, int n) {
  CRoom* room = Layer_GetTargetRoom();
  if (!room) return nullptr;
  if (RValueKindOf(&args[n]) == RVK_STRING) return Layer_FindByName(room, Arg_GetString(args, n));
  return Layer_Find(room, Arg_GetInt32(args, n));
}

FX_FN(F_FxCreate) {
  SetNumber(result, -1);
  if (!Count("fx_create", argc, 1)) return;
  if (EffectInstance* fx = Effects_CreateInstance(Arg_GetString(args, 0), self)) SetObject(result, fx);
}

FX_FN(F_FxGetName) {
  if (!Count("fx_get_name", argc, 1)) return;
  const EffectInstance* fx = FxArg("fx_get_name", args, 0, false);
  if (!fx) return;
  RValueDestroy(&result);
  RValueSetString(&result, fx->info ? fx->info->name.c_str() : "");
}

FX_FN(F_FxGetParameterNames) {
  if (!Count("fx_get_parameter_names", argc, 1)) return;
  const EffectInstance* fx = FxArg("fx_get_parameter_names", args, 0, false);
  if (!fx) return;
  RefDynamicArrayOfRValue* a = array_support::NewResultArray(result);
  if (!fx->info || fx->info->params.empty()) return;
  if (!array_support::SetLengthChecked(a, static_cast<int64_t>(fx->info->params.size()))) return;
  for (size_t i = 0; i < fx->info->params.size(); ++i) RValueSetString(&a->items[i], fx->info->params[i].name.c_str());
}

FX_FN(F_FxGetParameter) {
  SetNumber(result, -1);
  if (!Count("fx_get_parameter", argc, 2)) return;
  const EffectInstance* fx = FxArg("fx_get_parameter", args, 0, true);
  if (!fx) return;
  const char* name = Arg_GetString(args, 1);
  if (!fx->info || !fx->info->FindParam(name)) return;
  if (const RValue* v = fx->GetHostMember(name)) RValueAssign(&result, v);
}

FX_FN(F_FxGetParameters) {
  SetNumber(result, -1);
  if (!Count("fx_get_parameters", argc, 1)) return;
  const EffectInstance* fx = FxArg("fx_get_parameters", args, 0, false);
  if (!fx || !fx->info || fx->info->params.empty()) return;
  RValue made{};
  RValueNewStruct(&made);
  KXObjectBase* o = made.pObj;
  o->className = "EffectParameterObject";
  for (const EffectParam& p : fx->info->params)
    if (const RValue* v = fx->GetHostMember(p.name.c_str())) o->AddRValue(p.name.c_str(), v, 0);
  RValueDestroy(&result);
  result = made;
}

FX_FN(F_FxSetParameter) {
  SetNumber(result, -1);
  if (argc < 3) {
    Error_Raise("fx_set_parameter() - wrong number of arguments");
    return;
  }
  EffectInstance* fx = FxArg("fx_set_parameter", args, 0, true);
  if (!fx) return;
  const char* name = Arg_GetString(args, 1);
  if (argc == 3) {
    fx->SetParameter(name, &args[2]);
    return;
  }
  RValue list{};
  list.kind = RVK_ARRAY;
  list.pArray = Array_CreateEmpty();
  if (Array_SetLength(list.pArray, argc - 2))
    for (int i = 2; i < argc; ++i) RValueAssign(&list.pArray->items[i - 2], &args[i]);
  fx->SetParameter(name, &list);
  RValueDestroy(&list);
}

FX_FN(F_FxSetParameters) {
  SetNumber(result, -1);
  if (!Count("fx_set_parameters", argc, 2)) return;
  EffectInstance* fx = FxArg("fx_set_parameters", args, 0, true);
  if (!fx) return;
  if (RValueKindOf(&args[1]) != RVK_STRUCT || !args[1].pObj) {
    Error_Raise("fx_set_parameters() - second parameter should be a parameter struct");
    return;
  }
  KXObjectBase* given = args[1].pObj;
  if (!fx->info) return;
  for (const EffectParam& p : fx->info->params) {
    const int32_t id = VarName_Find(p.name.c_str());
    const RValue* v = id >= 0 ? given->FindHashedVariable(id) : nullptr;
    if (v && RValueKindOf(v) != RVK_UNSET) fx->SetParameter(p.name.c_str(), v);
  }
}

FX_FN(F_FxGetSingleLayer) {
  SetNumber(result, 0);
  if (!Count("fx_get_single_layer", argc, 1)) return;
  const EffectInstance* fx = FxArg("fx_get_single_layer", args, 0, false);
  if (!fx) return;
  const RValue* v = fx->GetHostMember("twAffectsSingleLayerOnly");
  if (v && RValueKindOf(v) != RVK_STRING && v->val != 0.0) SetNumber(result, 1);
}

FX_FN(F_FxSetSingleLayer) {
  SetNumber(result, -1);
  if (!Count("fx_set_single_layer", argc, 2)) return;
  EffectInstance* fx = FxArg("fx_set_single_layer", args, 0, true);
  if (!fx) return;
  RValue flag{};
  RValueFromInt(&flag, Arg_GetBool(args, 1) ? 1 : 0);
  fx->SetHostMember("twAffectsSingleLayerOnly", &flag);
}

FX_FN(F_LayerSetFx) {
  SetNumber(result, -1);
  if (!Count("layer_set_fx", argc, 2)) return;
  if (!Effect_IsEffectValue(&args[1])) {
    Error_Raise("layer_set_fx() - second parameter should be an FX object");
    return;
  }
  CLayer* layer = LayerArg(args, 0);
  if (!layer) return;
  Layer_SetEffect(layer, &args[1]);
  if (CRoom* room = Layer_GetTargetRoom()) room->AddEffectLayerId(layer->id);
}

FX_FN(F_LayerGetFx) {
  SetNumber(result, -1);
  if (!Count("layer_get_fx", argc, 1)) return;
  const CLayer* layer = LayerArg(args, 0);
  if (layer && Effect_IsEffectValue(&layer->effect)) RValueAssign(&result, &layer->effect);
}

FX_FN(F_LayerClearFx) {
  SetNumber(result, -1);
  if (!Count("layer_clear_fx", argc, 1)) return;
  CLayer* layer = LayerArg(args, 0);
  if (!layer) return;
  RValue none{};
  none.kind = RVK_UNDEFINED;
  Layer_SetEffect(layer, &none);
  if (CRoom* room = Layer_GetTargetRoom()) room->RemoveEffectLayerId(layer->id);
}

FX_FN(F_LayerEnableFx) {
  SetNumber(result, -1);
  if (!Count("layer_enable_fx", argc, 2)) return;
  if (CLayer* layer = LayerArg(args, 0)) layer->effectEnabled = layer->effectEnabledRequested = Arg_GetBool(args, 1);
}

FX_FN(F_LayerFxIsEnabled) {
  SetNumber(result, 1);
  if (!Count("layer_fx_is_enabled", argc, 1)) return;
  if (const CLayer* layer = LayerArg(args, 0)) SetNumber(result, layer->effectEnabled ? 1 : 0);
}

}  // namespace

void EffectResource_ReplaceEntries() {
  struct Body {
    const char* name;
    TSLBuiltinFn fn;
  };
  const Body bodies[] = {
      {"fx_create", F_FxCreate},
      {"fx_get_name", F_FxGetName},
      {"fx_get_parameter_names", F_FxGetParameterNames},
      {"fx_get_parameter", F_FxGetParameter},
      {"fx_get_parameters", F_FxGetParameters},
      {"fx_get_single_layer", F_FxGetSingleLayer},
      {"fx_set_parameter", F_FxSetParameter},
      {"fx_set_parameters", F_FxSetParameters},
      {"fx_set_single_layer", F_FxSetSingleLayer},
      {"layer_set_fx", F_LayerSetFx},
      {"layer_get_fx", F_LayerGetFx},
      {"layer_clear_fx", F_LayerClearFx},
      {"layer_enable_fx", F_LayerEnableFx},
      {"layer_fx_is_enabled", F_LayerFxIsEnabled},
  };
  for (const Body& b : bodies)
    if (Function_FindBuiltIn(b.name) >= 0) Function_ReplaceByName(b.name, b.fn);
}
