// The room draw pass: once per frame the whole picture of the current room (the application
// surface, the views, the layers for every draw event, the GUI events and the cursor), the draw
// event passes over the room's layers, legacy view following, the GUI-space matrices, the render
// size at room start and the drawing depth's clamp. Main thread only.
//
// Layers live above this library: the walk reads them through RoomDrawLayerSeam, and draws
// sprites through RoomDrawSpriteSeam, both filled by the sprites layer. Cameras reach the pass
// through RoomDrawCameraSeam; without it views use the plain view area in every data format.
#pragma once
#include <cstdint>

#include "engine/gpu/matrix.h"

class CInstance;
class CRoom;
struct RValue;

// --- Module state --------------------------------------------------------------------------------

struct RoomDrawState {
  bool appSurfaceWasEnabled = true;
  int32_t restoreWidth = -1, restoreHeight = -1;
  float portScaleX = 1.0f, portScaleY = 1.0f;
  float cull[4] = {0, 0, 0, 0};  // left, top, right, bottom
  int64_t viewSurfaceTexture = -1;  // the view's own target while it draws into one, else -1
  bool drawingGUI = false;
  Matrix4 guiInverse{};
  int64_t clearPresentMicros = 0;
  CInstance* layerScriptInstance = nullptr;
};
extern RoomDrawState g_RoomDraw;

// --- Seams -----------------------------------------------------------------------------------------

// What the walk reads of one layer; handle is the layer's own record.
struct DrawLayer {
  void* handle = nullptr;
  int32_t id = -1;
  int32_t depth = 0;
  float xOffset = 0.0f, yOffset = 0.0f;
  bool visible = false;
  const RValue* beginScript = nullptr;
  const RValue* endScript = nullptr;
  const RValue* effect = nullptr;  // null: the layer has no effect
  int32_t shader = -1;
};

// A tile of kind 7 or a record of an old tile layer (kind 3).
struct DrawTile {
  bool visible = false;
  int32_t sprite = -1;
  float x = 0.0f, y = 0.0f;
  int32_t left = 0, top = 0, width = 0, height = 0;
  float xScale = 1.0f, yScale = 1.0f;
  uint32_t blend = 0xFFFFFF;
  float alpha = 1.0f;
};

// What the walk reads of one element (kind numbers of the layer system: 1 background ..
// 8 sequence); only the fields of its kind are filled.
struct DrawElement {
  void* handle = nullptr;
  int32_t id = -1;
  int32_t kind = 0;
  CInstance* instance = nullptr;  // kind 2; null when the instance is not there
  // Kind 1.
  struct {
    bool visible;
    int32_t sprite;
    bool htiled, vtiled, stretch;
    float xScale, yScale;
    uint32_t blend;
    float alpha, imageIndex;
  } background{};
  // Kind 4, and kind 6 (sprite = the particle system).
  struct {
    int32_t sprite;
    float imageIndex, xScale, yScale, angle;
    uint32_t blend;
    float alpha, x, y;
  } sprite{};
  DrawTile tile;  // kind 7
};

struct RoomDrawLayerSeam {
  // The layer of greatest depth (the last of the room's list) and the one drawn after a layer
  // (the one before it in the list); false at the end. Both answer from the list as it is now.
  bool (*lastLayer)(CRoom* room, DrawLayer* out);
  bool (*layerBefore)(CRoom* room, const DrawLayer& layer, DrawLayer* out);
  // The layer as it is now, read again through its id: false when it is gone. The walk reads
  // every layer and element it kept across a script or an event again this way, so a record
  // freed meanwhile is never followed.
  bool (*readLayer)(CRoom* room, const DrawLayer& layer, DrawLayer* out);
  bool (*findLayer)(CRoom* room, int32_t layerId, DrawLayer* out);
  // The first element, and the element after one; false at the end.
  bool (*firstElement)(CRoom* room, const DrawLayer& layer, DrawElement* out);
  bool (*elementAfter)(CRoom* room, const DrawLayer& layer, const DrawElement& element, DrawElement* out);
  // The element read again through its id: false when it is gone or on another layer now.
  bool (*readElement)(CRoom* room, const DrawLayer& layer, const DrawElement& element, DrawElement* out);
  // Records of an old tile layer (kind 3), each bounded by its block's size.
  int32_t (*oldTileCount)(const DrawElement& element);
  bool (*oldTileAt)(const DrawElement& element, int32_t index, DrawTile* out);
  // Kind 5 (tilemaps) and kind 6 (particle systems: false when the system is gone or does
  // not draw by itself); null entries skip the kind.
  void (*drawTilemap)(const float cull[4], const DrawLayer& layer, const DrawElement& element);
  bool (*particleSystemDraws)(int32_t system);
  void (*drawParticleSystem)(int32_t system, uint32_t blend, float alpha);
  // The effect hooks "layer_begin" and "layer_end"; null: layers have no effects yet.
  void (*callEffectHook)(const DrawLayer& layer, const char* name);
  // Layer depth forcing: true with the forced depth.
  bool (*forcedDepth)(float* depth);
  // Kind 8: a sequence element with its tracks; null skips the kind.
  void (*drawSequence)(const float cull[4], const DrawLayer& layer, const DrawElement& element);
};
extern const RoomDrawLayerSeam* g_RoomDrawLayers;

struct RoomDrawSpriteSeam {
  bool (*exists)(int32_t sprite);
  bool (*size)(int32_t sprite, int32_t* width, int32_t* height);
  bool (*nineSliceEnabled)(int32_t sprite);
  // Tiled over the area with the sprite's origin taken as (0, 0) for the draw.
  void (*drawTiledAtOrigin)(int32_t sprite, int32_t frame, float x, float y, float xscale, float yscale,
                            bool htiled, bool vtiled, float left, float top, float width, float height,
                            uint32_t colour, float alpha);
  void (*drawPart)(int32_t sprite, int32_t frame, float left, float top, float width, float height, float x,
                   float y, float xscale, float yscale, uint32_t colour, float alpha);
  void (*draw)(int32_t sprite, float frame, float x, float y, float xscale, float yscale, float angle,
               uint32_t colour, float alpha);
  // The instance's own sprite (its simple form when simple); false when it has no sprite.
  bool (*drawInstance)(CInstance* instance, bool simple);
  // The instance whose draw event runs (null after it).
  void (*setCurrentDrawInstance)(CInstance* instance);
};
extern const RoomDrawSpriteSeam* g_RoomDrawSprites;

// Cameras of version-2 data. With this seam null, views draw through their own view area.
struct RoomDrawCameraSeam {
  bool (*exists)(int32_t camera);
  void (*update)(int32_t camera);
  void (*setActive)(int32_t camera);  // -1: no camera active
  void (*runBeginScript)(int32_t camera);
  void (*runEndScript)(int32_t camera);
  void (*apply)(int32_t camera);
  void (*setDefaultViewArea)(float x, float y, float w, float h, float angle);
};
extern const RoomDrawCameraSeam* g_RoomDrawCameras;

// Window geometry the pass asks of the window code; null entries fall back to the display.
struct RoomDrawWindowSeam {
  int32_t (*clientWidth)();
  int32_t (*clientHeight)();
  // The application surface's rectangle in the window: left, top, right, bottom.
  void (*appSurfaceRect)(float out[4]);
  void (*registerView)(int32_t index, const float port[4], const float view[4], float angle, int32_t surface,
                       int32_t camera);
  void (*unregisterView)(int32_t index);
  // The mouse in window pixels.
  void (*mousePosition)(float* x, float* y);
};
extern const RoomDrawWindowSeam* g_RoomDrawWindow;

// --- Operations ------------------------------------------------------------------------------------

void DrawRoom();
void DrawTheRoom(const float cull[4]);
void DrawEventPass(const float cull[4], int32_t type, int32_t subtype);
bool DrawEventPassWithClear(const float cull[4], int32_t type, int32_t subtype, bool clearFirst);
// The draw event (8, 0) over every visible layer with the elements' own drawing.
void DrawLayers(const float cull[4]);
void DrawBackgroundElement(const float cull[4], const DrawLayer& layer, const DrawElement& element);
void Layer_RunScript(int32_t layerId, const RValue* script, int32_t type, int32_t subtype);
void Layer_SetShader(int32_t shader);
void UpdateViews();
void DrawApplicationSurface(int32_t surface, float x, float y, float width, float height, bool keepAspect,
                            bool resetStates);
void GR_BuildGUIMatrices(Matrix4* view, Matrix4* inverse, float* xs, float* ys, float* xo, float* yo);
void GR_ApplyGUIView();
void GR_RestoreGUIView();
void GR_SetRenderSizeForRoom();
float GR_ClampDepth(float depth);

// The picture rectangle DrawApplicationSurface gives a surface of sw x sh in a box of W x H:
// x offset, y offset, and the width and height handed to the stretched draw.
void RoomDraw_FitSurface(float sw, float sh, bool keepAspect, float W, float H, float out[4]);
// Legacy view following of one axis: the view's new position.
float RoomDraw_FollowAxis(float position, float view, float size, float border, float speed, float roomSize,
                          bool hasRoom);

// The walk's steps over the seam: a layer read again (false: gone), and where the walk goes
// on after a layer or an element whose scripts or events ran. `before` and `next` were read
// before they ran; when they are gone the walk goes on from the current record if it still
// stands, else it ends.
bool RoomDraw_ReadLayer(CRoom* room, DrawLayer* layer);
bool RoomDraw_NextLayer(CRoom* room, const DrawLayer& current, bool hadBefore, const DrawLayer& before,
                        DrawLayer* out);
bool RoomDraw_NextElement(CRoom* room, const DrawLayer& layer, const DrawElement& current, bool hadNext,
                          const DrawElement& next, DrawElement* out);

// Fills the surface stack's GUI hooks; puts everything back for a new run (releasing the
// layer-script instance to the collector when asked: at the end of a game).
void RoomDraw_InstallSurfaceHooks();
void RoomDraw_Reset(bool releaseInstance);
