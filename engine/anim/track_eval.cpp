// Track evaluation: the walk over a sequence's tracks, the parameter sub-tracks written into the
// nodes, the matrices and values combined down the tree, and the instances of instance tracks
// placed from the world matrix. Nested sequences evaluate to a fixed depth, so a sequence that
// contains itself stops instead of exhausting the stack.
#include "engine/anim/track_eval.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/anim/sequence_events.h"
#include "engine/anim/sequence_properties.h"
#include "engine/core/gc.h"
#include "engine/runner/instances/instance.h"
#include "engine/runner/instances/instance_lifecycle.h"

TrackEvalNode::TrackEvalNode() : CSequenceBaseClass(OBJECT_KIND_SEQUENCE_EVALUATION, "SequenceEvalNode") {
  TrackEvalNode_InitScriptProperties(this);
}

bool TrackEvalNode::Mark(uint32_t* bitmap, int32_t bitCount) {
  if (!KXObjectBase::Mark(bitmap, bitCount)) return false;
  Sequence_QueueMark(track);
  Sequence_QueueMark(sequence);
  Sequence_QueueMark(next);
  Sequence_QueueMark(parent);
  Sequence_QueueMark(firstChild);
  return true;
}

namespace {

void Identity(float m[16]) {
  std::memset(m, 0, sizeof(float) * 16);
  m[0] = m[5] = m[10] = m[15] = 1;
}

void Multiply(const float a[16], const float b[16], float out[16]) {
  float r[16];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += a[i * 4 + k] * b[k * 4 + j];
      r[i * 4 + j] = s;
    }
  std::memcpy(out, r, sizeof r);
}

constexpr int32_t Bit(int32_t n) { return 1 << n; }

bool IsParameterTrack(const CSequenceBaseTrack* t) { return t->type >= TRACK_REAL && t->type <= TRACK_STRING; }

bool Disabled(const CSequenceBaseTrack* t) { return t->FindTag(TAG_DISABLE) != nullptr; }

void UnpackColour(uint32_t c, float out[4]) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<float>((c >> (8 * i)) & 0xFF) / 255.0f;
}

CInstance* LiveInstance(int32_t id) { return id < 0 ? nullptr : InstanceIdTable_Find(id); }

double Fps() {
  const double fps = g_SequenceServices.framesPerSecond ? g_SequenceServices.framesPerSecond() : 60.0;
  return fps > 0 ? fps : 60.0;
}

// The sprite's own frame sequence with at least two frames; null otherwise.
CSequence* SpriteSequence(int32_t sprite) {
  int32_t frames = 0;
  CSequence* s = g_SequenceServices.spriteSequence ? g_SequenceServices.spriteSequence(sprite, &frames) : nullptr;
  return s && frames >= 2 ? s : nullptr;
}

// Sprite-sequence frames per unit of the outer sequence.
float SpriteRate(const CSequence* sprite, const CSequence* outer) {
  if (outer->playbackSpeed == 0) return 0;
  const double speed = sprite->playbackSpeedType == 0 ? sprite->playbackSpeed : sprite->playbackSpeed * Fps();
  return static_cast<float>(speed / outer->playbackSpeed);
}

// A time brought into the sprite sequence's length by its loop mode (ping-pong reflects).
float IntoLength(const CSequence* s, float t) {
  const float length = s->length;
  if (length <= 0) return 0;
  switch (s->loopmode) {
    case PLAYBACK_LOOP: {
      const float w = std::fmod(t, length);
      return w < 0 ? w + length : w;
    }
    case PLAYBACK_PINGPONG: {
      const float period = 2 * length;
      float w = std::fmod(std::fabs(t), period);
      return w > length ? period - w : w;
    }
    default: return std::clamp(t, 0.0f, length);
  }
}

// The first track of a sprite's frame sequence when it is a sprite-frames track.
CSequenceSpriteFramesTrack* FramesTrack(const CSequence* s) {
  CSequenceBaseTrack* t = s ? s->tracks.front : nullptr;
  return t && t->type == TRACK_SPRITE_FRAMES ? static_cast<CSequenceSpriteFramesTrack*>(t) : nullptr;
}

struct EvalContext {
  CSequenceInstance* si;
  const SequenceElementView* element;
  int32_t depth;
};

void EvaluateList(EvalContext& ctx, CSequence* seq, TrackEvalNode** slot, KXObjectBase* slotOwner,
                  TrackEvalNode* parentNode, float world[16], CSequenceBaseTrack* parentTrack,
                  CSequenceBaseTrack* first, float head, float lastHead, float direction, bool force);

// The message keys of the sprite's own frame sequence crossed by its local time.
void GraphicTrack_QueueSpriteMessages(EvalContext& ctx, TrackEvalNode* node, IKeyframeStore* store, int32_t index,
                                      CSequence* seq, float head, float lastHead, float direction) {
  CSequence* own = SpriteSequence(node->spriteIndex);
  if (!own || (node->scriptFlags & 8) || !FramesTrack(own)) return;
  const KeyframeBase* k = store->KeyframeAt(index);
  const float span = store->KeyframeLength(index, seq->length);
  const float rate = SpriteRate(own, seq);
  auto local = [&](float h) { return (std::clamp(h, k->frame, k->frame + span) - k->frame) * rate; };
  float now = local(head);
  if ((node->scriptFlags & 4) && node->integratedImage >= 0) now = node->integratedImage * rate;
  now = IntoLength(own, now);
  // The previous local time follows the previous head the same way, so keys are counted once.
  const float before = IntoLength(own, local(lastHead));
  const double measured = g_SequenceServices.measuredFps ? g_SequenceServices.measuredFps() : 0;
  Sequence_QueueCrossedEvents(own, ctx.element->id, measured > 0 ? measured : Fps(), own->playbackSpeed, direction,
                              before, now);
}

void GraphicTrack_Evaluate(EvalContext& ctx, TrackEvalNode* node, CSequenceBaseTrack* track, CSequence* seq,
                           float head, float lastHead, float direction, bool reevaluated) {
  node->spriteIndex = -1;
  auto* store = dynamic_cast<CKeyFrameStore<CGraphicTrackKey>*>(SequenceTrack_GetKeyframeStore(track));
  if (!store) return;
  const int32_t i = store->FindKeyframeAt(head, seq->length);
  const CGraphicTrackKey* key = i >= 0 ? store->Get(i)->FirstKey() : nullptr;
  if (!key) return;
  float ox = 0, oy = 0;
  if (!g_SequenceServices.spriteOrigin || !g_SequenceServices.spriteOrigin(key->spriteIndex, &ox, &oy)) return;
  node->spriteIndex = key->spriteIndex;
  if (reevaluated) {
    if (!(node->scriptFlags & 1)) node->xorigin += ox;
    if (!(node->scriptFlags & 2)) node->yorigin += oy;
  }
  // The head's direction, not the heads' order: a forward wrap is not a step back.
  GraphicTrack_QueueSpriteMessages(ctx, node, store, i, seq, head, lastHead, direction);
}

// A particle track's system (made by the drawing) re-fires its bursts when the head wrapped,
// then advances one step.
void ParticleTrack_Evaluate(EvalContext& ctx, CSequenceBaseTrack* track, CSequence* seq, float head) {
  auto* store = dynamic_cast<CKeyFrameStore<CParticleTrackKey>*>(SequenceTrack_GetKeyframeStore(track));
  if (!store) return;
  const int32_t i = store->FindKeyframeAt(head, seq->length);
  if (i < 0 || !store->Get(i)->FirstKey()) return;
  auto it = ctx.si->particleMap.find(track->trackIndex);
  if (it == ctx.si->particleMap.end() || it->second < 0 || !g_SequenceServices.stepParticleSystem) return;
  g_SequenceServices.stepParticleSystem(it->second, ctx.si->wrapped);
}

void InstanceTrack_Evaluate(EvalContext& ctx, TrackEvalNode* node, CSequenceBaseTrack* track, CSequence* seq,
                            const float m[16], float head) {
  node->instanceId = -4;
  float angle = static_cast<float>(std::atan2(m[1], m[0]) * -57.295776);
  float sx = std::sqrt(m[0] * m[0] + m[1] * m[1]);
  float sy = std::sqrt(m[4] * m[4] + m[5] * m[5]);
  const float x = m[12], y = m[13];
  if (m[0] * m[5] - m[4] * m[1] < 0) {
    if (std::fabs(angle - node->rotation) > 0.0001f) {
      angle -= 180;
      sx = -sx;
    } else {
      sy = -sy;
    }
  }
  auto* store = dynamic_cast<CKeyFrameStore<CInstanceTrackKey>*>(SequenceTrack_GetKeyframeStore(track));
  if (!store) return;
  const int32_t active = store->FindKeyframeAt(head, seq->length);
  const SequenceElementView& el = *ctx.element;
  const int32_t changed = el.changedFlags ? *el.changedFlags : 0;
  const int32_t flags = node->valueFlags;
  for (int32_t i = 0; i < store->GetKeyframeCount(); ++i) {
    Keyframe<CInstanceTrackKey>* kf = store->Get(i);
    SequenceStack_Push(kf);
    for (auto& [ch, key] : kf->channels) {
      if (!key) continue;
      SequenceStack_Push(key);
      auto it = ctx.si->instanceMap.find(SequencePath{SequenceStack_Get()});
      CInstance* in = it != ctx.si->instanceMap.end() ? LiveInstance(it->second.instanceId) : nullptr;
      SequenceStack_Pop();
      if (!in) continue;
      in->flags |= INSTANCE_FLAG_IN_SEQUENCE | INSTANCE_FLAG_SEQUENCE_TAKEN;
      in->sequenceInstance = ctx.si;
      GC_WriteBarrier(in, ctx.si);
      if (i != active) {
        in->flags &= ~INSTANCE_FLAG_VISIBLE;
        continue;
      }
      in->flags |= INSTANCE_FLAG_VISIBLE;
      node->instanceId = in->id;
      if ((flags & Bit(kParamPosition)) || (changed & Bit(kParamPosition)) || el.layerX != 0 || el.layerY != 0)
        in->SetPosition(x, y);
      if ((flags | changed) & Bit(kParamRotation)) in->angle = angle;
      if ((flags | changed) & Bit(kParamScale)) {
        in->xscale = sx;
        in->yscale = sy;
      }
      const bool white = (el.blend & 0xFFFFFF) == 0xFFFFFF;
      if ((flags & Bit(kParamBlendMultiply)) || !white || el.alpha != 1) {
        uint32_t packed = 0;
        for (int c = 0; c < 3; ++c) {
          float v = node->colourMultiply[c];
          if (!white) v *= static_cast<float>((el.blend >> (8 * c)) & 0xFF) / 255.0f;
          packed |= (static_cast<uint32_t>(static_cast<int32_t>(v * 255.0f)) & 0xFF) << (8 * c);
        }
        in->blend = packed;
        in->alpha = el.alpha * node->colourMultiply[3];
      }
      if (flags & Bit(kParamImageSpeed)) {
        in->imageSpeed = node->imagespeed;
        int32_t frameCount = 0;
        CSequence* own = (flags & Bit(kParamImageIndex)) || !g_SequenceServices.spriteSequence
                             ? nullptr
                             : g_SequenceServices.spriteSequence(in->spriteIndex, &frameCount);
        if (own && node->integratedImage >= 0) {
          const CSequenceSpriteFramesTrack* frames = FramesTrack(own);
          const float at = IntoLength(own, node->integratedImage * SpriteRate(own, seq));
          in->imageIndex = frames ? SpriteFramesTrack_GetFrameAt(frames, at) : -1.0f;
        }
      }
      if (flags & Bit(kParamImageIndex)) in->imageIndex = node->imageindex;
    }
    SequenceStack_Pop();
  }
}

void AudioTrack_Evaluate(EvalContext& ctx, TrackEvalNode* node, CSequenceBaseTrack* track, CSequence* seq,
                         const float m[16], float head, float lastHead, float direction) {
  node->emitterIndex = -1;
  node->voiceId = -1;
  auto* store = dynamic_cast<CKeyFrameStore<CAudioTrackKey>*>(SequenceTrack_GetKeyframeStore(track));
  if (!store) return;
  CSequenceInstance* si = ctx.si;
  const SequenceServices& sv = g_SequenceServices;
  int32_t active = -1;
  if (!si->finished && !si->paused && !track->FindTag(TAG_INVISIBLE)) active = store->FindKeyframeAt(head, seq->length);
  for (int32_t i = 0; i < store->GetKeyframeCount(); ++i) {
    Keyframe<CAudioTrackKey>* kf = store->Get(i);
    SequenceStack_Push(kf);
    for (auto& [ch, key] : kf->channels) {
      if (!key) continue;
      SequenceStack_Push(key);
      auto it = si->audioMap.find(SequencePath{SequenceStack_Get()});
      SequenceStack_Pop();
      if (it == si->audioMap.end()) continue;
      SequenceAudioEntry& e = it->second;
      if (i != active) {
        if (e.voice >= 0 && sv.stopVoice) sv.stopVoice(e.voice);
        e.voice = -1;
        continue;
      }
      if (e.voice >= 0 && (static_cast<float>(e.direction) * direction <= 0 ||
                           (head - lastHead) * static_cast<float>(e.direction) <= 0)) {
        if (sv.stopVoice) sv.stopVoice(e.voice);
        e.voice = -1;
      }
      if (e.voice < 0) {
        e.direction = direction < 0 ? -1 : 1;
        e.voice = sv.playOnEmitter ? sv.playOnEmitter(e.emitter, key->soundIndex, key->playbackMode == 0) : -1;
        if (e.voice < 0) {
          node->emitterIndex = e.emitter;
          node->voiceId = -1;
          continue;
        }
        const float offset = direction >= 0 ? head - kf->frame : std::max(0.0f, kf->frame + kf->length - 1 - head);
        const float rate = seq->playbackSpeed * si->speedScale;
        if (sv.setVoicePosition) sv.setVoicePosition(e.voice, rate > 0 ? offset / rate : offset);
      }
      if (sv.emitterExists && sv.emitterExists(e.emitter) && sv.placeEmitter)
        sv.placeEmitter(e.emitter, si->volume * node->gain * seq->volume, node->pitch, m[12], m[13]);
      node->emitterIndex = e.emitter;
      node->voiceId = e.voice;
    }
    SequenceStack_Pop();
  }
}

// Origin mode adds the sub-sequence's origin; evaluate mode evaluates its tracks below the node.
void SequenceTrack_EvaluateSubSequence(EvalContext& ctx, TrackEvalNode* node, CSequenceBaseTrack* track,
                                       CSequence* seq, float world[16], float head, float lastHead, bool evaluate,
                                       bool reevaluated) {
  if (evaluate) {
    node->sequence = nullptr;
    node->sequenceIndex = -1;
  }
  auto* store = dynamic_cast<CKeyFrameStore<CSequenceTrackKey>*>(SequenceTrack_GetKeyframeStore(track));
  if (!store) return;
  const float th = std::trunc(head);
  for (int32_t i = 0; i < store->GetKeyframeCount(); ++i) {
    Keyframe<CSequenceTrackKey>* kf = store->Get(i);
    float span = kf->length;
    if (kf->stretch) {
      const Keyframe<CSequenceTrackKey>* nextKf = store->Get(i + 1);
      span = (nextKf ? nextKf->frame : seq->length) - kf->frame;
    }
    if (!(kf->frame <= th && th < kf->frame + span)) continue;
    for (auto& [ch, key] : kf->channels) {
      CSequence* sub = key ? SequenceManager_GetSequence(key->sequenceIndex) : nullptr;
      if (!sub) continue;
      if (!evaluate) {
        if (!(node->scriptFlags & 1)) node->xorigin += sub->xorigin;
        if (!(node->scriptFlags & 2)) node->yorigin += sub->yorigin;
        continue;
      }
      if (ctx.depth >= kSequenceMaxNesting) continue;  // a sequence that holds itself stops here
      node->sequence = sub;
      node->sequenceIndex = key->sequenceIndex;
      GC_WriteBarrier(node, sub);
      float r = 1;
      if (seq->playbackSpeed != 0) {
        r = sub->playbackSpeed;
        if (seq->playbackSpeedType == 0) r /= seq->playbackSpeed;
      }
      float local = (std::clamp(head, kf->frame, kf->frame + span) - kf->frame) * r;
      const float localLast = (std::clamp(lastHead, kf->frame, kf->frame + span) - kf->frame) * r;
      float dir = head < lastHead ? -1.0f : 1.0f;
      bool finished, wrapped;
      SequenceInstance_WrapHead(sub, &local, &dir, &finished, &wrapped);
      SequenceStack_Push(kf);
      SequenceStack_Push(key);
      SequenceStack_Push(sub);
      ++ctx.depth;
      EvaluateList(ctx, sub, &node->firstChild, node, node, world, track, sub->tracks.front, local, localLast, dir,
                   reevaluated);
      --ctx.depth;
      SequenceStack_Pop();
      SequenceStack_Pop();
      SequenceStack_Pop();
    }
  }
}

void CombineWithParent(TrackEvalNode* n, const TrackEvalNode* p) {
  const int32_t own = n->valueFlags;
  const int32_t theirs = p->valueFlags;
  auto combine = [&](int32_t bit, float* v, float pv, bool add) {
    if (own & Bit(bit)) *v = add ? *v + pv : *v * pv;
    else if (theirs & Bit(bit)) *v = pv;
  };
  for (int c = 0; c < 4; ++c) {
    combine(kParamBlendMultiply, &n->colourMultiply[c], p->colourMultiply[c], false);
    combine(kParamBlendAdd, &n->colourAdd[c], p->colourAdd[c], true);
  }
  combine(kParamGain, &n->gain, p->gain, false);
  combine(kParamPitch, &n->pitch, p->pitch, false);
  combine(kParamFalloff, &n->falloff, p->falloff, false);
  combine(kParamImageSpeed, &n->imagespeed, p->imagespeed, false);
  combine(kParamImageIndex, &n->imageindex, p->imageindex, true);
  n->valueFlags = own | theirs;
}

void EvaluateList(EvalContext& ctx, CSequence* seq, TrackEvalNode** slot, KXObjectBase* slotOwner,
                  TrackEvalNode* parentNode, float world[16], CSequenceBaseTrack* parentTrack,
                  CSequenceBaseTrack* first, float head, float lastHead, float direction, bool force) {
  for (CSequenceBaseTrack* t = first; t; t = t->next) {
    if (IsParameterTrack(t) || Disabled(t)) continue;
    SequenceStack_Push(t);
    if (!*slot) {
      auto* created = new TrackEvalNode();
      created->parent = parentNode;
      if (parentNode) GC_WriteBarrier(created, parentNode);
      *slot = created;
      if (slotOwner) GC_WriteBarrier(slotOwner, created);
    }
    TrackEvalNode* node = *slot;
    node->track = t;
    GC_WriteBarrier(node, t);
    const bool reevaluated = force || head != node->lastHead;
    if (reevaluated) {
      const int32_t mask = parentNode ? (~parentNode->valueFlags | parentNode->applyOnceMask) : ~0;
      SequenceTrack_EvaluateParameters(t, head, seq->length, node, mask);
      node->lastHead = head;
    }
    if (t->type == TRACK_GRAPHIC) GraphicTrack_Evaluate(ctx, node, t, seq, head, lastHead, direction, reevaluated);
    if (t->type == TRACK_SEQUENCE)
      SequenceTrack_EvaluateSubSequence(ctx, node, t, seq, world, head, lastHead, false, reevaluated);
    if (reevaluated) {
      Identity(node->matrix);
      Transform_Compose(node->matrix, node->posx, node->posy, node->scalex, node->scaley, node->rotation,
                        node->xorigin, node->yorigin);
      if (parentNode) {
        if (!(parentTrack && (parentTrack->traits & 1))) {
          node->matrix[12] += parentNode->xorigin;
          node->matrix[13] += parentNode->yorigin;
        }
        CombineWithParent(node, parentNode);
      }
    }
    float saved[16];
    std::memcpy(saved, world, sizeof saved);
    Multiply(node->matrix, world, world);
    switch (t->type) {
      case TRACK_SEQUENCE:
        SequenceTrack_EvaluateSubSequence(ctx, node, t, seq, world, head, lastHead, true, reevaluated);
        break;
      case TRACK_INSTANCE:
        InstanceTrack_Evaluate(ctx, node, t, seq, world, head);
        break;
      case TRACK_AUDIO:
        AudioTrack_Evaluate(ctx, node, t, seq, world, head, lastHead, direction);
        break;
      case TRACK_PARTICLE:
        ParticleTrack_Evaluate(ctx, t, seq, head);
        break;
      default:
        break;
    }
    if (t->children.front)
      EvaluateList(ctx, seq, &node->firstChild, node, node, world, t, t->children.front, head, lastHead, direction,
                   reevaluated);
    std::memcpy(world, saved, sizeof saved);
    SequenceStack_Pop();
    slotOwner = node;
    slot = &node->next;
  }
}

}  // namespace

void SequenceTrack_EvaluateParameters(CSequenceBaseTrack* track, float head, float length, TrackEvalNode* n,
                                      int32_t handedDown) {
  n->xorigin = n->yorigin = 0;
  n->valueFlags = 0;
  n->scriptFlags = 0;
  int32_t m = (n->applyOnceMask & handedDown) & ~Bit(kParamOrigin);
  CSequenceParameterTrack* imageSpeedTrack = nullptr;
  for (CSequenceBaseTrack* p = track->children.front; p; p = p->next) {
    if (!IsParameterTrack(p) || Disabled(p)) continue;
    if (p->subType < 0 || p->subType > 30) continue;
    const int32_t b = Bit(p->subType);
    if (p->applyOnce) {
      if (m & b) continue;
      if (n->valueFlags & b) continue;
      m |= b;
    } else {
      m &= ~b;
    }
    if (p->type != TRACK_REAL && p->type != TRACK_COLOUR) continue;  // bool and string tracks write nothing
    double v0 = 0, v1 = 0;
    const bool ok0 = SequenceTrack_EvaluateThroughLinks(p, 0, head, length, &v0);
    const bool ok1 = SequenceTrack_EvaluateThroughLinks(p, 1, head, length, &v1);
    const bool real = p->type == TRACK_REAL;
    const auto f0 = static_cast<float>(v0), f1 = static_cast<float>(v1);
    switch (p->subType) {
      case kParamGain: if (real && ok0) n->gain = f0; break;
      case kParamPitch: if (real && ok0) n->pitch = f0; break;
      case kParamFalloff: if (real && ok0) n->falloff = f0; break;
      case kParamRotation: if (ok0) n->rotation = f0; break;
      case kParamBlendAdd: UnpackColour(ok0 ? static_cast<uint32_t>(static_cast<int64_t>(v0)) : 0u, n->colourAdd); break;
      case kParamBlendMultiply:
        UnpackColour(ok0 ? static_cast<uint32_t>(static_cast<int64_t>(v0)) : 0xFFFFFFFFu, n->colourMultiply);
        break;
      case kParamPosition:
        if (ok0) n->posx = f0;
        if (ok1) n->posy = f1;
        break;
      case kParamScale:
        if (ok0) n->scalex = f0;
        if (ok1) n->scaley = f1;
        break;
      case kParamOrigin:
        if (ok0) n->xorigin = f0;
        if (ok1) n->yorigin = f1;
        break;
      case kParamImageSpeed:
        if (!real) continue;
        if (ok0) n->imagespeed = f0;
        n->scriptFlags |= 4;
        imageSpeedTrack = static_cast<CSequenceParameterTrack*>(p);
        break;
      case kParamImageIndex:
        if (!real) continue;
        if (ok0) n->imageindex = f0;
        n->scriptFlags |= 8;
        break;
      case kParamFrameSize:
        if (real && ok0) n->frameSizeX = f0;
        if (real && ok1) n->frameSizeY = f1;
        break;
      case kParamCharacterSpacing: if (real && ok0) n->characterSpacing = f0; break;
      case kParamLineSpacing: if (real && ok0) n->lineSpacing = f0; break;
      case kParamParagraphSpacing: if (real && ok0) n->paragraphSpacing = f0; break;
      default: continue;
    }
    n->valueFlags |= b;
  }
  n->integratedImage = -1;
  if (imageSpeedTrack && (track->type == TRACK_GRAPHIC || track->type == TRACK_INSTANCE)) {
    IKeyframeStore* store = SequenceTrack_GetKeyframeStore(track);
    const int32_t k = store ? store->FindKeyframeAt(head, length) : -1;
    float integral;
    if (k >= 0 && ParameterTrack_IntegrateChannel(imageSpeedTrack, 0, store->KeyframeAt(k)->frame, head, length,
                                                  &integral))
      n->integratedImage = integral;
  }
  n->applyOnceMask = (m & handedDown) & ~Bit(kParamOrigin);
}

bool ParameterTrack_IntegrateChannel(CSequenceParameterTrack* track, int32_t c, float a, float b, float length,
                                     float* out) {
  if (!track || Disabled(track)) return false;
  IKeyframeStore* store = SequenceTrack_GetKeyframeStore(track);
  if (!store || store->GetKeyframeCount() == 0) return false;
  float probe;
  if (!SampleChannel(track, c, a, length, &probe)) return false;  // builds the cache
  const std::vector<ChannelSample>& s = track->cachedSamples[static_cast<size_t>(c)];
  if (s.empty()) return false;
  if (b - a <= 0) {
    *out = 0;
    return true;
  }
  if (s.size() == 1) {
    *out = std::max(0.0f, (b - a) * s[0].value);
    return true;
  }
  double total = 0;
  const float lead = std::min(s[0].time, b) - a;
  if (lead > 0) total += lead * s[0].value;
  for (size_t i = 0; i + 1 < s.size(); ++i) {
    const ChannelSample& l = s[i];
    const ChannelSample& r = s[i + 1];
    if (l.time >= b) break;
    if (a >= r.time) continue;
    const float from = std::max(l.time, a), to = std::min(r.time, b);
    if (to <= from) continue;
    if (track->interpolation == 0 || r.time <= l.time) {
      total += (to - from) * l.value;
    } else {
      auto at = [&](float t) { return l.value + (r.value - l.value) * (t - l.time) / (r.time - l.time); };
      total += (to - from) * (at(from) + at(to)) * 0.5;
    }
  }
  if (b > s.back().time) total += (b - std::max(a, s.back().time)) * s.back().value;
  *out = total < 0 ? 0.0f : static_cast<float>(total);
  return true;
}

void SequenceInstance_EvaluateTracks(CSequenceInstance* si, const SequenceElementView& element, CSequence* seq,
                                     const float matrix[16], float head, float lastHead, float direction,
                                     bool force) {
  if (!si || !seq) return;
  float world[16];
  std::memcpy(world, matrix, sizeof world);
  EvalContext ctx{si, &element, 0};
  auto* root = static_cast<TrackEvalNode*>(si->rootNode);
  EvaluateList(ctx, seq, &root, si, nullptr, world, nullptr, seq->tracks.front, head, lastHead, direction, force);
  if (root != si->rootNode) {
    si->rootNode = root;
    GC_WriteBarrier(si, root);
  }
}
