// The high-score table and its file image.
#include "engine/platform/highscore.h"

#include <cstring>
#include <string>

namespace {

struct Entry {
  bool hasName = false;
  std::string name;
  int32_t value = 0;
};

Entry s_Table[HIGHSCORE_PLACES];
bool s_Changed = false;

void PutU32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint32_t GetU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

void HighScore_Clear() {
  for (Entry& e : s_Table) e = Entry{true, "<nobody>", 0};
}

void HighScore_Add(const char* name, int32_t value) {
  int32_t at = 0;
  while (at < HIGHSCORE_PLACES && s_Table[at].value >= value) ++at;
  if (at == HIGHSCORE_PLACES) return;
  for (int32_t i = HIGHSCORE_PLACES - 1; i > at; --i) s_Table[i] = std::move(s_Table[i - 1]);
  s_Table[at] = Entry{name != nullptr, name ? name : "", value};
  s_Changed = true;
}

const char* HighScore_Name(int32_t place) {
  if (place < 1 || place > HIGHSCORE_PLACES || !s_Table[place - 1].hasName) return nullptr;
  return s_Table[place - 1].name.c_str();
}

int32_t HighScore_Value(int32_t place) {
  return place < 1 || place > HIGHSCORE_PLACES ? 0 : s_Table[place - 1].value;
}

bool HighScore_Changed() { return s_Changed; }
void HighScore_SetChanged(bool changed) { s_Changed = changed; }

std::vector<uint8_t> HighScore_Serialise() {
  std::vector<uint8_t> out = {'H', 'I', 'S', 'C', 0, 0, 0, 0};
  for (const Entry& e : s_Table) {
    if (!e.hasName) {
      PutU32(&out, 0);
      PutU32(&out, 0);
      continue;
    }
    PutU32(&out, static_cast<uint32_t>(e.name.size()));
    out.insert(out.end(), e.name.begin(), e.name.end());
    while (out.size() % 4 != 0) out.push_back(0xF0);
    PutU32(&out, static_cast<uint32_t>(e.value));
  }
  const auto size = static_cast<uint32_t>(out.size());
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(size >> (8 * i));
  return out;
}

void HighScore_Parse(const uint8_t* data, size_t size) {
  s_Changed = false;
  if (!data || size < 8 || std::memcmp(data, "HISC", 4) != 0 || size < GetU32(data + 4)) return;
  size_t at = 8;
  for (Entry& e : s_Table) {
    if (size - at < 4) return;
    const uint32_t n = GetU32(data + at);
    if (n > HIGHSCORE_MAX_NAME) return;
    // Records start on multiples of 4, so the padded name ends on the next one.
    const size_t textEnd = (at + 4 + n + 3) & ~size_t{3};
    if (textEnd > size || size - textEnd < 4) return;
    Entry read;
    read.hasName = n > 0;
    read.name.assign(reinterpret_cast<const char*>(data + at + 4), n);
    read.value = static_cast<int32_t>(GetU32(data + textEnd));
    e = std::move(read);
    at = textEnd + 4;
  }
}
