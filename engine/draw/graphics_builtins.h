// The one registrar of the graphics family of built-ins.
#pragma once

// Registers every graphics built-in, family by family; called once in the "Graphic" slot of
// the built-in order.
void RegisterGraphicsFunctions();
// The sprite family's registrar; the sprite layer puts it here when it is installed.
extern void (*g_GraphicsSpriteFunctions)();
