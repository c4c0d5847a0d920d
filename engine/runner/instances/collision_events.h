// The collision-event pass: once per step, the instances queued for checking query the index,
// the pairs whose objects have a collision event with each other are gathered, and the events
// run pair by pair with solid instances moved back.
#pragma once
#include <cstdint>

class CInstance;

struct CollisionPair {
  CInstance* a;
  CInstance* b;
  void Perform();
};

void Collision_HandleEvents();

// Passes run so far, and the statistics of the last pass.
int32_t Collision_PassNumber();
struct CollisionPassStats {
  int32_t candidates;  // index hits tested
  int32_t pairs;       // pairs gathered
  int32_t collisions;  // pairs that collided
};
CollisionPassStats Collision_LastPassStats();
void Collision_FreePairs();
