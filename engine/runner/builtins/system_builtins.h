// System-service built-ins: operating-system information, URLs, cloud and analytics checks,
// the pause event, and the names of services this platform lacks, bound to fixed answers.
#pragma once
#include <cstdint>

// The system-service family, then the Windows 8 and UWP family. The first also serves the
// os_* and browser_* variables.
void SystemServices_RegisterBuiltins();
void Win8Uwp_RegisterBuiltins();

// Starts program with argv (argv[0] is the program, null-terminated) and tells whether it
// started. Tests install a recorder; null restores the real one (posix_spawnp, no shell).
using UrlSpawnFn = bool (*)(const char* program, const char* const* argv);
void Url_SetSpawner(UrlSpawnFn spawn);
// Opens the URL in the user's browser: 0 when the opener started, 1 when it did not.
double OpenURL(const char* url);

// Whether a network interface other than loopback is up; tests install their own probe.
using NetworkProbeFn = bool (*)();
void Network_SetProbe(NetworkProbeFn probe);
bool OS_IsInternetConnected();

// The window layer requests a pause when the main window loses activation; the frame step
// updates the flags once per frame.
void PauseEvent_Request();
void PauseEvent_Update();
bool PauseEvent_IsPaused();

// The language and region codes of a locale name ("de_AT.UTF-8" gives "de" and "AT"), and of
// the user's locale from LC_ALL, LC_MESSAGES and LANG.
void Locale_SplitName(const char* locale, char* language, char* region, int32_t capacity);

// os_version: the kernel release's major x 65536 + minor ("6.1.0-18-amd64" gives 393217);
// -1 when the release cannot be read.
double OS_VersionOfRelease(const char* release);
double OS_GetVersion();
