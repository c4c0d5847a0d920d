// The gpu_* built-ins.
#include "engine/gpu/gpu_builtins.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/array.h"
#include "engine/core/builtins.h"
#include "engine/core/error.h"
#include "engine/core/rvalue.h"
#include "engine/gpu/matrix.h"
#include "engine/gpu/matrix_builtins.h"
#include "engine/gpu/render_states.h"
#include "engine/lib/array_support.h"
#include "engine/lib/ds_map.h"
#include "engine/lib/ds_table.h"
#include "engine/platform/console.h"
#include "engine/runner/datafile/data_file.h"

namespace {

#define GPU_FN(name) void name(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args)

RenderStateManager& M() { return g_RenderStateManager; }

void SetNumber(RValue& result, double v) {
  RValueFree(&result);
  RValueFromReal(&result, v);
}

// A state word as scripts see it: unsigned, or the float it holds.
double WordValue(int32_t word, bool isFloat) {
  return isFloat ? static_cast<double>(Gpu_BitsFloat(word)) : static_cast<double>(static_cast<uint32_t>(word));
}

// The elements of a single array argument, or args themselves; null when the count is not want.
const RValue* Values(int argc, RValue* args, int32_t want, bool atLeast, bool* badArray) {
  *badArray = false;
  if (argc == 1 && RValueKindOf(&args[0]) == RVK_ARRAY) {
    const RefDynamicArrayOfRValue* a = args[0].pArray;
    if (!a || (atLeast ? a->length < want : a->length != want)) {
      *badArray = true;
      return nullptr;
    }
    return a->items;
  }
  return argc == want ? args : nullptr;
}

void ResultArray(RValue& result, const double* values, int32_t count) {
  RefDynamicArrayOfRValue* a = array_support::NewResultArray(result);
  if (!Array_SetLength(a, count)) return;
  for (int32_t i = 0; i < count; ++i) RValueFromReal(&a->items[i], values[i]);
}

// ---- render-state setters

#define BOOL_SETTER(fn, id, message, asBool)                                   \
  GPU_FN(fn) {                                                                 \
    SetNumber(result, -1);                                                     \
    if (argc != 1) return Error_Raise("%s", message);                          \
    M().SetRenderState(id, asBool ? (Arg_GetBool(args, 0) ? 1 : 0) : Arg_GetInt32(args, 0)); \
  }

constexpr const char* kTrueFalse = "wrong number of parameters (takes a single true\f" "alse parameter)";

GPU_FN(SetBlendEnable) {
  SetNumber(result, -1);
  if (argc != 1) return Error_Raise("gpu_set_blendenable() - %s", kTrueFalse);
  M().SetRenderState(RS_BLENDENABLE, Arg_GetInt32(args, 0));
}
GPU_FN(SetZTestEnable) {
  SetNumber(result, -1);
  if (argc != 1) return Error_Raise("gpu_set_ztestenable() - %s", kTrueFalse);
  M().SetRenderState(RS_ZTESTENABLE, Arg_GetInt32(args, 0));
}
GPU_FN(SetZWriteEnable) {
  SetNumber(result, -1);
  if (argc != 1) return Error_Raise("gpu_set_zwriteenable() - %s", kTrueFalse);
  M().SetRenderState(RS_ZWRITEENABLE, Arg_GetBool(args, 0) ? 1 : 0);
}
GPU_FN(SetAlphaTestEnable) {
  SetNumber(result, -1);
  if (argc != 1) return Error_Raise("gpu_set_alphatestenable() - %s", kTrueFalse);
  M().SetRenderState(RS_ALPHATESTENABLE, Arg_GetBool(args, 0) ? 1 : 0);
}
BOOL_SETTER(SetAlphaTestRef, RS_ALPHATESTREF,
            "gpu_set_alphatestref() - wrong number of parameters (takes a single alpha value (0-255) parameter)", false)
BOOL_SETTER(SetZFunc, RS_ZFUNC, "gpu_set_zfunc() - should be passed a single parameter", false)
BOOL_SETTER(SetCullMode, RS_CULLMODE, "gpu_set_cullmode() - should be passed a single parameter", false)

void SetBlendFactors(int32_t src, int32_t dest, int32_t srcAlpha, int32_t destAlpha, int32_t separate) {
  M().SetRenderState(RS_SRCBLEND, src);
  M().SetRenderState(RS_DESTBLEND, dest);
  M().SetRenderState(RS_SRCBLENDALPHA, srcAlpha);
  M().SetRenderState(RS_DESTBLENDALPHA, destAlpha);
  M().SetRenderState(RS_SEPALPHAENABLE, separate);
}

GPU_FN(SetBlendMode) {
  SetNumber(result, -1);
  if (argc != 1) return Error_Raise("gpu_set_blendmode() - should be passed a single parameter");
  GR_SetBlendMode(Arg_GetInt32(args, 0));
  M().SetRenderState(RS_SEPALPHAENABLE, 0);
}

GPU_FN(SetBlendModeExt) {
  SetNumber(result, -1);
  if (argc != 1 && argc != 2) return Error_Raise("gpu_set_blendmode_ext() - should be passed two parameters");
  bool bad;
  const RValue* v = Values(argc, args, 2, true, &bad);
  if (!v) {
    if (bad || argc == 1) return Error_Raise("gpu_set_blendmode_ext() - invalid array (must be 2 values)");
    return Error_Raise("gpu_set_blendmode_ext() - should be passed two parameters");
  }
  const int32_t src = Arg_GetInt32(v, 0), dest = Arg_GetInt32(v, 1);
  SetBlendFactors(src, dest, src, dest, 0);
}

GPU_FN(SetBlendModeExtSepAlpha) {
  SetNumber(result, -1);
  bool bad;
  const RValue* v = Values(argc, args, 4, false, &bad);
  if (!v) {
    if (bad || argc == 1) return Error_Raise("gpu_set_blendmode_ext_sepalpha() - invalid array (must be 4 values)");
    return Error_Raise("gpu_set_blendmode_ext_sepalpha() - should be passed four parameters");
  }
  SetBlendFactors(Arg_GetInt32(v, 0), Arg_GetInt32(v, 1), Arg_GetInt32(v, 2), Arg_GetInt32(v, 3), 1);
}

GPU_FN(SetColourWriteEnable) {
  SetNumber(result, -1);
  bool bad;
  const RValue* v = Values(argc, args, 4, false, &bad);
  if (!v) {
    if (bad || argc == 1) return Error_Raise("gpu_set_colourwriteenable() - invalid array (must be 4 values)");
    return Error_Raise("gpu_set_colourwriteenable() - should be passed four parameters");
  }
  int32_t mask = 0;
  for (int32_t i = 0; i < 4; ++i)
    if (Arg_GetInt32(v, i) != 0) mask |= 1 << i;
  M().SetRenderState(RS_COLORWRITEENABLE, mask);
}

GPU_FN(SetFog) {
  SetNumber(result, -1);
  bool bad;
  const RValue* v = Values(argc, args, 4, false, &bad);
  if (!v) {
    if (bad || argc == 1) return Error_Raise("gpu_set_fog() - invalid array (must be 4 values)");
    return Error_Raise("gpu_set_fog() - wrong number of parameters (parameters are (enable, color, start, end))");
  }
  const int32_t enable = Arg_GetInt32(v, 0);
  M().SetRenderState(RS_FOGENABLE, enable);
  if (!enable) return;
  M().SetRenderState(RS_FOGCOLOR, static_cast<int32_t>((Arg_GetUInt32(v, 1) & 0xFFFFFFu) | 0xFF000000u));
  M().SetRenderState(RS_FOGSTART, Gpu_FloatBits(Arg_GetFloat(v, 2)));
  M().SetRenderState(RS_FOGEND, Gpu_FloatBits(Arg_GetFloat(v, 3)));
}

// ---- sampler-state setters

enum class SamplerValue { kFilter, kRepeat, kInt, kFloat, kAniso };

void StoreSampler(int32_t stage, SamplerValue kind, int32_t state, const RValue* v) {
  switch (kind) {
    case SamplerValue::kFilter: {
      const int32_t linear = Arg_GetBool(v, 0) ? 1 : 0;
      M().SetSamplerState(stage, SS_MAGFILTER, linear);
      M().SetSamplerState(stage, SS_MINFILTER, linear);
      break;
    }
    case SamplerValue::kRepeat: {
      const int32_t clamp = Arg_GetBool(v, 0) ? 0 : 1;
      M().SetSamplerState(stage, SS_ADDRESSU, clamp);
      M().SetSamplerState(stage, SS_ADDRESSV, clamp);
      break;
    }
    case SamplerValue::kFloat: M().SetSamplerState(stage, state, Gpu_FloatBits(Arg_GetFloat(v, 0))); break;
    case SamplerValue::kAniso: {
      const int32_t a = Arg_GetInt32(v, 0);
      if (a < 1 || a > 16) {
        g_DebugConsole->Output("gpu_set_tex_max_aniso() - value must be between 1 and 16");
        return;
      }
      M().SetSamplerState(stage, state, a);
      break;
    }
    case SamplerValue::kInt: M().SetSamplerState(stage, state, Arg_GetInt32(v, 0)); break;
  }
}

struct SamplerSetter {
  SamplerValue kind;
  int32_t state;
  const char* plainError;
  const char* extError;
};

template <const SamplerSetter& S>
GPU_FN(SetSamplerAll) {
  SetNumber(result, -1);
  if (argc != 1) return Error_Raise("%s", S.plainError);
  if (S.kind == SamplerValue::kAniso) {
    const int32_t a = Arg_GetInt32(args, 0);
    if (a < 1 || a > 16) {
      g_DebugConsole->Output("gpu_set_tex_max_aniso() - value must be between 1 and 16");
      return;
    }
  }
  for (int32_t stage = 0; stage < GPU_SAMPLER_STAGES; ++stage) StoreSampler(stage, S.kind, S.state, args);
}

template <const SamplerSetter& S>
GPU_FN(SetSamplerExt) {
  SetNumber(result, -1);
  if (argc != 2) return Error_Raise("%s", S.extError);
  const int32_t stage = Arg_GetInt32(args, 0);
  if (stage < 0 || stage >= GPU_SAMPLER_STAGES) return;
  StoreSampler(stage, S.kind, S.state, args + 1);
}

constexpr SamplerSetter kTexFilter{SamplerValue::kFilter, 0, "gpu_set_texfilter() - should be passed a single parameter",
                                   "gpu_set_texfilter_ext() - incorrect number of parameters, should be (stage,linear)"};
constexpr SamplerSetter kTexRepeat{SamplerValue::kRepeat, 2, "gpu_set_texrepeat() - should be passed a single parameter",
                                   "gpu_set_texrepeat_ext() - incorrect number of parameters, should be (stage,repeat)"};
constexpr SamplerSetter kMipFilter{SamplerValue::kInt, SS_MIPFILTER,
                                   "gpu_set_texmipfilter() - should be passed a single parameter",
                                   "gpu_set_texmipfilter_ext() - incorrect number of parameters, should be (stage,filter)"};
constexpr SamplerSetter kMipBias{SamplerValue::kFloat, SS_MIPBIAS, "gpu_set_texmipbias() - should be passed a single parameter",
                                 "gpu_set_texmipbias_ext() - incorrect number of parameters, should be (stage,bias)"};
constexpr SamplerSetter kMinMip{SamplerValue::kFloat, SS_MINMIP, "gpu_set_texminmip() - should be passed a single parameter",
                                "gpu_set_texminmip_ext() - incorrect number of parameters, should be (stage,minmip)"};
constexpr SamplerSetter kMaxMip{SamplerValue::kFloat, SS_MAXMIP, "gpu_set_texmaxmip() - should be passed a single parameter",
                                "gpu_set_texmaxmip_ext() - incorrect number of parameters, should be (stage,maxmip)"};
constexpr SamplerSetter kMaxAniso{SamplerValue::kAniso, SS_MAXANISO,
                                  "gpu_set_texmaxaniso() - should be passed a single parameter",
                                  "gpu_set_texmaxaniso_ext() - incorrect number of parameters, should be (stage,maxaniso)"};
constexpr SamplerSetter kMipEnable{SamplerValue::kInt, SS_MIPENABLE,
                                   "gpu_set_texmipenable() - should be passed a single parameter",
                                   "gpu_set_texmipenable_ext() - incorrect number of parameters, should be (stage,mipenable)"};

// ---- render-state getters

enum class Read { kBool, kWord };
struct RenderGetter {
  int32_t id;
  Read read;
  const char* error;
};

template <const RenderGetter& G>
GPU_FN(GetRender) {
  SetNumber(result, 0);
  (void)args;
  if (argc != 0) return Error_Raise("%s", G.error);
  const int32_t w = M().GetRenderState(G.id);
  SetNumber(result, G.read == Read::kBool ? (w != 0 ? 1 : 0) : WordValue(w, false));
}

constexpr RenderGetter kGetBlendEnable{RS_BLENDENABLE, Read::kBool, "gpu_get_blendenable() - shouldn't take any arguments"};
constexpr RenderGetter kGetZTest{RS_ZTESTENABLE, Read::kBool, "gpu_get_ztestenable() - shouldn't take any arguments"};
constexpr RenderGetter kGetZWrite{RS_ZWRITEENABLE, Read::kBool, "gpu_get_zwriteenable() - shouldn't take any arguments"};
constexpr RenderGetter kGetAlphaTest{RS_ALPHATESTENABLE, Read::kBool,
                                     "gpu_get_alphatestenable() - shouldn't take any arguments"};
constexpr RenderGetter kGetAlphaRef{RS_ALPHATESTREF, Read::kWord, "gpu_get_alphatestref() - shouldn't take any arguments"};
constexpr RenderGetter kGetZFunc{RS_ZFUNC, Read::kWord, "gpu_get_zfunc() - shouldn't take any arguments"};
constexpr RenderGetter kGetCull{RS_CULLMODE, Read::kWord, "gpu_get_cullmode() - shouldn't take any arguments"};
constexpr RenderGetter kGetSrc{RS_SRCBLEND, Read::kWord, "gpu_get_blendmode_src() - shouldn't take any arguments"};
constexpr RenderGetter kGetDest{RS_DESTBLEND, Read::kWord, "gpu_get_blendmode_dest() - shouldn't take any arguments"};
constexpr RenderGetter kGetSrcAlpha{RS_SRCBLENDALPHA, Read::kWord,
                                    "gpu_get_blendmode_srcalpha() - shouldn't take any arguments"};
constexpr RenderGetter kGetDestAlpha{RS_DESTBLENDALPHA, Read::kWord,
                                     "gpu_get_blendmode_destalpha() - shouldn't take any arguments"};

GPU_FN(GetBlendMode) {
  SetNumber(result, -1);
  (void)args;
  if (argc != 0) return Error_Raise("gpu_get_blendmode() - shouldn't take any arguments");
  const int32_t s = M().GetRenderState(RS_SRCBLEND), d = M().GetRenderState(RS_DESTBLEND);
  if (s != M().GetRenderState(RS_SRCBLENDALPHA) || d != M().GetRenderState(RS_DESTBLENDALPHA)) return;
  if (s == 5 && d == 6) SetNumber(result, 0);
  else if (s == 5 && d == 2) SetNumber(result, 1);
  else if (s == 5 && d == 4) SetNumber(result, 2);
  else if (s == 1 && d == 4) SetNumber(result, 3);
}

GPU_FN(GetBlendModeExt) {
  SetNumber(result, -1);
  (void)args;
  if (argc != 0) return Error_Raise("gpu_get_blendmode_ext() - shouldn't take any arguments");
  const double v[2] = {WordValue(M().GetRenderState(RS_SRCBLEND), false), WordValue(M().GetRenderState(RS_DESTBLEND), false)};
  ResultArray(result, v, 2);
}

GPU_FN(GetBlendModeExtSepAlpha) {
  SetNumber(result, -1);
  (void)args;
  if (argc != 0) return Error_Raise("gpu_get_blendmode_ext_sepalpha() - shouldn't take any arguments");
  const int32_t ids[4] = {RS_SRCBLEND, RS_DESTBLEND, RS_SRCBLENDALPHA, RS_DESTBLENDALPHA};
  double v[4];
  for (int32_t i = 0; i < 4; ++i) v[i] = WordValue(M().GetRenderState(ids[i]), false);
  ResultArray(result, v, 4);
}

GPU_FN(GetColourWriteEnable) {
  SetNumber(result, 0);
  (void)args;
  if (argc != 0) return Error_Raise("gpu_get_colorwriteenable_r() - shouldn't take any arguments");
  const int32_t mask = M().GetRenderState(RS_COLORWRITEENABLE);
  double v[4];
  for (int32_t i = 0; i < 4; ++i) v[i] = (mask >> i) & 1;
  ResultArray(result, v, 4);
}

GPU_FN(GetFog) {
  (void)argc;
  (void)args;
  const double v[4] = {M().GetRenderState(RS_FOGENABLE) != 0 ? 1.0 : 0.0,
                       WordValue(M().GetRenderState(RS_FOGCOLOR), false),
                       WordValue(M().GetRenderState(RS_FOGSTART), true), WordValue(M().GetRenderState(RS_FOGEND), true)};
  ResultArray(result, v, 4);
}

// ---- sampler-state getters

enum class SamplerRead { kLinear, kRepeat, kWord, kFloat };
struct SamplerGetter {
  int32_t state;
  SamplerRead read;
  double initial;
  const char* plainError;
  const char* extError;
};

void ReadSampler(RValue& result, const SamplerGetter& g, int32_t stage) {
  const int32_t w = M().GetSamplerState(stage, g.state);
  switch (g.read) {
    case SamplerRead::kLinear: SetNumber(result, w == 1 ? 1 : 0); break;
    case SamplerRead::kRepeat: SetNumber(result, w == 0 ? 1 : 0); break;
    case SamplerRead::kWord: SetNumber(result, WordValue(w, false)); break;
    case SamplerRead::kFloat: SetNumber(result, WordValue(w, true)); break;
  }
}

template <const SamplerGetter& G>
GPU_FN(GetSampler) {
  SetNumber(result, G.initial);
  (void)args;
  if (argc != 0) return Error_Raise("%s", G.plainError);
  ReadSampler(result, G, 0);
}

template <const SamplerGetter& G>
GPU_FN(GetSamplerExt) {
  SetNumber(result, G.initial);
  if (argc != 1) return Error_Raise("%s", G.extError);
  const int32_t stage = Arg_GetInt32(args, 0);
  if (stage < 0 || stage >= GPU_SAMPLER_STAGES) return;
  ReadSampler(result, G, stage);
}

constexpr SamplerGetter kGetTexFilter{SS_MAGFILTER, SamplerRead::kLinear, 0,
                                      "gpu_get_texfilter() - shouldn't take any arguments",
                                      "gpu_get_texfilter_ext() - wrong number of arguments - should take stage index"};
constexpr SamplerGetter kGetTexRepeat{SS_ADDRESSU, SamplerRead::kRepeat, 0,
                                      "gpu_get_texrepeat() - shouldn't take any arguments",
                                      "gpu_get_texrepeat_ext() - wrong number of arguments - should take stage index"};
constexpr SamplerGetter kGetMipFilter{SS_MIPFILTER, SamplerRead::kWord, -1,
                                      "gpu_get_texmipfilter() - shouldn't take any arguments",
                                      "gpu_get_texmipfilter_ext() - incorrect number of parameters, should take stage index"};
constexpr SamplerGetter kGetMipBias{SS_MIPBIAS, SamplerRead::kFloat, -1,
                                    "gpu_get_texmipbias() - shouldn't take any parameters",
                                    "gpu_get_texmipbias_ext() - incorrect number of parameters, should take stage index"};
constexpr SamplerGetter kGetMinMip{SS_MINMIP, SamplerRead::kFloat, -1,
                                   "gpu_get_texminmip() - shouldn't take any parameters",
                                   "gpu_get_texminmip_ext() - incorrect number of parameters, should take stage index"};
constexpr SamplerGetter kGetMaxMip{SS_MAXMIP, SamplerRead::kFloat, -1,
                                   "gpu_get_texmaxmip() - shouldn't take any parameters",
                                   "gpu_get_texmaxmip_ext() - should take stage index"};
constexpr SamplerGetter kGetMaxAniso{SS_MAXANISO, SamplerRead::kWord, -1,
                                     "gpu_get_texmaxaniso() - shouldn't take any parameters",
                                     "gpu_get_texmaxaniso_ext() - should take stage index"};
constexpr SamplerGetter kGetMipEnable{SS_MIPENABLE, SamplerRead::kWord, -1,
                                      "gpu_get_texmipenable() - shouldn't take any parameters",
                                      "gpu_get_texmipenable_ext() - should take stage index"};

// ---- state sets

GPU_FN(PushState) {
  (void)result;
  (void)argc;
  (void)args;
  M().PushStates();
}

GPU_FN(PopState) {
  (void)result;
  (void)argc;
  (void)args;
  M().PopStates();
}

struct StateKey {
  const char* key;
  int32_t id;
  bool isFloat;
};
constexpr StateKey kRenderKeys[] = {
    {"blendenable", 12, false}, {"ztestenable", 1, false},     {"zfunc", 9, false},         {"zwriteenable", 4, false},
    {"fogenable", 13, false},   {"fogcolor", 15, false},       {"fogstart", 17, true},      {"fogend", 18, true},
    {"cullmode", 8, false},     {"srcblend", 6, false},        {"destblend", 7, false},     {"srcblendalpha", 34, false},
    {"destblendalpha", 35, false}, {"sepalphaenable", 33, false}, {"colorwriteenable", 24, false},
    {"alphatestenable", 5, false}, {"alphatestref", 10, false},  {"alphatestfunc", 11, false}};
constexpr StateKey kSamplerKeys[] = {{"magfilter", 0, false}, {"minfilter", 1, false}, {"mipfilter", 4, false},
                                     {"addressu", 2, false},  {"addressv", 3, false},  {"mipmip", 5, true},
                                     {"maxmip", 6, true},     {"mipbias", 7, true},    {"maxaniso", 8, false},
                                     {"mipenable", 9, false}};

GPU_FN(GetState) {
  SetNumber(result, -1);
  (void)argc;
  (void)args;
  DsMutexLock lock;
  const int32_t index = DsMap_CreateFromPairs(0);
  CDS_Map* map = DsMap_Get(index);
  if (!map) return;
  for (const StateKey& k : kRenderKeys) map->AddKeyValue(k.key, WordValue(M().GetRenderState(k.id), k.isFloat), nullptr);
  char key[32];
  for (const StateKey& k : kSamplerKeys) {
    for (int32_t stage = 0; stage < GPU_SAMPLER_STAGES; ++stage) {
      std::snprintf(key, sizeof key, "%s%d", k.key, stage);
      map->AddKeyValue(key, WordValue(M().GetSamplerState(stage, k.id), k.isFloat), nullptr);
    }
  }
  SetNumber(result, index);
}

// The stage digits after a sampler key: none gives 0; anything past one stage's worth of digits
// or not a digit gives a stage the setter ignores.
int32_t StageOf(const char* digits) {
  int32_t stage = 0;
  for (const char* p = digits; *p; ++p) {
    if (*p < '0' || *p > '9') return -1;
    stage = stage * 10 + (*p - '0');
    if (stage >= GPU_SAMPLER_STAGES) return -1;
  }
  return stage;
}

int32_t StateWord(const RValue* value, bool isFloat) {
  return isFloat ? Gpu_FloatBits(Arg_GetFloat(value, 0)) : static_cast<int32_t>(Arg_GetUInt32(value, 0));
}

GPU_FN(SetState) {
  SetNumber(result, -1);
  if (argc != 1) return Error_Raise("gpu_set_state() - wrong number of arguments - should take ds_map");
  DsMutexLock lock;
  CDS_Map* map = DsMap_Get(Arg_GetInt32(args, 0));
  if (!map) return Error_Raise("gpu_set_state() - ds_map index is invalid");
  for (const HashChainNode* n = map->FirstNode(); n; n = map->NextNode(n)) {
    const DsMapEntry* e = CDS_Map::EntryOf(n);
    if (RValueKindOf(&e->key) != RVK_STRING) continue;
    const char* key = Arg_GetString(&e->key, 0);
    bool matched = false;
    for (const StateKey& k : kRenderKeys) {
      if (std::strcmp(key, k.key) != 0) continue;
      M().SetRenderState(k.id, StateWord(&e->value, k.isFloat));
      matched = true;
      break;
    }
    if (matched) continue;
    for (const StateKey& k : kSamplerKeys) {
      const size_t len = std::strlen(k.key);
      if (std::strncmp(key, k.key, len) != 0) continue;
      const int32_t stage = StageOf(key + len);
      if (stage >= 0) M().SetSamplerState(stage, k.id, StateWord(&e->value, k.isFloat));
      break;
    }
  }
}

}  // namespace

void RegisterGPUFunctions() {
  Gpu_RegisterMatrixFunctions();
  if (!Data_NewFormat()) return;
  Gpu_RegisterMatrixStackFunctions();
  Function_Add("gpu_set_blendenable", SetBlendEnable, 1);
  Function_Add("gpu_set_ztestenable", SetZTestEnable, 1);
  Function_Add("gpu_set_zwriteenable", SetZWriteEnable, 1);
  Function_Add("gpu_set_alphatestenable", SetAlphaTestEnable, 1);
  Function_Add("gpu_set_alphatestref", SetAlphaTestRef, 1);
  Function_Add("gpu_set_zfunc", SetZFunc, 1);
  Function_Add("gpu_set_cullmode", SetCullMode, 1);
  Function_Add("gpu_set_blendmode", SetBlendMode, 1);
  Function_Add("gpu_set_blendmode_ext", SetBlendModeExt, -1);
  Function_Add("gpu_set_blendmode_ext_sepalpha", SetBlendModeExtSepAlpha, -1);
  Function_Add("gpu_set_colorwriteenable", SetColourWriteEnable, -1);
  Function_Add("gpu_set_colourwriteenable", SetColourWriteEnable, -1);
  Function_Add("gpu_set_fog", SetFog, -1);
  Function_Add("gpu_set_texfilter", SetSamplerAll<kTexFilter>, 1);
  Function_Add("gpu_set_tex_filter", SetSamplerAll<kTexFilter>, 1);
  Function_Add("gpu_set_texfilter_ext", SetSamplerExt<kTexFilter>, 2);
  Function_Add("gpu_set_tex_filter_ext", SetSamplerExt<kTexFilter>, 2);
  Function_Add("gpu_set_texrepeat", SetSamplerAll<kTexRepeat>, 1);
  Function_Add("gpu_set_tex_repeat", SetSamplerAll<kTexRepeat>, 1);
  Function_Add("gpu_set_texrepeat_ext", SetSamplerExt<kTexRepeat>, 2);
  Function_Add("gpu_set_tex_repeat_ext", SetSamplerExt<kTexRepeat>, 2);
  Function_Add("gpu_set_tex_mip_filter", SetSamplerAll<kMipFilter>, 1);
  Function_Add("gpu_set_tex_mip_filter_ext", SetSamplerExt<kMipFilter>, 2);
  Function_Add("gpu_set_tex_mip_bias", SetSamplerAll<kMipBias>, 1);
  Function_Add("gpu_set_tex_mip_bias_ext", SetSamplerExt<kMipBias>, 2);
  Function_Add("gpu_set_tex_min_mip", SetSamplerAll<kMinMip>, 1);
  Function_Add("gpu_set_tex_min_mip_ext", SetSamplerExt<kMinMip>, 2);
  Function_Add("gpu_set_tex_max_mip", SetSamplerAll<kMaxMip>, 1);
  Function_Add("gpu_set_tex_max_mip_ext", SetSamplerExt<kMaxMip>, 2);
  Function_Add("gpu_set_tex_max_aniso", SetSamplerAll<kMaxAniso>, 1);
  Function_Add("gpu_set_tex_max_aniso_ext", SetSamplerExt<kMaxAniso>, 2);
  Function_Add("gpu_set_tex_mip_enable", SetSamplerAll<kMipEnable>, 1);
  Function_Add("gpu_set_tex_mip_enable_ext", SetSamplerExt<kMipEnable>, 2);
  Function_Add("gpu_get_blendenable", GetRender<kGetBlendEnable>, 0);
  Function_Add("gpu_get_ztestenable", GetRender<kGetZTest>, 0);
  Function_Add("gpu_get_zwriteenable", GetRender<kGetZWrite>, 0);
  Function_Add("gpu_get_alphatestenable", GetRender<kGetAlphaTest>, 0);
  Function_Add("gpu_get_alphatestref", GetRender<kGetAlphaRef>, 0);
  Function_Add("gpu_get_zfunc", GetRender<kGetZFunc>, 0);
  Function_Add("gpu_get_cullmode", GetRender<kGetCull>, 0);
  Function_Add("gpu_get_blendmode", GetBlendMode, 0);
  Function_Add("gpu_get_blendmode_src", GetRender<kGetSrc>, 0);
  Function_Add("gpu_get_blendmode_dest", GetRender<kGetDest>, 0);
  Function_Add("gpu_get_blendmode_srcalpha", GetRender<kGetSrcAlpha>, 0);
  Function_Add("gpu_get_blendmode_destalpha", GetRender<kGetDestAlpha>, 0);
  Function_Add("gpu_get_blendmode_ext", GetBlendModeExt, 0);
  Function_Add("gpu_get_blendmode_ext_sepalpha", GetBlendModeExtSepAlpha, 0);
  Function_Add("gpu_get_colorwriteenable", GetColourWriteEnable, 0);
  Function_Add("gpu_get_colourwriteenable", GetColourWriteEnable, 0);
  Function_Add("gpu_get_fog", GetFog, 0);
  Function_Add("gpu_get_texfilter", GetSampler<kGetTexFilter>, 0);
  Function_Add("gpu_get_tex_filter", GetSampler<kGetTexFilter>, 0);
  Function_Add("gpu_get_texfilter_ext", GetSamplerExt<kGetTexFilter>, 1);
  Function_Add("gpu_get_tex_filter_ext", GetSamplerExt<kGetTexFilter>, 1);
  Function_Add("gpu_get_texrepeat", GetSampler<kGetTexRepeat>, 0);
  Function_Add("gpu_get_tex_repeat", GetSampler<kGetTexRepeat>, 0);
  Function_Add("gpu_get_texrepeat_ext", GetSamplerExt<kGetTexRepeat>, 1);
  Function_Add("gpu_get_tex_repeat_ext", GetSamplerExt<kGetTexRepeat>, 1);
  Function_Add("gpu_get_tex_mip_filter", GetSampler<kGetMipFilter>, 0);
  Function_Add("gpu_get_tex_mip_filter_ext", GetSamplerExt<kGetMipFilter>, 1);
  Function_Add("gpu_get_tex_mip_bias", GetSampler<kGetMipBias>, 0);
  Function_Add("gpu_get_tex_mip_bias_ext", GetSamplerExt<kGetMipBias>, 1);
  Function_Add("gpu_get_tex_min_mip", GetSampler<kGetMinMip>, 0);
  Function_Add("gpu_get_tex_min_mip_ext", GetSamplerExt<kGetMinMip>, 1);
  Function_Add("gpu_get_tex_max_mip", GetSampler<kGetMaxMip>, 0);
  Function_Add("gpu_get_tex_max_mip_ext", GetSamplerExt<kGetMaxMip>, 1);
  Function_Add("gpu_get_tex_max_aniso", GetSampler<kGetMaxAniso>, 1);
  Function_Add("gpu_get_tex_max_aniso_ext", GetSamplerExt<kGetMaxAniso>, 2);
  Function_Add("gpu_get_tex_mip_enable", GetSampler<kGetMipEnable>, 0);
  Function_Add("gpu_get_tex_mip_enable_ext", GetSamplerExt<kGetMipEnable>, 1);
  Function_Add("gpu_push_state", PushState, 0);
  Function_Add("gpu_pop_state", PopState, 0);
  Function_Add("gpu_get_state", GetState, 0);
  Function_Add("gpu_set_state", SetState, 1);
  Gpu_RegisterLightFunctions();
  Matrix_Identity(&g_MatrixStack.entries[0]);
}
