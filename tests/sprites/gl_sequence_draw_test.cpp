// Sequence elements drawn by the room pass on the OpenGL back end from writer-built SEQN
// chunks, read back as pictures: graphic frames by time and by image index, sequence origins
// and their absence for nested sequences, invisible tracks, the element's transform, blend and
// alpha, colour tracks, instances and self-nesting sequences, clip masks
// through the stencil and text clipped to its frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/anim/sequence_instance.h"
#include "engine/anim/track_eval.h"
#include "engine/runner/instances/instance.h"
#include "engine/runner/rooms/room.h"
#include "tests/draw/draw_calls.h"
#include "tests/draw/gl_picture.h"
#include "tools/harness/harness.h"

namespace {

using drawtest::Call;
using drawtest::Num;
using vnharness::Harness;

constexpr const char* kRed = "4278190335";
constexpr const char* kGreen = "4278255360";
constexpr const char* kBlue = "4294901760";
constexpr const char* kWhite = "4294967295";

// A 16 x 8 page: the top four rows are four 4 x 4 frames (red, green, blue, white); below, the
// font's 2 x 2 white block at (1, 5).
std::string Page() {
  std::string texels;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) {
      if (!texels.empty()) texels += ",";
      if (y < 4) texels += x < 4 ? kRed : x < 8 ? kGreen : x < 12 ? kBlue : kWhite;
      else texels += (x == 1 || x == 2) && (y == 5 || y == 6) ? kWhite : "0";
    }
  return texels;
}

// Tracks in JSON order are read to the front of their list: the last written is walked first.
std::string Graphic(int sprite, const std::string& params = "", const std::string& tags = "") {
  return R"({"type": "GraphicTrack", "name": "g", )" + tags + R"("tracks": [)" + params +
         R"(], "keyframes": [{"frame": 0, "length": 20, "channels": [{"channel": 0, "sprite": )" +
         std::to_string(sprite) + "}]}]}";
}

std::string Real(int subtype, double v0, double v1 = 0) {
  return R"({"type": "RealTrack", "name": "p", "subtype": )" + std::to_string(subtype) +
         R"(, "keyframes": [{"frame": 0, "length": 20, "channels": [{"channel": 0, "value": )" + std::to_string(v0) +
         R"(}, {"channel": 1, "value": )" + std::to_string(v1) + "}]}]}";
}

std::string Sequence(const std::string& name, const std::string& tracks, int xorigin = 0) {
  return R"({"name": ")" + name + R"(", "loop_mode": 1, "speed": 60, "speed_type": 0, "length": 20, "xorigin": )" +
         std::to_string(xorigin) + R"(, "tracks": [)" + tracks + "]}";
}

std::string Text(int frameWidth) {
  return R"({"type": "TextTrack", "name": "t", "tracks": [)" + Real(20, frameWidth, 4) +
         R"(], "keyframes": [{"frame": 0, "length": 20, "channels": [{"channel": 0, "text": "aaa", "wrap": 1,
            "alignment": 0, "font": 0}]}]})";
}

std::string Element(int sequence, int x, int y, const char* colour = "4294967295", double xscale = 1) {
  return R"({"name": "e", "sequence": )" + std::to_string(sequence) + R"(, "x": )" + std::to_string(x) +
         R"(, "y": )" + std::to_string(y) + R"(, "colour": )" + colour + R"(, "scale_x": )" +
         std::to_string(xscale) + "}";
}

std::string Game() {
  const std::string seqs[] = {
      Sequence("anim", Graphic(0)),                                   // 0: by time
      Sequence("index", Graphic(0, Real(18, 7.9))),                   // 1: by image index
      Sequence("origin", Graphic(0, Real(18, 2)), 4),                 // 2: origin 4
      Sequence("nest", R"({"type": "SequenceTrack", "name": "s", "keyframes": [{"frame": 0, "length": 20,
                            "channels": [{"channel": 0, "sequence": 2}]}]})"),  // 3
      // The invisible track (walked first) sits 4 to the right; the visible one draws at 0.
      Sequence("hidden", Graphic(0, Real(18, 0) + "," + Real(14, 0, 0)) + "," +
                             Graphic(0, Real(18, 1) + "," + Real(14, 4, 0), R"("tags": [1], )")),  // 4
      Sequence("clipempty", R"({"type": "ClipMaskTrack", "name": "c", "tracks": [
                  {"type": "ClipMask_Subject", "name": "subject", "tracks": [)" + Graphic(0, Real(18, 0)) + R"(]},
                  {"type": "ClipMask_Mask", "name": "mask"}]})"),  // 5
      Sequence("clip", R"({"type": "ClipMaskTrack", "name": "c", "tracks": [
                  {"type": "ClipMask_Subject", "name": "subject", "tracks": [)" + Graphic(0, Real(18, 0)) + R"(]},
                  {"type": "ClipMask_Mask", "name": "mask", "tracks": [)" + Graphic(1, Real(14, 1, 1)) + R"(]}]})"),
      Sequence("text5", Text(5)),  // 7
      Sequence("text7", Text(7)),  // 8
      // 9: holds itself; drawn to the nesting limit without running out of stack.
      Sequence("self", R"({"type": "SequenceTrack", "name": "me", "keyframes": [{"frame": 0, "length": 20,
                            "channels": [{"channel": 0, "sequence": 9}]}]},)" + Graphic(0, Real(18, 3))),
      // 10: an instance of obj_i placed by its position track.
      Sequence("inst", R"({"type": "InstanceTrack", "name": "i", "tracks": [)" + Real(14, 0, 0) + R"(],
                 "keyframes": [{"frame": 0, "length": 20, "channels": [{"channel": 0, "object": "obj_i"}]}]})"),
      // 11: the white frame through a green colour-multiply track (0xAABBGGRR).
      Sequence("tint", Graphic(0, Real(18, 3) + R"(, {"type": "ColourTrack", "name": "blend_multiply", "subtype": 10,
                 "keyframes": [{"frame": 0, "length": 20, "channels": [{"channel": 0, "colour": 4278255360}]}]})")),
  };
  std::string sequences;
  for (const std::string& s : seqs) sequences += (sequences.empty() ? "" : ",") + s;
  const std::string elements = Element(0, 0, 0) + "," + Element(1, 4, 0) + "," + Element(2, 12, 0) + "," +
                               Element(3, 20, 0) + "," + Element(4, 24, 0) + "," + Element(1, 32, 0, "4278190335") +
                               "," + Element(5, 0, 8) + "," + Element(6, 4, 8) + "," + Element(7, 12, 12) + "," +
                               Element(8, 24, 12) + "," + Element(9, 36, 8) + "," +
                               Element(10, 28, 8) + "," + Element(11, 12, 4) + "," +
                               Element(0, 0, 4, "4294967295", 2) + "," + Element(1, 20, 4, "2164260863");
  return R"({
  "header": {"bytecode_version": 17, "name": "glsequences", "display_name": "Sequences", "room_order": ["room0"],
             "window_width": 40, "window_height": 16, "game_speed": 60},
  "code": [{"name": "c0"}],
  "variables": {"list": []},
  "functions": [],
  "objects": [{"name": "obj_i", "sprite": 0}],
  "texture_pages": [{"raw": {"width": 16, "height": 8, "texels": [)" + Page() + R"(]}}],
  "page_entries": [{"x": 0, "y": 0, "w": 4, "h": 4, "page": 0}, {"x": 4, "y": 0, "w": 4, "h": 4, "page": 0},
                   {"x": 8, "y": 0, "w": 4, "h": 4, "page": 0}, {"x": 12, "y": 0, "w": 4, "h": 4, "page": 0},
                   {"x": 12, "y": 0, "w": 2, "h": 2, "page": 0}, {"x": 0, "y": 4, "w": 8, "h": 4, "page": 0}],
  "sprites": [{"name": "spr_frames", "width": 4, "height": 4, "frames": [0, 1, 2, 3], "speed": 15, "speed_type": 0},
              {"name": "spr_small", "width": 2, "height": 2, "frames": [4]}],
  "fonts": [{"name": "fnt_block", "face": "Block", "size": 2, "page_entry": 5,
             "glyphs": [{"char": 97, "x": 1, "y": 1, "w": 2, "h": 2, "shift": 3}]}],
  "sequences": [)" + sequences + R"(],
  "rooms": [{"name": "room0", "width": 40, "height": 16, "speed": 60,
             "layers": [{"name": "Seq", "id": 3, "type": "assets", "depth": 0,
                         "assets": {"sequences": [)" + elements + R"(]}}]}]
})";
}

// Every element paused at head 5 after the first frame; the second frame's picture.
std::string DrawnPicture(Harness& h, std::vector<uint8_t>& screen) {
  int32_t w = 0, hgt = 0;
  h.afterFrame = [&](int64_t frame) {
    if (frame == 1) {
      CRoom* room = Room_Current();
      ASSERT_NE(room, nullptr);
      for (int32_t id : room->sequenceElementIds) {
        Call("layer_sequence_pause", {Num(id)});
        Call("layer_sequence_headpos", {Num(id), Num(5)});
      }
      // The sequence's instance is drawn by the sequence, not by its layer, in its first frame.
      for (CInstance* in : Harness::Instances()) {
        in->flags |= INSTANCE_FLAG_DRAWN_BY_SEQUENCE;
        in->imageSpeed = 0;
        in->imageIndex = 0;
      }
    }
    if (frame == 2) {
      ASSERT_TRUE(Harness::CaptureScreenTarget(&screen, &w, &hgt));
    }
  };
  EXPECT_EQ(h.RunGame(2), 0);
  EXPECT_EQ(w, 40);
  EXPECT_EQ(hgt, 16);
  return w == 40 && hgt == 16 ? drawtest::Picture(screen, w, hgt) : std::string();
}

TEST(GlSequenceDraw, ElementsDrawTheirTracksFromTheNodes) {
  Harness h;
  std::string error;
  ASSERT_TRUE(h.Build(Game(), &error)) << error;
  h.gl = true;
  std::vector<uint8_t> screen;
  const std::string picture = DrawnPicture(h, screen);
  // Row band 0: frame 1 at 5 units (15 / 60 x 5), image index 7.9 -> 3, origin 4 shifts left,
  // the nested sequence is not shifted (its origin is only the track node's pivot), the visible
  // track after the invisible one, a red blend. Band 8: an empty mask hides its subject; a 2 x 2
  // mask at (1, 1) lets that much through. Band 12: "aaa" (9 wide) clipped to a frame of 5 (to
  // x 6), whole in a frame of 7; laid-out lines sit line height - ascender (2) lower.
  const std::string band0 = "GGGGWWWWBBBB........BBBBRRRR....RRRR....\n";
  // Band 4: the element scaled by 2 in x (frame 0 of "anim" at head 5 is 1: green), the
  // colour-multiply track, and the element's alpha of 0x80 over black (neither black nor white).
  const std::string band4 = "GGGGGGGG....GGGG....????................\n";
  const std::string want = band0 + band0 + band0 + band0 + band4 + band4 + band4 + band4 +
                           "............................RRRR....WWWW\n"
                           ".....RR.....................RRRR....WWWW\n"
                           ".....RR.....................RRRR....WWWW\n"
                           "............................RRRR....WWWW\n"
                           "........................................\n"
                           "........................................\n"
                           "............WW.WW.......WW.WW.WW........\n"
                           "............WW.WW.......WW.WW.WW........\n";
  EXPECT_EQ(picture, want) << picture;
  // The element's alpha 0x80 on white over black: half grey, within one unit.
  ASSERT_EQ(screen.size(), 40u * 16u * 4u);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(screen[(5 * 40 + 21) * 4 + c], 128, 1) << c;
  EXPECT_TRUE(h.error.lines.empty());
}

}  // namespace
