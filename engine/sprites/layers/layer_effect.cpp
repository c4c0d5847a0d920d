// Layer effect descriptions: copies, freeing, parameter values and colour texts.
#include "engine/sprites/layers/layer_effect.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/core/memory_manager.h"

namespace {

char* CopyText(const char* text) {
  if (!text) return nullptr;
  const size_t length = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(VN_ALLOC(length));
  if (copy) std::memcpy(copy, text, length);
  return copy;
}

size_t ValueSize(int32_t kind) {
  switch (kind) {
    case LAYER_EFFECT_PARAM_BOOL: return 1;
    case LAYER_EFFECT_PARAM_SAMPLER: return sizeof(char*);
    default: return 4;
  }
}

void FreeParam(LayerEffectParam* p) {
  if (p->kind == LAYER_EFFECT_PARAM_SAMPLER && p->values) {
    auto** texts = static_cast<char**>(p->values);
    for (int32_t i = 0; i < p->count; ++i) VN_FREE(texts[i]);
  }
  VN_FREE(p->values);
  VN_FREE(p->name);
  *p = LayerEffectParam{};
}

// Room for count more values; false when none could be had.
bool Grow(LayerEffectParam* p, int32_t more) {
  const size_t bytes = (static_cast<size_t>(p->count) + static_cast<size_t>(more)) * ValueSize(p->kind);
  void* grown = VN_REALLOC(p->values, bytes);
  if (!grown) return false;
  p->values = grown;
  return true;
}

}  // namespace

void LayerEffectInfo_Free(LayerEffectInfo* info) {
  if (!info) return;
  for (int32_t i = 0; i < info->paramCount; ++i) FreeParam(&info->params[i]);
  VN_FREE(info->params);
  VN_FREE(info->typeName);
  delete info;
}

LayerEffectInfo* LayerEffectInfo_Copy(const LayerEffectInfo* info) {
  if (!info) return nullptr;
  auto* copy = new LayerEffectInfo();
  copy->typeName = CopyText(info->typeName);
  copy->singleLayer = info->singleLayer;
  if (info->paramCount > 0) {
    copy->params = static_cast<LayerEffectParam*>(
        VN_ALLOC_CLEAR(static_cast<size_t>(info->paramCount) * sizeof(LayerEffectParam)));
    if (!copy->params) return copy;
    copy->paramCount = info->paramCount;
    for (int32_t i = 0; i < info->paramCount; ++i) {
      const LayerEffectParam& s = info->params[i];
      LayerEffectParam& d = copy->params[i];
      d = LayerEffectParam{};
      d.name = CopyText(s.name);
      d.kind = s.kind;
      if (s.count <= 0 || !s.values || !Grow(&d, s.count)) continue;
      if (s.kind == LAYER_EFFECT_PARAM_SAMPLER) {
        const auto* from = static_cast<char* const*>(s.values);
        auto** to = static_cast<char**>(d.values);
        for (int32_t v = 0; v < s.count; ++v) to[v] = CopyText(from[v]);
      } else {
        std::memcpy(d.values, s.values, static_cast<size_t>(s.count) * ValueSize(s.kind));
      }
      d.count = s.count;
    }
  }
  return copy;
}

bool LayerEffectParam_AppendFloats(LayerEffectParam* p, const float* values, int32_t count) {
  if (!p || count <= 0) return true;
  if (!Grow(p, count)) return false;
  std::memcpy(static_cast<float*>(p->values) + p->count, values, static_cast<size_t>(count) * sizeof(float));
  p->count += count;
  return true;
}

bool LayerEffectParam_AppendText(LayerEffectParam* p, const char* text) {
  if (!p) return true;
  char* copy = CopyText(text ? text : "");
  if (!copy || !Grow(p, 1)) {
    VN_FREE(copy);
    return false;
  }
  static_cast<char**>(p->values)[p->count++] = copy;
  return true;
}

void LayerEffect_ParseColour(const char* text, float out[4]) {
  out[0] = out[1] = out[2] = out[3] = 0.0f;
  if (!text || text[0] != '#') return;
  // The digits go through a fixed buffer: a long text is cut there, never written past it.
  char number[24];
  std::snprintf(number, sizeof number, "0x%s", text + 1);
  const auto n = static_cast<uint32_t>(std::strtoull(number, nullptr, 16));
  for (int32_t i = 0; i < 4; ++i) out[i] = static_cast<float>((n >> (8 * i)) & 0xFFu) / 255.0f;
}
