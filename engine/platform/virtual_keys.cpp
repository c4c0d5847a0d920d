// The virtual-key table, its per-frame update from the pointer snapshot and its drawing.
#include "engine/platform/virtual_keys.h"

#include <cstring>

#include "engine/platform/input_state.h"
#include "engine/platform/window_geometry.h"

namespace {

VirtualKeySlot* s_Slots = nullptr;
int32_t s_SlotCount = 0;
uint32_t s_PreviousMask = 0;
const VirtualKeyGuiSeam* s_Gui = nullptr;
const VirtualKeyDrawSeam* s_Draw = nullptr;

bool InTable(int32_t slot) { return s_Slots && slot >= 0 && slot < s_SlotCount; }

void GuiSize(float* w, float* h) {
  if (s_Gui && s_Gui->guiSize) {
    s_Gui->guiSize(w, h);
    return;
  }
  *w = static_cast<float>(Window_GetClientWidth());
  *h = static_cast<float>(Window_GetClientHeight());
}

}  // namespace

void VirtualKey_SetGuiSeam(const VirtualKeyGuiSeam* seam) { s_Gui = seam; }
void VirtualKey_SetDrawSeam(const VirtualKeyDrawSeam* seam) { s_Draw = seam; }

void Display_TransformToGui(float x, float y, float* gx, float* gy) {
  if (s_Gui && s_Gui->windowToGui) {
    s_Gui->windowToGui(x, y, gx, gy);
    return;
  }
  *gx = x;
  *gy = y;
}

void VirtualKey_CreateTable() {
  VirtualKey_FreeTable();
  s_Slots = new VirtualKeySlot[VIRTUAL_KEY_COUNT];
  s_SlotCount = VIRTUAL_KEY_COUNT;
  std::memset(s_Slots, 0, sizeof(VirtualKeySlot) * VIRTUAL_KEY_COUNT);
  for (int32_t i = 0; i < VIRTUAL_KEY_COUNT; ++i) s_Slots[i].index = static_cast<int16_t>(i);
  s_PreviousMask = 0;
}

void VirtualKey_FreeTable() {
  delete[] s_Slots;
  s_Slots = nullptr;
  s_SlotCount = 0;
  s_PreviousMask = 0;
}

int32_t VirtualKey_FindFree() {
  for (int32_t i = 0; i < s_SlotCount; ++i)
    if (s_Slots[i].flags == 0) return i;
  return -1;
}

int32_t VirtualKey_Add(int32_t x, int32_t y, int32_t w, int32_t h, int32_t key) {
  const int32_t slot = VirtualKey_FindFree();
  if (slot < 0) return -1;
  VirtualKeySlot& s = s_Slots[slot];
  s.x1 = x;
  s.y1 = y;
  s.x2 = static_cast<int32_t>(static_cast<int64_t>(x) + w);  // wraps as the 32-bit field would
  s.y2 = static_cast<int32_t>(static_cast<int64_t>(y) + h);
  s.width = w;
  s.height = h;
  s.reserved0 = s.reserved1 = 0;
  s.key = key;
  s.button = 0;
  s.flags = VIRTUAL_KEY_IN_USE;
  return s.index + 1;
}

void VirtualKey_Delete(int32_t slot) {
  if (InTable(slot)) s_Slots[slot].flags = 0;
}

void VirtualKey_DeleteAll() {
  for (int32_t i = 0; i < s_SlotCount; ++i) s_Slots[i].flags = 0;
}

void VirtualKey_Show(int32_t slot, bool visible) {
  if (!InTable(slot)) return;
  if (visible) s_Slots[slot].flags = static_cast<int16_t>(s_Slots[slot].flags | VIRTUAL_KEY_VISIBLE);
  else s_Slots[slot].flags = static_cast<int16_t>(s_Slots[slot].flags & ~VIRTUAL_KEY_VISIBLE);
}

const VirtualKeySlot* VirtualKey_Slot(int32_t slot) { return InTable(slot) ? &s_Slots[slot] : nullptr; }
int32_t VirtualKey_SlotCount() { return s_SlotCount; }

void VirtualKey_Restore(const VirtualKeySlot* slots, int32_t count) {
  if (!s_Slots) VirtualKey_CreateTable();
  if (count < 0) count = 0;
  if (count > VIRTUAL_KEY_COUNT) count = VIRTUAL_KEY_COUNT;  // the table never grows past its slots
  std::memcpy(s_Slots, slots, sizeof(VirtualKeySlot) * static_cast<size_t>(count));
  s_SlotCount = VIRTUAL_KEY_COUNT;
  for (int32_t i = count; i < VIRTUAL_KEY_COUNT; ++i) {
    std::memset(&s_Slots[i], 0, sizeof s_Slots[i]);
    s_Slots[i].index = static_cast<int16_t>(i);
  }
}

void VirtualKey_Update() {
  if (!s_Slots) return;
  uint32_t mask = 0;
  const int32_t tracked = s_SlotCount < VIRTUAL_KEY_TRACKED ? s_SlotCount : VIRTUAL_KEY_TRACKED;
  PointerRecord* pointers = Input_PointerSnapshot();
  for (int32_t p = 0; p < INPUT_POINTER_COUNT; ++p) {
    if (!(pointers[p].state & POINTER_IN_USE)) continue;
    float gx = 0, gy = 0;
    Display_TransformToGui(static_cast<float>(pointers[p].x), static_cast<float>(pointers[p].y), &gx, &gy);
    for (int32_t i = 0; i < tracked; ++i) {
      const VirtualKeySlot& s = s_Slots[i];
      if (!(s.flags & VIRTUAL_KEY_IN_USE)) continue;
      if (static_cast<float>(s.x1) <= gx && gx < static_cast<float>(s.x2) && static_cast<float>(s.y1) <= gy &&
          gy < static_cast<float>(s.y2))
        mask |= 1u << i;
    }
    pointers[p].state = POINTER_FREE;  // consumed
  }
  for (int32_t i = 0; i < tracked; ++i) {
    const VirtualKeySlot& s = s_Slots[i];
    if (!(s.flags & VIRTUAL_KEY_IN_USE)) continue;
    const bool now = (mask >> i) & 1u;
    const bool changed = now != (((s_PreviousMask >> i) & 1u) != 0);
    if (!now && !changed) continue;
    const InputEdge edge = now ? (changed ? INPUT_EDGE_PRESSED : INPUT_EDGE_HELD) : INPUT_EDGE_RELEASED;
    // Codes from scripts or saves are checked before they index anything.
    if (s.key != 0) {
      if (s.key > 0 && s.key < INPUT_KEY_COUNT) IO_MarkKey(s.key, edge);
    } else if (s.button >= 1 && s.button <= INPUT_BUTTON_COUNT) {
      IO_MarkButton(0, s.button, edge);
    }
  }
  s_PreviousMask = mask;
}

void VirtualKey_Draw() {
  if (!s_Slots || !s_Draw || !s_Draw->triangles) return;
  bool any = false;
  for (int32_t i = 0; i < s_SlotCount && !any; ++i) any = (s_Slots[i].flags & VIRTUAL_KEY_VISIBLE) != 0;
  if (!any) return;
  float gw = 0, gh = 0;
  GuiSize(&gw, &gh);
  if (gw <= 0 || gh <= 0) return;
  int32_t x1s = 0, y1s = 0, x2s = 0, y2s = 0;
  Window_GetAppSurfaceRect(&x1s, &y1s, &x2s, &y2s);
  const float sx = static_cast<float>(x2s - 2 * x1s), sy = static_cast<float>(y2s - 2 * y1s);
  auto wx = [&](int32_t x) { return static_cast<float>(x) / gw * sx + static_cast<float>(x1s); };
  auto wy = [&](int32_t y) { return static_cast<float>(y) / gh * sy + static_cast<float>(y1s); };
  if (s_Draw->begin) s_Draw->begin();
  for (int32_t i = 0; i < s_SlotCount; ++i) {
    const VirtualKeySlot& s = s_Slots[i];
    if (!(s.flags & VIRTUAL_KEY_VISIBLE)) continue;
    const float l = wx(s.x1), t = wy(s.y1), r = wx(s.x2), b = wy(s.y2);
    const float xy[12] = {l, t, r, t, r, b, r, b, l, b, l, t};
    s_Draw->triangles(xy, 6, 0xFFFFFFu, 0.5f);
  }
  if (s_Draw->end) s_Draw->end();
}
