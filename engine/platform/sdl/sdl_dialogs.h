// The dialog, message-box and error-form providers on a display, over SDL message boxes. Where
// no box can be shown they fall back to the providers they replaced.
#pragma once

void SdlDialogs_Install();
void SdlDialogs_Uninstall();
