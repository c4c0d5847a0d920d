// String records: texts too long for the 31-bit length are refused, never cut.
#include "engine/core/ref_string.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "engine/core/memory_manager.h"

namespace {

// A NUL-terminated text of 2^31 + 5 'x' bytes that costs one megabyte: the same shared
// megabyte mapped over and over, then a private block holding the tail and the zero.
class HugeText {
 public:
  static constexpr size_t kChunk = size_t(1) << 20;
  static constexpr size_t kLength = (size_t(1) << 31) + 5;

  HugeText() {
    const size_t whole = (size_t(1) << 31) + kChunk;
    void* base = mmap(nullptr, whole, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base == MAP_FAILED) return;
    base_ = static_cast<char*>(base);
    size_ = whole;
    const int fd = memfd_create("huge-text", 0);
    if (fd < 0 || ftruncate(fd, kChunk) != 0) return;
    void* one = mmap(nullptr, kChunk, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (one == MAP_FAILED) return;
    std::memset(one, 'x', kChunk);
    munmap(one, kChunk);
    for (size_t at = 0; at < (size_t(1) << 31); at += kChunk)
      if (mmap(base_ + at, kChunk, PROT_READ, MAP_SHARED | MAP_FIXED, fd, 0) == MAP_FAILED) return;
    close(fd);
    char* tail = base_ + (size_t(1) << 31);
    if (mmap(tail, kChunk, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) ==
        MAP_FAILED)
      return;
    std::memset(tail, 'x', 5);
    text_ = base_;
  }
  ~HugeText() {
    if (base_) munmap(base_, size_);
  }
  const char* text() const { return text_; }

 private:
  char* base_ = nullptr;
  size_t size_ = 0;
  const char* text_ = nullptr;
};

std::string g_reported;
void Record(const char* message, int) { g_reported = message; }

struct RefusedTexts : ::testing::Test {
  void SetUp() override {
    g_reported.clear();
    saved_ = g_MemoryOutOfMemoryHandler;
    g_MemoryOutOfMemoryHandler = Record;
    savedOutput_ = g_MemoryOutput;
    g_MemoryOutput = [](const char*) {};
  }
  void TearDown() override {
    g_MemoryOutOfMemoryHandler = saved_;
    g_MemoryOutput = savedOutput_;
  }
  MemoryOutOfMemoryHandler saved_;
  MemoryOutputFn savedOutput_;
};

TEST_F(RefusedTexts, ATextOfTwoGigabytesOrMoreIsReportedAndGivesAnEmptyRecord) {
  HugeText huge;
  ASSERT_NE(huge.text(), nullptr) << "could not map the huge text";
  ASSERT_EQ(std::strlen(huge.text()), HugeText::kLength);
  const std::string expected = "Memory allocation failed: Attempting to allocate " +
                               std::to_string(HugeText::kLength + 1) + " bytes\n";

  RefString* copied = RefString_Create(huge.text());
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->text, nullptr);
  EXPECT_EQ(RefString_Length(copied), 0);
  EXPECT_EQ(g_reported, expected);
  RefString_Release(copied);

  g_reported.clear();
  RefString* constant = RefString_CreateConstant(huge.text());
  ASSERT_NE(constant, nullptr);
  EXPECT_EQ(constant->text, nullptr);
  EXPECT_EQ(constant->length, 0);
  EXPECT_EQ(g_reported, expected);
  RefString_Release(constant);
}

TEST_F(RefusedTexts, OrdinaryTextsAreNotReported) {
  RefString* s = RefString_Create("abc");
  RefString* c = RefString_CreateConstant("abc");
  EXPECT_STREQ(s->text, "abc");
  EXPECT_EQ(RefString_Length(s), 3);
  EXPECT_TRUE(RefString_IsConstant(c));
  EXPECT_EQ(RefString_Length(c), 3);
  EXPECT_EQ(g_reported, "");
  RefString_Release(s);
  RefString_Release(c);
}

}  // namespace
