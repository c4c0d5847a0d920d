// Following a path: starting one on an instance and advancing along it once per step.
#include <cmath>

#include "engine/runner/instances/instance.h"
#include "engine/runner/paths/path.h"

namespace {

constexpr float kPi = 3.1415927f;

float Clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

const CPath* UsablePath(int32_t index) {
  const CPath* path = Path_Find(index);
  return path && path->GetLength() > 0.0f ? path : nullptr;
}

}  // namespace

void CInstance::StartPath(int32_t path, float pathSpeed, float scale, float orientation, bool relative,
                          int32_t endAction) {
  CPathAndTimeline* r = Record();
  r->pathIndex = path;
  if (path < 0) return;
  const CPath* p = UsablePath(path);
  if (!p) {
    r->pathIndex = -1;
    return;
  }
  r->pathSpeed = pathSpeed;
  r->pathPosition = pathSpeed >= 0.0f ? 0.0f : 1.0f;
  r->pathPositionPrevious = r->pathPosition;
  r->pathScale = scale;
  if (scale < 0.0f) {
    r->pathIndex = -1;
    return;
  }
  r->pathOrientation = orientation;
  r->pathEndAction = endAction;
  if (relative) {
    r->pathXStart = x;
    r->pathYStart = y;
  } else {
    const float t = pathSpeed >= 0.0f ? 0.0f : 1.0f;
    SetPosition(Path_GetX(p, t), Path_GetY(p, t));
    r->pathXStart = Path_GetX(p, 0.0f);
    r->pathYStart = Path_GetY(p, 0.0f);
  }
}

bool CInstance::AdvanceOnPath() {
  CPathAndTimeline* r = pathTimeline;
  if (!r) return false;
  const CPath* path = UsablePath(r->pathIndex);
  if (!path) return false;
  const float theta = r->pathOrientation * kPi / 180.0f;
  const float c = std::cos(theta), s = std::sin(theta);
  const float scale = r->pathScale;
  float px, py, k;
  path->GetPosition(r->pathPosition, &px, &py, &k);
  // A path scaled to nothing has no length to cover: the follower stays where it is on it.
  const float step = scale != 0.0f ? (k / (scale * 100.0f)) * r->pathSpeed / path->GetLength() : 0.0f;
  const float p = r->pathPosition + step;
  float position = Clamp01(p);
  bool reached = false;
  if (p >= 1.0f || p <= 0.0f) {
    reached = r->pathSpeed != 0.0f;
    const bool atStart = p < 0.0f || (p == 0.0f && r->pathSpeed < 0.0f);
    const bool atEnd = p > 1.0f || (p == 1.0f && r->pathSpeed > 0.0f);
    if (atStart || atEnd) {
      switch (r->pathEndAction) {
        case PATH_END_STOP:
          position = atStart ? 0.0f : 1.0f;
          r->pathIndex = -1;
          break;
        case PATH_END_RESTART:
          position = atStart ? p + 1.0f : p - 1.0f;
          break;
        case PATH_END_CONTINUE: {
          const float dx = Path_GetX(path, 1.0f) - Path_GetX(path, 0.0f);
          const float dy = Path_GetY(path, 1.0f) - Path_GetY(path, 0.0f);
          const float ox = scale * (c * dx + s * dy), oy = scale * (c * dy - s * dx);
          r->pathXStart += atStart ? -ox : ox;
          r->pathYStart += atStart ? -oy : oy;
          position = atStart ? p + 1.0f : p - 1.0f;
          break;
        }
        case PATH_END_REVERSE:
          position = atStart ? -p : 2.0f - p;
          r->pathSpeed = atStart ? std::fabs(r->pathSpeed) : -std::fabs(r->pathSpeed);
          break;
        default:
          position = 1.0f;
          r->pathIndex = -1;
          break;
      }
    }
  }
  r->pathPosition = Clamp01(position);  // a step longer than the path cannot leave 0..1
  path->GetPosition(r->pathPosition, &px, &py, &k);
  const float dx = px - Path_GetX(path, 0.0f), dy = py - Path_GetY(path, 0.0f);
  const float nx = r->pathXStart + scale * (c * dx + s * dy);
  const float ny = r->pathYStart + scale * (c * dy - s * dx);
  if (nx - x != hspeed) {
    hspeed = nx - x;
    Instance_UpdateSpeedDirection(this);
  }
  if (ny - y != vspeed) {
    vspeed = ny - y;
    Instance_UpdateSpeedDirection(this);
  }
  if (speed != 0.0f) {  // the direction of the path movement stays, the speed reads 0
    speed = 0.0f;
    Instance_UpdateHVSpeed(this);
  }
  SetPosition(nx, ny);
  return reached;
}
