// The graphics family's registrar: each family of drawing built-ins adds its names here.
#include "engine/draw/graphics_builtins.h"

#include "engine/draw/camera_builtins.h"
#include "engine/draw/display_builtins.h"
#include "engine/draw/draw_builtins.h"
#include "engine/draw/surface_builtins.h"
#include "engine/draw/text_builtins.h"
#include "engine/draw/tileset_builtins.h"

void (*g_GraphicsSpriteFunctions)() = nullptr;

void RegisterGraphicsFunctions() {
  DrawBuiltins_Register();  // colours, draw state, clears, shapes, paths, primitives
  TextBuiltins_Register();  // text drawing, measuring, fonts and alignment
  SurfaceBuiltins_Register();  // surfaces, their drawing and the screen captures
  if (g_GraphicsSpriteFunctions) g_GraphicsSpriteFunctions();  // sprite drawing and queries
  CameraBuiltins_Register();  // cameras and the views' ports, cameras and surfaces
  DisplayBuiltins_Register();  // the display, its timing, and the window
}
