#include "engine/platform/sdl/sdl_clipboard.h"

#include <SDL2/SDL.h>

#include "engine/platform/sdl/sdl_window.h"

namespace {
std::string s_Local;
}

bool Clipboard_HasText() {
  if (SdlWindow_Get()) return SDL_HasClipboardText() == SDL_TRUE;
  return !s_Local.empty();
}

std::string Clipboard_GetText() {
  if (!SdlWindow_Get()) return s_Local;
  char* text = SDL_GetClipboardText();
  std::string out = text ? text : "";
  SDL_free(text);
  return out;
}

void Clipboard_SetText(const char* text) {
  const char* t = text ? text : "";
  if (SdlWindow_Get()) SDL_SetClipboardText(t);
  else s_Local = t;
}
