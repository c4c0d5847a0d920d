// The runner's built-in variables: the instance block (position, motion, image, path, physics
// and layer state of the current instance) and the global block (arguments, rooms, views, input,
// score, time, errors), registered in their fixed order.
#pragma once
#include <cstdint>

// Empties the registry, registers the instance block, then the global block with the system and
// rollback variables after it. Run once, before the data file is loaded.
void Variable_BuiltIn_Init();
void Variable_BuiltIn_RegisterInstance();
void Variable_BuiltIn_RegisterGlobals();
// The data file's directory for working_directory: set once per run, later calls do nothing.
void Variable_BuiltIn_InitWorkingDirectory(const char* dataFilePath);
const char* Variable_BuiltIn_WorkingDirectory();  // "" until set
// Forgets the captions, error text and show-score mark the game assigned (game start).
void Variable_BuiltIn_ResetGameState();
// The score (0), lives (1) and health (2) captions as the game sees them, and a restored one.
const char* Variable_BuiltIn_CaptionText(int32_t which);
void Variable_BuiltIn_SetCaptionText(int32_t which, const char* text);

// event_data: the map passed with sequence and skeleton-animation events; -1 otherwise.
extern int32_t g_EventData;
// show_score was set by the game (part of the saved game state).
extern bool g_ShowScoreSetByGame;
// font_texture_page_size: the page size for fonts added at run time.
extern int64_t g_FontTexturePageSize;
