// Digest and encoding built-ins: the text and file digests as lower-case hexadecimal, and
// base64 of a text's bytes, with their registration.
#include "engine/io/digest_builtins.h"

#include <cstdio>
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/builtins.h"
#include "engine/core/memory_manager.h"
#include "engine/core/rvalue.h"
#include "engine/io/file_access.h"
#include "engine/io/file_system.h"
#include "engine/io/path_mapping.h"
#include "engine/lib/base64.h"
#include "engine/lib/builtin_arg_count.h"
#include "engine/lib/digest.h"

namespace {

constexpr size_t kPathRoom = 2048;
constexpr size_t kReadPiece = 2048;

#define DIGEST_BUILTIN(name)                                                               \
  void name(RValue& result, KXObjectBase* /*self*/, KXObjectBase* /*other*/, int argc, \
            RValue* args)

// Every built-in here answers a text; the empty one stands until the real one is known.
bool Begin(RValue& result, int argc) {
  RValueSetString(&result, "");
  return Builtin_HasArgs(argc, 1);
}

// Either digest, fed in pieces.
struct Digester {
  bool sha1;
  Md5Context md5;
  Sha1Context sha;

  explicit Digester(bool useSha1) : sha1(useSha1) {
    if (sha1) {
      Sha1_Init(&sha);
    } else {
      Md5_Init(&md5);
    }
  }
  void Update(const void* bytes, size_t length) {
    if (sha1) {
      Sha1_Update(&sha, bytes, length);
    } else {
      Md5_Update(&md5, bytes, length);
    }
  }
  void Finish(RValue& result) {
    char text[41];
    if (sha1) {
      if (!Sha1_Final(&sha)) return;  // a fresh context is never corrupted; the empty text stays
      Sha1_DigestText(sha.hash, text);
    } else {
      Md5_Final(&md5);
      Md5_DigestText(md5.digest, text);
    }
    RValueSetString(&result, text);
  }
};

void DigestText(RValue& result, int argc, RValue* args, bool sha1) {
  if (!Begin(result, argc)) return;
  const char* text = Arg_GetString(args, 0);
  Digester d(sha1);
  if (text) d.Update(text, std::strlen(text));
  d.Finish(result);
}

void DigestUnits(RValue& result, int argc, RValue* args, bool sha1) {
  if (!Begin(result, argc)) return;
  const std::vector<uint8_t> units = Digest_TextUnits(Arg_GetString(args, 0));
  Digester d(sha1);
  d.Update(units.data(), units.size());
  d.Finish(result);
}

// A save-area file is read in pieces and never held whole; a bundle file is read whole.
void DigestFile(RValue& result, int argc, RValue* args, bool sha1) {
  if (!Begin(result, argc)) return;
  const char* name = Arg_GetString(args, 0);
  if (!name) return;
  const bool inSave = LoadSave_SaveFileExists(name);
  if (!inSave && !LoadSave_BundleFileExists(name)) return;
  char path[kPathRoom];
  Digester d(sha1);
  if (inSave) {
    LoadSave_ResolveSavePath(path, sizeof path, name);
    FILE* f = path[0] ? File_FOpen(path, "rb") : nullptr;
    if (!f) return;
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    if (size < 0) {
      std::fclose(f);
      return;
    }
    uint8_t piece[kReadPiece];
    size_t left = static_cast<size_t>(size);
    while (left > 0) {
      const size_t got = std::fread(piece, 1, left < sizeof piece ? left : sizeof piece, f);
      if (got == 0) break;
      d.Update(piece, got);
      left -= got;
    }
    std::fclose(f);
  } else {
    int64_t size = 0;
    void* whole = LoadSave_ReadBundleFile(name, &size);
    if (!whole) return;
    d.Update(whole, static_cast<size_t>(size));
    MemoryManager_Free(whole);
  }
  d.Finish(result);
}

DIGEST_BUILTIN(F_Md5StringUtf8) { DigestText(result, argc, args, false); }
DIGEST_BUILTIN(F_Md5StringUnicode) { DigestUnits(result, argc, args, false); }
DIGEST_BUILTIN(F_Md5File) { DigestFile(result, argc, args, false); }
DIGEST_BUILTIN(F_Sha1StringUtf8) { DigestText(result, argc, args, true); }
DIGEST_BUILTIN(F_Sha1StringUnicode) { DigestUnits(result, argc, args, true); }
DIGEST_BUILTIN(F_Sha1File) { DigestFile(result, argc, args, true); }

DIGEST_BUILTIN(F_Base64Encode) {
  if (!Begin(result, argc)) return;
  const char* text = Arg_GetString(args, 0);
  const size_t n = text ? std::strlen(text) : 0;
  // 4n/3 + 4 holds the padded encoding and its zero byte; the codec counts in int32.
  const size_t room = 4 * n / 3 + 4;
  if (room > static_cast<size_t>(INT32_MAX)) return;
  char* out = static_cast<char*>(VN_ALLOC_CLEAR(room));
  base64_encode(text, static_cast<int32_t>(n), out, static_cast<int32_t>(room));
  RValueSetString(&result, out);
  VN_FREE(out);
}

DIGEST_BUILTIN(F_Base64Decode) {
  if (!Begin(result, argc)) return;
  const char* text = Arg_GetString(args, 0);
  if (!text) return;
  const size_t n = std::strlen(text);
  const size_t room = 3 * n / 4 + 4;
  if (room > static_cast<size_t>(INT32_MAX)) return;
  char* out = static_cast<char*>(VN_ALLOC_CLEAR(room));
  base64_decode(text, static_cast<int32_t>(room), out, true);  // the text ends at its first zero byte
  RValueSetString(&result, out);
  VN_FREE(out);
}

#undef DIGEST_BUILTIN

struct DigestEntry {
  const char* name;
  TSLBuiltinFn function;
};

const DigestEntry kEntries[] = {
    {"md5_string_utf8", F_Md5StringUtf8},     {"md5_string_unicode", F_Md5StringUnicode},
    {"md5_file", F_Md5File},                  {"sha1_string_utf8", F_Sha1StringUtf8},
    {"sha1_string_unicode", F_Sha1StringUnicode}, {"sha1_file", F_Sha1File},
    {"base64_encode", F_Base64Encode},        {"base64_decode", F_Base64Decode},
};

}  // namespace

std::vector<uint8_t> Digest_TextUnits(const char* text) {
  std::vector<uint8_t> out;
  if (!text) return out;
  const auto* p = reinterpret_cast<const uint8_t*>(text);
  for (;;) {
    const uint8_t lead = *p;
    if (lead == 0) break;
    // The lead byte alone decides the length; continuation bytes give their low six bits.
    int extra;
    uint32_t c;
    if (lead < 0x80) {
      extra = 0;
      c = lead;
    } else if (lead >= 0xF0 && lead <= 0xF7) {
      extra = 3;
      c = lead & 0x07u;
    } else if (lead & 0x20) {
      extra = 2;
      c = lead & 0x0Fu;
    } else {
      extra = 1;
      c = lead & 0x1Fu;
    }
    ++p;
    bool cut = false;
    for (int i = 0; i < extra; ++i, ++p) {
      if (*p == 0) {  // the terminator ends a truncated sequence: never read past it
        cut = true;
        break;
      }
      c = (c << 6) | (*p & 0x3Fu);
    }
    if (cut || c == 0) break;
    const auto put = [&out](uint32_t unit) {
      out.push_back(static_cast<uint8_t>(unit & 0xFF));
      out.push_back(static_cast<uint8_t>((unit >> 8) & 0xFF));
    };
    put(c & 0xFFFF);
    if (c >= 0x10000) put(c >> 16);
  }
  return out;
}

void Digest_RegisterBuiltins() {
  for (const DigestEntry& e : kEntries) Function_Add(e.name, e.function, 1);
}
