// Script vertex formats: ordered elements with a data type and a usage, their offsets, the vertex
// size, and the id (bit 24 set) that vertex buffers, the batch and the input-layout caches use.
#pragma once
#include <cstdint>

// Element data types as scripts pass them.
enum VertexElementType : int32_t {
  VET_FLOAT1 = 1, VET_FLOAT2 = 2, VET_FLOAT3 = 3, VET_FLOAT4 = 4, VET_COLOUR = 5, VET_UBYTE4 = 6,
};
// Element usages (the index into the usage table).
enum VertexUsage : int32_t {
  VU_INVALID = 0, VU_POSITION = 1, VU_COLOUR = 2, VU_NORMAL = 3, VU_TEXCOORD = 4, VU_BLENDWEIGHT = 5,
  VU_BLENDINDICES = 6, VU_PSIZE = 7, VU_TANGENT = 8, VU_BINORMAL = 9, VU_TESSFACTOR = 10, VU_POSITIONT = 11,
  VU_FOG = 12, VU_DEPTH = 13, VU_SAMPLE = 14,
};
constexpr int32_t VERTEX_USAGE_COUNT = 15;
constexpr uint32_t VERTEX_FORMAT_ID_BIT = 0x1000000;

struct VertexElement {
  int32_t offset;
  int32_t type;
  int32_t usage;
  uint32_t bit;
};

// One input as the input layouts describe it (semantic name slot holds the usage).
struct VertexInputDesc {
  int32_t usage;
  int32_t semanticIndex;
  int32_t type;
  int32_t offset;
};

struct CVertexFormat {
  int32_t id = 0;
  int32_t elementCount = 0;
  VertexElement* elements = nullptr;
  VertexInputDesc* inputs = nullptr;
  uint32_t allElements = 0;
  int32_t vertexSize = 0;
  uint32_t usageMask = 0;

  void Add(int32_t type, int32_t usage, uint32_t bit);
  void BuildInputElements();
  void FreeInputElements();
};

// Bytes and 4-byte components of a type; 0 outside 1..6.
int32_t VertexType_Size(int32_t type);
int32_t VertexType_Components(int32_t type);
// The semantic name of a usage ("INVALID" outside the table), and the usage of a semantic name
// (case-insensitive; names not in the table count as TEXCOORD).
const char* VertexUsage_Name(int32_t usage);
int32_t VertexUsage_FromSemantic(const char* name);

CVertexFormat* VertexFormat_Find(uint32_t id);
// Reverses every 4-byte component of count vertices from the byte offset; with wrap set the
// positions run modulo bufferSize.
void VertexFormat_ByteSwap(const CVertexFormat* format, uint8_t* data, int32_t count, int32_t offset,
                           int32_t bufferSize, bool wrap);
// Frees every format (game end); the id sequence goes on.
void VertexFormat_FreeAll();
// The format being built (null when none): for tests.
const CVertexFormat* VertexFormat_Building();
int32_t VertexFormat_Count();

// The vertex-format built-ins, in their place in the built-in order.
void VertexFormat_RegisterBuiltins();
// Makes the batch answer the stride of script formats.
void VertexFormat_InstallStrideLookup();
