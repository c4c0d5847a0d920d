// Script shaders: the SHDR reader, device shaders, selection and uniforms.
#include "engine/gpu/shader.h"

#include <cstring>

#include "engine/core/error.h"
#include "engine/core/runtime_error.h"
#include "engine/gpu/device.h"
#include "engine/gpu/lights.h"
#include "engine/gpu/matrix.h"
#include "engine/gpu/state_layer.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/gpu/vertex_format.h"
#include "engine/platform/console.h"

namespace {

std::vector<CShader*> s_Shaders;
std::vector<CDeviceShader*> s_Devices;
int32_t s_Requested = -1;
int32_t s_Bound = -1;
bool s_Dirty = false;
int32_t s_BaseStage = 0;
// CPU copies of constant buffers of all shaders of one chunk stay under this.
constexpr int64_t kBufferBudget = 64 << 20;
int64_t s_BufferBytes = 0;

uint32_t U32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// A NUL-terminated text starting at p that ends before end; false when it runs past.
bool BoundedText(const uint8_t* p, const uint8_t* end, std::string* out) {
  if (p >= end) return false;
  const void* nul = std::memchr(p, 0, static_cast<size_t>(end - p));
  if (!nul) return false;
  out->assign(reinterpret_cast<const char*>(p), static_cast<const uint8_t*>(nul) - p);
  return true;
}

// count records of recordSize bytes at the blob offset, inside the blob.
bool RecordsFit(uint32_t offset, uint32_t count, uint32_t recordSize, uint64_t blobSize) {
  if (count == 0) return true;
  return offset != 0 && static_cast<uint64_t>(offset) + static_cast<uint64_t>(count) * recordSize <= blobSize;
}

bool NameAt(const uint8_t* blob, uint64_t blobSize, uint32_t offset, std::string* out) {
  if (offset == 0) {
    out->clear();
    return true;
  }
  if (offset >= blobSize) return false;
  return BoundedText(blob + offset, blob + blobSize, out);
}

// The text of the entry at an image offset (a blob absent its partner holds the compiler's text).
std::string EntryText(const uint8_t* image, uint32_t chunkEnd, uint32_t offset) {
  std::string text;
  if (offset < chunkEnd && !BoundedText(image + offset, image + chunkEnd, &text)) text.clear();
  return text;
}

bool MatchesSampler(const std::string& have, const char* name) {
  return have == name || (have.compare(0, 9, "sampler__") == 0 && have.compare(9, std::string::npos, name) == 0);
}
bool MatchesUniform(const std::string& have, const char* name) {
  return have == name || (!have.empty() && have[0] == '_' && have.compare(1, std::string::npos, name) == 0);
}

void ResolveBuiltinHandles(CShader* s) {
  s->baseTexture = Shader_GetSamplerIndex(s->index, "tw_BaseTexture");
  s->matrices = Shader_GetUniformHandle(s->index, "tw_Matrices");
  s->lightsDirection = Shader_GetUniformHandle(s->index, "tw_Lights_Direction");
  s->lightsPosRange = Shader_GetUniformHandle(s->index, "tw_Lights_PosRange");
  s->lightsColour = Shader_GetUniformHandle(s->index, "tw_Lights_Colour");
  s->ambientColour = Shader_GetUniformHandle(s->index, "tw_AmbientColour");
  s->lightingEnabled = Shader_GetUniformHandle(s->index, "tw_LightingEnabled");
}

void SetError(CShader* s, const std::string& text, uint8_t stage) {
  s->hasError = true;
  s->errorText = text;
  s->errorStage = stage;
}

// Builds the device shader of a record whose blobs both parsed.
void CreateDeviceShader(CShader* s, ParsedShaderBlob&& vertex, ParsedShaderBlob&& pixel) {
  int64_t bytes = 0;
  for (const ShaderBlobBuffer& b : vertex.buffers) bytes += b.size;
  for (const ShaderBlobBuffer& b : pixel.buffers) bytes += b.size;
  if (s_BufferBytes + bytes > kBufferBudget) {
    g_DebugConsole->Output("Shader \"%s\": constant buffers past the memory budget\n", s->name.c_str());
    SetError(s, "Vertex shader not compatible with this device", 0);
    return;
  }
  s_BufferBytes += bytes;
  auto* d = new CDeviceShader;
  d->vertex = std::move(vertex);
  d->pixel = std::move(pixel);
  const ParsedShaderBlob* blobs[2] = {&d->vertex, &d->pixel};
  int32_t firstPixelBuffer = static_cast<int32_t>(d->vertex.buffers.size());
  for (int32_t stage = 0; stage < 2; ++stage) {
    for (const ShaderBlobBuffer& b : blobs[stage]->buffers) {
      DeviceConstantBuffer c;
      c.slot = b.slot;
      c.size = b.size;
      c.stage = stage;
      c.cpu.assign(static_cast<size_t>(b.size), 0);
      d->buffers.push_back(std::move(c));
    }
  }
  for (int32_t stage = 0; stage < 2; ++stage) {
    for (const ShaderBlobSampler& smp : blobs[stage]->samplers) d->samplers.push_back({smp.name, smp.reg, stage});
    const int32_t base = stage == 0 ? 0 : firstPixelBuffer;
    const int32_t own = static_cast<int32_t>(blobs[stage]->buffers.size());
    for (const ShaderBlobUniform& u : blobs[stage]->uniforms) {
      if (u.buffer < 0 || u.buffer >= own) continue;  // names no buffer of its stage: dropped
      DeviceUniform du{u.name, base + u.buffer, u.offset, u.size, u.type, u.columns, u.rows, u.elements};
      d->uniforms.push_back(std::move(du));
    }
  }
  for (const ShaderBlobInput& in : d->vertex.inputs)
    d->signature.push_back({VertexUsage_FromSemantic(in.semantic.c_str()), in.index});

  GpuBackend* be = Gpu_Backend();
  if (be && be->HasDevice()) {
    int32_t stage = 0;
    std::string log;
    if (!d->CreateDeviceObjects(&stage, &log)) {
      g_DebugConsole->Output("Shader \"%s\" did not build:\n%s\n", s->name.c_str(), log.c_str());
      d->ReleaseDeviceObjects();
      delete d;
      SetError(s, stage == 0 ? "Vertex shader not compatible with this device"
                             : "Pixel shader not compatible with this device",
               static_cast<uint8_t>(stage));
      return;
    }
  }
  s->device = static_cast<int32_t>(s_Devices.size());
  s_Devices.push_back(d);
}

// A record at an image offset inside the chunk; false when its fixed part does not fit.
// Names live anywhere in the image (the string pool); the record itself lies in the chunk.
bool ReadRecord(const uint8_t* image, uint32_t imageSize, uint32_t chunkStart, uint32_t chunkEnd, uint32_t at,
                CShader* s) {
  auto fits = [&](uint64_t pos, uint64_t n) { return pos >= chunkStart && pos + n <= chunkEnd; };
  if (!fits(at, 4 * 11)) return false;
  const uint32_t nameOffset = U32(image + at);
  if (nameOffset != 0 && (nameOffset >= imageSize || !BoundedText(image + nameOffset, image + imageSize, &s->name)))
    return false;
  const uint32_t typeWord = U32(image + at + 4);
  s->type = static_cast<int32_t>(typeWord & 0x7FFFFFFFu);
  for (int i = 0; i < 8; ++i) s->sources[i] = U32(image + at + 8 + 4 * i);
  uint64_t p = at + 40;
  const uint32_t attributes = U32(image + p);
  p += 4;
  if (!fits(p, static_cast<uint64_t>(attributes) * 4)) return false;
  for (uint32_t i = 0; i < attributes; ++i, p += 4) {
    std::string name;
    const uint32_t o = U32(image + p);
    if (o != 0 && (o >= imageSize || !BoundedText(image + o, image + imageSize, &name))) return false;
    s->attributes.push_back(name);
  }
  if (typeWord & 0x80000000u) {
    if (!fits(p, 4)) return false;
    s->extendedVersion = U32(image + p);
    p += 4;
    const int words = s->extendedVersion >= 2 ? 12 : s->extendedVersion >= 1 ? 8 : 0;
    if (!fits(p, static_cast<uint64_t>(words) * 4)) return false;
    for (int i = 0; i < words; ++i) s->extended[i] = U32(image + p + 4 * i);
  }
  return true;
}

}  // namespace

bool ShaderBlob_Parse(const uint8_t* blob, const uint8_t* end, ParsedShaderBlob* out, const char** why) {
  *why = nullptr;
  if (!blob || end < blob || static_cast<uint64_t>(end - blob) < SHADER_BLOB_HEADER) {
    *why = "header outside the chunk";
    return false;
  }
  const uint64_t size = static_cast<uint64_t>(end - blob);
  out->header = U32(blob);
  const uint32_t nBuffers = U32(blob + 4), nUniforms = U32(blob + 8), nSamplers = U32(blob + 12);
  const uint32_t nInputs = U32(blob + 20), codeSize = U32(blob + 24);
  const uint32_t oBuffers = U32(blob + 28), oUniforms = U32(blob + 32), oSamplers = U32(blob + 36);
  const uint32_t oInputs = U32(blob + 44), oCode = U32(blob + 48);
  if (!RecordsFit(oBuffers, nBuffers, SHADER_CBUFFER_RECORD, size) ||
      !RecordsFit(oUniforms, nUniforms, SHADER_UNIFORM_RECORD, size) ||
      !RecordsFit(oSamplers, nSamplers, SHADER_SAMPLER_RECORD, size) ||
      !RecordsFit(oInputs, nInputs, SHADER_INPUT_RECORD, size) || !RecordsFit(oCode, codeSize, 1, size)) {
    *why = "records outside the blob";
    return false;
  }
  if (nBuffers > static_cast<uint32_t>(GPU_SCRIPT_BLOCKS_MAX)) {
    *why = "too many constant buffers";
    return false;
  }
  for (uint32_t i = 0; i < nBuffers; ++i) {
    const uint8_t* r = blob + oBuffers + i * SHADER_CBUFFER_RECORD;
    ShaderBlobBuffer b;
    const uint32_t bytes = U32(r + 16);
    if (!NameAt(blob, size, U32(r), &b.name) || bytes > 65536u) {
      *why = "constant buffer name or size";
      return false;
    }
    b.slot = static_cast<int32_t>(U32(r + 4));
    b.size = static_cast<int32_t>(bytes);
    out->buffers.push_back(std::move(b));
  }
  for (uint32_t i = 0; i < nUniforms; ++i) {
    const uint8_t* r = blob + oUniforms + i * SHADER_UNIFORM_RECORD;
    ShaderBlobUniform u;
    if (!NameAt(blob, size, U32(r), &u.name)) {
      *why = "uniform name";
      return false;
    }
    const uint32_t buffer = U32(r + 4), offset = U32(r + 8), bytes = U32(r + 12);
    u.type = static_cast<int32_t>(U32(r + 16));
    u.columns = static_cast<int32_t>(U32(r + 20));
    u.rows = static_cast<int32_t>(U32(r + 24));
    u.elements = static_cast<int32_t>(U32(r + 28));
    // Vectors and matrices have at most four columns and rows.
    if (u.columns < 0 || u.columns > 4 || u.rows < 0 || u.rows > 4) {
      *why = "uniform shape";
      return false;
    }
    // The uniform must lie inside the buffer it names: every write goes to offset..offset+size.
    if (buffer >= nBuffers || static_cast<uint64_t>(offset) + bytes > static_cast<uint64_t>(out->buffers[buffer].size)) {
      *why = "uniform outside its buffer";
      return false;
    }
    u.buffer = static_cast<int32_t>(buffer);
    u.offset = static_cast<int32_t>(offset);
    u.size = static_cast<int32_t>(bytes);
    out->uniforms.push_back(std::move(u));
  }
  for (uint32_t i = 0; i < nSamplers; ++i) {
    const uint8_t* r = blob + oSamplers + i * SHADER_SAMPLER_RECORD;
    ShaderBlobSampler smp;
    if (!NameAt(blob, size, U32(r), &smp.name)) {
      *why = "sampler name";
      return false;
    }
    smp.reg = static_cast<int32_t>(U32(r + 4));
    out->samplers.push_back(std::move(smp));
  }
  for (uint32_t i = 0; i < nInputs; ++i) {
    const uint8_t* r = blob + oInputs + i * SHADER_INPUT_RECORD;
    ShaderBlobInput in;
    if (!NameAt(blob, size, U32(r), &in.semantic)) {
      *why = "input name";
      return false;
    }
    in.index = static_cast<int32_t>(U32(r + 4));
    out->inputs.push_back(std::move(in));
  }
  if (codeSize > 0) {
    const char* code = reinterpret_cast<const char*>(blob + oCode);
    const void* nul = std::memchr(code, 0, codeSize);
    out->code.assign(code, nul ? static_cast<size_t>(static_cast<const char*>(nul) - code) : codeSize);
  }
  return true;
}

// ---- CDeviceShader

bool CDeviceShader::SetUniformData(int32_t handle, const void* data, int32_t bytes, int32_t shaderType) {
  if (handle < 0 || handle >= static_cast<int32_t>(uniforms.size()) || !data || bytes <= 0) return false;
  const DeviceUniform& u = uniforms[static_cast<size_t>(handle)];
  DeviceConstantBuffer& b = buffers[static_cast<size_t>(u.buffer)];
  uint8_t* dest = b.cpu.data() + u.offset;
  const auto* src = static_cast<const uint8_t*>(data);
  const int32_t size = u.size;
  if (size <= 0) return false;  // a uniform of no bytes takes nothing
  if (u.columns != 4 && u.elements != 0 && u.rows == 1 && u.columns > 0) {
    const int32_t element = 4 * u.columns;
    const int32_t k = bytes / element;
    const int32_t rest = bytes - k * element;
    if (k < 1) {
      g_DebugConsole->Output("Trying to set too little data for shader uniform %s...\n", u.name.c_str());
      return false;
    }
    // The remainder lands in the slot after the last whole element, so it counts too.
    const int64_t extent = rest > 0 ? 16LL * k + rest : 16LL * k - 16 + element;
    if (extent > size) {
      g_DebugConsole->Output("Trying to set too much data for shader uniform %s...\n", u.name.c_str());
      return false;
    }
    for (int32_t i = 0; i < k; ++i) std::memcpy(dest + 16 * i, src + element * i, static_cast<size_t>(element));
    if (rest > 0) std::memcpy(dest + 16 * k, src + element * k, static_cast<size_t>(rest));
  } else if (shaderType == 1 && u.columns == 4 && u.rows == 4 && u.type == SHADER_UNIFORM_FLOAT) {
    const int32_t limit = bytes < size ? bytes : size;
    for (int32_t m = 0; m + 64 <= limit; m += 64) {
      float given[16], stored[16];
      std::memcpy(given, src + m, 64);
      for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) stored[j * 4 + i] = given[i * 4 + j];
      std::memcpy(dest + m, stored, 64);
    }
  } else {
    std::memcpy(dest, src, static_cast<size_t>(bytes < size ? bytes : size));
  }
  b.dirty = true;
  return true;
}

void CDeviceShader::BindConstantBuffers() {
  GpuBackend* be = Gpu_Backend();
  if (!be) return;
  for (size_t i = 0; i < buffers.size(); ++i) {
    DeviceConstantBuffer& b = buffers[i];
    if (b.dirty && b.gpu) {
      be->WriteUniformBuffer(b.gpu, b.cpu.data(), b.size);
      b.dirty = false;
    }
    be->BindUniformBuffer(GPU_BLOCK_SCRIPT_BASE + static_cast<int32_t>(i), b.gpu);
  }
}

const InputLayoutEntry* CDeviceShader::GetInputLayout(uint32_t format) {
  if (lastLayout >= 0 && layouts[static_cast<size_t>(lastLayout)].format == format)
    return layouts[static_cast<size_t>(lastLayout)].ok ? &layouts[static_cast<size_t>(lastLayout)] : nullptr;
  for (size_t i = 0; i < layouts.size(); ++i) {
    if (layouts[i].format != format) continue;
    lastLayout = static_cast<int32_t>(i);
    return layouts[i].ok ? &layouts[i] : nullptr;
  }
  InputLayoutEntry e;
  e.format = format;
  if (const CVertexFormat* f = (format & VF_SCRIPT_BIT) ? VertexFormat_Find(format) : nullptr; f && f->inputs) {
    for (size_t n = 0; n < signature.size(); ++n) {
      for (int32_t i = 0; i < f->elementCount; ++i) {
        const VertexInputDesc& in = f->inputs[i];
        if (in.usage == signature[n].usage && in.semanticIndex == signature[n].semanticIndex) {
          e.inputs.push_back({static_cast<int32_t>(n), in.type, in.offset});
          break;
        }
      }
    }
  } else if (!(format & VF_SCRIPT_BIT)) {
    // Built-in layouts offer position, colour, texture coordinate and normal at fixed places.
    struct Fixed { int32_t usage, type, offset; };
    std::vector<Fixed> have;
    if (format == VF_POSITION_COLOUR) have = {{VU_POSITION, 3, 0}, {VU_COLOUR, 5, 12}};
    else if (format == VF_TEXTURED) have = {{VU_POSITION, 3, 12}, {VU_COLOUR, 5, 8}, {VU_TEXCOORD, 2, 0}};
    else if (format == VF_MODEL) have = {{VU_POSITION, 3, 0}, {VU_NORMAL, 3, 12}, {VU_COLOUR, 5, 24}, {VU_TEXCOORD, 2, 28}};
    for (size_t n = 0; n < signature.size(); ++n)
      for (const Fixed& fx : have)
        if (signature[n].usage == fx.usage && signature[n].semanticIndex == 0) {
          e.inputs.push_back({static_cast<int32_t>(n), fx.type, fx.offset});
          break;
        }
  }
  e.ok = !e.inputs.empty();
  if (!e.ok && !signature.empty())
    g_DebugConsole->Output("Could not generate input layout (is there a mismatch between your shader and vertex format?)\n");
  layouts.push_back(std::move(e));
  lastLayout = static_cast<int32_t>(layouts.size()) - 1;
  return layouts.back().ok ? &layouts.back() : nullptr;
}

bool CDeviceShader::CreateDeviceObjects(int32_t* stage, std::string* log) {
  GpuBackend* be = Gpu_Backend();
  *stage = 0;
  if (!be || !be->HasDevice()) return true;  // made when the device is
  char text[2048];
  program = be->CreateProgram(vertex.code.c_str(), pixel.code.c_str(), stage, text, sizeof text);
  if (!program) {
    *log = text;
    return false;
  }
  for (size_t i = 0; i < buffers.size(); ++i) {
    DeviceConstantBuffer& b = buffers[i];
    GpuResult hr = GPU_OK;
    b.gpu = b.size > 0 ? be->CreateUniformBuffer(b.size, &hr) : 0;
    if (!b.gpu && b.size > 0) GPU_CHECK(hr, "GR_D3D_Device->CreateBuffer");
    b.dirty = true;
    const ParsedShaderBlob& blob = b.stage == 0 ? vertex : pixel;
    const size_t own = b.stage == 0 ? i : i - vertex.buffers.size();
    be->BindProgramBlock(program, blob.buffers[own].name.c_str(), GPU_BLOCK_SCRIPT_BASE + static_cast<int32_t>(i));
  }
  for (const DeviceSampler& s : samplers) be->BindProgramSampler(program, s.name.c_str(), s.reg);
  return true;
}

void CDeviceShader::ReleaseDeviceObjects() {
  GpuBackend* be = Gpu_Backend();
  for (DeviceConstantBuffer& b : buffers) {
    if (be && b.gpu) be->ReleaseUniformBuffer(b.gpu);
    b.gpu = 0;
    b.dirty = true;
  }
  if (be && program) be->ReleaseProgram(program);
  program = 0;
  layouts.clear();
  lastLayout = -1;
}

// ---- the shader table

bool Shader_LoadChunk(const uint8_t* image, uint32_t imageSize, uint32_t offset, uint32_t size) {
  Shader_FreeAll();
  if (!image || static_cast<uint64_t>(offset) + size > imageSize) {
    g_ErrorConsole->Output("SHDR: payload outside the file\n");
    return false;
  }
  const uint32_t end = offset + size;
  if (size < 4) return true;  // no shaders
  const uint32_t count = U32(image + offset);
  if (static_cast<uint64_t>(count) * 4 + 4 > size) {
    g_ErrorConsole->Output("SHDR: shader count %u past the chunk\n", count);
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t at = U32(image + offset + 4 + 4 * i);
    if (at == 0) continue;
    auto* s = new CShader;
    s->index = static_cast<int32_t>(s_Shaders.size());
    if (!ReadRecord(image, imageSize, offset, end, at, s)) {
      g_ErrorConsole->Output("SHDR: shader record %u outside the chunk\n", i);
      delete s;
      Shader_FreeAll();
      return false;
    }
    s_Shaders.push_back(s);
    const uint32_t vo = s->sources[6], po = s->sources[7];
    const bool hasV = vo != 0 && vo >= offset && vo < end;
    const bool hasP = po != 0 && po >= offset && po < end;
    if ((vo && !hasV) || (po && !hasP)) {
      SetError(s, "Invalid shader", 0);  // a blob offset outside the chunk
      continue;
    }
    if (hasV && !hasP) {
      SetError(s, EntryText(image, end, vo), 0);
    } else if (hasP && !hasV) {
      SetError(s, EntryText(image, end, po), 1);
    } else if (!hasV && !hasP) {
      g_DebugConsole->Output("Invalid shader (is it marked as incompatible type for this target?) \"%s\":\n",
                             s->name.c_str());
      SetError(s, "Invalid shader", 0);
    } else {
      ParsedShaderBlob vb, pb;
      const char* why = nullptr;
      if (!ShaderBlob_Parse(image + vo, image + end, &vb, &why)) {
        g_DebugConsole->Output("Shader \"%s\": vertex blob refused (%s)\n", s->name.c_str(), why);
        SetError(s, "Vertex shader not compatible with this device", 0);
        continue;
      }
      if (!ShaderBlob_Parse(image + po, image + end, &pb, &why)) {
        g_DebugConsole->Output("Shader \"%s\": pixel blob refused (%s)\n", s->name.c_str(), why);
        SetError(s, "Pixel shader not compatible with this device", 1);
        continue;
      }
      CreateDeviceShader(s, std::move(vb), std::move(pb));
    }
    ResolveBuiltinHandles(s);
  }
  return true;
}

void Shader_FreeAll() {
  for (CDeviceShader* d : s_Devices) {
    d->ReleaseDeviceObjects();
    delete d;
  }
  s_Devices.clear();
  for (CShader* s : s_Shaders) delete s;
  s_Shaders.clear();
  s_BufferBytes = 0;
  s_Requested = s_Bound = -1;
  s_Dirty = false;
  s_BaseStage = 0;
}

int32_t Shader_Count() { return static_cast<int32_t>(s_Shaders.size()); }

CShader* Shader_Get(int32_t index) {
  return index >= 0 && index < Shader_Count() ? s_Shaders[static_cast<size_t>(index)] : nullptr;
}

CDeviceShader* Shader_Device(const CShader* shader) {
  if (!shader || shader->device < 0 || shader->device >= static_cast<int32_t>(s_Devices.size())) return nullptr;
  return s_Devices[static_cast<size_t>(shader->device)];
}

int32_t Shader_FindByName(const char* name) {
  if (!name) return -1;
  for (const CShader* s : s_Shaders)
    if (s->name == name) return s->index;
  return -1;
}

const char* Shader_GetName(int32_t index) {
  const CShader* s = Shader_Get(index);
  return s ? s->name.c_str() : "<undefined>";
}

void Shader_Request(int32_t shader) {
  s_Requested = shader;
  s_Dirty = s_Requested != s_Bound;
}

void Shader_Set(int32_t index) {
  if (index != -1 && !Shader_Get(index)) {
    Error_Raise("Illegal shader handle");
    return;
  }
  Shader_Request(index);
  if (s_Dirty) Shader_Apply();
}

namespace {

// The error context names the shader while its error is raised, and is put back however the
// raise ends.
struct ShaderErrorScope {
  ErrorEventContext saved = g_ErrorEventContext;
  ShaderErrorScope(const CShader* s) {
    g_ErrorEventContext.eventType = ERROR_EVENT_SHADER;
    g_ErrorEventContext.shaderName = s->name.c_str();
    g_ErrorEventContext.shaderFragment = s->errorStage == 1;
  }
  ~ShaderErrorScope() { g_ErrorEventContext = saved; }
};

}  // namespace

void Shader_Apply() {
  VertexBuilder_Flush();
  s_Bound = s_Requested;
  s_Dirty = false;
  CShader* s = Shader_Get(s_Bound);
  if (!s) {
    s_Bound = -1;
    s_BaseStage = 0;
    return;
  }
  if (s->hasError) {
    ShaderErrorScope scope(s);
    Error_Raise("%s", s->errorText.c_str());
    return;
  }
  s_BaseStage = s->baseTexture >= 0 && s->baseTexture < 8 ? s->baseTexture : 0;
  Shader_UploadMatrices();
  const auto ambient = static_cast<uint32_t>(g_ScriptLights.ambient);
  const double amb[4] = {(ambient & 0xFF) / 255.0, ((ambient >> 8) & 0xFF) / 255.0, ((ambient >> 16) & 0xFF) / 255.0,
                         (ambient >> 24) / 255.0};
  Shader_SetUniformFloats(s->ambientColour, 4, amb);
  float dir[32], col[32], pos[32];
  for (int32_t i = 0; i < GPU_LIGHTS; ++i) {
    for (int32_t c = 0; c < 4; ++c) {
      dir[4 * i + c] = g_ScriptLights.direction[i][c];
      pos[4 * i + c] = g_ScriptLights.position[i][c];
      col[4 * i + c] = g_ScriptLights.colour[i][c] * g_ScriptLights.enabled[i];
    }
  }
  Shader_SetUniformArray(s->lightsDirection, 32, dir);
  Shader_SetUniformArray(s->lightsColour, 32, col);
  Shader_SetUniformArray(s->lightsPosRange, 32, pos);
  const double lit = g_ScriptLights.lighting ? 1.0 : 0.0;
  Shader_SetUniformInts(s->lightingEnabled, 1, &lit);
}

void Shader_UploadMatrices() {
  const CShader* s = Shader_Get(s_Bound);
  if (!s || s->hasError || s->matrices < 0) return;
  float matrices[5 * 16];
  for (int32_t slot = 0; slot < 5; ++slot) {
    Matrix4 m;
    GR_GetMatrix(slot, &m);
    std::memcpy(matrices + 16 * slot, m.m, 64);
  }
  Shader_SetUniformMatrices(s->matrices, 5, matrices);
}

int32_t Shader_Requested() { return s_Requested; }
int32_t Shader_Bound() { return s_Bound; }
bool Shader_BindingDirty() { return s_Dirty; }
int32_t Shader_BaseTextureStage() { return s_Bound >= 0 ? s_BaseStage : 0; }

CDeviceShader* Shader_BoundDevice() { return Shader_Device(Shader_Get(s_Bound)); }

namespace {

bool SetData(int32_t handle, const void* data, int32_t bytes) {
  if (handle < 0) return false;
  const CShader* s = Shader_Get(s_Bound);
  CDeviceShader* d = Shader_Device(s);
  if (!d || handle >= static_cast<int32_t>(d->uniforms.size())) return false;
  return d->SetUniformData(handle, data, bytes, s->type);
}

}  // namespace

bool Shader_SetUniformFloats(int32_t handle, int32_t n, const double* values) {
  if (n < 1 || n > 4) return false;
  float f[4];
  for (int32_t i = 0; i < n; ++i) f[i] = static_cast<float>(values[i]);
  return SetData(handle, f, 4 * n);
}

bool Shader_SetUniformInts(int32_t handle, int32_t n, const double* values) {
  if (n < 1 || n > 4) return false;
  int32_t v[4];
  for (int32_t i = 0; i < n; ++i) {
    const double d = values[i];
    v[i] = d >= -2147483648.0 && d < 2147483648.0 ? static_cast<int32_t>(d) : 0;  // NaN and beyond: 0
  }
  return SetData(handle, v, 4 * n);
}

bool Shader_SetUniformArray(int32_t handle, int32_t n, const void* values) {
  if (n < 1 || n > (1 << 24)) return false;
  return SetData(handle, values, 4 * n);
}

bool Shader_SetUniformMatrices(int32_t handle, int32_t n, const float* matrices) {
  if (n < 1 || n > (1 << 20)) return false;
  return SetData(handle, matrices, 64 * n);
}

int32_t Shader_GetSamplerIndex(int32_t shader, const char* name) {
  const CDeviceShader* d = Shader_Device(Shader_Get(shader));
  if (!d || !name) return -1;
  for (const DeviceSampler& s : d->samplers)
    if (MatchesSampler(s.name, name)) return s.reg;
  return -1;
}

int32_t Shader_GetUniformHandle(int32_t shader, const char* name) {
  const CDeviceShader* d = Shader_Device(Shader_Get(shader));
  if (!d || !name) return -1;
  for (size_t i = 0; i < d->uniforms.size(); ++i)
    if (MatchesUniform(d->uniforms[i].name, name)) return static_cast<int32_t>(i);
  return -1;
}

void Shader_ReleaseDeviceObjects() {
  for (CDeviceShader* d : s_Devices) d->ReleaseDeviceObjects();
}

void Shader_RecreateDeviceObjects() {
  for (CShader* s : s_Shaders) {
    CDeviceShader* d = Shader_Device(s);
    if (!d || d->program) continue;
    int32_t stage = 0;
    std::string log;
    if (!d->CreateDeviceObjects(&stage, &log)) {
      g_DebugConsole->Output("Shader \"%s\" did not build:\n%s\n", s->name.c_str(), log.c_str());
      d->ReleaseDeviceObjects();
      SetError(s, stage == 0 ? "Vertex shader not compatible with this device"
                             : "Pixel shader not compatible with this device",
               static_cast<uint8_t>(stage));
      s->device = -1;
    }
  }
}
