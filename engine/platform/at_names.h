// Files whose names hold '@' are moved into the directories the '@' separate: "levels@a@map"
// becomes "levels/a/map". The move never leaves the directory it starts from.
#pragma once
#include <cstdint>

enum AtNameResult : int32_t {
  AT_NAME_MOVED = 0,
  AT_NAME_NO_AT = 1,         // nothing to do
  AT_NAME_REFUSED = 2,       // an empty, "." or ".." part, or a part that is a link or no directory
  AT_NAME_FAILED = 3,        // the system refused a directory or the move
};

// Moves one entry of the directory open as dirFd; the name has no '/'.
AtNameResult Platform_MoveAtName(int dirFd, const char* name);
// Every plain, writable, visible file of the directory with '@' in its name; failures are skipped.
// Answers the number of files moved.
int32_t Platform_TidyAtNames(const char* directory);
