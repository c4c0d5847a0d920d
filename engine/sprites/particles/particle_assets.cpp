// Particle systems defined in the data file: the PSEM chunk's emitters (each with the particle
// type it emits) become types and emitter templates, the PSYS chunk's systems become assets that
// list templates. Every count, offset and index is checked against the chunk before it is read.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/platform/console.h"
#include "engine/sprites/particles/particles.h"

namespace {

struct Asset {
  std::string name;
  bool named = false;
  int32_t kept[3] = {0, 0, 0};
  std::vector<int32_t> emitters;
};

std::vector<CParticleEmitter> s_Templates;
std::vector<Asset> s_Assets;

constexpr uint32_t kEntrySize = 176;

class Reader {
 public:
  Reader(const uint8_t* image, uint32_t imageSize, uint32_t begin, uint32_t size)
      : image_(image), begin_(begin), end_(static_cast<uint64_t>(begin) + size) {
    if (end_ > imageSize) end_ = begin_;  // a chunk past the image holds nothing readable
  }
  // True when [at, at + n) lies inside the chunk.
  bool Has(uint64_t at, uint64_t n) const { return at >= begin_ && at + n <= end_; }
  uint32_t U32(uint64_t at) const {
    uint32_t v;
    std::memcpy(&v, image_ + at, 4);
    return v;
  }
  int32_t I32(uint64_t at) const { return static_cast<int32_t>(U32(at)); }
  float F32(uint64_t at) const {
    float v;
    std::memcpy(&v, image_ + at, 4);
    return v;
  }
  uint8_t U8(uint64_t at) const { return image_[at]; }
  uint64_t begin() const { return begin_; }

 private:
  const uint8_t* image_;
  uint64_t begin_, end_;
};

bool Refuse(const char* chunk, const char* problem) {
  g_ErrorConsole->Output("%s: %s\n", chunk, problem);
  return false;
}

int32_t Trunc(float v) {
  if (!(v == v) || v >= 2147483647.0f || v <= -2147483648.0f) return 0;
  return static_cast<int32_t>(v);
}

void FillType(const Reader& r, uint64_t e, CParticleType* t) {
  t->sprite = r.I32(e + 40);
  t->shape = r.I32(e + 44);
  t->subImage = Trunc(r.F32(e + 48));
  t->animate = t->stretch = t->randomSubImage = false;
  t->colourMode = 2;
  float* alphas[3] = {&t->alpha1, &t->alpha2, &t->alpha3};
  for (int i = 0; i < 3; ++i) {
    const uint32_t c = r.U32(e + 52 + 4 * static_cast<uint64_t>(i));
    t->colour[i] = static_cast<int32_t>(c);
    *alphas[i] = static_cast<float>(c >> 24) / 255.0f;
  }
  t->additive = r.U8(e + 64) != 0;
  t->lifeMin = Trunc(r.F32(e + 68));
  t->lifeMax = Trunc(r.F32(e + 72));
  t->xScale = r.F32(e + 76);
  t->yScale = r.F32(e + 80);
  t->sizeMin = r.F32(e + 84);
  t->sizeMax = r.F32(e + 88);
  t->sizeIncr = r.F32(e + 92);
  t->sizeWiggle = r.F32(e + 96);
  t->speedMin = r.F32(e + 100);
  t->speedMax = r.F32(e + 104);
  t->speedIncr = r.F32(e + 108);
  t->speedWiggle = r.F32(e + 112);
  t->gravity = r.F32(e + 116);
  t->gravityDir = r.F32(e + 120);
  t->dirMin = r.F32(e + 124);
  t->dirMax = r.F32(e + 128);
  t->dirIncr = r.F32(e + 132);
  t->dirWiggle = r.F32(e + 136);
  t->angMin = r.F32(e + 140);
  t->angMax = r.F32(e + 144);
  t->angIncr = r.F32(e + 148);
  t->angWiggle = r.F32(e + 152);
  t->angRelative = r.U8(e + 156) != 0;
  t->deathType = r.I32(e + 160);
  t->deathNumber = r.I32(e + 164);
  t->stepType = r.I32(e + 168);
  t->stepNumber = r.I32(e + 172);
}

}  // namespace

bool PSEM_Load(const uint8_t* image, uint32_t imageSize, uint32_t offset, uint32_t size) {
  s_Templates.clear();
  const Reader r(image, imageSize, offset, size);
  if (!r.Has(r.begin(), 8)) return Refuse("PSEM", "the chunk is too short for its count");
  const uint32_t n = r.U32(r.begin() + 4);
  if (!r.Has(r.begin() + 8, static_cast<uint64_t>(n) * 4)) return Refuse("PSEM", "the offsets run past the chunk");
  for (uint32_t i = 0; i < n; ++i)
    if (!r.Has(r.U32(r.begin() + 8 + 4ull * i), kEntrySize)) return Refuse("PSEM", "an emitter lies outside the chunk");
  s_Templates.resize(n);
  for (uint32_t i = 0; i < n; ++i) {
    const uint64_t e = r.U32(r.begin() + 8 + 4ull * i);
    const int32_t type = ParticleType_Create();
    CParticleType* t = ParticleType_Get(type);
    if (!t) return Refuse("PSEM", "no particle type could be made");
    ParticleType_Clear(type);
    FillType(r, e, t);
    CParticleEmitter& m = s_Templates[i];
    m.mode = r.I32(e + 4);
    m.number = r.I32(e + 8);
    m.distribution = r.I32(e + 12);
    m.shape = r.I32(e + 16);
    const float cx = r.F32(e + 20), cy = r.F32(e + 24), w = r.F32(e + 28), h = r.F32(e + 32);
    m.xMin = cx - w / 2;
    m.xMax = cx + w / 2;
    m.yMin = cy - h / 2;
    m.yMax = cy + h / 2;
    m.streamType = type;
  }
  return true;
}

bool PSYS_Load(const uint8_t* image, uint32_t imageSize, uint32_t offset, uint32_t size) {
  s_Assets.clear();
  const Reader r(image, imageSize, offset, size);
  if (!r.Has(r.begin(), 8)) return Refuse("PSYS", "the chunk is too short for its count");
  const uint32_t n = r.U32(r.begin() + 4);
  if (!r.Has(r.begin() + 8, static_cast<uint64_t>(n) * 4)) return Refuse("PSYS", "the offsets run past the chunk");
  std::vector<Asset> assets;
  for (uint32_t i = 0; i < n; ++i) {
    const uint64_t e = r.U32(r.begin() + 8 + 4ull * i);
    if (!r.Has(e, 20)) return Refuse("PSYS", "a system lies outside the chunk");
    const uint32_t m = r.U32(e + 16);
    if (!r.Has(e + 20, static_cast<uint64_t>(m) * 4)) return Refuse("PSYS", "a system's emitter list runs past the chunk");
    Asset a;
    const uint32_t name = r.U32(e);
    if (name != 0) {
      if (name >= imageSize) return Refuse("PSYS", "a system's name lies outside the file");
      const void* nul = std::memchr(image + name, 0, imageSize - name);
      if (!nul) return Refuse("PSYS", "a system's name is not closed");
      a.name.assign(reinterpret_cast<const char*>(image + name), static_cast<const uint8_t*>(nul) - (image + name));
      a.named = true;
    }
    for (int k = 0; k < 3; ++k) a.kept[k] = r.I32(e + 4 + 4 * static_cast<uint64_t>(k));
    a.emitters.reserve(m);
    for (uint32_t k = 0; k < m; ++k) {
      const int32_t t = r.I32(e + 20 + 4ull * k);
      if (t < 0 || static_cast<size_t>(t) >= s_Templates.size())
        return Refuse("PSYS", "a system names an emitter that PSEM does not hold");
      a.emitters.push_back(t);
    }
    assets.push_back(std::move(a));
  }
  s_Assets = std::move(assets);
  return true;
}

bool ParticleSystemAsset_Exists(int32_t asset) { return asset >= 0 && static_cast<size_t>(asset) < s_Assets.size(); }

int32_t ParticleSystemAsset_Count() { return static_cast<int32_t>(s_Assets.size()); }

const char* ParticleSystemAsset_Name(int32_t asset) {
  if (!ParticleSystemAsset_Exists(asset)) return nullptr;
  const Asset& a = s_Assets[static_cast<size_t>(asset)];
  return a.named ? a.name.c_str() : nullptr;
}

int32_t ParticleSystemAsset_Find(const char* name) {
  if (!name) return -1;
  for (size_t i = 0; i < s_Assets.size(); ++i)
    if (s_Assets[i].named && s_Assets[i].name == name) return static_cast<int32_t>(i);
  return -1;
}

void ParticleSystem_FillFromAsset(int32_t system, int32_t asset) {
  if (!ParticleSystemAsset_Exists(asset) || !ParticleSystem_Exists(system)) return;
  const std::vector<int32_t>& list = s_Assets[static_cast<size_t>(asset)].emitters;
  // Last template first: emitter 0 comes from the asset's last emitter.
  for (size_t k = list.size(); k-- > 0;) {
    const CParticleEmitter& t = s_Templates[static_cast<size_t>(list[k])];
    const int32_t e = ParticleEmitter_Create(system);
    CParticleSystem* s = ParticleSystem_Get(system);
    if (e < 0 || !s) return;
    CParticleEmitter* m = s->emitters[static_cast<size_t>(e)];
    m->mode = t.mode;
    m->number = t.number;
    m->xMin = t.xMin;
    m->xMax = t.xMax;
    m->yMin = t.yMin;
    m->yMax = t.yMax;
    m->distribution = t.distribution;
    m->shape = t.shape;
    m->streamType = t.streamType;
    if (t.mode != 0) ParticleEmitter_Burst(system, e, t.streamType, t.number);
    else ParticleEmitter_Stream(system, e, t.streamType, t.number);
  }
}

int32_t ParticleSystem_CreateFromAsset(int32_t asset, int32_t layerId, bool persistent) {
  if (!ParticleSystemAsset_Exists(asset)) return -1;
  const int32_t system = ParticleSystem_CreateEmpty(layerId, persistent);
  if (system != -1) ParticleSystem_FillFromAsset(system, asset);
  return system;
}

void ParticleAssets_Free() {
  s_Templates.clear();
  s_Assets.clear();
}
