// The device-mouse, GUI-layer, screen DPI and application-surface built-ins, and the
// window-to-GUI mapping that virtual keys test touches with.
#pragma once

// Puts the bodies in place of the placeholders registered under their names.
void GuiBuiltins_Register();
// Makes virtual keys map touches through the GUI layer's transform.
void GuiBuiltins_InstallSeams();
// A window point in GUI-layer coordinates with the current GUI settings.
void GuiLayer_WindowToGui(float x, float y, float* gx, float* gy);
