// SEQN: sequences with their tracks, keyframes and keys, and embedded curve records.
//
// A sequence is {name, loop_mode, speed, speed_type, length, xorigin, yorigin, volume,
// messages, tracks, event_scripts [{event, function}], moments} or null. Event keyframes are
// {frame, length, stretch, disabled, channels}: message channels {channel, messages [texts]},
// moment channels {channel, function, count (default 1 with a function, else 0)}.
// A track is {type (written with the "TW" prefix) or type_name (written as given), name,
// subtype, traits, apply_once, tags [kind or [0, target]], curves [curve, a resource type name
// or null], tracks, interpolation (real and colour), keyframes [{frame, length, stretch,
// disabled, channels}]}; key channels are {channel, fields of the type}: graphic sprite; audio
// sound, emitter, mode; real value or colour colour, curve_index, curve (embedded); bool value;
// string value (text); sequence sequence; sprite frames image; instance object (name or index);
// text text, wrap (the word, default 0), alignment, font; particle system.
#include <cstring>

#include "tools/datafile_writer/writer_context.h"

namespace {

enum class Field { I32, F32, Text, Word, Object };

struct KeyField {
  const char* key;
  Field kind;
  int32_t def;
};

struct KeyLayout {
  const char* type;
  std::vector<KeyField> fields;
  bool curve;
  bool keys;
};

const std::vector<KeyLayout>& Layouts() {
  static const std::vector<KeyLayout> layouts = {
      {"GraphicTrack", {{"sprite", Field::I32, -1}}, false, true},
      {"AudioTrack", {{"sound", Field::I32, -1}, {"emitter", Field::I32, -1}, {"mode", Field::I32, 0}}, false, true},
      {"RealTrack", {{"value", Field::F32, 0}}, true, true},
      {"ColourTrack", {{"colour", Field::Word, -1}}, true, true},
      {"BoolTrack", {{"value", Field::I32, 0}}, false, true},
      {"StringTrack", {{"value", Field::Text, 0}}, false, true},
      {"SequenceTrack", {{"sequence", Field::I32, -1}}, false, true},
      {"SpriteFramesTrack", {{"image", Field::I32, 0}}, false, true},
      {"InstanceTrack", {{"object", Field::Object, -1}}, false, true},
      {"TextTrack",
       {{"text", Field::Text, 0}, {"wrap", Field::Word, 0}, {"alignment", Field::I32, 0}, {"font", Field::I32, -1}},
       false, true},
      {"ParticleTrack", {{"system", Field::I32, -1}}, false, true},
      {"ClipMaskTrack", {}, false, false},
      {"ClipMask_Mask", {}, false, false},
      {"ClipMask_Subject", {}, false, false},
      {"GroupTrack", {}, false, false},
  };
  return layouts;
}

void WriteCurve(WriterContext& ctx, const JsonValue& c) {
  c.RequireObject({"channels"});
  ByteWriter& out = ctx.out;
  std::vector<JsonValue> channels = c.Array("channels");
  out.U32(0);
  out.I32(static_cast<int32_t>(channels.size()));
  for (const JsonValue& ch : channels) {
    ch.RequireObject({"name", "type", "iterations", "points"});
    std::vector<JsonValue> points = ch.Array("points");
    ctx.StringRefOrZero(ch.Member("name"));
    out.I32(ch.Int32("type", 0));
    out.I32(ch.Int32("iterations", 16));
    out.I32(static_cast<int32_t>(points.size()));
    for (const JsonValue& q : points) {
      std::vector<JsonValue> v = q.AsArray();
      if (v.size() != 2 && v.size() != 6) q.Fail("a curve point is [posx, value] or six numbers with the handles");
      for (size_t i = 0; i < 6; ++i) out.F32(i < v.size() ? static_cast<float>(v[i].AsNumber()) : 0.0f);
    }
  }
}

void WriteKeyframeHeader(WriterContext& ctx, const JsonValue& k, size_t channels) {
  ctx.out.F32(static_cast<float>(k.Number("frame", 0)));
  ctx.out.F32(static_cast<float>(k.Number("length", 1)));
  ctx.out.U32(k.Bool("stretch", false) ? 1 : 0);
  ctx.out.U32(k.Bool("disabled", false) ? 1 : 0);
  ctx.out.I32(static_cast<int32_t>(channels));
}

void WriteEventKeyframes(WriterContext& ctx, const std::vector<JsonValue>& keyframes, bool moments) {
  ctx.out.I32(static_cast<int32_t>(keyframes.size()));
  for (const JsonValue& k : keyframes) {
    k.RequireObject({"frame", "length", "stretch", "disabled", "channels"});
    std::vector<JsonValue> channels = k.Array("channels");
    WriteKeyframeHeader(ctx, k, channels.size());
    for (const JsonValue& c : channels) {
      if (moments) {
        c.RequireObject({"channel", "function", "count"});
        ctx.out.I32(c.Int32("channel", 0));
        const int32_t count = c.Int32("count", c.Has("function") ? 1 : 0);
        ctx.out.I32(count);
        if (count > 0) ctx.StringRefOrZero(c.Member("function"));
      } else {
        c.RequireObject({"channel", "messages"});
        std::vector<JsonValue> messages = c.Array("messages");
        ctx.out.I32(c.Int32("channel", 0));
        ctx.out.I32(static_cast<int32_t>(messages.size()));
        for (const JsonValue& m : messages) ctx.StringRefOrZero(m);
      }
    }
  }
}

void WriteTrack(WriterContext& ctx, const JsonValue& t) {
  t.RequireObject({"type", "type_name", "name", "subtype", "traits", "apply_once", "tags", "curves", "tracks",
                   "interpolation", "keyframes"});
  ByteWriter& out = ctx.out;
  const KeyLayout* layout = nullptr;
  if (t.Has("type")) {
    const std::string type = t.Member("type").AsString();
    for (const KeyLayout& l : Layouts())
      if (type == l.type) layout = &l;
    if (!layout) t.Member("type").Fail("not a track type");
    ctx.StringRef("TW" + type);
  } else {
    ctx.StringRefOrZero(t.Member("type_name"));  // as given: unknown types and broken names
  }
  ctx.StringRefOrZero(t.Member("name"));
  out.I32(t.Int32("subtype", 0));
  out.I32(t.Int32("traits", 0));
  out.U32(t.Bool("apply_once", false) ? 1 : 0);
  std::vector<JsonValue> tags = t.Array("tags"), curves = t.Array("curves"), tracks = t.Array("tracks");
  out.I32(static_cast<int32_t>(tags.size()));
  out.I32(static_cast<int32_t>(curves.size()));
  out.I32(static_cast<int32_t>(tracks.size()));
  for (const JsonValue& tag : tags) {
    if (tag.IsArray()) {
      std::vector<JsonValue> kt = tag.AsArray();
      if (kt.size() != 2) tag.Fail("a link tag is [0, target track]");
      out.I32(kt[0].AsInt32());
      out.I32(kt[1].AsInt32());
    } else {
      out.I32(tag.AsInt32());
    }
  }
  for (const JsonValue& c : curves) {
    if (c.IsNull()) {
      out.U32(0);
    } else if (c.IsString()) {
      ctx.StringRef(c.AsString());
    } else {
      ctx.StringRef("TWAnimCurve");
      WriteCurve(ctx, c);
    }
  }
  for (const JsonValue& sub : tracks) WriteTrack(ctx, sub);
  if (!layout || !layout->keys) return;
  while (out.Position() % 4 != 0) out.U8(0);
  if (layout->curve) out.I32(t.Int32("interpolation", 1));
  std::vector<JsonValue> keyframes = t.Array("keyframes");
  out.I32(static_cast<int32_t>(keyframes.size()));
  for (const JsonValue& k : keyframes) {
    k.RequireObject({"frame", "length", "stretch", "disabled", "channels"});
    std::vector<JsonValue> channels = k.Array("channels");
    WriteKeyframeHeader(ctx, k, channels.size());
    for (const JsonValue& c : channels) {
      std::vector<const char*> allowed = {"channel"};
      for (const KeyField& f : layout->fields) allowed.push_back(f.key);
      if (layout->curve) {
        allowed.push_back("curve_index");
        allowed.push_back("curve");
      }
      c.RequireObject(allowed);
      out.I32(c.Int32("channel", 0));
      for (const KeyField& f : layout->fields) {
        switch (f.kind) {
          case Field::I32: out.I32(c.Int32(f.key, f.def)); break;
          case Field::Word: out.U32(c.Word(f.key, static_cast<uint32_t>(f.def))); break;
          case Field::F32: out.F32(static_cast<float>(c.Number(f.key, f.def))); break;
          case Field::Text: ctx.StringRefOrZero(c.Member(f.key)); break;
          case Field::Object: out.I32(c.Has(f.key) ? ctx.Index(c.Member(f.key), ctx.objectByName, "object", true) : -1);
            break;
        }
      }
      if (layout->curve) {
        out.U32(c.Has("curve") ? 1 : 0);
        out.I32(c.Int32("curve_index", -1));
        if (c.Has("curve")) WriteCurve(ctx, c.Member("curve"));
      }
    }
  }
}

}  // namespace

void WriteSequenceRecord(WriterContext& ctx, const JsonValue& s) {
  s.RequireObject({"name", "loop_mode", "speed", "speed_type", "length", "xorigin", "yorigin", "volume", "messages",
                   "tracks", "event_scripts", "moments"});
  ByteWriter& out = ctx.out;
  ctx.StringRefOrZero(s.Member("name"));
  out.I32(s.Int32("loop_mode", 0));
  out.F32(static_cast<float>(s.Number("speed", 60)));
  out.I32(s.Int32("speed_type", 0));
  out.F32(static_cast<float>(s.Number("length", 60)));
  out.I32(s.Int32("xorigin", 0));
  out.I32(s.Int32("yorigin", 0));
  out.F32(static_cast<float>(s.Number("volume", 1)));
  WriteEventKeyframes(ctx, s.Array("messages"), false);
  std::vector<JsonValue> tracks = s.Array("tracks");
  out.I32(static_cast<int32_t>(tracks.size()));
  for (const JsonValue& t : tracks) WriteTrack(ctx, t);
  std::vector<JsonValue> scripts = s.Array("event_scripts");
  out.I32(static_cast<int32_t>(scripts.size()));
  for (const JsonValue& e : scripts) {
    e.RequireObject({"event", "function"});
    out.I32(e.Int32("event", 0));
    ctx.StringRefOrZero(e.Member("function"));
  }
  WriteEventKeyframes(ctx, s.Array("moments"), true);
}

void Chunk_SEQN(WriterContext& ctx, const JsonValue& sequences) {
  ctx.out.U32(1);  // version word
  WritePointerList(ctx, sequences.AsArray(), [&](const JsonValue& s, size_t) { WriteSequenceRecord(ctx, s); });
}
