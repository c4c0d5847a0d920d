// The camera and view built-ins (camera_*, view_get_*, view_set_*), for new-format data only.
#pragma once

void CameraBuiltins_Register();
