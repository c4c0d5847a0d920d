// The clipboard's text: SDL's clipboard once the window exists, else a text kept in the
// process (the null back end and tests).
#pragma once
#include <string>

bool Clipboard_HasText();
std::string Clipboard_GetText();  // empty when there is no text
void Clipboard_SetText(const char* text);  // an empty text only empties the clipboard
