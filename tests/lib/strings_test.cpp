// String rules: the step rule over whole and cut sequences, positions, searches, edits, case
// mapping with explicit locale objects, trimming, splitting, ranges, placeholders and formats.
#include "engine/lib/strings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/memory_manager.h"
#include "tests/core/test_values.h"

namespace {

using namespace testvalues;

// A text in a block of exactly its size, so a read past its terminator is caught.
class Exact {
 public:
  explicit Exact(const std::string& text) : block_(new char[text.size() + 1]) {
    std::memcpy(block_.get(), text.c_str(), text.size() + 1);
  }
  operator const char*() const { return block_.get(); }

 private:
  std::unique_ptr<char[]> block_;
};

std::string Str(TextSpan s) { return std::string(s.p, s.n); }

template <typename F>
std::string Built(F f) {
  StringBuilder out;
  f(&out);
  EXPECT_FALSE(out.Refused());
  return std::string(out.Text(), out.Length());
}

// "a", U+00E9, "b", U+20AC, U+1F600: 1 + 2 + 1 + 3 + 4 = 11 bytes in 5 characters.
const std::string kMixed = "a\xC3\xA9" "b\xE2\x82\xAC\xF0\x9F\x98\x80";
const std::string kE = "\xC3\xA9";
const std::string kEuro = "\xE2\x82\xAC";
const std::string kFace = "\xF0\x9F\x98\x80";

TEST(StringStepRule, CharactersOfOneToFourBytes) {
  struct Row {
    int64_t position;
    std::string character;
    int32_t ord;
  };
  const Row rows[] = {
      {-7, "a", 'a'},  {0, "a", 'a'},          {1, "a", 'a'},     {2, kE, 0xE9},
      {3, "b", 'b'},   {4, kEuro, 0x20AC},     {5, kFace, 0x1F600},
      {6, "", 0},      // right at the end
      {7, "", -1},     // past it
      {INT32_MAX, "", -1},
  };
  const Exact text(kMixed);
  EXPECT_EQ(String_StepCount(text), 5);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.position);
    EXPECT_EQ(Str(String_CharAt(text, row.position)), row.character);
    EXPECT_EQ(String_OrdAt(text, row.position), row.ord);
  }
}

// A sequence cut short by the terminator ends there; its missing bytes decode as zeros.
TEST(StringStepRule, CutSequencesNeverPassTheTerminator) {
  struct Row {
    std::string text;
    int64_t count;
    int64_t position;
    std::string character;
    int32_t ord;
  };
  const Row rows[] = {
      {"a\xE2\x82", 2, 2, "\xE2\x82", 0x2080},
      {"a\xE2\x82", 2, 3, "", 0},
      {"a\xE2\x82", 2, 4, "", -1},
      {"\xF0\x9F", 1, 1, "\xF0\x9F", 0x1F000},
      {"\xC3", 1, 1, "\xC3", 0xC0},
      {"\xE9" "ab", 1, 1, "\xE9" "ab", 0x9862},  // a Latin-1 byte takes the next two along
      {"\x80x", 1, 1, "\x80x", 0x38},             // a stray continuation byte leads two
      {"", 0, 1, "", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text + " @" + std::to_string(row.position));
    const Exact text(row.text);
    EXPECT_EQ(String_StepCount(text), row.count);
    EXPECT_EQ(Str(String_CharAt(text, row.position)), row.character);
    EXPECT_EQ(String_OrdAt(text, row.position), row.ord);
    EXPECT_EQ(Str(String_Copy(text, 1, 100)), row.text);
  }
}

TEST(StringPositions, BytesCopyDeleteInsert) {
  const Exact text(kMixed);
  struct ByteRow {
    int64_t position;
    int32_t byte;
  };
  for (const ByteRow& row : {ByteRow{-3, 'a'}, {0, 'a'}, {1, 'a'}, {2, 0xC3}, {3, 0xA9}, {11, 0x80},
                             {12, 0x80}, {INT32_MAX, 0x80}}) {
    EXPECT_EQ(String_ByteAt(text, row.position), row.byte) << row.position;
  }
  EXPECT_EQ(String_ByteAt(Exact(""), 1), 0);

  struct Row {
    int64_t position;
    int64_t count;
    std::string copy;
    std::string deleted;
  };
  const Row rows[] = {
      {2, 2, kE + "b", "a" + kEuro + kFace},
      {0, 2, "a" + kE, kMixed},  // copy clamps the position, delete refuses it
      {-5, 1, "a", kMixed},
      {1, 0, "", kMixed},
      {1, -3, "", kMixed},
      {4, 100, kEuro + kFace, "a" + kE + "b"},
      {5, 1, kFace, "a" + kE + "b" + kEuro},
      {6, 1, "", kMixed},  // right at the end: nothing
      {7, 1, "", kMixed},  // past it
      {1, INT32_MAX, kMixed, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.position) + "," + std::to_string(row.count));
    EXPECT_EQ(Str(String_Copy(text, row.position, row.count)), row.copy);
    EXPECT_EQ(Built([&](StringBuilder* o) { String_Delete(o, text, row.position, row.count); }), row.deleted);
  }

  struct InsertRow {
    int64_t position;
    std::string expected;
  };
  for (const InsertRow& row : {InsertRow{INT32_MIN, "<>" + kMixed}, {0, "<>" + kMixed}, {1, "<>" + kMixed},
                               {3, "a" + kE + "<>b" + kEuro + kFace}, {6, kMixed + "<>"},
                               {100, kMixed + "<>"}}) {
    EXPECT_EQ(Built([&](StringBuilder* o) { String_Insert(o, Exact("<>"), text, row.position); }), row.expected)
        << row.position;
  }
}

TEST(StringPositions, RepeatAndItsLimit) {
  EXPECT_EQ(Built([](StringBuilder* o) { String_Repeat(o, Exact(kE), 3); }), kE + kE + kE);
  EXPECT_EQ(Built([](StringBuilder* o) { String_Repeat(o, Exact("ab"), 0); }), "");
  EXPECT_EQ(Built([](StringBuilder* o) { String_Repeat(o, Exact("ab"), -2); }), "");
  EXPECT_EQ(Built([](StringBuilder* o) { String_Repeat(o, Exact(""), 1000); }), "");
  EXPECT_EQ(Built([](StringBuilder* o) { String_Repeat(o, Exact("xyz"), 1000); }).size(), 3000u);

  // 2^31 bytes cannot be a string: refused before anything is allocated.
  const int32_t blocks = MemoryManager_LiveBlocks();
  for (int64_t count : {int64_t{1} << 30, int64_t{INT32_MAX}, INT64_MAX}) {
    StringBuilder out;
    String_Repeat(&out, Exact("ab"), count);
    EXPECT_TRUE(out.Refused()) << count;
    EXPECT_EQ(out.Length(), 0u);
    EXPECT_EQ(MemoryManager_LiveBlocks(), blocks);
  }
}

TEST(StringSearches, PositionsCountsAndAffixes) {
  enum Fn { POS, POS_EXT, LAST, LAST_EXT, COUNT };
  struct Row {
    Fn fn;
    std::string find;
    std::string text;
    int64_t start;
    int32_t expected;
  };
  const Row rows[] = {
      {POS, "", "abc", 0, 1},
      {POS, "", "", 0, 1},
      {POS, "c", "abc", 0, 3},
      {POS, "abcd", "abc", 0, 0},
      {POS, "b", "a" + kE + "b", 0, 3},  // character positions, not bytes
      {POS, kFace, kMixed, 0, 5},
      {POS, "\xA9", "a" + kE, 0, 0},  // a continuation byte never starts a character
      {POS_EXT, "b", "abcb", 3, 4},
      {POS_EXT, "b", "abcb", 0, 2},
      {POS_EXT, "b", "abcb", -1, 0},
      {POS_EXT, "b", "abcb", 5, 0},
      {POS_EXT, kEuro, kMixed + kEuro, 5, 6},
      {LAST, "b", "abcb", 0, 4},
      {LAST, "", "abc", 0, 3},
      {LAST, "", "", 0, 0},
      {LAST, "abcd", "abc", 0, 0},
      {LAST, kE, "a" + kE + "a" + kE, 0, 4},
      {LAST, "\xA9", "a" + kE, 0, 0},
      {LAST_EXT, "b", "abcb", 3, 2},
      {LAST_EXT, "c", "abc", 10, 3},
      {LAST_EXT, "a", "abc", 0, 1},
      {LAST_EXT, "b", "abcb", -1, 0},
      {LAST_EXT, "bc", "abcb", 4, 2},  // a start near the end where the text does not fit
      {LAST_EXT, "b", "", 1, 0},
      {LAST_EXT, kE, "a" + kE + "a" + kE, 3, 2},
      {COUNT, "aa", "aaaa", 0, 3},
      {COUNT, "", "a" + kE, 0, 2},
      {COUNT, "x", "abc", 0, 0},
      {COUNT, kE, kE + kE + "x" + kE, 0, 3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("fn " + std::to_string(row.fn) + " '" + row.find + "' in '" + row.text + "' from " +
                 std::to_string(row.start));
    const Exact find(row.find);
    const Exact text(row.text);
    int32_t got = -99;
    switch (row.fn) {
      case POS: got = String_Pos(find, text); break;
      case POS_EXT: got = String_PosExt(find, text, row.start); break;
      case LAST: got = String_LastPos(find, text); break;
      case LAST_EXT: got = String_LastPosExt(find, text, row.start); break;
      case COUNT: got = String_Count(find, text); break;
    }
    EXPECT_EQ(got, row.expected);
  }

  struct AffixRow {
    std::string text;
    std::string affix;
    bool starts;
    bool ends;
  };
  const AffixRow affixes[] = {
      {"abc", "", true, true},      {"abc", "ab", true, false},  {"abc", "bc", false, true},
      {"abc", "abcd", false, false}, {"", "", true, true},       {kMixed, "a" + kE, true, false},
      {kMixed, kFace, false, true},
  };
  for (const AffixRow& row : affixes) {
    EXPECT_EQ(String_StartsWith(Exact(row.text), Exact(row.affix)), row.starts) << row.text << "/" << row.affix;
    EXPECT_EQ(String_EndsWith(Exact(row.text), Exact(row.affix)), row.ends) << row.text << "/" << row.affix;
  }
}

TEST(StringSearches, ReplaceFirstAndAll) {
  struct Row {
    std::string text;
    std::string find;
    std::string replacement;
    std::string first;
    std::string all;
  };
  const Row rows[] = {
      {"aaaa", "aa", "b", "baa", "bb"},
      {"aaa", "a", "aa", "aaaa", "aaaaaa"},  // replacements are not scanned again
      {"abc", "", "x", "abc", "abc"},
      {"abc", "abcd", "x", "abc", "abc"},
      {"abc", "abc", "", "", ""},
      {"x" + kE + "y" + kE, kE, "e", "xey" + kE, "xeye"},
      {kMixed, kEuro, "<" + kEuro + ">", "a" + kE + "b<" + kEuro + ">" + kFace,
       "a" + kE + "b<" + kEuro + ">" + kFace},
      {"a" + kE, "\xA9", "!", "a" + kE, "a" + kE},  // no match inside a character
      {"", "a", "b", "", ""},
      {"ab-ab-ab", "ab", "xyz", "xyz-ab-ab", "xyz-xyz-xyz"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text + " / " + row.find);
    const Exact text(row.text), find(row.find), replacement(row.replacement);
    EXPECT_EQ(Built([&](StringBuilder* o) { String_Replace(o, text, find, replacement, false); }), row.first);
    EXPECT_EQ(Built([&](StringBuilder* o) { String_Replace(o, text, find, replacement, true); }), row.all);
  }
}

TEST(StringCase, LocaleObjectsMapLettersAndLengthsChange) {
  const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  const locale_t c = newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
  ASSERT_NE(utf8, static_cast<locale_t>(0));
  ASSERT_NE(c, static_cast<locale_t>(0));
  struct Row {
    locale_t locale;
    bool upper;
    std::string text;
    std::string expected;
  };
  const Row rows[] = {
      {utf8, false, "ABC xyz 123", "abc xyz 123"},
      {utf8, true, "abc XYZ 123", "ABC XYZ 123"},
      {utf8, false, "\xC3\x80\xC3\x89", "\xC3\xA0\xC3\xA9"},   // U+00C0 U+00C9
      {utf8, true, "\xC3\xA0\xC3\xA9", "\xC3\x80\xC3\x89"},
      {utf8, false, "\xC4\xB0x", "ix"},                      // U+0130: two bytes become one
      {utf8, false, "\xC8\xBA", "\xE2\xB1\xA5"},             // U+023A to U+2C65: two become three
      {utf8, true, kFace + "a", kFace + "A"},                // above U+FFFF nothing changes
      {c, true, "a\xC3\xA9", "A\xC3\xA9"},                   // the C tables know ASCII only
      {static_cast<locale_t>(0), true, "a\xC3\xA9z", "A\xC3\xA9Z"},
      {utf8, true, "\xC3", "\xC3\x80"},                      // a cut sequence decodes as U+00C0
      {utf8, true, "a\xC0\x80z", "A"},                       // an over-long zero ends the text
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(Built([&](StringBuilder* o) { String_MapCase(o, Exact(row.text), row.upper, row.locale); }),
              row.expected);
  }
  freelocale(utf8);
  freelocale(c);
}

// The user's locale never comes out as the C tables while C.UTF-8 exists.
TEST(StringCase, CaseLocaleFallsBackToUtf8) {
  for (const char* name : {"", "C", "POSIX", "xx_NOWHERE.UTF-8", "C.UTF-8"}) {
    const locale_t made = String_NewCaseLocale(name);
    ASSERT_NE(made, static_cast<locale_t>(0)) << name;
    EXPECT_EQ(towupper_l(0xE9, made), 0xC9u) << name;
    freelocale(made);
  }
  ASSERT_NE(String_UserLocale(), static_cast<locale_t>(0));
  EXPECT_EQ(String_UserLocale(), String_UserLocale());
  EXPECT_EQ(towupper_l('q', String_UserLocale()), static_cast<wint_t>('Q'));
}

TEST(StringFilters, DigitsLettersAndHashes) {
  struct Row {
    int keep;
    std::string text;
    std::string expected;
  };
  const Row rows[] = {
      {STRING_KEEP_DIGITS, "a1b2-3 " + kE + "4", "1234"},
      {STRING_KEEP_LETTERS, "a1b2-3 " + kE + "Z", "abZ"},
      {STRING_KEEP_DIGITS | STRING_KEEP_LETTERS, "a1 _b2" + kEuro + "!", "a1b2"},
      {STRING_KEEP_DIGITS, "\xC3" "5", ""},  // the digit is inside a two-byte character
      {STRING_KEEP_DIGITS, "", ""},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(Built([&](StringBuilder* o) { String_Filter(o, Exact(row.text), row.keep); }), row.expected)
        << row.text;
  }

  struct HashRow {
    std::string text;
    std::string expected;
  };
  const HashRow hashes[] = {
      {"a#b\\#c", "a\r\nb#c"},
      {"#", "\r\n"},
      {"\\x\\", "\\x\\"},
      {"\\\\#", "\\#"},
      {kE + "#" + kE, kE + "\r\n" + kE},
      {"\\", "\\"},
  };
  for (const HashRow& row : hashes)
    EXPECT_EQ(Built([&](StringBuilder* o) { String_HashToNewline(o, Exact(row.text)); }), row.expected) << row.text;
}

TEST(StringTrim, WhiteSpaceAtEitherEnd) {
  struct Row {
    std::string text;
    std::string both;
    std::string start;
    std::string end;
  };
  const std::string ideographic = "\xE3\x80\x80";  // U+3000
  const std::string nbsp = "\xC2\xA0";
  const Row rows[] = {
      {" \t\nx y\n ", "x y", "x y\n ", " \t\nx y"},
      {"   ", "", "", ""},
      {"", "", "", ""},
      {ideographic + kE + nbsp, kE, kE + nbsp, ideographic + kE},
      {"a", "a", "a", "a"},
      {"\xE2\x80\x8B" "a\xEF\xBB\xBF", "a", "a\xEF\xBB\xBF", "\xE2\x80\x8B" "a"},  // U+200B, U+FEFF
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    const Exact text(row.text);
    EXPECT_EQ(Str(String_TrimWhitespace(text, true, true)), row.both);
    EXPECT_EQ(Str(String_TrimWhitespace(text, true, false)), row.start);
    EXPECT_EQ(Str(String_TrimWhitespace(text, false, true)), row.end);
  }
}

TEST(StringTrim, ListedStrings) {
  Values values;
  struct Row {
    std::string text;
    std::vector<const char*> list;
    int64_t start;  // first kept byte
    int64_t end;    // kept length from the text's start
  };
  const Row rows[] = {
      {"--x--", {"-"}, 2, 3},
      {"--x--", {"", "-"}, 2, 3},  // an empty element does not stop the trimming
      {"abab-x-ab", {"ab", "-"}, 5, 6},
      {"aab", {"ab", "a"}, 3, 0},
      {"xyz", {"q"}, 0, 3},
      {"xyz", {}, 0, 3},
      {"----", {"--"}, 4, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    std::vector<RValue> items;
    for (const char* s : row.list) items.push_back(values.Str(s));
    const RValue list = values.Array(items);
    EXPECT_EQ(String_TrimStartStrings(Exact(row.text), list.pArray), row.start);
    EXPECT_EQ(String_TrimEndStrings(Exact(row.text), list.pArray), row.end);
  }
  const RValue mixed = values.Array({values.Str("-"), Num(1)});
  EXPECT_EQ(String_TrimStartStrings(Exact("-x-"), mixed.pArray), -1);
  EXPECT_EQ(String_TrimEndStrings(Exact("-x-"), mixed.pArray), -1);
}

TEST(StringSplit, PiecesBetweenDelimiters) {
  struct Row {
    std::string text;
    std::vector<std::string> delimiters;
    bool removeEmpty;
    double maximum;
    std::vector<std::string> pieces;
  };
  const double all = 2147483647.0;
  const Row rows[] = {
      {"a,,b", {","}, false, all, {"a", "", "b"}},
      {"a,,b", {","}, true, all, {"a", "b"}},
      {"a,,b", {","}, false, 1, {"a", ",b"}},
      {"a,,b", {","}, false, 1.5, {"a", "", "b"}},
      {",a,", {","}, false, all, {"", "a", ""}},
      {",a,", {","}, true, all, {"a"}},
      {"", {","}, false, all, {""}},
      {"", {","}, true, all, {}},
      {"abc", {"abcd"}, false, all, {"abc"}},
      {"a" + kE + "b" + kE, {kE}, false, all, {"a", "b", ""}},
      {"a;b,c", {",", ";"}, false, all, {"a", "b", "c"}},
      {"a--b", {"-", "--"}, false, all, {"a", "", "b"}},  // the first that matches splits
      {"a--b", {"--", "-"}, false, all, {"a", "b"}},
      {"a,b", {"", ","}, false, all, {"a", "b"}},       // empty delimiters are skipped
      {"a,b", {""}, false, all, {"a,b"}},
      {"a,b", {}, false, all, {"a,b"}},
      {"a" + kE, {"\xA9"}, false, all, {"a" + kE}},     // only at character starts
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    std::vector<Exact> owned;
    for (const std::string& d : row.delimiters) owned.emplace_back(d);
    std::vector<TextSpan> delimiters;
    for (size_t i = 0; i < owned.size(); ++i) delimiters.push_back({owned[i], row.delimiters[i].size()});
    std::vector<TextSpan> pieces;
    const Exact text(row.text);
    String_Split(text, delimiters, row.removeEmpty, row.maximum, &pieces);
    std::vector<std::string> got;
    for (const TextSpan& p : pieces) got.push_back(Str(p));
    EXPECT_EQ(got, row.pieces);
  }
}

TEST(StringRanges, OffsetsAndLengthsChooseItems) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Row {
    int64_t count;
    double offset;
    double length;
    std::vector<int64_t> items;
  };
  const Row rows[] = {
      {3, 0, 3, {0, 1, 2}},
      {3, -1, -2, {2, 1}},
      {3, -1, 1, {2}},
      {3, 1, 100, {1, 2}},
      {3, 10, 1, {2}},
      {3, -10, 1, {0}},
      {3, 0.5, 1.5, {0}},
      {3, -0.5, 2, {0, 1}},
      {3, 2, -100, {2, 1, 0}},
      {3, 0, 0, {}},
      {0, 0, 0, {}},
      {0, 0, 5, {}},
      {0, -1, -1, {}},
      {3, 1, inf, {1, 2}},
      {3, nan, 1, {0}},
      {3, 2, nan, {2, 1, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.count) + " " + std::to_string(row.offset) + " " + std::to_string(row.length));
    const StringRange r = String_ChooseRange(row.count, row.offset, row.length);
    std::vector<int64_t> got;
    for (int64_t i = 0, at = r.first; i < r.n; ++i, at += r.step) got.push_back(at);
    EXPECT_EQ(got, row.items);
  }
}

TEST(StringPlaceholders, SubstitutionRules) {
  struct Row {
    std::string format;
    std::vector<const char*> texts;
    std::string expected;
  };
  const Row rows[] = {
      {"{1}{0}", {"a", "b"}, "ba"},
      {"{0} and {1}", {"1", "x"}, "1 and x"},
      {"{2}", {"a", "b"}, "{2}"},  // a placeholder without a text stays
      {"{ 0}{00}{01}{-1}{}", {"a", "b"}, "{ 0}{00}{01}{-1}{}"},
      {"{0}", {"{1}"}, "{1}"},     // a substituted text is not scanned again
      {"{0}{1", {"x", "y"}, "x{1"},
      {"{10}{1}", {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "ten"}, "ten1"},
      {"{99999999999999999999}", {"a"}, "{99999999999999999999}"},
      {"x{0}", {}, "x{0}"},
      {"\xC3{0}", {"a"}, "\xC3{0}"},  // the brace is inside a two-byte character
      {kE + "{0}" + kE, {kFace.c_str()}, kE + kFace + kE},
      {"", {"a"}, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.format);
    EXPECT_EQ(Built([&](StringBuilder* o) {
                String_Substitute(o, Exact(row.format), row.texts.data(), static_cast<int64_t>(row.texts.size()));
              }),
              row.expected);
  }
  const char* texts[] = {"b"};
  char* made = String_SubstituteArgs("a{0}c", texts, 1);
  ASSERT_NE(made, nullptr);
  EXPECT_STREQ(made, "abc");
  MemoryManager_Free(made);
  made = String_SubstituteArgs(nullptr, texts, 1);
  ASSERT_NE(made, nullptr);
  EXPECT_STREQ(made, "");
  MemoryManager_Free(made);
}

TEST(StringFormat, FixedPointInAFieldThatNeverOverflows) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Row {
    double value;
    int32_t total;
    int32_t decimals;
    std::string expected;
  };
  const Row rows[] = {
      {3.14159, 5, 2, "    3.14"},
      {42, 0, 0, "42"},
      {-1.5, 6, 1, "    -1.5"},
      {1234567, 2, 0, "1234567"},  // a wider number is not cut
      {2.5, -3, -1, "2"},          // negatives count as 0; ties to even as printf does
      {0.125, 1, 2, "0.12"},
      {-0.0, 3, 1, " -0.0"},
      {1, 0, 3, "1.000"},
      {nan, 5, 0, "  nan"},
      {inf, 2, 2, "  inf"},
      {-inf, 0, 0, "-inf"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.value) + " " + std::to_string(row.total) + " " + std::to_string(row.decimals));
    char area[STRING_FORMAT_AREA];
    const size_t n = String_FormatNumber(area, row.value, row.total, row.decimals);
    EXPECT_EQ(std::string(area, n), row.expected);
    EXPECT_EQ(area[n], '\0');
    char printed[64];  // the C library's fixed-point form agrees
    std::snprintf(printed, sizeof printed, "%*.*f", std::max(row.total, 0) + std::max(row.decimals, 0) +
                  (row.decimals > 0 ? 1 : 0), std::max(row.decimals, 0), row.value);
    EXPECT_EQ(std::string(area, n), printed);
  }
}

// Results of 256 bytes or more are their first 255 bytes: nothing is written past the area.
TEST(StringFormat, LongResultsAreCut) {
  struct Row {
    double value;
    int32_t total;
    int32_t decimals;
  };
  const Row rows[] = {
      {1.5, INT32_MAX, 2},        // all padding
      {1.5, INT32_MAX, INT32_MAX},
      {0.5, 0, INT32_MAX},        // all decimals
      {1e300, 0, 0},
      {-1e308, 10, 1100},
      {5e-324, 0, 1200},           // the smallest double's last digit lies past 1074 decimals
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.value) + " " + std::to_string(row.total) + " " + std::to_string(row.decimals));
    struct Guarded {
      char area[STRING_FORMAT_AREA];
      char guard[16];
    } g;
    std::memset(&g, 0x5A, sizeof g);
    const size_t n = String_FormatNumber(g.area, row.value, row.total, row.decimals);
    ASSERT_EQ(n, STRING_FORMAT_AREA - 1);
    EXPECT_EQ(g.area[n], '\0');
    for (char c : g.guard) EXPECT_EQ(c, 0x5A);
    const std::string got(g.area, n);
    if (row.total == INT32_MAX) {
      EXPECT_EQ(got, std::string(n, ' '));
    } else if (row.decimals == INT32_MAX) {
      EXPECT_EQ(got, "0.5" + std::string(n - 3, '0'));
    } else {  // small enough for the C library to print whole
      const int width = row.total + row.decimals + 1;
      std::vector<char> printed(static_cast<size_t>(width) + 400);
      std::snprintf(printed.data(), printed.size(), "%*.*f", width, row.decimals, row.value);
      EXPECT_EQ(got, std::string(printed.data()).substr(0, n));
    }
  }
}

TEST(StringBuilderLimits, RefusalIsReportedOnceAndGivesNoText) {
  StringBuilder out;
  out.Append("abc");
  EXPECT_FALSE(out.Reserve(STRING_MAX_BYTES));
  EXPECT_TRUE(out.Refused());
  out.Append("more");
  EXPECT_EQ(std::string(out.Text()), "abc");
  RValue v = Make(RVK_UNDEFINED);
  out.MoveInto(&v);
  ASSERT_EQ(RValueKindOf(&v), RVK_STRING);
  EXPECT_EQ(v.pRefString->text, nullptr);
  RValueDestroy(&v);

  StringBuilder fine;
  fine.Append(("x" + kE).c_str());
  fine.PutChar(0x1F600);
  RValue w = Make(RVK_UNDEFINED);
  fine.MoveInto(&w);
  ASSERT_EQ(RValueKindOf(&w), RVK_STRING);
  EXPECT_EQ(std::string(w.pRefString->text), "x" + kE + kFace);
  EXPECT_EQ(w.pRefString->length, 7);  // the byte count
  RValueDestroy(&w);
}

}  // namespace
