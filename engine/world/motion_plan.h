// Motion planning: the linear and potential planners over the room's instances, and motion
// grids searched breadth first.
#pragma once
#include <cstdint>
#include <vector>

class CInstance;
class CPath;

bool MotionPlan_LinearStep(CInstance* self, float x, float y, float step, int32_t object, bool checkAll);
bool MotionPlan_LinearPath(CInstance* self, int32_t path, float x, float y, float step, int32_t object, bool checkAll);
bool MotionPlan_PotentialStep(CInstance* self, float x, float y, float step, int32_t object, bool checkAll);
bool MotionPlan_PotentialPath(CInstance* self, int32_t path, float x, float y, float step, float factor,
                              int32_t object, bool checkAll);
void MotionPlan_PotentialSettings(double maxRotation, double rotateStep, double ahead, bool onSpot);
struct PotentialSettings {
  double maxRotation;
  double rotateStep;
  double ahead;
  bool onSpot;
};
PotentialSettings MotionPlan_GetPotentialSettings();
float MotionPlan_PointDirection(float x1, float y1, float x2, float y2);

class CGrid {
 public:
  CGrid(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellw, int32_t cellh);
  virtual ~CGrid() = default;

  void AddInstance(CInstance* instance, bool precise);
  bool FindPath(CPath* path, int32_t xs, int32_t ys, int32_t xg, int32_t yg, bool diagonal);

  int32_t left, top, cellWidth, cellHeight, hcells, vcells;
  std::vector<int32_t> cells;  // (h, v) at h * vcells + v; 0 free, -1 blocked
};

// -1 after a script error for sizes of 0 or below or a cell count that does not fit.
int32_t MPGrid_Create(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellw, int32_t cellh);
void MPGrid_Destroy(int32_t id);
CGrid* MPGrid_Find(int32_t id);
void MPGrid_ClearAll(int32_t id);
void MPGrid_AddCell(int32_t id, int32_t h, int32_t v);
void MPGrid_ClearCell(int32_t id, int32_t h, int32_t v);
int32_t MPGrid_GetCell(int32_t id, int32_t h, int32_t v);
void MPGrid_AddRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void MPGrid_ClearRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void MPGrid_AddInstance(int32_t id, CInstance* instance, bool precise);
bool MPGrid_Path(int32_t id, int32_t path, int32_t xs, int32_t ys, int32_t xg, int32_t yg, bool diagonal);
void MPGrid_Draw(int32_t id);
void MPGrid_ToDsGrid(int32_t id, int32_t dsGrid);
int32_t MPGrid_Count(int32_t* highest, int32_t* length);
void MPGrid_FreeAll();

// The filled-rectangle drawer mp_grid_draw uses (colour 0xBBGGRR at all four corners); null
// draws nothing.
using MPGridRectangleFn = void (*)(float x1, float y1, float x2, float y2, uint32_t colour);
extern MPGridRectangleFn g_MPGridRectangle;
