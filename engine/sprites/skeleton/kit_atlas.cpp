// Atlas text: pages (an image name, then "key: values" lines) and their regions (a name, then
// indented "key: values" lines), pages separated by blank lines. Both the older keys (xy, size,
// orig, offset, rotate true/false) and the newer ones (bounds, offsets, rotate in degrees) are read.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "engine/sprites/skeleton/kit.h"

namespace skel {

AtlasHooks g_AtlasHooks;

namespace {

std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\r')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r')) --b;
  return s.substr(a, b - a);
}

// Comma-separated whole numbers; false when one is not a number or too large.
bool Ints(const std::string& text, std::vector<int32_t>* out) {
  out->clear();
  size_t at = 0;
  while (at <= text.size()) {
    size_t comma = text.find(',', at);
    if (comma == std::string::npos) comma = text.size();
    const std::string item = Trim(text.substr(at, comma - at));
    if (item.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(item.c_str(), &end, 10);
    if (*end != 0 || errno != 0 || v < -1000000 || v > 1000000) return false;
    out->push_back(static_cast<int32_t>(v));
    at = comma + 1;
  }
  return true;
}

struct Fail {
  std::string* error;
  int line;
  std::unique_ptr<Atlas> operator()(const char* what) const {
    if (error) *error = "atlas line " + std::to_string(line) + ": " + what;
    return nullptr;
  }
};

}  // namespace

Atlas::~Atlas() {
  for (auto& p : pages)
    if (g_AtlasHooks.disposeTexture) g_AtlasHooks.disposeTexture(p.get());
}

AtlasRegion* Atlas::FindRegion(const std::string& name) const {
  for (const auto& r : regions)
    if (r->name == name) return r.get();
  return nullptr;
}

AtlasPage* Atlas::AddPage(std::unique_ptr<AtlasPage> page) {
  page->atlas = this;
  pages.push_back(std::move(page));
  return pages.back().get();
}

AtlasRegion* Atlas::AddRegion(std::unique_ptr<AtlasRegion> region) {
  regions.push_back(std::move(region));
  return regions.back().get();
}

std::unique_ptr<Atlas> Atlas::Parse(const char* text, size_t length, const std::string& dir, std::string* error) {
  auto atlas = std::make_unique<Atlas>();
  std::vector<std::pair<int32_t, int32_t>> declared;  // each page's "size"
  AtlasPage* page = nullptr;
  AtlasRegion* region = nullptr;
  bool bounded = false, sized = false;
  bool afterBlank = true;
  std::vector<int32_t> v;
  size_t at = 0;
  int line = 0;
  while (at < length) {
    size_t nl = at;
    while (nl < length && text[nl] != '\n') ++nl;
    ++line;
    const std::string raw(text + at, nl - at);
    at = nl + 1;
    if (raw.find('\0') != std::string::npos) return Fail{error, line}("a zero byte in the text");
    const std::string t = Trim(raw);
    if (t.empty()) {
      afterBlank = true;
      continue;
    }
    const size_t colon = t.find(':');
    if (colon == std::string::npos) {
      if (afterBlank || !page) {
        auto p = std::make_unique<AtlasPage>();
        p->name = t;
        page = atlas->AddPage(std::move(p));
        declared.emplace_back(0, 0);
        region = nullptr;
      } else {
        auto r = std::make_unique<AtlasRegion>();
        r->name = t;
        r->page = page;
        region = atlas->AddRegion(std::move(r));
        bounded = sized = false;
      }
      afterBlank = false;
      continue;
    }
    afterBlank = false;
    const std::string key = Trim(t.substr(0, colon));
    const std::string value = Trim(t.substr(colon + 1));
    if (!region) {  // page keys
      if (key == "size") {
        if (!Ints(value, &v) || v.size() != 2 || v[0] < 0 || v[1] < 0) return Fail{error, line}("bad page size");
        declared.back() = {v[0], v[1]};
      } else if (key == "pma") {
        page->pma = value == "true";
      } else if (key != "format" && key != "filter" && key != "repeat" && key != "scale") {
        return Fail{error, line}("unknown page key");
      }
      continue;
    }
    if (key == "rotate") {
      if (value == "true") region->degrees = 90;
      else if (value == "false") region->degrees = 0;
      else if (Ints(value, &v) && v.size() == 1 && (v[0] == 0 || v[0] == 90)) region->degrees = v[0];
      else return Fail{error, line}("a region turns by 0 or 90 degrees only");
      continue;
    }
    if (!Ints(value, &v)) return Fail{error, line}("bad region numbers");
    if (key == "xy" && v.size() == 2) {
      region->x = v[0];
      region->y = v[1];
    } else if (key == "size" && v.size() == 2) {
      region->width = v[0];
      region->height = v[1];
      sized = true;
    } else if (key == "bounds" && v.size() == 4) {
      region->x = v[0];
      region->y = v[1];
      region->width = v[2];
      region->height = v[3];
      sized = bounded = true;
    } else if (key == "orig" && v.size() == 2) {
      region->originalWidth = v[0];
      region->originalHeight = v[1];
    } else if (key == "offset" && v.size() == 2) {
      region->offsetX = v[0];
      region->offsetY = v[1];
    } else if (key == "offsets" && v.size() == 4) {
      region->offsetX = v[0];
      region->offsetY = v[1];
      region->originalWidth = v[2];
      region->originalHeight = v[3];
    } else if (key == "index" && v.size() == 1) {
      region->index = v[0];
    } else {
      return Fail{error, line}("unknown region key");
    }
    if (region->x < 0 || region->y < 0 || region->width < 0 || region->height < 0)
      return Fail{error, line}("negative region bounds");
    (void)bounded;
    (void)sized;
  }
  if (atlas->pages.empty()) return Fail{error, line}("no page");
  for (auto& r : atlas->regions) {
    if (r->originalWidth == 0 && r->originalHeight == 0) {
      r->originalWidth = r->width;
      r->originalHeight = r->height;
    }
  }
  // Pages are bound in order; the hook may give the page its real size.
  for (size_t i = 0; i < atlas->pages.size(); ++i) {
    AtlasPage* p = atlas->pages[i].get();
    p->width = declared[i].first;
    p->height = declared[i].second;
    if (g_AtlasHooks.createTexture) g_AtlasHooks.createTexture(p, (dir + p->name).c_str());
  }
  for (auto& r : atlas->regions) {
    const float w = static_cast<float>(r->page->width), h = static_cast<float>(r->page->height);
    if (w <= 0 || h <= 0) continue;
    const int32_t sw = r->degrees == 90 ? r->height : r->width;
    const int32_t sh = r->degrees == 90 ? r->width : r->height;
    r->u = static_cast<float>(r->x) / w;
    r->v = static_cast<float>(r->y) / h;
    r->u2 = static_cast<float>(r->x + sw) / w;
    r->v2 = static_cast<float>(r->y + sh) / h;
  }
  return atlas;
}

}  // namespace skel
