// The SEQN chunk: sequences with their tracks, keyframes and keys. Each record is walked twice
// by the same code: once only to check that every part of it fits, then to build it, so a
// record that does not fit leaves nothing behind (no tracks, no curves in the table).
#include "engine/anim/seqn_load.h"

#include <cstring>
#include <string>

#include "engine/anim/sequence.h"
#include "engine/core/builtins.h"
#include "engine/core/gc.h"
#include "engine/platform/console.h"

namespace {

constexpr size_t kPointSize = 24;
constexpr int32_t kEventSlots = 7;  // event_create .. event_async_system

struct TypeName {
  const char* name;
  int32_t type;
};

constexpr TypeName kTrackTypes[] = {
    {"GraphicTrack", TRACK_GRAPHIC},       {"AudioTrack", TRACK_AUDIO},
    {"RealTrack", TRACK_REAL},             {"ColourTrack", TRACK_COLOUR},
    {"BoolTrack", TRACK_BOOL},             {"StringTrack", TRACK_STRING},
    {"SequenceTrack", TRACK_SEQUENCE},     {"ClipMaskTrack", TRACK_CLIPMASK},
    {"ClipMask_Mask", TRACK_CLIPMASK_MASK}, {"ClipMask_Subject", TRACK_CLIPMASK_SUBJECT},
    {"GroupTrack", TRACK_GROUP},           {"SpriteFramesTrack", TRACK_SPRITE_FRAMES},
    {"InstanceTrack", TRACK_INSTANCE},     {"TextTrack", TRACK_TEXT},
    {"ParticleTrack", TRACK_PARTICLE},
};

int32_t TrackTypeFromName(const std::string& full) {
  if (full.size() < 2) return 0;
  const char* name = full.c_str() + 2;  // the fixed two-character prefix
  for (const TypeName& t : kTrackTypes)
    if (std::strcmp(t.name, name) == 0) return t.type;
  return 0;
}

// A read position in the image that never passes `limit`. Once failed, every read gives 0 and
// every loop ends; `stop` ends the sequence cleanly (an unknown track type).
struct Reader {
  const uint8_t* base;
  size_t size;
  size_t limit;
  size_t pos;
  bool build;
  bool failed = false;
  bool stop = false;

  bool Going() const { return !failed && !stop; }
  bool Need(size_t n) {
    if (failed) return false;
    if (pos > limit || n > limit - pos) failed = true;
    return !failed;
  }
  uint32_t U32() {
    if (!Need(4)) return 0;
    uint32_t v;
    std::memcpy(&v, base + pos, 4);
    pos += 4;
    return v;
  }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  float F32() {
    const uint32_t w = U32();
    float v;
    std::memcpy(&v, &w, 4);
    return v;
  }
  // A count that may not be negative.
  int32_t Count() {
    const int32_t n = I32();
    if (n < 0) failed = true;
    return failed ? 0 : n;
  }
  // The string at an offset of the image: "" for 0, a failure when no NUL ends it in the image.
  std::string Str(uint32_t offset) {
    if (offset == 0 || failed) return {};
    if (offset >= size || !std::memchr(base + offset, 0, size - offset)) {
      failed = true;
      return {};
    }
    return build ? std::string(reinterpret_cast<const char*>(base + offset)) : std::string();
  }
  // Type names are compared in both passes, so they are always copied.
  std::string Name(uint32_t offset) {
    const bool was = build;
    build = true;
    std::string s = Str(offset);
    build = was;
    return s;
  }
  void Align() { pos = (pos + 3) & ~static_cast<size_t>(3); }
};

// An embedded curve record; null while only checking.
CAnimCurve* ReadCurve(Reader& r, bool inCurveTable) {
  r.U32();  // not read
  const int32_t channelCount = r.Count();
  CAnimCurve* curve = nullptr;
  if (r.build && !r.failed) {
    curve = inCurveTable ? AnimCurveTable_Create() : new CAnimCurve();
    curve->MarkChanged();
  }
  for (int32_t c = 0; c < channelCount && !r.failed; ++c) {
    const uint32_t nameAt = r.U32();
    const std::string name = r.Str(nameAt);
    const int32_t type = r.I32();
    const int32_t iterations = r.I32();
    const int32_t pointCount = r.Count();
    if (!r.Need(static_cast<size_t>(pointCount) * kPointSize)) break;
    if (!curve) {
      r.pos += static_cast<size_t>(pointCount) * kPointSize;
      continue;
    }
    auto* channel = new CAnimCurveChannel();
    channel->name = name;
    channel->type = type;
    channel->iterations = iterations;
    channel->points.reserve(static_cast<size_t>(pointCount));
    channel->MarkChanged();
    for (int32_t p = 0; p < pointCount; ++p) {
      auto* point = new CCurvePoint();
      point->posx = r.F32();
      point->value = r.F32();
      point->inHandleX = r.F32();
      point->inHandleY = r.F32();
      point->outHandleX = r.F32();
      point->outHandleY = r.F32();
      point->MarkChanged();
      GC_WriteBarrier(channel, point);
      channel->points.push_back(point);
    }
    GC_WriteBarrier(curve, channel);
    curve->channels.push_back(channel);
  }
  return curve;
}

// The store keys of class T go to: the end of the link chain when that is a store of T, else
// the track's own.
template <class T>
CKeyFrameStore<T>* StoreFor(CSequenceBaseTrack* track) {
  if (auto* linked = dynamic_cast<CKeyFrameStore<T>*>(SequenceTrack_GetKeyframeStore(track))) return linked;
  return dynamic_cast<CKeyFrameStore<T>*>(track->GetKeyframeStore());
}

template <class T>
void CurveBarriers(CKeyFrameStore<T>* store, const KeyChannelMap<T>& map) {
  if constexpr (std::is_base_of_v<CCurveKey, T>) {
    for (auto& [ch, key] : map)
      if (CAnimCurve* curve = AnimCurveTable_Get(key->curveIndex)) GC_WriteBarrier(store, curve);
  } else {
    (void)store;
    (void)map;
  }
}

// The 20-byte keyframe header and its channel records, each read by fill(reader, key or null).
template <class T, class Fill>
void ReadKeyframes(Reader& r, CSequenceBaseTrack* track, Fill fill) {
  const int32_t count = r.Count();
  for (int32_t i = 0; i < count && !r.failed; ++i) {
    const float frame = r.F32();
    const float length = r.F32();
    const bool stretch = r.U32() != 0;
    const bool disabled = r.U32() != 0;
    const int32_t channels = r.Count();
    KeyChannelMap<T> map;
    for (int32_t c = 0; c < channels && !r.failed; ++c) {
      const int32_t channel = r.I32();
      T* key = r.build ? new T() : nullptr;
      fill(r, key);
      if (key && !r.failed) {
        key->channel = channel;
        map[channel] = key;  // a repeated channel replaces the earlier key
      }
    }
    if (!r.build || r.failed) continue;
    CKeyFrameStore<T>* store = StoreFor<T>(track);
    if (!store) continue;
    KeyChannelMap<T> kept = map;
    if (store->AddKeyframe(frame, length, stretch, disabled, std::move(map))) CurveBarriers(store, kept);
  }
}

void ReadCurveKey(Reader& r, CCurveKey* key) {
  const uint32_t embedded = r.U32();
  const int32_t curveIndex = r.I32();
  CAnimCurve* curve = embedded != 0 ? ReadCurve(r, false) : nullptr;
  if (!key) return;
  key->embedded = static_cast<int32_t>(embedded);
  key->curveIndex = curveIndex;
  if (curve) {
    key->embeddedCurve = curve;
    GC_WriteBarrier(key, curve);
  }
}

void ReadKeyBlock(Reader& r, CSequenceBaseTrack* track, int32_t type) {
  switch (type) {
    case TRACK_GRAPHIC:
      return ReadKeyframes<CGraphicTrackKey>(r, track, [](Reader& rd, CGraphicTrackKey* k) {
        const int32_t v = rd.I32();
        if (k) k->spriteIndex = v;
      });
    case TRACK_AUDIO:
      return ReadKeyframes<CAudioTrackKey>(r, track, [](Reader& rd, CAudioTrackKey* k) {
        const int32_t sound = rd.I32(), emitter = rd.I32(), mode = rd.I32();
        if (!k) return;
        k->soundIndex = sound;
        k->emitterIndex = emitter;
        k->playbackMode = mode;
      });
    case TRACK_REAL:
    case TRACK_COLOUR: {
      const int32_t interpolation = r.I32();
      if (track) static_cast<CSequenceParameterTrack*>(track)->interpolation = interpolation;
      if (type == TRACK_REAL)
        return ReadKeyframes<CRealTrackKey>(r, track, [](Reader& rd, CRealTrackKey* k) {
          const float v = rd.F32();
          if (k) k->value = v;
          ReadCurveKey(rd, k);
        });
      return ReadKeyframes<CColorTrackKey>(r, track, [](Reader& rd, CColorTrackKey* k) {
        const int32_t v = rd.I32();
        if (k) k->colour = v;
        ReadCurveKey(rd, k);
      });
    }
    case TRACK_BOOL:
      return ReadKeyframes<CBoolTrackKey>(r, track, [](Reader& rd, CBoolTrackKey* k) {
        const int32_t v = rd.I32();
        if (k) k->value = v;
      });
    case TRACK_STRING:
      return ReadKeyframes<CStringTrackKey>(r, track, [](Reader& rd, CStringTrackKey* k) {
        std::string v = rd.Str(rd.U32());
        if (k) k->value = std::move(v);
      });
    case TRACK_SEQUENCE:
      return ReadKeyframes<CSequenceTrackKey>(r, track, [](Reader& rd, CSequenceTrackKey* k) {
        const int32_t v = rd.I32();
        if (k) k->sequenceIndex = v;
      });
    case TRACK_SPRITE_FRAMES:
      return ReadKeyframes<CSpriteFramesTrackKey>(r, track, [](Reader& rd, CSpriteFramesTrackKey* k) {
        const int32_t v = rd.I32();
        if (k) k->imageIndex = v;
      });
    case TRACK_INSTANCE:
      return ReadKeyframes<CInstanceTrackKey>(r, track, [](Reader& rd, CInstanceTrackKey* k) {
        const int32_t v = rd.I32();
        if (k) k->objectIndex = v;
      });
    case TRACK_TEXT:
      return ReadKeyframes<CTextTrackKey>(r, track, [](Reader& rd, CTextTrackKey* k) {
        std::string text = rd.Str(rd.U32());
        const uint32_t wrap = rd.U32();
        const int32_t alignment = rd.I32(), font = rd.I32();
        if (!k) return;
        k->text = std::move(text);
        k->wrap = wrap == 1;
        k->alignment = alignment;
        k->fontIndex = font;
      });
    case TRACK_PARTICLE:
      return ReadKeyframes<CParticleTrackKey>(r, track, [](Reader& rd, CParticleTrackKey* k) {
        const int32_t v = rd.I32();
        if (k) k->particleSystemIndex = v;
      });
    default:
      return;  // group, clip-mask, mask and subject tracks carry no keys
  }
}

bool HasKeyBlock(int32_t type) {
  return type != TRACK_GROUP && type != TRACK_CLIPMASK && type != TRACK_CLIPMASK_MASK &&
         type != TRACK_CLIPMASK_SUBJECT;
}

// One track record with its sub-tracks and keys; null while checking, for an unknown type (the
// reader stops) or when the record does not fit.
CSequenceBaseTrack* ReadTrack(Reader& r, int32_t depth) {
  if (depth > kSequenceMaxTrackDepth) {
    r.failed = true;
    return nullptr;
  }
  const std::string typeName = r.Name(r.U32());
  if (r.failed) return nullptr;
  const int32_t type = TrackTypeFromName(typeName);
  if (type == 0) {
    r.stop = true;
    return nullptr;
  }
  const std::string name = r.Str(r.U32());
  const int32_t subType = r.I32();
  const int32_t traits = r.I32();
  const bool applyOnce = r.U32() != 0;
  const int32_t tagCount = r.Count();
  const int32_t curveCount = r.Count();
  const int32_t subTrackCount = r.Count();
  if (r.failed) return nullptr;

  CSequenceBaseTrack* track = nullptr;
  if (r.build) {
    track = SequenceTrack_Create(type);
    track->name = name;
    track->subType = subType;
    track->traits = traits;
    track->applyOnce = applyOnce;
  }
  for (int32_t i = 0; i < tagCount && !r.failed; ++i) {
    const int32_t kind = r.I32();
    const int32_t target = kind == TAG_LINK ? r.I32() : 0;
    if (!track || r.failed) continue;
    if (kind == TAG_LINK) track->AddTag(std::make_unique<TagLink>(target));
    else if (kind == TAG_INVISIBLE || kind == TAG_DISABLE) track->AddTag(std::make_unique<TrackTag>(kind));
  }
  for (int32_t i = 0; i < curveCount && !r.failed; ++i) {
    const std::string resource = r.Name(r.U32());
    if (r.failed || resource != "TWAnimCurve") continue;
    CAnimCurve* curve = ReadCurve(r, true);
    if (track && curve) {
      track->ownedCurves.push_back(curve);
      GC_WriteBarrier(track, curve);
    }
  }
  for (int32_t i = 0; i < subTrackCount && r.Going(); ++i) {
    CSequenceBaseTrack* child = ReadTrack(r, depth + 1);
    if (track && child) track->AddChild(child);
  }
  if (!r.Going() || !HasKeyBlock(type)) return r.failed ? nullptr : track;
  r.Align();
  ReadKeyBlock(r, track, type);
  return r.failed ? nullptr : track;
}

void ReadEventKeyframes(Reader& r, CSequence* seq, bool moments) {
  const int32_t count = r.Count();
  for (int32_t i = 0; i < count && !r.failed; ++i) {
    float frame = r.F32();
    r.F32();  // the stored length is always 0
    const bool stretch = r.U32() != 0;
    const bool disabled = r.U32() != 0;
    const int32_t channels = r.Count();
    KeyChannelMap<CMessageEventKey> messages;
    KeyChannelMap<CMomentEventKey> names;
    for (int32_t c = 0; c < channels && !r.failed; ++c) {
      const int32_t channel = r.I32();
      if (moments) {
        const int32_t n = r.I32();
        std::string name = n > 0 ? r.Str(r.U32()) : std::string();
        if (!r.build || r.failed) continue;
        auto* key = new CMomentEventKey();
        key->channel = channel;
        key->eventName = std::move(name);
        names[channel] = key;
      } else {
        const int32_t n = r.Count();
        if (!r.Need(static_cast<size_t>(n) * 4)) break;
        CMessageEventKey* key = r.build ? new CMessageEventKey() : nullptr;
        for (int32_t m = 0; m < n && !r.failed; ++m) {
          std::string text = r.Str(r.U32());
          if (key) key->messages.push_back(std::move(text));
        }
        if (!key || r.failed) continue;
        key->channel = channel;
        messages[channel] = key;
      }
    }
    if (!r.build || r.failed) continue;
    // A frame a hair below the end belongs to the end, so it is not missed by the last update.
    if (frame < seq->length && seq->length - frame < 0.0002f) frame = seq->length;
    if (moments) seq->momentKeyframes->AddKeyframe(frame, 0, stretch, disabled, std::move(names));
    else seq->messageEventKeyframes->AddKeyframe(frame, 0, stretch, disabled, std::move(messages));
  }
}

void ReadSequence(Reader& r, CSequence* seq) {
  std::string name = r.Str(r.U32());
  const int32_t loopmode = r.I32();
  const float speed = r.F32();
  const int32_t speedType = r.I32();
  const float length = r.F32();
  const int32_t xorigin = r.I32();
  const int32_t yorigin = r.I32();
  const float volume = r.F32();
  if (r.build && !r.failed) {
    seq->name = std::move(name);
    seq->loopmode = loopmode;
    seq->playbackSpeed = speed;
    seq->playbackSpeedType = speedType;
    seq->length = length;
    seq->xorigin = static_cast<float>(xorigin);
    seq->yorigin = static_cast<float>(yorigin);
    seq->volume = volume;
  }
  ReadEventKeyframes(r, seq, false);
  const int32_t trackCount = r.Count();
  for (int32_t i = 0; i < trackCount && r.Going(); ++i) {
    CSequenceBaseTrack* track = ReadTrack(r, 0);
    if (track && r.build) seq->AddTrack(track);
  }
  if (!r.Going()) return;
  const int32_t scriptCount = r.Count();
  if (!r.Need(static_cast<size_t>(scriptCount) * 8)) return;
  for (int32_t i = 0; i < scriptCount && !r.failed; ++i) {
    const int32_t event = r.I32();
    const std::string fn = r.Str(r.U32());
    if (!r.build || r.failed || fn.empty()) continue;
    ++seq->eventScriptCount;
    // Only the seven event slots have a member to hold a method; other indices are ignored.
    int32_t id;
    if (event >= 0 && event < kEventSlots && Function_FindByName(fn.c_str(), &id)) seq->eventScripts[event] = id;
  }
  ReadEventKeyframes(r, seq, true);
}

bool ReadRecordAt(CSequence* sequence, const uint8_t* base, size_t baseSize, size_t at, size_t limit) {
  if (!sequence || !base) return false;
  if (limit > baseSize) limit = baseSize;
  Reader check{base, baseSize, limit, at, false};
  ReadSequence(check, sequence);
  if (check.failed) return false;
  Reader build{base, baseSize, limit, at, true};
  ReadSequence(build, sequence);
  return !build.failed;
}

}  // namespace

bool Sequence_ReadRecord(CSequence* sequence, const uint8_t* base, size_t baseSize, size_t at, size_t limit) {
  return ReadRecordAt(sequence, base, baseSize, at, limit);
}

bool Sequence_ReadEmbedded(CSequence* sequence, const uint8_t* base, size_t baseSize, size_t at, size_t limit) {
  if (at > SIZE_MAX - 4) return false;
  return ReadRecordAt(sequence, base, baseSize, at + 4, limit);
}

bool SEQN_Load(const uint8_t* payload, size_t size, const uint8_t* base, size_t baseSize) {
  if (!payload || size < 8) {
    if (size != 0) g_DebugConsole->Output("SEQN: chunk of %zu bytes is too short\n", size);
    return size == 0;
  }
  if (!base || payload < base || static_cast<size_t>(payload - base) > baseSize ||
      size > baseSize - static_cast<size_t>(payload - base)) {
    g_DebugConsole->Output("SEQN: the chunk lies outside the data file\n");
    return false;
  }
  const size_t chunkStart = static_cast<size_t>(payload - base);
  const size_t chunkEnd = chunkStart + size;
  int32_t count;
  std::memcpy(&count, payload + 4, 4);
  if (count < 0 || static_cast<size_t>(count) > (size - 8) / 4) {
    g_DebugConsole->Output("SEQN: sequence count %d does not fit the chunk\n", count);
    return false;
  }
  bool ok = true;
  for (int32_t i = 0; i < count; ++i) {
    uint32_t at;
    std::memcpy(&at, payload + 8 + static_cast<size_t>(i) * 4, 4);
    CSequence* seq = SequenceManager_CreateSequence();
    if (at != 0) {
      if (at < chunkStart || !Sequence_ReadRecord(seq, base, baseSize, at, chunkEnd)) {
        g_DebugConsole->Output("SEQN: sequence %d at offset %u does not fit the chunk\n", i, at);
        ok = false;
      }
    }
    seq->index = i;
    seq->fromDataFile = true;
  }
  return ok;
}
