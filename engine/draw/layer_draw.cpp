// The layer walk of the draw event: every visible layer from the greatest depth to the smallest,
// and on each its elements in list order drawn by kind.
#include <algorithm>
#include <cstring>

#include "engine/core/error.h"
#include "engine/core/instance_seam.h"
#include "engine/draw/draw_state.h"
#include "engine/draw/font_seams.h"
#include "engine/draw/room_draw.h"
#include "engine/gpu/device_texture.h"
#include "engine/gpu/matrix.h"
#include "engine/gpu/render_states.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/runner/instances/instance.h"
#include "engine/runner/objects/event_dispatch.h"
#include "engine/runner/objects/object_def.h"
#include "engine/runner/rooms/room.h"

namespace {

constexpr uint32_t kDrawableMask = INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DEACTIVATED | INSTANCE_FLAG_VISIBLE |
                                   INSTANCE_FLAG_DESTROY_PENDING;
constexpr uint32_t kLeftToSequence = INSTANCE_FLAG_SEQUENCE_TAKEN | INSTANCE_FLAG_DRAWN_BY_SEQUENCE;

const RoomDrawSpriteSeam* Sprites() { return g_RoomDrawSprites; }

bool SpriteExists(int32_t sprite) { return Sprites() && Sprites()->exists && Sprites()->exists(sprite); }

void DrawInstanceElement(CInstance* in) {
  if (!in || (in->flags & kDrawableMask) != INSTANCE_FLAG_VISIBLE) return;
  if ((in->flags & kLeftToSequence) == kLeftToSequence) return;
  if (!in->objectDef) return;
  if (Object_HasEvent(in->objectDef, 8, 0)) {
    if (Sprites() && Sprites()->setCurrentDrawInstance) Sprites()->setCurrentDrawInstance(in);
    Event_Perform(in, in, 8, 0);
    if (Sprites() && Sprites()->setCurrentDrawInstance) Sprites()->setCurrentDrawInstance(nullptr);
    return;
  }
  if (Sprites() && Sprites()->drawInstance && SpriteExists(in->spriteIndex))
    Sprites()->drawInstance(in, (in->flags & INSTANCE_FLAG_SIMPLE_DRAW) != 0);
}

// A tile (kind 7, or a record of kind 3) culled by its own corners, drawn at the layer offset.
void DrawTileRecord(const float cull[4], const DrawLayer& layer, const DrawTile& t) {
  if (!t.visible) return;
  const float x1 = t.x + static_cast<float>(t.width) * t.xScale;
  const float y1 = t.y + static_cast<float>(t.height) * t.yScale;
  if (!SpriteExists(t.sprite) || !Sprites()->drawPart) return;
  const bool meets = std::min(t.x, x1) <= cull[2] && std::min(t.y, y1) <= cull[3] && std::max(t.x, x1) >= cull[0] &&
                     std::max(t.y, y1) >= cull[1];
  if (!meets) return;
  Sprites()->drawPart(t.sprite, 0, static_cast<float>(t.left), static_cast<float>(t.top), static_cast<float>(t.width),
                      static_cast<float>(t.height), t.x + layer.xOffset, t.y + layer.yOffset, t.xScale, t.yScale,
                      t.blend, t.alpha);
}

void DrawParticleElement(const DrawElement& e) {
  const RoomDrawLayerSeam* s = g_RoomDrawLayers;
  const int32_t system = e.sprite.sprite;
  if (!s->particleSystemDraws || !s->drawParticleSystem || !s->particleSystemDraws(system)) return;
  Matrix4 saved;
  GR_GetMatrix(MATRIX_WORLD, &saved);
  Matrix4 scale, rotation, world;
  Matrix_Identity(&scale);
  scale.m[0] = e.sprite.xScale;
  scale.m[5] = e.sprite.yScale;
  Matrix_BuildRotationZ(&rotation, e.sprite.angle);
  Matrix_MultiplySafe(&world, scale, rotation);
  world.m[12] += e.sprite.x;
  world.m[13] += e.sprite.y;
  GR_SetMatrix(MATRIX_WORLD, world);
  s->drawParticleSystem(system, e.sprite.blend, e.sprite.alpha);
  GR_SetMatrix(MATRIX_WORLD, saved);
}

// The colour fill of a background without a sprite: the whole target, whatever the matrices.
void FillTarget(uint32_t blend, float alpha) {
  Matrix4 world, view, projection, identity;
  GR_GetMatrix(MATRIX_WORLD, &world);
  GR_GetMatrix(MATRIX_VIEW, &view);
  GR_GetMatrix(MATRIX_PROJECTION, &projection);
  Matrix_Identity(&identity);
  GR_SetMatrices(&identity, &identity, &identity);
  g_RenderStateManager.PushStates();
  g_RenderStateManager.SetRenderState(RS_CULLMODE, 0);
  g_RenderStateManager.SetRenderState(RS_FOGENABLE, 0);
  const float scaled = alpha * 255.0f;
  const int32_t a = scaled >= 256.0f ? 256 : scaled < 0.0f ? -1 : static_cast<int32_t>(scaled);
  const uint32_t word = (a >= 256 ? 0xFF000000u : a < 0 ? 0u : static_cast<uint32_t>(a) << 24) | (blend & 0xFFFFFF);
  const float pos[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
  const bool shaderBound = g_FontShaderSeam.current && g_FontShaderSeam.current() != -1;
  if (shaderBound && GR_D3D_WhiteTexture()) {
    const float uv[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    auto* v = static_cast<VertexPCT*>(VertexBuilder_AllocVerts(PR_TRIANGLESTRIP, GR_D3D_WhiteTexture(), VF_TEXTURED, 4));
    for (int32_t i = 0; v && i < 4; ++i) v[i] = {uv[i][0], uv[i][1], word, pos[i][0], pos[i][1], 1.0f};
  } else {
    auto* v = static_cast<VertexPC*>(VertexBuilder_AllocVerts(PR_TRIANGLESTRIP, nullptr, VF_POSITION_COLOUR, 4));
    for (int32_t i = 0; v && i < 4; ++i) v[i] = {pos[i][0], pos[i][1], 1.0f, word};
  }
  VertexBuilder_Flush();
  GR_SetMatrices(&world, &view, &projection);
  g_RenderStateManager.PopStates();
}

}  // namespace

void DrawBackgroundElement(const float cull[4], const DrawLayer& layer, const DrawElement& element) {
  const auto& b = element.background;
  if (!b.visible) return;
  if (SpriteExists(b.sprite)) {
    float xs = b.xScale, ys = b.yScale;
    int32_t w = 0, h = 0;
    CRoom* room = Room_Current();
    if (b.stretch && room && Sprites()->size && Sprites()->size(b.sprite, &w, &h) && w > 0 && h > 0) {
      xs = static_cast<float>(room->width) / static_cast<float>(w);
      ys = static_cast<float>(room->height) / static_cast<float>(h);
    }
    if (Sprites()->nineSliceEnabled && Sprites()->nineSliceEnabled(b.sprite))
      Error_Raise("Background can't draw sprites that have nine-slice drawing enabled\n");
    if (Sprites()->drawTiledAtOrigin)
      Sprites()->drawTiledAtOrigin(b.sprite, static_cast<int32_t>(b.imageIndex), layer.xOffset, layer.yOffset, xs, ys,
                                   b.htiled, b.vtiled, cull[0], cull[1], cull[2] - cull[0], cull[3] - cull[1], b.blend,
                                   b.alpha);
    return;
  }
  FillTarget(b.blend, b.alpha);
}

void DrawLayers(const float cull[4]) {
  CRoom* room = Room_Current();
  const RoomDrawLayerSeam* s = g_RoomDrawLayers;
  if (!room || !s || !s->lastLayer) return;
  DrawLayer layer;
  if (!s->lastLayer(room, &layer)) return;
  for (;;) {
    DrawLayer before;
    const bool hasBefore = s->layerBefore && s->layerBefore(room, layer, &before);
    if (layer.visible) {
      float forced = 0.0f;
      if (s->forcedDepth && s->forcedDepth(&forced)) g_DrawState.depth = forced;
      else GR_SetDrawDepth(static_cast<float>(layer.depth));
      if (layer.effect && s->callEffectHook) {
        const int32_t o = g_EventObject, t = g_EventType, n = g_EventNumber;
        g_EventObject = layer.id;
        g_EventType = 8;
        g_EventNumber = 0;
        s->callEffectHook(layer, "layer_begin");
        g_EventObject = o;
        g_EventType = t;
        g_EventNumber = n;
      }
      const int32_t shader = layer.shader;
      Layer_SetShader(shader);
      Layer_RunScript(layer.id, layer.beginScript, 8, 0);
      DrawElement e;
      bool more = RoomDraw_ReadLayer(room, &layer) && s->firstElement && s->firstElement(room, layer, &e);
      while (more) {
        DrawElement next;
        const bool hasNext = s->elementAfter && s->elementAfter(room, layer, e, &next);
        bool stop = false;
        switch (e.kind) {
          case 1: DrawBackgroundElement(cull, layer, e); break;
          case 2:
            if (e.instance && (e.instance->flags & INSTANCE_FLAG_DEACTIVATED)) stop = true;
            else DrawInstanceElement(e.instance);
            break;
          case 3: {
            const int32_t n = s->oldTileCount ? s->oldTileCount(e) : 0;
            DrawTile t;
            for (int32_t i = 0; i < n; ++i)
              if (s->oldTileAt && s->oldTileAt(e, i, &t)) DrawTileRecord(cull, layer, t);
            break;
          }
          case 4:
            if (SpriteExists(e.sprite.sprite) && Sprites()->draw)
              Sprites()->draw(e.sprite.sprite, e.sprite.imageIndex, e.sprite.x + layer.xOffset,
                              e.sprite.y + layer.yOffset, e.sprite.xScale, e.sprite.yScale, e.sprite.angle,
                              e.sprite.blend, e.sprite.alpha);
            break;
          case 5:
            if (s->drawTilemap) s->drawTilemap(cull, layer, e);
            break;
          case 6: DrawParticleElement(e); break;
          case 7: DrawTileRecord(cull, layer, e.tile); break;
          case 8:
            if (s->drawSequence) s->drawSequence(cull, layer, e);
            break;
          default: break;
        }
        if (stop) break;
        more = RoomDraw_NextElement(room, layer, e, hasNext, next, &e);
      }
      // A layer deleted meanwhile has no end script or effect left; its shader is reset.
      const bool stands = RoomDraw_ReadLayer(room, &layer);
      if (stands) Layer_RunScript(layer.id, layer.endScript, 8, 0);
      if (shader != -1 && g_FontShaderSeam.apply) g_FontShaderSeam.apply(-1);
      if (stands && layer.effect && s->callEffectHook) {
        const int32_t o = g_EventObject, t = g_EventType, n = g_EventNumber;
        g_EventObject = layer.id;
        g_EventType = 8;
        g_EventNumber = 0;
        s->callEffectHook(layer, "layer_end");
        g_EventObject = o;
        g_EventType = t;
        g_EventNumber = n;
      }
    }
    if (!RoomDraw_NextLayer(room, layer, hasBefore, before, &layer)) break;
  }
  VertexBuilder_Flush();
}
