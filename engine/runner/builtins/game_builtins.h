// The instance, collision, room, game, motion and geometry built-ins, and the entry points
// compiled code calls directly.
#pragma once
#include <cstdint>

#include "engine/core/tsl_function.h"

class CInstance;

// Enters the hundred built-ins into the built-in table in their fixed order.
void RegisterGameFunctions();

// Direct entry points with the meaning of the built-ins of the same name.
void Instance_DestroyFromArgs(KXObjectBase* self, KXObjectBase* other, int argc, RValue* args);
int32_t Instance_Exists(KXObjectBase* self, KXObjectBase* other, int32_t target);  // a count
bool Instance_PositionMeeting(KXObjectBase* self, KXObjectBase* other, float x, float y, int32_t target);
void Game_EndFromArgs(int argc, RValue* args);

// Room flow: set the new-room code (the change happens after the frame).
void Room_Goto(int32_t room);
void Room_GotoNext();
void Room_GotoPrevious();
void Game_RequestRestart();
// The current room's index (-1 without one) and the first or last room of the order (-1 when
// the order is empty).
int32_t Room_CurrentIndex();
int32_t RoomOrder_End(bool last);
// Runs the game-end code once and sets the new-room code to end the game.
void Game_End();
// Forgets a game end in progress and lets the game-end code run again (a new run).
void Game_ResetEnd();

// The instance self is, or null for a struct or nothing.
CInstance* Builtin_SelfInstance(KXObjectBase* self);
// An instance reference to id (kind ref).
void Builtin_SetInstanceRef(RValue* out, int32_t id);

// The built-ins (also called by tests through the table).
#define VN_GAME_BUILTIN(name) void name(RValue& result, KXObjectBase* self, KXObjectBase* other, int argc, RValue* args)
VN_GAME_BUILTIN(F_MoveRandom);
VN_GAME_BUILTIN(F_PlaceFree);
VN_GAME_BUILTIN(F_PlaceEmpty);
VN_GAME_BUILTIN(F_PlaceMeeting);
VN_GAME_BUILTIN(F_PlaceSnapped);
VN_GAME_BUILTIN(F_MoveSnap);
VN_GAME_BUILTIN(F_MoveTowardsPoint);
VN_GAME_BUILTIN(F_MoveContactSolid);
VN_GAME_BUILTIN(F_MoveContactAll);
VN_GAME_BUILTIN(F_MoveOutsideSolid);
VN_GAME_BUILTIN(F_MoveOutsideAll);
VN_GAME_BUILTIN(F_MoveAndCollide);
VN_GAME_BUILTIN(F_MoveBounceSolid);
VN_GAME_BUILTIN(F_MoveBounceAll);
VN_GAME_BUILTIN(F_MoveWrap);
VN_GAME_BUILTIN(F_MotionSet);
VN_GAME_BUILTIN(F_MotionAdd);
VN_GAME_BUILTIN(F_DistanceToPoint);
VN_GAME_BUILTIN(F_DistanceToObject);
VN_GAME_BUILTIN(F_PathStart);
VN_GAME_BUILTIN(F_PathEnd);
VN_GAME_BUILTIN(F_MpLinearStep);
VN_GAME_BUILTIN(F_MpLinearPath);
VN_GAME_BUILTIN(F_MpLinearStepObject);
VN_GAME_BUILTIN(F_MpLinearPathObject);
VN_GAME_BUILTIN(F_MpPotentialSettings);
VN_GAME_BUILTIN(F_MpPotentialStep);
VN_GAME_BUILTIN(F_MpPotentialPath);
VN_GAME_BUILTIN(F_MpPotentialStepObject);
VN_GAME_BUILTIN(F_MpPotentialPathObject);
VN_GAME_BUILTIN(F_MpGridCreate);
VN_GAME_BUILTIN(F_MpGridDestroy);
VN_GAME_BUILTIN(F_MpGridClearAll);
VN_GAME_BUILTIN(F_MpGridClearCell);
VN_GAME_BUILTIN(F_MpGridClearRectangle);
VN_GAME_BUILTIN(F_MpGridAddCell);
VN_GAME_BUILTIN(F_MpGridGetCell);
VN_GAME_BUILTIN(F_MpGridAddRectangle);
VN_GAME_BUILTIN(F_MpGridAddInstances);
VN_GAME_BUILTIN(F_MpGridPath);
VN_GAME_BUILTIN(F_MpGridDraw);
VN_GAME_BUILTIN(F_MpGridToDsGrid);
VN_GAME_BUILTIN(F_CollisionPoint);
VN_GAME_BUILTIN(F_CollisionPointList);
VN_GAME_BUILTIN(F_CollisionRectangle);
VN_GAME_BUILTIN(F_CollisionRectangleList);
VN_GAME_BUILTIN(F_CollisionCircle);
VN_GAME_BUILTIN(F_CollisionCircleList);
VN_GAME_BUILTIN(F_CollisionEllipse);
VN_GAME_BUILTIN(F_CollisionEllipseList);
VN_GAME_BUILTIN(F_CollisionLine);
VN_GAME_BUILTIN(F_CollisionLineList);
VN_GAME_BUILTIN(F_InstanceFind);
VN_GAME_BUILTIN(F_InstanceExists);
VN_GAME_BUILTIN(F_InstanceNumber);
VN_GAME_BUILTIN(F_InstancePosition);
VN_GAME_BUILTIN(F_InstancePositionList);
VN_GAME_BUILTIN(F_InstanceNearest);
VN_GAME_BUILTIN(F_InstanceFurthest);
VN_GAME_BUILTIN(F_InstancePlace);
VN_GAME_BUILTIN(F_InstancePlaceList);
VN_GAME_BUILTIN(F_InstanceCreateDepth);
VN_GAME_BUILTIN(F_InstanceCreateLayer);
VN_GAME_BUILTIN(F_InstanceCopy);
VN_GAME_BUILTIN(F_InstanceChange);
VN_GAME_BUILTIN(F_InstanceDestroy);
VN_GAME_BUILTIN(F_PositionEmpty);
VN_GAME_BUILTIN(F_PositionMeeting);
VN_GAME_BUILTIN(F_PositionDestroy);
VN_GAME_BUILTIN(F_PositionChange);
VN_GAME_BUILTIN(F_InstanceIdGet);
VN_GAME_BUILTIN(F_InstanceDeactivateAll);
VN_GAME_BUILTIN(F_InstanceDeactivateObject);
VN_GAME_BUILTIN(F_InstanceDeactivateRegion);
VN_GAME_BUILTIN(F_InstanceActivateAll);
VN_GAME_BUILTIN(F_InstanceActivateObject);
VN_GAME_BUILTIN(F_InstanceActivateRegion);
VN_GAME_BUILTIN(F_RoomGoto);
VN_GAME_BUILTIN(F_RoomGotoPrevious);
VN_GAME_BUILTIN(F_RoomGotoNext);
VN_GAME_BUILTIN(F_RoomPrevious);
VN_GAME_BUILTIN(F_RoomNext);
VN_GAME_BUILTIN(F_RoomRestart);
VN_GAME_BUILTIN(F_GameEnd);
VN_GAME_BUILTIN(F_GameRestart);
VN_GAME_BUILTIN(F_GameLoad);
VN_GAME_BUILTIN(F_GameSave);
VN_GAME_BUILTIN(F_GameSaveBuffer);
VN_GAME_BUILTIN(F_GameLoadBuffer);
VN_GAME_BUILTIN(F_TransitionDefine);
VN_GAME_BUILTIN(F_TransitionExists);
VN_GAME_BUILTIN(F_Sleep);
VN_GAME_BUILTIN(F_SchedulerResolutionSet);
VN_GAME_BUILTIN(F_SchedulerResolutionGet);
VN_GAME_BUILTIN(F_PointInRectangle);
VN_GAME_BUILTIN(F_PointInTriangle);
VN_GAME_BUILTIN(F_PointInCircle);
VN_GAME_BUILTIN(F_RectangleInRectangle);
VN_GAME_BUILTIN(F_RectangleInTriangle);
VN_GAME_BUILTIN(F_RectangleInCircle);
#undef VN_GAME_BUILTIN

// The pure geometry behind the predicates.
bool Point_InTriangle(float px, float py, float x1, float y1, float x2, float y2, float x3, float y3);
int32_t Rectangle_InRectangle(float sx1, float sy1, float sx2, float sy2, float dx1, float dy1, float dx2, float dy2);
int32_t Rectangle_InTriangle(float sx1, float sy1, float sx2, float sy2, float x1, float y1, float x2, float y2,
                             float x3, float y3);
int32_t Rectangle_InCircle(float sx1, float sy1, float sx2, float sy2, float cx, float cy, float r);
