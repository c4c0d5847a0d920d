// The audio manager's entries in the runner's service table: start-up reads the sound chunks
// and starts audio, the frame tick runs the audio tick, the event phases poll the Ogg
// manager, the game's end stops every voice and shutdown takes audio down.
#pragma once

struct RunnerServices;

// Also hands the emitter counts to debug_event("ResourceCounts").
void Audio_FillRunnerServices(RunnerServices* services);
// The sound chunks of the loaded data file, then Audio_Init and the sound data of group 0.
void Audio_StartFromDataFile();
