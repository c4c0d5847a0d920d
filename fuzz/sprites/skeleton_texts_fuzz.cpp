// The skeleton kit's atlas and JSON readers (skeletons added at run time come from the save
// area): the first 4 bytes give the atlas text's length, the atlas text follows, the rest is
// the JSON text. A skeleton that loads is posed, animated forwards and backwards with mixing,
// and its bounds, world vertices and clipping are computed.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/sprites/skeleton/kit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  skel::g_AtlasHooks = skel::AtlasHooks{};  // no page files are looked for
  if (size < 4) return 0;
  uint32_t atlasLength;
  std::memcpy(&atlasLength, data, 4);
  if (atlasLength > size - 4) return 0;
  const char* atlasText = reinterpret_cast<const char*>(data + 4);
  const char* jsonText = atlasText + atlasLength;
  const size_t jsonLength = size - 4 - atlasLength;
  std::string error;
  std::unique_ptr<skel::Atlas> atlas = skel::Atlas::Parse(atlasText, atlasLength, "", &error);
  if (!atlas) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  for (auto& p : atlas->pages) p->width = p->height = 64;
  skel::SkeletonJson json(atlas.get());
  std::unique_ptr<skel::SkeletonData> skeletonData = json.ReadSkeletonData(jsonText, jsonLength);
  if (!skeletonData) {
    if (json.error().empty()) __builtin_trap();
    return 0;
  }
  skel::SetYDown(true);
  skel::Skeleton skeleton(skeletonData.get());
  if (skeletonData->defaultSkin) skeleton.SetSkin(skeletonData->defaultSkin);
  skeleton.SetSlotsToSetupPose();
  skel::AnimationStateData stateData(skeletonData.get());
  stateData.defaultMix = 0.1f;
  skel::AnimationState state(&stateData);
  skel::SkeletonBounds bounds;
  skel::SkeletonClipping clipper;
  std::vector<float> world;
  for (const auto& anim : skeletonData->animations) {
    state.SetAnimation(0, anim.get(), true);
    for (float step : {0.05f, 0.3f, -0.2f, 1.5f}) {
      state.Update(step);
      state.Apply(skeleton);
      skeleton.UpdateWorldTransform();
      bounds.Update(skeleton, true);
      bounds.ContainsPoint(1, 2);
      bounds.IntersectsSegment(-5, -5, 5, 5);
      for (skel::Slot* slot : skeleton.drawOrder) {
        skel::Attachment* a = slot->attachment;
        if (!a) continue;
        if (a->type == skel::AttachmentType::Region) {
          world.assign(8, 0);
          static_cast<skel::RegionAttachment*>(a)->ComputeWorldVertices(*slot->bone, world.data(), 0, 2);
        } else if (a->type == skel::AttachmentType::Mesh) {
          auto* m = static_cast<skel::MeshAttachment*>(a);
          world.assign(static_cast<size_t>(m->worldVerticesLength), 0);
          m->ComputeWorldVertices(*slot, 0, m->worldVerticesLength, world.data(), 0, 2);
          if (clipper.IsClipping()) clipper.ClipTriangles(world.data(), m->triangles.data(), m->triangles.size() / 3, m->uvs.data());
        } else if (a->type == skel::AttachmentType::Clipping) {
          clipper.ClipStart(*slot, *static_cast<skel::ClippingAttachment*>(a));
        }
        clipper.ClipEnd(*slot);
      }
      clipper.ClipEnd();
    }
  }
  return 0;
}
