// The camera and view built-ins: arguments read and checked here, the work done by the cameras
// and the current room's view records.
#include "engine/draw/camera_builtins.h"

#include <cmath>
#include <cstdint>

#include "engine/core/args.h"
#include "engine/core/array.h"
#include "engine/core/builtins.h"
#include "engine/core/error.h"
#include "engine/core/operators.h"
#include "engine/core/rvalue.h"
#include "engine/draw/camera.h"
#include "engine/lib/array_support.h"
#include "engine/runner/datafile/data_file.h"
#include "engine/runner/rooms/room.h"

namespace {

#define CAM_FN(name) \
  void name([[maybe_unused]] RValue& result, KXObjectBase*, KXObjectBase*, [[maybe_unused]] int argc, \
            [[maybe_unused]] RValue* args)

constexpr uint64_t kRefPayload = 0x7FF8000000000000ull;

void SetNumber(RValue& result, double v) {
  RValueFree(&result);
  RValueFromReal(&result, v);
}

float F(const RValue* args, int n) { return static_cast<float>(Arg_GetReal(args, n)); }

// The camera of the first argument after the count check; null (the default result set) when the
// count is wrong or the id names no camera.
CCamera* CameraArg(RValue& result, int argc, const RValue* args, int expected, const char* name) {
  SetNumber(result, -1);
  if (argc != expected) {
    Error_Raise("%s() - wrong number of arguments", name);
    return nullptr;
  }
  return g_CameraManager.GetCamera(Arg_GetInt32(args, 0));
}

CAM_FN(CameraCreate) {
  SetNumber(result, -1);
  if (argc != 0) return Error_Raise("camera_create() - doesn't take any arguments");
  SetNumber(result, g_CameraManager.CreateCamera()->GetID());
}

CAM_FN(CameraCreateView) {
  SetNumber(result, -1);
  if (argc < 4) return Error_Raise("camera_create_view() - must have at least 4 arguments");
  CCamera* c = g_CameraManager.CreateCamera();
  c->SetViewX(F(args, 0));
  c->SetViewY(F(args, 1));
  c->SetViewWidth(F(args, 2));
  c->SetViewHeight(F(args, 3));
  c->SetViewAngle(argc > 4 ? F(args, 4) : 0.0f);
  c->SetTarget(argc > 5 ? Arg_GetInt32(args, 5) : -1);
  c->SetSpeedX(argc > 6 ? F(args, 6) : -1.0f);
  c->SetSpeedY(argc > 7 ? F(args, 7) : -1.0f);
  c->SetBorderX(argc > 8 ? F(args, 8) : 0.0f);
  c->SetBorderY(argc > 9 ? F(args, 9) : 0.0f);
  c->BuildOrthoMatrices(c->GetViewX() + c->GetViewWidth() / 2.0f, c->GetViewY() + c->GetViewHeight() / 2.0f);
  SetNumber(result, c->GetID());
}

CAM_FN(CameraDestroy) {
  if (CCamera* c = CameraArg(result, argc, args, 1, "camera_destroy")) g_CameraManager.DestroyCamera(c->GetID());
}

CAM_FN(CameraApply) {
  if (CCamera* c = CameraArg(result, argc, args, 1, "camera_apply")) c->ApplyMatrices();
}

CAM_FN(CameraGetActive) {
  const CCamera* c = g_CameraManager.GetActive();
  SetNumber(result, c ? c->GetID() : -1);
}

CAM_FN(CameraGetDefault) {
  SetNumber(result, g_CameraManager.GetCamera(g_DefaultCameraId) ? g_DefaultCameraId : -1);
}

CAM_FN(CameraSetDefault) {
  if (argc < 1) return;
  const int32_t id = Arg_GetInt32(args, 0);
  if (g_CameraManager.GetCamera(id)) g_DefaultCameraId = id;
}

// A matrix from an array of exactly 16 numbers; false after the report.
bool MatrixArg(int argc, const RValue* args, Matrix4* out, const char* missing, const char* length) {
  const RValue* v = argc > 1 ? &args[1] : nullptr;
  if (!v || RValueKindOf(v) != RVK_ARRAY || !v->pArray) {
    Error_Raise("%s", missing);
    return false;
  }
  const RefDynamicArrayOfRValue* a = v->pArray;
  if (a->length != 16) {
    Error_Raise("%s", length);
    return false;
  }
  for (int i = 0; i < 16; ++i) out->m[i] = static_cast<float>(RValueAsReal(&a->items[i]));
  return true;
}

CAM_FN(CameraSetViewMat) {
  CCamera* c = CameraArg(result, argc, args, 2, "camera_set_view_mat");
  Matrix4 m;
  if (!c || !MatrixArg(argc, args, &m, "camera_set_view_mat() - array invalid (has it been created properly?)",
                       "camera_set_view_mat() - must be 16 entries in array"))
    return;
  if (c->IsDirty()) c->RebuildMatrices();  // a pending rectangle change must not overwrite it later
  c->SetViewMatrix(m);
}

CAM_FN(CameraSetProjMat) {
  CCamera* c = CameraArg(result, argc, args, 2, "camera_set_proj_mat");
  Matrix4 m;
  if (!c || !MatrixArg(argc, args, &m, "camera_set_proj_mat() - array invalid (has it been created properly?)",
                       "camera_set_proj_mat() - must be 16 entries in array"))
    return;
  if (c->IsDirty()) c->RebuildMatrices();
  c->SetProjMatrix(m);
}

CAM_FN(CameraSetUpdateScript) {
  if (CCamera* c = CameraArg(result, argc, args, 2, "camera_set_update_script")) c->SetUpdateScript(args[1]);
}
CAM_FN(CameraSetBeginScript) {
  if (CCamera* c = CameraArg(result, argc, args, 2, "camera_set_begin_script")) c->SetBeginScript(args[1]);
}
CAM_FN(CameraSetEndScript) {
  if (CCamera* c = CameraArg(result, argc, args, 2, "camera_set_end_script")) c->SetEndScript(args[1]);
}

CAM_FN(CameraSetViewPos) {
  if (CCamera* c = CameraArg(result, argc, args, 3, "camera_set_view_pos")) {
    c->SetViewX(F(args, 1));
    c->SetViewY(F(args, 2));
  }
}
CAM_FN(CameraSetViewSize) {
  if (CCamera* c = CameraArg(result, argc, args, 3, "camera_set_view_size")) {
    c->SetViewWidth(F(args, 1));
    c->SetViewHeight(F(args, 2));
  }
}
CAM_FN(CameraSetViewSpeed) {
  if (CCamera* c = CameraArg(result, argc, args, 3, "camera_set_view_speed")) {
    c->SetSpeedX(F(args, 1));
    c->SetSpeedY(F(args, 2));
  }
}
CAM_FN(CameraSetViewBorder) {
  if (CCamera* c = CameraArg(result, argc, args, 3, "camera_set_view_border")) {
    c->SetBorderX(F(args, 1));
    c->SetBorderY(F(args, 2));
  }
}
CAM_FN(CameraSetViewAngle) {
  if (CCamera* c = CameraArg(result, argc, args, 2, "camera_set_view_angle")) c->SetViewAngle(F(args, 1));
}
CAM_FN(CameraSetViewTarget) {
  if (CCamera* c = CameraArg(result, argc, args, 2, "camera_set_view_target")) c->SetTarget(Arg_GetInt32(args, 1));
}

void ResultMatrix(RValue& result, const Matrix4& m) {
  RefDynamicArrayOfRValue* a = array_support::NewResultArray(result);
  if (!Array_SetLength(a, 16)) return;
  for (int32_t i = 0; i < 16; ++i) RValueFromReal(&a->items[i], m.m[i]);
}

CAM_FN(CameraGetViewMat) {
  CCamera* c = CameraArg(result, argc, args, 1, "camera_get_view_mat");
  if (!c) return;
  if (c->IsDirty()) c->RebuildMatrices();
  ResultMatrix(result, c->GetViewMatrix());
}

CAM_FN(CameraGetProjMat) {
  CCamera* c = CameraArg(result, argc, args, 1, "camera_get_proj_mat");
  if (!c) return;
  if (c->IsDirty()) c->RebuildMatrices();
  Matrix4 m = c->GetProjMatrix();
  // As applying it would use it: flipped to the engine's y-down room coordinates.
  if (g_GpuView.projectionYSign != -1)
    for (int r = 0; r < 4; ++r) m.m[4 * r + 1] = -m.m[4 * r + 1];
  ResultMatrix(result, m);
}

void ScriptResult(RValue& result, const RValue& script) {
  RValueFree(&result);
  result.flags = 0;
  result.kind = RVK_UNDEFINED;
  RValueAssign(&result, &script);
}

CAM_FN(CameraGetUpdateScript) {
  if (CCamera* c = CameraArg(result, argc, args, 1, "camera_get_update_script")) ScriptResult(result, c->GetUpdateScript());
}
CAM_FN(CameraGetBeginScript) {
  if (CCamera* c = CameraArg(result, argc, args, 1, "camera_get_begin_script")) ScriptResult(result, c->GetBeginScript());
}
CAM_FN(CameraGetEndScript) {
  if (CCamera* c = CameraArg(result, argc, args, 1, "camera_get_end_script")) ScriptResult(result, c->GetEndScript());
}

#define CAMERA_GETTER(fn, name, expr)                              \
  CAM_FN(fn) {                                                     \
    if (CCamera* c = CameraArg(result, argc, args, 1, name)) SetNumber(result, c->expr); \
  }
CAMERA_GETTER(CameraGetViewX, "camera_get_view_x", GetViewX())
CAMERA_GETTER(CameraGetViewY, "camera_get_view_y", GetViewY())
CAMERA_GETTER(CameraGetViewWidth, "camera_get_view_width", GetViewWidth())
CAMERA_GETTER(CameraGetViewHeight, "camera_get_view_height", GetViewHeight())
CAMERA_GETTER(CameraGetViewSpeedX, "camera_get_view_speed_x", GetSpeedX())
CAMERA_GETTER(CameraGetViewSpeedY, "camera_get_view_speed_y", GetSpeedY())
CAMERA_GETTER(CameraGetViewBorderX, "camera_get_view_border_x", GetBorderX())
CAMERA_GETTER(CameraGetViewBorderY, "camera_get_view_border_y", GetBorderY())
CAMERA_GETTER(CameraGetViewAngle, "camera_get_view_angle", GetViewAngle())

CAM_FN(CameraGetViewTarget) {
  CCamera* c = CameraArg(result, argc, args, 1, "camera_get_view_target");
  if (!c) return;
  const int32_t target = c->GetTarget();
  if (target < 0) return SetNumber(result, target);
  RValueFree(&result);
  result.v64 = static_cast<int64_t>(kRefPayload | static_cast<uint64_t>(static_cast<int64_t>(target)));
  result.flags = 0;
  result.kind = RVK_REF;
}

// ---- views of the current room: an index outside 0..7 addresses view 0 ----

RoomView* ViewArg(int argc, const RValue* args) {
  CRoom* room = Room_Current();
  if (!room || !room->views) return nullptr;
  int32_t i = argc > 0 ? Arg_GetInt32(args, 0) : 0;
  if (i < 0 || i >= ROOM_VIEW_COUNT) i = 0;
  return &room->views[i];
}

// The value rounded to the nearest integer, ties to even.
int32_t RoundedArg(int argc, const RValue* args) {
  if (argc < 2) return 0;
  const double v = std::nearbyint(Arg_GetReal(args, 1));
  if (!(v > -2147483648.0)) return INT32_MIN;
  if (v > 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(v);
}

CAM_FN(ViewGetCamera) {
  const RoomView* v = ViewArg(argc, args);
  SetNumber(result, v ? v->cameraId : 0);
}
CAM_FN(ViewGetVisible) {
  const RoomView* v = ViewArg(argc, args);
  SetNumber(result, v ? (v->visible ? 1 : 0) : -1);
}
#define VIEW_GETTER(fn, field)                  \
  CAM_FN(fn) {                                  \
    const RoomView* v = ViewArg(argc, args);    \
    SetNumber(result, v ? v->field : -1);       \
  }
VIEW_GETTER(ViewGetXPort, portX)
VIEW_GETTER(ViewGetYPort, portY)
VIEW_GETTER(ViewGetWPort, portWidth)
VIEW_GETTER(ViewGetHPort, portHeight)
VIEW_GETTER(ViewGetSurfaceId, surface)

#define VIEW_SETTER(fn, field)                              \
  CAM_FN(fn) {                                              \
    if (RoomView* v = ViewArg(argc, args)) v->field = RoundedArg(argc, args); \
  }
VIEW_SETTER(ViewSetCamera, cameraId)
VIEW_SETTER(ViewSetXPort, portX)
VIEW_SETTER(ViewSetYPort, portY)
VIEW_SETTER(ViewSetWPort, portWidth)
VIEW_SETTER(ViewSetHPort, portHeight)
VIEW_SETTER(ViewSetSurfaceId, surface)
CAM_FN(ViewSetVisible) {
  if (RoomView* v = ViewArg(argc, args)) v->visible = RoundedArg(argc, args) > 0;
}

}  // namespace

void CameraBuiltins_Register() {
  if (!Data_NewFormat()) return;  // older data draws views without cameras
  Function_Add("camera_create", CameraCreate, 0);
  Function_Add("camera_create_view", CameraCreateView, 4);
  Function_Add("camera_destroy", CameraDestroy, 1);
  Function_Add("camera_apply", CameraApply, 1);
  Function_Add("camera_get_active", CameraGetActive, 0);
  Function_Add("camera_get_default", CameraGetDefault, 0);
  Function_Add("camera_set_default", CameraSetDefault, 1);
  Function_Add("camera_set_view_mat", CameraSetViewMat, 2);
  Function_Add("camera_set_proj_mat", CameraSetProjMat, 2);
  Function_Add("camera_set_update_script", CameraSetUpdateScript, 2);
  Function_Add("camera_set_begin_script", CameraSetBeginScript, 2);
  Function_Add("camera_set_end_script", CameraSetEndScript, 2);
  Function_Add("camera_set_view_pos", CameraSetViewPos, 3);
  Function_Add("camera_set_view_size", CameraSetViewSize, 3);
  Function_Add("camera_set_view_speed", CameraSetViewSpeed, 3);
  Function_Add("camera_set_view_border", CameraSetViewBorder, 3);
  Function_Add("camera_set_view_angle", CameraSetViewAngle, 2);
  Function_Add("camera_set_view_target", CameraSetViewTarget, 2);
  Function_Add("camera_get_view_mat", CameraGetViewMat, 1);
  Function_Add("camera_get_proj_mat", CameraGetProjMat, 1);
  Function_Add("camera_get_update_script", CameraGetUpdateScript, 1);
  Function_Add("camera_get_begin_script", CameraGetBeginScript, 1);
  Function_Add("camera_get_end_script", CameraGetEndScript, 1);
  Function_Add("camera_get_view_x", CameraGetViewX, 1);
  Function_Add("camera_get_view_y", CameraGetViewY, 1);
  Function_Add("camera_get_view_width", CameraGetViewWidth, 1);
  Function_Add("camera_get_view_height", CameraGetViewHeight, 1);
  Function_Add("camera_get_view_speed_x", CameraGetViewSpeedX, 1);
  Function_Add("camera_get_view_speed_y", CameraGetViewSpeedY, 1);
  Function_Add("camera_get_view_border_x", CameraGetViewBorderX, 1);
  Function_Add("camera_get_view_border_y", CameraGetViewBorderY, 1);
  Function_Add("camera_get_view_angle", CameraGetViewAngle, 1);
  Function_Add("camera_get_view_target", CameraGetViewTarget, 1);
  Function_Add("view_get_camera", ViewGetCamera, 1);
  Function_Add("view_get_visible", ViewGetVisible, 1);
  Function_Add("view_get_xport", ViewGetXPort, 1);
  Function_Add("view_get_yport", ViewGetYPort, 1);
  Function_Add("view_get_wport", ViewGetWPort, 1);
  Function_Add("view_get_hport", ViewGetHPort, 1);
  Function_Add("view_get_surface_id", ViewGetSurfaceId, 1);
  Function_Add("view_set_camera", ViewSetCamera, 2);
  Function_Add("view_set_visible", ViewSetVisible, 2);
  Function_Add("view_set_xport", ViewSetXPort, 2);
  Function_Add("view_set_yport", ViewSetYPort, 2);
  Function_Add("view_set_wport", ViewSetWPort, 2);
  Function_Add("view_set_hport", ViewSetHPort, 2);
  Function_Add("view_set_surface_id", ViewSetSurfaceId, 2);
}
