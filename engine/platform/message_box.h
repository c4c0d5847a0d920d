// Message boxes: a provider shows the box and answers with the button pressed.
#pragma once

constexpr int MESSAGE_BOX_OK = 1;

// Shows text and answers the button pressed. The platform layer installs a provider that
// draws a box; without a display the default logs the text and answers OK at once.
using MessageBoxProviderFn = int (*)(const char* text);
extern MessageBoxProviderFn g_MessageBoxProvider;

int ShowMessageBox(const char* text);
