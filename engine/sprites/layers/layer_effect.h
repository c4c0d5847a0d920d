// A layer's effect as the data file describes it: the effect type and its parameters. Every
// text and value array is an own copy.
#pragma once
#include <cstdint>

enum LayerEffectParamKind : int32_t {
  LAYER_EFFECT_PARAM_FLOAT = 1,    // count floats
  LAYER_EFFECT_PARAM_INT = 2,      // count int32
  LAYER_EFFECT_PARAM_BOOL = 3,     // count bytes
  LAYER_EFFECT_PARAM_SAMPLER = 4,  // count texts
};

struct LayerEffectParam {
  char* name = nullptr;
  int32_t kind = LAYER_EFFECT_PARAM_FLOAT;
  int32_t count = 0;
  void* values = nullptr;  // count floats, int32s, bytes or text pointers, by kind
};

struct LayerEffectInfo {
  char* typeName = nullptr;
  int32_t paramCount = 0;
  LayerEffectParam* params = nullptr;
  bool singleLayer = true;  // false for an effect layer of the data file
};

void LayerEffectInfo_Free(LayerEffectInfo* info);
LayerEffectInfo* LayerEffectInfo_Copy(const LayerEffectInfo* info);  // null for null
// One parameter's values appended; false when memory ran out (nothing changed then).
bool LayerEffectParam_AppendFloats(LayerEffectParam* param, const float* values, int32_t count);
bool LayerEffectParam_AppendText(LayerEffectParam* param, const char* text);
// A colour text "#AABBGGRR" (hex after the number sign) as four values 0..1 from the lowest
// byte up; any other text gives four zeros.
void LayerEffect_ParseColour(const char* text, float out[4]);
