// The shader built-ins: selection, uniform lookups and writes, texture stages and texel sizes.
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/args.h"
#include "engine/core/array.h"
#include "engine/core/builtins.h"
#include "engine/core/error.h"
#include "engine/core/rvalue.h"
#include "engine/gpu/device_texture.h"
#include "engine/gpu/matrix.h"
#include "engine/gpu/shader.h"
#include "engine/gpu/texture_handles.h"
#include "engine/gpu/texture_table.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/gpu/vertex_buffer.h"
#include "engine/gpu/vertex_format.h"
#include "engine/lib/buffer.h"
#include "engine/lib/buffer_table.h"
#include "engine/runner/datafile/shader_chunk_seam.h"

namespace {

#define SH_FN(name) void name(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args)

void SetNumber(RValue& result, double v) {
  RValueFree(&result);
  RValueFromReal(&result, v);
}

// Uniform writes draw what is batched with the old values and bind a pending shader first.
void BeforeUniformWrite() {
  VertexBuilder_Flush();
  if (Shader_BindingDirty()) Shader_Apply();
}

bool ShaderArg(const RValue* args, int32_t* index) {
  *index = Arg_GetInt32(args, 0);
  if (!Shader_Get(*index)) {
    Error_Raise("Illegal shader handle");
    return false;
  }
  return true;
}

SH_FN(F_ShaderSet) {
  (void)result;
  if (argc < 1) return;
  Shader_Set(Arg_GetInt32(args, 0));
}

SH_FN(F_ShaderGetName) {
  if (argc < 1) return;
  const int32_t index = Arg_GetInt32(args, 0);
  if (!Shader_Get(index)) {
    Error_Raise("Illegal shader index %d", index);
    return;
  }
  RValueFree(&result);
  RValueInitString(&result, Shader_GetName(index));
}

SH_FN(F_ShaderReset) {
  (void)result;
  (void)argc;
  (void)args;
  VertexBuilder_Flush();
  Shader_Request(-1);
  if (Shader_BindingDirty()) Shader_Apply();
}

SH_FN(F_ShaderCurrent) {
  (void)argc;
  (void)args;
  SetNumber(result, Shader_Requested());
}

SH_FN(F_ShaderGetUniform) {
  SetNumber(result, -1);
  if (argc < 2) return;
  int32_t index;
  if (!ShaderArg(args, &index)) return;
  SetNumber(result, Shader_GetUniformHandle(index, Arg_GetString(args, 1)));
}

SH_FN(F_ShaderGetSamplerIndex) {
  SetNumber(result, -1);
  if (argc < 2) return;
  int32_t index;
  if (!ShaderArg(args, &index)) return;
  SetNumber(result, Shader_GetSamplerIndex(index, Arg_GetString(args, 1)));
}

// Up to four values from argument 1 on.
int32_t Values(int argc, const RValue* args, double out[4]) {
  int32_t n = argc - 1;
  if (n > 4) n = 4;
  for (int32_t i = 0; i < n; ++i) out[i] = Arg_GetReal(args, 1 + i);
  return n;
}

SH_FN(F_SetUniformI) {
  (void)result;
  if (argc < 2) return;
  BeforeUniformWrite();
  double v[4];
  const int32_t n = Values(argc, args, v);
  Shader_SetUniformInts(Arg_GetInt32(args, 0), n, v);
}

SH_FN(F_SetUniformF) {
  (void)result;
  Shader_SetUniformF(argc, args);
}

// The array argument, or null after its report: not an array, or fewer than least elements.
const RefDynamicArrayOfRValue* ArrayArg(const RValue* args, int32_t least) {
  if (RValueKindOf(&args[1]) != RVK_ARRAY || !args[1].pArray) {
    Error_Raise("Illegal argument type");
    return nullptr;
  }
  const RefDynamicArrayOfRValue* a = args[1].pArray;
  if (a->length < least) {
    Error_Raise("Illegal array count");
    return nullptr;
  }
  return a;
}

SH_FN(F_SetUniformIArray) {
  (void)result;
  if (argc < 2) return;
  const RefDynamicArrayOfRValue* a = ArrayArg(args, 1);
  if (!a) return;
  BeforeUniformWrite();
  std::vector<int32_t> v(static_cast<size_t>(a->length) + 4, 0);
  for (int32_t i = 0; i < a->length; ++i) {
    const double d = Arg_GetReal(a->items, i);
    v[static_cast<size_t>(i)] = d >= -2147483648.0 && d < 2147483648.0 ? static_cast<int32_t>(d) : 0;
  }
  Shader_SetUniformArray(Arg_GetInt32(args, 0), a->length, v.data());
}

SH_FN(F_SetUniformFArray) {
  (void)result;
  if (argc < 2) return;
  const RefDynamicArrayOfRValue* a = ArrayArg(args, 1);
  if (!a) return;
  BeforeUniformWrite();
  std::vector<float> v(static_cast<size_t>(a->length) + 4, 0.0f);
  for (int32_t i = 0; i < a->length; ++i) v[static_cast<size_t>(i)] = static_cast<float>(Arg_GetReal(a->items, i));
  Shader_SetUniformArray(Arg_GetInt32(args, 0), a->length, v.data());
}

SH_FN(F_SetUniformFBuffer) {
  (void)result;
  if (argc < 4) return;
  const int32_t handle = Arg_GetInt32(args, 0);
  const int32_t index = Arg_GetInt32(args, 1);
  const int32_t offset = Arg_GetInt32(args, 2);
  const int32_t count = Arg_GetInt32(args, 3);
  IBuffer* buffer = Buffer_Get(index);
  if (!buffer) {
    Error_Raise("Illegal Buffer Index %d", index);
    return;
  }
  if (offset < 0) {
    Error_Raise("Illegal Buffer Offset %d", offset);
    return;
  }
  if (count <= 0 || static_cast<int64_t>(offset) + 4LL * count > buffer->size) {
    Error_Raise("Illegal Buffer Count %d. Trying to read outside of the buffer.", count);
    return;
  }
  BeforeUniformWrite();
  std::vector<float> v(static_cast<size_t>(count) + 4, 0.0f);
  for (int32_t i = 0; i < count; ++i) {
    RValue value;
    RValueFromReal(&value, 0.0);
    buffer->Peek(offset + 4 * i, 8, &value);
    v[static_cast<size_t>(i)] = static_cast<float>(Arg_GetReal(&value, 0));
    RValueFree(&value);
  }
  Shader_SetUniformArray(handle, count, v.data());
}

SH_FN(F_SetUniformMatrix) {
  (void)result;
  if (argc < 1) return;
  BeforeUniformWrite();
  Matrix4 world;
  GR_GetMatrix(MATRIX_WORLD, &world);
  Shader_SetUniformMatrices(Arg_GetInt32(args, 0), 1, world.m);
}

SH_FN(F_SetUniformMatrixArray) {
  (void)result;
  if (argc < 2) return;
  const RefDynamicArrayOfRValue* a = ArrayArg(args, 16);
  if (!a) return;
  BeforeUniformWrite();
  const int32_t matrices = a->length / 16;
  std::vector<float> v(static_cast<size_t>(matrices) * 16 + 4, 0.0f);
  for (int32_t i = 0; i < matrices * 16; ++i) v[static_cast<size_t>(i)] = static_cast<float>(Arg_GetReal(a->items, i));
  Shader_SetUniformMatrices(Arg_GetInt32(args, 0), matrices, v.data());
}

SH_FN(F_ShaderIsCompiled) {
  SetNumber(result, 0);
  if (argc < 1) return;
  int32_t index;
  if (!ShaderArg(args, &index)) return;
  SetNumber(result, Shader_Get(index)->hasError ? 0 : 1);
}

SH_FN(F_ShadersAreSupported) {
  (void)argc;
  (void)args;
  SetNumber(result, 1);
}

// A texture argument: 1 with the texture (ready to draw), 0 for none, -1 for a page entry
// whose texture is not ready. Values that are neither are never read as addresses.
int32_t TextureOf(const RValue* args, int n, const CTexture** out) {
  *out = nullptr;
  const int64_t v = Arg_GetPtrOrNumber(args, n);
  if (v >= 0 && v <= INT32_MAX) {
    if (const CTexture* t = GR_Texture_Get(static_cast<int32_t>(v))) {
      *out = t;
      return 1;
    }
  }
  if (v == -1 || v < GR_Texture_Count()) return 0;
  const TPageEntry* entry = TextureHandle_ToEntry(v);
  if (!entry) return 0;
  int16_t tp;
  std::memcpy(&tp, &entry->tp, sizeof tp);
  *out = GR_Texture_Get(tp);
  return *out ? 1 : -1;
}

SH_FN(F_TextureSetStage) {
  (void)result;
  if (argc < 2) return;
  const int32_t stage = Arg_GetInt32(args, 0);
  const CTexture* t = nullptr;
  const int32_t found = TextureOf(args, 1, &t);
  if (found < 0) return;
  VertexBuilder_Flush();
  GR_D3D_SetTexture(stage, t ? t->device : nullptr);
}

SH_FN(F_TexelWidth) {
  SetNumber(result, 1);
  if (argc < 1) return;
  const CTexture* t = nullptr;
  if (TextureOf(args, 0, &t) > 0 && t->width > 0) SetNumber(result, 1.0 / t->width);
}

SH_FN(F_TexelHeight) {
  SetNumber(result, 1);
  if (argc < 1) return;
  const CTexture* t = nullptr;
  if (TextureOf(args, 0, &t) > 0 && t->height > 0) SetNumber(result, 1.0 / t->height);
}

}  // namespace

void Shader_SetUniformF(int argc, const RValue* args) {
  if (argc < 2) return;
  BeforeUniformWrite();
  double v[4];
  const int32_t n = Values(argc, args, v);
  Shader_SetUniformFloats(Arg_GetInt32(args, 0), n, v);
}

void Shader_RegisterBuiltins() {
  Function_Add("shader_set", F_ShaderSet, 1);
  Function_Add("shader_get_name", F_ShaderGetName, 1);
  Function_Add("shader_reset", F_ShaderReset, 1);
  Function_Add("shader_current", F_ShaderCurrent, 0);
  Function_Add("shader_get_uniform", F_ShaderGetUniform, 2);
  Function_Add("shader_get_sampler_index", F_ShaderGetSamplerIndex, 2);
  Function_Add("shader_set_uniform_i", F_SetUniformI, -1);
  Function_Add("shader_set_uniform_i_array", F_SetUniformIArray, 2);
  Function_Add("shader_set_uniform_f", F_SetUniformF, -1);
  Function_Add("shader_set_uniform_f_array", F_SetUniformFArray, 2);
  Function_Add("shader_set_uniform_f_buffer", F_SetUniformFBuffer, 4);
  Function_Add("shader_set_uniform_matrix", F_SetUniformMatrix, 1);
  Function_Add("shader_set_uniform_matrix_array", F_SetUniformMatrixArray, 2);
  Function_Add("shader_is_compiled", F_ShaderIsCompiled, 1);
  Function_Add("shaders_are_supported", F_ShadersAreSupported, 0);
  Function_Add("texture_set_stage", F_TextureSetStage, 2);
  Function_Add("texture_get_texel_width", F_TexelWidth, 1);
  Function_Add("texture_get_texel_height", F_TexelHeight, 1);
}

namespace {

void RegisterShadersAndFormats() {
  Shader_RegisterBuiltins();
  VertexFormat_RegisterBuiltins();
}

void FreeShaderLayer() {
  Shader_FreeAll();
  VertexBuffer_FreeAll();
  VertexFormat_FreeAll();
}

}  // namespace

void Shader_InstallSeams() {
  g_DataShaderSeam.loadChunk = Shader_LoadChunk;
  g_DataShaderSeam.registerShaderBuiltins = RegisterShadersAndFormats;
  g_DataShaderSeam.registerVertexBufferBuiltins = VertexBuffer_RegisterBuiltins;
  g_DataShaderSeam.freeAll = FreeShaderLayer;
  VertexFormat_InstallStrideLookup();
}
