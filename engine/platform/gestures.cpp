// Touch tracks, the CGesture recognisers and the per-step gesture pass.
#include "engine/platform/gestures.h"

#include <cmath>
#include <cstdlib>
#include <memory>

#include "engine/platform/input_state.h"
#include "engine/platform/window_geometry.h"

GestureSettings g_GestureSettings;

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kDegreesPerRadian = 57.2957763671875f;

const GestureHost* s_Host = nullptr;
float s_DpiX = 96.0f, s_DpiY = 96.0f;

struct Sample {
  int64_t time;
  int32_t x, y;
  float ix, iy;  // inches
};

Sample MakeSample(int64_t time, int32_t x, int32_t y) {
  return Sample{time, x, y, static_cast<float>(x) / s_DpiX, static_cast<float>(y) / s_DpiY};
}

struct TouchTrack {
  int32_t device;
  int32_t id;
  Sample start;
  Sample ring[TOUCH_TRACK_SAMPLES];
  int32_t head = 0;   // next write
  int32_t count = 0;  // samples held
  bool released = false;
  int64_t releaseTime = 0;

  void Add(const Sample& s) {
    ring[head] = s;
    head = (head + 1) % TOUCH_TRACK_SAMPLES;
    if (count < TOUCH_TRACK_SAMPLES) ++count;  // when full the oldest goes
  }
  // back 0 is the newest sample.
  const Sample& Back(int32_t back) const {
    return ring[((head - 1 - back) % TOUCH_TRACK_SAMPLES + TOUCH_TRACK_SAMPLES) % TOUCH_TRACK_SAMPLES];
  }
};

std::vector<std::unique_ptr<TouchTrack>> s_Tracks;
int32_t s_NextTrackId = 0;
int32_t s_NextGestureId = 0;

struct Queued {
  int32_t kind;
  int32_t map;
  std::vector<int32_t> instances;  // a copy: the gesture's list may grow after this is queued
};
std::vector<Queued> s_Queue;

bool Held(int32_t device) { return IO_Button_Down(1, device); }

float Inches(int32_t dx, int32_t dy) {
  const float x = static_cast<float>(dx) / s_DpiX, y = static_cast<float>(dy) / s_DpiY;
  return std::sqrt(x * x + y * y);
}

TouchTrack* FindTrack(int32_t id) {
  for (auto& t : s_Tracks)
    if (t->id == id) return t.get();
  return nullptr;
}

// The angle of the line from a to b, 0 to 2 pi, measured from the y axis.
bool LineAngle(float ax, float ay, float bx, float by, float* angle) {
  const float dx = bx - ax, dy = by - ay;
  const float r = std::sqrt(dx * dx + dy * dy);
  if (!(r > 0)) return false;
  float a = std::acos(std::fmax(-1.0f, std::fmin(1.0f, dy / r)));
  if (dx / r < 0) a = 2 * kPi - a;
  *angle = a;
  return true;
}

// A step between two angles, the short way round in either direction.
float WrapDelta(float d) {
  if (d > kPi) d -= 2 * kPi;
  else if (d < -kPi) d += 2 * kPi;
  return d;
}

void Collect(int32_t subtype, float x, float y, std::vector<int32_t>* list, bool append) {
  if (!append) list->clear();
  if (s_Host && s_Host->collect) s_Host->collect(subtype, x, y, list, append);
}

void Queue(const GestureEventData& data, const std::vector<int32_t>& instances) {
  const int32_t map = s_Host && s_Host->makeMap ? s_Host->makeMap(data) : -1;
  s_Queue.push_back(Queued{data.kind, map, instances});
}

enum State : int32_t { STATE_NEW = -2, STATE_STARTED = 0, STATE_RUNNING = 1, STATE_AGAIN = 2, STATE_FINISHED = -1 };
enum Kind : int32_t { KIND_UNKNOWN = 0, KIND_TAP = 1, KIND_DOUBLE_TAP = 2, KIND_DRAG = 3, KIND_PINCH = 4, KIND_ROTATE = 5 };

class CGesture {
 public:
  CGesture() : id(s_NextGestureId++) {}
  virtual ~CGesture() = default;
  virtual void Update(int64_t now) = 0;
  virtual bool UsesDevice(int32_t device) const = 0;
  virtual bool UsesTrack(int32_t track) const = 0;
  virtual int32_t TouchCount() const = 0;

  int32_t id;
  int32_t kind = -1;
  std::vector<int32_t> instances;
  int32_t state = STATE_NEW;
  int64_t startTime = 0;
  int64_t lastUpdate = 0;
};

std::vector<std::unique_ptr<CGesture>> s_Active;

void Append(CGesture* g, int32_t state, int64_t now) {
  g->state = state;
  g->startTime = g->lastUpdate = now;
  s_Active.emplace_back(g);
}

class CSingleFingerGesture : public CGesture {
 public:
  explicit CSingleFingerGesture(int32_t d) : device(d) {}
  bool UsesDevice(int32_t d) const override { return d == device; }
  bool UsesTrack(int32_t) const override { return false; }
  int32_t TouchCount() const override { return 1; }

  void UpdatePosition() {
    if (!Held(device)) return;
    previousX = x;
    previousY = y;
    x = IO_DeviceX(device);
    y = IO_DeviceY(device);
    dx = x - previousX;
    dy = y - previousY;
    if (view == -1) view = View_FindAtWindow(static_cast<float>(x), static_cast<float>(y));
  }
  // The event of this gesture for positions (px, py) and the one before.
  GestureEventData Event(int32_t kindOfEvent, int32_t px, int32_t py, int32_t ppx, int32_t ppy) const {
    GestureEventData e{};
    e.kind = kindOfEvent;
    e.gesture = id;
    e.viewIndex = view;
    e.touch = device;
    e.x = px;
    e.y = py;
    e.previousX = ppx;
    e.previousY = ppy;
    e.startX = startX;
    e.startY = startY;
    return e;
  }
  bool DragDue(int64_t now) const {
    return now - startTime > g_GestureSettings.dragTime || Inches(dx, dy) > g_GestureSettings.dragDistance;
  }

  int32_t device;
  int32_t view = -1;
  int32_t x = 0, y = 0, previousX = 0, previousY = 0, startX = 0, startY = 0, dx = 0, dy = 0;
};

class CGestureDrag : public CSingleFingerGesture {
 public:
  CGestureDrag(int32_t d, int32_t sx, int32_t sy) : CSingleFingerGesture(d) {
    kind = KIND_DRAG;
    startX = x = sx;
    startY = y = sy;
  }
  void Update(int64_t now) override {
    UpdatePosition();
    if (state == STATE_STARTED) {
      const float fx = static_cast<float>(startX), fy = static_cast<float>(startY);
      Collect(GESTURE_DRAG_START, fx, fy, &instances, false);
      for (int32_t sub : {GESTURE_DRAGGING, GESTURE_DRAG_END, GESTURE_FLICK}) Collect(sub, fx, fy, &instances, true);
      Queue(Event(GESTURE_DRAG_START, startX, startY, startX, startY), instances);
      state = STATE_RUNNING;
      return;
    }
    if (Held(device)) {
      if (x != previousX || y != previousY) Queue(Event(GESTURE_DRAGGING, x, y, previousX, previousY), instances);
      return;
    }
    const double t = static_cast<double>(now - lastUpdate) / 1000000.0;
    double vx = 0, vy = 0;
    if (t != 0) {
      vx = (x - previousX) / t;
      vy = (y - previousY) / t;
    }
    const float speed = Inches(static_cast<int32_t>(std::fmax(-2e9, std::fmin(2e9, vx))),
                               static_cast<int32_t>(std::fmax(-2e9, std::fmin(2e9, vy))));
    const bool flick = speed > g_GestureSettings.flickSpeed;
    GestureEventData end = Event(GESTURE_DRAG_END, x, y, previousX, previousY);
    end.hasFlick = true;
    end.isFlick = flick ? 1 : 0;
    Queue(end, instances);
    if (flick) {
      Collect(GESTURE_FLICK, static_cast<float>(x), static_cast<float>(y), &instances, true);
      Queue(Event(GESTURE_FLICK, x, y, previousX, previousY), instances);
    }
    state = STATE_FINISHED;
  }
};

class CGestureTap : public CSingleFingerGesture {
 public:
  CGestureTap(int32_t d, int32_t cx, int32_t cy, int32_t sx, int32_t sy) : CSingleFingerGesture(d) {
    kind = KIND_TAP;
    x = cx;
    y = cy;
    startX = sx;
    startY = sy;
  }
  void Update(int64_t now) override;

 protected:
  void QueueTap(int32_t count, int32_t px, int32_t py, int32_t ppx, int32_t ppy) {
    Collect(GESTURE_TAP, static_cast<float>(px), static_cast<float>(py), &instances, false);
    GestureEventData e = Event(GESTURE_TAP, px, py, ppx, ppy);
    e.hasTapCount = true;
    e.tapCount = count;
    Queue(e, instances);
  }
  bool CloseToStart() const {
    return Inches(x - startX, y - startY) < g_GestureSettings.doubleTapDistance;
  }

 public:
  int32_t tapCount = 0;
};

class CGestureDoubleTap : public CGestureTap {
 public:
  CGestureDoubleTap(int32_t d, int32_t px, int32_t py) : CGestureTap(d, px, py, px, py) { kind = KIND_DOUBLE_TAP; }
  void Update(int64_t now) override {
    UpdatePosition();
    if (Held(device)) {
      if (!DragDue(now)) return;
      if (!g_GestureSettings.tapCount) {
        Append(new CGestureDrag(device, startX, startY), STATE_STARTED, now);
        QueueTap(1, startX, startY, previousX, previousY);
      }
      state = STATE_FINISHED;
      return;
    }
    Collect(GESTURE_DOUBLE_TAP, static_cast<float>(x), static_cast<float>(y), &instances, false);
    Queue(Event(GESTURE_DOUBLE_TAP, x, y, previousX, previousY), instances);
    state = STATE_FINISHED;
  }
};

void CGestureTap::Update(int64_t now) {
  UpdatePosition();
  const GestureSettings& g = g_GestureSettings;
  if (!g.tapCount) {
    if (now - startTime > g.doubleTapTime) {
      QueueTap(1, x, y, previousX, previousY);
      state = STATE_FINISHED;
    } else if (Held(device)) {
      if (CloseToStart()) {
        Append(new CGestureDoubleTap(device, x, y), STATE_STARTED, now);
      } else {
        QueueTap(1, x, y, previousX, previousY);
      }
      state = STATE_FINISHED;
    }
    return;
  }
  switch (state) {
    case STATE_STARTED:
      tapCount = 1;
      QueueTap(1, x, y, previousX, previousY);
      startTime = now;
      state = STATE_RUNNING;
      break;
    case STATE_RUNNING:
      if (now - startTime > g.doubleTapTime) {
        state = STATE_FINISHED;
      } else if (Held(device)) {
        if (CloseToStart()) {
          state = STATE_AGAIN;
          startTime = now;
          if (tapCount == 1) Append(new CGestureDoubleTap(device, x, y), STATE_STARTED, now);
        } else {
          state = STATE_FINISHED;
        }
      }
      break;
    case STATE_AGAIN:
      if (Held(device)) {
        if (DragDue(now)) {
          Append(new CGestureDrag(device, startX, startY), STATE_STARTED, now);
          state = STATE_FINISHED;
        }
      } else {
        ++tapCount;
        QueueTap(tapCount, x, y, previousX, previousY);
        startTime = now;
        state = STATE_RUNNING;
      }
      break;
    default: break;
  }
}

class CGestureUnknown : public CSingleFingerGesture {
 public:
  CGestureUnknown(int32_t d, int32_t px, int32_t py) : CSingleFingerGesture(d) {
    kind = KIND_UNKNOWN;
    x = startX = px;
    y = startY = py;
  }
  void Update(int64_t now) override {
    UpdatePosition();
    if (Held(device)) {
      if (!DragDue(now)) return;
      Append(new CGestureDrag(device, startX, startY), STATE_STARTED, now);
    } else {
      Append(new CGestureTap(device, x, y, startX, startY), STATE_STARTED, now);
    }
    state = STATE_FINISHED;
  }
};

// Pinch and rotate: two tracks, a fixed centre, a start and a previous value.
class CTwoFingerGesture : public CGesture {
 public:
  CTwoFingerGesture(int32_t a, int32_t b) : track1(a), track2(b) {}
  bool UsesDevice(int32_t device) const override {
    const TouchTrack* a = FindTrack(track1);
    const TouchTrack* b = FindTrack(track2);
    return (a && a->device == device) || (b && b->device == device);
  }
  bool UsesTrack(int32_t track) const override { return track == track1 || track == track2; }
  int32_t TouchCount() const override { return 2; }

  void Update(int64_t now) override {
    (void)now;
    const TouchTrack* a = FindTrack(track1);
    const TouchTrack* b = FindTrack(track2);
    const bool ended = !a || !b || a->released || b->released || a->count == 0 || b->count == 0;
    if (ended) {
      if (state == STATE_RUNNING) Queue(EndEvent(a, b), instances);
      state = STATE_FINISHED;
      return;
    }
    if (state == STATE_STARTED) {
      centreX = (static_cast<float>(a->Back(0).x) + static_cast<float>(b->Back(0).x)) / 2;
      centreY = (static_cast<float>(a->Back(0).y) + static_cast<float>(b->Back(0).y)) / 2;
      view = View_FindAtWindow(centreX, centreY);
      Start(*a, *b);
      state = STATE_RUNNING;
      return;
    }
    const bool movedA = a->count > 1 && (a->Back(0).x != a->Back(1).x || a->Back(0).y != a->Back(1).y);
    const bool movedB = b->count > 1 && (b->Back(0).x != b->Back(1).x || b->Back(0).y != b->Back(1).y);
    Run(*a, *b, movedA || movedB);
  }

 protected:
  virtual void Start(const TouchTrack& a, const TouchTrack& b) = 0;
  virtual void Run(const TouchTrack& a, const TouchTrack& b, bool moved) = 0;
  virtual GestureEventData EndEvent(const TouchTrack* a, const TouchTrack* b) = 0;

  GestureEventData Event(int32_t kindOfEvent, const TouchTrack* a, const TouchTrack* b, float rel, float abs) const {
    GestureEventData e{};
    e.kind = kindOfEvent;
    e.gesture = id;
    e.viewIndex = view;
    e.twoFinger = true;
    if (a) {
      e.touch1 = a->device;
      e.x1 = a->count ? a->Back(0).x : 0;
      e.y1 = a->count ? a->Back(0).y : 0;
    }
    if (b) {
      e.touch2 = b->device;
      e.x2 = b->count ? b->Back(0).x : 0;
      e.y2 = b->count ? b->Back(0).y : 0;
    }
    e.centreX = centreX;
    e.centreY = centreY;
    e.relative = rel;
    e.absolute = abs;
    return e;
  }
  void CollectAtCentre(std::initializer_list<int32_t> subtypes) {
    bool append = false;
    for (int32_t sub : subtypes) {
      Collect(sub, centreX, centreY, &instances, append);
      append = true;
    }
  }

 public:
  int32_t track1, track2;
  float centreX = 0, centreY = 0;
  float startValue = 0, previousValue = 0;
  int32_t view = -1;
};

float TrackDistance(const TouchTrack& a, const TouchTrack& b) {
  const float dx = b.Back(0).ix - a.Back(0).ix, dy = b.Back(0).iy - a.Back(0).iy;
  return std::sqrt(dx * dx + dy * dy);
}

class CGesturePinch : public CTwoFingerGesture {
 public:
  CGesturePinch(int32_t a, int32_t b) : CTwoFingerGesture(a, b) { kind = KIND_PINCH; }

 protected:
  void Start(const TouchTrack& a, const TouchTrack& b) override {
    startValue = previousValue = TrackDistance(a, b);
    CollectAtCentre({GESTURE_PINCH_IN, GESTURE_PINCH_OUT, GESTURE_PINCH_START, GESTURE_PINCH_END});
    Queue(Event(GESTURE_PINCH_START, &a, &b, 1, 1), instances);
  }
  void Run(const TouchTrack& a, const TouchTrack& b, bool moved) override {
    if (!moved || !(previousValue > 0)) return;
    const float d = TrackDistance(a, b);
    const float relative = d / previousValue;
    const float absolute = startValue > 0 ? d / startValue : 1.0f;
    previousValue = d;
    if (relative > 1) Queue(Event(GESTURE_PINCH_OUT, &a, &b, relative, absolute), instances);
    else if (relative < 1) Queue(Event(GESTURE_PINCH_IN, &a, &b, relative, absolute), instances);
  }
  GestureEventData EndEvent(const TouchTrack* a, const TouchTrack* b) override {
    return Event(GESTURE_PINCH_END, a, b, 1, 1);
  }
};

class CGestureRotate : public CTwoFingerGesture {
 public:
  CGestureRotate(int32_t a, int32_t b) : CTwoFingerGesture(a, b) { kind = KIND_ROTATE; }
  float total = 0;

 protected:
  static bool Angle(const TouchTrack& a, const TouchTrack& b, float* angle) {
    return LineAngle(a.Back(0).ix, a.Back(0).iy, b.Back(0).ix, b.Back(0).iy, angle);
  }
  void Start(const TouchTrack& a, const TouchTrack& b) override {
    float angle = 0;
    if (Angle(a, b, &angle)) startValue = previousValue = angle;
    CollectAtCentre({GESTURE_ROTATING, GESTURE_ROTATE_START, GESTURE_ROTATE_END});
    Queue(Event(GESTURE_ROTATE_START, &a, &b, 0, 0), instances);
  }
  void Run(const TouchTrack& a, const TouchTrack& b, bool) override {
    float angle = 0;
    if (!Angle(a, b, &angle) || angle == previousValue) return;
    const float delta = WrapDelta(angle - previousValue);
    total += delta;
    previousValue = angle;
    Queue(Event(GESTURE_ROTATING, &a, &b, delta * kDegreesPerRadian, total * kDegreesPerRadian), instances);
  }
  GestureEventData EndEvent(const TouchTrack* a, const TouchTrack* b) override {
    return Event(GESTURE_ROTATE_END, a, b, 0, total * kDegreesPerRadian);
  }
};

// ---- the pass ----

void TouchTracks_Update(int64_t now) {
  for (size_t i = 0; i < s_Tracks.size();) {
    if (s_Tracks[i]->released) {
      s_Tracks.erase(s_Tracks.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    TouchTrack& t = *s_Tracks[i];
    if (Held(t.device)) {
      t.Add(MakeSample(now, IO_DeviceX(t.device), IO_DeviceY(t.device)));
    } else {
      t.released = true;
      t.releaseTime = now;
    }
    ++i;
  }
  for (int32_t d = 0; d < INPUT_DEVICE_COUNT; ++d) {
    if (!Held(d)) continue;
    bool tracked = false;
    for (auto& t : s_Tracks) tracked = tracked || t->device == d;
    if (tracked) continue;
    auto t = std::make_unique<TouchTrack>();
    t->device = d;
    t->id = s_NextTrackId++;
    t->Add(MakeSample(now, IO_DeviceX(d), IO_DeviceY(d)));
    t->start = t->Back(0);
    s_Tracks.push_back(std::move(t));
  }
}

// Step 1 of both detectors: a pair already in a gesture of that kind, or half of any
// two-touch gesture, is left alone.
bool PairTaken(const TouchTrack& q, const TouchTrack& s, int32_t kind) {
  for (auto& g : s_Active) {
    const bool uq = g->UsesTrack(q.id), us = g->UsesTrack(s.id);
    if (g->kind == kind && uq && us) return true;
    if (g->TouchCount() >= 2 && uq != us) return true;
  }
  return false;
}

float Length(float x, float y) { return std::sqrt(x * x + y * y); }

void GesturePinch_Detect(int64_t now) {
  const float ct = std::cos(g_GestureSettings.pinchAngleTowards / kDegreesPerRadian);
  const float ca = std::cos(g_GestureSettings.pinchAngleAway / kDegreesPerRadian);
  const float co = std::cos(45.0f / kDegreesPerRadian);
  const size_t n = s_Tracks.size();
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = i + 1; j < n; ++j) {
      const TouchTrack& q = *s_Tracks[i];
      const TouchTrack& s = *s_Tracks[j];
      if (q.released || s.released || q.count == 0 || s.count == 0 || PairTaken(q, s, KIND_PINCH)) continue;
      const float mqx = q.Back(0).ix - q.start.ix, mqy = q.Back(0).iy - q.start.iy;
      const float msx = s.Back(0).ix - s.start.ix, msy = s.Back(0).iy - s.start.iy;
      const float lq = Length(mqx, mqy), ls = Length(msx, msy);
      if (!(lq > g_GestureSettings.pinchDistance || ls > g_GestureSettings.pinchDistance)) continue;
      float dx = s.Back(0).ix - q.Back(0).ix, dy = s.Back(0).iy - q.Back(0).iy;
      const float ld = Length(dx, dy);
      if (ld > 0) {
        dx /= ld;
        dy /= ld;
      } else {
        dx = dy = 0;
      }
      const float aq = lq > 0 ? (mqx * dx + mqy * dy) / lq : 0;
      const float as = ls > 0 ? -(msx * dx + msy * dy) / ls : 0;
      auto along = [&](float a) { return a > ct || a < -ca; };
      bool start;
      if (lq < 0.001f) start = along(as);
      else if (ls < 0.001f) start = along(aq);
      else start = (mqx * msx + mqy * msy) / (lq * ls) < -co && (along(aq) || along(as));
      if (start) Append(new CGesturePinch(q.id, s.id), STATE_STARTED, now);
    }
  }
}

void GestureRotate_Detect(int64_t now) {
  const int64_t since = now - g_GestureSettings.rotateTime;
  const float threshold = g_GestureSettings.rotateAngle / kDegreesPerRadian;
  const size_t n = s_Tracks.size();
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = i + 1; j < n; ++j) {
      const TouchTrack& q = *s_Tracks[i];
      const TouchTrack& s = *s_Tracks[j];
      if (q.released || s.released || q.count == 0 || s.count == 0 || PairTaken(q, s, KIND_ROTATE)) continue;
      int32_t bq = 0, bs = 0;
      int64_t reached = now;
      float sum = 0, previous = 0;
      bool first = true;
      while (bq < q.count && bs < s.count) {
        const Sample& a = q.Back(bq);
        const Sample& b = s.Back(bs);
        reached = a.time < b.time ? a.time : b.time;
        if (a.time < since && b.time < since) break;
        float angle = 0;
        if (LineAngle(a.ix, a.iy, b.ix, b.iy, &angle)) {
          if (first) {
            first = false;
          } else {
            const float next = sum + WrapDelta(angle - previous);  // older minus newer
            if ((next < 0 && sum > 0) || (next > 0 && sum < 0)) break;  // the turn reversed
            sum = next;
          }
          previous = angle;
        }
        if (a.time >= b.time) ++bq;
        if (b.time >= a.time) ++bs;
      }
      if (reached <= since && std::fabs(sum) > threshold) Append(new CGestureRotate(q.id, s.id), STATE_STARTED, now);
    }
  }
}

void ClearQueue() {
  for (Queued& q : s_Queue)
    if (q.map >= 0 && s_Host && s_Host->destroyMap) s_Host->destroyMap(q.map);
  s_Queue.clear();
}

}  // namespace

void Gesture_SetHost(const GestureHost* host) { s_Host = host; }

float Display_GetDpiX() { return s_DpiX; }
float Display_GetDpiY() { return s_DpiY; }
void Display_SetDpi(float x, float y) {
  s_DpiX = x > 0 ? x : 96.0f;
  s_DpiY = y > 0 ? y : 96.0f;
}

void Gestures_StepPass(int64_t now) {
  ClearQueue();
  TouchTracks_Update(now);
  for (size_t i = 0; i < s_Active.size(); ++i) {  // gestures appended here are updated in this loop
    s_Active[i]->Update(now);
    s_Active[i]->lastUpdate = now;
  }
  if (s_Host && s_Host->deliver)
    for (size_t i = 0; i < s_Queue.size(); ++i) s_Host->deliver(s_Queue[i].kind, s_Queue[i].map, s_Queue[i].instances);
  for (size_t i = 0; i < s_Active.size();) {
    if (s_Active[i]->state == STATE_FINISHED) s_Active.erase(s_Active.begin() + static_cast<std::ptrdiff_t>(i));
    else ++i;
  }
  for (int32_t d = 0; d < INPUT_DEVICE_COUNT; ++d) {
    if (!Held(d)) continue;
    bool used = false;
    for (auto& g : s_Active) used = used || g->UsesDevice(d);
    if (!used) Append(new CGestureUnknown(d, IO_DeviceX(d), IO_DeviceY(d)), STATE_STARTED, now);
  }
  GesturePinch_Detect(now);
  GestureRotate_Detect(now);
}

void Gestures_Shutdown() {
  s_Active.clear();
  s_Tracks.clear();
  ClearQueue();
}

int32_t Gestures_ActiveCount() { return static_cast<int32_t>(s_Active.size()); }
int32_t TouchTracks_Count() { return static_cast<int32_t>(s_Tracks.size()); }
int32_t TouchTracks_SampleCount(int32_t device) {
  for (auto& t : s_Tracks)
    if (t->device == device) return t->count;
  return -1;
}
