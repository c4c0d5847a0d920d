// The stateless drawing effects on the game's generated data file: lasers, dotted lines,
// lightning, beam fragments, static, swaying and wavy sprites, the pulse and the worn-tape
// distortion, seen through the drawing built-ins they call and the random values they take
// from the engine's one generator.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/builtins.h"
#include "engine/core/error.h"
#include "engine/core/rvalue.h"
#include "engine/runner/instances/instance.h"
#include "game/data/generated/constants.h"
#include "game/data/generated/tables.h"
#include "game/kit/kit.h"
#include "game/table/game_table.h"
#include "tools/harness/builtin_calls.h"
#include "tools/harness/play_fixture.h"

namespace {

using kit::Value;
using vnharness::CallBuiltin;
using vnharness::Play;

constexpr double kWhite = 16777215;
const std::set<double> kTints = {kWhite, 255, 16776960, 65280};

double R(const char* name, std::initializer_list<Value> args) { return CallBuiltin(name, args).real(); }

// ---- Built-ins noted in call order, then run as they would ----------------------------------
using Seen = vnharness::SeenCall;
std::vector<Seen>& s_Calls = vnharness::g_SeenCalls;
void NoteAll() {
  vnharness::WatchBuiltin<0>("draw_sprite_ext");
  vnharness::WatchBuiltin<1>("draw_sprite_part");
  vnharness::WatchBuiltin<2>("draw_sprite_part_ext");
  vnharness::WatchBuiltin<3>("draw_surface_part_ext");
  vnharness::WatchBuiltin<4>("draw_set_alpha");
}
std::vector<Seen> CallsOf(const std::string& name) { return vnharness::SeenCallsOf(name); }

// ---- The caller -----------------------------------------------------------------------------
void NoEvent(KXObjectBase*, KXObjectBase*) {}
std::function<void(KXObjectBase*)> s_Draw;
void CallerDraw(KXObjectBase* self, KXObjectBase*) {
  if (s_Draw) s_Draw(self);
}

void Patch(const char* name, CompiledFunction f) {
  const int32_t i = GameTable_Find(name);
  ASSERT_GE(i, 0) << name;
  g_GameFunctionTable[i].function = f;
}

void PrepareRun() {
  static bool done = false;
  if (done) return;
  done = true;
  vnharness::SharedPlay::Options().room = "__unused_room_1";
  vnharness::SharedPlay::Options().recordDraws = true;  // surfaces need a device
  CompiledFunction f{};
  f.event = NoEvent;
  Patch("tsl_Object_obj_testtube_what_Create_0", f);
  Patch("tsl_Object_obj_testtube_what_Step_0", f);
  f.event = CallerDraw;
  Patch("tsl_Object_obj_testtube_what_Draw_0", f);
}

class DrawingEffects : public vnharness::PlayTest {
 protected:
  void SetUp() override {
    PrepareRun();
    std::string error;
    ASSERT_NE(vnharness::SharedPlay::Get(&error), nullptr) << error;
    PlayTest::SetUp();
    NoteAll();
    Enter("__unused_room_1");
    s_Calls.clear();
    s_Draw = nullptr;
    Play::SetGlobalReal("yview", 0);
    Play::SetGlobalReal("hview", 720);
    caller_ = Place("obj_testtube_what", 0, 0);
  }
  void TearDown() override { s_Draw = nullptr; }

  CInstance* Place(const char* object, float x, float y, const std::vector<std::pair<std::string, double>>& reals = {}) {
    CInstance* i = play().Place(object, x, y, reals);
    EXPECT_NE(i, nullptr) << play().lastError;
    return i;
  }
  // Runs a script of the game as self.
  static Value Call(const char* script, std::vector<Value> held, KXObjectBase* self) {
    const int32_t i = GameTable_Find((std::string("tsl_Script_") + script).c_str());
    EXPECT_GE(i, 0) << script;
    if (i < 0) return {};
    std::vector<RValue*> argv;
    for (Value& a : held) argv.push_back(a.raw());
    Value result;
    try {
      g_GameFunctionTable[i].function.script(self, self, result.raw(), static_cast<int>(argv.size()), argv.data());
    } catch (const KXTSLException& e) {
      ADD_FAILURE() << script << " raised: " << (e.Message() ? e.Message() : "?");
    }
    return result;
  }
  // Runs the calls in the caller's Draw event of one frame.
  void InDraw(const std::function<void(KXObjectBase*)>& calls) {
    bool ran = false;
    s_Draw = [&](KXObjectBase* self) {
      s_Draw = nullptr;
      ran = true;
      calls(self);
    };
    play().Step(1);
    EXPECT_TRUE(ran) << play().lastError;
    EXPECT_EQ(play().lastError, "");
  }
  // One script called in a Draw at the seed with the draw state given; the calls it made are
  // s_Calls afterwards.
  Value DrawSeeded(const char* script, std::vector<Value> args, uint32_t seed, double alpha = 1,
                   double colour = kWhite) {
    Value result;
    InDraw([&](KXObjectBase* self) {
      CallBuiltin("draw_set_colour", {colour});
      CallBuiltin("draw_set_alpha", {alpha});
      CallBuiltin("random_set_seed", {static_cast<double>(seed)});
      s_Calls.clear();
      result = Call(script, std::move(args), self);
    });
    return result;
  }
  static double Real(CInstance* i, const char* name) { return Play::VarReal(i, name, -12345); }

  // A sprite of the size asked for, its origin at (ox, oy).
  static int32_t TestSprite(double w, double h, double ox, double oy) {
    const Value surface = CallBuiltin("surface_create", {w, h});
    const int32_t sprite = CallBuiltin("sprite_create_from_surface", {surface, 0, 0, w, h, false, false, ox, oy}).i32();
    CallBuiltin("surface_free", {surface});
    EXPECT_EQ(R("sprite_get_height", {sprite}), h);
    EXPECT_EQ(R("sprite_get_yoffset", {sprite}), oy);
    return sprite;
  }

  CInstance* caller_ = nullptr;
};

// ---- The random generator's use ---------------------------------------------------------------

// The generator's draws of a call, replayed on the same seed to find where it should stand.
using Draws = std::vector<std::pair<const char*, std::vector<Value>>>;
Draws Times(int n, const char* name, std::vector<Value> args) { return Draws(n, {name, args}); }
Draws operator+(Draws a, const Draws& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(DrawingEffects, CallsThatDrawNothingTakeExactlyTheirRandomValuesAndLeaveTheAlpha) {
  const Draws choose = {{"choose", {true, false}}};
  struct Case {
    const char* what;
    const char* script;
    std::vector<Value> args;
    Draws draws;
  };
  const int32_t spr = SPR_circle;
  const Case cases[] = {
      {"laser of length 0", "draw_laser", {10, 10, 0}, choose + Times(7, "random", {1})},
      {"horizontal laser of length 0", "draw_laser_horizontal", {10, 10, 0, 1}, choose},
      {"dotted line of ratio 0", "draw_line_dotted", {0, 0, 100, 0, 2, 255, 0}, choose},
      {"dotted line of no length", "draw_line_dotted", {5, 5, 5, 5, 2, 255, 1}, choose},
      // A negative ratio would walk backwards without end.
      {"dotted line of ratio -1", "draw_line_dotted", {0, 0, 100, 0, 2, 255, -1}, choose},
      {"fading line of ratio -0.5", "draw_line_dotted_radius", {0, 0, 100, 0, 2, 255, -0.5, 0}, choose},
      {"irregular line of ratio -2", "draw_line_dotted_inconsistent", {0, 0, 100, 0, 2, 255, -2, 50}, choose},
      {"static of width 0", "draw_static", {0, 0, 0, 100, 50, 2}, {{"random", {3}}}},
      {"static in squares of 0", "draw_static", {0, 0, 100, 100, 0, 2}, {{"random", {3}}}},
      // Strip heights, units and scales that would never advance the walk.
      {"wave in strips of 0", "draw_sprite_wavy", {spr, 0, 0, 0, 1, 1, 0, 5, 0, 10}, {}},
      {"random wave in strips of -2", "draw_sprite_wavy_random", {spr, 0, 0, 0, 1, 1, -2, 5, 0, 10, 3}, {}},
      {"CRT image at scale 0", "draw_crt_image_ext", {spr, 0, 0, 0, 0, 5}, {}},
      {"CRT surface in strips of 0", "draw_crt_surface", {1, 0, 0, 0, 1, 1, 0, true}, {}},
      {"distorted sprite at scale 0", "draw_sprite_distorted", {spr, 0, 0, 0, 0, 1}, {}},
      {"distorted logo at scale -1", "draw_sprite_distorted_logo", {spr, 0, 0, 0, -1}, {}},
      {"distorted surface in units of 0", "draw_distorted_surface", {1, 0, 0, 0, 2, 2, 5}, {}},
  };
  Play::SetVarReal(caller_, "dir", 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    double next = 0, expected = 0, alphaAfter = 0;
    InDraw([&](KXObjectBase* self) {
      CallBuiltin("draw_set_alpha", {0.375});
      CallBuiltin("random_set_seed", {4242});
      s_Calls.clear();
      Call(c.script, c.args, self);
      next = R("random", {1});
      alphaAfter = R("draw_get_alpha", {});
      CallBuiltin("random_set_seed", {4242});
      for (const auto& [name, args] : c.draws) {
        std::vector<Value> a = args;
        if (a.size() == 1) CallBuiltin(name, {a[0]});
        else CallBuiltin(name, {a[0], a[1]});
      }
      expected = R("random", {1});
    });
    EXPECT_EQ(next, expected);
    EXPECT_TRUE(s_Calls.empty()) << s_Calls.size() << " calls, the first " << s_Calls[0].name;
    EXPECT_NEAR(alphaAfter, 0.375, 1.0 / 255);
  }
}

// ---- Lasers -----------------------------------------------------------------------------------

TEST_F(DrawingEffects, TheVerticalLaserStrokesFollowItsTableOfSevenValues) {
  const double x = 100, y = 40, cells = 3, end = y + 32 * cells, alpha = 0.5, colour = 0x40A0FF;
  for (uint32_t seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE(seed);
    double table[7];
    bool dashFirst = false;
    double held = 0;
    InDraw([&](KXObjectBase* self) {
      CallBuiltin("random_set_seed", {static_cast<double>(seed)});
      dashFirst = kit::truth(CallBuiltin("choose", {true, false}));
      for (double& t : table) t = R("random", {1});
      CallBuiltin("draw_set_colour", {colour});
      CallBuiltin("draw_set_alpha", {alpha});
      held = R("draw_get_alpha", {});  // the draw alpha is kept in 8 bits
      CallBuiltin("random_set_seed", {static_cast<double>(seed)});
      s_Calls.clear();
      Call("draw_laser", {x, y, cells}, self);
      EXPECT_EQ(R("draw_get_alpha", {}), held);
      EXPECT_EQ(R("draw_get_colour", {}), colour);
    });
    EXPECT_EQ(Real(caller_, "_randvar_array"), 0);
    // The laser's walk: segment k takes (u, v) = table entries (2k - 2, 2k - 1) mod 7
    // (the first none), is v × 6 + 5 long, and a dash leaves half its length dark behind it.
    std::vector<Seen> strokes = CallsOf("draw_sprite_ext");
    ASSERT_EQ(strokes.size(), s_Calls.size()) << "strokes only: the alpha is never set";
    double a = 0, u = 0, v = 0;
    bool dash = dashFirst;
    size_t n = 0;
    for (int k = 0; y + a < end - 1e-9; ++k) {
      const double s = v * 6 + 5;
      if (dash) {
        ASSERT_LT(n, strokes.size());
        const Seen& d = strokes[n++];
        const double y2 = std::min(y + a + s, end);
        const double len = std::hypot(2 * (v - u), y2 - (y + a));
        EXPECT_EQ(d.a(0), SPR_pixel);
        EXPECT_NEAR(d.a(4), len, 1e-5) << "stroke " << k;  // distances are single precision
        EXPECT_EQ(d.a(5), 4);
        EXPECT_EQ(d.a(7), colour);
        EXPECT_NEAR(d.a(8), held * (0.6 + 0.4 * u), 1e-9);
        // The band is centred on the line: its corner lies 2 pixels across from the start.
        EXPECT_NEAR(std::hypot(d.a(2) - (x + u - v), d.a(3) - (y + a)), 2, 1e-5);
      }
      a += dash ? 1.5 * s : s;
      dash = !dash;
      u = table[(2 * k) % 7];
      v = table[(2 * k + 1) % 7];
    }
    EXPECT_EQ(n, strokes.size());
    // The first segment is 5 pixels and straight, wherever it falls.
    if (dashFirst) {
      EXPECT_NEAR(strokes.at(0).a(4), 5, 1e-9);
    }
  }
}

TEST_F(DrawingEffects, TheHorizontalLaserSetsTheAlphaPerSegmentAndMirrorsToTheLeft) {
  for (double direction : {1.0, -1.0}) {
    SCOPED_TRACE(direction);
    DrawSeeded("draw_laser_horizontal", {200, 50, 2, direction}, 9, 0.2, 0x40A0FF);
    const std::vector<Seen> alphas = CallsOf("draw_set_alpha");
    const std::vector<Seen> strokes = CallsOf("draw_sprite_ext");
    ASSERT_FALSE(strokes.empty());
    // Every segment sets the alpha, dash or gap; the dashes alternate with gaps.
    EXPECT_GE(alphas.size(), 2 * strokes.size() - 1);
    EXPECT_LE(alphas.size(), 2 * strokes.size() + 1);
    for (const Seen& a : alphas) {
      EXPECT_GE(a.a(0), 0.6);
      EXPECT_LT(a.a(0), 1.0);
    }
    for (const Seen& d : strokes) {
      EXPECT_EQ(d.a(0), SPR_pixel);
      EXPECT_EQ(d.a(5), 4);
      EXPECT_EQ(d.a(7), 0x40A0FF);
      // Each stroke runs the beam's way, within its 64 pixels and a pixel of its axis.
      const double dir = d.a(6);
      if (d.a(4) >= 4) {
        EXPECT_TRUE(direction > 0 ? (dir < 30 || dir > 330) : std::fabs(dir - 180) < 30) << dir;
      }
      const double startX = d.a(2) - 2 * std::cos((dir + 90) * M_PI / 180);
      EXPECT_GE(startX * direction, 200 * direction - 1e-4);
      EXPECT_LE((startX + d.a(4) * std::cos(dir * M_PI / 180)) * direction, (200 + 64 * direction) * direction + 1e-4);
    }
  }
}

// ---- Dotted lines ---------------------------------------------------------------------------

TEST_F(DrawingEffects, AFadingLineEndsAfterTenSegmentsPastARadiusOfZero) {
  Value result;
  double draws[10][2];  // each segment's random alpha part and length part
  bool dashFirst = false;
  InDraw([&](KXObjectBase* self) {
    CallBuiltin("random_set_seed", {77});
    dashFirst = kit::truth(CallBuiltin("choose", {true, false}));
    for (auto& d : draws) {
      d[0] = R("random", {0.4});
      d[1] = R("random", {8});
    }
    CallBuiltin("random_set_seed", {77});
    s_Calls.clear();
    result = Call("draw_line_dotted_radius", {0, 0, 1000, 0, 2, 0x00FFFF, 1, 0}, self);
  });
  EXPECT_EQ(result.real(), -1);
  const std::vector<Seen> alphas = CallsOf("draw_set_alpha");
  ASSERT_EQ(alphas.size(), 10u);
  for (int k = 0; k < 10; ++k) EXPECT_NEAR(alphas[k].a(0), (0.6 + draws[k][0]) * (1 - 0.1 * k), 1e-9) << k;
  // Five dashes in ten alternating segments, each as long as its draw.
  const std::vector<Seen> dashes = CallsOf("draw_sprite_ext");
  ASSERT_EQ(dashes.size(), 5u);
  double progress = 0;
  size_t n = 0;
  for (int k = 0; k < 10; ++k) {
    const double len = 8 + draws[k][1];
    if ((k % 2 == 0) == dashFirst) {
      EXPECT_NEAR(dashes[n].a(4), len, 1e-5);  // distances are single precision
      EXPECT_NEAR(dashes[n].a(2), progress, 1e-5);
      ++n;
    }
    progress += len;
  }
}

TEST_F(DrawingEffects, DottedLinesEndOnTheirEndPointAndFadeOnlyPastTheRadius) {
  struct Case {
    const char* what;
    const char* script;
    std::vector<Value> args;
    bool undefinedResult;
  };
  const Case cases[] = {
      {"plain", "draw_line_dotted", {10, 20, 310, 20, 2, 255, 1}, true},
      {"long dashes", "draw_line_dotted", {10, 20, 310, 20, 2, 255, 3}, true},
      {"radius beyond the end", "draw_line_dotted_radius", {10, 20, 310, 20, 2, 255, 1, 400}, true},
      {"always a dash again", "draw_line_dotted_inconsistent", {10, 20, 310, 20, 2, 255, 1, 100}, true},
  };
  for (const Case& c : cases) {
    int exactEnds = 0;
    for (uint32_t seed = 1; seed <= 8; ++seed) {
      SCOPED_TRACE(std::string(c.what) + " seed " + std::to_string(seed));
      const Value result = DrawSeeded(c.script, c.args, seed);
      EXPECT_EQ(result.is_undefined(), c.undefinedResult);
      const std::vector<Seen> dashes = CallsOf("draw_sprite_ext");
      ASSERT_FALSE(dashes.empty());
      for (const Seen& d : dashes) {
        EXPECT_NEAR(d.a(3), 20 - 1, 1e-9) << "centred on the line";
        EXPECT_GE(d.a(2), 10 - 16 * 3);
        EXPECT_LE(d.a(2) + d.a(4), 310 + 1e-9);
      }
      // The alphas stay in 0.6 to 1: no fade before the radius.
      for (const Seen& a : CallsOf("draw_set_alpha")) {
        EXPECT_GE(a.a(0), 0.6);
        EXPECT_LT(a.a(0), 1.0);
      }
      if (std::string(c.what) == "always a dash again") {
        EXPECT_EQ(CallsOf("draw_set_alpha").size(), dashes.size()) << "every segment after the first is a dash";
      } else {
        // A line whose last segment is a dash has it moved back to end exactly there.
        const Seen& last = dashes.back();
        if (std::fabs(last.a(2) + last.a(4) - 310) < 1e-6) ++exactEnds;
      }
    }
    if (std::string(c.what) != "always a dash again") {
      EXPECT_GT(exactEnds, 0);
    }
  }
}

// ---- Lightning, beams, static and the channel blend -------------------------------------------

TEST_F(DrawingEffects, ABoltOfNoLengthIsOneZeroLineAndOneDisc) {
  DrawSeeded("draw_lightning", {50, 60, 50, 60, 2, 4, 255, 255, 3, 1, 20, true}, 1);
  ASSERT_EQ(s_Calls.size(), 2u);
  EXPECT_EQ(s_Calls[0].a(0), SPR_pixel);
  EXPECT_EQ(s_Calls[0].a(4), 0);
  EXPECT_EQ(s_Calls[1].a(0), SPR_circle);
  EXPECT_EQ(s_Calls[1].a(2), 50);
  EXPECT_EQ(s_Calls[1].a(3), 60);
  EXPECT_DOUBLE_EQ(s_Calls[1].a(4), 4.0 / 2 / 80 * 2);
}

TEST_F(DrawingEffects, AnEvenBoltIsFiftyOneSegmentsWithWidthsSwingingAboveTheSecond) {
  struct Case {
    double w1, w2, jitter;
    double minWidth, maxWidth;
  };
  const Case cases[] = {{3, 3, 0, 3, 3}, {2, 4, 0, 4, 6}, {2, 4, 5, 4, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.w1 * 10 + c.jitter);
    DrawSeeded("draw_lightning", {0, 100, 500, 100, c.w1, c.w2, 255, 255, 0, c.jitter, 20, false}, 12);
    const std::vector<Seen> draws = CallsOf("draw_sprite_ext");
    ASSERT_EQ(draws.size(), 102u);
    for (size_t i = 0; i < draws.size(); i += 2) {
      const Seen &line = draws[i], &disc = draws[i + 1];
      EXPECT_EQ(line.a(0), SPR_pixel);
      EXPECT_EQ(disc.a(0), SPR_circle);
      EXPECT_EQ(line.a(7), 255);
      const double width = line.a(5);
      EXPECT_GE(width, c.minWidth - 1e-9);
      EXPECT_LE(width, c.maxWidth + 1e-9);
      EXPECT_NEAR(disc.a(4), width / 2 / 80 * 2, 1e-12) << "the joint is as wide as its line";
      EXPECT_LE(std::fabs(disc.a(3) - 100), c.jitter + 1e-9) << "points stay within the jitter";
    }
    // The last joint is the end point itself.
    EXPECT_EQ(draws.back().a(2), 500);
    EXPECT_EQ(draws.back().a(3), 100);
  }
}

TEST_F(DrawingEffects, ABeamFragmentFollowsThePulseAndLeavesTheAlphaAtOne) {
  struct Case {
    double pulse, width, colour;
  };
  const double c1 = 0x800080, c2 = 0x00FF00;
  // Widths 2 and 6: the first half runs from 2 × 6 − 2 = 10 down to 6, the second back up.
  const Case cases[] = {{0, 10, c1}, {1, 6, c2}, {1.5, 8, R("merge_colour", {c2, c1, 0.5})}, {0.5, 8, R("merge_colour", {c1, c2, 0.5})}};
  Play::SetVarReal(caller_, "maxsize", 8);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pulse);
    DrawSeeded("draw_beam_fragment", {10, 10, 90, 10, 2, 6, c1, c2, c.pulse}, 1, 0.3);
    const std::vector<Seen> alphas = CallsOf("draw_set_alpha");
    ASSERT_EQ(alphas.size(), 2u);
    EXPECT_DOUBLE_EQ(alphas[0].a(0), c.width / 8);
    EXPECT_EQ(alphas[1].a(0), 1);
    const std::vector<Seen> draws = CallsOf("draw_sprite_ext");
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_DOUBLE_EQ(draws[0].a(5), c.width);
    EXPECT_EQ(draws[0].a(7), c.colour);
    EXPECT_EQ(draws[1].a(0), SPR_circle);
    EXPECT_EQ(draws[1].a(2), 10) << "the cap sits on the start";
    EXPECT_EQ(draws[1].a(7), c.colour);
  }
}

TEST_F(DrawingEffects, TheChannelBlendTruncatesAndLetsChannelsSpill) {
  struct Case {
    std::vector<Value> args;
    double colour;
  };
  const Case cases[] = {
      {{255, 0, 0, 0, 0, 255, 0.5}, 127 + 127 * 65536},  // rounding would give 128 each
      {{10, 20, 30, 10, 20, 30, 0.7}, 10 + 20 * 256 + 30 * 65536},
      {{0, 0, 0, 255, 255, 255, 1}, 16777215},
      {{0, 0, 0, 512, 0, 0, 1}, 512},  // red past 255 runs into green
      {{0, 0, 0, -3, 0, 0, 0.5}, -1},  // truncated toward zero
  };
  for (const Case& c : cases) {
    Value result;
    InDraw([&](KXObjectBase* self) { result = Call("fastmerge_col", c.args, self); });
    EXPECT_EQ(result.real(), c.colour) << c.args[0].real() << " " << c.args[3].real();
  }
}

TEST_F(DrawingEffects, StaticCoversTheRectangleInSquaresCutAtItsEdges) {
  double frame = -1;
  InDraw([&](KXObjectBase* self) {
    CallBuiltin("random_set_seed", {31});
    frame = R("round", {R("random", {3})});
    CallBuiltin("draw_set_colour", {0x123456});
    CallBuiltin("draw_set_alpha", {0.5});
    CallBuiltin("random_set_seed", {31});
    s_Calls.clear();
    Call("draw_static", {30, 40, 250, 120, 200, 2}, self);
  });
  const std::vector<Seen> parts = CallsOf("draw_sprite_part_ext");
  ASSERT_EQ(parts.size(), 2u);
  struct Want {
    double x, width;
  };
  const Want want[] = {{30, 100}, {230, 25}};  // the second column is 50 pixels on screen
  for (int k = 0; k < 2; ++k) {
    const Seen& p = parts[k];
    EXPECT_EQ(p.a(0), SPR_tv_static);
    EXPECT_EQ(p.a(1), frame) << "one frame for the whole call";
    EXPECT_GE(p.a(2), 0);
    EXPECT_LE(p.a(2), 320 - 100);
    EXPECT_LE(p.a(3), 240 - 100);
    EXPECT_EQ(p.a(2), std::round(p.a(2)));
    EXPECT_EQ(p.a(4), want[k].width);
    EXPECT_EQ(p.a(5), 60);  // the 120 rows of the rectangle, at scale 2
    EXPECT_EQ(p.a(6), want[k].x);
    EXPECT_EQ(p.a(7), 40);
    EXPECT_EQ(p.a(8), 2);
    EXPECT_EQ(p.a(9), 2);
    EXPECT_EQ(p.a(10), 0x123456);
    EXPECT_NEAR(p.a(11), 0.5, 1.0 / 255);
  }
  EXPECT_EQ(R("sprite_get_number", {SPR_tv_static}), 4);
  EXPECT_GE(R("sprite_get_width", {SPR_tv_static}), 320);
  EXPECT_GE(R("sprite_get_height", {SPR_tv_static}), 240);
}

// ---- Swaying and wavy sprites ---------------------------------------------------------------

TEST_F(DrawingEffects, AWaveCutsTheSpriteIntoStripsAndCullsThemAgainstTheView) {
  int32_t sprite = -1;
  InDraw([&](KXObjectBase*) { sprite = TestSprite(16, 10, 0, 0); });
  struct Case {
    const char* what;
    double y, yview;
    std::vector<double> tops;
  };
  const Case cases[] = {
      {"in view", 100, 0, {0, 3, 6, 9}},
      {"wholly above the view", 100, 1000, {}},
      {"its top below the view", 800, 0, {0}},
      {"cut by the view's top", 100, 104.5, {3, 6, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Play::SetGlobalReal("yview", c.yview);
    DrawSeeded("draw_sprite_wavy", {sprite, 0, 50, c.y, 1, 1, 3, 10, 0, 90}, 1, 0.5, 0x00FF00);
    const std::vector<Seen> parts = CallsOf("draw_sprite_part_ext");
    std::vector<double> tops;
    for (const Seen& p : parts) tops.push_back(p.a(3));
    EXPECT_EQ(tops, c.tops);
    for (const Seen& p : parts) {
      // Amplitude 10 from phase 0 in steps of 90: the first two strips share the start.
      const int k = static_cast<int>(p.a(3)) / 3;
      const double shift[] = {10, 10, 0, -10};
      EXPECT_NEAR(p.a(6), 50 + shift[k], 1e-9);
      EXPECT_EQ(p.a(7), c.y + p.a(3));
      EXPECT_EQ(p.a(5), k == 3 ? 1 : 3) << "the last strip is one row";
      EXPECT_EQ(p.a(10), 0x00FF00);
      EXPECT_NEAR(p.a(11), 0.5, 1.0 / 255);
    }
  }
  // Without a jitter the random wave is the same wave with every strip drawn.
  Play::SetGlobalReal("yview", 1000);
  DrawSeeded("draw_sprite_wavy_random", {sprite, 0, 50, 100, 1, 1, 3, 10, 0, 90, 0}, 1);
  std::vector<double> xs;
  for (const Seen& p : CallsOf("draw_sprite_part_ext")) xs.push_back(p.a(6));
  ASSERT_EQ(xs.size(), 4u);
  EXPECT_NEAR(xs[0], 60, 1e-9);
  EXPECT_NEAR(xs[2], 50, 1e-9);
  EXPECT_NEAR(xs[3], 40, 1e-9);
}

TEST_F(DrawingEffects, ASwayBendsTheBottomRowsAndDrawsTheRestInOnePiece) {
  int32_t sprite = -1, flat = -1;
  InDraw([&](KXObjectBase*) {
    sprite = TestSprite(16, 10, 3, 4);
    flat = TestSprite(16, 2, 0, 0);
  });
  struct Part {
    double top, height, x, y;
  };
  struct Case {
    const char* what;
    int32_t sprite;
    double sway;
    std::vector<Part> parts;
  };
  const double x = 100, y = 50;
  const Case cases[] = {
      {"no sway: one piece", sprite, 0, {{0, 10, x - 3, y - 4}}},
      {"a tiny sway: the bottom two rows only", sprite, 0.2, {{8, 2, x + 0.2 - 3, y + 8 - 4}, {0, 8, x - 3, y - 4}}},
      {"a sprite of two rows", flat, 8, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DrawSeeded("draw_sprite_sway", {c.sprite, 0, x, y, c.sway}, 1);
    const std::vector<Seen> parts = CallsOf("draw_sprite_part");
    ASSERT_EQ(parts.size(), c.parts.size());
    for (size_t k = 0; k < parts.size(); ++k) {
      EXPECT_EQ(parts[k].a(2), 0);
      EXPECT_EQ(parts[k].a(3), c.parts[k].top);
      EXPECT_EQ(parts[k].a(4), 16);
      EXPECT_EQ(parts[k].a(5), c.parts[k].height);
      EXPECT_NEAR(parts[k].a(6), c.parts[k].x, 1e-9);
      EXPECT_EQ(parts[k].a(7), c.parts[k].y);
    }
  }
  // A sway of 8 on a tall sprite: each strip shifted 1.03 times less than the one below.
  InDraw([&](KXObjectBase*) { sprite = TestSprite(16, 300, 0, 0); });
  DrawSeeded("draw_sprite_sway", {sprite, 0, 0, 0, 8}, 1);
  const std::vector<Seen> parts = CallsOf("draw_sprite_part");
  ASSERT_EQ(parts.size(), 113u) << "112 strips and the rest";
  for (size_t k = 1; k < 112; ++k) EXPECT_NEAR(parts[k - 1].a(6) / parts[k].a(6), 1.03, 1e-9);
  EXPECT_EQ(parts.back().a(6), 0);
  EXPECT_EQ(parts.back().a(5), 300 - 2 * 112);
}

// ---- The pulse ----------------------------------------------------------------------------------

TEST_F(DrawingEffects, ThePulseFallsAndRisesBetweenItsBoundsPerInstance) {
  CInstance* other = Place("obj_testtube_what", 0, 0);
  std::vector<double> values, others, still;
  // Both instances draw; the calls name each one.
  InDraw([&](KXObjectBase*) {
    Call("pulse_init", {}, caller_);
    Call("pulse_init", {}, other);
    for (int k = 0; k < 80; ++k) {
      values.push_back(Call("get_pulse", {0.03}, caller_).real());
      others.push_back(Call("get_pulse", {0.25}, other).real());
    }
  });
  ASSERT_EQ(values.size(), 80u);
  EXPECT_NEAR(values[0], 0.97, 1e-9);
  // Down by 0.03 a call to -0.02 (the 34th call), up again to 1.03, then down.
  for (int k = 1; k < 34; ++k) EXPECT_NEAR(values[k], 0.97 - 0.03 * k, 1e-9) << k;
  EXPECT_NEAR(values[33], -0.02, 1e-9);
  for (int k = 34; k < 68; ++k) EXPECT_NEAR(values[k], -0.02 + 0.03 * (k - 33), 1e-9) << k;
  EXPECT_NEAR(values[67], 1.0, 1e-9);
  EXPECT_NEAR(values[68], 1.03, 1e-9);
  EXPECT_NEAR(values[69], 1.0, 1e-9);
  // The other instance went its own way at its own speed.
  EXPECT_NEAR(others[0], 0.75, 1e-9);
  EXPECT_NEAR(others[4], -0.25, 1e-9);
  EXPECT_NEAR(others[5], 0, 1e-9);
  EXPECT_NEAR(others[9], 1.0, 1e-9);
  EXPECT_NEAR(others[10], 1.25, 1e-9);
  EXPECT_NEAR(others[11], 1.0, 1e-9);
  // A speed of 0 holds the value.
  InDraw([&](KXObjectBase*) {
    Call("pulse_init", {}, caller_);
    for (int k = 0; k < 3; ++k) still.push_back(Call("get_pulse", {0}, caller_).real());
  });
  EXPECT_EQ(still, (std::vector<double>{1, 1, 1}));
  EXPECT_EQ(Real(caller_, "fx_pulse"), 1);
}

// ---- Worn-tape distortion -------------------------------------------------------------------

TEST_F(DrawingEffects, WithoutBandsTheCrtImageDrawsEveryStripOnceAndScanLinesEndAtAlphaOne) {
  int passes = 0;
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE(seed);
    DrawSeeded("draw_crt_image", {SPR_bigcircle, 0, 20, 30}, seed, 0.4);
    const std::vector<Seen> strips = CallsOf("draw_sprite_part_ext");
    ASSERT_EQ(strips.size(), 200u);
    for (size_t k = 0; k < strips.size(); ++k) {
      const Seen& s = strips[k];
      EXPECT_EQ(s.a(3), 2.0 * k);
      EXPECT_EQ(s.a(4), 400);
      EXPECT_EQ(s.a(5), 2);
      EXPECT_EQ(s.a(7), 30 + 4.0 * k);
      EXPECT_EQ(s.a(8), 2);
      EXPECT_GE(s.a(11), 0.8 - 1e-6);
      EXPECT_LT(s.a(11), 1.0);
      EXPECT_TRUE(kTints.count(s.a(10))) << s.a(10);
      const double shift = s.a(6) - 20;
      EXPECT_TRUE(shift == 0 || (std::fabs(shift) >= 2 && std::fabs(shift) <= 10 && std::fmod(shift, 2) == 0)) << shift;
      if (shift == 0) {
        EXPECT_EQ(s.a(10), kWhite) << "a plain strip is white";
      }
    }
    const std::vector<Seen> alphas = CallsOf("draw_set_alpha");
    if (!alphas.empty()) {
      ++passes;
      EXPECT_EQ(alphas.back().a(0), 1);
      EXPECT_EQ(R("draw_get_alpha", {}), 1);
      for (const Seen& l : CallsOf("draw_sprite_ext")) EXPECT_EQ(l.a(5), 2) << "scan lines are 2 pixels";
    }
  }
  EXPECT_GT(passes, 0) << "no seed ran a scan-line pass";
}

TEST_F(DrawingEffects, IdleChanceZeroGlitchesEveryStripByTheMembersOwnOffsets) {
  // The scaled member: strips of 3 rows at scale 3, every offset times 3.
  DrawSeeded("draw_crt_image_ext", {SPR_circle, 0, 20, 10, 3, 0}, 4);
  const std::vector<Seen> strips = CallsOf("draw_sprite_part_ext");
  ASSERT_EQ(strips.size(), 27u);
  for (size_t k = 0; k < strips.size(); ++k) {
    const Seen& s = strips[k];
    EXPECT_EQ(s.a(3), 3.0 * k);
    EXPECT_EQ(s.a(5), 3);
    EXPECT_EQ(s.a(7), 10 + 9.0 * k);
    EXPECT_EQ(s.a(8), 3);
    const double shift = s.a(6) - 20;
    EXPECT_TRUE(std::fabs(shift) >= 6 && std::fabs(shift) <= 30 && std::fmod(shift, 6) == 0) << shift;
  }
  for (const Seen& l : CallsOf("draw_sprite_ext")) EXPECT_EQ(l.a(5), 3) << "scan lines as wide as the scale";

  // The surface: tinted glitches shift by an eighth of the offset, white ones by a quarter.
  Value surface;
  InDraw([&](KXObjectBase* self) {
    surface = CallBuiltin("surface_create", {8, 64});
    CallBuiltin("random_set_seed", {6});
    s_Calls.clear();
    Call("draw_crt_surface", {surface, 2, 100, 0, 1, 1, 0}, self);
  });
  const std::vector<Seen> parts = CallsOf("draw_surface_part_ext");
  ASSERT_EQ(parts.size(), 32u);
  int tinted = 0;
  for (const Seen& s : parts) {
    // An offset d of 2 to 10, even, either way: shifted by d / 4, or by d / 8 when tinted (a
    // tint can be white too).
    const auto isOffset = [](double d) { return d >= 2 && d <= 10 && std::fmod(d, 2) == 0; };
    const double shift = std::fabs(s.a(5) - 100);
    const bool eighth = isOffset(shift * 8), quarter = isOffset(shift * 4);
    EXPECT_TRUE(kTints.count(s.a(9)));
    if (s.a(9) != kWhite) {
      EXPECT_TRUE(eighth) << shift;
      ++tinted;
    } else {
      EXPECT_TRUE(eighth || quarter) << shift;
    }
  }
  EXPECT_LT(tinted, 16) << "about one in nine glitches is tinted";
}

TEST_F(DrawingEffects, BandsClaimTheStripsInTheirReachAndDrawThemAsTheirFieldsSay) {
  // Strips of spr_circle at (20, 0): tops 4 × k; a band at 50 reaching 10 claims 44 to 56.
  const std::set<double> claimed = {22, 24, 26, 28};
  struct Case {
    const char* what;
    double offset, color, lines;
    size_t draws;  // of each claimed strip
    bool shifted, tinted;
  };
  const Case cases[] = {
      {"neither shifted nor lined: gone", 0, 0, 0, 0, false, false},
      {"shifted", 1, 0, 0, 1, true, false},
      {"shifted and tinted", 1, 1, 0, 1, true, true},
      {"lined", 0, 0, 1, 1, false, false},
      {"shifted and lined", 1, 0, 1, 2, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Enter("__unused_room_1");
    caller_ = Place("obj_testtube_what", 0, 0);
    Place("obj_vhs_distortion", 0, 50,
          {{"length", 10}, {"chance", 0}, {"offset", c.offset}, {"color", c.color}, {"lines", c.lines}});
    DrawSeeded("draw_crt_image", {SPR_circle, 0, 20, 0}, 5);
    std::map<double, std::vector<Seen>> byRow;
    for (const Seen& s : CallsOf("draw_sprite_part_ext")) byRow[s.a(3)].push_back(s);
    for (double row = 0; row < 80; row += 2) {
      SCOPED_TRACE(row);
      if (!claimed.count(row)) {
        EXPECT_EQ(byRow[row].size(), 1u);
        continue;
      }
      ASSERT_EQ(byRow[row].size(), c.draws);
      if (c.draws == 0) continue;
      const Seen& first = byRow[row][0];
      EXPECT_EQ(first.a(6) != 20, c.shifted);
      if (c.shifted) {
        EXPECT_LE(std::fabs(first.a(6) - 20), 10);
      }
      if (c.tinted) {
        EXPECT_TRUE(kTints.count(first.a(10)));
      }
      if (!c.tinted) {
        EXPECT_EQ(first.a(10), kWhite);
      }
    }
    // Scan lines run just above the claimed strips when the band lines them.
    const std::vector<Seen> lines = CallsOf("draw_sprite_ext");
    if (c.lines == 0) {
      for (const Seen& l : lines) EXPECT_FALSE(claimed.count((l.a(3) + 1 + 1) / 2)) << "an idle pass only";
    } else {
      EXPECT_FALSE(lines.empty());
      EXPECT_EQ(R("draw_get_alpha", {}), 1);
    }
    EXPECT_EQ(Real(caller_, "av_i"), 80);
    EXPECT_EQ(Real(caller_, "distorted"), 0) << "the last strip was not in reach";
  }
}

TEST_F(DrawingEffects, TheCrtSurfaceHeedsBandsOnlyWhenAskedAndAMissingSurfaceDrawsNothing) {
  struct Case {
    const char* what;
    std::vector<Value> tail;  // idle chance and the band switch
    size_t strips;
  };
  const Case cases[] = {
      {"bands on", {1000, true}, 4},  // the strip at row 8 (y 16) is claimed and not drawn
      {"bands off", {1000, false}, 5},
      {"no switch", {1000}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Enter("__unused_room_1");
    caller_ = Place("obj_testtube_what", 0, 0);
    Place("obj_vhs_distortion", 0, 17, {{"length", 2}, {"chance", 0}, {"offset", 0}, {"color", 0}, {"lines", 0}});
    Value surface;
    std::vector<Value> args;
    InDraw([&](KXObjectBase* self) {
      surface = CallBuiltin("surface_create", {12, 20});
      args = {surface, 4, 0, 0, 2, 2};
      args.insert(args.end(), c.tail.begin(), c.tail.end());
      s_Calls.clear();
      Call("draw_crt_surface", args, self);
    });
    const std::vector<Seen> strips = CallsOf("draw_surface_part_ext");
    EXPECT_EQ(strips.size(), c.strips);
    for (const Seen& s : strips) {
      EXPECT_EQ(s.a(4), 4);
      EXPECT_EQ(s.a(6), 2 * s.a(2));
      EXPECT_EQ(s.a(8), 2);
    }
  }
  // A surface that does not exist has no rows: nothing is drawn and nothing raised.
  for (const char* script : {"draw_crt_surface", "draw_distorted_surface"}) {
    SCOPED_TRACE(script);
    DrawSeeded(script, {987654, 4, 0, 0, 1, 1, 0, true}, 1);
    EXPECT_TRUE(s_Calls.empty());
  }
}

TEST_F(DrawingEffects, ThePlainDistortionsCoverTheirRowsAsTheirStripsSay) {
  Play::SetVarReal(caller_, "dir", -1);
  // The sprite in strips of the scale, about half drawn, mirrored by dir and tinted.
  DrawSeeded("draw_sprite_distorted", {SPR_circle, 0, 10, 20, 2, 99}, 3);
  const std::vector<Seen> strips = CallsOf("draw_sprite_part_ext");
  EXPECT_GT(strips.size(), 10u);
  EXPECT_LT(strips.size(), 70u);
  for (const Seen& s : strips) {
    EXPECT_EQ(std::fmod(s.a(3), 2), 0);
    EXPECT_EQ(s.a(5), 2);
    EXPECT_EQ(s.a(7), 20 + 2 * s.a(3));
    EXPECT_EQ(s.a(8), -2);
    EXPECT_TRUE(kTints.count(s.a(10)));
    EXPECT_GE(s.a(11), 0.6 - 1e-6);
    EXPECT_LT(s.a(11), 0.8 + 1e-6);
  }
  EXPECT_EQ(Real(caller_, "av_i"), 80);

  // The logo: strips of 2 to 10 rows cover the frame once, the last ones a row each.
  for (uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    DrawSeeded("draw_sprite_distorted_logo", {SPR_circle, 0, 10, 20, 1}, seed);
    double next = 0;
    for (const Seen& s : CallsOf("draw_sprite_part_ext")) {
      EXPECT_EQ(s.a(3), next);
      EXPECT_EQ(s.a(7), 20 + s.a(3));
      EXPECT_EQ(s.a(11), 1);
      EXPECT_TRUE(s.a(5) == 1 || (s.a(5) >= 2 && s.a(5) <= 10));
      if (s.a(5) == 1) {
        EXPECT_GE(s.a(3) + 10, 80) << "single rows only where a strip would pass the bottom";
      }
      next += s.a(5);
    }
    EXPECT_EQ(next, 80);
  }

  // The surface: strips of 1 to 11 units; glitches are one unit.
  Value surface;
  InDraw([&](KXObjectBase* self) {
    surface = CallBuiltin("surface_create", {12, 200});
    s_Calls.clear();
    Call("draw_distorted_surface", {surface, 2, 0, 0, 2, 2, 3}, self);
  });
  double next = 0;
  for (const Seen& s : CallsOf("draw_surface_part_ext")) {
    EXPECT_EQ(s.a(2), next);
    const bool glitch = s.a(5) != 0;
    if (glitch) {
      EXPECT_EQ(s.a(4), 2);
    } else {
      EXPECT_EQ(s.a(10), 1);
    }
    next += s.a(4);
  }
  EXPECT_GE(next, 200);
}

}  // namespace
