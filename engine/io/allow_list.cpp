// Allow-lists: entries added by dialogs and native extensions, and their matching.
#include "engine/io/allow_list.h"

#include <cstring>

#include "engine/core/memory_manager.h"
#include "engine/io/path_text.h"

struct AllowListEntry {
  char* text;
  bool prefix;
  AllowListEntry* next;
};

AllowList g_ReadAllowList;
AllowList g_WriteAllowList;

namespace {

bool EqualsAsciiNoCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    char x = *a, y = *b;
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
    if (!x) return true;
  }
}

bool EntryMatches(const AllowListEntry* e, const char* path) {
  if (e->prefix) return Path_RestIn(e->text, path) != nullptr;
  return EqualsAsciiNoCase(e->text, path);
}

}  // namespace

void AllowList_Add(AllowList* list, const char* text, bool prefix) {
  if (!list || !text) return;
  char* kept;
  if (text[0] == '/') {
    const size_t capacity = std::strlen(text) + 2;
    kept = static_cast<char*>(VN_ALLOC(capacity));
    if (!kept) return;
    Path_MakeFullSystem("/", text, kept, capacity);  // never longer than the text
  } else {
    kept = MemoryManager_StrDup(text);  // relative: can never equal a full path, kept as given
    if (!kept) return;
  }
  auto* e = static_cast<AllowListEntry*>(VN_ALLOC(sizeof(AllowListEntry)));
  if (!e) {
    VN_FREE(kept);
    return;
  }
  e->text = kept;
  e->prefix = prefix;
  e->next = list->head;
  list->head = e;
}

const char* AllowList_NewestText(const AllowList* list) { return list && list->head ? list->head->text : nullptr; }

bool AllowList_Match(const AllowList* list, const char* path) {
  if (!list || !path) return false;
  for (const AllowListEntry* e = list->head; e; e = e->next)
    if (EntryMatches(e, path)) return true;
  return false;
}

bool AllowList_MatchPrefix(const AllowList* list, const char* path) {
  if (!list || !path) return false;
  for (const AllowListEntry* e = list->head; e; e = e->next)
    if (e->prefix && EntryMatches(e, path)) return true;
  return false;
}

void AllowList_Clear(AllowList* list) {
  if (!list) return;
  while (AllowListEntry* e = list->head) {
    list->head = e->next;
    VN_FREE(e->text);
    VN_FREE(e);
  }
}
