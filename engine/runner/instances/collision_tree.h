// Collision index: a two-dimensional R-tree over instance bounding boxes (quadratic split).
#pragma once
#include <cstdint>

class CInstance;

constexpr int32_t RTREE_MAX_BRANCHES = 6;
constexpr int32_t RTREE_MIN_BRANCHES = 2;
constexpr int32_t RTREE_POOL_BLOCK = 1024;

// Min/max corners; rectangles that only touch overlap.
struct RTreeRect {
  float minX, minY, maxX, maxY;
};

struct RTreeNode;
struct RTreeBranch {
  RTreeRect rect;
  RTreeNode* child;  // inner nodes
  CInstance* data;   // leaves
};
struct RTreeNode {
  int32_t count;
  int32_t level;  // 0 a leaf; -1 just taken from the pool
  RTreeBranch branches[RTREE_MAX_BRANCHES];
};

// Answers false to stop the walk.
using RTreeVisitFn = bool (*)(CInstance* item, void* context);

// A segment walk's query: from the end with the smaller x; height may be negative.
struct RTreeSegment {
  float x, y, width, height;
};

class RTree {
 public:
  RTree();
  ~RTree();
  RTree(const RTree&) = delete;
  RTree& operator=(const RTree&) = delete;

  void Insert(const float min[2], const float max[2], CInstance* item);
  // True when no leaf entry with that item lies under rectangles overlapping rect.
  bool Remove(const RTreeRect& rect, CInstance* item);
  // Visits every leaf entry overlapping rect; answers the number visited. The tree cannot be
  // written while a walk runs: visitors gather, callers act on what was gathered afterwards.
  int32_t Search(const RTreeRect& rect, RTreeVisitFn visit, void* context) const;
  // Visits every leaf entry whose box the segment passes (Segment_OverlapsBox); answers the
  // number visited.
  int32_t SearchSegment(const RTreeSegment& segment, RTreeVisitFn visit, void* context) const;

  static RTreeRect NodeCover(const RTreeNode* node);
  const RTreeNode* Root() const { return root_; }
  int32_t RootLevel() const { return root_->level; }
  bool Walking() const { return walking_ != 0; }
  int32_t NodesInUse() const { return nodesInUse_; }

 private:
  RTreeNode* AllocNode();
  void FreeNode(RTreeNode* node);
  bool InsertAt(const RTreeBranch& branch, int32_t level);
  bool InsertRec(const RTreeBranch& branch, RTreeNode* node, RTreeNode** newNode, int32_t level);
  bool AddBranch(const RTreeBranch& branch, RTreeNode* node, RTreeNode** newNode);
  void SplitNode(RTreeNode* node, const RTreeBranch& branch, RTreeNode** newNode);
  bool RemoveRec(const RTreeRect& rect, CInstance* item, RTreeNode* node, RTreeNode** reinsert,
                 int32_t* reinsertCount, int32_t reinsertCap);
  bool SearchRec(const RTreeNode* node, const RTreeRect& rect, RTreeVisitFn visit, void* context,
                 int32_t* hits) const;
  bool SegmentRec(const RTreeNode* node, const RTreeSegment& segment, RTreeVisitFn visit, void* context,
                  int32_t* hits) const;

  struct Block;
  Block* blocks_ = nullptr;  // newest first
  int32_t usedInNewest_ = RTREE_POOL_BLOCK;
  RTreeNode* freeList_ = nullptr;
  RTreeNode* root_ = nullptr;
  int32_t nodesInUse_ = 0;
  mutable int32_t walking_ = 0;
};

// Whether the segment passes the box widened by one pixel to the right and at the bottom.
bool Segment_OverlapsBox(const RTreeSegment& segment, const RTreeRect& box);
