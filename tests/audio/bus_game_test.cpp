// A game run by the real runner reads audio_bus_main through the audio variable service and
// changes the main bus through its properties.
#include <gtest/gtest.h>

#include <string>

#include "engine/audio/bus/audio_bus.h"
#include "engine/audio/bus/bus_script.h"
#include "engine/core/array.h"
#include "engine/core/builtin_variables.h"
#include "engine/core/js_object.h"
#include "engine/core/object.h"
#include "engine/core/rvalue.h"
#include "engine/core/var_names.h"
#include "engine/runner/builtins/game_builtins.h"
#include "tools/harness/harness.h"

namespace {

const char* kGame = R"({
  "header": {"bytecode_version": 17, "name": "buses", "room_order": ["room_a"]},
  "code": [{"name": "c0"}, {"name": "c1"}],
  "variables": {"list": []},
  "functions": [],
  "objects": [{"name": "obj_a",
               "events": [{"type": "create", "code": "c0"}, {"type": "step", "subtype": 0, "code": "c1"}]}],
  "rooms": [{"name": "room_a", "instances": [{"object": "obj_a", "x": 1, "y": 1, "id": 100001}]}]
})";

struct Seen {
  int32_t kind = -1;
  int32_t objectKind = -1;
  std::string className;
  bool sameBothFrames = false;
  double gainRead = -1;
};

// The create event reads audio_bus_main and writes `audio_bus_main.gain = -2` then `= 0.25`;
// the step event reads it again, keeps the gain it reads and ends the game.
Seen RunGame() {
  vnharness::Harness h;
  std::string error;
  EXPECT_TRUE(h.Build(kGame, &error)) << error;
  Seen seen;
  KXObjectBase* first = nullptr;
  h.behaviour = [&](int32_t code, KXObjectBase* self, KXObjectBase*) {
    RValue out{};
    out.kind = RVK_UNSET;
    EXPECT_TRUE(Variable_GetBuiltIn(self, Variable_FindBuiltIn("audio_bus_main"), ARRAY_INDEX_WHOLE, &out));
    seen.kind = static_cast<int32_t>(RValueKindOf(&out));
    KXObjectBase* bus = seen.kind == RVK_STRUCT ? out.pObj : nullptr;
    if (code == 0) {
      first = bus;
      if (bus) {
        seen.objectKind = bus->objectKind;
        seen.className = bus->className ? bus->className : "";
        RValue g{};
        RValueFromReal(&g, -2);
        Property_Put(bus, &g, "gain", false);
        RValueFromReal(&g, 0.25);
        Property_Put(bus, &g, "gain", false);
      }
      return;
    }
    seen.sameBothFrames = bus == first;
    if (bus) {
      RValue* read = bus->GetVariable(VarName_FindOrAdd("gain"));  // `audio_bus_main.gain`
      seen.gainRead = read && RValueKindOf(read) == RVK_NUMBER ? read->val : -1;
    }
    Game_EndFromArgs(0, nullptr);
  };
  EXPECT_EQ(h.RunGame(20), 0);
  return seen;
}

TEST(BusGame, MainBusIsReadAndChangedByTheGame) {
  AudioBusManager* m = AudioBusManager::Create();
  const Seen seen = RunGame();
  EXPECT_EQ(seen.kind, static_cast<int32_t>(RVK_STRUCT));
  EXPECT_EQ(seen.objectKind, OBJECT_KIND_AUDIO_BUS);
  EXPECT_EQ(seen.className, "AudioBus");
  EXPECT_TRUE(seen.sameBothFrames);
  EXPECT_DOUBLE_EQ(seen.gainRead, 0.25);
  EXPECT_FLOAT_EQ(m->GetMainBus()->GetGain(), 0.25f);
  AudioBusManager::Destroy();
}

TEST(BusGame, WithoutAudioTheVariableIsUndefined) {
  ASSERT_EQ(AudioBusManager::Get(), nullptr);
  const Seen seen = RunGame();
  EXPECT_EQ(seen.kind, static_cast<int32_t>(RVK_UNDEFINED));
}

// A second run in the same process makes the main bus's object again.
TEST(BusGame, ASecondRunGetsAFreshMainBusObject) {
  AudioBusManager::Create();
  for (int run = 0; run < 2; ++run) {
    const Seen seen = RunGame();
    EXPECT_EQ(seen.objectKind, OBJECT_KIND_AUDIO_BUS) << run;
    EXPECT_DOUBLE_EQ(seen.gainRead, 0.25) << run;
  }
  AudioBusManager::Destroy();
}

}  // namespace
