// Script vertex formats and their built-ins.
#include "engine/gpu/vertex_format.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <list>
#include <utility>

#include "engine/core/args.h"
#include "engine/core/builtins.h"
#include "engine/core/error.h"
#include "engine/core/rvalue.h"
#include "engine/gpu/vertex_batch.h"

namespace {

const char* const kUsageNames[VERTEX_USAGE_COUNT] = {
    "INVALID", "POSITION", "COLOR",    "NORMAL",    "TEXCOORD",  "BLENDWEIGHT", "BLENDINDICES", "PSIZE",
    "TANGENT", "BINORMAL", "TESSFACTOR", "POSITIONT", "FOG", "DEPTH", "SAMPLE"};

constexpr int32_t kBuckets = 128;
struct FormatTable {
  std::list<std::pair<int32_t, CVertexFormat*>> buckets[kBuckets];
  int32_t count = 0;
  CVertexFormat* cache = nullptr;
};
FormatTable s_Table;
int32_t s_Sequence = 0;
CVertexFormat* s_Building = nullptr;
uint32_t s_NextBit = 0;

#define VF_FN(name) void name(RValue& result, KXObjectBase*, KXObjectBase*, int argc, RValue* args)

void SetNumber(RValue& result, double v) {
  RValueFree(&result);
  RValueFromReal(&result, v);
}

// The add built-ins share their two tests; the message names the built-in.
void AddChecked(const char* name, int32_t type, int32_t usage) {
  if (!s_Building) {
    Error_Raise("%s(): haven't started a new format.", name);
    return;
  }
  if (s_NextBit == 0) {
    Error_Raise("%s(): Too many elements", name);
    return;
  }
  s_Building->Add(type, usage, s_NextBit);
  s_NextBit <<= 1;
}

VF_FN(F_Begin) {
  (void)args;
  if (argc != 0) {
    Error_Raise("vertex_format_begin(): Illegal argument count");
    return;
  }
  if (s_Building) {
    Error_Raise("vertex_format_begin(): Can't start a new format, still creating another one.");
    return;
  }
  s_Building = new CVertexFormat;
  s_NextBit = 1;
  SetNumber(result, -1);
}

VF_FN(F_AddPosition) { (void)result; (void)argc; (void)args; AddChecked("vertex_format_add_position", VET_FLOAT2, VU_POSITION); }
VF_FN(F_AddPosition3d) { (void)result; (void)argc; (void)args; AddChecked("vertex_format_add_position_3d", VET_FLOAT3, VU_POSITION); }
VF_FN(F_AddColour) { (void)result; (void)argc; (void)args; AddChecked("vertex_format_add_colour", VET_COLOUR, VU_COLOUR); }
VF_FN(F_AddNormal) { (void)result; (void)argc; (void)args; AddChecked("vertex_format_add_normal", VET_FLOAT3, VU_NORMAL); }
VF_FN(F_AddTexcoord) { (void)result; (void)argc; (void)args; AddChecked("vertex_format_add_textcoord", VET_FLOAT2, VU_TEXCOORD); }

VF_FN(F_AddCustom) {
  (void)result;
  if (argc < 2) return;
  const int32_t type = Arg_GetInt32(args, 0);
  int32_t usage = Arg_GetInt32(args, 1);
  if (type < VET_FLOAT1 || type > VET_UBYTE4) {
    Error_Raise("vertex_format_add_custom(): illegal types");
    return;
  }
  if (usage < VU_POSITION || usage > VU_SAMPLE) {
    Error_Raise("vertex_format_add_custom(): illegal usage");
    return;
  }
  if (usage == VU_BLENDWEIGHT || usage == VU_BLENDINDICES) usage = VU_TEXCOORD;
  // Without a format being built there is nothing to add to; past 32 elements no bit is left
  // to track the element, so both are refused as the other add built-ins refuse them.
  AddChecked("vertex_format_add_custom", type, usage);
}

VF_FN(F_End) {
  (void)argc;
  (void)args;
  if (!s_Building) {
    Error_Raise("vertex_format_end(): Can't end format, you haven't started one yet.");
    return;
  }
  CVertexFormat* f = s_Building;
  f->id = static_cast<int32_t>(VERTEX_FORMAT_ID_BIT | static_cast<uint32_t>(s_Sequence));
  ++s_Sequence;
  s_Table.buckets[f->id & (kBuckets - 1)].emplace_back(f->id, f);
  ++s_Table.count;
  f->BuildInputElements();
  s_Building = nullptr;
  s_NextBit = 0;
  SetNumber(result, f->id);
}

void FreeFormat(CVertexFormat* f) {
  f->FreeInputElements();
  std::free(f->elements);
  delete f;
}

VF_FN(F_Delete) {
  (void)result;
  if (argc < 1) return;
  VertexBuilder_Flush();
  const int32_t id = Arg_GetInt32(args, 0);
  auto& bucket = s_Table.buckets[static_cast<uint32_t>(id) & (kBuckets - 1)];
  for (auto it = bucket.begin(); it != bucket.end(); ++it) {
    if (it->first != id) continue;
    CVertexFormat* f = it->second;
    if (s_Table.cache == f) s_Table.cache = nullptr;
    bucket.erase(it);
    --s_Table.count;
    FreeFormat(f);
    return;
  }
}

int32_t StrideOf(uint32_t id) {
  const CVertexFormat* f = VertexFormat_Find(id);
  return f ? f->vertexSize : 0;
}

}  // namespace

int32_t VertexType_Size(int32_t type) {
  switch (type) {
    case VET_FLOAT1: return 4;
    case VET_FLOAT2: return 8;
    case VET_FLOAT3: return 12;
    case VET_FLOAT4: return 16;
    case VET_COLOUR:
    case VET_UBYTE4: return 4;
    default: return 0;
  }
}

int32_t VertexType_Components(int32_t type) {
  switch (type) {
    case VET_FLOAT1: case VET_COLOUR: case VET_UBYTE4: return 1;
    case VET_FLOAT2: return 2;
    case VET_FLOAT3: return 3;
    case VET_FLOAT4: return 4;
    default: return 0;
  }
}

const char* VertexUsage_Name(int32_t usage) {
  return usage >= 0 && usage < VERTEX_USAGE_COUNT ? kUsageNames[usage] : kUsageNames[0];
}

int32_t VertexUsage_FromSemantic(const char* name) {
  if (!name) return VU_TEXCOORD;
  for (int32_t u = VU_POSITION; u <= VU_FOG; ++u)
    if (strcasecmp(name, kUsageNames[u]) == 0) return u;
  return VU_TEXCOORD;
}

void CVertexFormat::Add(int32_t type, int32_t usage, uint32_t bit) {
  auto* grown = static_cast<VertexElement*>(
      std::realloc(elements, sizeof(VertexElement) * static_cast<size_t>(elementCount + 1)));
  if (!grown) return;
  elements = grown;
  int32_t offset = 0;
  for (int32_t i = 0; i < elementCount; ++i) offset += VertexType_Size(elements[i].type);
  elements[elementCount++] = VertexElement{offset, type, usage, bit};
  allElements |= bit;
  vertexSize = offset + VertexType_Size(type);
  usageMask |= 1u << usage;
}

void CVertexFormat::BuildInputElements() {
  FreeInputElements();
  if (elementCount <= 0) return;
  inputs = static_cast<VertexInputDesc*>(std::calloc(static_cast<size_t>(elementCount), sizeof(VertexInputDesc)));
  if (!inputs) return;
  int32_t perUsage[VERTEX_USAGE_COUNT] = {};
  for (int32_t i = 0; i < elementCount; ++i) {
    const VertexElement& e = elements[i];
    const int32_t u = e.usage >= 0 && e.usage < VERTEX_USAGE_COUNT ? e.usage : 0;
    const bool known = e.type == VET_FLOAT1 || e.type == VET_FLOAT2 || e.type == VET_FLOAT3 ||
                       e.type == VET_COLOUR || e.type == VET_UBYTE4;
    inputs[i] = VertexInputDesc{e.usage, perUsage[u]++, known ? e.type : VET_FLOAT4, e.offset};
  }
}

void CVertexFormat::FreeInputElements() {
  std::free(inputs);
  inputs = nullptr;
}

CVertexFormat* VertexFormat_Find(uint32_t id) {
  if (s_Table.cache && static_cast<uint32_t>(s_Table.cache->id) == id) return s_Table.cache;
  for (const auto& node : s_Table.buckets[id & (kBuckets - 1)]) {
    if (static_cast<uint32_t>(node.first) == id) {
      s_Table.cache = node.second;
      return node.second;
    }
  }
  s_Table.cache = nullptr;
  return nullptr;
}

void VertexFormat_ByteSwap(const CVertexFormat* format, uint8_t* data, int32_t count, int32_t offset,
                           int32_t bufferSize, bool wrap) {
  if (!format || !data || count <= 0 || bufferSize <= 0) return;
  int64_t base = offset;
  for (int32_t v = 0; v < count; ++v) {
    int64_t at = base;
    for (int32_t e = 0; e < format->elementCount; ++e) {
      for (int32_t c = 0; c < VertexType_Components(format->elements[e].type); ++c, at += 4) {
        uint8_t* p[4] = {};
        bool inside = true;
        for (int32_t b = 0; b < 4; ++b) {
          int64_t pos = at + b;
          if (wrap) pos %= bufferSize;
          if (pos < 0 || pos >= bufferSize) inside = false;
          else p[b] = data + pos;
        }
        if (!inside) return;  // never past the buffer
        std::swap(*p[0], *p[3]);
        std::swap(*p[1], *p[2]);
      }
    }
    base += format->vertexSize;
  }
}

void VertexFormat_FreeAll() {
  VertexBuilder_Flush();
  for (auto& bucket : s_Table.buckets) {
    for (auto& node : bucket) FreeFormat(node.second);
    bucket.clear();
  }
  s_Table.count = 0;
  s_Table.cache = nullptr;
  if (s_Building) FreeFormat(s_Building);
  s_Building = nullptr;
  s_NextBit = 0;
}

const CVertexFormat* VertexFormat_Building() { return s_Building; }
int32_t VertexFormat_Count() { return s_Table.count; }

void VertexFormat_InstallStrideLookup() { VertexBuilder_SetScriptFormatLookup(StrideOf); }

void VertexFormat_RegisterBuiltins() {
  VertexFormat_InstallStrideLookup();
  Function_Add("vertex_format_begin", F_Begin, 0);
  Function_Add("vertex_format_add_position", F_AddPosition, 0);
  Function_Add("vertex_format_add_position_3d", F_AddPosition3d, 0);
  Function_Add("vertex_format_add_colour", F_AddColour, 0);
  Function_Add("vertex_format_add_color", F_AddColour, 0);
  Function_Add("vertex_format_add_normal", F_AddNormal, 0);
  Function_Add("vertex_format_add_textcoord", F_AddTexcoord, 0);
  Function_Add("vertex_format_add_texcoord", F_AddTexcoord, 0);
  Function_Add("vertex_format_add_custom", F_AddCustom, 2);
  Function_Add("vertex_format_end", F_End, 0);
  Function_Add("vertex_format_delete", F_Delete, 1);
}
