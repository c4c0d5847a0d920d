// Runner options: the command-line switches the rest of the runtime reads, with their defaults.
#pragma once

// File names point at command-line text, which lives as long as the process; null = not given.
struct RunnerOptions {
  bool debugOutput = false;                // "-debugoutput": the debug console prints
  const char* debugOutputFile = nullptr;   // its file: debug-console and error-console lines
  const char* outputFile = nullptr;        // "-output": release-console lines
  bool outputDebugString = false;          // "-outputdebugstring": every console line to stderr too
  bool newFormat = false;                  // the data file is of the newer format
};

extern RunnerOptions g_RunnerOptions;
