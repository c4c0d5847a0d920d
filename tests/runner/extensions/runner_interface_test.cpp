// The runner interface: its layout, and the entries whose rules are the interface's own.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <thread>

#include "engine/core/error.h"
#include "engine/core/ref_string.h"
#include "engine/core/rvalue.h"
#include "engine/io/async_requests.h"
#include "engine/lib/ds_map.h"
#include "engine/runner/extensions/runner_interface.h"

namespace {

KXRunnerInterface Table() {
  KXRunnerInterface t;
  std::memset(&t, 0xA5, sizeof t);  // every slot must be written
  RunnerInterface_Fill(&t);
  return t;
}

TEST(RunnerInterface, NinetyNineSlotsAllFilledButThirtyOne) {
  EXPECT_EQ(sizeof(KXRunnerInterface), 792u);
  const KXRunnerInterface t = Table();
  void* slots[99];
  std::memcpy(slots, &t, sizeof slots);
  for (int i = 0; i < 99; ++i) {
    if (i == 31) {
      EXPECT_EQ(slots[i], nullptr);
    } else {
      EXPECT_NE(slots[i], nullptr) << "slot " << i;
      EXPECT_NE(reinterpret_cast<uintptr_t>(slots[i]), uintptr_t{0xA5A5A5A5A5A5A5A5}) << "slot " << i;
    }
  }
  EXPECT_EQ(*t.reservedFlag, 0);
  EXPECT_EQ(t.asyncIdCounter, HttpRequests_IdCounter());
  EXPECT_EQ(reinterpret_cast<void*>(t.structAddInt32), reinterpret_cast<void*>(t.structAddInt));
}

TEST(RunnerInterface, Base64EncodeNeedsRoomForEveryGroupPlusOne) {
  const KXRunnerInterface t = Table();
  const uint8_t bytes[] = {1, 2, 3, 4};
  struct Case {
    size_t size, outSize;
    bool ok;
    const char* text;
  };
  const Case cases[] = {
      {3, 8, true, "AQID"}, {3, 7, false, nullptr}, {0, 4, true, ""},
      {4, 8, false, nullptr}, {4, 12, true, "AQIDBA=="}, {0, 3, false, nullptr},
  };
  for (const Case& c : cases) {
    char out[16];
    std::memset(out, '#', sizeof out);
    EXPECT_EQ(t.base64Encode(bytes, c.size, out, c.outSize), c.ok) << c.size << " into " << c.outSize;
    if (c.ok) {
      EXPECT_STREQ(out, c.text);
    } else {
      EXPECT_EQ(out[0], '#') << "nothing written";
    }
  }
}

TEST(RunnerInterface, StructKeysWithRoomForNoneStillCountTheMembers) {
  const KXRunnerInterface t = Table();
  RValue s{};
  RValueFromReal(&s, 0);
  t.structCreate(&s);
  ASSERT_EQ(RValueKindOf(&s), RVK_STRUCT);
  t.structAddReal(&s, "speed", 2.5);
  t.structAddText(&s, "name", "vash");
  const char* names[4] = {"untouched", "untouched", "untouched", "untouched"};
  int32_t count = 0;
  EXPECT_EQ(t.structGetKeys(&s, names, &count), 2);
  EXPECT_EQ(count, 0);
  EXPECT_STREQ(names[0], "untouched");
  count = 4;
  EXPECT_EQ(t.structGetKeys(&s, names, &count), 2);
  EXPECT_EQ(count, 2);
  EXPECT_EQ((std::set<std::string>{names[0], names[1]}), (std::set<std::string>{"speed", "name"}));
  RValue* speed = t.structGetMember(&s, "speed");
  ASSERT_NE(speed, nullptr);
  EXPECT_EQ(speed->val, 2.5);
  EXPECT_EQ(t.structGetMember(&s, "missing"), nullptr);
  RValueDestroy(&s);
}

TEST(RunnerInterface, ArgStructOfANumberRaisesAndGivesNull) {
  const KXRunnerInterface t = Table();
  RValue args[1];
  RValueFromReal(&args[0], 4);
  g_ErrorRaiseMode = ERROR_RAISE_TEXT;
  try {
    t.argStruct(args, 0);
    ADD_FAILURE() << "no raise";
  } catch (const KXTSLException& e) {
    EXPECT_NE(std::string(e.Message()).find("argument 1 incorrect type (number) expecting a struct (object)"),
              std::string::npos)
        << e.Message();
  }
  g_ErrorsSuppressed = true;
  g_ErrorOccurred = false;
  EXPECT_EQ(t.argStruct(args, 0), nullptr);
  EXPECT_TRUE(g_ErrorOccurred);
  g_ErrorsSuppressed = false;
  EXPECT_EQ(t.arrayLength(&args[0]), -1);
}

// An extension's own thread queues an event; the next pass delivers it with the map.
TEST(RunnerInterface, AnEventQueuedFromAnotherThreadArrivesWithItsMap) {
  const KXRunnerInterface t = Table();
  std::thread worker([&t] {
    const int32_t map = t.mapCreate(1, "source", 0.0, "worker");
    t.mapAddReal(map, "value", 42.0);
    t.asyncEvent(map, 75);
  });
  worker.join();
  struct Seen {
    int32_t subtype = -1;
    std::string source;
    double value = 0;
  } seen;
  const AsyncEventDispatcher d{[](int32_t subtype, void* user) {
                                 auto* s = static_cast<Seen*>(user);
                                 s->subtype = subtype;
                                 CDS_Map* map = DsMap_Get(g_AsyncLoad);
                                 if (!map) return;
                                 RValue key{};
                                 RValueInitString(&key, "source");
                                 if (DsMapEntry* e = map->FindEntry(&key)) s->source = e->value.pRefString->text;
                                 RValueDestroy(&key);
                                 RValueInitString(&key, "value");
                                 if (DsMapEntry* e = map->FindEntry(&key)) s->value = e->value.val;
                                 RValueDestroy(&key);
                               },
                               &seen};
  HttpRequests_Process(&d);
  EXPECT_EQ(seen.subtype, 75);
  EXPECT_EQ(seen.source, "worker");
  EXPECT_EQ(seen.value, 42.0);
}

}  // namespace
