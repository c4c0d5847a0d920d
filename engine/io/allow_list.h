// Allow-lists: the files and folders outside the bundle and the save area that may be read or written.
#pragma once

struct AllowListEntry;

// Entries are only added (newest first) until AllowList_Clear at shutdown.
struct AllowList {
  AllowListEntry* head = nullptr;
};

// Paths picked in the open dialogs and given by native extensions for reading,
extern AllowList g_ReadAllowList;
// and those picked in the save dialogs and given by native extensions for writing.
extern AllowList g_WriteAllowList;

// A prefix entry allows a folder and everything in it, a whole-name entry one file. Absolute
// texts are kept in the normalised form the mappings compare against.
void AllowList_Add(AllowList* list, const char* text, bool prefix);
// The text of the newest entry as the list keeps it, or null for an empty list.
const char* AllowList_NewestText(const AllowList* list);
// Whole names match without regard to ASCII letter case; prefixes match exactly, on whole
// components only.
bool AllowList_Match(const AllowList* list, const char* path);
bool AllowList_MatchPrefix(const AllowList* list, const char* path);
void AllowList_Clear(AllowList* list);
