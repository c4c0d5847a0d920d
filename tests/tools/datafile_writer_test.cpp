// The data-file writer: the bytes it lays out, read back field by field at the offsets of the
// chunk layouts, and its messages for faulty descriptions.
#include "tools/datafile_writer/datafile_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Build(const std::string& json) {
  Bytes out;
  std::string error;
  EXPECT_TRUE(DataFileWriter_Build(json, &out, &error)) << error;
  return out;
}

std::string BuildError(const std::string& json) {
  Bytes out;
  std::string error;
  EXPECT_FALSE(DataFileWriter_Build(json, &out, &error)) << json;
  return error;
}

uint32_t U32(const Bytes& b, size_t at) {
  EXPECT_LE(at + 4, b.size());
  if (at + 4 > b.size()) return 0;
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
int32_t I32(const Bytes& b, size_t at) { return static_cast<int32_t>(U32(b, at)); }
uint16_t U16(const Bytes& b, size_t at) { return static_cast<uint16_t>(b.at(at) | b.at(at + 1) << 8); }
float F32(const Bytes& b, size_t at) {
  uint32_t bits = U32(b, at);
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}
uint64_t U64(const Bytes& b, size_t at) { return U32(b, at) | static_cast<uint64_t>(U32(b, at + 4)) << 32; }

// A NUL-terminated text at a file offset.
std::string Text(const Bytes& b, size_t at) {
  std::string s;
  for (size_t i = at; i < b.size(); ++i) {
    if (b[i] == 0) return s;
    s += static_cast<char>(b[i]);
  }
  ADD_FAILURE() << "text at " << at << " runs off the file";
  return s;
}

struct Chunk {
  std::string tag;
  size_t payload;
  uint32_t size;
};

// Walks the container as a reader would and insists that it ends exactly at the file's end.
std::vector<Chunk> Chunks(const Bytes& b) {
  std::vector<Chunk> list;
  EXPECT_GE(b.size(), 8u);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "FORM");
  EXPECT_EQ(U32(b, 4), b.size() - 8);
  size_t at = 8;
  while (at + 8 <= b.size()) {
    Chunk c{std::string(b.begin() + at, b.begin() + at + 4), at + 8, U32(b, at + 4)};
    list.push_back(c);
    at = c.payload + c.size;
  }
  EXPECT_EQ(at, b.size());
  return list;
}

size_t Payload(const Bytes& b, const std::string& tag) {
  for (const Chunk& c : Chunks(b))
    if (c.tag == tag) return c.payload;
  ADD_FAILURE() << "no chunk " << tag;
  return 0;
}

TEST(DataFileWriter, EmptyDescriptionHoldsHeaderAndStringsOnly) {
  Bytes b = Build("{}");
  std::vector<Chunk> chunks = Chunks(b);
  ASSERT_EQ(chunks.size(), 2u);
  EXPECT_EQ(chunks[0].tag, "GEN8");
  EXPECT_EQ(chunks[1].tag, "STRG");
}

TEST(DataFileWriter, StringPoolStoresEachTextOnceWithItsLength) {
  Bytes b = Build(R"({"strings": ["first", "second"],
                      "header": {"name": "same", "display_name": "same"}, "features": ["first", null]})");
  size_t strg = Payload(b, "STRG");
  ASSERT_EQ(U32(b, strg), 3u);  // first, second, same
  std::vector<std::string> texts;
  for (uint32_t i = 0; i < 3; ++i) {
    uint32_t entry = U32(b, strg + 4 + 4 * i);
    std::string t = Text(b, entry + 4);
    EXPECT_EQ(U32(b, entry), t.size());
    texts.push_back(t);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"first", "second", "same"}));
  // Other chunks point at the text, past the length word of the table entry.
  size_t gen8 = Payload(b, "GEN8");
  EXPECT_EQ(U32(b, gen8 + 40), U32(b, strg + 12) + 4);
  EXPECT_EQ(U32(b, gen8 + 100), U32(b, gen8 + 40));
  size_t feat = Payload(b, "FEAT");
  EXPECT_EQ(U32(b, feat), 2u);
  EXPECT_EQ(Text(b, U32(b, feat + 4)), "first");
  EXPECT_EQ(U32(b, feat + 8), 0u);
}

struct HeaderCase {
  int version;
  size_t orderAt;
};

class GEN8Layout : public testing::TestWithParam<HeaderCase> {};

TEST_P(GEN8Layout, RoomOrderAndFieldsSitWhereTheVersionPutsThem) {
  const HeaderCase& c = GetParam();
  std::string fields;
  if (c.version >= 8) fields += R"(, "major_version": 2, "window_width": 320, "window_height": 200, "window_flags": 4097)";
  if (c.version >= 10) fields += R"(, "display_name": "Shown")";
  if (c.version >= 12) fields += R"(, "feature_bits": 5)";
  Bytes b = Build(R"({"header": {"bytecode_version": )" + std::to_string(c.version) + fields +
                  R"(, "name": "proj", "game_id": 77, "game_speed": 45.5, "room_order": ["r2", 0]},
                      "rooms": [{"name": "r0"}, null, {"name": "r2"}]})");
  size_t g = Payload(b, "GEN8");
  EXPECT_EQ(b[g + 1], c.version);
  EXPECT_EQ(U32(b, g + 20), 77u);
  EXPECT_EQ(Text(b, U32(b, g + 40)), "proj");
  ASSERT_EQ(U32(b, g + c.orderAt), 2u);
  EXPECT_EQ(U32(b, g + c.orderAt + 4), 2u);
  EXPECT_EQ(U32(b, g + c.orderAt + 8), 0u);
  if (c.version >= 8) {
    EXPECT_EQ(U32(b, g + 44), 2u);
    EXPECT_EQ(U32(b, g + 60), 320u);
    EXPECT_EQ(U32(b, g + 64), 200u);
    EXPECT_EQ(U32(b, g + 68), 4097u);
  }
  if (c.version >= 10) {
    EXPECT_EQ(Text(b, U32(b, g + 100)), "Shown");
  }
  if (c.version >= 12) {
    EXPECT_EQ(U64(b, g + 112), 5u);
  }
  if (c.version >= 14) {
    EXPECT_EQ(F32(b, g + 172 + 4 * 2), 45.5f);
  }
}

INSTANTIATE_TEST_SUITE_P(Versions, GEN8Layout,
                         testing::Values(HeaderCase{7, 44}, HeaderCase{8, 100}, HeaderCase{9, 100},
                                         HeaderCase{10, 104}, HeaderCase{11, 112}, HeaderCase{12, 120},
                                         HeaderCase{13, 124}, HeaderCase{14, 128}, HeaderCase{17, 128}));

TEST(DataFileWriter, GEN8DefaultsTheRoomOrderAndTheLastIdsFromTheRooms) {
  Bytes b = Build(R"({"rooms": [{"name": "a", "instances": [{"object": 0, "id": 100200}, {"object": 0}]},
                                null, {"name": "c", "instances": [{"object": 0}],
                                "tiles": [{"id": 10000005}]}]})");
  size_t g = Payload(b, "GEN8");
  EXPECT_EQ(U32(b, g + 12), 100202u);  // the two instances without an id come after 100200
  EXPECT_EQ(U32(b, g + 16), 10000005u);
  ASSERT_EQ(U32(b, g + 128), 2u);
  EXPECT_EQ(U32(b, g + 132), 0u);
  EXPECT_EQ(U32(b, g + 136), 2u);
}

TEST(DataFileWriter, OPTNNewLayout) {
  Bytes b = Build(R"({"options": {"audio": true, "full_screen": false, "window_colour": 1193046,
                      "constants": [{"name": "@@SleepMargin", "value": "15"}, {"name": "VersionMajor", "value": "3"}]}})");
  size_t o = Payload(b, "OPTN");
  EXPECT_LT(I32(b, o), 0);
  EXPECT_EQ(I32(b, o + 4), 2);
  uint64_t bits = U64(b, o + 8);
  EXPECT_TRUE(bits & (1u << 2));   // audio
  EXPECT_TRUE(bits & (1u << 4));   // the cursor shows by default
  EXPECT_TRUE(bits & (1u << 29));  // array behaviour on by default
  EXPECT_FALSE(bits & 1u);
  EXPECT_EQ(U32(b, o + 20), 1193046u);
  ASSERT_EQ(U32(b, o + 60), 2u);
  EXPECT_EQ(Text(b, U32(b, o + 64)), "@@SleepMargin");
  EXPECT_EQ(Text(b, U32(b, o + 68)), "15");
  EXPECT_EQ(Text(b, U32(b, o + 72)), "VersionMajor");
  EXPECT_EQ(Text(b, U32(b, o + 76)), "3");
}

TEST(DataFileWriter, OPTNRawBitsAndVersionAreKept) {
  Bytes b = Build(R"({"options": {"bits": 1, "version": 3}})");
  size_t o = Payload(b, "OPTN");
  EXPECT_EQ(I32(b, o + 4), 3);
  EXPECT_EQ(U64(b, o + 8), 1u);
  EXPECT_EQ(U32(b, o + 60), 0u);
}

TEST(DataFileWriter, OPTNOldLayout) {
  Bytes b = Build(R"({"options": {"layout": "old", "audio": true, "errors_fatal": true, "window_colour": 255,
                      "constants": [{"name": "k", "value": "v"}]}})");
  size_t o = Payload(b, "OPTN");
  EXPECT_EQ(I32(b, o), 0);       // full screen off: zero or positive marks this layout
  EXPECT_EQ(U32(b, o + 8), 1u);  // audio
  EXPECT_EQ(U32(b, o + 16), 1u); // cursor
  EXPECT_EQ(U32(b, o + 32), 255u);
  EXPECT_EQ(U32(b, o + 128), 1u);
  ASSERT_EQ(U32(b, o + 140), 1u);
  EXPECT_EQ(Text(b, U32(b, o + 144)), "k");
  EXPECT_EQ(Text(b, U32(b, o + 148)), "v");
}

// The bytecode that the code tests share: four 8-byte instructions.
const char* kFourInstructions = "[3221553151, 2684354560, 3221553151, 2684354561, 3221553151, 2684354562, 3221553151, 2684354563]";

TEST(DataFileWriter, CODELongFormWithASharedChildEntry) {
  Bytes b = Build(std::string(R"({"code": [{"name": "a", "bytecode": )") + kFourInstructions +
                  R"(, "locals": ["x", "y"], "arguments": 3, "flags": 2},
                      null, {"name": "inner", "parent": "a", "start": 16}]})");
  size_t c = Payload(b, "CODE");
  ASSERT_EQ(U32(b, c), 3u);
  EXPECT_EQ(U32(b, c + 8), 0u);
  size_t a = U32(b, c + 4), inner = U32(b, c + 12);
  EXPECT_EQ(Text(b, U32(b, a)), "a");
  EXPECT_EQ(U32(b, a + 4), 32u);
  EXPECT_EQ(U16(b, a + 8), 2u);
  EXPECT_EQ(U16(b, a + 10), 3u | 2u << 13);
  size_t code = a + 12 + I32(b, a + 12);
  EXPECT_EQ(U32(b, code), 3221553151u);
  EXPECT_EQ(U32(b, code + 28), 2684354563u);
  EXPECT_EQ(U32(b, a + 16), 0u);
  EXPECT_EQ(Text(b, U32(b, inner)), "inner");
  EXPECT_EQ(inner + 12 + I32(b, inner + 12), code);
  EXPECT_EQ(U32(b, inner + 16), 16u);
}

TEST(DataFileWriter, CODEShortFormHoldsTheBytecodeInline) {
  Bytes b = Build(R"({"header": {"bytecode_version": 14}, "code": [{"name": "s", "bytecode": "01 02 03 04 aa bb cc dd"}]})");
  size_t c = Payload(b, "CODE");
  size_t e = U32(b, c + 4);
  EXPECT_EQ(Text(b, U32(b, e)), "s");
  EXPECT_EQ(U32(b, e + 4), 8u);
  EXPECT_EQ(U32(b, e + 8), 0x04030201u);
  EXPECT_EQ(U32(b, e + 12), 0xddccbbaau);
}

// Follows a chain of occurrences as name resolution does and returns the addresses visited.
std::vector<size_t> FollowChain(const Bytes& b, size_t first, uint32_t count, bool atOperand, uint32_t mask) {
  std::vector<size_t> seen;
  size_t at = first;
  for (uint32_t i = 0; i < count; ++i) {
    seen.push_back(at);
    at += U32(b, atOperand ? at : at + 4) & mask;
  }
  return seen;
}

struct ChainCase {
  int version;
  bool functionAtOperand;
  uint32_t variableMask;
};

class OccurrenceChains : public testing::TestWithParam<ChainCase> {};

TEST_P(OccurrenceChains, VisitEveryListedInstructionInFileOrder) {
  const ChainCase& c = GetParam();
  std::string v = std::to_string(c.version);
  Bytes b = Build(R"({"header": {"bytecode_version": )" + v + R"(},
      "code": [{"name": "a", "bytecode": )" + kFourInstructions + R"(},
               {"name": "b", "bytecode": )" + kFourInstructions + R"(}],
      "functions": [{"name": "f", "occurrences": [{"code": "b", "at": 8}, {"code": "a", "at": 16}, {"code": 0, "at": 0}]},
                    {"name": "unused"}],
      "variables": {"list": [{"name": "v", "occurrences": [{"code": "b", "at": 24}, {"code": "a", "at": 8}]}]}})");
  size_t code = Payload(b, "CODE");
  auto bytecodeOf = [&](int i) {
    size_t e = U32(b, code + 4 + 4 * i);
    return c.version >= 15 ? e + 12 + I32(b, e + 12) : e + 8;
  };
  size_t a = bytecodeOf(0), bb = bytecodeOf(1);

  size_t func = Payload(b, "FUNC");
  size_t rec = c.version >= 15 ? func + 4 : func;
  if (c.version >= 15) {
    EXPECT_EQ(U32(b, func), 2u);
  }
  EXPECT_EQ(Text(b, U32(b, rec)), "f");
  ASSERT_EQ(U32(b, rec + 4), 3u);
  size_t shift = c.functionAtOperand ? 4 : 0;
  EXPECT_EQ(FollowChain(b, U32(b, rec + 8), 3, c.functionAtOperand, 0xFFFFFFFFu),
            (std::vector<size_t>{a + shift, a + 16 + shift, bb + 8 + shift}));
  EXPECT_EQ(U32(b, rec + 16), 0u);  // no occurrences

  size_t vari = Payload(b, "VARI");
  size_t vr = c.version >= 15 ? vari + 12 : vari;
  EXPECT_EQ(Text(b, U32(b, vr)), "v");
  size_t countAt = c.version >= 15 ? vr + 12 : vr + 4;
  ASSERT_EQ(U32(b, countAt), 2u);
  EXPECT_EQ(FollowChain(b, U32(b, countAt + 4), 2, false, c.variableMask),
            (std::vector<size_t>{a + 8, bb + 24}));
  // The flag bits above the distance are the bytecode's own.
  EXPECT_EQ(U32(b, a + 12) & ~c.variableMask, 2684354561u & ~c.variableMask);
  EXPECT_EQ(U32(b, bb + 28) & ~c.variableMask, 2684354563u & ~c.variableMask);
}

INSTANTIATE_TEST_SUITE_P(Layouts, OccurrenceChains,
                         testing::Values(ChainCase{17, true, 0x0FFFFFFFu}, ChainCase{14, false, 0x1FFFFFFFu}));

TEST(DataFileWriter, NewLayoutFUNCAndVARIHeaders) {
  Bytes b = Build(R"({"code": [{"name": "a", "locals": ["arguments", "i"]}, {"name": "b"}],
                      "functions": [],
                      "variables": {"instance_slots": 7, "global_slots": 0, "flags": 3,
                                    "list": [{"name": "x", "id": 100004, "kind": -6}, {"name": "y"}]}})");
  size_t f = Payload(b, "FUNC");
  ASSERT_EQ(U32(b, f), 0u);
  ASSERT_EQ(U32(b, f + 4), 2u);  // code-locals, one per code entry
  EXPECT_EQ(U32(b, f + 8), 2u);
  EXPECT_EQ(Text(b, U32(b, f + 12)), "a");
  EXPECT_EQ(U32(b, f + 16), 0u);
  EXPECT_EQ(Text(b, U32(b, f + 20)), "arguments");
  EXPECT_EQ(U32(b, f + 24), 1u);
  EXPECT_EQ(Text(b, U32(b, f + 28)), "i");
  EXPECT_EQ(U32(b, f + 32), 0u);
  EXPECT_EQ(Text(b, U32(b, f + 36)), "b");

  size_t v = Payload(b, "VARI");
  EXPECT_EQ(U32(b, v), 7u);
  EXPECT_EQ(U32(b, v + 4), 0u);
  EXPECT_EQ(U32(b, v + 8), 3u);
  EXPECT_EQ(I32(b, v + 16), 100004);
  EXPECT_EQ(I32(b, v + 20), -6);
  EXPECT_EQ(Text(b, U32(b, v + 32)), "y");
  EXPECT_EQ(I32(b, v + 40), -1);  // self unless told
  EXPECT_EQ(Chunks(b)[2].size, 12u + 2 * 20);
}

TEST(DataFileWriter, ScriptsAndCodeIndexLists) {
  Bytes b = Build(R"({"code": [{"name": "c0"}, {"name": "c1"}, {"name": "c2"}],
                      "scripts": [{"name": "tsl_Script_a", "code": "c1"}, null,
                                  {"name": "tsl_Script_Ctor", "code": 2, "constructor": true}],
                      "global_init": ["c2", 0], "game_end": ["c1"]})");
  size_t s = Payload(b, "SCPT");
  ASSERT_EQ(U32(b, s), 3u);
  EXPECT_EQ(U32(b, s + 8), 0u);
  EXPECT_EQ(Text(b, U32(b, U32(b, s + 4))), "tsl_Script_a");
  EXPECT_EQ(U32(b, U32(b, s + 4) + 4), 1u);
  EXPECT_EQ(U32(b, U32(b, s + 12) + 4), 0x80000002u);
  size_t g = Payload(b, "GLOB");
  ASSERT_EQ(U32(b, g), 2u);
  EXPECT_EQ(U32(b, g + 4), 2u);
  EXPECT_EQ(U32(b, g + 8), 0u);
  size_t t = Payload(b, "TWEN");
  ASSERT_EQ(U32(b, t), 1u);
  EXPECT_EQ(U32(b, t + 4), 1u);
}

TEST(DataFileWriter, TAGSListsEveryTagOnceAndKeysAssetsByKindAndIndex) {
  Bytes b = Build(R"({"objects": [{"name": "o0"}, {"name": "o1"}],
                      "tags": {"tags": ["solo"], "assets": [{"type": "object", "index": "o1", "tags": ["enemy", "solo"]},
                                                            {"type": 3, "index": 5, "tags": []},
                                                            {"key": 117440514, "tags": ["enemy"]}]}})");
  size_t t = Payload(b, "TAGS");
  EXPECT_EQ(U32(b, t), 1u);
  ASSERT_EQ(U32(b, t + 4), 2u);
  uint32_t solo = U32(b, t + 8), enemy = U32(b, t + 12);
  EXPECT_EQ(Text(b, solo), "solo");
  EXPECT_EQ(Text(b, enemy), "enemy");
  ASSERT_EQ(U32(b, t + 16), 3u);
  size_t r0 = U32(b, t + 20), r1 = U32(b, t + 24), r2 = U32(b, t + 28);
  EXPECT_EQ(U32(b, r0), 1u);  // object kind 0, index 1
  ASSERT_EQ(U32(b, r0 + 4), 2u);
  EXPECT_EQ(U32(b, r0 + 8), enemy);
  EXPECT_EQ(U32(b, r0 + 12), solo);
  EXPECT_EQ(U32(b, r1), 0x03000005u);
  EXPECT_EQ(U32(b, r1 + 4), 0u);
  EXPECT_EQ(U32(b, r2), 117440514u);
}

struct ObjectCase {
  int version;
  size_t pointsAt;  // 0: no physics block
  size_t eventsAt;  // with two points where there is a physics block
};

class OBJTLayout : public testing::TestWithParam<ObjectCase> {};

TEST_P(OBJTLayout, RecordFieldsPointsAndEventLists) {
  const ObjectCase& c = GetParam();
  std::string physics = c.version >= 9 ? R"(, "friction": 0.75, "awake": false)" : "";
  std::string body = c.pointsAt ? R"(, "physics": {"enabled": true, "density": 2.5, "points": [[1, 2], [3.5, -4]])" + physics + "}" : "";
  Bytes b = Build(R"({"header": {"bytecode_version": )" + std::to_string(c.version) + R"(},
      "code": [{"name": "c0"}, {"name": "c1"}, {"name": "c2"}],
      "objects": [{"name": "parent"},
                  {"name": "child", "sprite": 4, "visible": false, "solid": true, "depth": -10,
                   "persistent": true, "parent": "parent", "mask": 2, "managed": true)" + body + R"(,
                   "events": [{"type": "create", "code": "c2"}, {"type": 4, "subtype": "parent", "code": 1},
                              {"type": "other", "subtype": 10, "code": "c0"}, {"type": 7, "subtype": 4, "code": 2}]}]})");
  size_t o = Payload(b, "OBJT");
  ASSERT_EQ(U32(b, o), 2u);
  size_t r = U32(b, o + 8);
  EXPECT_EQ(Text(b, U32(b, r)), "child");
  EXPECT_EQ(I32(b, r + 4), 4);
  EXPECT_EQ(U32(b, r + 8), 0u);
  EXPECT_EQ(U32(b, r + 12), 1u);
  EXPECT_EQ(U32(b, r + 16), 1u);
  EXPECT_EQ(I32(b, r + 20), -10);
  EXPECT_EQ(U32(b, r + 24), 1u);
  EXPECT_EQ(I32(b, r + 28), 0);
  EXPECT_EQ(I32(b, r + 32), 2);
  if (c.pointsAt) {
    EXPECT_EQ(U32(b, r + 36), 1u);
    EXPECT_EQ(F32(b, r + 48), 2.5f);
    EXPECT_EQ(I32(b, r + 68), 2);
    if (c.version >= 9) {
      EXPECT_EQ(F32(b, r + 72), 0.75f);
      EXPECT_EQ(U32(b, r + 76), 0u);
    }
    EXPECT_EQ(F32(b, r + c.pointsAt), 1.0f);
    EXPECT_EQ(F32(b, r + c.pointsAt + 12), -4.0f);
  }
  size_t events = r + c.eventsAt;
  ASSERT_EQ(U32(b, events), 15u);
  auto actionCode = [&](size_t eventRecord) {
    size_t actions = eventRecord + 4;
    EXPECT_EQ(U32(b, actions), 1u);
    return I32(b, U32(b, actions + 4) + 32);
  };
  size_t create = U32(b, events + 4 + 4 * 0);
  ASSERT_EQ(U32(b, create), 1u);
  EXPECT_EQ(U32(b, U32(b, create + 4)), 0u);
  EXPECT_EQ(actionCode(U32(b, create + 4)), 2);
  size_t collision = U32(b, events + 4 + 4 * 4);
  ASSERT_EQ(U32(b, collision), 1u);
  EXPECT_EQ(U32(b, U32(b, collision + 4)), 0u);  // the object named "parent"
  EXPECT_EQ(actionCode(U32(b, collision + 4)), 1);
  size_t other = U32(b, events + 4 + 4 * 7);
  ASSERT_EQ(U32(b, other), 2u);
  EXPECT_EQ(U32(b, U32(b, other + 4)), 10u);
  EXPECT_EQ(actionCode(U32(b, other + 4)), 0);
  EXPECT_EQ(U32(b, U32(b, other + 8)), 4u);
  EXPECT_EQ(U32(b, U32(b, events + 4 + 4 * 8)), 0u);  // no draw events
}

INSTANTIATE_TEST_SUITE_P(Versions, OBJTLayout,
                         testing::Values(ObjectCase{5, 0, 36}, ObjectCase{8, 72, 72 + 16},
                                         ObjectCase{17, 84, 84 + 16}));

TEST(DataFileWriter, ROOMRecordAndItsLists) {
  Bytes b = Build(R"({"code": [{"name": "rc"}, {"name": "ic"}],
      "objects": [{"name": "o0"}, {"name": "o1"}],
      "rooms": [null, {"name": "room1", "caption": "Cap", "width": 320, "height": 240, "speed": 60,
          "persistent": true, "colour": 65280, "creation_code": "rc", "views_enabled": true,
          "keep_display_buffer": true, "record_version": 3, "physics": {"enabled": true, "gravity_y": 5},
          "backgrounds": [{"x": 7, "stretch": true}],
          "views": [{"x": 1, "width": 100, "follow": "o1"}, {"visible": false}],
          "instances": [{"x": 10, "y": 20, "object": "o1", "creation_code": "ic", "scale_x": 2, "colour": 4278190335},
                        {"object": 0, "id": 100050}],
          "tiles": [{"x": 3, "id": 10000001, "depth": 5}],
          "sequences": [4, 9]}]})");
  size_t p = Payload(b, "ROOM");
  ASSERT_EQ(U32(b, p), 2u);
  EXPECT_EQ(U32(b, p + 4), 0u);
  size_t r = U32(b, p + 8);
  EXPECT_EQ(Text(b, U32(b, r)), "room1");
  EXPECT_EQ(Text(b, U32(b, r + 4)), "Cap");
  EXPECT_EQ(I32(b, r + 8), 320);
  EXPECT_EQ(I32(b, r + 12), 240);
  EXPECT_EQ(I32(b, r + 16), 60);
  EXPECT_EQ(U32(b, r + 20), 1u);
  EXPECT_EQ(U32(b, r + 24), 65280u);
  EXPECT_EQ(I32(b, r + 32), 0);
  EXPECT_EQ(U16(b, r + 36), 1u | 4u);
  EXPECT_EQ(U16(b, r + 38), 3u);
  EXPECT_EQ(U32(b, r + 56), 1u);
  EXPECT_EQ(F32(b, r + 80), 5.0f);
  EXPECT_EQ(U32(b, r + 88), 0u);
  size_t seq = U32(b, r + 92);
  ASSERT_EQ(U32(b, seq), 2u);
  EXPECT_EQ(I32(b, seq + 8), 9);

  size_t bgs = U32(b, r + 40);
  ASSERT_EQ(U32(b, bgs), 1u);
  EXPECT_EQ(I32(b, U32(b, bgs + 4) + 12), 7);
  EXPECT_EQ(U32(b, U32(b, bgs + 4) + 36), 1u);
  size_t views = U32(b, r + 44);
  ASSERT_EQ(U32(b, views), 2u);
  size_t v0 = U32(b, views + 4);
  EXPECT_EQ(I32(b, v0 + 4), 1);
  EXPECT_EQ(I32(b, v0 + 12), 100);
  EXPECT_EQ(I32(b, v0 + 52), 1);
  EXPECT_EQ(U32(b, U32(b, views + 8)), 0u);

  size_t insts = U32(b, r + 48);
  ASSERT_EQ(U32(b, insts), 2u);
  size_t i0 = U32(b, insts + 4), i1 = U32(b, insts + 8);
  EXPECT_EQ(i1 - i0, 48u);
  EXPECT_EQ(I32(b, i0), 10);
  EXPECT_EQ(I32(b, i0 + 4), 20);
  EXPECT_EQ(I32(b, i0 + 8), 1);
  EXPECT_EQ(U32(b, i0 + 12), 100051u);  // numbered after the largest given id
  EXPECT_EQ(I32(b, i0 + 16), 1);
  EXPECT_EQ(F32(b, i0 + 20), 2.0f);
  EXPECT_EQ(U32(b, i0 + 36), 4278190335u);
  EXPECT_EQ(I32(b, i0 + 44), -1);
  EXPECT_EQ(U32(b, i1 + 12), 100050u);
  size_t tiles = U32(b, r + 52);
  ASSERT_EQ(U32(b, tiles), 1u);
  EXPECT_EQ(I32(b, U32(b, tiles + 4) + 28), 5);
  EXPECT_EQ(U32(b, U32(b, tiles + 4) + 32), 10000001u);
}

TEST(DataFileWriter, ROOMWithoutListsStillPointsAtEmptyLists) {
  Bytes b = Build(R"({"rooms": [{"name": "bare"}]})");
  size_t r = U32(b, Payload(b, "ROOM") + 4);
  for (size_t field : {40u, 44u, 48u, 52u}) {
    ASSERT_NE(U32(b, r + field), 0u) << field;
    EXPECT_EQ(U32(b, U32(b, r + field)), 0u) << field;
  }
  EXPECT_EQ(I32(b, r + 32), -1);
}

TEST(DataFileWriter, TMLNMomentsAndTheirActions) {
  Bytes b = Build(R"({"code": [{"name": "c0"}, {"name": "c1"}],
      "timelines": [{"name": "tl", "moments": [{"time": 10, "code": "c1"}, {"time": 50, "code": 0}]}, null,
                    {"name": "empty"}]})");
  size_t t = Payload(b, "TMLN");
  ASSERT_EQ(U32(b, t), 3u);
  EXPECT_EQ(U32(b, t + 8), 0u);
  size_t r = U32(b, t + 4);
  EXPECT_EQ(Text(b, U32(b, r)), "tl");
  ASSERT_EQ(U32(b, r + 4), 2u);
  EXPECT_EQ(I32(b, r + 8), 10);
  size_t actions = U32(b, r + 12);
  ASSERT_EQ(U32(b, actions), 1u);
  EXPECT_EQ(I32(b, U32(b, actions + 4) + 32), 1);
  EXPECT_EQ(I32(b, r + 16), 50);
  EXPECT_EQ(I32(b, U32(b, U32(b, r + 20) + 4) + 32), 0);
  EXPECT_EQ(U32(b, U32(b, t + 12) + 4), 0u);
}

TEST(DataFileWriter, ChunkOrderRawAndEmptyChunks) {
  Bytes b = Build(R"({"chunk_order": ["TAGS", "GEN8"], "tags": {}, "options": {},
                      "raw_chunks": [{"tag": "NONE", "hex": ""}, {"tag": "ABCD", "hex": [1]}]})");
  std::vector<Chunk> chunks = Chunks(b);
  std::vector<std::string> tags;
  for (const Chunk& c : chunks) tags.push_back(c.tag);
  EXPECT_EQ(tags, (std::vector<std::string>{"TAGS", "GEN8", "OPTN", "NONE", "ABCD", "STRG"}));
  EXPECT_EQ(chunks[3].size, 0u);
  EXPECT_EQ(chunks[4].size, 4u);
  EXPECT_EQ(U32(b, chunks[4].payload), 1u);
}

struct ErrorCase {
  const char* json;
  const char* message;
};

class DescriptionErrors : public testing::TestWithParam<ErrorCase> {};

TEST_P(DescriptionErrors, NameThePlaceAndTheFault) {
  EXPECT_EQ(BuildError(GetParam().json), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DescriptionErrors,
    testing::Values(
        ErrorCase{R"({"extension_packages": []})", "extension_packages: unknown key"},
        ErrorCase{R"({"objects": [{"name": "o", "dept": 3}]})", "objects[0].dept: unknown key"},
        ErrorCase{R"({"objects": [{"depth": "deep"}]})", "objects[0].depth: expected an integer, got a string"},
        ErrorCase{R"({"objects": [{"visible": 1}]})", "objects[0].visible: expected true or false, got an integer"},
        ErrorCase{R"({"objects": {}})", "objects: expected an array, got an object"},
        ErrorCase{R"({"header": {"bytecode_version": 300}})", "header.bytecode_version: integer 300 out of range 1 .. 255"},
        ErrorCase{R"({"header": {"bytecode_version": 11, "feature_bits": 1}})",
                  "header.feature_bits: the header of bytecode version 11 has no such field"},
        ErrorCase{R"({"header": {"game_id": -1}})", "header.game_id: integer -1 out of range 0 .. 4294967295"},
        ErrorCase{R"({"scripts": [{"name": "s", "code": "nowhere"}]})", "scripts[0].code: no code entry named \"nowhere\""},
        ErrorCase{R"({"code": [{"name": "d"}, {"name": "d"}], "global_init": ["d"]})",
                  "global_init[0]: more than one code entry is named \"d\""},
        ErrorCase{R"({"scripts": [{"name": "s"}]})", "scripts[0].code: missing"},
        ErrorCase{R"({"code": [{"name": "a", "bytecode": [0, 0]}], "functions": [{"name": "f", "occurrences": [{"code": 0, "at": 4}]}]})",
                  "functions[0].occurrences[0].at: the instruction and its operand word run past the bytecode (8 bytes)"},
        ErrorCase{R"({"code": [{"name": "a", "bytecode": [0, 0, 0]}], "functions": [{"name": "f", "occurrences": [{"code": 0, "at": 2}]}]})",
                  "functions[0].occurrences[0].at: not at an instruction word (multiple of 4)"},
        ErrorCase{R"({"functions": [{"name": "f", "occurrences": [{"code": 3, "at": 0}]}]})",
                  "functions[0].occurrences[0].code: the code entry has no bytecode in this file (no CODE entry)"},
        ErrorCase{R"({"code": [{"bytecode": [0, 0]}], "functions": [{"name": "f", "occurrences": [{"code": 0, "at": 0}]}],
                      "variables": {"list": [{"name": "v", "occurrences": [{"code": 0, "at": 0}]}]}})",
                  "functions[0].occurrences[0]: the instruction is also listed by variables.list[0].occurrences[0]"},
        ErrorCase{R"({"code": [{"bytecode": "abc"}]})", "code[0].bytecode: odd number of hexadecimal digits"},
        ErrorCase{R"({"code": [{"bytecode": "zz"}]})", "code[0].bytecode: expected hexadecimal digits"},
        ErrorCase{R"({"header": {"bytecode_version": 14}, "code": [{"name": "a"}, {"name": "b", "parent": "a"}]})",
                  "code[1].parent: only bytecode version 15 and later shares bytecode"},
        ErrorCase{R"({"options": {"layout": "old", "bits": 3}})", "options.bits: only the new layout has option bits"},
        ErrorCase{R"({"options": {"layout": "sideways"}})", "options.layout: expected \"new\" or \"old\""},
        ErrorCase{R"({"rooms": [{"name": "r", "views": [{}, {}, {}, {}, {}, {}, {}, {}, {}]}]})",
                  "rooms[0].views: a room has 8 view slots"},
        ErrorCase{R"({"rooms": [{"width": 3}]})", "rooms[0].name: missing"},
        ErrorCase{R"({"objects": [{"events": [{"type": "jump", "code": 0}]}]})", "objects[0].events[0].type: unknown name \"jump\""},
        ErrorCase{R"({"objects": [{"events": [{"type": 15, "code": 0}]}]})",
                  "objects[0].events[0].type: integer 15 out of range 0 .. 14"},
        ErrorCase{R"({"tags": {"assets": [{"type": "sprite", "index": "spr", "tags": []}]}})",
                  "tags.assets[0].index: assets of this kind are named by index only"},
        ErrorCase{R"({"raw_chunks": [{"tag": "LONGER", "hex": ""}]})", "raw_chunks[0].tag: a chunk tag has exactly 4 characters"},
        ErrorCase{R"({"chunk_order": ["DAFL"]})", "chunk_order[0]: not a chunk this writer builds: \"DAFL\" (STRG always comes last)"},
        ErrorCase{R"({"chunk_order": ["OPTN"]})", "chunk_order[0]: the description has no \"options\" for it"},
        ErrorCase{R"({"sprites": [{"name": "a", "frames": [0]}]})",
                  "sprites[0].frames[0]: frames name page entries, but the description has no \"page_entries\""},
        ErrorCase{R"({"page_entries": [{}], "sprites": [{"name": "a", "frames": [3]}]})",
                  "sprites[0].frames[0]: no such page entry"},
        ErrorCase{R"({"sprites": [{"name": "a", "width": 3, "height": 1, "masks": [["10"]]}]})",
                  "sprites[0].masks[0][0]: a mask row has one character per pixel"},
        ErrorCase{R"({"features": ["a\u0000b"]})", "features[0]: a string may not hold a NUL character"},
        ErrorCase{R"({"objects": [)", "description: invalid JSON at line 1: unexpected end of data"},
        ErrorCase{R"([1, 2])", "description: the top value must be an object"}));

TEST(DataFileWriter, BuildFileWritesTheFileAndReportsUnreadableInput) {
  std::string dir = testing::TempDir();
  std::string desc = dir + "/writer_test_desc.json", out = dir + "/writer_test.win";
  {
    std::ofstream f(desc);
    f << R"({"header": {"name": "on disk"}})";
  }
  std::string error;
  ASSERT_TRUE(DataFileWriter_BuildFile(desc, out, &error)) << error;
  std::ifstream in(out, std::ios::binary);
  Bytes b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(Text(b, U32(b, Payload(b, "GEN8") + 40)), "on disk");

  EXPECT_FALSE(DataFileWriter_BuildFile(dir + "/no_such_description.json", out, &error));
  EXPECT_NE(error.find("no_such_description.json"), std::string::npos) << error;
  {
    std::ofstream f(desc);
    f << R"({"header": 1})";
  }
  EXPECT_FALSE(DataFileWriter_BuildFile(desc, out, &error));
  EXPECT_EQ(error, desc + ": header: expected an object, got an integer");
  std::remove(desc.c_str());
  std::remove(out.c_str());
}

}  // namespace
