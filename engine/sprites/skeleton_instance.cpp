// Skeleton instances: construction and copies, animation tracks and the frame-to-seconds pose
// update, skins, custom attachments, bones and slots.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/convert.h"
#include "engine/core/error.h"
#include "engine/core/gc.h"
#include "engine/core/rvalue.h"
#include "engine/gpu/texture_table.h"
#include "engine/lib/ds_list.h"
#include "engine/lib/ds_map.h"
#include "engine/lib/ds_table.h"
#include "engine/platform/console.h"
#include "engine/runner/builtins/builtin_vars_runner.h"
#include "engine/runner/datafile/data_file.h"
#include "engine/runner/instances/bounding_box.h"
#include "engine/runner/instances/instance.h"
#include "engine/runner/objects/event_dispatch.h"
#include "engine/runner/rooms/frame_tick.h"
#include "engine/runner/rooms/room.h"
#include "engine/sprites/skeleton_sprite.h"
#include "engine/sprites/sprite.h"
#include "engine/sprites/sprite_draw.h"
#include "engine/sprites/sprite_table.h"

namespace {

constexpr int32_t kAnimationUpdate = 58;
constexpr int32_t kAnimationEvent = 59;

float Wrap(float a, float b) { return b <= 0 ? a : std::fmod(std::fmod(a, b) + b, b); }

float RoomSpeed() {
  const CRoom* r = Room_Current();
  return r ? static_cast<float>(r->speed) : 30.0f;
}

// Frames per second for the sprite's frame count (first rule) and for everything else.
float FrameRateFor(const CSprite* sprite) {
  if (!Data_NewFormat()) return RoomSpeed();
  if (sprite && sprite->playbackSpeedType != 1) return sprite->playbackSpeed;
  return static_cast<float>(GameSpeed_GetFPS());
}


void OnAnimationEvent(skel::AnimationState*, skel::EventType type, skel::TrackEntry* entry, const skel::Event* event) {
  if (type != skel::EventType::Event || !event || !event->data) return;
  CInstance* in = Skeleton_ActiveInstance();
  if (!in) return;
  const char* text = event->hasString ? event->stringValue.c_str() : event->data->stringValue.c_str();
  const DsMapPair pairs[] = {{"name", 0, event->data->name.c_str()},
                             {"track", static_cast<double>(entry ? entry->trackIndex : 0), nullptr},
                             {"integer", static_cast<double>(event->intValue), nullptr},
                             {"float", static_cast<double>(event->floatValue), nullptr},
                             {"string", 0, text}};
  const int32_t map = DsMap_CreateFromPairList(pairs, 5);
  g_EventData = map;
  Event_Perform(in, in, 7, kAnimationEvent);
  {
    DsMutexLock lock;
    if (map >= 0 && DsMap_Get(map)) DsMap_DestroyIndex(map);
  }
  g_EventData = -1;
}

}  // namespace

float CSkeletonInstance::FrameRate() {
  return Data_NewFormat() ? static_cast<float>(GameSpeed_GetFPS()) : RoomSpeed();
}

CInstance* Skeleton_ActiveInstance() {
  return Sprite_CurrentDrawInstance ? Sprite_CurrentDrawInstance : Skeleton_CurrentInstance;
}

// ---------------------------------------------------------------------------------------
// Skin objects

CSkeletonSkin::CSkeletonSkin(std::unique_ptr<skel::Skin> s) : KXObjectBase(0, RVK_UNSET), skin(std::move(s)) {
  KXObjectBase_Register(this, OBJECT_KIND_SKELETON_SKIN);
}

void CSkeletonSkin::PreFree() {
  KXObjectBase::PreFree();
  if (ownsSkin) skin.reset();
}

void CSkeletonSkin::Free(bool keepSmallMap) {
  PreFree();
  ClearVariables(keepSmallMap, nullptr);
  delete this;
}

void CSkeletonSkin::FreeForGeneration(int32_t, GCDeferredList* deferred) {
  ClearVariables(false, deferred);
  delete this;
}

// ---------------------------------------------------------------------------------------
// Life cycle

CSkeletonInstance::CSkeletonInstance(const CSkeletonSprite* sprite) {
  if (sprite && sprite->Data()) Init(sprite->Data());
}

CSkeletonInstance::~CSkeletonInstance() {
  ReleaseSkinObject();
  state_.reset();
  stateData_.reset();
  bounds_.reset();
  skeleton_.reset();
  for (Custom& c : custom_) DisposeCustom(c);
  custom_.clear();
}

void CSkeletonInstance::Init(skel::SkeletonData* data) {
  data_ = data;
  skeleton_ = std::make_unique<skel::Skeleton>(data);
  stateData_ = std::make_unique<skel::AnimationStateData>(data);
  state_ = std::make_unique<skel::AnimationState>(stateData_.get());
  state_->userData = this;
  state_->listener = OnAnimationEvent;
  if (!data->animations.empty()) SetAnimation(nullptr, true, nullptr);
  SetSkinByName(nullptr);
  bounds_ = std::make_unique<skel::SkeletonBounds>();
}

void CSkeletonInstance::CopyFrom(const CSkeletonInstance& s) {
  if (!s.data_) return;
  Init(s.data_);
  if (s.state_ && s.state_->TrackCount() > 0) {
    const skel::TrackEntry* e = s.state_->GetCurrent(0);
    if (e && e->animation && data_->FindAnimation(e->animation->name) == e->animation) {
      const std::string name = e->animation->name;
      SetAnimationExt(name.c_str(), 0, true, nullptr);
    }
  }
  if (s.skinObject_) {
    if (s.skinObject_->skin.get() != skeleton_->skin) SetSkin(s.skinObject_);
  } else {
    std::string name;
    if (s.skeleton_ && s.skeleton_->skin) name = s.skeleton_->skin->name;
    if (!(skeleton_->skin && skeleton_->skin->name == name)) {
      if (skeleton_->SetSkinByName(name)) skeleton_->SetSlotsToSetupPose();
    }
  }
  for (const Custom& c : s.custom_) {
    const skel::RegionAttachment& a = *c.attachment;
    const auto* t = a.region && a.region->page ? static_cast<const SkeletonPageTexture*>(a.region->page->rendererObject)
                                                : nullptr;
    skel::Color colour = a.color;
    AddRegionAttachment(a.name.c_str(), a.region ? a.region->page->name.c_str() : a.name.c_str(),
                        t ? t->textureId : -1, static_cast<int32_t>(a.width), static_cast<int32_t>(a.height),
                        a.region ? a.region->u : 0, a.region ? a.region->v : 0, a.region ? a.region->u2 : 1,
                        a.region ? a.region->v2 : 1, a.x, a.y, a.scaleX, a.scaleY, a.rotation, colour, true);
  }
  if (s.skeleton_)
    for (size_t i = 0; i < data_->slots.size() && i < s.skeleton_->slots.size(); ++i) {
      const skel::Attachment* shown = s.skeleton_->slots[i]->attachment;
      if (shown) SetSlotAttachment(data_->slots[i]->name.c_str(), shown->name.c_str(), false);
    }
  if (s.stateData_) stateData_->mixes = s.stateData_->mixes;
  drawCollision = s.drawCollision;
  if (s.skeleton_) {
    skeleton_->x = -s.skeleton_->x;
    const skel::Bone* root = s.skeleton_->RootBone();
    UpdatePose(s.lastFrame_, s.skeleton_->x, s.skeleton_->y, root ? root->scaleX : 1, root ? root->scaleY : 1,
               s.lastAngle_, nullptr, nullptr);
  }
  direction_ = 0;
  dirty = false;
}

// ---------------------------------------------------------------------------------------
// Pose

void CSkeletonInstance::UpdatePose(float f, float x, float y, float sx, float sy, float a, CInstance* in,
                                   CSprite* sprite) {
  if (!skeleton_) return;
  if (!sprite && in) sprite = Sprite_Get(in->spriteIndex);
  UpdatePoseWithCount(f, x, y, sx, sy, a, in, GetTrackFrameCount(sprite, 0));
}

void CSkeletonInstance::UpdatePoseWithCount(float f, float x, float y, float sx, float sy, float a, CInstance* in,
                                            float n) {
  if (!skeleton_) return;
  const float g = ((sx < 0) != (sy < 0)) ? -a : a;
  const bool same = !dirty && f == lastFrame_ && x == skeleton_->x && y == skeleton_->y && sx == skeleton_->scaleX &&
                    sy == skeleton_->scaleY && g == lastAngle_;
  if (same && !in) return;
  if (!same) {
    if (n > 0) {
      float w = Wrap(f, n), o = Wrap(lastFrame_, n);
      if (dirty || o != w) {
        int32_t d = w > o ? 1 : (w < o ? -1 : 0);
        if (!(std::fabs(w - o) < n * 0.5f)) d = 0;
        if (direction_ == 1 && o > w) w += n;
        else if (direction_ == -1 && w > o) o += n;
        if (o - w >= n - 1) w += n;
        direction_ = d;
        const float duration = current_ ? current_->duration : 0;
        state_->Update((w - o) / n * duration);
      }
    } else if (dirty) {
      state_->Update(1.0f);
    }
    state_->Apply(*skeleton_);
    lastFrame_ = f;
    skeleton_->x = x;
    skeleton_->y = y;
    skeleton_->scaleX = sx;
    skeleton_->scaleY = sy;
    lastAngle_ = g;
    dirty = false;
  }
  if (in) Event_Perform(in, in, 7, kAnimationUpdate);
  Pose(g);
}

void CSkeletonInstance::Pose(float g) {
  skel::Bone* root = skeleton_->RootBone();
  if (!root) return;
  const float rotation = root->rotation, rsx = root->scaleX, rsy = root->scaleY;
  const float ssx = skeleton_->scaleX, ssy = skeleton_->scaleY;
  root->rotation += g;
  if (ssx >= 0) {
    root->scaleX *= ssx;
    skeleton_->scaleX = 1;
  } else {
    root->scaleX *= -ssx;
    skeleton_->scaleX = -1;
  }
  if (ssy >= 0) {
    root->scaleY *= ssy;
    skeleton_->scaleY = 1;
  } else {
    root->scaleY *= -ssy;
    skeleton_->scaleY = -1;
  }
  skel::SetYDown(true);
  skeleton_->UpdateWorldTransform();
  if (bounds_) bounds_->Update(*skeleton_, true);
  everPosed_ = true;
  root->rotation = rotation;
  root->scaleX = rsx;
  root->scaleY = rsy;
  skeleton_->scaleX = ssx;
  skeleton_->scaleY = ssy;
}

// ---------------------------------------------------------------------------------------
// Tracks

const skel::Animation* CSkeletonInstance::FindAnimation(const char* name) const {
  return data_ && name ? data_->FindAnimation(name) : nullptr;
}

bool CSkeletonInstance::SetAnimation(const char* name, bool loop, CInstance* in) {
  if (!name && (!data_ || data_->animations.empty())) return false;
  return SetAnimationExt(name, 0, loop, in);
}

bool CSkeletonInstance::SetAnimationExt(const char* name, int32_t t, bool loop, CInstance* in) {
  if (!data_ || !state_ || t < 0) return false;
  const skel::Animation* anim = name ? data_->FindAnimation(name)
                                     : (t == 0 && !data_->animations.empty() ? data_->animations[0].get() : nullptr);
  if (!anim) return false;
  const skel::TrackEntry* cur = state_->GetCurrent(t);
  if (cur && cur->animation && stateData_->GetMix(cur->animation, anim) == 0) {
    state_->SetEmptyAnimation(t, 0);
    if (in && in->imageSpeed == 0) state_->Update(0.001f);
  }
  skel::TrackEntry* e = state_->SetAnimation(t, anim, loop);
  if (t != 0) return false;
  current_ = anim;
  if (!e || e->mixDuration == 0) {
    lastFrame_ = 0;
    dirty = true;
    return false;
  }
  return true;
}

void CSkeletonInstance::ClearTrack(int32_t t) {
  if (state_ && t >= 0 && t < state_->TrackCount()) state_->ClearTrack(t);
}

void CSkeletonInstance::SetMix(const char* from, const char* to, float duration) {
  if (stateData_ && from && to) stateData_->SetMixByName(from, to, duration);
}

std::string CSkeletonInstance::GetTrackAnimationName(int32_t t) const {
  const skel::TrackEntry* e = state_ ? state_->GetCurrent(t) : nullptr;
  return e && e->animation && e->animation != skel::EmptyAnimation() ? e->animation->name : std::string();
}

bool CSkeletonInstance::IsTrackFinished(int32_t t) const {
  const skel::TrackEntry* e = state_ ? state_->GetCurrent(t) : nullptr;
  return e && e->animation && !e->loop && e->trackTime >= e->animation->duration;
}

bool CSkeletonInstance::IsTrackLooping(int32_t t) const {
  const skel::TrackEntry* e = state_ ? state_->GetCurrent(t) : nullptr;
  return e && e->loop;
}

float CSkeletonInstance::GetTrackFrameCount(const CSprite* sprite, int32_t t) const {
  const skel::TrackEntry* e = state_ ? state_->GetCurrent(t) : nullptr;
  if (!e || !e->animation) return 0;
  return FrameRateFor(sprite) * e->animation->duration;
}

float CSkeletonInstance::GetTrackFrame(int32_t t) const {
  const skel::TrackEntry* e = state_ ? state_->GetCurrent(t) : nullptr;
  if (!e || !e->animation) return 0;
  const auto f = static_cast<float>(static_cast<int32_t>(FrameRate()));
  if (f <= 0) return 0;
  return Wrap(f * e->trackTime, f * e->animation->duration);
}

void CSkeletonInstance::SetTrackFrame(int32_t t, float frame) {
  skel::TrackEntry* e = state_ ? state_->GetCurrent(t) : nullptr;
  if (!e || !e->animation) return;
  const auto f = static_cast<float>(static_cast<int32_t>(FrameRate()));
  if (f <= 0) return;
  e->trackTime = Wrap(frame, f * e->animation->duration) / f;
  dirty = true;
}

double CSkeletonInstance::GetAnimationDuration(const char* name) const {
  const skel::Animation* a = FindAnimation(name);
  if (!a) {
    g_DebugConsole->Output("WARNING: Could not find animation \"%s\"\n", name ? name : "");
    return 0;
  }
  return a->duration;
}

int32_t CSkeletonInstance::GetAnimationFrames(const char* name) const {
  const skel::Animation* a = FindAnimation(name);
  if (!a) {
    g_DebugConsole->Output("WARNING: Could not find animation \"%s\"\n", name ? name : "");
    return 0;
  }
  return static_cast<int32_t>(static_cast<float>(static_cast<int32_t>(FrameRate())) * a->duration + 0.5f);
}

std::vector<float> CSkeletonInstance::GetEventFrames(const char* animation, const char* event) const {
  std::vector<float> frames;
  const skel::Animation* a = FindAnimation(animation);
  const char* an = animation ? animation : "";
  if (!a) {
    g_DebugConsole->Output("WARNING: Could not find animation \"%s\"\n", an);
    return frames;
  }
  if (a->timelines.empty()) {
    g_DebugConsole->Output("WARNING: Animation \"%s\" has no timelines\n", an);
    return frames;
  }
  const auto* keys = a->EventKeys();
  if (!keys) {
    g_DebugConsole->Output("WARNING: Could not find any events in animation \"%s\"\n", an);
    return frames;
  }
  const float f = FrameRate();
  for (const auto& k : *keys)
    if (event && k.event->data->name == event) frames.push_back(f * k.time);
  if (frames.empty())
    g_DebugConsole->Output("WARNING: Could not find event with name \"%s\" in animation \"%s\"\n", event ? event : "",
                           an);
  return frames;
}

// ---------------------------------------------------------------------------------------
// Skins

CSkeletonSkin* CSkeletonInstance::CreateSkin(const char* name, const std::vector<std::string>& names) {
  auto skin = std::make_unique<skel::Skin>(name ? name : "");
  for (const std::string& n : names) {
    const skel::Skin* s = data_ ? data_->FindSkin(n) : nullptr;
    if (s) skin->AddSkin(*s);
    else g_DebugConsole->Output("Skin %s not found in skeleton\n", n.c_str());
  }
  return new CSkeletonSkin(std::move(skin));
}

void CSkeletonInstance::ReleaseSkinObject() {
  if (!skinObject_) return;
  if (skeleton_) skeleton_->SetSkin(nullptr);
  if (--skinObject_->wearers == 0) GC_RemoveRootObject(skinObject_);
  skinObject_ = nullptr;
}

void CSkeletonInstance::SetSkin(CSkeletonSkin* o) {
  if (!o || !skeleton_ || o->skin.get() == skeleton_->skin) return;
  ReleaseSkinObject();
  skinObject_ = o;
  if (o->wearers++ == 0) GC_AddRootObject(o);
  skeleton_->SetSkin(o->skin.get());
  skeleton_->SetSlotsToSetupPose();
}

void CSkeletonInstance::SetSkinByName(const char* name) {
  ReleaseSkinObject();
  if (!skeleton_ || !data_) return;
  std::string n;
  if (name) n = name;
  else if (data_->defaultSkin) n = data_->defaultSkin->name;
  else return;
  if (skeleton_->skin && skeleton_->skin->name == n) return;
  skeleton_->SetSkinByName(n);
  skeleton_->SetSlotsToSetupPose();
}

std::string CSkeletonInstance::GetSkinName() const {
  return skeleton_ && skeleton_->skin ? skeleton_->skin->name : std::string();
}

// ---------------------------------------------------------------------------------------
// Custom attachments

void CSkeletonInstance::CreateAttachmentFromSprite(const char* name, CSprite* sprite, int32_t frame, float originX,
                                                   float originY, float xscale, float yscale, float angle,
                                                   uint32_t colour, float alpha, bool replace) {
  if (!sprite) return;
  if (!sprite->pageEntries || sprite->frameCount <= 0) {
    g_DebugConsole->Output("ERROR: Sprite '%s' is not valid for use as an attachment\n", sprite->name);
    return;
  }
  const TPageEntry* entry = sprite->GetFramePageEntry(frame % sprite->frameCount);
  if (!entry) {
    g_DebugConsole->Output("ERROR: Sprite '%s' is not valid for use as an attachment\n", sprite->name);
    return;
  }
  TPageEntry e;
  std::memcpy(&e, entry, sizeof e);
  const CTexture* t = GR_Texture_GetRecord(e.tp);
  const float tu = t ? t->texelWidth : 0, tv = t ? t->texelHeight : 0;
  if (e.w != e.cropWidth || e.h != e.cropHeight)
    g_DebugConsole->Output("WARNING: Sprite '%s' is cropped, sprites used by Spine must be uncropped\n", sprite->name);
  skel::Color c{static_cast<float>(colour & 0xFF) / 255.0f, static_cast<float>((colour >> 8) & 0xFF) / 255.0f,
                static_cast<float>((colour >> 16) & 0xFF) / 255.0f, alpha};
  AddRegionAttachment(name, sprite->name, e.tp, e.w, e.h, e.x * tu, e.y * tv, (e.x + e.w) * tu, (e.y + e.h) * tv,
                      originX - e.xOffset, originY - e.yOffset, xscale, yscale, angle, c, replace);
}

void CSkeletonInstance::AddRegionAttachment(const char* name, const char* pageName, int32_t texture, int32_t width,
                                            int32_t height, float u, float v, float u2, float v2, float x, float y,
                                            float xscale, float yscale, float angle, const skel::Color& colour,
                                            bool replace) {
  if (!name || !skeleton_) return;
  int32_t at = -1;
  for (size_t i = 0; i < custom_.size(); ++i)
    if (custom_[i].attachment->name == name) at = static_cast<int32_t>(i);
  if (at >= 0 && !replace) {
    Error_Raise("Custom attachment with name '%s' already exists", name);
    return;
  }
  Custom c;
  c.atlas = std::make_unique<skel::Atlas>();
  auto page = std::make_unique<skel::AtlasPage>();
  page->name = pageName ? pageName : "";
  page->rendererObject = new SkeletonPageTexture{nullptr, texture, true};
  if (const CTexture* t = GR_Texture_GetRecord(texture)) {
    page->width = t->width;
    page->height = t->height;
  }
  skel::AtlasPage* p = c.atlas->AddPage(std::move(page));
  auto region = std::make_unique<skel::AtlasRegion>();
  region->name = name;
  region->page = p;
  region->u = u;
  region->v = v;
  region->u2 = u2;
  region->v2 = v2;
  region->width = region->originalWidth = width;
  region->height = region->originalHeight = height;
  skel::AtlasRegion* r = c.atlas->AddRegion(std::move(region));
  c.attachment = std::make_shared<skel::RegionAttachment>(name);
  c.attachment->path = name;
  c.attachment->SetRegion(r);
  c.attachment->width = static_cast<float>(width);
  c.attachment->height = static_cast<float>(height);
  c.attachment->x = x;
  c.attachment->y = y;
  c.attachment->scaleX = xscale;
  c.attachment->scaleY = yscale;
  c.attachment->rotation = angle;
  c.attachment->color = colour;
  c.attachment->UpdateOffset();
  if (at >= 0) {
    ReplaceAttachmentInSlots(custom_[static_cast<size_t>(at)].attachment.get(), c.attachment.get());
    DisposeCustom(custom_[static_cast<size_t>(at)]);
    custom_[static_cast<size_t>(at)] = std::move(c);
  } else {
    custom_.push_back(std::move(c));
  }
}

void CSkeletonInstance::DisposeCustom(Custom& c) {
  if (!c.atlas) return;
  for (auto& p : c.atlas->pages) {
    delete static_cast<SkeletonPageTexture*>(p->rendererObject);  // borrowed: the texture stays
    p->rendererObject = nullptr;
  }
  c.atlas.reset();
  c.attachment.reset();
}

bool CSkeletonInstance::DestroyAttachment(const char* name) {
  if (!name) return false;
  for (size_t i = 0; i < custom_.size(); ++i) {
    if (custom_[i].attachment->name != name) continue;
    ReplaceAttachmentInSlots(custom_[i].attachment.get(), nullptr);
    DisposeCustom(custom_[i]);
    custom_.erase(custom_.begin() + static_cast<std::ptrdiff_t>(i));
    return true;
  }
  return false;
}

const char* CSkeletonInstance::FindAttachment(const char* slot, const char* name, bool customOnly) const {
  if (!name) return nullptr;
  if (!customOnly && data_) {
    const int32_t index = skeleton_ && slot ? skeleton_->FindSlotIndex(slot) : -1;
    for (const auto& s : data_->skins)
      if (s->GetAttachment(index, name)) return name;
  }
  for (const Custom& c : custom_)
    if (c.attachment->name == name) return name;
  return nullptr;
}

void CSkeletonInstance::SetSlotAttachment(const char* slot, const char* name, bool customOnly) {
  if (!skeleton_) {
    g_DebugConsole->Output("Skeleton instance invalid - attempting to set attachment \"%s\" on slot \"%s\"\n",
                           name ? name : "", slot ? slot : "");
    return;
  }
  if (!skeleton_->skin) {
    g_DebugConsole->Output("Skeleton instance has no skin set so cannot set attachment \"%s\" on slot \"%s\"\n",
                           name ? name : "", slot ? slot : "");
    return;
  }
  const int32_t index = slot ? skeleton_->FindSlotIndex(slot) : -1;
  if (index < 0) return;
  skel::Slot& s = *skeleton_->slots[static_cast<size_t>(index)];
  if (!name) {
    s.attachment = nullptr;
    return;
  }
  if (!customOnly) {
    if (skel::Attachment* a = skeleton_->skin->GetAttachment(index, name)) {
      s.attachment = a;
      return;
    }
    for (const auto& k : data_->skins) {
      if (k.get() == skeleton_->skin) continue;
      if (skel::Attachment* a = k->GetAttachment(index, name)) {
        s.attachment = a;
        return;
      }
    }
  }
  for (const Custom& c : custom_)
    if (c.attachment->name == name) {
      s.attachment = c.attachment.get();
      return;
    }
}

std::string CSkeletonInstance::GetSlotAttachmentName(const char* slot) const {
  const skel::Slot* s = skeleton_ && slot ? skeleton_->FindSlot(slot) : nullptr;
  return s && s->attachment ? s->attachment->name : std::string();
}

void CSkeletonInstance::ReplaceAttachmentInSlots(skel::Attachment* old, skel::Attachment* replacement) {
  if (!skeleton_) return;
  for (auto& s : skeleton_->slots)
    if (s->attachment == old) s->attachment = replacement;
}

// ---------------------------------------------------------------------------------------
// Bones

namespace {

void AddNumber(CDS_Map* m, const char* key, double v) { m->AddKeyValue(key, v, nullptr); }

bool ReadNumber(CDS_Map* m, const char* key, float* out) {
  RValue k;
  RValueInitString(&k, key);
  DsMapEntry* e = m->FindEntry(&k);
  RValueFree(&k);
  if (!e) return false;
  *out = static_cast<float>(RValueToReal(&e->value));
  return true;
}

}  // namespace

bool CSkeletonInstance::GetBoneData(const char* bone, int32_t map) const {
  const skel::Bone* b = skeleton_ && bone ? skeleton_->FindBone(bone) : nullptr;
  if (!b) return false;
  DsMutexLock lock;
  CDS_Map* m = DsMap_Get(map);
  if (!m) return false;
  m->Clear();
  const skel::BoneData& d = *b->data;
  AddNumber(m, "length", d.length);
  AddNumber(m, "x", d.x);
  AddNumber(m, "y", d.y);
  AddNumber(m, "angle", d.rotation);
  AddNumber(m, "xscale", d.scaleX);
  AddNumber(m, "yscale", d.scaleY);
  m->AddKeyValue("parent", 0, d.parent ? d.parent->name.c_str() : "");
  return true;
}

bool CSkeletonInstance::GetBoneState(const char* bone, int32_t map) const {
  const skel::Bone* b = skeleton_ && bone ? skeleton_->FindBone(bone) : nullptr;
  if (!b) return false;
  DsMutexLock lock;
  CDS_Map* m = DsMap_Get(map);
  if (!m) return false;
  m->Clear();
  AddNumber(m, "x", b->x);
  AddNumber(m, "y", b->y);
  AddNumber(m, "angle", b->rotation);
  AddNumber(m, "xscale", b->scaleX);
  AddNumber(m, "yscale", b->scaleY);
  AddNumber(m, "worldX", b->worldX);
  AddNumber(m, "worldY", b->worldY);
  AddNumber(m, "worldAngleX", b->WorldRotationX());
  AddNumber(m, "worldAngleY", b->WorldRotationY());
  AddNumber(m, "worldScaleX", b->WorldScaleX());
  AddNumber(m, "worldScaleY", b->WorldScaleY());
  AddNumber(m, "appliedAngle", b->appliedRotation);
  if (b->parent) m->AddKeyValue("parent", 0, b->parent->data->name.c_str());
  return true;
}

bool CSkeletonInstance::SetBoneData(const char* bone, int32_t map) {
  skel::Bone* b = skeleton_ && bone ? skeleton_->FindBone(bone) : nullptr;
  if (!b) return false;
  DsMutexLock lock;
  CDS_Map* m = DsMap_Get(map);
  if (!m) return false;
  skel::BoneData& d = *b->data;
  ReadNumber(m, "length", &d.length);
  ReadNumber(m, "x", &d.x);
  ReadNumber(m, "y", &d.y);
  ReadNumber(m, "angle", &d.rotation);
  ReadNumber(m, "xscale", &d.scaleX);
  ReadNumber(m, "yscale", &d.scaleY);
  return true;
}

bool CSkeletonInstance::SetBoneState(const char* bone, int32_t map) {
  skel::Bone* b = skeleton_ && bone ? skeleton_->FindBone(bone) : nullptr;
  if (!b) return false;
  DsMutexLock lock;
  CDS_Map* m = DsMap_Get(map);
  if (!m) return false;
  ReadNumber(m, "angle", &b->rotation);
  ReadNumber(m, "xscale", &b->scaleX);
  ReadNumber(m, "yscale", &b->scaleY);
  float wx = b->worldX, wy = b->worldY;
  ReadNumber(m, "worldX", &wx);
  ReadNumber(m, "worldY", &wy);
  if (std::fabs(wx - b->worldX) < 0.01f && std::fabs(wy - b->worldY) < 0.01f) {
    ReadNumber(m, "x", &b->x);
    ReadNumber(m, "y", &b->y);
  } else {
    const skel::Bone* by = b->parent ? b->parent : b;
    by->WorldToLocal(wx, wy, &b->x, &b->y);
  }
  return true;
}

// ---------------------------------------------------------------------------------------
// Slots

void CSkeletonInstance::SetSlotColour(const char* slot, uint32_t colour) {
  skel::Slot* s = skeleton_ && slot ? skeleton_->FindSlot(slot) : nullptr;
  if (!s) return;
  s->color.r = static_cast<float>(colour & 0xFF) / 255.0f;
  s->color.g = static_cast<float>((colour >> 8) & 0xFF) / 255.0f;
  s->color.b = static_cast<float>((colour >> 16) & 0xFF) / 255.0f;
}

void CSkeletonInstance::SetSlotAlpha(const char* slot, float alpha) {
  skel::Slot* s = skeleton_ && slot ? skeleton_->FindSlot(slot) : nullptr;
  if (s) s->color.a = alpha;
}

uint32_t CSkeletonInstance::GetSlotColour(const char* slot) const {
  const skel::Slot* s = skeleton_ && slot ? skeleton_->FindSlot(slot) : nullptr;
  if (!s) return 0xFFFFFFFFu;
  auto byte = [](float c) { return static_cast<uint32_t>(std::clamp(c, 0.0f, 1.0f) * 255.0f); };
  return 0xFF000000u + byte(s->color.b) * 65536u + byte(s->color.g) * 256u + byte(s->color.r);
}

float CSkeletonInstance::GetSlotAlpha(const char* slot) const {
  const skel::Slot* s = skeleton_ && slot ? skeleton_->FindSlot(slot) : nullptr;
  return s ? s->color.a : 1.0f;
}

void CSkeletonInstance::ListSlotData(int32_t list) const {
  if (!skeleton_ || !DsList_Find(list)) return;
  for (const auto& s : skeleton_->slots) {
    const DsMapPair pairs[] = {{"name", 0, s->data->name.c_str()},
                               {"bone", 0, s->bone->data->name.c_str()},
                               {"attachment", 0, s->attachment ? s->attachment->name.c_str() : "(none)"}};
    DsList_AddMapIndex(list, DsMap_CreateFromPairList(pairs, 3));
  }
}
