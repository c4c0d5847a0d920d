// Collision index: a two-dimensional R-tree over instance bounding boxes (quadratic split).
#include "engine/runner/instances/collision_tree.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <new>

#include "engine/core/memory_manager.h"

struct RTree::Block {
  Block* next;
  RTreeNode nodes[RTREE_POOL_BLOCK];
};

namespace {

constexpr int32_t kReinsertCap = 64;  // deeper than any tree of 2^32 entries

inline float Area(const RTreeRect& r) { return (r.maxX - r.minX) * (r.maxY - r.minY); }

inline RTreeRect Combine(const RTreeRect& a, const RTreeRect& b) {
  return {std::min(a.minX, b.minX), std::min(a.minY, b.minY), std::max(a.maxX, b.maxX), std::max(a.maxY, b.maxY)};
}

inline bool Overlap(const RTreeRect& a, const RTreeRect& b) {
  return a.minX <= b.maxX && b.minX <= a.maxX && a.minY <= b.maxY && b.minY <= a.maxY;
}

// Keeps a walk marked for as long as it runs, however it ends.
struct WalkMark {
  int32_t* counter;
  explicit WalkMark(int32_t* c) : counter(c) { ++*counter; }
  ~WalkMark() { --*counter; }
};

}  // namespace

RTree::RTree() {
  root_ = AllocNode();
  root_->level = 0;
}

RTree::~RTree() {
  assert(walking_ == 0);
  while (blocks_ != nullptr) {
    Block* next = blocks_->next;
    blocks_->~Block();
    MemoryManager_Free(blocks_);
    blocks_ = next;
  }
}

RTreeNode* RTree::AllocNode() {
  RTreeNode* node;
  if (freeList_ != nullptr) {
    node = freeList_;
    freeList_ = node->branches[0].child;
  } else {
    if (usedInNewest_ == RTREE_POOL_BLOCK) {
      void* mem = MemoryManager_Alloc(sizeof(Block), __FILE__, __LINE__, true);
      if (mem == nullptr) std::abort();  // the index cannot work without nodes
      Block* block = new (mem) Block;
      block->next = blocks_;
      blocks_ = block;
      usedInNewest_ = 0;
    }
    node = &blocks_->nodes[usedInNewest_++];
  }
  node->count = 0;
  node->level = -1;
  for (RTreeBranch& b : node->branches) b = RTreeBranch{{0, 0, 0, 0}, nullptr, nullptr};
  ++nodesInUse_;
  return node;
}

void RTree::FreeNode(RTreeNode* node) {
  node->count = 0;
  node->level = -1;
  node->branches[0].child = freeList_;
  freeList_ = node;
  --nodesInUse_;
}

RTreeRect RTree::NodeCover(const RTreeNode* node) {
  if (node->count == 0) return {0, 0, 0, 0};
  RTreeRect r = node->branches[0].rect;
  for (int32_t i = 1; i < node->count; ++i) r = Combine(r, node->branches[i].rect);
  return r;
}

void RTree::Insert(const float min[2], const float max[2], CInstance* item) {
  assert(walking_ == 0 && "the collision index is written while a search walks it");
  RTreeBranch branch{{min[0], min[1], max[0], max[1]}, nullptr, item};
  InsertAt(branch, 0);
}

// Adds a branch at the given level; true when the root split.
bool RTree::InsertAt(const RTreeBranch& branch, int32_t level) {
  RTreeNode* newNode = nullptr;
  if (!InsertRec(branch, root_, &newNode, level)) return false;
  RTreeNode* newRoot = AllocNode();
  newRoot->level = root_->level + 1;
  RTreeBranch a{NodeCover(root_), root_, nullptr};
  RTreeBranch b{NodeCover(newNode), newNode, nullptr};
  AddBranch(a, newRoot, nullptr);
  AddBranch(b, newRoot, nullptr);
  root_ = newRoot;
  return true;
}

bool RTree::InsertRec(const RTreeBranch& branch, RTreeNode* node, RTreeNode** newNode, int32_t level) {
  if (node->level > level) {
    // Least enlargement, then least area; the first branch wins a full tie.
    int32_t best = 0;
    float bestIncrease = 0, bestArea = 0;
    for (int32_t i = 0; i < node->count; ++i) {
      const RTreeRect& r = node->branches[i].rect;
      float area = Area(r);
      float increase = Area(Combine(branch.rect, r)) - area;
      if (i == 0 || increase < bestIncrease || (increase == bestIncrease && area < bestArea)) {
        best = i;
        bestIncrease = increase;
        bestArea = area;
      }
    }
    RTreeNode* otherNode = nullptr;
    if (!InsertRec(branch, node->branches[best].child, &otherNode, level)) {
      node->branches[best].rect = Combine(branch.rect, node->branches[best].rect);
      return false;
    }
    node->branches[best].rect = NodeCover(node->branches[best].child);
    RTreeBranch split{NodeCover(otherNode), otherNode, nullptr};
    return AddBranch(split, node, newNode);
  }
  return AddBranch(branch, node, newNode);
}

bool RTree::AddBranch(const RTreeBranch& branch, RTreeNode* node, RTreeNode** newNode) {
  if (node->count < RTREE_MAX_BRANCHES) {
    node->branches[node->count++] = branch;
    return false;
  }
  assert(newNode != nullptr);
  SplitNode(node, branch, newNode);
  return true;
}

void RTree::SplitNode(RTreeNode* node, const RTreeBranch& branch, RTreeNode** newNode) {
  constexpr int32_t total = RTREE_MAX_BRANCHES + 1;
  constexpr int32_t limit = total - RTREE_MIN_BRANCHES;
  RTreeBranch buf[total];
  float area[total];
  int32_t group[total];
  for (int32_t i = 0; i < RTREE_MAX_BRANCHES; ++i) buf[i] = node->branches[i];
  buf[RTREE_MAX_BRANCHES] = branch;
  RTreeRect cover = buf[0].rect;
  for (int32_t i = 1; i < total; ++i) cover = Combine(cover, buf[i].rect);
  for (int32_t i = 0; i < total; ++i) {
    area[i] = Area(buf[i].rect);
    group[i] = -1;
  }

  // Seeds: the pair whose cover wastes most.
  float worst = -Area(cover) - 1;
  int32_t seed0 = 0, seed1 = 1;
  for (int32_t a = 0; a < total - 1; ++a)
    for (int32_t b = a + 1; b < total; ++b) {
      float waste = Area(Combine(buf[a].rect, buf[b].rect)) - area[a] - area[b];
      if (waste > worst) {
        worst = waste;
        seed0 = a;
        seed1 = b;
      }
    }
  int32_t count[2] = {0, 0};
  RTreeRect groupCover[2];
  float groupArea[2];
  auto classify = [&](int32_t i, int32_t g) {
    groupCover[g] = count[g] == 0 ? buf[i].rect : Combine(buf[i].rect, groupCover[g]);
    groupArea[g] = Area(groupCover[g]);
    group[i] = g;
    ++count[g];
  };
  classify(seed0, 0);
  classify(seed1, 1);

  while (count[0] + count[1] < total && count[0] < limit && count[1] < limit) {
    float biggest = -1;
    int32_t chosen = -1, chosenGroup = 0;
    for (int32_t i = 0; i < total; ++i) {
      if (group[i] != -1) continue;
      float growth0 = Area(Combine(buf[i].rect, groupCover[0])) - groupArea[0];
      float growth1 = Area(Combine(buf[i].rect, groupCover[1])) - groupArea[1];
      float diff = growth1 - growth0;
      int32_t g = 0;
      if (diff < 0) {
        g = 1;
        diff = -diff;
      }
      if (diff > biggest) {
        biggest = diff;
        chosen = i;
        chosenGroup = g;
      } else if (diff == biggest && count[g] < count[chosenGroup]) {
        chosen = i;
        chosenGroup = g;
      }
    }
    classify(chosen, chosenGroup);
  }
  if (count[0] + count[1] < total) {
    int32_t rest = count[0] >= limit ? 1 : 0;
    for (int32_t i = 0; i < total; ++i)
      if (group[i] == -1) classify(i, rest);
  }

  int32_t level = node->level;
  node->count = 0;
  RTreeNode* other = AllocNode();
  other->level = level;
  for (int32_t i = 0; i < total; ++i) {
    RTreeNode* target = group[i] == 0 ? node : other;
    target->branches[target->count++] = buf[i];
  }
  *newNode = other;
}

bool RTree::Remove(const RTreeRect& rect, CInstance* item) {
  assert(walking_ == 0 && "the collision index is written while a search walks it");
  RTreeNode* reinsert[kReinsertCap];
  int32_t reinsertCount = 0;
  if (RemoveRec(rect, item, root_, reinsert, &reinsertCount, kReinsertCap)) return true;
  // Nearest the root first, as they were gathered last.
  for (int32_t n = reinsertCount - 1; n >= 0; --n) {
    RTreeNode* node = reinsert[n];
    for (int32_t i = 0; i < node->count; ++i) InsertAt(node->branches[i], node->level);
    FreeNode(node);
  }
  if (root_->count == 1 && root_->level > 0) {
    RTreeNode* old = root_;
    root_ = old->branches[0].child;
    FreeNode(old);
  }
  return false;
}

// True when not found.
bool RTree::RemoveRec(const RTreeRect& rect, CInstance* item, RTreeNode* node, RTreeNode** reinsert,
                      int32_t* reinsertCount, int32_t reinsertCap) {
  if (node->level > 0) {
    for (int32_t i = 0; i < node->count; ++i) {
      if (!Overlap(rect, node->branches[i].rect)) continue;
      RTreeNode* child = node->branches[i].child;
      if (RemoveRec(rect, item, child, reinsert, reinsertCount, reinsertCap)) continue;
      if (child->count >= RTREE_MIN_BRANCHES) {
        node->branches[i].rect = NodeCover(child);
      } else {
        assert(*reinsertCount < reinsertCap);
        reinsert[(*reinsertCount)++] = child;
        node->branches[i] = node->branches[--node->count];
      }
      return false;
    }
    return true;
  }
  for (int32_t i = 0; i < node->count; ++i) {
    if (node->branches[i].data != item) continue;
    node->branches[i] = node->branches[--node->count];
    return false;
  }
  return true;
}

int32_t RTree::Search(const RTreeRect& rect, RTreeVisitFn visit, void* context) const {
  WalkMark mark(&walking_);
  int32_t hits = 0;
  SearchRec(root_, rect, visit, context, &hits);
  return hits;
}

bool RTree::SearchRec(const RTreeNode* node, const RTreeRect& rect, RTreeVisitFn visit, void* context,
                      int32_t* hits) const {
  for (int32_t i = 0; i < node->count; ++i) {
    const RTreeBranch& b = node->branches[i];
    if (!Overlap(rect, b.rect)) continue;
    if (node->level > 0) {
      if (!SearchRec(b.child, rect, visit, context, hits)) return false;
    } else {
      ++*hits;
      if (visit != nullptr && !visit(b.data, context)) return false;
    }
  }
  return true;
}

int32_t RTree::SearchSegment(const RTreeSegment& segment, RTreeVisitFn visit, void* context) const {
  WalkMark mark(&walking_);
  int32_t hits = 0;
  SegmentRec(root_, segment, visit, context, &hits);
  return hits;
}

bool RTree::SegmentRec(const RTreeNode* node, const RTreeSegment& segment, RTreeVisitFn visit, void* context,
                       int32_t* hits) const {
  for (int32_t i = 0; i < node->count; ++i) {
    const RTreeBranch& b = node->branches[i];
    if (!Segment_OverlapsBox(segment, b.rect)) continue;
    if (node->level > 0) {
      if (!SegmentRec(b.child, segment, visit, context, hits)) return false;
    } else {
      ++*hits;
      if (visit != nullptr && !visit(b.data, context)) return false;
    }
  }
  return true;
}

bool Segment_OverlapsBox(const RTreeSegment& segment, const RTreeRect& box) {
  float x1 = segment.x, y1 = segment.y;
  float x2 = segment.x + segment.width, y2 = segment.y + segment.height;
  float right = box.maxX + 1, bottom = box.maxY + 1;
  if (x2 < box.minX || x1 >= right) return false;
  if (std::min(y1, y2) >= bottom || std::max(y1, y2) < box.minY) return false;
  if (x2 != x1) {
    float slope = (y2 - y1) / (x2 - x1);
    if (x1 < box.minX) {
      y1 += (box.minX - x1) * slope;
      x1 = box.minX;
    }
    if (x2 > box.maxX) {
      y2 += (box.maxX - x2) * slope;
      x2 = box.maxX;
    }
  }
  return std::min(y1, y2) < bottom && std::max(y1, y2) >= box.minY;
}
