// Hand-laid OBJT and TMLN payloads: records with their event and moment lists, names placed
// before the payload as the string table would hold them.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "tests/runner/data_bytes.h"

namespace objtbytes {

struct EventFixture {
  int32_t type;
  uint32_t subtype;
  int32_t code;  // -1: an event without actions
};

struct ObjectFixture {
  const char* name = nullptr;
  int32_t parent = -1;
  std::vector<EventFixture> events;
  bool present = true;  // false: offset 0 in the list
  uint32_t sprite = 0xFFFFFFFFu;
  bool solid = false;
  bool persistent = false;
  bool managed = false;
  bool usesPhysics = false;
  std::vector<std::pair<float, float>> points;
};

struct Payload {
  databytes::Bytes bytes;
  uint32_t offset = 0;  // of the payload
  uint32_t size = 0;
};

// An action list holding one action whose code index sits at offset 32.
inline void ActionList(databytes::Bytes& b, int32_t code) {
  if (code < 0) {
    b.U32(0);
    return;
  }
  b.U32(1);
  b.U32(b.Size() + 4);
  b.Zeros(32);
  b.I32(code);
}

inline Payload Objects(const std::vector<ObjectFixture>& objects, uint32_t version) {
  Payload p;
  databytes::Bytes& b = p.bytes;
  b.Zeros(8);
  std::vector<uint32_t> names;
  for (const ObjectFixture& o : objects) names.push_back(o.name ? b.Text(o.name) : 0);
  p.offset = b.Size();
  b.U32(static_cast<uint32_t>(objects.size()));
  const uint32_t table = b.Size();
  b.Zeros(4 * static_cast<uint32_t>(objects.size()));
  for (size_t i = 0; i < objects.size(); ++i) {
    const ObjectFixture& o = objects[i];
    if (!o.present) continue;
    b.Set32(table + 4 * static_cast<uint32_t>(i), b.Size());
    b.U32(names[i]);
    b.U32(o.sprite);
    b.U32(1);  // visible
    b.U32(o.managed);
    b.U32(o.solid);
    b.I32(static_cast<int32_t>(i) * 10);  // depth
    b.U32(o.persistent);
    b.I32(o.parent);
    b.I32(-1);  // mask
    if (version >= 6) {
      b.U32(o.usesPhysics);
      b.U32(1);  // sensor
      b.I32(2);  // shape
      b.F32(0.5f);
      b.F32(0.25f);
      b.I32(3);
      b.F32(0.125f);
      b.F32(0.0625f);
      b.U32(static_cast<uint32_t>(o.points.size()));
      if (version >= 9) {
        b.F32(0.75f);  // friction
        b.U32(0);      // awake
        b.U32(1);      // kinematic
      }
      for (auto& [x, y] : o.points) {
        b.F32(x);
        b.F32(y);
      }
    }
    // Event list: 15 types, each a pointer list of {subtype, action list}.
    b.U32(15);
    const uint32_t types = b.Size();
    b.Zeros(4 * 15);
    for (int32_t t = 0; t < 15; ++t) {
      b.Set32(types + 4 * static_cast<uint32_t>(t), b.Size());
      std::vector<EventFixture> of;
      for (const EventFixture& e : o.events)
        if (e.type == t) of.push_back(e);
      b.U32(static_cast<uint32_t>(of.size()));
      const uint32_t list = b.Size();
      b.Zeros(4 * static_cast<uint32_t>(of.size()));
      for (size_t k = 0; k < of.size(); ++k) {
        b.Set32(list + 4 * static_cast<uint32_t>(k), b.Size());
        b.U32(of[k].subtype);
        ActionList(b, of[k].code);
      }
    }
  }
  p.size = b.Size() - p.offset;
  return p;
}

struct MomentFixture {
  int32_t time;
  int32_t code;
};
struct TimelineFixture {
  const char* name;
  std::vector<MomentFixture> moments;
  bool present = true;
};

inline Payload Timelines(const std::vector<TimelineFixture>& lines) {
  Payload p;
  databytes::Bytes& b = p.bytes;
  b.Zeros(8);
  std::vector<uint32_t> names;
  for (const TimelineFixture& t : lines) names.push_back(t.name ? b.Text(t.name) : 0);
  p.offset = b.Size();
  b.U32(static_cast<uint32_t>(lines.size()));
  const uint32_t table = b.Size();
  b.Zeros(4 * static_cast<uint32_t>(lines.size()));
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!lines[i].present) continue;
    b.Set32(table + 4 * static_cast<uint32_t>(i), b.Size());
    b.U32(names[i]);
    b.U32(static_cast<uint32_t>(lines[i].moments.size()));
    const uint32_t moments = b.Size();
    for (const MomentFixture& m : lines[i].moments) {
      b.I32(m.time);
      b.U32(0);
    }
    for (size_t k = 0; k < lines[i].moments.size(); ++k) {
      b.Set32(moments + 8 * static_cast<uint32_t>(k) + 4, b.Size());
      ActionList(b, lines[i].moments[k].code);
    }
  }
  p.size = b.Size() - p.offset;
  return p;
}

}  // namespace objtbytes
