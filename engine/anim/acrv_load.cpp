// The ACRV chunk: animation curves stored in the data file. Every count and offset is checked
// against the image before it is read; a record that does not fit stops the load.
#include <cstring>

#include "engine/anim/anim_curve.h"
#include "engine/core/gc.h"
#include "engine/platform/console.h"

namespace {

constexpr size_t kChannelHeader = 16;
constexpr size_t kPointSize = 24;

struct Image {
  const uint8_t* base;
  size_t size;

  bool Fits(size_t offset, size_t length) const { return offset <= size && length <= size - offset; }
  int32_t I32(size_t offset) const {
    int32_t v;
    std::memcpy(&v, base + offset, 4);
    return v;
  }
  uint32_t U32(size_t offset) const {
    uint32_t v;
    std::memcpy(&v, base + offset, 4);
    return v;
  }
  float F32(size_t offset) const {
    float v;
    std::memcpy(&v, base + offset, 4);
    return v;
  }
  // A string offset is fine when 0 (no string) or when a NUL ends it inside the image.
  bool StringFits(uint32_t offset) const {
    return offset == 0 || (offset < size && std::memchr(base + offset, 0, size - offset) != nullptr);
  }
  const char* String(uint32_t offset) const {
    return offset == 0 ? "" : reinterpret_cast<const char*>(base + offset);
  }
};

// Checks a whole curve record before anything of it is built.
bool RecordFits(const Image& img, size_t at) {
  if (!img.Fits(at, 12) || !img.StringFits(img.U32(at))) return false;
  const int32_t channels = img.I32(at + 8);
  if (channels < 0) return false;
  size_t pos = at + 12;
  for (int32_t c = 0; c < channels; ++c) {
    if (!img.Fits(pos, kChannelHeader) || !img.StringFits(img.U32(pos))) return false;
    const int32_t points = img.I32(pos + 12);
    if (points < 0) return false;
    const size_t bytes = static_cast<size_t>(points) * kPointSize;
    if (!img.Fits(pos + kChannelHeader, bytes)) return false;
    pos += kChannelHeader + bytes;
  }
  return true;
}

void ReadRecord(const Image& img, size_t at) {
  CAnimCurve* curve = AnimCurveTable_Create();
  curve->name = img.String(img.U32(at));
  const int32_t channelCount = img.I32(at + 8);
  curve->channels.reserve(static_cast<size_t>(channelCount));
  curve->MarkChanged();
  size_t pos = at + 12;
  for (int32_t c = 0; c < channelCount; ++c) {
    auto* channel = new CAnimCurveChannel();
    channel->name = img.String(img.U32(pos));
    channel->type = img.I32(pos + 4);
    channel->iterations = img.I32(pos + 8);
    const int32_t pointCount = img.I32(pos + 12);
    channel->points.reserve(static_cast<size_t>(pointCount));
    channel->MarkChanged();
    pos += kChannelHeader;
    for (int32_t p = 0; p < pointCount; ++p, pos += kPointSize) {
      auto* point = new CCurvePoint();
      point->posx = img.F32(pos);
      point->value = img.F32(pos + 4);
      point->inHandleX = img.F32(pos + 8);
      point->inHandleY = img.F32(pos + 12);
      point->outHandleX = img.F32(pos + 16);
      point->outHandleY = img.F32(pos + 20);
      point->MarkChanged();
      GC_WriteBarrier(channel, point);
      channel->points.push_back(point);
    }
    GC_WriteBarrier(curve, channel);
    curve->channels.push_back(channel);
  }
  curve->fromDataFile = true;
}

}  // namespace

bool ACRV_Load(const uint8_t* payload, size_t size, const uint8_t* base, size_t baseSize) {
  if (!payload || size < 8) {
    if (size != 0) g_DebugConsole->Output("ACRV: chunk of %zu bytes is too short\n", size);
    return size == 0;
  }
  const Image chunk{payload, size};
  const Image img{base, base ? baseSize : 0};
  const int32_t count = chunk.I32(4);
  if (count < 0 || !chunk.Fits(8, static_cast<size_t>(count) * 4)) {
    g_DebugConsole->Output("ACRV: curve count %d does not fit the chunk\n", count);
    return false;
  }
  int32_t read = 0;
  for (; read < count; ++read) {
    const size_t at = chunk.U32(8 + static_cast<size_t>(read) * 4);
    if (at == 0) continue;  // no record in this place
    if (!RecordFits(img, at)) {
      g_DebugConsole->Output("ACRV: curve %d at offset %zu does not fit the data file\n", read, at);
      break;
    }
    ReadRecord(img, at);
  }
  // Counted only as far as read, so later lookups never walk past what exists.
  AnimCurveTable_SetLoadedCount(read);
  return read == count;
}
