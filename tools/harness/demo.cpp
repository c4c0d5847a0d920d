// Runs a small demo game built by the data-file writer for a number of frames (default 120)
// without a window, printing the runner's console output.
#include <cstdio>
#include <cstdlib>
#include <string>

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
           {"name": "player_outside"}],
  "variables": {"list": []},
  "functions": [],
  "objects": [
    {"name": "obj_runner", "events": [
      {"type": "create", "code": "player_create"},
      {"type": "step", "subtype": 0, "code": "player_step"},
      {"type": "alarm", "subtype": 0, "code": "player_alarm"},
      {"type": "other", "subtype": 2, "code": "player_game_start"},
      {"type": "other", "subtype": 4, "code": "player_room_start"},
      {"type": "other", "subtype": 0, "code": "player_outside"}]}
  ],
  "rooms": [
    {"name": "room_demo", "width": 320, "height": 180, "speed": 60, "creation_code": "room_demo_code",
     "instances": [{"object": "obj_runner", "x": 16, "y": 90, "id": 100001},
                   {"object": "obj_runner", "x": 64, "y": 120, "id": 100002}]}
  ]
})";

}  // namespace

int main(int argc, char** argv) {
  const long frames = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 120;
  if (frames <= 0) {
    std::fprintf(stderr, "usage: vn-demo [frames > 0]\n");
    return 2;
  }
  vnharness::Harness h;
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
  h.afterFrame = [&](int64_t frame) {
    if (frame % 60 == 0)
      g_ReleaseConsole->Output("frame %lld: %d instances\n", static_cast<long long>(frame),
                               static_cast<int>(vnharness::Harness::Instances().size()));
  };
  const int32_t code = h.RunGame(frames);
  for (const vnharness::EventRecord& e : h.events)
    if (e.type == EVENT_STEP) ++steps;
  std::printf("ran %lld frames, %lld step events, exit code %d\n", static_cast<long long>(h.ticks),
              static_cast<long long>(steps), code);
  return code;
}
