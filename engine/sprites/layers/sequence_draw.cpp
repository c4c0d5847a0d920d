// Sequence elements drawn from their evaluation nodes: every drawable track under the node's
// world matrix, coloured by the node's multiply and add and the element's blend and alpha.
#include "engine/sprites/layers/sequence_draw.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>

#include "engine/anim/sequence.h"
#include "engine/anim/sequence_instance.h"
#include "engine/anim/track_eval.h"
#include "engine/draw/draw_state.h"
#include "engine/draw/text.h"
#include "engine/gpu/matrix.h"
#include "engine/gpu/render_states.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/runner/instances/instance.h"
#include "engine/runner/objects/event_dispatch.h"
#include "engine/runner/objects/object_def.h"
#include "engine/runner/rooms/frame_tick.h"
#include "engine/sprites/layers/layer.h"
#include "engine/sprites/layers/layer_sequences.h"
#include "engine/sprites/nine_slice.h"
#include "engine/sprites/particles/particles.h"
#include "engine/sprites/sprite.h"
#include "engine/sprites/sprite_draw.h"
#include "engine/sprites/sprite_table.h"

namespace {

constexpr uint32_t kDrawableMask = INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DEACTIVATED | INSTANCE_FLAG_VISIBLE |
                                   INSTANCE_FLAG_DESTROY_PENDING;
constexpr int32_t kFrameSizeFlag = 1 << kParamFrameSize;
constexpr int32_t kUnset = static_cast<int32_t>(0xCAFEBABE);

// What every track drawer reads.
struct DrawContext {
  const float* cull;
  float layerX, layerY;
  CLayerSequenceElement* element;
  CSequenceInstance* instance;
  int32_t depth;  // nested sequences; a sequence that holds itself stops at the limit
};

bool IsParameterTrack(const CSequenceBaseTrack* t) { return t->type >= TRACK_REAL && t->type <= TRACK_STRING; }

// Stretched keyframes run to the next one, the last to the sequence's end.
float KeySpan(IKeyframeStore* store, int32_t i, float length) {
  const KeyframeBase* k = store->KeyframeAt(i);
  if (!k->stretch) return k->length;
  const KeyframeBase* next = store->KeyframeAt(i + 1);
  return (next ? next->frame : length) - k->frame;
}

template <class T>
Keyframe<T>* ActiveKeyframe(CSequenceBaseTrack* track, float head, const CSequence* seq, int32_t* index = nullptr) {
  auto* store = dynamic_cast<CKeyFrameStore<T>*>(SequenceTrack_GetKeyframeStore(track));
  if (!store) return nullptr;
  const int32_t i = store->FindKeyframeAt(head, seq->length);
  if (index) *index = i;
  return i >= 0 ? store->Get(i) : nullptr;
}

// The element's blend and alpha through the node's colour multiply and add.
uint32_t NodeColour(const DrawContext& ctx, const TrackEvalNode* node, float* alpha) {
  const auto blend = static_cast<uint32_t>(ctx.element->blend);
  uint32_t colour = 0;
  for (int c = 0; c < 3; ++c) {
    const auto channel = static_cast<float>((blend >> (8 * c)) & 0xFF);
    float v = std::min(255.0f, (node->colourMultiply[c] + node->colourAdd[c]) * channel);
    v = std::max(0.0f, v);
    colour |= (static_cast<uint32_t>(v) & 0xFF) << (8 * c);
  }
  *alpha = std::max(0.0f, std::min(1.0f, (node->colourMultiply[3] + node->colourAdd[3]) * ctx.element->alpha));
  return colour;
}

class WorldScope {
 public:
  WorldScope() { GR_GetMatrix(MATRIX_WORLD, &saved_); }
  ~WorldScope() {
    if (changed_) GR_SetMatrix(MATRIX_WORLD, saved_);
  }
  WorldScope(const WorldScope&) = delete;
  WorldScope& operator=(const WorldScope&) = delete;
  // world = m x saved
  void Apply(const float m[16]) {
    Matrix4 local, world;
    std::memcpy(local.m, m, sizeof local.m);
    Matrix_Multiply(&world, local, saved_);
    GR_SetMatrix(MATRIX_WORLD, world);
    changed_ = true;
  }
  void Set(const Matrix4& m) {
    GR_SetMatrix(MATRIX_WORLD, m);
    changed_ = true;
  }
  const Matrix4& saved() const { return saved_; }

 private:
  Matrix4 saved_;
  bool changed_ = false;
};

struct StackEntry {
  explicit StackEntry(KXObjectBase* o) { SequenceStack_Push(o); }
  ~StackEntry() { SequenceStack_Pop(); }
  StackEntry(const StackEntry&) = delete;
  StackEntry& operator=(const StackEntry&) = delete;
};

void DrawTracks(DrawContext& ctx, TrackEvalNode* node, CSequenceBaseTrack* first, float head, float lastHead,
                float direction, CSequence* seq);

void DrawInstanceOf(DrawContext& ctx, TrackEvalNode* node, CSequenceBaseTrack* track, float head, float lastHead,
                    float direction, CSequence* seq, bool noOrigin) {
  (void)track;
  if (!seq) return;
  WorldScope world;
  if (!noOrigin && (seq->xorigin != 0 || seq->yorigin != 0)) {
    float t[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -seq->xorigin, -seq->yorigin, 0, 1};
    world.Apply(t);
  }
  DrawTracks(ctx, node, seq->tracks.front, head, lastHead, direction, seq);
}

// --- Graphic tracks --------------------------------------------------------------------------------

int32_t GraphicFrame(const CSprite* sprite, const TrackEvalNode* node, float elapsed, float head, float lastHead,
                     const CSequence* parent) {
  const int32_t count = sprite->frameCount;
  if (count < 2) return 0;
  const CSequence* own = sprite->sequence;
  const float parentSpeed = parent->playbackSpeed;
  float s;
  if (own) {
    s = own->playbackSpeedType == 1 ? own->playbackSpeed * static_cast<float>(GameSpeed_GetFPS()) : own->playbackSpeed;
  } else {
    s = sprite->playbackSpeed != 0 ? sprite->playbackSpeed : 1.0f;
    if (sprite->playbackSpeedType != 0) s *= parentSpeed;  // per game frame: not divided below
  }
  if (parentSpeed != 0) s /= parentSpeed;
  float p = s * elapsed;
  if ((node->scriptFlags & 4) && node->integratedImage >= 0) p = node->integratedImage * s;
  if (node->scriptFlags & 8) {
    const auto f = static_cast<int32_t>(std::trunc(node->imageindex));
    return std::clamp(f, 0, count - 1);
  }
  if (own) {
    float dir = lastHead > head ? -1.0f : 1.0f;
    bool finished, wrapped;
    SequenceInstance_WrapHead(own, &p, &dir, &finished, &wrapped);
    CSequenceBaseTrack* frames = own->tracks.front;
    if (!frames || frames->type != TRACK_SPRITE_FRAMES) return 0;
    Keyframe<CSpriteFramesTrackKey>* k = ActiveKeyframe<CSpriteFramesTrackKey>(frames, p, own);
    const CSpriteFramesTrackKey* key = k ? k->FirstKey() : nullptr;
    return key ? key->imageIndex : -1;
  }
  const double t = std::trunc(static_cast<double>(p));
  if (!(std::fabs(t) < 2e9)) return 0;
  auto frame = static_cast<int32_t>(t);
  if (frame < 0) {
    const int32_t f = (-frame) % count;
    frame = f < 1 ? f : count - f;
  }
  if (frame >= count) frame %= count;
  return frame;
}

void DrawGraphic(DrawContext& ctx, TrackEvalNode* node, CSequenceBaseTrack* track, float head, float lastHead,
                 CSequence* seq) {
  int32_t index = -1;
  Keyframe<CGraphicTrackKey>* kf = ActiveKeyframe<CGraphicTrackKey>(track, head, seq, &index);
  const CGraphicTrackKey* key = kf ? kf->FirstKey() : nullptr;
  if (!key || !Sprite_Exists(key->spriteIndex)) return;
  CSprite* sprite = Sprite_Get(key->spriteIndex);
  if (!sprite) return;
  const float span = KeySpan(SequenceTrack_GetKeyframeStore(track), index, seq->length);
  const float elapsed = std::clamp(head, kf->frame, kf->frame + span) - kf->frame;
  const int32_t frame = GraphicFrame(sprite, node, elapsed, head, lastHead, seq);
  float alpha;
  const uint32_t colour = NodeColour(ctx, node, &alpha);
  float xs = 1, ys = 1;
  auto ox = static_cast<float>(sprite->originX), oy = static_cast<float>(sprite->originY);
  WorldScope world;
  if (NineSlice_Enabled(sprite)) {
    const float gx = std::hypot(node->matrix[0], node->matrix[1]);
    const float gy = std::hypot(node->matrix[4], node->matrix[5]);
    if ((std::fabs(gx - 1) > 0.001f || std::fabs(gy - 1) > 0.001f) && gx > 0 && gy > 0) {
      xs = gx;
      ys = gy;
      ox *= gx;
      oy *= gy;
      // The borders keep their size: the scale goes to the draw, not the matrix.
      Matrix4 m = world.saved();
      for (int i = 0; i < 4; ++i) {
        m.m[i] /= gx;
        m.m[4 + i] /= gy;
      }
      world.Set(m);
    }
  }
  SpriteDraw(sprite, static_cast<float>(frame), ox + ctx.layerX, oy + ctx.layerY, xs, ys, 0.0f, colour, alpha);
}

// --- Instance tracks -------------------------------------------------------------------------------

void DrawOwnedInstance(CInstance* in) {
  if (!in || !(in->flags & INSTANCE_FLAG_DRAWN_BY_SEQUENCE)) return;
  if ((in->flags & kDrawableMask) != INSTANCE_FLAG_VISIBLE || !in->objectDef) return;
  if (Object_HasEvent(in->objectDef, 8, 0)) {
    CInstance* before = Sprite_CurrentDrawInstance;
    Sprite_CurrentDrawInstance = in;
    Event_Perform(in, in, 8, 0);
    Sprite_CurrentDrawInstance = before;
    return;
  }
  CSprite* s = Sprite_Exists(in->spriteIndex) ? Sprite_Get(in->spriteIndex) : nullptr;
  if (!s) return;
  if (in->flags & INSTANCE_FLAG_SIMPLE_DRAW) s->DrawInstanceSimple(in);
  else s->DrawInstance(in);
}

void DrawInstances(DrawContext& ctx, CSequenceBaseTrack* track, float head, CSequence* seq) {
  Keyframe<CInstanceTrackKey>* kf = ActiveKeyframe<CInstanceTrackKey>(track, head, seq);
  if (!kf || !ctx.instance) return;
  StackEntry keyEntry(kf);
  std::vector<int32_t> ids;
  for (auto& [ch, key] : kf->channels) {
    if (!key) continue;
    StackEntry channelEntry(key);
    auto it = ctx.instance->instanceMap.find(SequencePath{SequenceStack_Get()});
    if (it != ctx.instance->instanceMap.end() && it->second.instanceId >= 0) ids.push_back(it->second.instanceId);
  }
  WorldScope world;
  Matrix4 identity;
  Matrix_Identity(&identity);
  world.Set(identity);  // instances stand in room coordinates
  // Found again by id: a draw event may destroy another instance of the key.
  for (int32_t id : ids) DrawOwnedInstance(InstanceIdTable_Find(id));
}

// --- Particle tracks -------------------------------------------------------------------------------

void DrawParticles(DrawContext& ctx, TrackEvalNode* node, CSequenceBaseTrack* track, float head, CSequence* seq) {
  Keyframe<CParticleTrackKey>* kf = ActiveKeyframe<CParticleTrackKey>(track, head, seq);
  const CParticleTrackKey* key = kf ? kf->FirstKey() : nullptr;
  const int32_t asset = key ? key->particleSystemIndex : -1;
  CSequenceInstance* si = ctx.instance;
  if (!si) return;
  const int32_t slot = track->trackIndex;
  auto shown = si->particleAssetMap.find(slot);
  const int32_t last = shown == si->particleAssetMap.end() ? -1 : shown->second;
  auto sys = si->particleMap.find(slot);
  if (sys != si->particleMap.end() && (last != asset || !ParticleSystem_Exists(sys->second))) {
    if (ParticleSystem_Exists(sys->second)) ParticleSystem_Destroy(sys->second);
    si->particleMap.erase(sys);
    sys = si->particleMap.end();
  }
  si->particleAssetMap[slot] = asset;
  if (sys == si->particleMap.end()) {
    if (asset < 0) return;
    const int32_t made = ParticleSystem_CreateFromAsset(asset, -1, false);
    if (made == -1) return;
    ParticleSystem_SetAutoDraw(made, false);
    ParticleSystem_SetAutoUpdate(made, false);
    sys = si->particleMap.emplace(slot, made).first;
  }
  float alpha;
  const uint32_t colour = NodeColour(ctx, node, &alpha);
  ParticleSystem_Draw(sys->second, colour, alpha);
}

// --- Nested sequences ------------------------------------------------------------------------------

void DrawSequenceTrack(DrawContext& ctx, TrackEvalNode* node, CSequenceBaseTrack* track, float head, float lastHead,
                       CSequence* seq) {
  int32_t index = -1;
  Keyframe<CSequenceTrackKey>* kf = ActiveKeyframe<CSequenceTrackKey>(track, head, seq, &index);
  CSequenceTrackKey* key = kf ? kf->FirstKey() : nullptr;
  CSequence* sub = key ? SequenceManager_GetSequence(key->sequenceIndex) : nullptr;
  if (!sub || ctx.depth >= kSequenceMaxNesting) return;
  StackEntry a(kf), b(key), c(sub);
  float span = KeySpan(SequenceTrack_GetKeyframeStore(track), index, seq->length);
  const float h = std::trunc(head);
  if (!(kf->frame <= h && h < kf->frame + span)) return;
  const float hi = std::max(kf->frame, kf->frame + span - 1);
  float local = std::clamp(head, kf->frame, hi) - kf->frame;
  float localLast = std::clamp(lastHead, kf->frame, hi) - kf->frame;
  float d = 1;
  if (seq->playbackSpeed != 0) {
    d = sub->playbackSpeed;
    if (seq->playbackSpeedType == 0) d /= seq->playbackSpeed;
    if (node->scriptFlags & 4) d *= node->imagespeed;
  }
  local *= d;
  localLast *= d;
  float dir = head < lastHead ? -1.0f : 1.0f;
  bool finished, wrapped;
  SequenceInstance_WrapHead(sub, &local, &dir, &finished, &wrapped);
  ++ctx.depth;
  DrawInstanceOf(ctx, node->firstChild, track, local, localLast, dir, sub, true);
  --ctx.depth;
}

// --- Text ------------------------------------------------------------------------------------------

constexpr int32_t kClipStates[9] = {RS_STENCILREF,   RS_STENCILENABLE,    RS_STENCILFUNC,
                                    RS_STENCILPASS,  RS_COLORWRITEENABLE, RS_ZWRITEENABLE,
                                    RS_ALPHATESTENABLE, RS_ALPHATESTREF,  RS_ALPHATESTFUNC};

struct ClipRecord {
  int32_t reference;
  int32_t values[8];  // states 25, 29, 28, 24, 4, 5, 10, 11; kUnset where not set
};

struct TextClipState {
  std::deque<ClipRecord> queue;
  int32_t saved[9] = {};
};
TextClipState s_TextClip;
int32_t s_ClipMaskLevel = 0;

void SetState(int32_t id, int32_t value) { g_RenderStateManager.SetRenderState(id, value); }

void ApplyRecord(const ClipRecord& r) {
  SetState(RS_STENCILREF, r.reference);
  for (int i = 0; i < 8; ++i)
    if (r.values[i] != kUnset) SetState(kClipStates[i + 1], r.values[i]);
}

int32_t Saved(int32_t id) {
  for (int i = 0; i < 9; ++i)
    if (kClipStates[i] == id) return s_TextClip.saved[i];
  return 0;
}

// A white rectangle from (0, 0) to (w + 1, h + 1) at the drawing depth; only the stencil sees it.
void DrawFrameRectangle(float w, float h) {
  auto* v = static_cast<VertexPC*>(VertexBuilder_AllocVerts(PR_TRIANGLESTRIP, nullptr, VF_POSITION_COLOUR, 4));
  if (!v) return;
  const float z = g_DrawState.depth;
  v[0] = {0, 0, z, 0xFFFFFFFFu};
  v[1] = {w + 1, 0, z, 0xFFFFFFFFu};
  v[2] = {0, h + 1, z, 0xFFFFFFFFu};
  v[3] = {w + 1, h + 1, z, 0xFFFFFFFFu};
  VertexBuilder_Flush();
}

void DrawClippedLayout(const TStringList& lines, float charSpacing, float frameW, float frameH) {
  VertexBuilder_Flush();
  if (s_TextClip.queue.empty()) {
    for (int i = 0; i < 9; ++i) s_TextClip.saved[i] = g_RenderStateManager.GetRenderState(kClipStates[i]);
    SetState(RS_STENCILENABLE, 1);
  }
  ClipRecord record{static_cast<int32_t>(s_TextClip.queue.size()) + 1, {}};
  std::fill(std::begin(record.values), std::end(record.values), kUnset);
  record.values[1] = 5;  // greater
  record.values[2] = 3;  // replace
  record.values[3] = 0;
  record.values[4] = 0;
  s_TextClip.queue.push_back(record);
  ApplyRecord(record);
  const bool only = s_TextClip.queue.size() == 1;
  const bool alphaTestWasOff = Saved(RS_ALPHATESTENABLE) == 0;
  auto alphaOnly = [&] {
    if (!alphaTestWasOff) return;
    SetState(RS_ALPHATESTENABLE, 1);
    SetState(RS_ALPHATESTREF, 0);
    SetState(RS_ALPHATESTFUNC, 5);
  };
  alphaOnly();
  DrawFrameRectangle(frameW, frameH);
  SetState(RS_STENCILPASS, 7);
  SetState(RS_STENCILFUNC, only ? 4 : 3);
  SetState(RS_COLORWRITEENABLE, only ? Saved(RS_COLORWRITEENABLE) : 0);
  SetState(RS_ZWRITEENABLE, only ? Saved(RS_ZWRITEENABLE) : 0);
  if (alphaTestWasOff) {
    SetState(RS_ALPHATESTENABLE, 0);
    SetState(RS_ALPHATESTREF, Saved(RS_ALPHATESTREF));
    SetState(RS_ALPHATESTFUNC, Saved(RS_ALPHATESTFUNC));
  }
  GR_Text_DrawLayout(0, 0, &lines, charSpacing);
  VertexBuilder_Flush();
  alphaOnly();
  SetState(RS_STENCILPASS, 2);
  SetState(RS_STENCILFUNC, 3);
  SetState(RS_COLORWRITEENABLE, 0);
  SetState(RS_ZWRITEENABLE, 0);
  DrawFrameRectangle(frameW, frameH);
  const ClipRecord done = s_TextClip.queue.back();
  s_TextClip.queue.pop_back();
  ApplyRecord(done);
  if (s_TextClip.queue.empty())
    for (int i = 0; i < 9; ++i) SetState(kClipStates[i], s_TextClip.saved[i]);
}

void DrawText(DrawContext& ctx, TrackEvalNode* node, CSequenceBaseTrack* track, float head, CSequence* seq) {
  Keyframe<CTextTrackKey>* kf = ActiveKeyframe<CTextTrackKey>(track, head, seq);
  const CTextTrackKey* key = kf ? kf->FirstKey() : nullptr;
  if (!key) return;
  const int32_t font = GR_Text_GetFont();
  const uint32_t colour = GR_Draw_GetColour();
  const float alpha = GR_Draw_GetAlpha();
  GR_Text_SetFont(key->fontIndex);
  float a;
  GR_Draw_SetColour(NodeColour(ctx, node, &a));
  GR_Draw_SetAlpha(a);
  const bool framed = (node->valueFlags & kFrameSizeFlag) != 0;
  const float fw = framed ? node->frameSizeX : -1, fh = framed ? node->frameSizeY : -1;
  const float cs = (node->valueFlags & (1 << kParamCharacterSpacing)) ? node->characterSpacing : 0;
  const float ls = (node->valueFlags & (1 << kParamLineSpacing)) ? node->lineSpacing : 0;
  const float ps = (node->valueFlags & (1 << kParamParagraphSpacing)) ? node->paragraphSpacing : 0;
  TStringList lines;
  double width = 0, height = 0;
  GR_Text_LayoutParagraphs(key->text.c_str(), &lines, static_cast<int32_t>(fw), static_cast<int32_t>(fh),
                           key->alignment, key->wrap, cs, ls, ps, &width, &height);
  if (!key->wrap || (width <= fw + 2 && height <= fh + 2)) {
    GR_Text_DrawLayout(0, 0, &lines, cs);
  } else {
    DrawClippedLayout(lines, cs, fw, fh);
  }
  VertexBuilder_Flush();
  GR_Text_SetFont(font);
  GR_Draw_SetColour(colour);
  GR_Draw_SetAlpha(alpha);
}

// --- Clip masks ------------------------------------------------------------------------------------

void DrawMaskPass(DrawContext& ctx, CSequenceBaseTrack* mask, TrackEvalNode* maskNode, float head, float lastHead,
                  float direction, CSequence* seq) {
  ++s_ClipMaskLevel;
  {
    StackEntry entry(mask);
    DrawTracks(ctx, maskNode->firstChild, mask->children.front, head, lastHead, direction, seq);
  }
  VertexBuilder_Flush();
  --s_ClipMaskLevel;
}

void AlphaOnlyNoColour() {
  SetState(RS_COLORWRITEENABLE, 0);
  SetState(RS_ZWRITEENABLE, 0);
  SetState(RS_ALPHATESTENABLE, 1);
  SetState(RS_ALPHATESTREF, 0);
  SetState(RS_ALPHATESTFUNC, 5);
}

void DrawClipMask(DrawContext& ctx, TrackEvalNode* node, CSequenceBaseTrack* track, float head, float lastHead,
                  float direction, CSequence* seq) {
  CSequenceBaseTrack *mask = nullptr, *subject = nullptr;
  TrackEvalNode *maskNode = nullptr, *subjectNode = nullptr;
  TrackEvalNode* n = node->firstChild;
  for (CSequenceBaseTrack* t = track->children.front; t && n && !(mask && subject); t = t->next) {
    if (IsParameterTrack(t) || !SequenceTrack_IsEnabled(t)) continue;
    if (t->type == TRACK_CLIPMASK_MASK && !mask) {
      mask = t;
      maskNode = n;
    } else if (t->type == TRACK_CLIPMASK_SUBJECT && !subject) {
      subject = t;
      subjectNode = n;
    }
    n = n->next;
  }
  VertexBuilder_Flush();
  RenderStateManager& rs = g_RenderStateManager;
  if (s_ClipMaskLevel == 0) rs.PushStates();
  AlphaOnlyNoColour();
  SetState(RS_STENCILENABLE, 1);
  SetState(RS_STENCILFUNC, 3);
  SetState(RS_STENCILREF, s_ClipMaskLevel);
  SetState(RS_STENCILPASS, 7);
  if (mask) DrawMaskPass(ctx, mask, maskNode, head, lastHead, direction, seq);
  if (s_ClipMaskLevel == 0)
    for (int32_t id : {RS_COLORWRITEENABLE, RS_ZWRITEENABLE, RS_ALPHATESTENABLE, RS_ALPHATESTREF, RS_ALPHATESTFUNC})
      SetState(id, rs.PeekPrevState(id));
  SetState(RS_STENCILREF, s_ClipMaskLevel + 1);
  SetState(RS_STENCILPASS, 1);
  if (subject) {
    StackEntry entry(subject);
    DrawTracks(ctx, subjectNode->firstChild, subject->children.front, head, lastHead, direction, seq);
  }
  VertexBuilder_Flush();
  SetState(RS_STENCILPASS, 8);
  AlphaOnlyNoColour();
  if (mask) DrawMaskPass(ctx, mask, maskNode, head, lastHead, direction, seq);
  if (s_ClipMaskLevel == 0) rs.PopStates();
}

// --- The walk --------------------------------------------------------------------------------------

void DrawTracks(DrawContext& ctx, TrackEvalNode* node, CSequenceBaseTrack* first, float head, float lastHead,
                float direction, CSequence* seq) {
  for (CSequenceBaseTrack* t = first; t; t = t->next) {
    // Parameter and disabled tracks took no node; an invisible one has its own, passed over.
    if (IsParameterTrack(t) || !SequenceTrack_IsEnabled(t)) continue;
    TrackEvalNode* own = node;
    if (node) node = node->next;
    if (!SequenceTrack_IsVisible(t)) continue;
    StackEntry entry(t);
    if (t->type == TRACK_CLIPMASK_MASK || t->type == TRACK_CLIPMASK_SUBJECT || !own) continue;
    WorldScope world;
    world.Apply(own->matrix);
    switch (t->type) {
      case TRACK_GRAPHIC: DrawGraphic(ctx, own, t, head, lastHead, seq); break;
      case TRACK_SEQUENCE: DrawSequenceTrack(ctx, own, t, head, lastHead, seq); break;
      case TRACK_CLIPMASK: DrawClipMask(ctx, own, t, head, lastHead, direction, seq); break;
      case TRACK_INSTANCE: DrawInstances(ctx, t, head, seq); break;
      case TRACK_TEXT: DrawText(ctx, own, t, head, seq); break;
      case TRACK_PARTICLE: DrawParticles(ctx, own, t, head, seq); break;
      default: break;  // audio, group and sprite-frames tracks draw their children only
    }
    if (t->children.front && t->type != TRACK_CLIPMASK)
      DrawTracks(ctx, own->firstChild, t->children.front, head, lastHead, direction, seq);
  }
}

}  // namespace

void DrawSequenceElement(const float cull[4], const CLayer* layer, CLayerSequenceElement* e) {
  if (!e) return;
  LayerSequence_EvaluateForDraw(e);
  CSequenceInstance* si = SequenceManager_GetInstance(e->instanceId);
  if (!si || !si->rootNode) return;
  CSequence* seq = SequenceManager_GetSequence(si->sequenceIndex);
  if (!seq) return;
  DrawContext ctx{cull, layer ? layer->xOffset : 0.0f, layer ? layer->yOffset : 0.0f, e, si, 0};
  WorldScope world;
  if (e->x != 0 || e->y != 0 || e->angle != 0 || e->xScale != 1 || e->yScale != 1) {
    Matrix4 scale, rotation, m;
    Matrix_Identity(&scale);
    scale.m[0] = e->xScale;
    scale.m[5] = e->yScale;
    Matrix_BuildRotationZ(&rotation, e->angle);
    Matrix_Multiply(&m, scale, rotation);
    m.m[12] = e->x;
    m.m[13] = e->y;
    world.Apply(m.m);
  }
  StackEntry entry(seq);
  DrawInstanceOf(ctx, static_cast<TrackEvalNode*>(si->rootNode), nullptr, si->headPosition, si->lastHeadPosition,
                 si->headDirection, seq, false);
}
