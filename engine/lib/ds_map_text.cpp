// Map text form: the hexadecimal layout in its three versions and the legacy pair form
// "F:K:V,F:K:V" of text and number fields.
#include "engine/lib/ds_map_text.h"

#include "engine/core/memory_manager.h"
#include "engine/core/rvalue.h"
#include "engine/lib/ds_map.h"
#include "engine/lib/ds_text_form.h"

namespace {

void MakeUndefined(RValue* v) {
  v->v64 = 0;
  v->flags = 0;
  v->kind = RVK_UNDEFINED;
}

// A text field (digit pairs) or a number field (up to 16 digits) of the pair form.
void ReadLegacyField(const char** cursor, bool isText, RValue* out) {
  if (isText) {
    char* text = DsText_HexToText(cursor);
    RValueSetString(out, text);
    VN_FREE(text);
  } else {
    RValueAssignReal(out, DsText_HexToReal(cursor));
  }
  out->flags = 0;
}

void ReadLegacyPairs(CDS_Map* map, const char* p) {
  while (*p) {
    const int f = *p - '0';
    if (f < 0 || f > 3 || p[1] != ':') return;
    p += 2;
    RValue key, value;
    MakeUndefined(&key);
    MakeUndefined(&value);
    ReadLegacyField(&p, (f & 1) != 0, &key);
    if (*p == ':') {
      ++p;
      ReadLegacyField(&p, (f & 2) != 0, &value);
      map->AddDuplicate(&key, &value);
    }
    RValueDestroy(&key);
    RValueDestroy(&value);
    if (*p != ',') return;
    ++p;
  }
}

}  // namespace

char* DsMap_WriteText(const CDS_Map* map) {
  DsTextWriter w;
  w.WriteInt32(DS_TEXT_MAP + 3);
  w.WriteInt32(map->Count());
  for (const HashChainNode* n = map->FirstNode(); n; n = map->NextNode(n)) {
    const DsMapEntry* e = CDS_Map::EntryOf(n);
    DsValue_Write(&w, &e->key);
    DsValue_Write(&w, &e->value);
  }
  return w.ToHex();
}

bool DsMap_ReadText(CDS_Map* map, const char* text) {
  map->Clear();
  if (!text || !text[0] || !text[1]) return false;
  if (text[1] == ':') {
    ReadLegacyPairs(map, text);
    return true;
  }
  DsTextReader r(text);
  const int32_t mode = DsText_ModeOf(r.ReadInt32(), DS_TEXT_MAP, false);
  if (mode < 0) return false;
  const int32_t n = r.ReadInt32();
  if (!r.CountFits(static_cast<int64_t>(n) * 2)) return false;
  for (int32_t i = 0; i < n && !r.refused; ++i) {
    RValue key, value;
    MakeUndefined(&key);
    MakeUndefined(&value);
    DsValue_Read(&r, &key, mode);
    DsValue_Read(&r, &value, mode);
    if (!r.refused) map->Add(&key, &value);
    RValueFree(&key);
    RValueFree(&value);
  }
  if (r.refused) map->Clear();
  return !r.refused;
}
