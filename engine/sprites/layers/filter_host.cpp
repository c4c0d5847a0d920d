// The filter host: a layer drawn through a script shader, or the target so far run through it.
#include "engine/sprites/layers/filter_host.h"

#include <cstring>
#include <string>
#include <utility>

#include "engine/core/array.h"
#include "engine/core/convert.h"
#include "engine/core/rvalue.h"
#include "engine/core/var_names.h"
#include "engine/core/vm_call.h"
#include "engine/draw/camera.h"
#include "engine/draw/draw_state.h"
#include "engine/draw/shapes.h"
#include "engine/draw/surface.h"
#include "engine/gpu/device.h"
#include "engine/gpu/device_texture.h"
#include "engine/gpu/effects.h"
#include "engine/gpu/matrix.h"
#include "engine/gpu/render_states.h"
#include "engine/gpu/shader.h"
#include "engine/gpu/texture_table.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/platform/timing.h"
#include "engine/runner/objects/event_dispatch.h"
#include "engine/sprites/layers/effects_manager.h"
#include "engine/sprites/sprite.h"
#include "engine/sprites/sprite_table.h"

namespace {

constexpr int32_t kBlendOne = 2, kBlendSrcAlpha = 5, kBlendInvSrcAlpha = 6, kBlendInvDestAlpha = 8;
constexpr int32_t kCullNone = 0;

FilterHost* HostOf(KXObjectBase* self) {
  return self && self->objectKind == OBJECT_KIND_FILTER_HOST ? static_cast<FilterHost*>(self) : nullptr;
}

// The room draw sets the draw event around its calls; at any other time they do nothing.
bool InDrawEvent() { return g_EventType == 8 && g_EventNumber == 0; }

RValue* MCleanup(KXObjectBase* self, KXObjectBase*, RValue* result, int, RValue**) {
  if (FilterHost* h = HostOf(self)) h->Forget();
  return result;
}
RValue* MStep(KXObjectBase* self, KXObjectBase*, RValue* result, int, RValue**) {
  if (FilterHost* h = HostOf(self)) h->Step();
  return result;
}
RValue* MLayerBegin(KXObjectBase* self, KXObjectBase*, RValue* result, int, RValue**) {
  if (FilterHost* h = HostOf(self); h && InDrawEvent()) h->LayerBegin();
  return result;
}
RValue* MLayerEnd(KXObjectBase* self, KXObjectBase*, RValue* result, int, RValue**) {
  if (FilterHost* h = HostOf(self); h && InDrawEvent()) h->LayerEnd();
  return result;
}
RValue* MRoomStart(KXObjectBase*, KXObjectBase*, RValue* result, int, RValue**) { return result; }
RValue* MRoomEnd(KXObjectBase* self, KXObjectBase*, RValue* result, int, RValue**) {
  if (FilterHost* h = HostOf(self)) h->RoomEnd();
  return result;
}

void AddMethod(KXObjectBase* host, const char* name, TSLScriptFn fn) {
  RValue m{};
  VM_MakeMethod(&m, fn, nullptr);
  if (RValue* slot = host->GetOwnVariable(VarName_FindOrAdd(name))) RValueAssign(slot, &m);
  RValueDestroy(&m);
}

const RValue* Member(KXObjectBase* host, const char* name) {
  const int32_t id = VarName_Find(name);
  if (id < 0) return nullptr;
  const RValue* v = host->slots && id < host->slotCount ? &host->slots[id] : host->FindHashedVariable(id);
  return v && RValueKindOf(v) != RVK_UNSET && RValueKindOf(v) != RVK_UNDEFINED ? v : nullptr;
}

void SetVec2(int32_t handle, double x, double y) {
  const double v[2] = {x, y};
  Shader_SetUniformFloats(handle, 2, v);
}

double Inverse(double size) { return size > 0 ? 1.0 / size : 0.0; }

void UploadSampler(const EffectParam& p, int32_t stage, int32_t dims, int32_t texel, const RValue* value) {
  CSprite* sprite = Sprite_Get(static_cast<int32_t>(RValueToReal(value)));
  if (!sprite || sprite->kind != SPRITE_KIND_BITMAP || stage < 0) return;
  const CTexture* texture = nullptr;
  if (const TPageEntry* entry = sprite->GetFramePageEntry(0)) {
    int16_t tp;
    std::memcpy(&tp, &entry->tp, sizeof tp);
    texture = GR_Texture_Get(tp);
  } else {
    texture = GR_Texture_Get(sprite->GetFrameTextureId(0));
  }
  if (!texture) return;
  VertexBuilder_Flush();
  GR_D3D_SetTexture(stage, texture->device);
  SetVec2(dims, sprite->width, sprite->height);
  SetVec2(texel, Inverse(sprite->width), Inverse(sprite->height));
  const int32_t address = p.repeat ? 0 : 1, filter = p.filter ? 1 : 0;
  g_RenderStateManager.SetSamplerState(stage, SS_ADDRESSU, address);
  g_RenderStateManager.SetSamplerState(stage, SS_ADDRESSV, address);
  g_RenderStateManager.SetSamplerState(stage, SS_MAGFILTER, filter);
  g_RenderStateManager.SetSamplerState(stage, SS_MINFILTER, filter);
}

void UploadParameters(FilterHost* h) {
  if (!h->info || h->paramHandle.size() != h->info->params.size()) return;
  for (size_t i = 0; i < h->info->params.size(); ++i) {
    const EffectParam& p = h->info->params[i];
    const RValue* v = p.name.empty() ? nullptr : Member(h, p.name.c_str());
    if (!v) continue;
    const int32_t handle = h->paramHandle[i];
    if (RValueKindOf(v) == RVK_ARRAY) {
      if (p.type == EFFECT_PARAM_SAMPLER || !v->pArray) continue;
      const int32_t n = v->pArray->length;
      std::vector<int32_t> words(static_cast<size_t>(n > 0 ? n : 0));
      for (int32_t k = 0; k < n; ++k) {
        const double d = RValueToReal(&v->pArray->items[k]);
        if (p.type == EFFECT_PARAM_FLOAT) {
          const float f = static_cast<float>(d);
          std::memcpy(&words[static_cast<size_t>(k)], &f, 4);
        } else {
          words[static_cast<size_t>(k)] = d >= -2147483648.0 && d < 2147483648.0 ? static_cast<int32_t>(d) : 0;
        }
      }
      if (n > 0) Shader_SetUniformArray(handle, n, words.data());
      continue;
    }
    const double d = RValueToReal(v);
    if (p.type == EFFECT_PARAM_FLOAT) Shader_SetUniformFloats(handle, 1, &d);
    else if (p.type == EFFECT_PARAM_INT || p.type == EFFECT_PARAM_BOOL) Shader_SetUniformInts(handle, 1, &d);
    else if (p.type == EFFECT_PARAM_SAMPLER) UploadSampler(p, handle, h->paramDimensions[i], h->paramTexelSize[i], v);
  }
}

// Covers the whole target with surface id under identity matrices.
void DrawCovering(int32_t id, int32_t w, int32_t h) {
  GR_Surface_DrawExt(id, -1.0f, 1.0f, 2.0f / static_cast<float>(w), -2.0f / static_cast<float>(h), 0.0f, 0xFFFFFF, 1.0f);
  VertexBuilder_Flush();
}

void IdentityMatrices() {
  Matrix4 identity;
  Matrix_Identity(&identity);
  GR_SetMatrices(&identity, &identity, &identity);
}

}  // namespace

FilterHost::FilterHost(int32_t shaderIndex, std::shared_ptr<const EffectInfo> description)
    : KXObjectBase(0, RVK_UNSET), shader(shaderIndex), info(std::move(description)) {
  KXObjectBase_Register(this, OBJECT_KIND_FILTER_HOST);
  className = "FilterHost";
  AddMethod(this, "cleanup", MCleanup);
  AddMethod(this, "step", MStep);
  AddMethod(this, "layer_begin", MLayerBegin);
  AddMethod(this, "layer_end", MLayerEnd);
  AddMethod(this, "room_start", MRoomStart);
  AddMethod(this, "room_end", MRoomEnd);
  AddMethod(this, "@@Dispose@@", MCleanup);
  if (shader < 0) return;
  static const char* const kEngine[kEngineCount] = {"tw_vTime", "tw_pTime", "tw_pSurfaceDimensions",
                                                    "tw_pSurfaceTexelSize", "tw_pCamOffset", "tw_pPreMultiplyAlpha"};
  for (int i = 0; i < kEngineCount; ++i) engine[i] = Shader_GetUniformHandle(shader, kEngine[i]);
  if (!info) return;
  for (const EffectParam& p : info->params) {
    const bool sampler = p.type == EFFECT_PARAM_SAMPLER;
    paramHandle.push_back(sampler ? Shader_GetSamplerIndex(shader, p.name.c_str())
                                  : Shader_GetUniformHandle(shader, p.name.c_str()));
    paramDimensions.push_back(sampler ? Shader_GetUniformHandle(shader, (p.name + "Dimensions").c_str()) : -1);
    paramTexelSize.push_back(sampler ? Shader_GetUniformHandle(shader, (p.name + "TexelSize").c_str()) : -1);
  }
}

void FilterHost::Free(bool keepSmallMap) {
  PreFree();
  ClearVariables(keepSmallMap, nullptr);
  delete this;
}

void FilterHost::FreeForGeneration(int32_t, GCDeferredList* deferred) {
  ClearVariables(false, deferred);
  delete this;
}

void FilterHost::Step() {
  const int64_t now = Timing_GetTimeUs();
  if (startUs < 0) startUs = now;
  else elapsedUs = now - startUs;
}

void FilterHost::RoomEnd() {
  if (tempSurface >= 0 && GR_Surface_Exists(tempSurface)) GR_Surface_Free(tempSurface, false);
  tempSurface = -1;
}

void FilterHost::LayerBegin() {
  const RValue* single = Member(this, "twAffectsSingleLayerOnly");
  if (!single || !RValueToBool(single)) return;
  int32_t w = g_GpuDisplay.swapChainWidth, h = g_GpuDisplay.swapChainHeight;
  const int32_t target = GR_Surface_GetTarget();
  if (target >= 0 && GR_Surface_Exists(target)) {
    w = GR_Surface_GetWidth(target);
    h = GR_Surface_GetHeight(target);
  }
  if (w <= 0 || h <= 0) return;
  const int32_t surface = g_EffectsManager.AcquireTempSurface(w, h);
  if (surface < 0) return;
  CCamera* active = g_CameraManager.GetActive();
  CCamera* copy = active ? g_CameraManager.CloneCamera(active->GetID()) : nullptr;
  if (!GR_Surface_SetTargetExt(0, surface)) {
    g_EffectsManager.ReleaseTempSurface(surface);
    if (copy) g_CameraManager.DestroyCamera(copy->GetID());
    return;
  }
  tempSurface = surface;
  GR_Draw_ClearAlpha(0, 0.0f);
  if (copy) {
    // The layer lands in the surface where it would land on the target.
    Camera_SetViewArea(copy->GetViewX(), copy->GetViewY(), copy->GetViewWidth(), copy->GetViewHeight(),
                      copy->GetViewAngle(), active);
    copy->ApplyMatrices();
    g_CameraManager.DestroyCamera(copy->GetID());
  }
  RenderStateManager& rs = g_RenderStateManager;
  rs.PushStates();
  // Coverage accumulates in alpha, so the surface composites premultiplied.
  if (!rs.GetRenderState(RS_SEPALPHAENABLE) && rs.GetRenderState(RS_SRCBLEND) == kBlendSrcAlpha &&
      rs.GetRenderState(RS_DESTBLEND) == kBlendInvSrcAlpha) {
    rs.SetRenderState(RS_SEPALPHAENABLE, 1);
    rs.SetRenderState(RS_SRCBLENDALPHA, kBlendInvDestAlpha);
    rs.SetRenderState(RS_DESTBLENDALPHA, kBlendOne);
  }
}

void FilterHost::LayerEnd() {
  const int32_t current = GR_Surface_GetTarget();
  if (current < 0 || !GR_Surface_Exists(current)) return;
  const bool singleLayer = tempSurface >= 0;
  RenderStateManager& rs = g_RenderStateManager;
  const int32_t source = singleLayer ? tempSurface : current;
  int32_t scratch = -1;
  if (singleLayer) {
    rs.PopStates();
    GR_Surface_ResetTarget();
  }
  const int32_t w = GR_Surface_GetWidth(source), h = GR_Surface_GetHeight(source);
  if (w <= 0 || h <= 0) return;
  if (!singleLayer) {
    scratch = g_EffectsManager.AcquireTempSurface(w, h);
    if (scratch < 0) return;
  }
  const int32_t savedShader = Shader_Requested();
  rs.PushStates();
  Matrix4 world, view, projection;
  GR_GetMatrix(MATRIX_WORLD, &world);
  GR_GetMatrix(MATRIX_VIEW, &view);
  GR_GetMatrix(MATRIX_PROJECTION, &projection);
  const float savedDepth = g_DrawState.depth;
  const CCamera* camera = g_CameraManager.GetActive();
  const double camX = camera ? camera->GetViewX() : 0.0, camY = camera ? camera->GetViewY() : 0.0;
  if (!singleLayer) GR_Surface_SetTargetExt(0, scratch);

  Shader_Set(shader);
  Shader_Apply();
  rs.SetRenderState(RS_ZTESTENABLE, 0);
  rs.SetRenderState(RS_ZWRITEENABLE, 0);
  rs.SetRenderState(RS_BLENDENABLE, 0);
  rs.SetRenderState(RS_COLORWRITEENABLE, 0xF);
  rs.SetRenderState(RS_CULLMODE, kCullNone);
  IdentityMatrices();
  const double seconds = static_cast<double>(elapsedUs) / 1000000.0;
  Shader_SetUniformFloats(engine[kVTime], 1, &seconds);
  Shader_SetUniformFloats(engine[kPTime], 1, &seconds);
  SetVec2(engine[kSurfaceDimensions], w, h);
  SetVec2(engine[kSurfaceTexelSize], Inverse(w), Inverse(h));
  SetVec2(engine[kCamOffset], camX, camY);
  const double premultiplied = singleLayer ? 1.0 : 0.0;
  Shader_SetUniformFloats(engine[kPreMultiplyAlpha], 1, &premultiplied);
  UploadParameters(this);
  if (singleLayer) {
    rs.SetRenderState(RS_BLENDENABLE, 1);
    rs.SetRenderState(RS_SEPALPHAENABLE, 0);
    rs.SetRenderState(RS_SRCBLEND, kBlendOne);
    rs.SetRenderState(RS_DESTBLEND, kBlendInvSrcAlpha);
  }
  g_DrawState.depth = 0.0f;
  DrawCovering(source, w, h);
  if (singleLayer) {
    g_EffectsManager.ReleaseTempSurface(tempSurface);
    tempSurface = -1;
  } else {
    GR_Surface_ResetTarget();
    IdentityMatrices();
    Shader_Set(-1);
    Shader_Apply();
    DrawCovering(scratch, w, h);
    g_EffectsManager.ReleaseTempSurface(scratch);
  }
  rs.PopStates();
  Shader_Set(savedShader);
  Shader_Apply();
  g_DrawState.depth = savedDepth;
  GR_SetMatrices(&world, &view, &projection);
}

KXObjectBase* FilterHost_Create(const char* shaderName, std::shared_ptr<const EffectInfo> info) {
  const int32_t index = shaderName ? Shader_FindByName(shaderName) : -1;
  if (index < 0) return nullptr;
  return new FilterHost(index, std::move(info));
}
