// Particle types, systems and emitters: the two index tables scripts address them by, the
// placement of systems on room layers and their life across room changes, the per-step update
// (ageing, spawning, motion, appearance, streams) and the drawing of a system's particles.
// Main thread only.
#pragma once
#include <cstdint>
#include <vector>

class CRoom;
class CDeviceTexture;
struct CLayerParticleElement;

constexpr int32_t PARTICLE_SHAPE_COUNT = 14;

struct CParticleType {
  int32_t sprite = -1;
  int32_t subImage = 0;
  bool animate = true, stretch = false, randomSubImage = false;
  int32_t shape = 0;
  float sizeMin = 1, sizeMax = 1, sizeIncr = 0, sizeWiggle = 0;
  float xScale = 1, yScale = 1;
  int32_t lifeMin = 100, lifeMax = 100;
  int32_t deathType = 0, deathNumber = 0;
  int32_t stepType = 0, stepNumber = 0;
  float speedMin = 0, speedMax = 0, speedIncr = 0, speedWiggle = 0;
  float dirMin = 0, dirMax = 0, dirIncr = 0, dirWiggle = 0;
  float gravity = 0, gravityDir = 270;
  float angMin = 0, angMax = 0, angIncr = 0, angWiggle = 0;
  bool angRelative = false;
  int32_t colourMode = 0;
  int32_t colour[6] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0, 0, 0};
  float alpha1 = 1, alpha2 = 1, alpha3 = 1;
  bool additive = false;
};

struct CParticle {
  bool alive = false;
  int32_t type = 0;
  int32_t age = 0, life = 0;
  float x = 0, y = 0, xPrev = 0, yPrev = 0;
  float speed = 0, direction = 0, orientation = 0;
  uint32_t colour = 0;
  float alpha = 0, size = 0;
  int32_t subImage = 0;
  int32_t random = 0;
};

enum ParticleDistribution : int32_t { PART_DIST_LINEAR = 0, PART_DIST_GAUSSIAN = 1, PART_DIST_INVGAUSSIAN = 2 };
enum ParticleRegionShape : int32_t {
  PART_REGION_RECTANGLE = 0, PART_REGION_ELLIPSE = 1, PART_REGION_DIAMOND = 2, PART_REGION_LINE = 3
};

struct CParticleEmitter {
  // Oldest first. Records are kept by value: the update closes up survivors in place.
  std::vector<CParticle> particles;
  bool exists = false;
  int32_t mode = -1;  // 1: burst only
  int32_t number = 0;
  float xMin = 0, xMax = 0, yMin = 0, yMax = 0;
  int32_t distribution = 0;
  int32_t shape = 0;
  int32_t streamType = 0;
};

struct CParticleSystem {
  std::vector<CParticleEmitter*> emitters;
  bool oldToNew = true;
  float depth = 0;
  float x = 0, y = 0;
  bool autoUpdate = true, autoDraw = true;
  int32_t element = -1;
  bool destroyAtRoomEnd = true;
};

// --- Types -------------------------------------------------------------------------------------

int32_t ParticleType_Create();
void ParticleType_Destroy(int32_t index);
void ParticleType_Clear(int32_t index);
bool ParticleType_Exists(int32_t index);
// The record, null for a bad index (setters write through it).
CParticleType* ParticleType_Get(int32_t index);
void ParticleType_DestroyAll();
int32_t ParticleType_GetCounts(int32_t* highest, int32_t* length);

// --- Systems -----------------------------------------------------------------------------------

int32_t ParticleSystem_CreateEmpty(int32_t layerId, bool persistent);
bool ParticleSystem_Exists(int32_t index);
CParticleSystem* ParticleSystem_Get(int32_t index);
void ParticleSystem_Clear(int32_t index, bool move);
void ParticleSystem_Destroy(int32_t index);
void ParticleSystem_DestroyAll();
void ParticleSystem_SetDepth(int32_t index, float depth);
void ParticleSystem_ApplyDepth(int32_t index);
// Applies and empties the pending-depth list, in list order.
void ParticleSystem_ApplyPendingDepths();
int32_t ParticleSystem_PendingDepthCount();
void ParticleSystem_SetLayer(int32_t index, int32_t layerId);
int32_t ParticleSystem_GetLayer(int32_t index);
void ParticleSystem_SetPosition(int32_t index, float x, float y);
void ParticleSystem_SetDrawOrder(int32_t index, bool oldToNew);
void ParticleSystem_SetAutoUpdate(int32_t index, bool on);
void ParticleSystem_SetAutoDraw(int32_t index, bool on);
void ParticleSystem_ClearParticles(int32_t index);
int32_t ParticleSystem_CountParticles(int32_t index);
int32_t ParticleSystem_GetCounts(int32_t* highest, int32_t* length);
void ParticleSystem_RoomEnd();
void ParticleSystem_RoomStart();

// --- Emitters ----------------------------------------------------------------------------------

int32_t ParticleEmitter_Create(int32_t system);
void ParticleEmitter_Destroy(int32_t system, int32_t emitter);
void ParticleEmitter_DestroyAll(int32_t system);
bool ParticleEmitter_Exists(int32_t system, int32_t emitter);
void ParticleEmitter_Clear(int32_t system, int32_t emitter);
void ParticleEmitter_Region(int32_t system, int32_t emitter, float xMin, float xMax, float yMin, float yMax,
                            int32_t shape, int32_t distribution);
void ParticleEmitter_Stream(int32_t system, int32_t emitter, int32_t type, int32_t number);
int32_t ParticleEmitter_LiveCount();

// --- Simulation --------------------------------------------------------------------------------

float Particle_RandomRange(float a, float b, int32_t distribution);
void Particle_Init(float x, float y, int32_t type, CParticle* p);
void Particle_UpdateColour(CParticle* p);
void ParticleEmitter_AddParticles(int32_t system, int32_t emitter, float x, float y, int32_t type, int32_t n,
                                  bool useColour, uint32_t colour);
void ParticleEmitter_Burst(int32_t system, int32_t emitter, int32_t type, int32_t n);
void Particles_Create(int32_t system, float x, float y, int32_t type, int32_t n);
void Particles_CreateColour(int32_t system, float x, float y, int32_t type, uint32_t colour, int32_t n);
void ParticleSystem_Update(int32_t index);
void ParticleSystem_UpdateAll();

// The most particles one system holds; creation beyond it is dropped, with one debug-console
// line per frame. Spawn chains (types that make each other, death chains of short-lived types)
// would otherwise grow without end.
constexpr int32_t PARTICLE_DEFAULT_MAX_PER_SYSTEM = 100000;
void Particles_SetMaxPerSystem(int32_t count);  // below 1: the default
int32_t Particles_MaxPerSystem();

// --- Drawing -----------------------------------------------------------------------------------

// Draws every emitter of the system in index order with the blend colour (0xBBGGRR) and alpha.
void ParticleSystem_Draw(int32_t index, uint32_t colour, float alpha);
void ParticleSystem_DrawEmitter(int32_t index, int32_t emitter, uint32_t colour, float alpha);
// Exists and draws by itself (the room draw pass asks).
bool ParticleSystem_DrawsByItself(int32_t index);

// --- Assets from the data file ----------------------------------------------------------------

// Each reads the chunk [offset, offset + size) of the data file's image; offsets inside count from
// the image's start. False (with a line on the error console) for a broken chunk.
bool PSEM_Load(const uint8_t* image, uint32_t imageSize, uint32_t offset, uint32_t size);
bool PSYS_Load(const uint8_t* image, uint32_t imageSize, uint32_t offset, uint32_t size);
bool ParticleSystemAsset_Exists(int32_t asset);
int32_t ParticleSystemAsset_Count();
const char* ParticleSystemAsset_Name(int32_t asset);  // null for none
int32_t ParticleSystemAsset_Find(const char* name);   // -1 for none
// A new system on the layer (-1: at depth 0) with the asset's emitters; -1 when none is made.
int32_t ParticleSystem_CreateFromAsset(int32_t asset, int32_t layerId, bool persistent);
// Adds the asset's emitters to an existing system: mode 0 streams, others burst once now.
void ParticleSystem_FillFromAsset(int32_t system, int32_t asset);
// A system for a particle element placed in a room: it uses the element as it is and ends with
// the room; -1 for an unknown asset.
int32_t ParticleSystem_CreateForElement(int32_t asset, CLayerParticleElement* element);
void ParticleAssets_Free();
void Particles_RegisterBuiltins();

// --- Built-in effects -------------------------------------------------------------------------

// Kind 0-11 (others make nothing), size 0 small, 2 large, else medium; colour 0xBBGGRR.
void Effect_Create(bool below, int32_t kind, float x, float y, int32_t size, uint32_t colour);
float Effect_SpeedFactor();
void Effect_Clear();  // the particles of both effect systems
int32_t Effect_System(bool below);  // -1 before the first effect
void Effect_ForgetTypes();  // the types are made again by the next effect
void Effect_ForgetSystems();  // every system is gone: the next effect makes its own again

// --- Shape images -----------------------------------------------------------------------------

constexpr int32_t PARTICLE_SHAPE_SIZE = 64;
// The shape's 64 x 64 image, white with the shape in alpha (0xAABBGGRR words); false for a bad shape.
bool ParticleShape_Pixels(int32_t shape, uint32_t* out);
// The shape's texture, made on first use; null for a bad shape or when no texture can be made.
CDeviceTexture* ParticleShapes_Texture(int32_t shape);
void ParticleShapes_Free();

// --- Life of the runtime -----------------------------------------------------------------------

void Particles_Reset();
// Frees everything without touching any room's layers (the rooms may be gone already).
void Particles_Shutdown();
// Puts the particle system's entries in the runner's seam.
void Particles_Install();
void Particles_Uninstall();
