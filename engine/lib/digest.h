// Digests: MD5 and SHA-1 contexts and their lower-case hexadecimal text.
#pragma once
#include <cstddef>
#include <cstdint>

struct Md5Context {
  uint32_t count[2];  // message length in bits: low word, high word
  uint32_t state[4];
  uint8_t buffer[64];
  uint8_t digest[16];  // filled by Md5_Final
};

void Md5_Init(Md5Context* ctx);
void Md5_Update(Md5Context* ctx, const void* bytes, size_t length);
void Md5_Final(Md5Context* ctx);

struct Sha1Context {
  uint32_t hash[5];     // the digest once computed
  uint32_t lengthLow;   // message length in bits
  uint32_t lengthHigh;
  int32_t blockIndex;
  uint8_t block[64];
  bool computed;
  bool corrupted;       // updated after computing, or the length passed 2^64 bits
};

void Sha1_Init(Sha1Context* ctx);
void Sha1_Update(Sha1Context* ctx, const void* bytes, size_t length);
bool Sha1_Final(Sha1Context* ctx);  // false for a corrupted context

// The 16 digest bytes in order, 32 digits and a zero byte.
void Md5_DigestText(const uint8_t digest[16], char out[33]);
// The five words in order, each as eight digits: 40 digits and a zero byte.
void Sha1_DigestText(const uint32_t hash[5], char out[41]);

// One call over a whole block of bytes.
void Md5_HexOf(const void* bytes, size_t length, char out[33]);
void Sha1_HexOf(const void* bytes, size_t length, char out[41]);
