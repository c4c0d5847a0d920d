// CStream: a growable little-endian byte stream with typed reads and writes, texts as a 32-bit
// length and their bytes, hexadecimal forms, and zlib inflation.
#pragma once
#include <cstdint>

class CStream {
 public:
  // Owns capacity bytes (none for 0), position 0.
  explicit CStream(int64_t capacity = 0);
  // Reads size bytes that belong to someone else and are never freed here.
  CStream(uint8_t* external, int64_t size);
  ~CStream();
  CStream(const CStream&) = delete;
  CStream& operator=(const CStream&) = delete;

  void Free();

  void WriteInteger(int32_t value);
  void WriteInt64(int64_t value);
  void WriteDouble(double value);
  // Returns n, or 0 for nothing to write, a position before 0, or a block that fails to grow.
  int64_t WriteBytes(const void* bytes, int64_t n);
  void WriteString(const char* text);

  // A read that starts fewer bytes than its width before the end reads what is left (the rest
  // counting as 0); a position outside the data reads 0 and does not move.
  int32_t ReadInteger();
  int64_t ReadInt64();
  double ReadDouble();
  // A new zero-terminated text (free with MemoryManager_Free), or null for a length of 0 or one
  // with the top bit set. Never allocates more than the bytes left after the length.
  char* ReadString();
  int64_t ReadBytes(void* destination, int64_t n);

  // origin 0: from the start, 1: from the position, 2: from the size. Not clamped.
  int64_t Seek(int64_t offset, int origin);
  void FromHex(const char* text);
  // Upper-case hex of the bytes written so far (free with MemoryManager_Free); null when none.
  char* ToHex() const;

  // Inflates the zlib stream in the n bytes into a new owned stream at position 0; null for a
  // broken or cut stream, or one that would pass limit bytes.
  static CStream* Inflate(const uint8_t* bytes, int64_t n, int64_t limit);

  bool external = false;
  int64_t size = 0;
  int64_t position = 0;
  uint8_t* data = nullptr;

 private:
  bool Reserve(int64_t n);
  int64_t Readable() const;
  void ReadFixed(void* out, int64_t width);
};

// The most bytes ZDecompressStream produces; set lower by tests.
extern int64_t g_StreamInflateLimit;

// Inflates the length-prefixed zlib block at the source's position (or, for a length of 0,
// the whole source) into a new stream, moving the source past the input. Null on failure.
CStream* ZDecompressStream(CStream* source);
