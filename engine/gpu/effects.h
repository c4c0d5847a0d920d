// Effect descriptions (the data file's FEDS chunk), the effect instances scripts and layers
// hold, and their parameters. The filter host that draws a filter with its shader is not here
// yet: until it is, a filter's host is a plain struct holding its parameters, so scripts can
// create filters and read and set their parameters, and layers can carry them.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/object.h"

struct RValue;

enum EffectParamType : int32_t {
  EFFECT_PARAM_FLOAT = 1,
  EFFECT_PARAM_INT = 2,
  EFFECT_PARAM_BOOL = 3,
  EFFECT_PARAM_SAMPLER = 4,
};

struct EffectParam {
  std::string name;
  std::string displayName;
  int32_t type = 0;
  int32_t elements = 0;
  int32_t arraySize = 0;
  // elements x max(array size, 1) values: numbers for float, int and bool parameters, sprite
  // names for samplers.
  std::vector<double> defaults;
  std::vector<std::string> samplerDefaults;
  std::vector<double> minimum, maximum;
  bool repeat = false;
  bool filter = false;
  int32_t ValueCount() const { return elements * (arraySize > 1 ? arraySize : 1); }
};

struct EffectInfo {
  std::string name;
  std::string displayName;
  std::string target;  // a filter's shader, a script effect's constructor script
  int32_t kind = 0;    // 1 filter, 2 script effect
  bool described = false;  // read from the data file, not made up from a name
  std::vector<EffectParam> params;
  const EffectParam* FindParam(const char* name) const;
};

class EffectInstance : public KXObjectBase {
 public:
  EffectInstance(KXObjectBase* host, std::shared_ptr<const EffectInfo> info);
  bool Mark(uint32_t* bitmap, int32_t bitCount) override;
  void PreFree() override;
  void Free(bool keepSmallMap) override;
  void FreeForGeneration(int32_t flag, GCDeferredList* deferred) override;

  // The host's member name (null when it has none).
  RValue* GetHostMember(const char* name) const;
  // Copies value into the host's member name; false when the host is gone.
  bool SetHostMember(const char* name, const RValue* value);
  // Copies value into a declared parameter's member; false for a name the effect lacks.
  bool SetParameter(const char* name, const RValue* value);

  KXObjectBase* host = nullptr;
  // Shared with the description table, so an instance outlives a reload of the descriptions.
  std::shared_ptr<const EffectInfo> info;
  int32_t serial = 0;
  int32_t lastStepped = -1;
};

// FEDS payload [offset, offset + size) of the image: each record's description text parsed and
// entered under the record's name. False, with the reason on the error console and no
// descriptions kept, for a record outside the file or a text that is no JSON.
bool Effects_LoadChunk(const uint8_t* image, uint32_t imageSize, uint32_t offset, uint32_t size);
// Parses one description text (a JSON object); null when it is no JSON.
std::unique_ptr<EffectInfo> Effects_ParseInfo(const char* name, const char* text);
void Effects_Clear();
// Every description entered so far, in name order.
std::vector<const EffectInfo*> Effects_All();

// The description of name: the data file's, else one made up from the name ("effect_" and
// "_effect_" names are script effects, others filters on the shader name + "_shader").
const EffectInfo* Effects_GetInfo(const char* name);
// A new instance with its defaults set and "twAffectsSingleLayerOnly" 0; null when the
// effect's shader or constructor script does not exist. self constructs script effects.
EffectInstance* Effects_CreateInstance(const char* name, KXObjectBase* self);

bool Effect_IsEffectValue(const RValue* value);
EffectInstance* Effect_FromValue(const RValue* value);

// What effects need of other layers: the sprite index of a name (sampler defaults) and
// whether a shader of that name exists (null: no shader table yet).
extern int32_t (*g_EffectSpriteByName)(const char* name);
extern bool (*g_EffectShaderExists)(const char* name);
// Makes a filter's host on the shader of that name (null: no such shader); null hook: a filter's
// host is a plain struct holding its parameters.
extern KXObjectBase* (*g_EffectMakeFilterHost)(const char* shader, std::shared_ptr<const EffectInfo> info);
