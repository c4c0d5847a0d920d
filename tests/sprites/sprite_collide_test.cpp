// Pixel tests of sprite masks: the pixel-centre and pixel-corner sprite tests, points,
// rectangles, ellipses and segments, the scales that cover nothing, and scans that stay
// bounded at scales and positions far past any frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "engine/sprites/sprite.h"

namespace {

// A sprite of one frame whose stored mask is set where the text has '#'; box and origin as given.
class MaskSprite {
 public:
  MaskSprite(const std::vector<const char*>& rows, int32_t ox = 0, int32_t oy = 0) {
    s.height = static_cast<int32_t>(rows.size());
    s.width = static_cast<int32_t>(std::strlen(rows[0]));
    const int32_t stride = (s.width + 7) / 8;
    bits.assign(static_cast<size_t>(stride * s.height), 0);
    for (int32_t y = 0; y < s.height; ++y)
      for (int32_t x = 0; x < s.width; ++x)
        if (rows[y][x] == '#') bits[y * stride + x / 8] |= static_cast<uint8_t>(0x80u >> (x % 8));
    s.frameCount = 1;
    s.fileMasks = bits.data();
    s.fileMaskCount = 1;
    s.precise = 1;
    s.originX = ox;
    s.originY = oy;
    s.bboxLeft = s.bboxTop = 0;
    s.bboxRight = static_cast<float>(s.width - 1);
    s.bboxBottom = static_cast<float>(s.height - 1);
  }
  ~MaskSprite() { s.fileMasks = nullptr; }
  CSprite s;
  std::vector<uint8_t> bits;
};

// The pose of an unrotated instance with its room box (right and bottom exclusive), as the
// runner computes it outside the compatibility mode.
CollisionPose Pose(const CSprite& s, float x, float y, float xs = 1, float ys = 1, float angle = 0) {
  CollisionPose p{};
  p.frame = 0;
  p.x = x;
  p.y = y;
  p.xscale = xs;
  p.yscale = ys;
  p.angle = angle;
  float l = (s.bboxLeft - static_cast<float>(s.originX)) * xs + x;
  float r = l + xs * (s.bboxRight - s.bboxLeft + 1);
  float t = (s.bboxTop - static_cast<float>(s.originY)) * ys + y;
  float b = t + ys * (s.bboxBottom - s.bboxTop + 1);
  p.box = {std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)};
  return p;
}

CollisionPose WithBox(CollisionPose p, float l, float t, float r, float b) {
  p.box = {l, t, r, b};
  return p;
}

TEST(SpriteCollide, SpriteAgainstSpriteUnderBothMethods) {
  MaskSprite wide({"###########", "###########"});  // 11 x 2, every pixel set
  MaskSprite small({"####", "####"});
  MaskSprite mirrored({"#..."});  // only its first column
  MaskSprite dot({"#"});
  MaskSprite ring({"###", "#.#", "###"});
  struct Case {
    const char* what;
    const CSprite* a;
    CollisionPose pa;
    const CSprite* b;
    CollisionPose pb;
    bool centre, corner;
  };
  const Case cases[] = {
      // Boxes touching along an edge: no sample centre lies in both; the corner method tests the
      // shared column, where both frames are set.
      {"edge-touching boxes", &wide.s, WithBox(Pose(wide.s, 0, 0), 0, 0, 10, 1), &small.s,
       WithBox(Pose(small.s, 10, 0), 10, 0, 14, 1), false, true},
      {"one column of overlap", &wide.s, Pose(wide.s, 0, 0), &small.s, Pose(small.s, 10, 0), true, true},
      // x scale -1 at x = 10 shows column 0 at room column 9 (the corner method shifts the
      // position by one first).
      {"mirrored: the set column", &mirrored.s, WithBox(Pose(mirrored.s, 10, 0, -1), 0, 0, 20, 1), &dot.s,
       Pose(dot.s, 9, 0), true, true},
      {"mirrored: a clear column", &mirrored.s, WithBox(Pose(mirrored.s, 10, 0, -1), 0, 0, 20, 1), &dot.s,
       Pose(dot.s, 8, 0), false, false},
      {"mirrored: past the frame", &mirrored.s, WithBox(Pose(mirrored.s, 10, 0, -1), 0, 0, 20, 1), &dot.s,
       Pose(dot.s, 10, 0), false, false},
      {"inside the ring's hole", &ring.s, Pose(ring.s, 0, 0), &dot.s, Pose(dot.s, 1, 1), false, false},
      {"on the ring", &ring.s, Pose(ring.s, 0, 0), &dot.s, Pose(dot.s, 2, 1), true, true},
      {"doubled ring: its hole", &ring.s, Pose(ring.s, 0, 0, 2, 2), &dot.s, Pose(dot.s, 3, 3), false, false},
      {"doubled ring: its edge", &ring.s, Pose(ring.s, 0, 0, 2, 2), &dot.s, Pose(dot.s, 5, 3), true, true},
      {"a zero x scale", &wide.s, Pose(wide.s, 0, 0, 0, 1), &small.s, Pose(small.s, 0, 0), false, false},
      {"a zero y scale on the other", &wide.s, Pose(wide.s, 0, 0), &small.s, Pose(small.s, 0, 0, 1, 0), false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.a->CollideSprite(c.pa, c.b, c.pb), c.centre) << c.what;
    EXPECT_EQ(c.a->CollideSpriteCompat(c.pa, c.b, c.pb), c.corner) << c.what;
    // Either sprite may ask.
    EXPECT_EQ(c.b->CollideSprite(c.pb, c.a, c.pa), c.centre) << c.what << " (swapped)";
    EXPECT_EQ(c.b->CollideSpriteCompat(c.pb, c.a, c.pa), c.corner) << c.what << " (swapped)";
  }
  EXPECT_FALSE(wide.s.CollideSprite(Pose(wide.s, 0, 0), nullptr, Pose(wide.s, 0, 0)));
}

// The two sprite tests for unrotated sprites, sample by sample as their definitions read.
bool MaskHit(const CSprite& s, double u, double v) {
  if (!(u > -1 && u < s.width && v > -1 && v < s.height)) return false;
  const uint8_t* m = s.GetMask(0);
  return !m || s.MaskBitSet(static_cast<int32_t>(u), static_cast<int32_t>(v), m);
}

bool CentreByHand(const CSprite& a, const CollisionPose& pa, const CSprite& b, const CollisionPose& pb) {
  auto hit = [](const CSprite& s, const CollisionPose& p, float x, float y) {
    const float u = (x - p.x) * (1.0f / p.xscale) + static_cast<float>(s.originX);
    const float v = (y - p.y) * (1.0f / p.yscale) + static_cast<float>(s.originY);
    const float r = s.bboxRight + 1, bo = s.bboxBottom + 1;
    if (!(u >= std::max(s.bboxLeft, 0.0f) && u < std::min(r, float(s.width)))) return false;
    if (!s.GetMask(0)) return true;
    return v >= std::max(s.bboxTop, 0.0f) && v < std::min(bo, float(s.height)) && MaskHit(s, u, v);
  };
  const float top = std::floor(std::max(pa.box.top, pb.box.top)) + 0.5f;
  const float left = std::floor(std::max(pa.box.left, pb.box.left)) + 0.5f;
  for (float y = top; y < std::ceil(std::min(pa.box.bottom, pb.box.bottom)); ++y)
    for (float x = left; x < std::ceil(std::min(pa.box.right, pb.box.right)); ++x)
      if (hit(a, pa, x, y) && hit(b, pb, x, y)) return true;
  return false;
}

bool CornerByHand(const CSprite& a, const CollisionPose& pa, const CSprite& b, const CollisionPose& pb) {
  const bool unit = pa.xscale == 1 && pa.yscale == 1 && pb.xscale == 1 && pb.yscale == 1;
  auto hit = [unit](const CSprite& s, const CollisionPose& p, float i, float j) {
    if (unit)  // whole offsets from the nearest whole positions
      return MaskHit(s, i - std::nearbyint(p.x) + static_cast<float>(s.originX),
                     j - std::nearbyint(p.y) + static_cast<float>(s.originY));
    const float x = p.xscale < 0 ? p.x - 1 : p.x, y = p.yscale < 0 ? p.y - 1 : p.y;
    return MaskHit(s, (i - x) * (1.0f / p.xscale) + static_cast<float>(s.originX),
                   (j - y) * (1.0f / p.yscale) + static_cast<float>(s.originY));
  };
  const float top = std::trunc(std::max(pa.box.top, pb.box.top));
  const float left = std::trunc(std::max(pa.box.left, pb.box.left));
  for (float j = top; j <= std::trunc(std::min(pa.box.bottom, pb.box.bottom)); ++j)
    for (float i = left; i <= std::trunc(std::min(pa.box.right, pb.box.right)); ++i)
      if (hit(a, pa, i, j) && hit(b, pb, i, j)) return true;
  return false;
}

TEST(SpriteCollide, ScaledSpritesAnswerAsASampleBySampleWalk) {
  MaskSprite ring({"..####..", ".#....#.", "#......#", "#..##..#", "#......#", ".#....#.", "..####.."}, 3, 4);
  MaskSprite bars({"#.#.#", ".....", "#.#.#"}, 1, 1);
  const float scales[] = {1.0f, 2.5f, -1.0f, 0.75f, -3.25f, 1.5f};
  int hits = 0, misses = 0;
  for (int k = 0; k < 400; ++k) {
    const float sa = scales[k % 6], ta = scales[(k / 6) % 6], sb = scales[(k / 2) % 6], tb = scales[(k / 3) % 6];
    const CollisionPose pa = Pose(ring.s, 20.0f + 0.37f * static_cast<float>(k % 11), 20.25f, sa, ta);
    const float bx = 14.0f + 0.5f * static_cast<float>(k % 23), by = 12.0f + 0.75f * static_cast<float>(k % 19);
    const CollisionPose pb = Pose(bars.s, bx, by, sb, tb);
    const bool centre = CentreByHand(ring.s, pa, bars.s, pb);
    EXPECT_EQ(ring.s.CollideSprite(pa, &bars.s, pb), centre) << k;
    EXPECT_EQ(ring.s.CollideSpriteCompat(pa, &bars.s, pb), CornerByHand(ring.s, pa, bars.s, pb)) << k;
    (centre ? hits : misses) += 1;
  }
  EXPECT_GT(hits, 40);
  EXPECT_GT(misses, 40);
}

TEST(SpriteCollide, RotatedSpritesMeetOnlyWhereBothMasksAre) {
  // An L (the top row and the left column) turned by 90 degrees about its origin (0, 0), met
  // by a one-pixel dot all around it and checked against the frame cell each sample centre
  // turns back to.
  MaskSprite ell({"####", "#...", "#...", "#..."});
  MaskSprite dot({"#"});
  const float angle = 90.0f;
  int hits = 0;
  for (int y = -6; y <= 6; ++y)
    for (int x = -6; x <= 6; ++x) {
      CollisionPose pa = WithBox(Pose(ell.s, 0, 0, 1, 1, angle), -6, -6, 6, 6);
      CollisionPose pb = Pose(dot.s, static_cast<float>(x), static_cast<float>(y));
      // The sample centre (x + 0.5, y + 0.5) turned back by the angle lands on frame cell (u, v).
      const float u = -(y + 0.5f), v = x + 0.5f;  // sin(-90) = -1, cos(-90) = 0
      const bool inside = u >= 0 && u < 4 && v >= 0 && v < 4;
      const bool expected = inside && (static_cast<int>(v) == 0 || static_cast<int>(u) == 0);
      EXPECT_EQ(ell.s.CollideSprite(pa, &dot.s, pb), expected) << x << "," << y;
      hits += expected;
    }
  EXPECT_EQ(hits, 7);
}

TEST(SpriteCollide, PointsRectanglesAndEllipses) {
  MaskSprite ring({"#####", "#...#", "#...#", "#...#", "#####"}, 2, 2);  // centred on its origin
  MaskSprite corners({"#...#", ".....", ".....", ".....", "#...#"}, 2, 2);
  struct Case {
    const char* what;
    const CSprite* s;
    char shape;  // p point, r rectangle, e ellipse
    float x1, y1, x2, y2;
    bool hit;
  };
  // Both at (10, 10), covering room pixels 8..12.
  const Case cases[] = {
      {"point on the ring", &ring.s, 'p', 8, 8, 0, 0, true},
      {"point in the hole", &ring.s, 'p', 10, 10, 0, 0, false},
      {"point beside the frame", &ring.s, 'p', 13, 10, 0, 0, false},
      {"rectangle inside the hole", &ring.s, 'r', 9, 9, 11, 11, false},
      {"rectangle reaching the ring", &ring.s, 'r', 9, 9, 12, 11, true},
      {"rectangle outside", &ring.s, 'r', 14, 14, 20, 20, false},
      {"ellipse inside the hole", &ring.s, 'e', 9, 9, 11, 11, false},
      {"ellipse through the ring's sides", &ring.s, 'e', 7, 9, 13, 11, true},
      // The box of the ellipse holds the four set corners, the ellipse none of them.
      {"rectangle over the corners", &corners.s, 'r', 8, 8, 12, 12, true},
      {"ellipse inside the corners", &corners.s, 'e', 8, 8, 12, 12, false},
  };
  for (const Case& c : cases) {
    const CollisionPose p = Pose(*c.s, 10, 10);
    bool got = false;
    if (c.shape == 'p') got = c.s->CollidePoint(p, c.x1, c.y1);
    if (c.shape == 'r') got = c.s->CollideRectangle(p, c.x1, c.y1, c.x2, c.y2);
    if (c.shape == 'e') got = c.s->CollideEllipse(p, c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(got, c.hit) << c.what;
  }
  // A frame without a mask is solid wherever its frame reaches.
  MaskSprite plain({"...", "..."});
  plain.s.fileMasks = nullptr;
  plain.s.fileMaskCount = 0;
  const CollisionPose q = Pose(plain.s, 0, 0);
  EXPECT_TRUE(plain.s.CollidePoint(q, 0, 0));
  EXPECT_TRUE(plain.s.CollidePoint(q, 2, 1));
  EXPECT_FALSE(plain.s.CollidePoint(q, 3, 1));
  EXPECT_FALSE(plain.s.CollidePoint(q, 0, -1));
  EXPECT_TRUE(plain.s.CollideRectangle(q, 50, 50, 60, 60));  // the box test is the caller's
  // Scaled to nothing: no test divides by the zero scale, none hits.
  for (const CollisionPose& z : {Pose(ring.s, 10, 10, 0, 1), Pose(ring.s, 10, 10, 1, 0)}) {
    CollisionPose wide = WithBox(z, 0, 0, 20, 20);
    EXPECT_FALSE(ring.s.CollidePoint(wide, 8, 8));
    EXPECT_FALSE(ring.s.CollideRectangle(wide, 0, 0, 20, 20));
    EXPECT_FALSE(ring.s.CollideEllipse(wide, 0, 0, 20, 20));
    EXPECT_FALSE(ring.s.CollideLine(wide, 0, 0, 20, 20));
  }
}

TEST(SpriteCollide, SegmentsHitTheSamePixelsWhicheverEndTheyStartFrom) {
  MaskSprite blob({"..#.....", "........", "......#.", "........", ".#......", "........"}, 4, 3);
  int hits = 0, misses = 0;
  for (float angle : {0.0f, 30.0f, 135.0f})
    for (float scale : {1.0f, 2.0f, -1.5f}) {
      const CollisionPose p = WithBox(Pose(blob.s, 20, 20, scale, scale, angle), 0, 0, 40, 40);
      for (int k = 0; k < 60; ++k) {
        // Segments of every slope through the sprite's area, shallow, steep, flat and upright.
        const float x1 = 8.0f + static_cast<float>((k * 7) % 25), y1 = 10.0f + static_cast<float>((k * 3) % 17);
        const float x2 = 30.0f - static_cast<float>((k * 5) % 23), y2 = 29.0f - static_cast<float>((k * 11) % 19);
        const std::tuple<float, float, float, float> segments[] = {
            {x1, y1, x2, y2}, {x1, y1, x2, y1}, {x1, y1, x1, y2}};
        for (auto [ax, ay, bx, by] : segments) {
          const bool forward = blob.s.CollideLine(p, ax, ay, bx, by);
          EXPECT_EQ(forward, blob.s.CollideLine(p, bx, by, ax, ay)) << angle << " " << scale << " " << k;
          (forward ? hits : misses) += 1;
        }
      }
    }
  EXPECT_GT(hits, 20);
  EXPECT_GT(misses, 20);
  // Frame pixel (6, 2) lies at room column 22, row 19: a flat segment along row 19 meets it
  // from either end, one that stops at column 21 does not.
  const CollisionPose p = Pose(blob.s, 20, 20);
  EXPECT_TRUE(blob.s.CollideLine(p, 25, 19, 21, 19));
  EXPECT_TRUE(blob.s.CollideLine(p, 21, 19, 25, 19));
  EXPECT_FALSE(blob.s.CollideLine(p, 21, 19, 16, 19));
}

TEST(SpriteCollide, MaskShapesKeepToTheFrame) {
  // Ten pixels wide: the low six bits of each row's second byte stay clear.
  MaskSprite ten({"##########", "#########."});
  std::vector<uint8_t> target(static_cast<size_t>(ten.s.MaskByteSize()), 0xFF);
  ten.s.BuildMaskShape(nullptr, target.data(), nullptr, 2);  // an ellipse in the whole frame
  EXPECT_EQ(target[1] & 0x3F, 0);
  EXPECT_EQ(target[3] & 0x3F, 0);
  // Box edges far outside the frame fill the frame and write nothing past the mask.
  ten.s.bboxLeft = -1e30f;
  ten.s.bboxTop = -3e9f;
  ten.s.bboxRight = 1e30f;
  ten.s.bboxBottom = 5e9f;
  std::vector<uint8_t> guarded(target.size() + 4, 0);
  ten.s.BuildMaskShape(nullptr, guarded.data(), nullptr, 3);
  for (size_t i = target.size(); i < guarded.size(); ++i) EXPECT_EQ(guarded[i], 0) << i;
  ten.s.bboxLeft = 2e9f;  // a box wholly right of the frame sets nothing
  ten.s.bboxRight = 3e9f;
  ten.s.BuildMaskShape(nullptr, guarded.data(), nullptr, 2);
  for (uint8_t b : guarded) EXPECT_EQ(b, 0);
}

TEST(SpriteCollide, HugeScalesAndPositionsEndPromptly) {
  MaskSprite full({"####", "####"});
  MaskSprite dot({"#"});
  // Two instances blown up far past any screen overlap over an area of 1e14 pixels.
  const CollisionPose a = Pose(full.s, 0, 0, 1e7f, 1e7f);
  const CollisionPose b = Pose(full.s, 1e6f, 1e6f, 1e7f, 1e7f);
  EXPECT_TRUE(full.s.CollideSprite(a, &full.s, b));
  EXPECT_TRUE(full.s.CollideSpriteCompat(a, &full.s, b));
  EXPECT_TRUE(full.s.CollideRectangle(a, -1e9f, -1e9f, 1e9f, 1e9f));
  EXPECT_TRUE(full.s.CollideEllipse(a, -1e9f, -1e9f, 1e9f, 1e9f));
  EXPECT_TRUE(full.s.CollideLine(a, -1e9f, -1e9f, 1e9f, 1e9f));
  // Positions beyond any whole-number type: nothing overflows, nothing is hit.
  const CollisionPose far = Pose(dot.s, 1e30f, -1e30f);
  EXPECT_FALSE(full.s.CollideSprite(a, &dot.s, far));
  EXPECT_FALSE(full.s.CollideSpriteCompat(a, &dot.s, far));
  EXPECT_FALSE(dot.s.CollidePoint(far, 0, 0));
  EXPECT_FALSE(dot.s.CollideLine(WithBox(far, -3e38f, -3e38f, 3e38f, 3e38f), -3e38f, 0, 3e38f, 1));
}

}  // namespace
