// The matrix_*, matrix_stack_*, draw_flush and light built-ins.
#include "engine/gpu/matrix_builtins.h"

#include <cmath>
#include <cstdint>

#include "engine/core/args.h"
#include "engine/core/array.h"
#include "engine/core/builtins.h"
#include "engine/core/error.h"
#include "engine/core/operators.h"
#include "engine/core/rvalue.h"
#include "engine/gpu/lights.h"
#include "engine/gpu/matrix.h"
#include "engine/gpu/render_states.h"
#include "engine/gpu/texture_table.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/lib/array_support.h"

namespace {

#define GPU_FN(name) void name(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args)

void SetNumber(RValue& result, double v) {
  RValueFree(&result);
  RValueFromReal(&result, v);
}

void ResultArray(RValue& result, const double* values, int32_t count) {
  RefDynamicArrayOfRValue* a = array_support::NewResultArray(result);
  if (!Array_SetLength(a, count)) return;
  for (int32_t i = 0; i < count; ++i) RValueFromReal(&a->items[i], values[i]);
}

void ResultMatrix(RValue& result, const Matrix4& m) {
  double v[16];
  for (int i = 0; i < 16; ++i) v[i] = m.m[i];
  ResultArray(result, v, 16);
}

const RefDynamicArrayOfRValue* ArrayOf(const RValue* v) {
  return RValueKindOf(v) == RVK_ARRAY ? v->pArray : nullptr;
}

// The 16 numbers of an array holding exactly 16 elements.
bool ReadMatrix(const RefDynamicArrayOfRValue* a, Matrix4* out) {
  if (!a || a->length != 16) return false;
  for (int i = 0; i < 16; ++i) out->m[i] = static_cast<float>(RValueAsReal(&a->items[i]));
  return true;
}

float F(const RValue* args, int n) { return static_cast<float>(Arg_GetReal(args, n)); }

GPU_FN(MatrixGet) {
  const int32_t type = argc >= 1 ? Arg_GetInt32(args, 0) : -1;
  if (type < 0 || type > 2) return Error_Raise("Illegal matrix type");
  Matrix4 m;
  GR_GetMatrix(type, &m);
  ResultMatrix(result, m);
}

GPU_FN(MatrixSet) {
  const int32_t type = argc >= 1 ? Arg_GetInt32(args, 0) : -1;
  if (type < 0 || type > 2) return Error_Raise("Illegal matrix type");
  const RefDynamicArrayOfRValue* a = argc >= 2 ? ArrayOf(&args[1]) : nullptr;
  if (!a) return Error_Raise("Illegal argument type, expecting matrix");
  Matrix4 m;
  if (!ReadMatrix(a, &m)) return Error_Raise("Illegal matrix");
  GR_SetMatrix(type, m);
  (void)result;
}

GPU_FN(MatrixBuildIdentity) {
  (void)argc;
  (void)args;
  Matrix4 m;
  Matrix_Identity(&m);
  ResultMatrix(result, m);
}

GPU_FN(MatrixBuild) {
  if (argc != 9) return Error_Raise("Illegal argument count or type");
  float v[9];
  for (int i = 0; i < 9; ++i) v[i] = F(args, i);
  Matrix4 m;
  Matrix_Build(&m, v);
  ResultMatrix(result, m);
}

GPU_FN(MatrixBuildLookAt) {
  if (argc < 9) return Error_Raise("Illegal argument count or type");
  const float eye[3] = {F(args, 0), F(args, 1), F(args, 2)};
  const float at[3] = {F(args, 3), F(args, 4), F(args, 5)};
  const float up[3] = {F(args, 6), F(args, 7), F(args, 8)};
  Matrix4 m;
  Matrix_BuildLookAt(&m, eye, at, up);
  ResultMatrix(result, m);
}

GPU_FN(MatrixBuildOrtho) {
  if (argc < 4) return Error_Raise("Illegal argument count or type");
  Matrix4 m;
  Matrix_BuildOrtho(&m, F(args, 0), F(args, 1), F(args, 2), F(args, 3));
  ResultMatrix(result, m);
}

GPU_FN(MatrixBuildPerspective) {
  if (argc < 4) return Error_Raise("Illegal argument count or type");
  if (F(args, 0) == 0.0f || F(args, 1) == 0.0f)
    return Error_Raise("matrix_build_projection_perspective() - can't have width or height of zero");
  Matrix4 m;
  Matrix_BuildPerspective(&m, F(args, 0), F(args, 1), F(args, 2), F(args, 3));
  ResultMatrix(result, m);
}

GPU_FN(MatrixBuildPerspectiveFov) {
  if (argc < 4) return Error_Raise("Illegal argument count or type");
  if (F(args, 0) == 0.0f || F(args, 1) == 0.0f)
    return Error_Raise("matrix_build_projection_perspective_fov() - can't have fov or aspect of zero");
  Matrix4 m;
  Matrix_BuildPerspectiveFov(&m, F(args, 0) * kDegToRad, F(args, 1), F(args, 2), F(args, 3));
  ResultMatrix(result, m);
}

GPU_FN(MatrixMultiply) {
  if (argc != 2) return Error_Raise("Illegal argument count expected 2 got %d", argc);
  const RefDynamicArrayOfRValue* a = ArrayOf(&args[0]);
  const RefDynamicArrayOfRValue* b = ArrayOf(&args[1]);
  if (!a || !b) return Error_Raise("Illegal argument type expected array");
  Matrix4 ma, mb, out;
  if (!ReadMatrix(a, &ma) || !ReadMatrix(b, &mb)) return Error_Raise("Illegal matrix expected array with 16 elements");
  Matrix_Multiply(&out, ma, mb);
  ResultMatrix(result, out);
}

GPU_FN(MatrixTransformVertex) {
  const RefDynamicArrayOfRValue* a = argc >= 1 ? ArrayOf(&args[0]) : nullptr;
  if (!a) return Error_Raise("Illegal argument type");
  // A short array would be read past its end.
  Matrix4 mat;
  if (!ReadMatrix(a, &mat)) return Error_Raise("Illegal matrix expected array with 16 elements");
  if (argc < 4) return Error_Raise("Illegal argument count or type");
  const double* m = nullptr;
  double md[16];
  for (int i = 0; i < 16; ++i) md[i] = mat.m[i];
  m = md;
  const double x = Arg_GetReal(args, 1), y = Arg_GetReal(args, 2), z = Arg_GetReal(args, 3);
  const double w = argc >= 5 ? Arg_GetReal(args, 4) : 1.0;
  double out[4] = {x * m[0] + y * m[4] + z * m[8] + w * m[12], x * m[1] + y * m[5] + z * m[9] + w * m[13],
                   x * m[2] + y * m[6] + z * m[10] + w * m[14], x * m[3] + y * m[7] + z * m[11] + w * m[15]};
  ResultArray(result, out, argc >= 5 ? 4 : 3);
}

GPU_FN(DrawFlush) {
  (void)argc;
  (void)args;
  VertexBuilder_Flush();
  SetNumber(result, 0);
}

// Device copies are dropped; the pages load again from their blobs when next drawn.
GPU_FN(DrawTextureFlush) {
  (void)argc;
  (void)args;
  VertexBuilder_Flush();
  GR_Texture_ReleaseAllDevice(false);
  SetNumber(result, 0);
}

GPU_FN(StackPush) {
  MatrixStack& s = g_MatrixStack;
  if (s.depth >= MATRIX_STACK_MAX) return Error_Raise("matrix_stack_push() - stack is full");
  if (argc == 0) {
    s.Push(nullptr);
    return;
  }
  // Checked before the depth changes, so a refused push leaves the stack as it was.
  const RefDynamicArrayOfRValue* a = ArrayOf(&args[0]);
  if (!a) return Error_Raise("matrix_stack_push() - argument must be matrix");
  Matrix4 m;
  if (!ReadMatrix(a, &m)) return Error_Raise("matrix_stack_push() - matrix not valid");
  s.Push(&m);
  (void)result;
}

GPU_FN(StackPop) {
  (void)argc;
  (void)args;
  (void)result;
  g_MatrixStack.Pop();
}

GPU_FN(StackSet) {
  const RefDynamicArrayOfRValue* a = argc == 1 ? ArrayOf(&args[0]) : nullptr;
  if (!a) return Error_Raise("matrix_stack_set() - expects matrix");
  Matrix4 m;
  if (!ReadMatrix(a, &m)) return Error_Raise("matrix_stack_set() - Illegal matrix");
  g_MatrixStack.Top() = m;
  (void)result;
}

GPU_FN(StackClear) {
  (void)argc;
  (void)args;
  (void)result;
  g_MatrixStack.Clear();
}

GPU_FN(StackTop) {
  (void)argc;
  (void)args;
  ResultMatrix(result, g_MatrixStack.Top());
}

GPU_FN(StackIsEmpty) {
  (void)argc;
  (void)args;
  SetNumber(result, g_MatrixStack.depth == 0 ? 1 : 0);
}

constexpr const char* kLightRange = "Light index out of range - must be between 0 and 7 (inclusive)";

bool LightIndex(int argc, RValue* args, int32_t* index) {
  *index = argc >= 1 ? Arg_GetInt32(args, 0) : -1;
  if (*index >= 0 && *index < GPU_LIGHTS) return true;
  Error_Raise("%s", kLightRange);
  return false;
}

void ScriptColour(uint32_t c, float out[4]) {
  out[0] = static_cast<float>(c & 0xFF) / 255.0f;
  out[1] = static_cast<float>((c >> 8) & 0xFF) / 255.0f;
  out[2] = static_cast<float>((c >> 16) & 0xFF) / 255.0f;
  out[3] = 1.0f;
}

GPU_FN(LightDefineDirection) {
  int32_t i;
  if (!LightIndex(argc, args, &i)) return;
  if (argc < 5) return Error_Raise("%s", kLightRange);
  float d[3] = {F(args, 1), F(args, 2), F(args, 3)};
  Gpu_NormaliseLightDirection(d);
  const uint32_t colour = Arg_GetUInt32(args, 4);
  GpuScriptLights& s = g_ScriptLights;
  s.kind[i] = 0;
  float neg[3] = {-d[0], -d[1], -d[2]};
  Gpu_NormaliseLightDirection(neg);
  for (int k = 0; k < 3; ++k) s.direction[i][k] = neg[k];
  s.direction[i][3] = 1.0f;
  for (float& p : s.position[i]) p = 0.0f;
  ScriptColour(colour, s.colour[i]);
  GR_Light_SetDirectional(i, d[0], d[1], d[2], colour);
  (void)result;
}

GPU_FN(LightDefinePoint) {
  int32_t i;
  if (!LightIndex(argc, args, &i)) return;
  if (argc < 6) return Error_Raise("%s", kLightRange);
  const float x = F(args, 1), y = F(args, 2), z = F(args, 3), range = F(args, 4);
  const uint32_t colour = Arg_GetUInt32(args, 5);
  GpuScriptLights& s = g_ScriptLights;
  s.kind[i] = 1;
  for (float& p : s.direction[i]) p = 0.0f;
  s.position[i][0] = x;
  s.position[i][1] = y;
  s.position[i][2] = z;
  s.position[i][3] = range;
  ScriptColour(colour, s.colour[i]);
  GR_Light_SetPoint(i, x, y, z, range, colour);
  (void)result;
}

GPU_FN(LightEnable) {
  int32_t i;
  if (!LightIndex(argc, args, &i)) return;
  const bool on = argc >= 2 && Arg_GetBool(args, 1);
  g_ScriptLights.enabled[i] = on ? 1.0f : 0.0f;
  GR_Light_Enable(i, on);
  (void)result;
}

GPU_FN(LightGet) {
  if (argc != 1) return Error_Raise("draw_light_get() - wrong number of arguments - should take light index");
  const int32_t i = Arg_GetInt32(args, 0);
  if (i < 0 || i >= GPU_LIGHTS) return Error_Raise("draw_light_get() - light index out of range");
  const GpuScriptLights& s = g_ScriptLights;
  const float* v = s.kind[i] == 1 ? s.position[i] : s.direction[i];
  const float* c = s.colour[i];
  const uint32_t colour = static_cast<uint32_t>(static_cast<int64_t>(c[0] * 255.0f)) +
                          static_cast<uint32_t>(static_cast<int64_t>(c[1] * 255.0f)) * 256u +
                          static_cast<uint32_t>(static_cast<int64_t>(c[2] * 255.0f)) * 65536u +
                          static_cast<uint32_t>(static_cast<int64_t>(c[3] * 255.0f)) * 16777216u;
  const double out[7] = {s.enabled[i] != 0.0f ? 1.0 : 0.0, static_cast<double>(s.kind[i]), v[0], v[1], v[2], v[3],
                         static_cast<double>(colour)};
  ResultArray(result, out, 7);
}

GPU_FN(LightDefineAmbient) {
  const int32_t colour = argc >= 1 ? Arg_GetInt32(args, 0) : 0;
  g_ScriptLights.ambient = colour;
  GR_Light_SetAmbient(static_cast<uint32_t>(colour));
  (void)result;
}

GPU_FN(LightGetAmbient) {
  (void)argc;
  (void)args;
  SetNumber(result, static_cast<double>(static_cast<uint32_t>(g_ScriptLights.ambient)));
}

GPU_FN(SetLighting) {
  const bool on = argc >= 1 && Arg_GetBool(args, 0);
  g_ScriptLights.lighting = on;
  GR_SetLighting(on);
  (void)result;
}

GPU_FN(GetLighting) {
  (void)argc;
  (void)args;
  SetNumber(result, g_ScriptLights.lighting ? 1 : 0);
}

}  // namespace

void Gpu_RegisterMatrixFunctions() {
  Function_Add("matrix_get", MatrixGet, 1);
  Function_Add("matrix_set", MatrixSet, 2);
  Function_Add("matrix_build_identity", MatrixBuildIdentity, 0);
  Function_Add("matrix_build", MatrixBuild, 9);
  Function_Add("matrix_build_lookat", MatrixBuildLookAt, 9);
  Function_Add("matrix_build_projection_ortho", MatrixBuildOrtho, 4);
  Function_Add("matrix_build_projection_perspective", MatrixBuildPerspective, 4);
  Function_Add("matrix_build_projection_perspective_fov", MatrixBuildPerspectiveFov, 4);
  Function_Add("matrix_multiply", MatrixMultiply, 2);
  Function_Add("matrix_transform_vertex", MatrixTransformVertex, 4);
  Function_Add("draw_texture_flush", DrawTextureFlush, 0);
  Function_Add("draw_flush", DrawFlush, 0);
}

void Gpu_RegisterMatrixStackFunctions() {
  Function_Add("matrix_stack_push", StackPush, 0);
  Function_Add("matrix_stack_pop", StackPop, 0);
  Function_Add("matrix_stack_set", StackSet, 1);
  Function_Add("matrix_stack_clear", StackClear, 0);
  Function_Add("matrix_stack_top", StackTop, 0);
  Function_Add("matrix_stack_is_empty", StackIsEmpty, 0);
}

void Gpu_RegisterLightFunctions() {
  Function_Add("draw_light_define_direction", LightDefineDirection, 5);
  Function_Add("draw_light_define_point", LightDefinePoint, 6);
  Function_Add("draw_light_enable", LightEnable, 2);
  Function_Add("draw_light_get", LightGet, 1);
  Function_Add("draw_light_define_ambient", LightDefineAmbient, 1);
  Function_Add("draw_light_get_ambient", LightGetAmbient, 0);
  Function_Add("draw_set_lighting", SetLighting, 1);
  Function_Add("draw_get_lighting", GetLighting, 0);
}
