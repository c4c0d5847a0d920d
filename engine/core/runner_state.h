// Runner state the value layer reads: whether the game is running.
#pragma once

// Set when the game starts, cleared when it ends; the main loop runs while it is set.
extern bool g_RunnerRunning;
