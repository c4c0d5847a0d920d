// Whether the flash saves' console paths run: only in the console build, which this build is
// not (kXboxBuild). Tests of the snapshot copies open them for their run; the program never does.
#pragma once

namespace saves {

bool ConsolePathsOpen();
void ConsolePaths_OpenForTests(bool open);

}  // namespace saves
