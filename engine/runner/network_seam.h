// What start-up, the update pass and shutdown ask of the network layer, which sits above the
// runner and fills this table. A null table or entry means networking is absent.
#pragma once

struct RunnerNetworkSeam {
  void (*registerFunctions)();  // at start-up, after "Networking.."
  void (*update)();             // each frame, right after the begin-step events
  void (*freeAll)();            // when the game ends
};
extern const RunnerNetworkSeam* g_RunnerNetworkSeam;
