// Virtual keys: rectangles of the GUI layer that act as a key or a mouse button while a touch
// or the held left mouse button lies inside them.
#pragma once
#include <cstdint>

constexpr int32_t VIRTUAL_KEY_COUNT = 128;
constexpr int32_t VIRTUAL_KEY_TRACKED = 32;  // only these slots have a bit in the touched mask
constexpr int16_t VIRTUAL_KEY_IN_USE = 1;
constexpr int16_t VIRTUAL_KEY_VISIBLE = 2;

// Saved games keep these fields in this order.
struct VirtualKeySlot {
  int16_t flags;
  int16_t index;  // set when the table is made, never changed
  int32_t x1, y1, x2, y2;
  int32_t width, height;
  int32_t reserved0, reserved1;
  int32_t key;     // 0: the mouse button below instead
  int32_t button;  // device 0's button 1-5
};

// The GUI space the keys live in, from the draw layer. Null answers: the window's client area
// is the GUI, with no transform.
struct VirtualKeyGuiSeam {
  void (*windowToGui)(float x, float y, float* gx, float* gy);
  void (*guiSize)(float* width, float* height);
};
void VirtualKey_SetGuiSeam(const VirtualKeyGuiSeam* seam);
// A window point in GUI coordinates through the seam.
void Display_TransformToGui(float x, float y, float* gx, float* gy);

// Drawing of the visible keys, which the debug overlay fills: begin and end bracket the frame's
// keys, quad gets each key's six vertices (window pixels, two triangles) in white with alpha
// 0.5 as x, y pairs. Null (or a null member) draws nothing.
struct VirtualKeyDrawSeam {
  void (*begin)();
  void (*triangles)(const float* xy, int32_t vertexCount, uint32_t colour, float alpha);
  void (*end)();
};
void VirtualKey_SetDrawSeam(const VirtualKeyDrawSeam* seam);

// The table lives from VirtualKey_CreateTable (IO_Init) to VirtualKey_FreeTable (IO_End).
void VirtualKey_CreateTable();
void VirtualKey_FreeTable();
// The first free slot, or -1.
int32_t VirtualKey_FindFree();
// A slot for the rectangle: its handle (slot index + 1), or -1 when no slot is free.
int32_t VirtualKey_Add(int32_t x, int32_t y, int32_t w, int32_t h, int32_t key);
void VirtualKey_Delete(int32_t slot);
void VirtualKey_DeleteAll();
void VirtualKey_Show(int32_t slot, bool visible);
// Null outside the table.
const VirtualKeySlot* VirtualKey_Slot(int32_t slot);
int32_t VirtualKey_SlotCount();
// Replaces the table with these slots (a save's); the caller has checked them.
void VirtualKey_Restore(const VirtualKeySlot* slots, int32_t count);
// Turns the pointer snapshot into key and button edges; IO_UpdateFrame calls it.
void VirtualKey_Update();
void VirtualKey_Draw();
