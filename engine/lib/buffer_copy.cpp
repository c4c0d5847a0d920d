// Buffer ranges: copies between buffers and memory, wrapping at either end, and filling.
#include <cstring>

#include "engine/lib/buffer.h"
#include "engine/lib/buffer_value.h"

namespace {

int64_t Min(int64_t a, int64_t b) { return a < b ? a : b; }
int64_t Mod(int64_t x, int64_t m) { return ((x % m) + m) % m; }

// The source side of a copy: where it starts and how much of it there is.
struct SourceRange {
  int64_t at;
  int64_t count;
  bool crosses;  // runs past the end and continues from 0
};

SourceRange SourceOf(int64_t length, int32_t offset, int32_t count, bool wraps) {
  SourceRange r;
  r.count = count < 0 ? length : count;
  if (wraps) {
    r.at = Mod(offset, length);
    r.crosses = r.at + r.count > length;
  } else {
    r.at = offset < 0 ? 0 : Min(offset, length - 1);
    r.count = Min(r.count, length - r.at);
    r.crosses = false;
  }
  return r;
}

}  // namespace

int32_t Buffer_CopyBytesIn(IBuffer* dest, const uint8_t* src, int32_t srcLength, int32_t srcOffset,
                           int32_t count, int32_t destOffset, bool mayGrow, bool destWraps,
                           bool srcWraps) {
  if (!dest || !src || srcLength <= 0) return -1;
  const int64_t length = srcLength;
  const SourceRange r = SourceOf(length, srcOffset, count, srcWraps);
  int64_t n = r.count;
  int64_t s = r.at;
  int64_t d = destOffset > 0 ? destOffset : 0;
  bool destCrosses = false;
  if (mayGrow && dest->type == buffer_grow) {
    if (dest->size < d + n) {
      if (d + n > dest->MaxSize() || !dest->ResizeRebasing(d + n, &src)) return -1;
    }
  } else {
    const int64_t room = dest->size;
    if (room <= 0) return -1;
    if (destWraps) {
      d = Mod(destOffset, room);
      destCrosses = d + n > room;
    } else {
      if (d >= room) return -1;
      n = Min(n, room - d);
    }
  }
  const int64_t room = dest->size;
  if (!r.crosses && !destCrosses) {
    if (n > 0) memmove(dest->data + d, src + s, static_cast<size_t>(n));
    d += n;
    dest->MarkUsed(d);
    return static_cast<int32_t>(d);
  }
  while (n > 0) {
    const int64_t piece = Min(n, Min(room - d, length - s));
    memmove(dest->data + d, src + s, static_cast<size_t>(piece));
    n -= piece;
    d += piece;
    dest->MarkUsed(d);
    d %= room;
    s = (s + piece) % length;
  }
  return static_cast<int32_t>(d);
}

int32_t Buffer_CopyBytesOut(uint8_t* dest, int32_t destLength, const uint8_t* src, int32_t srcLength,
                            int32_t srcOffset, int32_t count, int32_t destOffset, bool destWraps,
                            bool srcWraps) {
  if (!dest || !src || destLength <= 0 || srcLength <= 0) return -1;
  const int64_t room = destLength;
  const int64_t length = srcLength;
  const SourceRange r = SourceOf(length, srcOffset, count, srcWraps);
  int64_t n = r.count;
  int64_t s = r.at;
  int64_t d = destOffset;
  bool destCrosses = false;
  if (destWraps) {
    d = Mod(d, room);
    destCrosses = d + n > room;
  } else {
    if (d < 0) d = 0;
    if (d >= room) return -1;
    n = Min(n, room - d);
  }
  if (!r.crosses && !destCrosses) {
    if (n > 0) memmove(dest + d, src + s, static_cast<size_t>(n));
    return static_cast<int32_t>(d + n);
  }
  while (n > 0) {
    const int64_t piece = Min(n, Min(room - d, length - s));
    memmove(dest + d, src + s, static_cast<size_t>(piece));
    n -= piece;
    d = (d + piece) % room;
    s = (s + piece) % length;
  }
  return static_cast<int32_t>(d);
}

void IBuffer::CopyTo(int32_t srcOffset, int32_t count, IBuffer* dest, int32_t destOffset) {
  if (!dest) return;
  const int64_t available = static_cast<int64_t>(usedSize) - Min(srcOffset, usedSize);
  if (Min(count, available) == 0) return;
  // The source length is the whole size: a negative count runs to the end of it.
  Buffer_CopyBytesIn(dest, data, size, srcOffset, count, destOffset,
                     dest->type == buffer_grow || dest->size == 0, dest->type == buffer_wrap,
                     type == buffer_wrap);
}

void IBuffer::Fill(int32_t offset, int32_t count, int32_t dataType, const RValue* value,
                   int32_t stride, bool zeroGaps) {
  if (size <= 0 || dataType < 1 || dataType > 13) return;
  BufferBytes v;
  if (!Buffer_EncodeValue(dataType, value, true, &v)) return;
  const int64_t s = size;
  int64_t total = count < 0 ? s : count;
  int64_t start = offset;
  if (type == buffer_wrap) {
    start = Mod(start, s);
  } else {
    if (start < 0 || start >= s) return;
    total = Min(total, s - start);
  }
  const int64_t end = start + total;
  const int64_t n = stride > 0 ? Min(v.n, stride) : v.n;
  const int64_t a = alignment;
  // Slots are counted from the offset in stride mode, from 0 on the alignment grid otherwise.
  auto isSlot = [&](int64_t c) { return stride > 0 ? (c - start) % stride == 0 : (c & (a - 1)) == 0; };
  auto nextSlot = [&](int64_t c) {
    return stride > 0 ? start + (c - start + stride - 1) / stride * stride : (c + a - 1) & ~(a - 1);
  };
  int64_t c = start;
  while (c < end) {
    const bool slot = isSlot(c);
    if (n > 0 && slot && c + n <= end) {
      PutRing(c % s, v.bytes, n, true);
      c += n;
      continue;
    }
    // An empty value, or a slot with too little of the range left, makes the rest a gap.
    const int64_t gapEnd = n == 0 || slot ? end : Min(nextSlot(c), end);
    PutRing(c % s, nullptr, gapEnd - c, zeroGaps);
    c = gapEnd;
  }
}
