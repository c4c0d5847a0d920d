// Paths: control points joined straight or smoothly, their computed polyline, sampling by
// position, and the table of paths read from PATH or made by scripts.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct PathPoint {
  float x;
  float y;
  float speed;  // percent of the follower's path speed
};

struct PathComputedPoint {
  float x;
  float y;
  float speed;
  float distance;  // along the polyline from the first computed point
};

constexpr int32_t PATH_KIND_STRAIGHT = 0;
constexpr int32_t PATH_KIND_SMOOTH = 1;
constexpr int32_t PATH_PRECISION_MAX = 8;

class CPath {
 public:
  // Reads a record at recordOffset; every part must lie inside [chunkBegin, chunkEnd) of the
  // image. Kind is kept as stored; precision is clamped to 0..8. False (path left empty)
  // when the record does not fit.
  bool LoadFromRecord(const uint8_t* image, uint32_t imageSize, uint32_t recordOffset, uint32_t chunkBegin,
                      uint32_t chunkEnd, const char** name);

  int32_t AddPoint(float x, float y, float speed);
  void InsertPoint(int32_t index, float x, float y, float speed);
  void ChangePoint(int32_t index, float x, float y, float speed);
  void DeletePoint(int32_t index);
  void ClearPoints();
  void Append(const CPath* other);
  void CopyFrom(const CPath* other);
  void SetClosed(bool flag);
  void SetKind(int32_t kind);
  void SetPrecision(int32_t precision);
  void Shift(float dx, float dy);
  void Reverse();
  void Flip();
  void Mirror();
  void Rotate(float degrees);
  void Scale(float xscale, float yscale);

  int32_t GetCount() const { return static_cast<int32_t>(points_.size()); }
  int32_t GetKind() const { return kind_; }
  bool GetClosed() const { return closed_; }
  int32_t GetPrecision() const { return precision_; }
  float GetLength() const { return length_; }
  PathPoint GetPoint(int32_t index) const;  // {0, 0, 1} outside the points
  // The point at a position (clamped to 0..1) and its speed factor; (0, 0, 100) without points.
  void GetPosition(float position, float* x, float* y, float* speed) const;
  float GetSpeed(float position) const;

  int32_t ComputedCount() const { return static_cast<int32_t>(computed_.size()); }
  const PathComputedPoint& Computed(int32_t i) const { return computed_[static_cast<size_t>(i)]; }

  void Recompute();

 private:
  void Push(const PathPoint& p);
  void ComputeSmooth();
  void SmoothSegment(int32_t depth, PathPoint a, PathPoint b, PathPoint c);
  // Moves the control points by minus the centre of their bounding box and returns it.
  void Centre(float* cx, float* cy) const;

  std::vector<PathPoint> points_;
  std::vector<PathComputedPoint> computed_;
  int32_t kind_ = PATH_KIND_STRAIGHT;
  bool closed_ = true;
  int32_t precision_ = 4;
  float length_ = 0.0f;
};

float Path_GetX(const CPath* path, float position);
float Path_GetY(const CPath* path, float position);

// The table. An index is its slot; slots are never reused.
CPath* Path_Find(int32_t index);
bool Path_Exists(int32_t index);
int32_t Path_Add();
int32_t Path_Duplicate(int32_t index);
bool Path_Assign(int32_t target, int32_t source);
bool Path_Delete(int32_t index);
const char* Path_GetName(int32_t index);  // "<undefined>" for a missing path
int32_t Path_FindByName(const char* name);
int32_t Path_CountExisting();
int32_t Path_TableLength();
// Reads the PATH payload at payloadOffset of the image (offsets in it count from the image's
// start) into an empty table. False, with an empty table, when a record or name lies outside
// the chunk or the image.
bool Path_LoadChunk(const uint8_t* image, uint32_t imageSize, uint32_t payloadOffset, uint32_t payloadSize);
void Path_FreeAll();
void PathTable_Reset();
