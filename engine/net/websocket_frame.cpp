// WebSocket frames, the message decoder and the opening handshake's checks.
#include "engine/net/websocket_frame.h"

#include <algorithm>
#include <cstring>

#include "engine/lib/base64.h"
#include "engine/lib/digest.h"

namespace {

constexpr char kGuid[] = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

bool EqualNoCase(const char* a, size_t n, const char* b) {
  if (std::strlen(b) != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

bool ContainsNoCase(const char* hay, size_t n, const char* needle) {
  const size_t m = std::strlen(needle);
  for (size_t i = 0; i + m <= n; ++i)
    if (EqualNoCase(hay + i, m, needle)) return true;
  return false;
}

bool Contains(const char* hay, size_t n, const char* needle) {
  const size_t m = std::strlen(needle);
  for (size_t i = 0; i + m <= n; ++i)
    if (std::memcmp(hay + i, needle, m) == 0) return true;
  return false;
}

}  // namespace

int WebSocket_ParseFrameHeader(const uint8_t* p, size_t available, WebSocketFrameHeader* h) {
  if (available < 2) return 0;
  h->first = p[0];
  h->fin = (p[0] & 0x80) != 0;
  h->opcode = p[0] & 0x0F;
  h->masked = (p[1] & 0x80) != 0;
  const uint8_t short_length = p[1] & 0x7F;
  size_t at = 2;
  if (short_length == 126) {
    if (available < 4) return 0;
    h->payloadLength = (static_cast<uint64_t>(p[2]) << 8) | p[3];
    at = 4;
  } else if (short_length == 127) {
    if (available < 10) return 0;
    uint64_t n = 0;
    for (int i = 0; i < 8; ++i) n = (n << 8) | p[2 + i];
    if (n >> 63) return -1;
    h->payloadLength = n;
    at = 10;
  } else {
    h->payloadLength = short_length;
  }
  if (h->masked) {
    if (available < at + 4) return 0;
    std::memcpy(h->mask, p + at, 4);
    at += 4;
  }
  h->headerLength = at;
  return 1;
}

namespace {

size_t HeaderSize(size_t n) { return n <= 125 ? 2 : n < 65536 ? 4 : 10; }

size_t WriteHeader(uint8_t* out, uint8_t first, size_t n, bool masked) {
  out[0] = first;
  const uint8_t maskBit = masked ? 0x80 : 0;
  if (n <= 125) {
    out[1] = static_cast<uint8_t>(n) | maskBit;
    return 2;
  }
  if (n < 65536) {
    out[1] = 126 | maskBit;
    out[2] = static_cast<uint8_t>(n >> 8);
    out[3] = static_cast<uint8_t>(n);
    return 4;
  }
  out[1] = 127 | maskBit;
  const uint64_t n64 = n;
  for (int i = 0; i < 8; ++i) out[2 + i] = static_cast<uint8_t>(n64 >> (56 - 8 * i));
  return 10;
}

}  // namespace

bool WebSocket_EncodeFrame(uint8_t* out, size_t* size, const uint8_t* payload, size_t n, bool asText) {
  const size_t need = HeaderSize(n) + n;
  if (need > *size) {
    *size = need;
    return false;
  }
  const size_t at = WriteHeader(out, asText ? 0x81 : 0x82, n, false);
  if (n > 0) std::memcpy(out + at, payload, n);
  *size = need;
  return true;
}

void WebSocket_AppendFrame(std::vector<uint8_t>* out, uint8_t first, const uint8_t* payload, size_t n,
                           const uint8_t* mask) {
  const size_t start = out->size();
  out->resize(start + HeaderSize(n) + (mask ? 4 : 0) + n);
  uint8_t* p = out->data() + start;
  size_t at = WriteHeader(p, first, n, mask != nullptr);
  if (mask) {
    std::memcpy(p + at, mask, 4);
    at += 4;
    for (size_t i = 0; i < n; ++i) p[at + i] = payload[i] ^ mask[i & 3];
  } else if (n > 0) {
    std::memcpy(p + at, payload, n);
  }
}

std::string WebSocket_AcceptValue(const char* key, size_t length) {
  Sha1Context sha;
  Sha1_Init(&sha);
  Sha1_Update(&sha, key, length);
  Sha1_Update(&sha, kGuid, sizeof(kGuid) - 1);
  Sha1_Final(&sha);
  uint8_t digest[20];
  for (int i = 0; i < 5; ++i)
    for (int b = 0; b < 4; ++b) digest[i * 4 + b] = static_cast<uint8_t>(sha.hash[i] >> (24 - 8 * b));
  char text[32];
  base64_encode(digest, 20, text, sizeof(text));
  return text;
}

size_t WebSocket_HeaderEnd(const uint8_t* bytes, size_t length) {
  for (size_t i = 0; i + 1 < length; ++i) {
    if (bytes[i] == '\n' && bytes[i + 1] == '\n') return i + 2;
    if (i + 3 < length && std::memcmp(bytes + i, "\r\n\r\n", 4) == 0) return i + 4;
  }
  return 0;
}

const char* WebSocket_CheckUpgradeRequest(const uint8_t* bytes, size_t length, std::string* key) {
  const auto* text = reinterpret_cast<const char*>(bytes);
  if (length < 4 || std::memcmp(text, "GET", 3) != 0) return "first packet isn't a HTTP request";
  bool upgrade = false, connection = false, haveKey = false;
  size_t start = 0;
  for (;;) {
    size_t end = start;
    while (end < length && text[end] != '\r' && text[end] != '\n') ++end;
    if (end >= length) break;  // a line without its ending is not looked at
    const char* line = text + start;
    const size_t n = end - start;
    const char* colon = static_cast<const char*>(std::memchr(line, ':', n));
    if (colon) {
      const size_t nameLength = static_cast<size_t>(colon - line);
      const size_t valueAt = std::min(n, nameLength + 2);  // one space after the colon
      const char* value = line + valueAt;
      const size_t valueLength = n - valueAt;
      if (nameLength == 7 && std::memcmp(line, "Upgrade", 7) == 0) {
        if (valueLength < 9 || std::memcmp(value, "websocket", 9) != 0) return "'Upgrade' is not 'websocket'";
        upgrade = true;
      } else if (nameLength == 10 && std::memcmp(line, "Connection", 10) == 0) {
        if (!Contains(value, valueLength, "Upgrade")) return "'Connection' does not contain 'Upgrade'";
        connection = true;
      } else if (nameLength == 17 && std::memcmp(line, "Sec-WebSocket-Key", 17) == 0) {
        key->assign(value, valueLength);
        haveKey = true;
      }
    }
    start = end + ((text[end] == '\r' && end + 1 < length && text[end + 1] == '\n') ? 2 : 1);
  }
  if (!haveKey) return "'Sec-WebSocket-Key' was not sent";
  if (!connection) return "'Connection' was not sent";
  if (!upgrade) return "'Upgrade' was not sent";
  return nullptr;
}

const char* WebSocket_CheckUpgradeResponse(const uint8_t* bytes, size_t length, const std::string& accept) {
  const auto* text = reinterpret_cast<const char*>(bytes);
  if (length < 12 || std::memcmp(text, "HTTP/1.1 101", 12) != 0) return "the server did not switch protocols";
  bool upgrade = false, connection = false, accepted = false;
  size_t start = 0;
  for (;;) {
    size_t end = start;
    while (end < length && text[end] != '\r' && text[end] != '\n') ++end;
    if (end >= length || end == start) break;
    const char* line = text + start;
    const size_t n = end - start;
    if (const char* colon = static_cast<const char*>(std::memchr(line, ':', n))) {
      const size_t nameLength = static_cast<size_t>(colon - line);
      size_t valueAt = nameLength + 1;
      while (valueAt < n && (line[valueAt] == ' ' || line[valueAt] == '\t')) ++valueAt;
      size_t valueEnd = n;
      while (valueEnd > valueAt && (line[valueEnd - 1] == ' ' || line[valueEnd - 1] == '\t')) --valueEnd;
      const char* value = line + valueAt;
      const size_t valueLength = valueEnd - valueAt;
      if (EqualNoCase(line, nameLength, "Upgrade")) upgrade = EqualNoCase(value, valueLength, "websocket");
      else if (EqualNoCase(line, nameLength, "Connection")) connection = ContainsNoCase(value, valueLength, "upgrade");
      else if (EqualNoCase(line, nameLength, "Sec-WebSocket-Accept"))
        accepted = valueLength == accept.size() && std::memcmp(value, accept.data(), valueLength) == 0;
    }
    start = end + ((text[end] == '\r' && end + 1 < length && text[end + 1] == '\n') ? 2 : 1);
  }
  if (!upgrade) return "'Upgrade' is not 'websocket'";
  if (!connection) return "'Connection' does not contain 'Upgrade'";
  if (!accepted) return "'Sec-WebSocket-Accept' does not match";
  return nullptr;
}

// --- WebSocketDecoder --------------------------------------------------------------------

void WebSocketDecoder::Append(const uint8_t* bytes, size_t length) {
  if (at_ > 0) {
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(at_));
    at_ = 0;
  }
  pending_.insert(pending_.end(), bytes, bytes + length);
}

WebSocketDecoder::Item WebSocketDecoder::Next(uint64_t limit) {
  Item item;
  for (;;) {
    if (fragmentDone_) {
      fragment_.clear();
      fragmentDone_ = false;
    }
    const size_t available = pending_.size() - at_;
    uint8_t* p = pending_.data() + at_;
    WebSocketFrameHeader h;
    const int parsed = WebSocket_ParseFrameHeader(p, available, &h);
    if (parsed == 0) return item;
    const bool data = h.opcode == WS_OP_CONTINUATION || h.opcode == WS_OP_TEXT || h.opcode == WS_OP_BINARY;
    const uint64_t assembled = (data && h.opcode == WS_OP_CONTINUATION) ? fragment_.size() : 0;
    if (parsed < 0 || h.payloadLength > limit || assembled + h.payloadLength > limit) {
      item.kind = parsed < 0 ? kBadFrame : kTooLarge;
      item.length = parsed < 0 ? 0 : static_cast<size_t>(std::min<uint64_t>(assembled + h.payloadLength, SIZE_MAX));
      pending_.clear();
      at_ = 0;
      return item;
    }
    if (available - h.headerLength < h.payloadLength) return item;  // the frame goes on in a later read
    const auto n = static_cast<size_t>(h.payloadLength);
    uint8_t* payload = p + h.headerLength;
    at_ += h.headerLength + n;
    if (h.masked)
      for (size_t i = 0; i < n; ++i) payload[i] ^= h.mask[i & 3];
    item.first = h.first;
    if (data) {
      if (h.opcode == WS_OP_TEXT) fragmentText_ = true;
      else if (h.opcode == WS_OP_BINARY) fragmentText_ = false;
      if (h.fin && h.opcode != WS_OP_CONTINUATION) {
        fragment_.clear();
        item.kind = kMessage;
        item.data = payload;
        item.length = n;
        item.text = fragmentText_;
        return item;
      }
      if (h.opcode != WS_OP_CONTINUATION) fragment_.clear();
      fragment_.insert(fragment_.end(), payload, payload + n);
      if (!h.fin) continue;
      item.kind = kMessage;
      item.data = fragment_.data();
      item.length = fragment_.size();
      item.text = fragmentText_;
      fragmentDone_ = true;
      return item;
    }
    if (h.opcode == WS_OP_PING) {
      item.kind = kPing;
      item.data = payload;
      item.length = n;
      return item;
    }
    if (h.opcode == WS_OP_PONG) continue;
    if (h.opcode == WS_OP_CLOSE) {
      item.kind = kClose;
      if (n >= 2) item.closeCode = (payload[0] << 8) | payload[1];
    } else {
      item.kind = kUnknown;
      item.left = available;
    }
    // Bytes after a close or an unknown frame are dropped; the pointers stay valid until the
    // next Append because the vector is only shrunk logically.
    at_ = pending_.size();
    return item;
  }
}
