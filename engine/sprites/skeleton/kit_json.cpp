// The editor's JSON export read into skeleton data. Everything is checked as it is read
// (names resolve, indices stay in range, keys come in time order); anything the kit cannot
// play refuses the whole text with a reason, so no half-read skeleton is ever returned.
#include <json-c/json.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include "engine/io/json.h"
#include "engine/sprites/skeleton/kit_animation.h"

namespace skel {

namespace {

struct Refused {
  std::string why;
};

[[noreturn]] void Refuse(const std::string& why) { throw Refused{why}; }

json_object* Member(json_object* o, const char* key) {
  json_object* v = nullptr;
  return o && json_object_is_type(o, json_type_object) && json_object_object_get_ex(o, key, &v) ? v : nullptr;
}

bool IsNumber(json_object* v) { return json_object_is_type(v, json_type_double) || json_object_is_type(v, json_type_int); }

float Number(json_object* o, const char* key, float fallback) {
  json_object* v = Member(o, key);
  if (!v || json_object_is_type(v, json_type_null)) return fallback;
  if (!IsNumber(v)) Refuse(std::string("\"") + key + "\" is not a number");
  const double d = json_object_get_double(v);
  if (!std::isfinite(d) || std::fabs(d) > 1e30) Refuse(std::string("\"") + key + "\" is out of range");
  return static_cast<float>(d);
}

int32_t Int(json_object* o, const char* key, int32_t fallback) {
  const float f = Number(o, key, static_cast<float>(fallback));
  if (f < -2147483520.0f || f > 2147483520.0f) Refuse(std::string("\"") + key + "\" is out of range");
  return static_cast<int32_t>(f);
}

std::string Text(json_object* o, const char* key, const std::string& fallback, bool* present = nullptr) {
  json_object* v = Member(o, key);
  if (present) *present = v && !json_object_is_type(v, json_type_null);
  if (!v || json_object_is_type(v, json_type_null)) return fallback;
  if (!json_object_is_type(v, json_type_string)) Refuse(std::string("\"") + key + "\" is not a text");
  return std::string(json_object_get_string(v), static_cast<size_t>(json_object_get_string_len(v)));
}

std::string RequireText(json_object* o, const char* key) {
  bool present = false;
  std::string s = Text(o, key, "", &present);
  if (!present) Refuse(std::string("missing \"") + key + "\"");
  return s;
}

json_object* Array(json_object* o, const char* key) {
  json_object* v = Member(o, key);
  if (!v || json_object_is_type(v, json_type_null)) return nullptr;
  if (!json_object_is_type(v, json_type_array)) Refuse(std::string("\"") + key + "\" is not an array");
  return v;
}

json_object* Object(json_object* o, const char* key) {
  json_object* v = Member(o, key);
  if (!v || json_object_is_type(v, json_type_null)) return nullptr;
  if (!json_object_is_type(v, json_type_object)) Refuse(std::string("\"") + key + "\" is not an object");
  return v;
}

size_t Length(json_object* a) { return a ? json_object_array_length(a) : 0; }
json_object* At(json_object* a, size_t i) { return json_object_array_get_idx(a, i); }

// Empty or absent; a present list of constraints is refused.
void RefuseNonEmpty(json_object* root, const char* key, const char* what) {
  json_object* v = Member(root, key);
  if (!v || json_object_is_type(v, json_type_null)) return;
  if ((json_object_is_type(v, json_type_array) && json_object_array_length(v) == 0) ||
      (json_object_is_type(v, json_type_object) && json_object_object_length(v) == 0))
    return;
  Refuse(std::string(what) + " are not read");
}

uint8_t HexByte(const std::string& s, size_t at) {
  auto nib = [&](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    Refuse("a colour is hexadecimal");
  };
  return static_cast<uint8_t>(nib(s[at]) * 16 + nib(s[at + 1]));
}

// "rrggbbaa" (alpha optional when allowed).
Color ParseColor(const std::string& s, bool withAlpha) {
  if (s.size() != (withAlpha ? 8u : 6u) && !(withAlpha && s.size() == 6)) Refuse("a colour is rrggbb or rrggbbaa");
  Color c;
  c.r = HexByte(s, 0) / 255.0f;
  c.g = HexByte(s, 2) / 255.0f;
  c.b = HexByte(s, 4) / 255.0f;
  c.a = s.size() == 8 ? HexByte(s, 6) / 255.0f : 1.0f;
  return c;
}

std::vector<float> Floats(json_object* a, const char* what) {
  std::vector<float> out;
  for (size_t i = 0; i < Length(a); ++i) {
    json_object* v = At(a, i);
    if (!IsNumber(v)) Refuse(std::string(what) + " holds a value that is not a number");
    const double d = json_object_get_double(v);
    if (!std::isfinite(d) || std::fabs(d) > 1e30) Refuse(std::string(what) + " holds a number out of range");
    out.push_back(static_cast<float>(d));
  }
  return out;
}

Curve ReadCurve(json_object* key) {
  Curve c;
  json_object* v = Member(key, "curve");
  if (!v || json_object_is_type(v, json_type_null)) return c;
  if (json_object_is_type(v, json_type_string)) {
    const std::string s = json_object_get_string(v);
    if (s == "stepped") c.kind = Curve::Stepped;
    else if (s != "linear") Refuse("unknown curve");
    return c;
  }
  float p[4];
  if (json_object_is_type(v, json_type_array)) {
    std::vector<float> f = Floats(v, "a curve");
    if (f.size() != 4) Refuse("a curve has four numbers");
    std::copy(f.begin(), f.end(), p);
  } else if (IsNumber(v)) {
    p[0] = Number(key, "curve", 0);
    p[1] = Number(key, "c2", 0);
    p[2] = Number(key, "c3", 1);
    p[3] = Number(key, "c4", 1);
  } else {
    Refuse("unknown curve");
  }
  c.kind = Curve::Bezier;
  c.cx1 = std::clamp(p[0], 0.0f, 1.0f);
  c.cy1 = p[1];
  c.cx2 = std::clamp(p[2], 0.0f, 1.0f);
  c.cy2 = p[3];
  return c;
}

class Reader {
 public:
  Reader(Atlas* atlas, SkeletonData* data) : atlas_(atlas), data_(data) {}

  void Read(json_object* root) {
    if (!json_object_is_type(root, json_type_object)) Refuse("the text is no JSON object");
    if (json_object* s = Object(root, "skeleton")) {
      data_->x = Number(s, "x", 0);
      data_->y = Number(s, "y", 0);
      data_->width = Number(s, "width", 0);
      data_->height = Number(s, "height", 0);
    }
    ReadBones(Array(root, "bones"));
    ReadSlots(Array(root, "slots"));
    RefuseNonEmpty(root, "ik", "IK constraints");
    RefuseNonEmpty(root, "transform", "transform constraints");
    RefuseNonEmpty(root, "path", "path constraints");
    ReadSkins(Member(root, "skins"));
    ReadEvents(Object(root, "events"));
    if (json_object* anims = Object(root, "animations")) {
      json_object_object_foreach(anims, name, anim) ReadAnimation(name, anim);
    }
    // Clipping ends resolve once every slot is known.
    for (auto& [clip, end] : clipEnds_) {
      clip->endSlot = data_->FindSlot(end);
      if (!clip->endSlot) Refuse("clipping end slot not found: " + end);
    }
  }

 private:
  void ReadBones(json_object* bones) {
    if (Length(bones) == 0) Refuse("a skeleton has at least one bone");
    for (size_t i = 0; i < Length(bones); ++i) {
      json_object* b = At(bones, i);
      auto d = std::make_unique<BoneData>();
      d->index = static_cast<int32_t>(i);
      d->name = RequireText(b, "name");
      if (data_->FindBone(d->name)) Refuse("bone named twice: " + d->name);
      bool hasParent = false;
      const std::string parent = Text(b, "parent", "", &hasParent);
      if (hasParent) {
        d->parent = data_->FindBone(parent);
        if (!d->parent) Refuse("parent bone not found: " + parent);
      } else if (i != 0) {
        Refuse("only the first bone is a root: " + d->name);
      }
      d->length = Number(b, "length", 0);
      d->x = Number(b, "x", 0);
      d->y = Number(b, "y", 0);
      d->rotation = Number(b, "rotation", 0);
      d->scaleX = Number(b, "scaleX", 1);
      d->scaleY = Number(b, "scaleY", 1);
      d->shearX = Number(b, "shearX", 0);
      d->shearY = Number(b, "shearY", 0);
      if (Text(b, "transform", "normal") != "normal") Refuse("bone transform modes other than normal are not read");
      data_->bones.push_back(std::move(d));
    }
  }

  void ReadSlots(json_object* slots) {
    for (size_t i = 0; i < Length(slots); ++i) {
      json_object* s = At(slots, i);
      auto d = std::make_unique<SlotData>();
      d->index = static_cast<int32_t>(i);
      d->name = RequireText(s, "name");
      if (data_->FindSlot(d->name)) Refuse("slot named twice: " + d->name);
      const std::string bone = RequireText(s, "bone");
      d->boneData = data_->FindBone(bone);
      if (!d->boneData) Refuse("slot bone not found: " + bone);
      bool has = false;
      const std::string color = Text(s, "color", "", &has);
      if (has) d->color = ParseColor(color, true);
      const std::string dark = Text(s, "dark", "", &has);
      if (has) {
        d->hasDark = true;
        d->darkColor = ParseColor(dark, false);
      }
      d->attachmentName = Text(s, "attachment", "");
      const std::string blend = Text(s, "blend", "normal");
      if (blend == "normal") d->blendMode = BlendMode::Normal;
      else if (blend == "additive") d->blendMode = BlendMode::Additive;
      else if (blend == "multiply") d->blendMode = BlendMode::Multiply;
      else if (blend == "screen") d->blendMode = BlendMode::Screen;
      else Refuse("unknown blend mode: " + blend);
      data_->slots.push_back(std::move(d));
    }
  }

  void ReadSkins(json_object* skins) {
    if (!skins || json_object_is_type(skins, json_type_null)) return;
    if (json_object_is_type(skins, json_type_array)) {
      for (size_t i = 0; i < Length(skins); ++i) {
        json_object* s = At(skins, i);
        for (const char* k : {"bones", "ik", "transform", "path"}) RefuseNonEmpty(s, k, "skin bones and constraints");
        ReadSkin(RequireText(s, "name"), Object(s, "attachments"));
      }
    } else if (json_object_is_type(skins, json_type_object)) {
      json_object_object_foreach(skins, name, slots) {
        if (!json_object_is_type(slots, json_type_object)) Refuse("a skin is an object");
        ReadSkin(name, slots);
      }
    } else {
      Refuse("\"skins\" is neither an array nor an object");
    }
    data_->defaultSkin = data_->FindSkin("default");
    if (!data_->defaultSkin && !data_->skins.empty()) data_->defaultSkin = data_->skins[0].get();
  }

  void ReadSkin(const std::string& name, json_object* slots) {
    if (data_->FindSkin(name)) Refuse("skin named twice: " + name);
    auto skin = std::make_unique<Skin>(name);
    if (slots) {
      json_object_object_foreach(slots, slotName, attachments) {
        SlotData* slot = data_->FindSlot(slotName);
        if (!slot) Refuse(std::string("skin slot not found: ") + slotName);
        if (!json_object_is_type(attachments, json_type_object)) Refuse("a skin slot is an object");
        json_object_object_foreach(attachments, key, a) {
          if (!json_object_is_type(a, json_type_object)) Refuse("an attachment is an object");
          skin->SetAttachment(slot->index, key, ReadAttachment(a, key));
        }
      }
    }
    data_->skins.push_back(std::move(skin));
  }

  // Vertices of vertexCount points: plain x, y pairs, or weighted lists per point.
  void ReadVertices(json_object* a, VertexAttachment* v, int32_t vertexCount) {
    if (vertexCount < 0 || vertexCount > 65535) Refuse("vertex count out of range");
    std::vector<float> f = Floats(Array(a, "vertices"), "\"vertices\"");
    const auto plain = static_cast<size_t>(vertexCount) * 2;
    v->worldVerticesLength = vertexCount * 2;
    if (f.size() == plain) {
      v->vertices = std::move(f);
      return;
    }
    size_t at = 0;
    for (int32_t i = 0; i < vertexCount; ++i) {
      if (at >= f.size()) Refuse("weighted vertices end early");
      const float count = f[at++];
      if (count < 0 || count > static_cast<float>(data_->bones.size()) || count != std::floor(count))
        Refuse("a vertex's bone count is out of range");
      const auto n = static_cast<int32_t>(count);
      v->bones.push_back(n);
      for (int32_t k = 0; k < n; ++k) {
        if (f.size() - at < 4) Refuse("weighted vertices end early");
        const float bone = f[at];
        if (bone < 0 || bone >= static_cast<float>(data_->bones.size()) || bone != std::floor(bone))
          Refuse("a vertex names no bone");
        v->bones.push_back(static_cast<int32_t>(bone));
        v->vertices.push_back(f[at + 1]);
        v->vertices.push_back(f[at + 2]);
        v->vertices.push_back(f[at + 3]);
        at += 4;
      }
    }
    if (at != f.size()) Refuse("weighted vertices do not match the vertex count");
  }

  std::shared_ptr<Attachment> ReadAttachment(json_object* a, const std::string& key) {
    const std::string name = Text(a, "name", key);
    const std::string type = Text(a, "type", "region");
    if (type == "region") {
      auto r = std::make_shared<RegionAttachment>(name);
      r->path = Text(a, "path", name);
      r->x = Number(a, "x", 0);
      r->y = Number(a, "y", 0);
      r->scaleX = Number(a, "scaleX", 1);
      r->scaleY = Number(a, "scaleY", 1);
      r->rotation = Number(a, "rotation", 0);
      r->width = Number(a, "width", 32);
      r->height = Number(a, "height", 32);
      bool has = false;
      const std::string color = Text(a, "color", "", &has);
      if (has) r->color = ParseColor(color, true);
      AtlasRegion* region = atlas_ ? atlas_->FindRegion(r->path) : nullptr;
      if (!region) Refuse("region not found in the atlas: " + r->path);
      r->SetRegion(region);
      r->UpdateOffset();
      return r;
    }
    if (type == "mesh") {
      auto m = std::make_shared<MeshAttachment>(name);
      m->path = Text(a, "path", name);
      m->regionUVs = Floats(Array(a, "uvs"), "\"uvs\"");
      if (m->regionUVs.empty() || m->regionUVs.size() % 2 != 0) Refuse("a mesh has uv pairs");
      const auto vertexCount = static_cast<int32_t>(m->regionUVs.size() / 2);
      ReadVertices(a, m.get(), vertexCount);
      std::vector<float> tri = Floats(Array(a, "triangles"), "\"triangles\"");
      if (tri.size() % 3 != 0) Refuse("mesh triangles come in threes");
      for (float t : tri) {
        if (t < 0 || t >= static_cast<float>(vertexCount) || t != std::floor(t)) Refuse("a mesh triangle names no vertex");
        m->triangles.push_back(static_cast<uint16_t>(t));
      }
      m->hullLength = Int(a, "hull", 0) * 2;
      m->width = Number(a, "width", 0);
      m->height = Number(a, "height", 0);
      bool has = false;
      const std::string color = Text(a, "color", "", &has);
      if (has) m->color = ParseColor(color, true);
      AtlasRegion* region = atlas_ ? atlas_->FindRegion(m->path) : nullptr;
      if (!region) Refuse("region not found in the atlas: " + m->path);
      m->SetRegion(region);
      return m;
    }
    if (type == "boundingbox") {
      auto b = std::make_shared<BoundingBoxAttachment>(name);
      ReadVertices(a, b.get(), Int(a, "vertexCount", 0));
      return b;
    }
    if (type == "clipping") {
      auto c = std::make_shared<ClippingAttachment>(name);
      ReadVertices(a, c.get(), Int(a, "vertexCount", 0));
      if (!c->bones.empty()) Refuse("weighted clipping polygons are not read");
      if (!Convex(c->vertices)) Refuse("clipping polygons must be convex");
      bool has = false;
      const std::string end = Text(a, "end", "", &has);
      if (has) clipEnds_.emplace_back(c.get(), end);
      return c;
    }
    Refuse("attachments of type \"" + type + "\" are not read");
  }

  static bool Convex(const std::vector<float>& p) {
    const size_t n = p.size() / 2;
    if (n < 3) return false;
    int sign = 0;
    for (size_t i = 0; i < n; ++i) {
      const size_t j = (i + 1) % n, k = (i + 2) % n;
      const float cross = (p[2 * j] - p[2 * i]) * (p[2 * k + 1] - p[2 * j + 1]) -
                          (p[2 * j + 1] - p[2 * i + 1]) * (p[2 * k] - p[2 * j]);
      if (cross == 0) continue;
      const int s = cross > 0 ? 1 : -1;
      if (sign != 0 && s != sign) return false;
      sign = s;
    }
    return sign != 0;
  }

  void ReadEvents(json_object* events) {
    if (!events) return;
    json_object_object_foreach(events, name, e) {
      if (!json_object_is_type(e, json_type_object)) Refuse("an event is an object");
      auto d = std::make_unique<EventData>();
      d->name = name;
      d->intValue = Int(e, "int", 0);
      d->floatValue = Number(e, "float", 0);
      d->stringValue = Text(e, "string", "", &d->hasString);
      data_->events.push_back(std::move(d));
    }
  }

  // Keys of a timeline: each a time in ascending order.
  float KeyTime(json_object* key, float* last) {
    const float t = Number(key, "time", 0);
    if (t < 0 || t < *last) Refuse("timeline keys are not in time order");
    *last = t;
    return t;
  }

  void ReadAnimation(const std::string& name, json_object* a) {
    if (!json_object_is_type(a, json_type_object)) Refuse("an animation is an object");
    if (data_->FindAnimation(name)) Refuse("animation named twice: " + name);
    auto anim = std::make_unique<Animation>();
    anim->name = name;
    float duration = 0;
    json_object_object_foreach(a, kind, body) {
      const std::string k = kind;
      if (k == "bones") ReadBoneTimelines(body, anim.get(), &duration);
      else if (k == "slots") ReadSlotTimelines(body, anim.get(), &duration);
      else if (k == "events") ReadEventTimeline(body, anim.get(), &duration);
      else if (k == "drawOrder" || k == "draworder") ReadDrawOrder(body, anim.get(), &duration);
      else Refuse("\"" + k + "\" timelines are not read");
    }
    anim->duration = duration;
    data_->animations.push_back(std::move(anim));
  }

  void ReadBoneTimelines(json_object* bones, Animation* anim, float* duration) {
    if (!json_object_is_type(bones, json_type_object)) Refuse("\"bones\" timelines are an object");
    json_object_object_foreach(bones, boneName, timelines) {
      BoneData* bone = data_->FindBone(boneName);
      if (!bone) Refuse(std::string("timeline bone not found: ") + boneName);
      if (!json_object_is_type(timelines, json_type_object)) Refuse("bone timelines are an object");
      json_object_object_foreach(timelines, kind, keys) {
        const std::string k = kind;
        BoneProperty p;
        if (k == "rotate") p = BoneProperty::Rotate;
        else if (k == "translate") p = BoneProperty::Translate;
        else if (k == "scale") p = BoneProperty::Scale;
        else if (k == "shear") p = BoneProperty::Shear;
        else Refuse("bone timelines of \"" + k + "\" are not read");
        if (!json_object_is_type(keys, json_type_array)) Refuse("a timeline is an array");
        auto t = std::make_unique<BoneTimeline>(p, bone->index);
        float last = 0;
        const float fallback = p == BoneProperty::Scale ? 1.0f : 0.0f;
        for (size_t i = 0; i < Length(keys); ++i) {
          json_object* key = At(keys, i);
          const float time = KeyTime(key, &last);
          float v[2];
          if (p == BoneProperty::Rotate) {
            v[0] = Member(key, "angle") ? Number(key, "angle", 0) : Number(key, "value", 0);
          } else {
            v[0] = Number(key, "x", fallback);
            v[1] = Number(key, "y", fallback);
          }
          t->AddKey(time, v, ReadCurve(key));
        }
        *duration = std::max(*duration, last);
        anim->timelines.push_back(std::move(t));
      }
    }
  }

  void ReadSlotTimelines(json_object* slots, Animation* anim, float* duration) {
    if (!json_object_is_type(slots, json_type_object)) Refuse("\"slots\" timelines are an object");
    json_object_object_foreach(slots, slotName, timelines) {
      SlotData* slot = data_->FindSlot(slotName);
      if (!slot) Refuse(std::string("timeline slot not found: ") + slotName);
      if (!json_object_is_type(timelines, json_type_object)) Refuse("slot timelines are an object");
      json_object_object_foreach(timelines, kind, keys) {
        const std::string k = kind;
        if (!json_object_is_type(keys, json_type_array)) Refuse("a timeline is an array");
        float last = 0;
        if (k == "attachment") {
          auto t = std::make_unique<AttachmentTimeline>(slot->index);
          for (size_t i = 0; i < Length(keys); ++i) {
            json_object* key = At(keys, i);
            const float time = KeyTime(key, &last);
            t->AddKey(time, Text(key, "name", ""));
          }
          anim->timelines.push_back(std::move(t));
        } else if (k == "color" || k == "twoColor") {
          const bool two = k == "twoColor";
          auto t = std::make_unique<ColorTimeline>(slot->index, two);
          for (size_t i = 0; i < Length(keys); ++i) {
            json_object* key = At(keys, i);
            const float time = KeyTime(key, &last);
            const Color c = ParseColor(RequireText(key, two ? "light" : "color"), true);
            float v[7] = {c.r, c.g, c.b, c.a, 0, 0, 0};
            if (two) {
              const Color d = ParseColor(RequireText(key, "dark"), false);
              v[4] = d.r;
              v[5] = d.g;
              v[6] = d.b;
            }
            t->AddKey(time, v, ReadCurve(key));
          }
          anim->timelines.push_back(std::move(t));
        } else {
          Refuse("slot timelines of \"" + k + "\" are not read");
        }
        *duration = std::max(*duration, last);
      }
    }
  }

  void ReadEventTimeline(json_object* keys, Animation* anim, float* duration) {
    if (!json_object_is_type(keys, json_type_array)) Refuse("\"events\" is an array");
    auto t = std::make_unique<EventTimeline>();
    float last = 0;
    for (size_t i = 0; i < Length(keys); ++i) {
      json_object* key = At(keys, i);
      auto e = std::make_unique<Event>();
      e->time = KeyTime(key, &last);
      const std::string name = RequireText(key, "name");
      const EventData* d = data_->FindEvent(name);
      if (!d) Refuse("event not found: " + name);
      e->data = d;
      e->intValue = Int(key, "int", d->intValue);
      e->floatValue = Number(key, "float", d->floatValue);
      e->stringValue = Text(key, "string", d->stringValue, &e->hasString);
      if (!e->hasString) e->hasString = d->hasString;
      t->AddKey(std::move(e));
    }
    *duration = std::max(*duration, last);
    anim->hasEventTimeline = true;
    anim->timelines.push_back(std::move(t));
  }

  void ReadDrawOrder(json_object* keys, Animation* anim, float* duration) {
    if (!json_object_is_type(keys, json_type_array)) Refuse("\"drawOrder\" is an array");
    auto t = std::make_unique<DrawOrderTimeline>();
    const auto n = static_cast<int32_t>(data_->slots.size());
    float last = 0;
    for (size_t i = 0; i < Length(keys); ++i) {
      json_object* key = At(keys, i);
      const float time = KeyTime(key, &last);
      json_object* offsets = Array(key, "offsets");
      std::vector<int32_t> order;
      if (offsets) {
        order.assign(static_cast<size_t>(n), -1);
        std::vector<int32_t> unchanged;
        int32_t original = 0;
        for (size_t j = 0; j < Length(offsets); ++j) {
          json_object* o = At(offsets, j);
          const std::string slotName = RequireText(o, "slot");
          SlotData* slot = data_->FindSlot(slotName);
          if (!slot) Refuse("draw order slot not found: " + slotName);
          if (slot->index < original) Refuse("draw order offsets are not in slot order");
          while (original != slot->index) unchanged.push_back(original++);
          const int32_t to = original + Int(o, "offset", 0);
          if (to < 0 || to >= n || order[static_cast<size_t>(to)] != -1) Refuse("draw order offset out of range");
          order[static_cast<size_t>(to)] = original++;
        }
        while (original < n) unchanged.push_back(original++);
        for (int32_t j = n - 1; j >= 0; --j)
          if (order[static_cast<size_t>(j)] == -1) {
            if (unchanged.empty()) Refuse("draw order offsets do not fit");
            order[static_cast<size_t>(j)] = unchanged.back();
            unchanged.pop_back();
          }
      }
      t->AddKey(time, std::move(order));
    }
    *duration = std::max(*duration, last);
    anim->timelines.push_back(std::move(t));
  }

  Atlas* atlas_;
  SkeletonData* data_;
  std::vector<std::pair<ClippingAttachment*, std::string>> clipEnds_;
};

}  // namespace

std::unique_ptr<SkeletonData> SkeletonJson::ReadSkeletonData(const char* text, size_t length) {
  error_.clear();
  if (!text || std::memchr(text, 0, length)) {
    error_ = "the text holds a zero byte";
    return nullptr;
  }
  const std::string copy(text, length);
  json_object* root = nullptr;
  if (!Json_Parse(copy.c_str(), &root) || !root) {
    json_object_put(root);
    error_ = "the text is not JSON";
    return nullptr;
  }
  auto data = std::make_unique<SkeletonData>();
  try {
    Reader(atlas_, data.get()).Read(root);
  } catch (const Refused& r) {
    error_ = r.why;
    data.reset();
  } catch (const std::bad_alloc&) {
    error_ = "out of memory";
    data.reset();
  }
  json_object_put(root);
  return data;
}

BoneData* SkeletonData::FindBone(const std::string& name) const {
  for (const auto& b : bones)
    if (b->name == name) return b.get();
  return nullptr;
}

SlotData* SkeletonData::FindSlot(const std::string& name) const {
  for (const auto& s : slots)
    if (s->name == name) return s.get();
  return nullptr;
}

Skin* SkeletonData::FindSkin(const std::string& name) const {
  for (const auto& s : skins)
    if (s->name == name) return s.get();
  return nullptr;
}

Animation* SkeletonData::FindAnimation(const std::string& name) const {
  for (const auto& a : animations)
    if (a->name == name) return a.get();
  return nullptr;
}

EventData* SkeletonData::FindEvent(const std::string& name) const {
  for (const auto& e : events)
    if (e->name == name) return e.get();
  return nullptr;
}

}  // namespace skel
