// Skeleton sprites: the shared skeleton data of a sprite (CSkeletonSprite), each instance's
// posable skeleton with its animation tracks (CSkeletonInstance), and skins made by scripts
// (CSkeletonSkin). The skeleton animation follows the instance's image_index: each pose turns
// the frame change since the last pose into seconds of animation.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/runner/instances/collision_mask.h"
#include "engine/sprites/skeleton/kit.h"
#include "engine/sprites/skeleton/scramble.h"

class CSprite;
class CInstance;

// The instance whose skeleton is being drawn (the sprite draw's) or tested (the runner's
// collision code's); null outside such a call.
CInstance* Skeleton_ActiveInstance();

// The page record the kit's atlas pages carry.
struct SkeletonPageTexture {
  void* pageEntry = nullptr;  // TPageEntry in the data file, or null
  int32_t textureId = -1;
  bool borrowed = false;
};

// Where a skeleton block of a SPRT record lies: its texts (scrambled as stored) and pages.
struct SkeletonBlock {
  uint32_t version = 0;
  const uint8_t* json = nullptr;
  uint32_t jsonLength = 0;
  const uint8_t* atlas = nullptr;
  uint32_t atlasLength = 0;
  uint32_t pageCount = 0;                  // versions 2 and 3
  std::vector<std::pair<int32_t, int32_t>> pages;  // width, height
};


class CSkeletonSprite {
 public:
  CSkeletonSprite() = default;
  ~CSkeletonSprite() { Destroy(); }
  CSkeletonSprite(const CSkeletonSprite&) = delete;
  CSkeletonSprite& operator=(const CSkeletonSprite&) = delete;

  // "dir/name.json" with "dir/name.atlas" beside it (save area first, then the bundle).
  static std::unique_ptr<CSkeletonSprite> LoadFromFile(const char* path);
  bool LoadFiles(const std::string& base, const std::string& dir);
  // A block of a SPRT record; the texts are unscrambled into copies, never in place.
  static std::unique_ptr<CSkeletonSprite> LoadFromBlock(const SkeletonBlock& block, const CSprite* sprite);
  // Texts in the clear (the block's after unscrambling, or the files'), pages preset.
  bool LoadTexts(const char* json, size_t jsonLength, const char* atlas, size_t atlasLength, const std::string& dir);

  void Destroy();
  bool IsValid() const { return json_ && data_ && atlas_; }
  bool IsPremultiplied() const { return premultiplied_; }
  const std::string& Error() const { return error_; }
  int32_t GetAtlasPageCount() const;
  int32_t GetAtlasPageTexture(int32_t page) const;
  skel::SkeletonData* Data() const { return data_.get(); }
  skel::Atlas* Atlas() const { return atlas_.get(); }
  skel::SkeletonClipping* Clipper();

  void ListAnimations(int32_t list) const;
  void ListSkins(int32_t list) const;
  void ListBones(int32_t list) const;
  void ListSlots(int32_t list) const;
  void ListSlotData(int32_t list) const;

  // Drawing (skeleton_draw.cpp).
  void DrawSkeleton(skel::Skeleton* skeleton, uint32_t colour, float alpha);
  void DrawForInstance(CSprite* sprite, float frame, float x, float y, float xscale, float yscale, float angle,
                       uint32_t colour, float alpha);
  void DrawAnimation(CSprite* sprite, const char* animation, const char* skin, float frame, float x, float y,
                     float xscale, float yscale, float angle, uint32_t colour, float alpha, CInstance* instance);
  void DrawAtTime(CSprite* sprite, const char* animation, const char* skin, float time, float x, float y,
                  float xscale, float yscale, float angle, uint32_t colour, float alpha);
  void DrawInstanceCopy(CSprite* sprite, class CSkeletonInstance* source, const char* animation, const char* skin,
                        float frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                        float alpha);
  void DrawCollision(CSprite* sprite, const char* animation, float frame, float x, float y, float xscale,
                     float yscale, float angle);
  static void DrawBounds(const skel::SkeletonBounds& bounds);
  void FindSlotsAtPoint(CSprite* sprite, CInstance* instance, const char* animation, const char* skin, float frame,
                        float x, float y, float xscale, float yscale, float angle, float px, float py, int32_t list);

 private:
  std::unique_ptr<skel::Atlas> atlas_;
  std::unique_ptr<skel::SkeletonJson> json_;
  std::unique_ptr<skel::SkeletonData> data_;
  std::unique_ptr<skel::SkeletonClipping> clipper_;
  std::string error_;
  bool premultiplied_ = false;
};

class CSkeletonSkin : public KXObjectBase {
 public:
  explicit CSkeletonSkin(std::unique_ptr<skel::Skin> skin);
  void PreFree() override;
  void Free(bool keepSmallMap) override;
  void FreeForGeneration(int32_t flag, GCDeferredList* deferred) override;

  std::unique_ptr<skel::Skin> skin;
  bool ownsSkin = true;
  int32_t wearers = 0;
};

class CSkeletonInstance {
 public:
  explicit CSkeletonInstance(const CSkeletonSprite* sprite);
  ~CSkeletonInstance();
  CSkeletonInstance(const CSkeletonInstance&) = delete;
  CSkeletonInstance& operator=(const CSkeletonInstance&) = delete;

  void Init(skel::SkeletonData* data);
  void CopyFrom(const CSkeletonInstance& source);
  void UpdatePose(float frame, float x, float y, float sx, float sy, float angle, CInstance* instance,
                  CSprite* sprite);
  // The pose update with a given frame count (n <= 0 reads the sprite's).
  void UpdatePoseWithCount(float frame, float x, float y, float sx, float sy, float angle, CInstance* instance,
                           float frameCount);

  bool SetAnimation(const char* name, bool loop, CInstance* instance);
  bool SetAnimationExt(const char* name, int32_t track, bool loop, CInstance* instance);
  void ClearTrack(int32_t track);
  void SetMix(const char* from, const char* to, float duration);
  std::string GetTrackAnimationName(int32_t track) const;
  bool IsTrackFinished(int32_t track) const;
  bool IsTrackLooping(int32_t track) const;
  float GetTrackFrameCount(const CSprite* sprite, int32_t track) const;
  float GetTrackFrame(int32_t track) const;
  void SetTrackFrame(int32_t track, float frame);
  double GetAnimationDuration(const char* name) const;
  int32_t GetAnimationFrames(const char* name) const;
  std::vector<float> GetEventFrames(const char* animation, const char* event) const;  // empty: none
  void RescaleFrame(float factor) { lastFrame_ *= factor; }
  // Frames per second of the conversions other than the sprite's frame count.
  static float FrameRate();

  // Skins and attachments.
  CSkeletonSkin* CreateSkin(const char* name, const std::vector<std::string>& skins);
  void SetSkin(CSkeletonSkin* skin);
  void SetSkinByName(const char* name);
  void ReleaseSkinObject();
  std::string GetSkinName() const;
  void CreateAttachmentFromSprite(const char* name, CSprite* sprite, int32_t frame, float originX, float originY,
                                  float xscale, float yscale, float angle, uint32_t colour, float alpha, bool replace);
  void AddRegionAttachment(const char* name, const char* pageName, int32_t texture, int32_t width, int32_t height,
                           float u, float v, float u2, float v2, float x, float y, float xscale, float yscale,
                           float angle, const skel::Color& colour, bool replace);
  bool DestroyAttachment(const char* name);
  const char* FindAttachment(const char* slot, const char* name, bool customOnly) const;
  void SetSlotAttachment(const char* slot, const char* name, bool customOnly);
  std::string GetSlotAttachmentName(const char* slot) const;
  void ReplaceAttachmentInSlots(skel::Attachment* old, skel::Attachment* replacement);
  bool GetBoneData(const char* bone, int32_t map) const;
  bool GetBoneState(const char* bone, int32_t map) const;
  bool SetBoneData(const char* bone, int32_t map);
  bool SetBoneState(const char* bone, int32_t map);
  void SetSlotColour(const char* slot, uint32_t colour);
  void SetSlotAlpha(const char* slot, float alpha);
  uint32_t GetSlotColour(const char* slot) const;
  float GetSlotAlpha(const char* slot) const;
  void ListSlotData(int32_t list) const;

  // Bounds and collisions (skeleton_collide.cpp).
  bool GetBoundingBox(CollisionBox* out, float frame, float x, float y, float sx, float sy, float angle);
  bool CollidePoint(const CollisionPose& p, float px, float py);
  bool CollideLine(const CollisionPose& p, float x1, float y1, float x2, float y2);
  bool CollideRectangle(const CollisionPose& p, float x1, float y1, float x2, float y2);
  bool CollideEllipse(const CollisionPose& p, float l, float t, float r, float b);
  bool CollideSkeleton(const CollisionPose& p, CSkeletonInstance* other, const CollisionPose& q);
  bool CollideSpriteMask(const CollisionPose& p, const CSprite* sprite, const CollisionPose& q);
  bool GetMinMax(float* minX, float* minY, float* maxX, float* maxY);
  int32_t GetBoundsCount();
  bool GetBounds(int32_t index, std::string* name, std::vector<float>* points);

  skel::Skeleton* Skeleton() const { return skeleton_.get(); }
  skel::SkeletonBounds* Bounds() const { return bounds_.get(); }
  skel::AnimationState* State() const { return state_.get(); }
  skel::SkeletonData* Data() const { return data_; }
  const skel::Animation* CurrentAnimation() const { return current_; }
  bool drawCollision = false;
  bool dirty = false;
  float lastFrame() const { return lastFrame_; }
  int32_t direction() const { return direction_; }

 private:
  void Pose(float g);
  const skel::Animation* FindAnimation(const char* name) const;

  float lastFrame_ = 0;
  int32_t direction_ = 0;
  float lastAngle_ = 0;
  struct Custom {
    std::unique_ptr<skel::Atlas> atlas;
    std::shared_ptr<skel::RegionAttachment> attachment;
  };
  void DisposeCustom(Custom& c);
  std::vector<Custom> custom_;
  std::unique_ptr<skel::Skeleton> skeleton_;
  std::unique_ptr<skel::SkeletonBounds> bounds_;
  const skel::Animation* current_ = nullptr;
  std::unique_ptr<skel::AnimationStateData> stateData_;
  std::unique_ptr<skel::AnimationState> state_;
  skel::SkeletonData* data_ = nullptr;
  CSkeletonSkin* skinObject_ = nullptr;
  bool everPosed_ = false;
};

// The runner's skeleton services: states for a sprite, copies, destruction, frame rescaling.
CSkeletonInstance* Skeleton_Make(int32_t sprite);
CSkeletonInstance* Skeleton_Copy(const CSkeletonInstance* source);
void Skeleton_Destroy(CSkeletonInstance* state);
void Skeleton_RescaleFrame(CSkeletonInstance* state, float factor);
// Length in frames of the skeleton sprite's first animation (a temporary state); 0 without.
int32_t Skeleton_SpriteFrameCount(const CSprite* sprite);

// Fills the runner's skeleton seams.
void Skeleton_Install();
void Skeleton_Uninstall();
