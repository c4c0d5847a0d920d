// Collision index tree: splits, removal with reinsertion, searches against a plain list.
#include "engine/runner/instances/collision_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

namespace {

// Items are only compared by address, never read.
struct Items {
  std::vector<int64_t> slots = std::vector<int64_t>(4096);
  CInstance* operator[](size_t i) { return reinterpret_cast<CInstance*>(&slots[i]); }
  size_t IndexOf(CInstance* p) { return reinterpret_cast<int64_t*>(p) - slots.data(); }
};

void Put(RTree& tree, const RTreeRect& r, CInstance* item) {
  float lo[2] = {r.minX, r.minY}, hi[2] = {r.maxX, r.maxY};
  tree.Insert(lo, hi, item);
}

bool Gather(CInstance* item, void* context) {
  static_cast<std::vector<CInstance*>*>(context)->push_back(item);
  return true;
}

std::vector<CInstance*> Found(const RTree& tree, const RTreeRect& q) {
  std::vector<CInstance*> out;
  int32_t hits = tree.Search(q, Gather, &out);
  EXPECT_EQ(hits, static_cast<int32_t>(out.size()));
  std::sort(out.begin(), out.end());
  return out;
}

bool Touches(const RTreeRect& a, const RTreeRect& b) {
  return a.minX <= b.maxX && b.minX <= a.maxX && a.minY <= b.maxY && b.minY <= a.maxY;
}

bool Covers(const RTreeRect& outer, const RTreeRect& inner) {
  return outer.minX <= inner.minX && outer.minY <= inner.minY && outer.maxX >= inner.maxX && outer.maxY >= inner.maxY;
}

// Fill bounds, levels and covers; answers the leaf entries below.
int32_t CheckNode(const RTreeNode* node, bool isRoot) {
  EXPECT_LE(node->count, RTREE_MAX_BRANCHES);
  if (!isRoot) {
    EXPECT_GE(node->count, RTREE_MIN_BRANCHES);
  }
  if (node->level == 0) return node->count;
  int32_t n = 0;
  for (int32_t i = 0; i < node->count; ++i) {
    const RTreeNode* child = node->branches[i].child;
    EXPECT_EQ(child->level, node->level - 1);
    EXPECT_TRUE(Covers(node->branches[i].rect, RTree::NodeCover(child)));
    n += CheckNode(child, false);
  }
  return n;
}

TEST(CollisionTree, SeventhEntrySplitsAFullLeafIntoTwoOfAtLeastTwo) {
  Items items;
  RTree tree;
  for (int i = 0; i < 6; ++i) Put(tree, {float(i), 0, float(i) + 1, 1}, items[i]);
  EXPECT_EQ(tree.RootLevel(), 0);
  EXPECT_EQ(tree.Root()->count, 6);
  Put(tree, {6, 0, 7, 1}, items[6]);
  ASSERT_EQ(tree.RootLevel(), 1);
  ASSERT_EQ(tree.Root()->count, 2);
  EXPECT_EQ(CheckNode(tree.Root(), true), 7);
  for (int b = 0; b < 2; ++b) EXPECT_GE(tree.Root()->branches[b].child->count, 2);
}

// Which items each half of the split root holds.
std::vector<std::vector<size_t>> Halves(const RTree& tree, Items& items) {
  std::vector<std::vector<size_t>> out(2);
  for (int b = 0; b < 2; ++b) {
    const RTreeNode* leaf = tree.Root()->branches[b].child;
    for (int i = 0; i < leaf->count; ++i) out[b].push_back(items.IndexOf(leaf->branches[i].data));
    std::sort(out[b].begin(), out[b].end());
  }
  return out;
}

TEST(CollisionTree, QuadraticSplitSeparatesClustersAndKeepsTheFirstGroupInPlace) {
  struct Case {
    std::vector<RTreeRect> rects;  // seven, in insertion order
    std::vector<size_t> first, second;
  } cases[] = {
      // Two clusters: the seeds lie in different ones and each cluster follows its seed.
      {{{0, 0, 4, 4}, {1000, 0, 1004, 4}, {5, 5, 9, 9}, {1005, 5, 1009, 9}, {0, 6, 3, 9}, {1000, 6, 1003, 9},
        {1006, 0, 1009, 3}},
       {0, 2, 4},
       {1, 3, 5, 6}},
      // Six together and one far away: the crowded group stops at five, the sixth joins the outlier.
      {{{0, 0, 2, 2}, {3, 0, 5, 2}, {6, 0, 8, 2}, {0, 3, 2, 5}, {3, 3, 5, 5}, {6, 3, 8, 5}, {500, 500, 502, 502}},
       {0, 1, 2, 3, 4},
       {5, 6}},
  };
  for (const Case& c : cases) {
    Items items;
    RTree tree;
    for (size_t i = 0; i < c.rects.size(); ++i) Put(tree, c.rects[i], items[i]);
    ASSERT_EQ(tree.RootLevel(), 1);
    auto halves = Halves(tree, items);
    EXPECT_EQ(halves[0], c.first);
    EXPECT_EQ(halves[1], c.second);
  }
}

TEST(CollisionTree, RemoveAnswersNotFoundAndTouchingRectanglesOverlap) {
  Items items;
  RTree tree;
  for (int i = 0; i < 20; ++i) Put(tree, {i * 20.0f, 0, i * 20.0f + 10, 10}, items[i]);
  ASSERT_GT(tree.RootLevel(), 0);
  EXPECT_TRUE(tree.Remove({0, 0, 10, 10}, items[30]));        // not there
  EXPECT_TRUE(tree.Remove({1000, 50, 1010, 60}, items[0]));   // looked for under the wrong branches
  EXPECT_EQ(Found(tree, {10, 10, 15, 20}), std::vector<CInstance*>{items[0]});
  EXPECT_TRUE(Found(tree, {10.001f, 0, 19.999f, 10}).empty());
  EXPECT_FALSE(tree.Remove({5, 5, 5, 5}, items[0]));
  EXPECT_TRUE(Found(tree, {0, 0, 10, 10}).empty());
  EXPECT_EQ(CheckNode(tree.Root(), true), 19);
}

TEST(CollisionTree, RandomInsertMoveAndRemoveAgreeWithAPlainList) {
  std::mt19937 rng(20261217);
  Items items;
  RTree tree;
  std::map<size_t, RTreeRect> model;
  auto coord = [&](int span) { return float(int(rng() % span)) + ((rng() & 3) == 0 ? 0.5f : 0.0f); };
  auto randomRect = [&]() {
    float x = coord(1000), y = coord(1000);
    return RTreeRect{x, y, x + coord(40), y + coord(40)};
  };
  int checked = 0;
  for (int op = 0; op < 6000; ++op) {
    size_t id = rng() % 1500;
    auto it = model.find(id);
    unsigned kind = rng() % 10;
    if (it == model.end()) {
      RTreeRect r = randomRect();
      Put(tree, r, items[id]);
      model[id] = r;
    } else if (kind < 6) {  // move: out by its old box, in by its new one
      ASSERT_FALSE(tree.Remove(it->second, items[id]));
      RTreeRect r = randomRect();
      Put(tree, r, items[id]);
      it->second = r;
    } else {
      ASSERT_FALSE(tree.Remove(it->second, items[id]));
      model.erase(it);
    }
    if (op % 20 == 0) {
      ASSERT_EQ(CheckNode(tree.Root(), true), static_cast<int32_t>(model.size()));
      for (int q = 0; q < 5; ++q) {
        RTreeRect query = randomRect();
        query.maxX += coord(200);
        query.maxY += coord(200);
        std::vector<CInstance*> expect;
        for (auto& [i, r] : model)
          if (Touches(r, query)) expect.push_back(items[i]);
        std::sort(expect.begin(), expect.end());
        ASSERT_EQ(Found(tree, query), expect) << "operation " << op;
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 1000);
  for (auto& [i, r] : model) ASSERT_FALSE(tree.Remove(r, items[i]));
  EXPECT_EQ(tree.RootLevel(), 0);
  EXPECT_EQ(tree.Root()->count, 0);
  EXPECT_EQ(tree.NodesInUse(), 1);
}

TEST(CollisionTree, AVisitorAnsweringFalseEndsTheWalk) {
  Items items;
  RTree tree;
  for (int i = 0; i < 50; ++i) Put(tree, {float(i), 0, float(i) + 1, 1}, items[i]);
  int seen = 0;
  int32_t hits = tree.Search(
      {0, 0, 100, 1},
      [](CInstance*, void* c) {
        return ++*static_cast<int*>(c) < 3;
      },
      &seen);
  EXPECT_EQ(seen, 3);
  EXPECT_EQ(hits, 3);
}

TEST(CollisionTree, SegmentTestWidensTheBoxByOnePixelRightAndDown) {
  struct Case {
    RTreeSegment seg;
    RTreeRect box;
    bool expect;
  } cases[] = {
      {{0, 5, 20, 0}, {10, 0, 20, 10}, true},        // horizontal through
      {{0, 11, 30, 0}, {10, 0, 20, 10}, false},      // on the widened bottom edge
      {{0, 10.5f, 30, 0}, {10, 0, 20, 10}, true},    // inside the widened row
      {{20.5f, 0, 0, 20}, {10, 0, 20, 10}, true},    // vertical, inside the widened column
      {{21, 0, 0, 20}, {10, 0, 20, 10}, false},      // vertical on the widened right edge
      {{0, 0, 9.9f, 20}, {10, 0, 20, 10}, false},    // ends left of the box
      {{0, -10, 5, -5}, {10, 0, 20, 10}, false},     // misses in x
      {{0, 30, 40, -40}, {10, 0, 20, 10}, true},     // steep diagonal across
      {{0, 0, 100, -10}, {10, 0, 20, 10}, false},    // passes above once clipped
      {{0, 0, 100, 200}, {10, 0, 20, 10}, false},    // below by the time it reaches the box
      {{15, 5, 0, 0}, {10, 0, 20, 10}, true},        // a point inside
  };
  for (const Case& c : cases)
    EXPECT_EQ(Segment_OverlapsBox(c.seg, c.box), c.expect)
        << c.seg.x << "," << c.seg.y << " +" << c.seg.width << "," << c.seg.height;
}

TEST(CollisionTree, SegmentWalkFindsWhatTheSegmentTestAcceptsOnEveryEntry) {
  std::mt19937 rng(7);
  Items items;
  RTree tree;
  std::vector<RTreeRect> rects;
  for (size_t i = 0; i < 800; ++i) {
    float x = float(rng() % 1000), y = float(rng() % 1000);
    RTreeRect r{x, y, x + float(rng() % 30), y + float(rng() % 30)};
    Put(tree, r, items[i]);
    rects.push_back(r);
  }
  for (int q = 0; q < 300; ++q) {
    RTreeSegment seg{float(rng() % 1000), float(rng() % 1000), float(rng() % 400),
                     float(int(rng() % 800) - 400)};
    std::vector<CInstance*> expect, got;
    for (size_t i = 0; i < rects.size(); ++i)
      if (Segment_OverlapsBox(seg, rects[i])) expect.push_back(items[i]);
    int32_t hits = tree.SearchSegment(seg, Gather, &got);
    EXPECT_EQ(hits, static_cast<int32_t>(got.size()));
    std::sort(expect.begin(), expect.end());
    std::sort(got.begin(), got.end());
    ASSERT_EQ(got, expect) << "query " << q;
  }
}

#if GTEST_HAS_DEATH_TEST && !defined(NDEBUG)
void RemoveDuringSearch() {
  Items items;
  RTree tree;
  for (int i = 0; i < 20; ++i) Put(tree, {float(i), 0, float(i) + 1, 1}, items[i]);
  struct Ctx {
    RTree* tree;
    CInstance* item;
  } ctx{&tree, items[0]};
  tree.Search(
      {0, 0, 5, 1},
      [](CInstance*, void* c) {
        auto* x = static_cast<Ctx*>(c);
        x->tree->Remove({0, 0, 1, 1}, x->item);
        return true;
      },
      &ctx);
}

TEST(CollisionTreeDeathTest, WritingTheTreeWhileASearchWalksItStops) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(RemoveDuringSearch(), "written while a search walks it");
}
#endif

}  // namespace
