// The frame step: the update pass in its fixed order, the draw pass, the pending-change lists,
// image animation, and the room changes (starting and ending the game and its rooms).
#pragma once
#include <cstdint>

class CInstance;
class CRoom;

void DoFrameStep();
void UpdatePass();
void DrawPass();
void UpdateActiveLists();
void UpdateImageIndex(CInstance* instance);
// The sprite's playback speed and its type (0 frames per second, 1 frames per game frame), from
// the sprite layer; null, or false for no sprite: images advance by image_speed alone.
extern bool (*g_SpritePlayback)(int32_t sprite, float* speed, int32_t* type);
// The room's sequence elements advanced, after the layer animation and before the step events;
// null while the sequence runtime is not installed.
extern void (*g_SequenceRoomUpdate)(CRoom* room);
// The sequences' event methods: before each step pass (type 3 and the step's subtype) and
// before the objects' asynchronous handlers (type 7 and the asynchronous subtype).
extern void (*g_SequenceRoomEvent)(CRoom* room, int32_t type, int32_t subtype);
// The message keys of sprites' frame sequences queued this frame, delivered after the normal
// step (not when a room change is pending then); null while sequences are not installed.
extern void (*g_SpriteMessageDispatch)(CRoom* room);
// Acts on the new-room code after the frame was presented; true when the game ends.
// The debug overlay's timing markers around the frame step's phases (filled by the graphics
// layer; null: nothing is timed).
struct FrameStepTimingSeam {
  void (*begin)(uint32_t colour, const char* name);
  void (*end)();
};
extern const FrameStepTimingSeam* g_FrameStepTimingSeam;

bool HandleNewRoomCode();
void StartGame();
void EndGame();
void StartRoom(int32_t index, bool first);
void EndRoom(bool gameEnd);
void SwitchRoom(int32_t index);

// The rollback frame callback: when installed, it runs the frame in place of the frame step.
using FrameCallbackFn = void (*)(void* record);
void Run_SetFrameCallback(FrameCallbackFn callback, void* record);
void* Run_GetFrameCallbackArg();
void Run_SetRollbackFrame(int64_t threshold, int64_t frame);
int64_t Run_GetRollbackThreshold();
int64_t Run_GetRollbackFrame(bool plusOne);
void Run_SetRollbackActive(bool active);
bool Run_GetRollbackActive();

// The rooms the game has entered, by room index: a current or persistent room's entry.
int32_t RoomArray_Length();
// Frees every kept room (EndGame, shutdown).
void RoomArray_Free();

// The event passes of one frame.
void HandleStep(int32_t subtype);
void HandleAlarm();
void Timelines_Step();
void TimeSources_Step();
void HandleKeyboard();
void HandleMouse();
void HandleJoystick();
// A device came or went: the joystick pass asks again which of joysticks 0 and 1 are present.
void Joystick_UpdatePresence();
void HandleOther();
void HandleAsync();
void Async_Dispatch(int32_t subtype);
// Forgets the joystick scan and the cached listener tests (a new game).
void EventPasses_Reset();
