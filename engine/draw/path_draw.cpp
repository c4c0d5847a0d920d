// Path drawing: one vertex every four pixels along the path.
#include "engine/draw/path_draw.h"

#include <cmath>

#include "engine/draw/draw_state.h"
#include "engine/gpu/device_texture.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/runner/paths/path.h"

namespace {

using V16 = VertexPC;

}  // namespace

void Path_Draw(const CPath* path, float x, float y, bool absolute) {
  if (!path) return;
  float sx, sy, speed;
  path->GetPosition(0.0f, &sx, &sy, &speed);
  const float ox = absolute ? x : x - sx;
  const float oy = absolute ? y : y - sy;
  const float steps = std::nearbyint(path->GetLength() / 4.0f);
  if (!(steps >= 1.0f)) return;
  int32_t n = steps >= static_cast<float>(PATH_DRAW_MAX_VERTICES) ? PATH_DRAW_MAX_VERTICES
                                                                   : static_cast<int32_t>(steps);
  if (path->GetClosed() && n < PATH_DRAW_MAX_VERTICES) ++n;
  const float step = 1.0f / static_cast<float>(n);  // the last vertex stops a step short of the end
  auto* v = static_cast<V16*>(VertexBuilder_AllocVerts(PR_LINESTRIP, GR_D3D_WhiteTexture(), VF_POSITION_COLOUR, n));
  if (!v) return;
  float t = 0.0f;
  for (int32_t i = 0; i < n; ++i) {
    float px, py;
    path->GetPosition(t, &px, &py, &speed);
    v[i] = {px + ox, py + oy, g_DrawState.depth, g_DrawState.colour};
    t += step;
  }
}
