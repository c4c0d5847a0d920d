// The graphics family's registrar: each family of drawing built-ins adds its names here.
#include "engine/draw/graphics_builtins.h"

#include "engine/draw/draw_builtins.h"
#include "engine/draw/text_builtins.h"

void RegisterGraphicsFunctions() {
  DrawBuiltins_Register();  // colours, draw state, clears, shapes, paths, primitives
  TextBuiltins_Register();
}
