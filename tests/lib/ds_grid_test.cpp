// ds_grid: sizes and resizing, cell combination, regions, disks, grid-to-grid copies with
// their shifted and clipped forms, statistics, searches, sorting, shuffling, the bounds
// messages and the release-mode accessors.
#include "engine/lib/ds_grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/ref_string.h"
#include "engine/platform/console_capture.h"
#include "tests/lib/ds_call.h"

namespace {

using namespace dstest;
using testvalues::I32;

class DsGrid : public DsFixture {
 protected:
  void TearDown() override {
    RuntimeChecksEnabled = true;
    DsGrid_BindAccessors(true);
    DsFixture::TearDown();
  }
  static void Do(const char* name, std::vector<RValue> args) {
    RValue r = Call(name, std::move(args));
    RValueDestroy(&r);
  }
  static CDS_Grid* GridAt(double i) { return DsGrid_Find(static_cast<int32_t>(i)); }
  // A grid of w x h whose cells hold the given numbers row by row.
  static double Filled(int w, int h, std::vector<double> rowMajor) {
    const double g = Real("ds_grid_create", {Num(w), Num(h)});
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) Do("ds_grid_set", {Num(g), Num(x), Num(y), Num(rowMajor[y * w + x])});
    return g;
  }
  static std::vector<double> Row(double g, int y) {
    std::vector<double> out;
    for (int x = 0; x < GridAt(g)->width; ++x) out.push_back(Real("ds_grid_get", {Num(g), Num(x), Num(y)}));
    return out;
  }
  static std::vector<double> Column(double g, int x) {
    std::vector<double> out;
    for (int y = 0; y < GridAt(g)->height; ++y) out.push_back(Real("ds_grid_get", {Num(g), Num(x), Num(y)}));
    return out;
  }
  static std::string Text(const RValue& v) {
    return RValueKindOf(&v) == RVK_STRING && v.pRefString && v.pRefString->text ? v.pRefString->text : "<none>";
  }
  std::string CellText(double g, int x, int y) {
    RValue r = Call("ds_grid_get", {Num(g), Num(x), Num(y)});
    std::string s = Text(r);
    RValueDestroy(&r);
    return s;
  }
};

TEST_F(DsGrid, SizesOfZeroOrLessGiveAGridWithoutCells) {
  ConsoleCapture console(&g_DebugConsole);
  const double g = Real("ds_grid_create", {Num(-2), Num(3)});
  EXPECT_EQ(Real("ds_grid_width", {Num(g)}), -2.0);
  EXPECT_EQ(Real("ds_grid_height", {Num(g)}), 3.0);
  EXPECT_EQ(GridAt(g)->cells, nullptr);
  for (int x = -1; x <= 1; ++x) EXPECT_EQ(KindOf("ds_grid_get", {Num(g), Num(x), Num(0)}), RVK_UNDEFINED);
  ASSERT_EQ(console.lines().size(), 3u);
  EXPECT_EQ(console.lines()[1], "Grid 0, index out of bounds reading [0,0] - size is [-2,3]\n");
}

TEST_F(DsGrid, SizesThatOverflowAreRefusedBeforeAnyStorage) {
  EXPECT_EQ(RaisedBy("ds_grid_create", {Num(100000), Num(100000)}), "ds_grid of 100000 x 100000 cells is too large");
  EXPECT_EQ(Ds_CountLive(DS_KIND_GRID, nullptr, nullptr), 0) << "no grid was made";
  const double g = Filled(2, 2, {1, 2, 3, 4});
  EXPECT_EQ(RaisedBy("ds_grid_resize", {Num(g), Num(65536), Num(65536)}), "ds_grid of 65536 x 65536 cells is too large");
  EXPECT_EQ(Row(g, 1), (std::vector<double>{3, 4})) << "a refused resize changes nothing";
  EXPECT_TRUE(DsGrid_SizeFits(-70000, 70000));
  EXPECT_FALSE(DsGrid_SizeFits(46341, 46341));
}

TEST_F(DsGrid, ResizeKeepsTheOverlapAndFillsWithZero) {
  const double g = Filled(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
  Do("ds_grid_resize", {Num(g), Num(2), Num(4)});
  EXPECT_EQ(Row(g, 0), (std::vector<double>{1, 2}));
  EXPECT_EQ(Row(g, 1), (std::vector<double>{4, 5}));
  EXPECT_EQ(Row(g, 2), (std::vector<double>{7, 8}));
  EXPECT_EQ(Row(g, 3), (std::vector<double>{0, 0}));
}

TEST_F(DsGrid, RegionCornersComeInAnyOrderAndAreClipped) {
  const double g = Real("ds_grid_create", {Num(4), Num(4)});
  Do("ds_grid_set_region", {Num(g), Num(5), Num(5), Num(2), Num(2), Num(1)});
  for (int y = 0; y < 4; ++y) EXPECT_EQ(Row(g, y), y < 2 ? (std::vector<double>{0, 0, 0, 0}) : (std::vector<double>{0, 0, 1, 1}));
  Do("ds_grid_add_region", {Num(g), Num(-9), Num(3), Num(0), Num(3), Num(5)});
  EXPECT_EQ(Row(g, 3), (std::vector<double>{5, 0, 1, 1}));
  Do("ds_grid_multiply_region", {Num(g), Num(0), Num(0), Num(3), Num(3), Num(2)});
  EXPECT_EQ(Row(g, 3), (std::vector<double>{10, 0, 2, 2}));
}

TEST_F(DsGrid, CombiningStringsNumbersAndInt32) {
  const double g = Real("ds_grid_create", {Num(3), Num(1)});
  Do("ds_grid_set", {Num(g), Num(0), Num(0), values.Str("cd")});
  Do("ds_grid_add", {Num(g), Num(0), Num(0), values.Str("ab")});
  EXPECT_EQ(CellText(g, 0, 0), "cdab");
  Do("ds_grid_multiply", {Num(g), Num(0), Num(0), Num(3)});
  EXPECT_EQ(CellText(g, 0, 0), "cdab") << "multiply leaves a string cell alone";
  Do("ds_grid_add", {Num(g), Num(0), Num(0), Num(4)});
  EXPECT_EQ(Real("ds_grid_get", {Num(g), Num(0), Num(0)}), 4.0) << "a number added to a string sets";
  Do("ds_grid_multiply", {Num(g), Num(0), Num(0), values.Str("x")});
  EXPECT_EQ(Real("ds_grid_get", {Num(g), Num(0), Num(0)}), 4.0);
  Do("ds_grid_set", {Num(g), Num(1), Num(0), I32(2)});
  Do("ds_grid_multiply", {Num(g), Num(1), Num(0), Num(1.5)});
  EXPECT_EQ(KindOf("ds_grid_get", {Num(g), Num(1), Num(0)}), RVK_NUMBER);
  EXPECT_EQ(Real("ds_grid_get", {Num(g), Num(1), Num(0)}), 3.0);
}

TEST_F(DsGrid, JoinedStringsAreNotCutOrOverrun) {
  const double g = Real("ds_grid_create", {Num(1), Num(1)});
  const std::string a(1500, 'a'), b(1500, 'b');
  Do("ds_grid_set", {Num(g), Num(0), Num(0), values.Str(a.c_str())});
  Do("ds_grid_add", {Num(g), Num(0), Num(0), values.Str(b.c_str())});
  EXPECT_EQ(CellText(g, 0, 0), a + b);
}

TEST_F(DsGrid, OutOfBoundsWritesPrintAndChangeNothing) {
  ConsoleCapture console(&g_DebugConsole);
  const double g = Filled(2, 2, {1, 2, 3, 4});
  for (const char* name : {"ds_grid_set", "ds_grid_set_pre", "ds_grid_set_post", "ds_grid_add", "ds_grid_multiply"})
    EXPECT_EQ(KindOf(name, {Num(g), Num(2), Num(-1), Num(9)}), RVK_UNDEFINED) << name;
  ASSERT_EQ(console.lines().size(), 5u);
  for (const std::string& line : console.lines())
    EXPECT_EQ(line, "Grid 0, index out of bounds writing [2,-1] - size is [2,2]\n");
  EXPECT_EQ(Row(g, 0), (std::vector<double>{1, 2}));
  EXPECT_EQ(RaisedBy("ds_grid_set", {Num(g + 1), Num(0), Num(0), Num(1)}), kMissing);
}

TEST_F(DsGrid, SetPreAndPostAnswerTheNewAndTheOldValue) {
  const double g = Filled(1, 1, {5});
  EXPECT_EQ(Real("ds_grid_set_post", {Num(g), Num(0), Num(0), Num(6)}), 5.0);
  EXPECT_EQ(Real("ds_grid_set_pre", {Num(g), Num(0), Num(0), Num(7)}), 7.0);
  EXPECT_EQ(Real("ds_grid_get", {Num(g), Num(0), Num(0)}), 7.0);
}

TEST_F(DsGrid, MeanSumAndDiskSumTreatNonRealsDifferently) {
  const double g = Real("ds_grid_create", {Num(3), Num(1)});
  Do("ds_grid_set", {Num(g), Num(0), Num(0), Num(1)});
  Do("ds_grid_set", {Num(g), Num(1), Num(0), Num(2)});
  Do("ds_grid_set", {Num(g), Num(2), Num(0), values.Str("a")});
  EXPECT_EQ(Real("ds_grid_get_mean", {Num(g), Num(0), Num(0), Num(2), Num(0)}), 1.5);
  EXPECT_EQ(RaisedBy("ds_grid_get_sum", {Num(g), Num(0), Num(0), Num(2), Num(0)}),
            "ds_grid_get_sum argument 1 incorrect type (string) expecting a Number (KXGR)");
  EXPECT_EQ(Real("ds_grid_get_sum", {Num(g), Num(0), Num(0), Num(1), Num(0)}), 3.0);
  EXPECT_EQ(Real("ds_grid_get_disk_sum", {Num(g), Num(1), Num(0), Num(1)}), 3.0);
  EXPECT_EQ(Real("ds_grid_get_disk_mean", {Num(g), Num(1), Num(0), Num(1)}), 1.5);
  EXPECT_EQ(Real("ds_grid_get_mean", {Num(g), Num(5), Num(5), Num(6), Num(6)}), 0.0) << "no cell: 0";
}

TEST_F(DsGrid, MaximumKeepsTheFirstOfEqualCellsAndNothingOutside) {
  const double g = Filled(1, 3, {3, 7, 7.000000001});
  EXPECT_EQ(KindOf("ds_grid_get_max", {Num(g), Num(5), Num(5), Num(9), Num(9)}), RVK_UNDEFINED);
  RValue r = Call("ds_grid_get_max", {Num(g), Num(0), Num(0), Num(0), Num(2)});
  EXPECT_EQ(r.val, 7.0) << "the earlier seven wins";
  EXPECT_EQ(Real("ds_grid_get_min", {Num(g), Num(0), Num(0), Num(0), Num(2)}), 3.0);
  EXPECT_EQ(Real("ds_grid_get_disk_max", {Num(g), Num(0), Num(1), Num(1)}), 7.0);
}

TEST_F(DsGrid, MixedKindsWarnOnceOnlyWithRuntimeChecks) {
  const double g = Real("ds_grid_create", {Num(3), Num(1)});
  Do("ds_grid_set", {Num(g), Num(0), Num(0), Num(1)});
  Do("ds_grid_set", {Num(g), Num(1), Num(0), values.Str("zz")});
  Do("ds_grid_set", {Num(g), Num(2), Num(0), values.Str("yy")});
  {
    ConsoleCapture console(&g_DebugConsole);
    EXPECT_NE(KindOf("ds_grid_get_min", {Num(g), Num(0), Num(0), Num(2), Num(0)}), RVK_UNDEFINED);
    ASSERT_EQ(console.lines().size(), 1u);
    EXPECT_EQ(console.lines()[0], "Warning:: ds_grid_get_min called on grid with mix of strings and numerical values\n");
    Do("ds_grid_get_disk_max", {Num(g), Num(1), Num(0), Num(1)});
    ASSERT_EQ(console.lines().size(), 2u);
    EXPECT_EQ(console.lines()[1], "Warning:: ds_grid_get_disk_max called on grid with mix of strings and numerical values\n");
  }
  RuntimeChecksEnabled = false;
  ConsoleCapture console(&g_DebugConsole);
  Do("ds_grid_get_max", {Num(g), Num(0), Num(0), Num(2), Num(0)});
  EXPECT_TRUE(console.lines().empty());
}

TEST_F(DsGrid, SearchesVisitColumnByColumn) {
  const double g = Real("ds_grid_create", {Num(4), Num(6)});
  Do("ds_grid_set", {Num(g), Num(1), Num(5), Num(8)});
  Do("ds_grid_set", {Num(g), Num(2), Num(0), Num(8)});
  EXPECT_EQ(Real("ds_grid_value_y", {Num(g), Num(0), Num(0), Num(3), Num(5), Num(8)}), 5.0);
  EXPECT_EQ(Real("ds_grid_value_x", {Num(g), Num(0), Num(0), Num(3), Num(5), Num(8)}), 1.0);
  EXPECT_EQ(Real("ds_grid_value_exists", {Num(g), Num(3), Num(0), Num(3), Num(5), Num(8)}), 0.0);
  EXPECT_EQ(Real("ds_grid_value_x", {Num(g), Num(3), Num(0), Num(3), Num(5), Num(8)}), -1.0);
  EXPECT_EQ(Real("ds_grid_value_disk_exists", {Num(g), Num(2), Num(1), Num(1), Num(8)}), 1.0);
  EXPECT_EQ(Real("ds_grid_value_disk_y", {Num(g), Num(2), Num(1), Num(1), Num(8)}), 0.0);
  EXPECT_EQ(Real("ds_grid_value_disk_x", {Num(g), Num(0), Num(3), Num(1), Num(8)}), -1.0);
}

struct DiskCase {
  double x, y, r;
  std::vector<std::pair<int, int>> cells;  // the cells set
};

TEST_F(DsGrid, DisksSelectCellsByTheirIntegerPositions) {
  const double inf = INFINITY, nan = NAN;
  const DiskCase cases[] = {
      {2, 3, 0, {{2, 3}}},
      {2.5, 3, 0.5, {{2, 3}, {3, 3}}},
      {0, 0, 1, {{0, 0}, {0, 1}, {1, 0}}},
      {1e300, 2, 1, {}},  // far outside: clamped, never converted out of range
      {2, -1e300, 1e9, {}},
      {nan, 2, 1, {}},
      {2, inf, 1, {}},
      {2, 2, inf, {}},
      {2, 2, nan, {}},
  };
  for (const DiskCase& c : cases) {
    const double g = Real("ds_grid_create", {Num(5), Num(5)});
    Do("ds_grid_set_disk", {Num(g), Num(c.x), Num(c.y), Num(c.r), Num(1)});
    std::vector<std::pair<int, int>> set;
    for (int x = 0; x < 5; ++x)
      for (int y = 0; y < 5; ++y)
        if (GridAt(g)->Cell(x, y)->val == 1.0) set.emplace_back(x, y);
    EXPECT_EQ(set, c.cells) << c.x << "," << c.y << " r " << c.r;
    Do("ds_grid_destroy", {Num(g)});
  }
}

TEST_F(DsGrid, ShiftedCopyWithinOneGridReadsBeforeItWrites) {
  const double g = Filled(4, 1, {1, 2, 3, 4});
  Do("ds_grid_set_grid_region", {Num(g), Num(g), Num(0), Num(0), Num(2), Num(0), Num(1), Num(0)});
  EXPECT_EQ(Row(g, 0), (std::vector<double>{1, 1, 2, 3}));
  const double h = Filled(4, 1, {1, 2, 3, 4});
  Do("ds_grid_set_grid_region", {Num(h), Num(h), Num(1), Num(0), Num(3), Num(0), Num(0), Num(0)});
  EXPECT_EQ(Row(h, 0), (std::vector<double>{2, 3, 4, 4}));
  // Both directions at once: a diagonal shift down and to the left.
  const double d = Filled(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
  Do("ds_grid_set_grid_region", {Num(d), Num(d), Num(1), Num(0), Num(2), Num(1), Num(0), Num(1)});
  EXPECT_EQ(Row(d, 0), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(Row(d, 1), (std::vector<double>{2, 3, 6}));
  EXPECT_EQ(Row(d, 2), (std::vector<double>{5, 6, 9}));
}

TEST_F(DsGrid, GridRegionCopiesAreClippedAtBothEnds) {
  const double src = Filled(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
  const double dst = Real("ds_grid_create", {Num(3), Num(1)});
  Do("ds_grid_set_grid_region", {Num(dst), Num(src), Num(0), Num(0), Num(2), Num(0), Num(-1), Num(0)});
  EXPECT_EQ(Row(dst, 0), (std::vector<double>{2, 3, 0})) << "xpos -1 starts at the second source column";
  const double tall = Real("ds_grid_create", {Num(2), Num(5)});
  Do("ds_grid_add_grid_region", {Num(tall), Num(src), Num(0), Num(0), Num(0), Num(2), Num(1), Num(0)});
  EXPECT_EQ(Column(tall, 1), (std::vector<double>{1, 4, 7, 0, 0}));
  EXPECT_EQ(Column(tall, 0), (std::vector<double>{0, 0, 0, 0, 0}));
  // Far-off positions land nowhere rather than wrapping.
  Do("ds_grid_set_grid_region", {Num(tall), Num(src), Num(0), Num(0), Num(2), Num(2), Num(2147483647), Num(0)});
  Do("ds_grid_set_grid_region", {Num(tall), Num(src), Num(0), Num(0), Num(2), Num(2), Num(-2147483647 - 1.0), Num(0)});
  EXPECT_EQ(Column(tall, 1), (std::vector<double>{1, 4, 7, 0, 0}));
  EXPECT_EQ(RaisedBy("ds_grid_set_grid_region", {Num(dst), Num(99), Num(0), Num(0), Num(0), Num(0), Num(0), Num(0)}),
            kMissing);
}

TEST_F(DsGrid, SortMovesWholeRowsAndIgnoresColumnsOutside) {
  const double g = Filled(2, 3, {3, 30, 1, 10, 2, 20});
  Do("ds_grid_sort", {Num(g), Num(2), Num(1)});
  Do("ds_grid_sort", {Num(g), Num(-1), Num(1)});
  EXPECT_EQ(Column(g, 0), (std::vector<double>{3, 1, 2}));
  Do("ds_grid_sort", {Num(g), Num(0), Num(1)});
  EXPECT_EQ(Column(g, 0), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(Column(g, 1), (std::vector<double>{10, 20, 30}));
  Do("ds_grid_sort", {Num(g), Num(1), Num(0)});
  EXPECT_EQ(Column(g, 0), (std::vector<double>{3, 2, 1}));
}

TEST_F(DsGrid, ShuffleKeepsTheCells) {
  const double one = Filled(1, 1, {42});
  Do("ds_grid_shuffle", {Num(one)});
  EXPECT_EQ(Real("ds_grid_get", {Num(one), Num(0), Num(0)}), 42.0);
  const double g = Filled(3, 2, {1, 2, 3, 4, 5, 6});
  Do("ds_grid_shuffle", {Num(g)});
  std::vector<double> all = Row(g, 0), second = Row(g, 1);
  all.insert(all.end(), second.begin(), second.end());
  std::sort(all.begin(), all.end());
  EXPECT_EQ(all, (std::vector<double>{1, 2, 3, 4, 5, 6}));
}

TEST_F(DsGrid, CopyTakesTheSourceSizeAndCells) {
  const double src = Filled(2, 1, {1, 2});
  const double dst = Filled(3, 3, {9, 9, 9, 9, 9, 9, 9, 9, 9});
  Do("ds_grid_copy", {Num(dst), Num(src)});
  EXPECT_EQ(Real("ds_grid_width", {Num(dst)}), 2.0);
  EXPECT_EQ(Real("ds_grid_height", {Num(dst)}), 1.0);
  EXPECT_EQ(Row(dst, 0), (std::vector<double>{1, 2}));
  Do("ds_grid_clear", {Num(dst), Num(5)});
  EXPECT_EQ(Row(dst, 0), (std::vector<double>{5, 5}));
  RValue width = Make(RVK_UNDEFINED);
  EXPECT_TRUE(testvalues::ReportedQuietly([&] { width = Call("ds_grid_width", {Num(77)}); }));
  EXPECT_EQ(width.kind, RVK_NUMBER);
  EXPECT_EQ(width.val, 0.0) << "0 when the missing-index report returns";
}

TEST_F(DsGrid, DestroyFreesTheSlotForTheNextGrid) {
  const double a = Real("ds_grid_create", {Num(1), Num(1)});
  Real("ds_grid_create", {Num(1), Num(1)});
  Do("ds_grid_destroy", {Num(a)});
  EXPECT_EQ(Real("ds_exists", {Num(a), Num(DS_KIND_GRID)}), 0.0);
  EXPECT_EQ(Real("ds_grid_create", {Num(2), Num(2)}), a);
  EXPECT_EQ(RaisedBy("ds_grid_destroy", {Num(-1)}), kMissing);
}

TEST_F(DsGrid, ReleaseModeAccessorsSkipTheChecks) {
  const double g = Filled(1, 1, {3});
  RuntimeChecksEnabled = false;
  DsGrid_BindAccessors(false);
  ConsoleCapture console(&g_DebugConsole);
  EXPECT_EQ(KindOf("ds_grid_get", {Num(g), Num(4), Num(0)}), RVK_UNDEFINED);
  EXPECT_EQ(KindOf("ds_grid_get", {Num(55), Num(0), Num(0)}), RVK_UNDEFINED);
  Do("ds_grid_set", {Num(55), Num(0), Num(0), Num(1)});
  Do("ds_grid_set", {Num(g), Num(0), Num(0), Num(8)});
  EXPECT_EQ(Real("ds_grid_get", {Num(g), Num(0), Num(0)}), 8.0);
  EXPECT_TRUE(console.lines().empty());
  RValue out = Make(RVK_UNDEFINED);
  DsGrid_AccessorGet(&out, static_cast<int32_t>(g), -1, 0);
  EXPECT_EQ(out.kind, RVK_UNDEFINED);
  DsGrid_AccessorSet(static_cast<int32_t>(g), 0, 0, &out);
  EXPECT_EQ(GridAt(g)->Cell(0, 0)->kind, RVK_UNDEFINED);
}

}  // namespace
