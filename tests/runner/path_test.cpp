// Paths: straight and smooth polylines, sampling, settings, point edits, transforms, the table
// and the PATH chunk reader with broken chunks.
#include "engine/runner/paths/path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/exception.h"
#include "tests/core/script_values.h"
#include "tests/runner/data_bytes.h"

namespace {

struct Pt {
  float x, y;
};

CPath Make(std::vector<Pt> pts, int32_t kind, bool closed, int32_t precision = 4) {
  CPath p;
  p.SetKind(kind);
  p.SetClosed(closed);
  p.SetPrecision(precision);
  for (const Pt& q : pts) p.AddPoint(q.x, q.y, 100.0f);
  return p;
}

struct Sample {
  float x, y, speed;
};
Sample At(const CPath& p, float position) {
  Sample s;
  p.GetPosition(position, &s.x, &s.y, &s.speed);
  return s;
}

class Paths : public objtest::ObjectsTest {
 protected:
  void SetUp() override {
    ObjectsTest::SetUp();
    Path_FreeAll();
  }
  void TearDown() override {
    Path_FreeAll();
    ObjectsTest::TearDown();
  }
};

TEST_F(Paths, StraightClosedPathReturnsToItsStart) {
  CPath p = Make({{0, 0}, {100, 0}, {100, 100}}, PATH_KIND_STRAIGHT, true);
  ASSERT_EQ(p.ComputedCount(), 4);
  const Pt expected[] = {{0, 0}, {100, 0}, {100, 100}, {0, 0}};
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(p.Computed(i).x, expected[i].x);
    EXPECT_EQ(p.Computed(i).y, expected[i].y);
  }
  EXPECT_NEAR(p.GetLength(), 341.42f, 0.01f);
  struct Case {
    float position, x, y;
  };
  for (const Case& c : {Case{0.5f, 100, 70.71f}, Case{0, 0, 0}, Case{1, 0, 0}, Case{-3, 0, 0}, Case{7, 0, 0},
                        Case{0.25f, 85.355f, 0}}) {
    SCOPED_TRACE(c.position);
    const Sample s = At(p, c.position);
    EXPECT_NEAR(s.x, c.x, 0.01f);
    EXPECT_NEAR(s.y, c.y, 0.01f);
    EXPECT_EQ(s.speed, 100.0f);
  }
}

TEST_F(Paths, PathsWithoutLengthGiveTheirOnlyPointOrTheDefault) {
  const CPath one = Make({{5, 6}}, PATH_KIND_STRAIGHT, false);
  const CPath none = Make({}, PATH_KIND_STRAIGHT, true);
  for (float position : {0.0f, 0.3f, 1.0f}) {
    const Sample a = At(one, position), b = At(none, position);
    EXPECT_EQ(one.GetLength(), 0.0f);
    EXPECT_EQ(a.x, 5.0f);
    EXPECT_EQ(a.y, 6.0f);
    EXPECT_EQ(b.x, 0.0f);
    EXPECT_EQ(b.y, 0.0f);
    EXPECT_EQ(b.speed, 100.0f);
  }
}

TEST_F(Paths, SpeedFactorsInterpolateAlongTheSegment) {
  CPath p;
  p.SetClosed(false);
  p.AddPoint(0, 0, 100);
  p.AddPoint(10, 0, 50);
  EXPECT_FLOAT_EQ(p.GetSpeed(0.5f), 75.0f);
  EXPECT_FLOAT_EQ(Path_GetX(&p, 0.3f), 3.0f);
  EXPECT_EQ(Path_GetY(&p, 0.3f), 0.0f);
}

TEST_F(Paths, SmoothOpenPathCurvesThroughTheCornersMiddle) {
  const CPath p = Make({{0, 0}, {100, 0}, {100, 100}}, PATH_KIND_SMOOTH, false, 4);
  const int32_t n = p.ComputedCount();
  ASSERT_GE(n, 3);
  EXPECT_EQ(p.Computed(0).x, 0.0f);
  EXPECT_EQ(p.Computed(0).y, 0.0f);
  EXPECT_EQ(p.Computed(n - 1).x, 100.0f);
  EXPECT_EQ(p.Computed(n - 1).y, 100.0f);
  bool through = false;
  for (int32_t i = 0; i < n; ++i) through |= p.Computed(i).x == 87.5f && p.Computed(i).y == 12.5f;
  EXPECT_TRUE(through);
  EXPECT_LE(n, 2 + 15) << "one corner yields at most 2^4 - 1 points";
  for (int32_t i = 1; i < n; ++i) EXPECT_GE(p.Computed(i).distance, p.Computed(i - 1).distance);
}

TEST_F(Paths, SmoothPathWithPrecisionZeroIsTheStraightLineOrNothing) {
  const CPath open = Make({{0, 0}, {100, 0}, {100, 100}}, PATH_KIND_SMOOTH, false, 0);
  ASSERT_EQ(open.ComputedCount(), 2);
  EXPECT_NEAR(open.GetLength(), 141.42f, 0.01f);
  const CPath closed = Make({{0, 0}, {100, 0}, {100, 100}}, PATH_KIND_SMOOTH, true, 0);
  EXPECT_EQ(closed.ComputedCount(), 0);
  const Sample s = At(closed, 0.5f);
  EXPECT_EQ(s.x, 0.0f);
  EXPECT_EQ(s.speed, 100.0f);
}

TEST_F(Paths, SmoothClosedPathEndsOnItsFirstPoint) {
  const CPath p = Make({{0, 0}, {100, 0}, {100, 100}, {0, 100}}, PATH_KIND_SMOOTH, true, 3);
  const int32_t n = p.ComputedCount();
  ASSERT_GE(n, 5);
  EXPECT_EQ(p.Computed(n - 1).x, p.Computed(0).x);
  EXPECT_EQ(p.Computed(n - 1).y, p.Computed(0).y);
  bool through = false;
  for (int32_t i = 0; i < n; ++i) through |= p.Computed(i).x == 87.5f && p.Computed(i).y == 12.5f;
  EXPECT_TRUE(through) << "the first corner's curve middle";
}

TEST_F(Paths, SettersClampAndNormalise) {
  struct Case {
    int32_t precision, storedPrecision, kind, storedKind;
  };
  for (const Case& c : {Case{12, 8, 2, 0}, Case{-3, 0, 1, 1}, Case{5, 5, -1, 0}}) {
    CPath p;
    p.SetPrecision(c.precision);
    p.SetKind(c.kind);
    EXPECT_EQ(p.GetPrecision(), c.storedPrecision);
    EXPECT_EQ(p.GetKind(), c.storedKind);
  }
  CPath fresh;
  EXPECT_TRUE(fresh.GetClosed());
  EXPECT_EQ(fresh.GetPrecision(), 4);
  EXPECT_EQ(fresh.GetKind(), PATH_KIND_STRAIGHT);
}

TEST_F(Paths, PointEditsIgnoreBadIndexesAndRecompute) {
  CPath p = Make({{0, 0}, {10, 0}}, PATH_KIND_STRAIGHT, false);
  p.InsertPoint(3, 1, 1, 100);
  p.InsertPoint(-1, 1, 1, 100);
  p.ChangePoint(2, 1, 1, 100);
  p.DeletePoint(-1);
  EXPECT_EQ(p.GetCount(), 2);
  const PathPoint outside = p.GetPoint(5);
  EXPECT_EQ(outside.x, 0.0f);
  EXPECT_EQ(outside.speed, 1.0f);
  p.InsertPoint(1, 5, 5, 100);
  EXPECT_EQ(p.GetPoint(1).y, 5.0f);
  EXPECT_NEAR(p.GetLength(), 2 * std::sqrt(50.0f), 0.001f);
  p.Reverse();
  EXPECT_EQ(p.GetPoint(0).x, 10.0f);
  p.DeletePoint(1);
  p.Reverse();
  EXPECT_EQ(p.GetPoint(0).x, 0.0f) << "two points swap";
  p.Append(&p);
  EXPECT_EQ(p.GetCount(), 4);
  EXPECT_EQ(p.GetPoint(2).x, 0.0f);
  p.ClearPoints();
  EXPECT_EQ(p.GetCount(), 0);
  EXPECT_EQ(p.GetLength(), 0.0f);
}

TEST_F(Paths, TransformsTurnAboutTheCentre) {
  CPath p = Make({{0, 0}, {10, 0}}, PATH_KIND_STRAIGHT, false);
  p.Rotate(90);  // anticlockwise on screen about (5, 0)
  EXPECT_NEAR(p.GetPoint(0).x, 5.0f, 1e-4f);
  EXPECT_NEAR(p.GetPoint(0).y, 5.0f, 1e-4f);
  EXPECT_NEAR(p.GetPoint(1).y, -5.0f, 1e-4f);
  p.Flip();
  EXPECT_NEAR(p.GetPoint(0).y, -5.0f, 1e-4f);
  p.Scale(2, 2);
  EXPECT_NEAR(p.GetPoint(1).y, 10.0f, 1e-4f);
  p.Mirror();
  EXPECT_NEAR(p.GetPoint(0).x, 5.0f, 1e-4f);
  p.Shift(1, 0);
  EXPECT_NEAR(p.GetPoint(0).x, 6.0f, 1e-4f);
}

TEST_F(Paths, TableAppendsAndNeverReusesSlots) {
  const int32_t a = Path_Add(), b = Path_Add();
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);
  EXPECT_STREQ(Path_GetName(b), "__newpath1");
  Path_Find(a)->AddPoint(1, 2, 100);
  EXPECT_TRUE(Path_Delete(a));
  EXPECT_FALSE(Path_Delete(a));
  EXPECT_STREQ(Path_GetName(a), "<undefined>");
  EXPECT_EQ(Path_Add(), 2);
  EXPECT_EQ(Path_Duplicate(a), -1);
  Path_Find(b)->AddPoint(3, 4, 100);
  const int32_t d = Path_Duplicate(b);
  EXPECT_EQ(d, 3);
  EXPECT_EQ(Path_Find(d)->GetPoint(0).x, 3.0f);
  EXPECT_TRUE(Path_Assign(a, b)) << "a free slot gets a new path";
  EXPECT_EQ(Path_Find(a)->GetPoint(0).y, 4.0f);
  EXPECT_FALSE(Path_Assign(99, b));
  EXPECT_EQ(Path_CountExisting(), 4);
}

TEST_F(Paths, AssigningAPathToItselfRaises) {
  const int32_t a = Path_Add();
  Path_Find(a)->AddPoint(1, 1, 100);
  EXPECT_EQ(objtest::RaisedBy([&] { Path_Assign(a, a); }), "ERROR: Can not assign a path to itself!");
  EXPECT_EQ(Path_Find(a)->GetCount(), 1);
}

// A PATH payload laid out after a text area; records follow the offset list.
struct PathRecord {
  const char* name;
  int32_t kind;
  uint32_t closed;
  int32_t precision;
  std::vector<PathPoint> points;
  bool present = true;
};

struct Chunk {
  databytes::Bytes bytes;
  uint32_t offset = 0;
  uint32_t size = 0;
  std::vector<uint32_t> recordAt;
};

Chunk PathChunk(const std::vector<PathRecord>& records) {
  Chunk c;
  databytes::Bytes& b = c.bytes;
  b.Zeros(8);
  std::vector<uint32_t> names;
  for (const PathRecord& r : records) names.push_back(r.name ? b.Text(r.name) : 0);
  c.offset = b.Size();
  b.U32(static_cast<uint32_t>(records.size()));
  const uint32_t table = b.Size();
  b.Zeros(4 * static_cast<uint32_t>(records.size()));
  for (size_t i = 0; i < records.size(); ++i) {
    const PathRecord& r = records[i];
    c.recordAt.push_back(b.Size());
    if (!r.present) continue;
    b.Set32(table + 4 * static_cast<uint32_t>(i), b.Size());
    b.U32(names[i]);
    b.I32(r.kind);
    b.U32(r.closed);
    b.I32(r.precision);
    b.I32(static_cast<int32_t>(r.points.size()));
    for (const PathPoint& p : r.points) {
      b.F32(p.x);
      b.F32(p.y);
      b.F32(p.speed);
    }
  }
  c.size = b.Size() - c.offset;
  return c;
}

bool Load(const Chunk& c) { return Path_LoadChunk(c.bytes.b.data(), c.bytes.Size(), c.offset, c.size); }

TEST_F(Paths, ChunkRecordsBecomePathsWithTheirNames) {
  const Chunk c = PathChunk({{"pth_a", 0, 1, 4, {{0, 0, 100}, {100, 0, 100}, {100, 100, 100}}},
                             {"pth_gap", 0, 0, 4, {}, false},
                             {"pth_b", 1, 0, 100, {{0, 0, 100}, {100, 0, 100}, {100, 100, 100}}},
                             {nullptr, 7, 0, 2, {{1, 1, 50}}},
                             {"pth_a", 0, 0, 4, {}}});
  ASSERT_TRUE(Load(c));
  EXPECT_EQ(Path_TableLength(), 5);
  EXPECT_FALSE(Path_Exists(1));
  EXPECT_NEAR(Path_Find(0)->GetLength(), 341.42f, 0.01f);
  EXPECT_STREQ(Path_GetName(2), "pth_b");
  EXPECT_EQ(Path_Find(2)->GetPrecision(), 8) << "clamped so a segment stays within 255 points";
  EXPECT_LE(Path_Find(2)->ComputedCount(), 2 + 255);
  EXPECT_EQ(Path_Find(3)->GetKind(), 7) << "kind kept as stored, drawn straight";
  EXPECT_EQ(Path_Find(3)->ComputedCount(), 1);
  EXPECT_STREQ(Path_GetName(3), "") << "no name at offset 0";
  EXPECT_EQ(Path_FindByName("pth_a"), 0) << "the lower of two equal names";
  EXPECT_EQ(Path_FindByName("PTH_A"), -1);
}

TEST_F(Paths, BrokenChunksAreRefusedWithAnEmptyTable) {
  const std::vector<PathRecord> good = {{"pth_a", 0, 1, 4, {{0, 0, 100}, {100, 0, 100}}},
                                        {"pth_b", 0, 1, 4, {{0, 0, 100}}}};
  struct Case {
    const char* what;
    void (*breakIt)(Chunk&);
  };
  const Case cases[] = {
      {"record offset past the chunk", [](Chunk& c) { c.bytes.Set32(c.offset + 8, c.offset + c.size + 100); }},
      {"record offset before the chunk", [](Chunk& c) { c.bytes.Set32(c.offset + 4, 2); }},
      {"record offset in the last bytes", [](Chunk& c) { c.bytes.Set32(c.offset + 8, c.offset + c.size - 4); }},
      {"negative point count", [](Chunk& c) { c.bytes.Set32(c.recordAt[1] + 16, 0xFFFFFFFFu); }},
      {"point count past the chunk", [](Chunk& c) { c.bytes.Set32(c.recordAt[1] + 16, 0x10000000u); }},
      {"name past the image", [](Chunk& c) { c.bytes.Set32(c.recordAt[0], 0x7FFFFFF0u); }},
      {"count past the chunk", [](Chunk& c) { c.bytes.Set32(c.offset, 0x40000000u); }},
      {"chunk cut short", [](Chunk& c) { c.size -= 6; }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Chunk c = PathChunk(good);
    ASSERT_TRUE(Load(c));
    k.breakIt(c);
    EXPECT_FALSE(Load(c));
    EXPECT_EQ(Path_TableLength(), 0);
    EXPECT_FALSE(Path_Exists(0));
  }
  EXPECT_FALSE(Path_LoadChunk(nullptr, 0, 0, 0));
}

}  // namespace
