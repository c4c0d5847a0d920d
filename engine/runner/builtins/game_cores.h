// What the instance, room, game and motion built-ins and the built-in variables ask of the
// subsystems beside them: the frame step's room index, layers, motion planning and the services behind the
// display, input and system variables. Each subsystem fills in its table as it arrives; a null
// table or entry means the service is absent, and a built-in that needs it raises
// "<name>: <service> is not available".
#pragma once
#include <cstdint>

struct RValue;
class KXObjectBase;
class CInstance;

// The current room's index, the remote debugger's message queue, the system timer, the views and
// layers.
struct GameServiceCores {
  int32_t (*currentRoomIndex)();  // the room being run; null: asked of the saved-game world
  bool (*restartFromDebugger)();  // a restart requested by the remote debugger is pending
  void (*debugMessage)(const char* text, int32_t kind);
  void (*setTimerResolution)(int32_t ms);
  int32_t (*timerResolution)();  // -1 when none is set
  void (*sleepUs)(int64_t us);  // null: the runtime's coarse sleep
  void (*flagViewChanged)();    // a view's area, port or angle was written
  // Creation on a layer: null for a layer id that names no layer (after a console line).
  CInstance* (*createOnLayer)(int32_t object, float x, float y, int32_t layer, KXObjectBase* init);
  CInstance* (*createOnNamedLayer)(int32_t object, float x, float y, const char* layer, KXObjectBase* init);
  // Release mode: the vertex writers with checks (true) or the fast ones.
  void (*selectVertexWriters)(bool validating);
};

// Motion planning, paths and instance-driven grid filling.
struct MotionPlanCores {
  bool (*linearStep)(CInstance* self, float x, float y, float step, int32_t target, bool checkAll);
  bool (*linearPath)(CInstance* self, int32_t path, float x, float y, float step, int32_t target, bool checkAll);
  void (*potentialSettings)(double maxRotation, double rotateStep, double ahead, bool onSpot);
  bool (*potentialStep)(CInstance* self, float x, float y, float step, int32_t target, bool checkAll);
  bool (*potentialPath)(CInstance* self, int32_t path, float x, float y, float step, float factor, int32_t target,
                        bool checkAll);
  int32_t (*gridCreate)(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellw, int32_t cellh);
  void (*gridDestroy)(int32_t grid);
  void (*gridClearAll)(int32_t grid);
  void (*gridClearCell)(int32_t grid, int32_t h, int32_t v);
  void (*gridClearRectangle)(int32_t grid, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  void (*gridAddCell)(int32_t grid, int32_t h, int32_t v);
  int32_t (*gridGetCell)(int32_t grid, int32_t h, int32_t v);
  void (*gridAddRectangle)(int32_t grid, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  void (*gridAddInstance)(int32_t grid, CInstance* instance, bool precise);
  bool (*gridPath)(int32_t grid, int32_t path, int32_t xs, int32_t ys, int32_t xg, int32_t yg, bool diagonal);
  void (*gridDraw)(int32_t grid);
  void (*gridToDsGrid)(int32_t grid, int32_t dsGrid);
};

// Built-in variables served by other subsystems (input, display, sprites, layers, audio, the
// system information, rollback sessions, physics bodies). read and write receive the variable's
// registry name; they answer the registry's success flag.
struct VariableServiceCores {
  bool (*read)(const char* name, KXObjectBase* self, int32_t index, RValue* out);
  bool (*write)(const char* name, KXObjectBase* self, int32_t index, const RValue* value);
};

extern const GameServiceCores* g_GameServiceCores;
extern const MotionPlanCores* g_MotionPlanCores;
// One table per group of variables.
enum VariableService : int32_t {
  VARIABLE_SERVICE_INPUT = 0,     // mouse, keyboard, cursor
  VARIABLE_SERVICE_DISPLAY = 1,   // display_aa, fps_real, view_current, application_surface, fonts
  VARIABLE_SERVICE_SPRITES = 2,   // sprite sizes and origins, background resource sizes
  VARIABLE_SERVICE_LAYERS = 3,    // layer, sequences
  VARIABLE_SERVICE_AUDIO = 4,     // audio_bus_main
  VARIABLE_SERVICE_SYSTEM = 5,    // os_*, browser_*
  VARIABLE_SERVICE_ROLLBACK = 6,  // rollback_*
  VARIABLE_SERVICE_PHYSICS = 7,   // phy_* on instances with a body
  VARIABLE_SERVICE_COUNT = 8,
};
extern const VariableServiceCores* g_VariableServices[VARIABLE_SERVICE_COUNT];

// Raises "<what>: <service> is not available"; the built-ins' answer for a missing core.
void GameCores_Missing(const char* what, const char* service);
