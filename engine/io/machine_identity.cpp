// Machine identity: HMAC-SHA-1 of /etc/machine-id under the program's own key.
#include "engine/io/machine_identity.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/core/memory_manager.h"
#include "engine/lib/digest.h"

namespace {

constexpr const char* kDefaultSource = "/etc/machine-id";
constexpr const char* kUnsupported = "NOT SUPPORTED";
// Keys the hash so the derived text cannot be matched against the id other programs see.
constexpr const char* kKey = "Vashen Null machine identity v1";

std::string s_Source = kDefaultSource;

void Sha1Bytes(const std::string& message, uint8_t out[20]) {
  Sha1Context ctx;
  Sha1_Init(&ctx);
  Sha1_Update(&ctx, message.data(), message.size());
  Sha1_Final(&ctx);
  for (int i = 0; i < 5; ++i)
    for (int b = 0; b < 4; ++b) out[i * 4 + b] = static_cast<uint8_t>(ctx.hash[i] >> (24 - 8 * b));
}

// RFC 2104 over SHA-1 (64-byte blocks).
std::string HmacSha1Hex(const std::string& key, const std::string& message) {
  std::string k = key;
  if (k.size() > 64) {
    uint8_t digest[20];
    Sha1Bytes(k, digest);
    k.assign(reinterpret_cast<const char*>(digest), 20);
  }
  k.resize(64, '\0');
  std::string inner(64, '\0'), outer(64, '\0');
  for (int i = 0; i < 64; ++i) {
    inner[i] = static_cast<char>(k[i] ^ 0x36);
    outer[i] = static_cast<char>(k[i] ^ 0x5c);
  }
  uint8_t digest[20];
  Sha1Bytes(inner + message, digest);
  Sha1Bytes(outer + std::string(reinterpret_cast<const char*>(digest), 20), digest);
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (uint8_t b : digest) {
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  return hex;
}

char* Copy(const std::string& text) {
  char* out = static_cast<char*>(VN_ALLOC(text.size() + 1));
  if (out) std::memcpy(out, text.c_str(), text.size() + 1);
  return out;
}

// The id's first line without surrounding white space; empty when unreadable.
std::string ReadMachineId() {
  std::FILE* f = std::fopen(s_Source.c_str(), "rb");
  if (!f) return "";
  char line[256];
  const size_t n = std::fread(line, 1, sizeof line - 1, f);
  std::fclose(f);
  line[n] = '\0';
  std::string id(line, std::strcspn(line, "\r\n"));
  const size_t from = id.find_first_not_of(" \t");
  if (from == std::string::npos) return "";
  return id.substr(from, id.find_last_not_of(" \t") - from + 1);
}

}  // namespace

char* MachineIdentity_Get() {
  const std::string id = ReadMachineId();
  return Copy(id.empty() ? kUnsupported : HmacSha1Hex(kKey, id));
}

void MachineIdentity_SetSourcePath(const char* path) { s_Source = path ? path : kDefaultSource; }
