// Error_Raise: the formatted message travels in a KXTSLException, unless errors are suppressed.
#include "engine/core/error.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/memory_manager.h"
#include "engine/core/ref_string.h"

namespace {

std::string Message(const KXTSLException& e) {
  EXPECT_EQ(RValueKindOf(&e.value), RVK_STRING);
  return e.value.pRefString && e.value.pRefString->text ? e.value.pRefString->text : "";
}

class ErrorRaise : public ::testing::Test {
 protected:
  void SetUp() override {
    g_ErrorsSuppressed = false;
    g_ErrorOccurred = false;
  }
  void TearDown() override {
    g_ErrorsSuppressed = false;
    g_ErrorOccurred = false;
  }
};

TEST_F(ErrorRaise, ThrowsTheFormattedMessage) {
  try {
    Error_Raise("%s() - wrong number of arguments (%d)", "layer_get_id", 3);
    FAIL() << "Error_Raise returned";
  } catch (const KXTSLException& e) {
    EXPECT_EQ(Message(e), "layer_get_id() - wrong number of arguments (3)");
  }
  EXPECT_FALSE(g_ErrorOccurred);
}

TEST_F(ErrorRaise, LongMessagesAreCutTo1023Characters) {
  const std::string text(2000, 'e');
  try {
    Error_Raise("%s", text.c_str());
    FAIL() << "Error_Raise returned";
  } catch (const KXTSLException& e) {
    EXPECT_EQ(Message(e), std::string(1023, 'e'));
  }
}

TEST_F(ErrorRaise, ACutNeverSplitsACharacter) {
  struct Case {
    std::string text;
    size_t kept;
  } cases[] = {
      {std::string(1022, 'a') + "\xC3\xA9", 1022},            // a 2-byte character across the limit
      {std::string(1021, 'a') + "\xC3\xA9", 1023},            // ends exactly at the limit
      {std::string(1020, 'a') + "\xF0\x9F\x98\x80" + "b", 1020},  // a 4-byte character across it
      {std::string(1023, 'a') + "\xE2\x82\xAC", 1023},       // the limit falls before the character
  };
  for (const Case& c : cases) {
    try {
      Error_Raise("%s", c.text.c_str());
      FAIL() << "Error_Raise returned";
    } catch (const KXTSLException& e) {
      EXPECT_EQ(Message(e), c.text.substr(0, c.kept));
    }
  }
}

TEST_F(ErrorRaise, TheMessageOfAThrownTextOrStruct) {
  RValue number;
  number.flags = 0;
  RValueFromReal(&number, 1);
  EXPECT_EQ(KXTSLException(&number).Message(), nullptr);
  RValue text;
  text.flags = 0;
  RValueInitString(&text, "said");
  EXPECT_STREQ(KXTSLException(&text).Message(), "said");
  RValueDestroy(&text);
}

TEST_F(ErrorRaise, SuppressedErrorsOnlySetTheFlag) {
  g_ErrorsSuppressed = true;
  EXPECT_NO_THROW(Error_Raise("quiet %d", 1));
  EXPECT_TRUE(g_ErrorOccurred);
}

TEST_F(ErrorRaise, TheExceptionOwnsACountedCopy) {
  const int32_t blocks = MemoryManager_LiveBlocks();
  {
    RValue thrown;
    thrown.flags = 0;
    RValueInitString(&thrown, "thrown");
    KXTSLException a(&thrown);
    EXPECT_EQ(thrown.pRefString->referenceCount, 2);
    KXTSLException b(a);
    EXPECT_EQ(thrown.pRefString->referenceCount, 3);
    b = a;
    EXPECT_EQ(thrown.pRefString->referenceCount, 3);
    RValueDestroy(&thrown);
    EXPECT_EQ(Message(b), "thrown");
  }
  EXPECT_EQ(MemoryManager_LiveBlocks(), blocks);
}

}  // namespace
