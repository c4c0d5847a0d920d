// Script-side values of texture-page entries. A script never holds an entry's address: it holds
// a handle this table hands out and turns back into the entry, so a made-up number is refused
// instead of being read as memory.
#pragma once
#include <cstdint>

struct TPageEntry;

// Every handle lies above 16384 and above any texture id, so the texture built-ins can still
// tell a texture id (small) from an entry reference (large) by value alone.
constexpr int64_t TEXTURE_HANDLE_BASE = 0x1000000;

// The handle of an entry; the same entry always gets the same handle. -1 for null.
int64_t TextureHandle_FromEntry(TPageEntry* entry);
// The entry a handle names, or null when the value names none (never handed out, or forgotten).
TPageEntry* TextureHandle_ToEntry(int64_t value);
// Forgets one entry (its owner is freeing it); its handle names nothing from then on.
void TextureHandle_Forget(const TPageEntry* entry);
// Forgets every entry (the pages they point into are gone). Handles are never handed out twice.
void TextureHandle_ForgetAll();
