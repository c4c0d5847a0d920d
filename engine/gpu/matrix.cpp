// Matrix maths, the transform slots and the view area.
#include "engine/gpu/matrix.h"

#include <cmath>
#include <cstring>

#include "engine/gpu/device.h"
#include "engine/gpu/gpu_pipeline.h"
#include "engine/gpu/render_states.h"
#include "engine/gpu/shader.h"
#include "engine/gpu/state_layer.h"

GpuViewState g_GpuView = [] {
  GpuViewState v;
  for (Matrix4& m : v.slots) Matrix_Identity(&m);
  return v;
}();
MatrixStack g_MatrixStack;

void Matrix_Identity(Matrix4* out) {
  std::memset(out->m, 0, sizeof out->m);
  out->m[0] = out->m[5] = out->m[10] = out->m[15] = 1.0f;
}

void Matrix_Multiply(Matrix4* out, const Matrix4& a, const Matrix4& b) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      out->m[4 * r + c] = a.m[4 * r] * b.m[c] + a.m[4 * r + 1] * b.m[4 + c] + a.m[4 * r + 2] * b.m[8 + c] +
                          a.m[4 * r + 3] * b.m[12 + c];
}

void Matrix_MultiplySafe(Matrix4* out, const Matrix4& a, const Matrix4& b) {
  Matrix4 t;
  Matrix_Multiply(&t, a, b);
  *out = t;
}

bool Matrix_Invert(Matrix4* mat) {
  const float* m = mat->m;
  float inv[16];
  inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
           m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
  inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
           m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
  inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
           m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
  inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
            m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
  inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
           m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
  inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
           m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
  inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
           m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
  inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
            m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
  inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
           m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
  inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
           m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
  inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
            m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
  inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
            m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
  inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
           m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
  inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
           m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
  inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
            m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
  inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
            m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
  const float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
  if (det == 0.0f) return false;
  for (int i = 0; i < 16; ++i) mat->m[i] = inv[i] / det;
  return true;
}

namespace {

void Normalize(float v[3]) {
  const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (len > 0.0f)
    for (int i = 0; i < 3; ++i) v[i] /= len;
}
void Cross(float out[3], const float a[3], const float b[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}
float Dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void Recompute(bool worldOrView) {
  Matrix4* s = g_GpuView.slots;
  if (worldOrView) Matrix_Multiply(&s[MATRIX_WORLD_VIEW], s[MATRIX_WORLD], s[MATRIX_VIEW]);
  Matrix_Multiply(&s[MATRIX_WVP], s[MATRIX_WORLD_VIEW], s[MATRIX_PROJECTION]);
  Shader_UploadMatrices();
  g_GpuStates.dirty |= GPU_DIRTY_MATRICES;
}

void FillMatrixBlock(uint8_t* out) {
  std::memcpy(out, g_GpuView.slots[MATRIX_WORLD].m, 64);
  std::memcpy(out + 64, g_GpuView.slots[MATRIX_WORLD_VIEW].m, 64);
  std::memcpy(out + 128, g_GpuView.slots[MATRIX_WVP].m, 64);
}

Matrix4 s_Saved[3];

}  // namespace

void Matrix_BuildLookAt(Matrix4* out, const float eye[3], const float at[3], const float up[3]) {
  float z[3] = {at[0] - eye[0], at[1] - eye[1], at[2] - eye[2]};
  Normalize(z);
  float u[3] = {up[0], up[1], up[2]};
  Normalize(u);
  float x[3], y[3];
  Cross(x, u, z);
  Normalize(x);
  Cross(y, z, x);
  Normalize(y);
  const float m[16] = {x[0], y[0], z[0], 0, x[1], y[1], z[1], 0, x[2], y[2], z[2], 0,
                       -Dot(x, eye), -Dot(y, eye), -Dot(z, eye), 1};
  std::memcpy(out->m, m, sizeof m);
}

void Matrix_BuildOrtho(Matrix4* out, float w, float h, float zn, float zf) {
  Matrix_Identity(out);
  if (w == 0.0f || h == 0.0f || zn == zf) return;
  std::memset(out->m, 0, sizeof out->m);
  out->m[0] = 2.0f / w;
  out->m[5] = 2.0f / h;
  out->m[10] = 1.0f / (zf - zn);
  out->m[14] = zn / (zn - zf);
  out->m[15] = 1.0f;
}

void Matrix_BuildPerspective(Matrix4* out, float w, float h, float zn, float zf) {
  Matrix_Identity(out);
  if (w == 0.0f || h == 0.0f || zn == zf) return;
  std::memset(out->m, 0, sizeof out->m);
  out->m[0] = 2.0f * zn / w;
  out->m[5] = 2.0f * zn / h;
  out->m[10] = zf / (zf - zn);
  out->m[11] = 1.0f;
  out->m[14] = -zn * zf / (zf - zn);
}

void Matrix_BuildPerspectiveFov(Matrix4* out, float fov, float aspect, float zn, float zf) {
  Matrix_Identity(out);
  if (fov == 0.0f || aspect == 0.0f || zn == zf) return;
  std::memset(out->m, 0, sizeof out->m);
  out->m[5] = 1.0f / std::tan(fov / 2.0f);
  out->m[0] = out->m[5] / aspect;
  out->m[10] = zf / (zf - zn);
  out->m[11] = 1.0f;
  out->m[14] = -zn * zf / (zf - zn);
}

void Matrix_BuildRotationZ(Matrix4* out, float degrees) {
  const float a = degrees * kDegToRad;
  Matrix_Identity(out);
  out->m[0] = std::cos(a);
  out->m[1] = -std::sin(a);
  out->m[4] = std::sin(a);
  out->m[5] = std::cos(a);
}

void Matrix_Build(Matrix4* out, const float v[9]) {
  const float xr = -v[3] * kDegToRad, yr = -v[4] * kDegToRad, zr = -v[5] * kDegToRad;
  const float sx = std::sin(xr), cx = std::cos(xr), sy = std::sin(yr), cy = std::cos(yr);
  const float sz = std::sin(zr), cz = std::cos(zr);
  const float X = v[6], Y = v[7], Z = v[8];
  float* m = out->m;
  m[0] = (cz * cy - sz * sx * sy) * X;
  m[1] = (sz * cy + sx * cz * sy) * Y;
  m[2] = -sy * cx * Z;
  m[3] = 0;
  m[4] = -sz * cx * X;
  m[5] = cz * cx * Y;
  m[6] = sx * Z;
  m[7] = 0;
  m[8] = (sz * sx * cy + cz * sy) * X;
  m[9] = (sz * sy - sx * cz * cy) * Y;
  m[10] = cy * cx * Z;
  m[11] = 0;
  m[12] = v[0];
  m[13] = v[1];
  m[14] = v[2];
  m[15] = 1;
}

void GR_GetMatrix(int32_t slot, Matrix4* out) {
  if (slot >= 0 && slot < 5) *out = g_GpuView.slots[slot];
}

void GR_SetMatrix(int32_t slot, const Matrix4& m) {
  if (!GR_HasDevice() || slot < 0 || slot >= 5) return;
  GPU_PIPELINE(flushBatch);  // pending vertices are drawn with the old matrices
  g_GpuView.slots[slot] = m;
  Recompute(true);
  if (slot == MATRIX_VIEW || slot == MATRIX_PROJECTION) g_GpuView.viewProjChanged = true;
}

void GR_SetMatrices(const Matrix4* world, const Matrix4* view, const Matrix4* projection) {
  if (!GR_HasDevice()) return;
  GPU_PIPELINE(flushBatch);
  if (world) g_GpuView.slots[MATRIX_WORLD] = *world;
  if (view) g_GpuView.slots[MATRIX_VIEW] = *view;
  if (projection) g_GpuView.slots[MATRIX_PROJECTION] = *projection;
  Recompute(world || view);
  if (view || projection) g_GpuView.viewProjChanged = true;
}

const float (*GR_GetFrustumPlanes())[4] {
  GpuViewState& v = g_GpuView;
  if (v.viewProjChanged) {
    Matrix4 m;
    Matrix_MultiplySafe(&m, v.slots[MATRIX_VIEW], v.slots[MATRIX_PROJECTION]);
    auto col = [&](int i, float out[4]) {
      for (int r = 0; r < 4; ++r) out[r] = m.m[4 * r + i];
    };
    float c[4][4];
    for (int i = 0; i < 4; ++i) col(i, c[i]);
    for (int k = 0; k < 4; ++k) {
      v.frustum[0][k] = c[3][k] + c[0][k];
      v.frustum[1][k] = c[3][k] - c[0][k];
      v.frustum[2][k] = c[3][k] - c[1][k];
      v.frustum[3][k] = c[3][k] + c[1][k];
      v.frustum[4][k] = c[2][k];
      v.frustum[5][k] = c[3][k] - c[2][k];
    }
    for (auto& p : v.frustum) {
      const float len = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
      if (len > 0.0f)
        for (float& e : p) e /= len;
    }
    v.viewProjChanged = false;
  }
  return v.frustum;
}

void GR_SetRenderSize(int32_t width, int32_t height) {
  GpuDisplayState& d = g_GpuDisplay;
  if (d.windowWidth > 0 && width > d.windowWidth) width = d.windowWidth;
  if (d.windowHeight > 0 && height > d.windowHeight) height = d.windowHeight;
  if (width == d.renderWidth && height == d.renderHeight) return;
  d.renderWidth = width;
  d.renderHeight = height;
  if (GR_HasDevice()) {
    GPU_PIPELINE(flushBatch);
    GR_D3D_SetViewportAndScissor(0, 0, width, height);
  }
  GR_SetViewArea(0, 0, static_cast<float>(width), static_cast<float>(height), 0);
}

void GR_GetRenderSize(int32_t* width, int32_t* height) {
  *width = g_GpuDisplay.renderWidth;
  *height = g_GpuDisplay.renderHeight;
}

void GR_SetViewport(int32_t x, int32_t y, int32_t width, int32_t height) {
  if (!GR_HasDevice()) return;
  GPU_PIPELINE(flushBatch);
  GR_D3D_SetViewportAndScissor(x, y, width, height);
}

void GR_SetViewBounds(float x, float y, float w, float h, float angle) {
  float* b = g_GpuView.viewBounds;
  if (std::fabs(angle) < 0.001f) {
    b[0] = x - 0.999f;
    b[1] = y - 0.999f;
    b[2] = x + w + 0.999f;
    b[3] = y + h + 0.999f;
    return;
  }
  const float a = angle * kDegToRad;
  const float s = std::fabs(std::sin(a)), c = std::fabs(std::cos(a));
  const float W = c * w + s * h, H = s * w + c * h;
  b[0] = x + (w - W) / 2;
  b[1] = y + (h - H) / 2;
  b[2] = x + (w + W) / 2;
  b[3] = y + (h + H) / 2;
}

void GR_SetViewArea(float x, float y, float w, float h, float angle) {
  const float area[5] = {x, y, w, h, angle};
  std::memcpy(g_GpuView.viewArea, area, sizeof area);
  GR_SetViewBounds(x, y, w, h, angle);
  const float a = angle * kDegToRad;
  const float eye[3] = {x + w / 2, y + h / 2, -16000.0f};
  const float at[3] = {x + w / 2, y + h / 2, 0.0f};
  const float up[3] = {std::sin(-a), std::cos(-a), 0.0f};
  Matrix4 view, projection;
  Matrix_BuildLookAt(&view, eye, at, up);
  Matrix_BuildOrtho(&projection, w, -(static_cast<float>(g_GpuView.projectionYSign) * h), 1.0f, 32000.0f);
  GR_SetMatrices(nullptr, &view, &projection);
}

void GR_SetViewMatrices(float x, float y, float w, float h, float angle) {
  const float a = angle * kDegToRad;
  const float eye[3] = {x + w / 2, y + h / 2, -16000.0f};
  const float at[3] = {x + w / 2, y + h / 2, 0.0f};
  const float up[3] = {std::sin(-a), std::cos(-a), 0.0f};
  Matrix4 view, projection;
  Matrix_BuildLookAt(&view, eye, at, up);
  Matrix_BuildOrtho(&projection, w, -(static_cast<float>(g_GpuView.projectionYSign) * h), 1.0f, 32000.0f);
  GR_SetMatrices(nullptr, &view, &projection);
}

void MatrixStack::Clear() {
  depth = 0;
  Matrix_Identity(&entries[0]);
}

bool MatrixStack::Push(const Matrix4* m) {
  if (depth >= MATRIX_STACK_MAX) return false;
  ++depth;
  if (m) Matrix_Multiply(&entries[depth], *m, entries[depth - 1]);
  else entries[depth] = entries[depth - 1];
  return true;
}

void MatrixStack::Pop() {
  if (--depth < 0) Clear();
}

void Gpu_InstallMatrixHooks() {
  GpuState_SetMatrixSource(FillMatrixBlock);
  GpuPipelineHooks* h = Gpu_OwnHooks();
  if (!h->setWorldIdentity)
    h->setWorldIdentity = [] {
      Matrix4 id;
      Matrix_Identity(&id);
      GR_SetMatrix(MATRIX_WORLD, id);
    };
  if (!h->pushIdentityMatrices)
    h->pushIdentityMatrices = [] {
      for (int i = 0; i < 3; ++i) s_Saved[i] = g_GpuView.slots[i];
      Matrix4 id;
      Matrix_Identity(&id);
      GR_SetMatrices(&id, &id, &id);
    };
  if (!h->popMatrices)
    h->popMatrices = [] { GR_SetMatrices(&s_Saved[MATRIX_WORLD], &s_Saved[MATRIX_VIEW], &s_Saved[MATRIX_PROJECTION]); };
  if (!h->setViewArea)
    h->setViewArea = [](int x, int y, int w, int hh) {
      GR_SetViewArea(static_cast<float>(x), static_cast<float>(y), static_cast<float>(w), static_cast<float>(hh), 0);
    };
  if (!h->setRenderSize) h->setRenderSize = [](int w, int hh) { GR_SetRenderSize(w, hh); };
}
