// Script shaders from the data file's SHDR chunk: each record's vertex and pixel blobs (a
// reflection header with constant buffers, uniforms, samplers and vertex inputs around GLSL
// source), the program the back end builds from them, selection, the engine-supplied uniforms
// and uniform writes by handle.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/gpu/gpu_backend.h"

// Size of the blob header and of its records.
constexpr uint32_t SHADER_BLOB_HEADER = 52;
constexpr uint32_t SHADER_CBUFFER_RECORD = 20;
constexpr uint32_t SHADER_UNIFORM_RECORD = 32;
constexpr uint32_t SHADER_SAMPLER_RECORD = 12;
constexpr uint32_t SHADER_INPUT_RECORD = 20;
// Uniform type code of matrices (and of every float uniform the writer emits).
constexpr int32_t SHADER_UNIFORM_FLOAT = 5;

struct ShaderBlobBuffer {
  std::string name;
  int32_t slot = 0;
  int32_t size = 0;
};
struct ShaderBlobUniform {
  std::string name;
  int32_t buffer = 0, offset = 0, size = 0, type = 0, columns = 0, rows = 0, elements = 0;
};
struct ShaderBlobSampler {
  std::string name;
  int32_t reg = 0;
};
struct ShaderBlobInput {
  std::string semantic;
  int32_t index = 0;
};
// One stage's blob, copied out of the data image.
struct ParsedShaderBlob {
  uint32_t header = 0;
  std::vector<ShaderBlobBuffer> buffers;
  std::vector<ShaderBlobUniform> uniforms;
  std::vector<ShaderBlobSampler> samplers;
  std::vector<ShaderBlobInput> inputs;
  std::string code;  // GLSL source
};
// Parses the blob at blob..end; false (with the reason in why) when a count, offset, size or
// name does not lie inside it.
bool ShaderBlob_Parse(const uint8_t* blob, const uint8_t* end, ParsedShaderBlob* out, const char** why);

struct CShader {
  int32_t index = 0;
  std::string name;
  int32_t type = 0;
  uint32_t sources[8] = {};  // offsets in the data image, 0 for none
  std::vector<std::string> attributes;
  uint32_t extendedVersion = 0;
  uint32_t extended[12] = {};  // stored, not used here
  bool hasError = false;
  std::string errorText;
  uint8_t errorStage = 0;  // 0 vertex, 1 pixel
  int32_t device = -1;
  // Built-in handles, -1 when missing.
  int32_t baseTexture = -1;
  int32_t matrices = -1, lightsDirection = -1, lightsPosRange = -1, lightsColour = -1, ambientColour = -1,
          lightingEnabled = -1;
};

struct DeviceConstantBuffer {
  int32_t slot = 0;
  int32_t size = 0;
  int32_t stage = 0;
  std::vector<uint8_t> cpu;
  uint32_t gpu = 0;
  bool dirty = true;
};
struct DeviceSampler {
  std::string name;
  int32_t reg = 0;
  int32_t stage = 0;
};
struct DeviceUniform {
  std::string name;
  int32_t buffer = 0, offset = 0, size = 0, type = 0, columns = 0, rows = 0, elements = 0;
};
struct ShaderInputSignature {
  int32_t usage;
  int32_t semanticIndex;
};
struct InputLayoutEntry {
  uint32_t format = 0;
  bool ok = false;
  std::vector<GpuVertexInput> inputs;
};

class CDeviceShader {
 public:
  uint32_t program = 0;  // 0 while there is no device
  ParsedShaderBlob vertex, pixel;
  std::vector<DeviceConstantBuffer> buffers;
  std::vector<DeviceSampler> samplers;
  std::vector<DeviceUniform> uniforms;
  std::vector<ShaderInputSignature> signature;
  std::vector<InputLayoutEntry> layouts;
  int32_t lastLayout = -1;

  // Copies data into the uniform's place in its buffer's CPU copy; false when refused.
  bool SetUniformData(int32_t handle, const void* data, int32_t bytes, int32_t shaderType);
  void BindConstantBuffers();
  // The inputs of a format for this shader (cached, failures too); null when there are none.
  const InputLayoutEntry* GetInputLayout(uint32_t format);
  // Program and buffers on the device; false (stage, log) when the program does not build.
  bool CreateDeviceObjects(int32_t* stage, std::string* log);
  void ReleaseDeviceObjects();
};

// Reads the SHDR payload (offset and size in the image); false when the chunk cannot be read
// at all. Every shader already loaded is freed first.
bool Shader_LoadChunk(const uint8_t* image, uint32_t imageSize, uint32_t offset, uint32_t size);
void Shader_FreeAll();
int32_t Shader_Count();
CShader* Shader_Get(int32_t index);
CDeviceShader* Shader_Device(const CShader* shader);
int32_t Shader_FindByName(const char* name);
const char* Shader_GetName(int32_t index);
void Shader_Request(int32_t shader);
void Shader_Set(int32_t index);
void Shader_Apply();
// Writes the five transform slots to the bound shader's matrix array; matrix changes call it so a
// shader that stays bound draws with the new transforms.
void Shader_UploadMatrices();
// The requested and the bound shader (-1 none); whether the binding is dirty.
int32_t Shader_Requested();
int32_t Shader_Bound();
bool Shader_BindingDirty();
// The texture stage the batch binds its texture to.
int32_t Shader_BaseTextureStage();
bool Shader_SetUniformFloats(int32_t handle, int32_t n, const double* values);
bool Shader_SetUniformInts(int32_t handle, int32_t n, const double* values);
bool Shader_SetUniformArray(int32_t handle, int32_t n, const void* values);
bool Shader_SetUniformMatrices(int32_t handle, int32_t n, const float* matrices);
int32_t Shader_GetSamplerIndex(int32_t shader, const char* name);
int32_t Shader_GetUniformHandle(int32_t shader, const char* name);
// The bound shader's device shader, or null (the batch draws with it).
CDeviceShader* Shader_BoundDevice();
void Shader_ReleaseDeviceObjects();
void Shader_RecreateDeviceObjects();

// The shader built-ins, and the entry compiled code calls for shader_set_uniform_f.
void Shader_RegisterBuiltins();
void Shader_SetUniformF(int argc, const struct RValue* args);
// Installs the shader layer's entries into the runner's and the fonts' seams.
void Shader_InstallSeams();
