// Runner banner and version numbers.
#pragma once

constexpr int kRunnerMajor = 2023;
constexpr int kRunnerMinor = 2;
constexpr int kRunnerRevision = 1;
constexpr int kRunnerBuild = 90;

// Formats the banner into buf and returns the number of characters written.
int Runner_FormatBanner(char* buf, int size);
