// Our skeletal-animation kit: texture atlases, skeleton data read from the editor's JSON
// export, posable skeletons with skins, region, mesh, bounding-box and clipping attachments,
// animation states with mixing and events, skeleton bounds and triangle clipping.
// Coordinates are y-up as exported; SetYDown(true) flips the world on y for screen drawing.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace skel {

struct Color {
  float r = 1, g = 1, b = 1, a = 1;
};

void SetYDown(bool down);
bool IsYDown();

// ---------------------------------------------------------------------------------------
// Atlas

class Atlas;

struct AtlasPage {
  std::string name;
  int32_t width = 0, height = 0;
  bool pma = false;
  void* rendererObject = nullptr;  // the program's texture record
  Atlas* atlas = nullptr;
};

struct AtlasRegion {
  std::string name;
  AtlasPage* page = nullptr;
  int32_t x = 0, y = 0, width = 0, height = 0;
  float u = 0, v = 0, u2 = 0, v2 = 0;
  int32_t offsetX = 0, offsetY = 0, originalWidth = 0, originalHeight = 0;
  int32_t degrees = 0;  // 0 or 90
  int32_t index = -1;
};

// The program binds pages to textures through these; both may be null.
struct AtlasHooks {
  void (*createTexture)(AtlasPage* page, const char* path) = nullptr;
  void (*disposeTexture)(AtlasPage* page) = nullptr;
};
extern AtlasHooks g_AtlasHooks;

class Atlas {
 public:
  // Null, with the reason in *error, when the text is not an atlas.
  static std::unique_ptr<Atlas> Parse(const char* text, size_t length, const std::string& dir, std::string* error);
  // An atlas built by hand (custom attachments): one page and one region given.
  Atlas() = default;
  ~Atlas();
  Atlas(const Atlas&) = delete;
  Atlas& operator=(const Atlas&) = delete;

  AtlasRegion* FindRegion(const std::string& name) const;
  AtlasPage* AddPage(std::unique_ptr<AtlasPage> page);
  AtlasRegion* AddRegion(std::unique_ptr<AtlasRegion> region);

  std::vector<std::unique_ptr<AtlasPage>> pages;
  std::vector<std::unique_ptr<AtlasRegion>> regions;
};

// ---------------------------------------------------------------------------------------
// Set-up data

struct BoneData {
  int32_t index = 0;
  std::string name;
  BoneData* parent = nullptr;
  float length = 0, x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
};

enum class BlendMode : int32_t { Normal = 0, Additive = 1, Multiply = 2, Screen = 3 };

struct SlotData {
  int32_t index = 0;
  std::string name;
  BoneData* boneData = nullptr;
  Color color;
  bool hasDark = false;
  Color darkColor{0, 0, 0, 1};
  std::string attachmentName;  // empty: none
  BlendMode blendMode = BlendMode::Normal;
};

struct EventData {
  std::string name;
  int32_t intValue = 0;
  float floatValue = 0;
  std::string stringValue;
  bool hasString = false;
};

struct Event {
  const EventData* data = nullptr;
  float time = 0;
  int32_t intValue = 0;
  float floatValue = 0;
  std::string stringValue;
  bool hasString = false;
};

// ---------------------------------------------------------------------------------------
// Attachments

enum class AttachmentType { Region, BoundingBox, Mesh, Clipping };

class Slot;
class Bone;

class Attachment {
 public:
  Attachment(std::string n, AttachmentType t) : name(std::move(n)), type(t) {}
  virtual ~Attachment() = default;
  std::string name;
  AttachmentType type;
};

class RegionAttachment : public Attachment {
 public:
  explicit RegionAttachment(std::string n) : Attachment(std::move(n), AttachmentType::Region) {}
  void SetRegion(AtlasRegion* r);
  // The corner offsets from the position, scale, rotation, size and region.
  void UpdateOffset();
  // Four corners (bottom left, upper left, upper right, bottom right) at out[offset + i * stride].
  void ComputeWorldVertices(const Bone& bone, float* out, int32_t offset, int32_t stride) const;

  std::string path;
  float x = 0, y = 0, scaleX = 1, scaleY = 1, rotation = 0, width = 32, height = 32;
  Color color;
  float offset[8] = {};
  float uvs[8] = {};
  AtlasRegion* region = nullptr;  // not owned
};

class VertexAttachment : public Attachment {
 public:
  using Attachment::Attachment;
  // World positions of count floats of vertices from start.
  void ComputeWorldVertices(const Slot& slot, int32_t start, int32_t count, float* out, int32_t offset,
                            int32_t stride) const;
  std::vector<int32_t> bones;  // empty: unweighted
  std::vector<float> vertices;
  int32_t worldVerticesLength = 0;
};

class BoundingBoxAttachment : public VertexAttachment {
 public:
  explicit BoundingBoxAttachment(std::string n) : VertexAttachment(std::move(n), AttachmentType::BoundingBox) {}
};

class ClippingAttachment : public VertexAttachment {
 public:
  explicit ClippingAttachment(std::string n) : VertexAttachment(std::move(n), AttachmentType::Clipping) {}
  SlotData* endSlot = nullptr;
};

class MeshAttachment : public VertexAttachment {
 public:
  explicit MeshAttachment(std::string n) : VertexAttachment(std::move(n), AttachmentType::Mesh) {}
  void SetRegion(AtlasRegion* r);
  std::string path;
  std::vector<float> regionUVs;
  std::vector<float> uvs;
  std::vector<uint16_t> triangles;
  Color color;
  int32_t hullLength = 0;
  float width = 0, height = 0;
  AtlasRegion* region = nullptr;  // not owned
};

// ---------------------------------------------------------------------------------------
// Skins

class Skeleton;

class Skin {
 public:
  explicit Skin(std::string n) : name(std::move(n)) {}
  void SetAttachment(int32_t slot, const std::string& name, std::shared_ptr<Attachment> attachment);
  Attachment* GetAttachment(int32_t slot, const std::string& name) const;
  // Every attachment of other (shared, not copied).
  void AddSkin(const Skin& other);
  // Slots showing an attachment of old get this skin's attachment of that name, when it has one.
  void AttachAll(Skeleton& skeleton, const Skin& old) const;

  std::string name;
  std::map<std::pair<int32_t, std::string>, std::shared_ptr<Attachment>> entries;
};

// ---------------------------------------------------------------------------------------
// Animations

class Animation;

class Timeline {
 public:
  virtual ~Timeline() = default;
  // Poses toward time; alpha 1 replaces, less mixes from the current value. Events between
  // lastTime (exclusive) and time (inclusive) are appended when events is given.
  virtual void Apply(Skeleton& skeleton, float lastTime, float time, std::vector<const Event*>* events,
                     float alpha) const = 0;
};

class Animation {
 public:
  std::string name;
  float duration = 0;
  std::vector<std::unique_ptr<Timeline>> timelines;
  // The first event timeline's keys (time and event), in order; empty without one.
  struct EventKey {
    float time;
    const Event* event;
  };
  const std::vector<EventKey>* EventKeys() const;
  bool hasEventTimeline = false;

  void Apply(Skeleton& skeleton, float lastTime, float time, bool loop, std::vector<const Event*>* events,
             float alpha) const;
};

// ---------------------------------------------------------------------------------------
// Skeleton data

class SkeletonData {
 public:
  BoneData* FindBone(const std::string& name) const;
  SlotData* FindSlot(const std::string& name) const;
  Skin* FindSkin(const std::string& name) const;
  Animation* FindAnimation(const std::string& name) const;
  EventData* FindEvent(const std::string& name) const;

  std::vector<std::unique_ptr<BoneData>> bones;
  std::vector<std::unique_ptr<SlotData>> slots;
  std::vector<std::unique_ptr<Skin>> skins;
  Skin* defaultSkin = nullptr;
  std::vector<std::unique_ptr<EventData>> events;
  std::vector<std::unique_ptr<Animation>> animations;
  float x = 0, y = 0, width = 0, height = 0;
};

// Reads the editor's JSON export; region and mesh attachments take their regions from the
// atlas. What the kit does not play (constraints, deform and path data, linked meshes,
// timelines beyond bones, slots, draw order and events) refuses the whole text.
class SkeletonJson {
 public:
  explicit SkeletonJson(Atlas* atlas) : atlas_(atlas) {}
  std::unique_ptr<SkeletonData> ReadSkeletonData(const char* text, size_t length);
  const std::string& error() const { return error_; }

 private:
  Atlas* atlas_;
  std::string error_;
};

// ---------------------------------------------------------------------------------------
// Posed skeletons

class Bone {
 public:
  Bone(BoneData* d, Skeleton* s, Bone* p) : data(d), skeleton(s), parent(p) { SetToSetupPose(); }
  void SetToSetupPose();
  void UpdateWorldTransform();
  void WorldToLocal(float worldX, float worldY, float* localX, float* localY) const;
  float WorldRotationX() const;
  float WorldRotationY() const;
  float WorldScaleX() const;
  float WorldScaleY() const;

  BoneData* data;
  Skeleton* skeleton;
  Bone* parent;
  float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
  float appliedRotation = 0;
  float a = 1, b = 0, c = 0, d = 1, worldX = 0, worldY = 0;
};

class Slot {
 public:
  Slot(SlotData* d, Bone* b) : data(d), bone(b) {}
  void SetToSetupPose();
  void SetAttachment(Attachment* a) { attachment = a; }

  SlotData* data;
  Bone* bone;
  Color color;
  bool hasDark = false;
  Color darkColor{0, 0, 0, 1};
  Attachment* attachment = nullptr;
};

class Skeleton {
 public:
  explicit Skeleton(SkeletonData* data);
  Bone* FindBone(const std::string& name) const;
  Slot* FindSlot(const std::string& name) const;
  int32_t FindSlotIndex(const std::string& name) const;
  Bone* RootBone() const { return bones.empty() ? nullptr : bones[0].get(); }
  void UpdateWorldTransform();
  void SetToSetupPose();
  void SetBonesToSetupPose();
  void SetSlotsToSetupPose();
  // A skin of the data by name; false (skin unchanged) when there is none.
  bool SetSkinByName(const std::string& name);
  void SetSkin(Skin* skin);
  Attachment* GetAttachment(int32_t slot, const std::string& name) const;

  SkeletonData* data;
  std::vector<std::unique_ptr<Bone>> bones;
  std::vector<std::unique_ptr<Slot>> slots;
  std::vector<Slot*> drawOrder;
  Skin* skin = nullptr;
  Color color;
  float x = 0, y = 0, scaleX = 1, scaleY = 1;
};

// ---------------------------------------------------------------------------------------
// Animation state

class AnimationStateData {
 public:
  explicit AnimationStateData(SkeletonData* d) : skeletonData(d) {}
  void SetMix(const Animation* from, const Animation* to, float duration);
  bool SetMixByName(const std::string& from, const std::string& to, float duration);
  float GetMix(const Animation* from, const Animation* to) const;

  SkeletonData* skeletonData;
  float defaultMix = 0;
  std::map<std::pair<const Animation*, const Animation*>, float> mixes;
};

class AnimationState;

struct TrackEntry {
  const Animation* animation = nullptr;
  bool loop = false;
  int32_t trackIndex = 0;
  float trackTime = 0;
  float lastTrackTime = 0;  // track time of the last apply
  bool applied = false;
  float mixTime = 0, mixDuration = 0;
  std::unique_ptr<TrackEntry> mixingFrom;
  float AnimationTime() const;
};

enum class EventType { Start, Interrupt, End, Complete, Dispose, Event };

using AnimationStateListener = void (*)(AnimationState* state, EventType type, TrackEntry* entry, const Event* event);

class AnimationState {
 public:
  explicit AnimationState(AnimationStateData* d) : data(d) {}
  TrackEntry* SetAnimation(int32_t track, const Animation* animation, bool loop);
  // The empty animation: what the track showed is mixed out over mixDuration (0 cuts at once).
  TrackEntry* SetEmptyAnimation(int32_t track, float mixDuration);
  void ClearTrack(int32_t track);
  void Update(float delta);
  void Apply(Skeleton& skeleton);
  TrackEntry* GetCurrent(int32_t track) const;
  int32_t TrackCount() const { return static_cast<int32_t>(tracks.size()); }

  AnimationStateData* data;
  std::vector<std::unique_ptr<TrackEntry>> tracks;
  AnimationStateListener listener = nullptr;
  void* userData = nullptr;
  // Animations cut off since the last apply: what they keyed goes back to the set-up pose.
  std::vector<const Animation*> resetQueue;
};

// The empty animation every state shares.
const Animation* EmptyAnimation();

// ---------------------------------------------------------------------------------------
// Bounds and clipping

class SkeletonBounds {
 public:
  void Update(const Skeleton& skeleton, bool updateAabb);
  bool AabbContainsPoint(float x, float y) const;
  // The first polygon containing the point, or null.
  const BoundingBoxAttachment* ContainsPoint(float x, float y) const;
  const BoundingBoxAttachment* IntersectsSegment(float x1, float y1, float x2, float y2) const;
  static bool PolygonContainsPoint(const std::vector<float>& polygon, float x, float y);
  static bool PolygonIntersectsSegment(const std::vector<float>& polygon, float x1, float y1, float x2, float y2);

  std::vector<std::vector<float>> polygons;
  std::vector<const BoundingBoxAttachment*> boxes;
  float minX = 0, minY = 0, maxX = 0, maxY = 0;
};

class SkeletonClipping {
 public:
  void ClipStart(const Slot& slot, const ClippingAttachment& clip);
  void ClipEnd(const Slot& slot);
  void ClipEnd();
  bool IsClipping() const { return clipAttachment_ != nullptr; }
  // Clips the triangles (positions as x, y pairs) by the clipping polygon into the outputs.
  void ClipTriangles(const float* vertices, const uint16_t* triangles, size_t triangleCount, const float* uvs);

  std::vector<float> clippedVertices;
  std::vector<float> clippedUVs;
  std::vector<uint16_t> clippedTriangles;

 private:
  const ClippingAttachment* clipAttachment_ = nullptr;
  std::vector<float> polygon_;  // counter-clockwise in world space
};

}  // namespace skel
