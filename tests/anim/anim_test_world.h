// The collector world the sequence objects live in, with the tables emptied around each test.
#pragma once
#include "engine/anim/sequence.h"
#include "tests/core/gc_world.h"

namespace animtest {

class AnimWorld : public gctest::World {
 protected:
  void SetUp() override {
    World::SetUp();
    SequenceManager_ClearAll();
  }
  void TearDown() override {
    SequenceManager_ClearAll();  // the tables' roots go before the world's last collection
    World::TearDown();
  }
};

inline CCurvePoint* Point(float x, float y) {
  auto* p = new CCurvePoint();
  p->posx = x;
  p->value = y;
  return p;
}

inline CAnimCurveChannel* Channel(int32_t type, int32_t iterations, std::vector<std::pair<float, float>> xy) {
  auto* c = new CAnimCurveChannel();
  c->type = type;
  c->iterations = iterations;
  std::vector<CCurvePoint*> points;
  for (auto [x, y] : xy) points.push_back(Point(x, y));
  c->SetPoints(std::move(points));
  return c;
}

}  // namespace animtest
