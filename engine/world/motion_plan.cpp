// Motion planning: straight and potential-field steps and paths, and the motion grids.
#include "engine/world/motion_plan.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/core/error.h"
#include "engine/lib/ds_grid.h"
#include "engine/lib/ds_gc_proxy.h"
#include "engine/runner/datafile/game_options.h"
#include "engine/runner/instances/bounding_box.h"
#include "engine/runner/instances/collision_search.h"
#include "engine/runner/instances/instance.h"
#include "engine/runner/paths/path.h"

MPGridRectangleFn g_MPGridRectangle = nullptr;

namespace {

constexpr float kPi = 3.1415927f;

PotentialSettings s_Potential{30, 10, 3, true};

bool Free(CInstance* self, float x, float y, int32_t object, bool checkAll) {
  if (object == -3) return checkAll ? Instance_PlaceEmpty(self, x, y, -3) : Instance_PlaceFree(self, x, y);
  return !Instance_PlaceMeeting(self, object, x, y);
}

// Step 2-3 of the straight step: moves towards the goal when the target is free; true when the
// goal was within one step.
bool StraightStep(CInstance* self, float x, float y, float step, int32_t object, bool checkAll) {
  const float dx = x - self->x, dy = y - self->y;
  const float d = std::sqrt(dx * dx + dy * dy);
  float tx = x, ty = y;
  const bool within = step >= d;
  if (!within) {
    tx = self->x + dx * step / d;
    ty = self->y + dy * step / d;
  }
  if (Free(self, tx, ty, object, checkAll)) {
    self->SetDirection(MotionPlan_PointDirection(self->x, self->y, tx, ty));
    self->SetPosition(tx, ty);
  }
  return within;
}

bool TryDirection(float angle, CInstance* self, float step, int32_t object, bool checkAll) {
  float a = angle;
  while (a <= 0) a += 360;
  while (a >= 360) a -= 360;
  float dir = self->direction;
  while (dir < 0) dir += 360;
  while (dir >= 360) dir -= 360;
  float turn = std::fabs(a - dir);
  if (turn > 180) turn = 360 - turn;
  if (turn > s_Potential.maxRotation) return false;
  const float r = angle * kPi / 180.0f;
  const float ahead = static_cast<float>(s_Potential.ahead);
  if (!Free(self, self->x + std::cos(r) * step * ahead, self->y - std::sin(r) * step * ahead, object, checkAll)) {
    return false;
  }
  const float sx = self->x + std::cos(r) * step, sy = self->y - std::sin(r) * step;
  if (!Free(self, sx, sy, object, checkAll)) return false;
  self->SetDirection(angle);
  self->SetPosition(sx, sy);
  return true;
}

void PotentialTurn(CInstance* self, float x, float y, float step, int32_t object, bool checkAll) {
  const float d = MotionPlan_PointDirection(self->x, self->y, x, y);
  const float rs = static_cast<float>(s_Potential.rotateStep);
  for (float s = 0; s < 180; s += rs) {
    if (TryDirection(d - s, self, step, object, checkAll)) return;
    if (TryDirection(d + s, self, step, object, checkAll)) return;
  }
  if (s_Potential.onSpot) self->SetDirection(self->direction + static_cast<float>(s_Potential.maxRotation));
}

void StartPath(CPath* p, CInstance* self) {
  p->ClearPoints();
  p->SetKind(PATH_KIND_STRAIGHT);
  p->SetClosed(false);
  p->AddPoint(self->x, self->y, 100);
}

struct Remembered {
  CInstance* self;
  float x, y, direction;
  explicit Remembered(CInstance* s) : self(s), x(s->x), y(s->y), direction(s->direction) {}
  ~Remembered() {
    self->SetPosition(x, y);
    self->SetDirection(direction);
  }
};

}  // namespace

float MotionPlan_PointDirection(float x1, float y1, float x2, float y2) {
  const float dx = x2 - x1, dy = y2 - y1;
  if (dx == 0) return dy > 0 ? 270.0f : (dy < 0 ? 90.0f : 0.0f);
  const float a = std::atan2(dy, dx) * 180.0f / kPi;
  return a <= 0 ? -a : 360.0f - a;
}

bool MotionPlan_LinearStep(CInstance* self, float x, float y, float step, int32_t object, bool checkAll) {
  if (self->x == x && self->y == y) return true;
  return StraightStep(self, x, y, step, object, checkAll);
}

bool MotionPlan_LinearPath(CInstance* self, int32_t path, float x, float y, float step, int32_t object,
                           bool checkAll) {
  CPath* p = Path_Find(path);
  if (!p || step <= 0) return false;
  Remembered keep(self);
  StartPath(p, self);
  for (;;) {
    if (self->x == x && self->y == y) {
      p->AddPoint(x, y, 100);
      return true;
    }
    const float ox = self->x, oy = self->y;
    if (StraightStep(self, x, y, step, object, checkAll)) {
      p->AddPoint(x, y, 100);
      return true;
    }
    if (self->x == ox && self->y == oy) return false;
    p->AddPoint(self->x, self->y, 100);
  }
}

bool MotionPlan_PotentialStep(CInstance* self, float x, float y, float step, int32_t object, bool checkAll) {
  if (self->x == x && self->y == y) return true;
  const float dx = x - self->x, dy = y - self->y;
  if (step >= std::sqrt(dx * dx + dy * dy)) return StraightStep(self, x, y, step, object, checkAll);
  PotentialTurn(self, x, y, step, object, checkAll);
  return false;
}

bool MotionPlan_PotentialPath(CInstance* self, int32_t path, float x, float y, float step, float factor,
                              int32_t object, bool checkAll) {
  CPath* p = Path_Find(path);
  if (!p || factor < 1 || step <= 0) return false;
  const float dx = x - self->x, dy = y - self->y;
  const float limit = std::sqrt(dx * dx + dy * dy) * factor;
  Remembered keep(self);
  StartPath(p, self);
  float lastLength = p->GetLength();
  int32_t still = 0;
  for (;;) {
    if (self->x == x && self->y == y) {
      p->AddPoint(x, y, 100);
      return true;
    }
    const float ex = x - self->x, ey = y - self->y;
    if (step >= std::sqrt(ex * ex + ey * ey)) {
      StraightStep(self, x, y, step, object, checkAll);
      p->AddPoint(x, y, 100);
      return true;
    }
    PotentialTurn(self, x, y, step, object, checkAll);
    p->AddPoint(self->x, self->y, 100);
    const float length = p->GetLength();
    if (length > limit) return false;
    if (length <= lastLength) {
      if (++still > 101) return false;
    } else {
      still = 0;
    }
    lastLength = length;
  }
}

void MotionPlan_PotentialSettings(double maxRotation, double rotateStep, double ahead, bool onSpot) {
  s_Potential.maxRotation = std::max(maxRotation, 1.0);
  s_Potential.rotateStep = std::max(rotateStep, 1.0);
  s_Potential.ahead = std::max(ahead, 1.0);
  s_Potential.onSpot = onSpot;
}

PotentialSettings MotionPlan_GetPotentialSettings() { return s_Potential; }

// --- Grids ---------------------------------------------------------------------------------

namespace {

std::vector<std::unique_ptr<CGrid>> s_Grids;

// The search queue: a ring of cell indexes whose storage is kept between searches.
class CellQueue {
 public:
  void Reset() { head_ = tail_ = count_ = 0; }
  bool Empty() const { return count_ == 0; }
  void Push(int32_t cell) {
    if (ring_.empty()) ring_.resize(4096);
    if (count_ + 1 >= ring_.size()) Grow();
    ring_[tail_] = cell;
    tail_ = (tail_ + 1) & (ring_.size() - 1);
    ++count_;
  }
  int32_t Pop() {
    const int32_t c = ring_[head_];
    head_ = (head_ + 1) & (ring_.size() - 1);
    --count_;
    return c;
  }

 private:
  void Grow() {
    std::vector<int32_t> bigger(ring_.size() * 2);
    for (size_t i = 0; i < count_; ++i) bigger[i] = ring_[(head_ + i) & (ring_.size() - 1)];
    ring_.swap(bigger);
    head_ = 0;
    tail_ = count_;
  }
  std::vector<int32_t> ring_;
  size_t head_ = 0, tail_ = 0, count_ = 0;
};
CellQueue s_Queue;

}  // namespace

CGrid::CGrid(int32_t l, int32_t t, int32_t h, int32_t v, int32_t cw, int32_t ch)
    : left(l), top(t), cellWidth(cw), cellHeight(ch), hcells(h), vcells(v),
      cells(static_cast<size_t>(h) * static_cast<size_t>(v), 0) {}

void CGrid::AddInstance(CInstance* in, bool precise) {
  const float e = Options_Has(OPTION_COLLISION_COMPAT) ? 0.0f : 0.0001f;
  if (in->flags & INSTANCE_FLAG_BBOX_DIRTY) Compute_BoundingBox(in, true);
  const int32_t h0 = std::max(0, static_cast<int32_t>((in->bboxLeft + e - left) / cellWidth));
  const int32_t h1 = std::min(static_cast<int32_t>((in->bboxRight - e - left) / cellWidth), hcells - 1);
  const int32_t v0 = std::max(0, static_cast<int32_t>((in->bboxTop + e - top) / cellHeight));
  const int32_t v1 = std::min(static_cast<int32_t>((in->bboxBottom - e - top) / cellHeight), vcells - 1);
  for (int32_t h = h0; h <= h1; ++h) {
    for (int32_t v = v0; v <= v1; ++v) {
      int32_t& cell = cells[static_cast<size_t>(h) * vcells + v];
      if (!precise) {
        cell = -1;
        continue;
      }
      if (cell == -1) continue;
      const float x1 = static_cast<float>(left + h * cellWidth), y1 = static_cast<float>(top + v * cellHeight);
      if (Collision_Rectangle(nullptr, x1, y1, x1 + cellWidth - 1, y1 + cellHeight - 1, in->id, true, false, nullptr)) {
        cell = -1;
      }
    }
  }
}

bool CGrid::FindPath(CPath* path, int32_t xs, int32_t ys, int32_t xg, int32_t yg, bool diagonal) {
  if (!path) return false;
  s_Queue.Reset();
  const int64_t right = left + static_cast<int64_t>(cellWidth) * hcells;
  const int64_t bottom = top + static_cast<int64_t>(cellHeight) * vcells;
  auto inside = [&](int32_t x, int32_t y) { return x >= left && x < right && y >= top && y < bottom; };
  if (!inside(xs, ys) || !inside(xg, yg)) return false;
  const int32_t sh = (xs - left) / cellWidth, sv = (ys - top) / cellHeight;
  const int32_t gh = (xg - left) / cellWidth, gv = (yg - top) / cellHeight;
  auto at = [&](int32_t h, int32_t v) -> int32_t& { return cells[static_cast<size_t>(h) * vcells + v]; };
  if (at(sh, sv) == -1 || at(gh, gv) == -1) return false;
  auto value = [&](int32_t h, int32_t v) { return h < 0 || v < 0 || h >= hcells || v >= vcells ? -2 : at(h, v); };

  at(sh, sv) = 1;
  s_Queue.Push(sh * vcells + sv);
  bool found = false;
  while (!s_Queue.Empty()) {
    const int32_t c = s_Queue.Pop();
    const int32_t h = c / vcells, v = c % vcells;
    if (h == gh && v == gv) {
      found = true;
      break;
    }
    const int32_t n = at(h, v) + 1;
    const bool l = value(h - 1, v) == 0, r = value(h + 1, v) == 0;
    const bool u = value(h, v - 1) == 0, d = value(h, v + 1) == 0;
    auto mark = [&](int32_t hh, int32_t vv) {
      at(hh, vv) = n;
      s_Queue.Push(hh * vcells + vv);
    };
    if (l) mark(h - 1, v);
    if (r) mark(h + 1, v);
    if (u) mark(h, v - 1);
    if (d) mark(h, v + 1);
    if (diagonal) {
      if (d && l && value(h - 1, v + 1) == 0) mark(h - 1, v + 1);
      if (u && l && value(h - 1, v - 1) == 0) mark(h - 1, v - 1);
      if (d && r && value(h + 1, v + 1) == 0) mark(h + 1, v + 1);
      if (u && r && value(h + 1, v - 1) == 0) mark(h + 1, v - 1);
    }
  }
  if (found) {
    path->ClearPoints();
    path->SetKind(PATH_KIND_STRAIGHT);
    path->SetClosed(false);
    path->AddPoint(static_cast<float>(xg), static_cast<float>(yg), 100);
    int32_t h = gh, v = gv;
    static const int32_t kStraight[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    static const int32_t kDiagonal[4][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
    while (h != sh || v != sv) {
      const int32_t k = at(h, v);
      bool stepped = false;
      for (const auto& o : kStraight) {
        if (value(h + o[0], v + o[1]) == k - 1) {
          h += o[0];
          v += o[1];
          stepped = true;
          break;
        }
      }
      for (int i = 0; diagonal && !stepped && i < 4; ++i) {
        if (value(h + kDiagonal[i][0], v + kDiagonal[i][1]) == k - 1) {
          h += kDiagonal[i][0];
          v += kDiagonal[i][1];
          stepped = true;
        }
      }
      if (!stepped) break;  // cannot happen on a consistent wave; never loop
      if (h != sh || v != sv) {
        path->AddPoint(static_cast<float>(left + h * cellWidth + cellWidth / 2),
                       static_cast<float>(top + v * cellHeight + cellHeight / 2), 100);
      }
    }
    path->AddPoint(static_cast<float>(xs), static_cast<float>(ys), 100);
    path->Reverse();
  }
  for (int32_t& cell : cells) {
    if (cell > 0) cell = 0;
  }
  return found;
}

int32_t MPGrid_Create(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellw, int32_t cellh) {
  if (hcells <= 0 || vcells <= 0 || cellw <= 0 || cellh <= 0) {
    Error_Raise("mp_grid_create: cell counts and cell sizes must be above 0");
    return -1;
  }
  if (static_cast<int64_t>(hcells) * vcells > INT32_MAX || static_cast<int64_t>(hcells) * cellw > INT32_MAX ||
      static_cast<int64_t>(vcells) * cellh > INT32_MAX) {
    Error_Raise("mp_grid_create: the grid is too large");
    return -1;
  }
  auto grid = std::make_unique<CGrid>(left, top, hcells, vcells, cellw, cellh);
  for (size_t i = 0; i < s_Grids.size(); ++i) {
    if (!s_Grids[i]) {
      s_Grids[i] = std::move(grid);
      return static_cast<int32_t>(i);
    }
  }
  s_Grids.push_back(std::move(grid));
  return static_cast<int32_t>(s_Grids.size() - 1);
}

CGrid* MPGrid_Find(int32_t id) {
  return id >= 0 && static_cast<size_t>(id) < s_Grids.size() ? s_Grids[static_cast<size_t>(id)].get() : nullptr;
}

void MPGrid_Destroy(int32_t id) {
  if (MPGrid_Find(id)) s_Grids[static_cast<size_t>(id)].reset();
}

void MPGrid_ClearAll(int32_t id) {
  if (CGrid* g = MPGrid_Find(id)) std::fill(g->cells.begin(), g->cells.end(), 0);
}

namespace {
void SetCell(int32_t id, int32_t h, int32_t v, int32_t value) {
  CGrid* g = MPGrid_Find(id);
  if (g && h >= 0 && h < g->hcells && v >= 0 && v < g->vcells) g->cells[static_cast<size_t>(h) * g->vcells + v] = value;
}
void SetRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value) {
  CGrid* g = MPGrid_Find(id);
  if (!g) return;
  // int64 offsets: a rectangle far outside the grid must not overflow.
  auto column = [&](int64_t x) { return std::clamp<int64_t>((x - g->left) / g->cellWidth, -1, g->hcells); };
  auto row = [&](int64_t y) { return std::clamp<int64_t>((y - g->top) / g->cellHeight, -1, g->vcells); };
  const int64_t h0 = std::max<int64_t>(0, column(std::min(x1, x2)));
  const int64_t h1 = std::min<int64_t>(g->hcells - 1, column(std::max(x1, x2)));
  const int64_t v0 = std::max<int64_t>(0, row(std::min(y1, y2)));
  const int64_t v1 = std::min<int64_t>(g->vcells - 1, row(std::max(y1, y2)));
  for (int64_t h = h0; h <= h1; ++h) {
    for (int64_t v = v0; v <= v1; ++v) g->cells[static_cast<size_t>(h * g->vcells + v)] = value;
  }
}
}  // namespace

void MPGrid_AddCell(int32_t id, int32_t h, int32_t v) { SetCell(id, h, v, -1); }
void MPGrid_ClearCell(int32_t id, int32_t h, int32_t v) { SetCell(id, h, v, 0); }

int32_t MPGrid_GetCell(int32_t id, int32_t h, int32_t v) {
  CGrid* g = MPGrid_Find(id);
  if (!g || h < 0 || h >= g->hcells || v < 0 || v >= g->vcells) return -1;
  return g->cells[static_cast<size_t>(h) * g->vcells + v];
}

void MPGrid_AddRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  SetRectangle(id, x1, y1, x2, y2, -1);
}
void MPGrid_ClearRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  SetRectangle(id, x1, y1, x2, y2, 0);
}

void MPGrid_AddInstance(int32_t id, CInstance* instance, bool precise) {
  if (CGrid* g = MPGrid_Find(id)) g->AddInstance(instance, precise);
}

bool MPGrid_Path(int32_t id, int32_t path, int32_t xs, int32_t ys, int32_t xg, int32_t yg, bool diagonal) {
  CGrid* g = MPGrid_Find(id);
  return g && g->FindPath(Path_Find(path), xs, ys, xg, yg, diagonal);
}

void MPGrid_Draw(int32_t id) {
  CGrid* g = MPGrid_Find(id);
  if (!g || !g_MPGridRectangle) return;
  for (int32_t h = 0; h < g->hcells; ++h) {
    for (int32_t v = 0; v < g->vcells; ++v) {
      const float x = static_cast<float>(g->left + h * g->cellWidth), y = static_cast<float>(g->top + v * g->cellHeight);
      const bool blocked = g->cells[static_cast<size_t>(h) * g->vcells + v] == -1;
      g_MPGridRectangle(x, y, x + g->cellWidth, y + g->cellHeight, blocked ? 0x0000FFu : 0x008000u);
    }
  }
}

void MPGrid_ToDsGrid(int32_t id, int32_t dsGrid) {
  CGrid* g = MPGrid_Find(id);
  CDS_Grid* d = dsGrid >= 0 ? DsGrid_Find(dsGrid) : nullptr;
  if (!g || !d) {
    Error_Raise("Invalid source or destination grid");
    return;
  }
  if (d->width != g->hcells || d->height != g->vcells) {
    Error_Raise("Error, grid sizes do not match (mp_grid_to_ds_grid) ");
    return;
  }
  for (int32_t x = 0; x < g->hcells; ++x) {
    for (int32_t y = 0; y < g->vcells; ++y) {
      RValue value;
      RValueFromReal(&value, g->cells[static_cast<size_t>(x) * g->vcells + y]);
      d->SetCell(x, y, &value);
    }
  }
}

int32_t MPGrid_Count(int32_t* highest, int32_t* length) {
  int32_t n = 0, top = -1;
  for (size_t i = 0; i < s_Grids.size(); ++i) {
    if (s_Grids[i]) {
      ++n;
      top = static_cast<int32_t>(i);
    }
  }
  if (highest) *highest = top;
  if (length) *length = static_cast<int32_t>(s_Grids.size());
  return n;
}

void MPGrid_FreeAll() { s_Grids.clear(); }
