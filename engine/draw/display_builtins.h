// The display and window built-ins (display_*, window_*).
#pragma once

void DisplayBuiltins_Register();
