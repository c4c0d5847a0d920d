// Touch tracks and the gesture recognisers: held devices become tap, double tap, drag with
// flick, pinch and rotate gestures, which queue events for the runner to deliver.
#pragma once
#include <cstdint>
#include <vector>

enum GestureEventKind : int32_t {
  GESTURE_TAP = 0,
  GESTURE_DOUBLE_TAP = 1,
  GESTURE_DRAG_START = 2,
  GESTURE_DRAGGING = 3,
  GESTURE_DRAG_END = 4,
  GESTURE_FLICK = 5,
  GESTURE_PINCH_START = 6,
  GESTURE_PINCH_IN = 7,
  GESTURE_PINCH_OUT = 8,
  GESTURE_PINCH_END = 9,
  GESTURE_ROTATE_START = 10,
  GESTURE_ROTATING = 11,
  GESTURE_ROTATE_END = 12,
};
constexpr int32_t GESTURE_EVENT_KINDS = 13;
constexpr int32_t GESTURE_GLOBAL_BASE = 64;  // subtype of an event's global form: 64 + kind
constexpr int32_t TOUCH_TRACK_SAMPLES = 64;

// Thresholds; distances in inches, times in microseconds, angles in degrees.
struct GestureSettings {
  int64_t dragTime = 160000;
  float dragDistance = 0.1f;
  float flickSpeed = 2.0f;  // inches per second
  int64_t doubleTapTime = 100000;
  float doubleTapDistance = 0.1f;
  float pinchDistance = 0.1f;
  float pinchAngleTowards = 45.0f;
  float pinchAngleAway = 45.0f;
  int64_t rotateTime = 160000;
  float rotateAngle = 5.0f;
  bool tapCount = true;
};
extern GestureSettings g_GestureSettings;

// What an event's map is made from; positions in window pixels.
struct GestureEventData {
  int32_t kind;
  int32_t gesture;    // the gesture's id
  int32_t viewIndex;  // -1: positions map to the room through the window
  bool twoFinger;
  // Single-finger events.
  int32_t touch;
  int32_t x, y, previousX, previousY, startX, startY;
  bool hasTapCount;
  int32_t tapCount;
  bool hasFlick;
  int32_t isFlick;
  // Pinch and rotate events: the two touches' newest positions and the fixed midpoint or pivot.
  int32_t touch1, touch2;
  int32_t x1, y1, x2, y2;
  float centreX, centreY;
  float relative, absolute;  // scales, or angles in degrees
};

// The runner's side: instances, maps and delivery. Without a host no list, map or delivery is
// made (events are still recognised).
struct GestureHost {
  // The instances under window point (x, y) whose object has event (13, subtype): replaces the
  // list, or appends those not in it yet.
  void (*collect)(int32_t subtype, float x, float y, std::vector<int32_t>* list, bool append);
  int32_t (*makeMap)(const GestureEventData& data);  // ds_map index, or -1
  void (*destroyMap)(int32_t map);
  void (*deliver)(int32_t kind, int32_t map, const std::vector<int32_t>& instances);
};
void Gesture_SetHost(const GestureHost* host);

// Screen dots per inch, 96 until the window tells otherwise.
float Display_GetDpiX();
float Display_GetDpiY();
void Display_SetDpi(float x, float y);

// One gesture pass at time now (microseconds): tracks, recognisers, delivery of the queued
// events, new gestures and the two-finger detectors.
void Gestures_StepPass(int64_t now);
// Deletes every gesture and track and empties the queue (its maps destroyed).
void Gestures_Shutdown();

// For tests: what is alive between passes.
int32_t Gestures_ActiveCount();
int32_t TouchTracks_Count();
// The samples a device's track holds (at most TOUCH_TRACK_SAMPLES), -1 without a track.
int32_t TouchTracks_SampleCount(int32_t device);
