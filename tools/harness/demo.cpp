// Runs a small demo game built by the data-file writer for a number of frames (default 120)
// without a window, printing the runner's console output. --gl draws its frames with the
// OpenGL back end offscreen (the room in its colour, each instance a square); --screenshot FILE then
// writes the last presented image as a binary PPM. --window opens the real window instead and
// runs on the real clock.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/draw/draw_state.h"
#include "engine/draw/shapes.h"
#include "engine/gpu/device.h"
#include "engine/platform/console.h"
#include "engine/runner/objects/event_dispatch.h"
#include "engine/runner/instances/instance.h"
#include "engine/runner/objects/object_def.h"
#include "tools/harness/harness.h"

namespace {

const char* kDemo = R"({
  "header": {"bytecode_version": 17, "name": "demo", "display_name": "Demo", "room_order": ["room_demo"]},
  "code": [{"name": "player_create"}, {"name": "player_step"}, {"name": "player_alarm"},
           {"name": "room_demo_code"}, {"name": "player_game_start"}, {"name": "player_room_start"},
           {"name": "player_outside"}, {"name": "player_draw"}],
  "variables": {"list": []},
  "functions": [],
  "objects": [
    {"name": "obj_runner", "events": [
      {"type": "create", "code": "player_create"},
      {"type": "step", "subtype": 0, "code": "player_step"},
      {"type": "alarm", "subtype": 0, "code": "player_alarm"},
      {"type": "other", "subtype": 2, "code": "player_game_start"},
      {"type": "other", "subtype": 4, "code": "player_room_start"},
      {"type": "other", "subtype": 0, "code": "player_outside"},
      {"type": "draw", "subtype": 0, "code": "player_draw"}]}
  ],
  "rooms": [
    {"name": "room_demo", "width": 320, "height": 180, "speed": 60, "colour": 6307872,
     "creation_code": "room_demo_code",
     "instances": [{"object": "obj_runner", "x": 16, "y": 90, "id": 100001},
                   {"object": "obj_runner", "x": 64, "y": 120, "id": 100002}]}
  ]
})";

}  // namespace

bool WritePpm(const char* path, const std::vector<uint8_t>& rgba, int32_t w, int32_t h) {
  std::FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  std::fprintf(f, "P6\n%d %d\n255\n", w, h);
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) std::fwrite(&rgba[i], 1, 3, f);
  return std::fclose(f) == 0;
}

int main(int argc, char** argv) {
  long frames = 120;
  bool gl = false;
  bool window = false;
  const char* screenshot = nullptr;
  bool usage = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--gl") gl = true;
    else if (a == "--window") window = true;
    else if (a == "--screenshot" && i + 1 < argc) screenshot = argv[++i];
    else if (!a.empty() && a[0] != '-') frames = std::strtol(argv[i], nullptr, 10);
    else usage = true;
  }
  if (frames <= 0 || usage || (screenshot && !gl) || (gl && window)) {
    std::fprintf(stderr, "usage: vn-demo [--gl [--screenshot FILE.ppm] | --window] [frames > 0]\n");
    return 2;
  }
  vnharness::Harness h;
  h.gl = gl;
  h.window = window;
  std::string error;
  if (!h.Build(kDemo, &error)) {
    std::fprintf(stderr, "demo data file: %s\n", error.c_str());
    return 1;
  }
  h.release.echo = true;
  h.error.echo = true;
  h.behaviour = [](int32_t code, KXObjectBase* self, KXObjectBase*) {
    auto* in = self && self->objectKind == OBJECT_KIND_INSTANCE ? static_cast<CInstance*>(self) : nullptr;
    switch (code) {
      case 0:  // Create
        if (!in) break;
        in->SetHSpeed(in->id == 100001 ? 3.0f : 1.0f);
        in->SetAlarm(0, 30);
        g_ReleaseConsole->Output("instance %d created at (%g, %g)\n", in->id, in->x, in->y);
        break;
      case 7:  // Draw: a square over the instance, in the room's view
        if (!in) break;
        GR_Draw_SetColour(in->id == 100001 ? 0x40C0FF : 0xFFC040);
        GR_Draw_Rectangle(in->x - 8, in->y - 8, in->x + 8, in->y + 8, false);
        break;
      case 2:  // Alarm 0
        if (!in) break;
        g_ReleaseConsole->Output("instance %d alarm at x = %g\n", in->id, in->x);
        in->SetAlarm(0, 30);
        break;
      case 3:
        g_ReleaseConsole->Output("room creation code\n");
        break;
      case 4:
        if (in) g_ReleaseConsole->Output("instance %d: game start\n", in->id);
        break;
      case 5:
        if (in) g_ReleaseConsole->Output("instance %d: room start\n", in->id);
        break;
      case 6:
        if (in) g_ReleaseConsole->Output("instance %d left the room at x = %g\n", in->id, in->x);
        break;
      default:
        break;
    }
  };
  int64_t steps = 0;
  bool shot = false;
  h.afterFrame = [&](int64_t frame) {
    if (screenshot && frame == frames) {
      std::vector<uint8_t> rgba;
      int32_t w = 0, hgt = 0;
      shot = vnharness::Harness::CapturePresented(&rgba, &w, &hgt) && WritePpm(screenshot, rgba, w, hgt);
      if (shot) std::printf("screenshot %dx%d written to %s\n", w, hgt, screenshot);
    }
    if (frame % 60 == 0)
      g_ReleaseConsole->Output("frame %lld: %d instances\n", static_cast<long long>(frame),
                               static_cast<int>(vnharness::Harness::Instances().size()));
  };
  const int32_t code = h.RunGame(frames);
  for (const vnharness::EventRecord& e : h.events)
    if (e.type == EVENT_STEP) ++steps;
  std::printf("ran %lld frames, %lld step events, exit code %d\n", static_cast<long long>(h.ticks),
              static_cast<long long>(steps), code);
  if (screenshot && !shot) {
    std::fprintf(stderr, "vn-demo: no screenshot (no graphics device)\n");
    return 1;
  }
  return code;
}
