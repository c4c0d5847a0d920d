// Digests: MD5 and SHA-1 contexts and their lower-case hexadecimal text.
#include "engine/lib/digest.h"

#include <cstring>

namespace {

constexpr uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// floor(|sin(i + 1)| * 2^32)
constexpr uint32_t kMd5Sine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

constexpr int kMd5Shift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

void Md5Block(uint32_t state[4], const uint8_t block[64]) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i)
    x[i] = uint32_t(block[4 * i]) | uint32_t(block[4 * i + 1]) << 8 | uint32_t(block[4 * i + 2]) << 16 |
           uint32_t(block[4 * i + 3]) << 24;
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (int i = 0; i < 64; ++i) {
    uint32_t f;
    int g;
    switch (i >> 4) {
      case 0: f = (b & c) | (~b & d); g = i; break;
      case 1: f = (b & d) | (c & ~d); g = (5 * i + 1) & 15; break;
      case 2: f = b ^ c ^ d; g = (3 * i + 5) & 15; break;
      default: f = c ^ (b | ~d); g = (7 * i) & 15; break;
    }
    uint32_t t = d;
    d = c;
    c = b;
    b = b + Rotl(a + f + kMd5Sine[i] + x[g], kMd5Shift[i >> 4][i & 3]);
    a = t;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

void Sha1Block(uint32_t hash[5], const uint8_t block[64]) {
  uint32_t w[80];
  for (int t = 0; t < 16; ++t)
    w[t] = uint32_t(block[4 * t]) << 24 | uint32_t(block[4 * t + 1]) << 16 | uint32_t(block[4 * t + 2]) << 8 |
           uint32_t(block[4 * t + 3]);
  for (int t = 16; t < 80; ++t) w[t] = Rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
  uint32_t a = hash[0], b = hash[1], c = hash[2], d = hash[3], e = hash[4];
  for (int t = 0; t < 80; ++t) {
    uint32_t f, k;
    if (t < 20) f = (b & c) | (~b & d), k = 0x5A827999;
    else if (t < 40) f = b ^ c ^ d, k = 0x6ED9EBA1;
    else if (t < 60) f = (b & c) | (b & d) | (c & d), k = 0x8F1BBCDC;
    else f = b ^ c ^ d, k = 0xCA62C1D6;
    uint32_t temp = Rotl(a, 5) + f + e + w[t] + k;
    e = d;
    d = c;
    c = Rotl(b, 30);
    b = a;
    a = temp;
  }
  hash[0] += a;
  hash[1] += b;
  hash[2] += c;
  hash[3] += d;
  hash[4] += e;
}

constexpr char kHex[] = "0123456789abcdef";

}  // namespace

void Md5_Init(Md5Context* ctx) {
  std::memset(ctx, 0, sizeof *ctx);
  ctx->state[0] = 0x67452301;
  ctx->state[1] = 0xefcdab89;
  ctx->state[2] = 0x98badcfe;
  ctx->state[3] = 0x10325476;
}

void Md5_Update(Md5Context* ctx, const void* bytes, size_t length) {
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  size_t index = (ctx->count[0] >> 3) & 63;
  uint64_t bits = (uint64_t(ctx->count[1]) << 32 | ctx->count[0]) + uint64_t(length) * 8;  // mod 2^64
  ctx->count[0] = uint32_t(bits);
  ctx->count[1] = uint32_t(bits >> 32);
  while (length > 0) {
    size_t take = 64 - index < length ? 64 - index : length;
    std::memcpy(ctx->buffer + index, p, take);
    index += take;
    p += take;
    length -= take;
    if (index == 64) {
      Md5Block(ctx->state, ctx->buffer);
      index = 0;
    }
  }
}

void Md5_Final(Md5Context* ctx) {
  uint8_t length[8];
  for (int i = 0; i < 4; ++i) {
    length[i] = uint8_t(ctx->count[0] >> (8 * i));
    length[4 + i] = uint8_t(ctx->count[1] >> (8 * i));
  }
  static const uint8_t kPad[64] = {0x80};
  size_t index = (ctx->count[0] >> 3) & 63;
  Md5_Update(ctx, kPad, index < 56 ? 56 - index : 120 - index);
  Md5_Update(ctx, length, 8);
  for (int i = 0; i < 16; ++i) ctx->digest[i] = uint8_t(ctx->state[i / 4] >> (8 * (i % 4)));
}

void Sha1_Init(Sha1Context* ctx) {
  std::memset(ctx, 0, sizeof *ctx);
  ctx->hash[0] = 0x67452301;
  ctx->hash[1] = 0xEFCDAB89;
  ctx->hash[2] = 0x98BADCFE;
  ctx->hash[3] = 0x10325476;
  ctx->hash[4] = 0xC3D2E1F0;
}

void Sha1_Update(Sha1Context* ctx, const void* bytes, size_t length) {
  if (length == 0) return;
  if (ctx->computed || ctx->corrupted) {
    ctx->corrupted = true;
    return;
  }
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  while (length > 0) {
    uint64_t bits = uint64_t(ctx->lengthHigh) << 32 | ctx->lengthLow;
    // Bytes until the 64-bit bit length wraps; the byte that wraps it is still taken.
    uint64_t untilWrap = bits == 0 ? UINT64_MAX : (0 - bits) / 8;
    size_t take = size_t(64 - ctx->blockIndex) < length ? size_t(64 - ctx->blockIndex) : length;
    bool wraps = take >= untilWrap;
    if (wraps) take = size_t(untilWrap);
    std::memcpy(ctx->block + ctx->blockIndex, p, take);
    ctx->blockIndex += int32_t(take);
    bits += uint64_t(take) * 8;
    ctx->lengthLow = uint32_t(bits);
    ctx->lengthHigh = uint32_t(bits >> 32);
    p += take;
    length -= take;
    if (ctx->blockIndex == 64) {
      Sha1Block(ctx->hash, ctx->block);
      ctx->blockIndex = 0;
    }
    if (wraps) {
      ctx->corrupted = true;
      return;
    }
  }
}

bool Sha1_Final(Sha1Context* ctx) {
  if (ctx->corrupted) return false;
  if (ctx->computed) return true;
  int32_t i = ctx->blockIndex;
  ctx->block[i++] = 0x80;
  if (i > 56) {  // no room left for the length: it goes in one more block
    std::memset(ctx->block + i, 0, size_t(64 - i));
    Sha1Block(ctx->hash, ctx->block);
    i = 0;
  }
  std::memset(ctx->block + i, 0, size_t(56 - i));
  for (int k = 0; k < 4; ++k) {
    ctx->block[56 + k] = uint8_t(ctx->lengthHigh >> (24 - 8 * k));
    ctx->block[60 + k] = uint8_t(ctx->lengthLow >> (24 - 8 * k));
  }
  Sha1Block(ctx->hash, ctx->block);
  ctx->blockIndex = 0;
  ctx->computed = true;
  return true;
}

void Md5_DigestText(const uint8_t digest[16], char out[33]) {
  for (int i = 0; i < 16; ++i) {
    out[2 * i] = kHex[digest[i] >> 4];
    out[2 * i + 1] = kHex[digest[i] & 15];
  }
  out[32] = 0;
}

void Sha1_DigestText(const uint32_t hash[5], char out[41]) {
  for (int w = 0; w < 5; ++w)
    for (int d = 0; d < 8; ++d) out[8 * w + d] = kHex[(hash[w] >> (28 - 4 * d)) & 15];
  out[40] = 0;
}

void Md5_HexOf(const void* bytes, size_t length, char out[33]) {
  Md5Context ctx;
  Md5_Init(&ctx);
  Md5_Update(&ctx, bytes, length);
  Md5_Final(&ctx);
  Md5_DigestText(ctx.digest, out);
}

void Sha1_HexOf(const void* bytes, size_t length, char out[41]) {
  Sha1Context ctx;
  Sha1_Init(&ctx);
  Sha1_Update(&ctx, bytes, length);
  Sha1_Final(&ctx);
  Sha1_DigestText(ctx.hash, out);
}
