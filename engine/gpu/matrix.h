// The graphics layer's 4 x 4 matrices (row-major, row vectors on the left), the five transform
// slots every draw uses, the render size, viewport and 2D view area, and the script matrix stack.
#pragma once
#include <cstdint>

struct Matrix4 {
  float m[16];
};

enum GpuMatrixSlot : int32_t {
  MATRIX_VIEW = 0, MATRIX_PROJECTION = 1, MATRIX_WORLD = 2, MATRIX_WORLD_VIEW = 3, MATRIX_WVP = 4,
};
constexpr float kDegToRad = 0.017453292f;
constexpr int32_t MATRIX_STACK_MAX = 50;

void Matrix_Identity(Matrix4* out);
void Matrix_Multiply(Matrix4* out, const Matrix4& a, const Matrix4& b);  // out is neither a nor b
void Matrix_MultiplySafe(Matrix4* out, const Matrix4& a, const Matrix4& b);
bool Matrix_Invert(Matrix4* m);
void Matrix_BuildLookAt(Matrix4* out, const float eye[3], const float at[3], const float up[3]);
void Matrix_BuildOrtho(Matrix4* out, float w, float h, float zn, float zf);
void Matrix_BuildPerspective(Matrix4* out, float w, float h, float zn, float zf);
void Matrix_BuildPerspectiveFov(Matrix4* out, float fov, float aspect, float zn, float zf);
void Matrix_BuildRotationZ(Matrix4* out, float degrees);
// The script matrix_build: translation, rotations in degrees, scales.
void Matrix_Build(Matrix4* out, const float v[9]);

struct GpuViewState {
  Matrix4 slots[5];
  bool viewProjChanged = true;
  float frustum[6][4] = {};
  float viewArea[5] = {-1, -1, -1, -1, -1};
  float viewBounds[4] = {};
  int32_t projectionYSign = 1;
};
extern GpuViewState g_GpuView;

void GR_GetMatrix(int32_t slot, Matrix4* out);
void GR_SetMatrix(int32_t slot, const Matrix4& m);
void GR_SetMatrices(const Matrix4* world, const Matrix4* view, const Matrix4* projection);
const float (*GR_GetFrustumPlanes())[4];
void GR_SetRenderSize(int32_t width, int32_t height);
void GR_GetRenderSize(int32_t* width, int32_t* height);
void GR_SetViewport(int32_t x, int32_t y, int32_t width, int32_t height);
void GR_SetViewArea(float x, float y, float w, float h, float angle);
// The view and projection of a view rectangle, recording no view area and no culling bounds
// (copies between targets draw through it).
void GR_SetViewMatrices(float x, float y, float w, float h, float angle);
void GR_SetViewBounds(float x, float y, float w, float h, float angle);

// The script matrix stack: 51 entries, depth 0..50, entry 0 the identity at start.
struct MatrixStack {
  Matrix4 entries[MATRIX_STACK_MAX + 1];
  int32_t depth = 0;
  MatrixStack() { Clear(); }
  void Clear();
  // False when full; the depth is only raised when the push can succeed.
  bool Push(const Matrix4* m);
  void Pop();
  Matrix4& Top() { return entries[depth]; }
};
extern MatrixStack g_MatrixStack;

// Puts the slots into the state layer's matrix block and the matrix entries into the pipeline hooks.
void Gpu_InstallMatrixHooks();
