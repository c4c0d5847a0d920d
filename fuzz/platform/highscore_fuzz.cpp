// Fuzz target: a "hiscore.dat" from the save area through the table's reader; whatever it
// reads must write out and read back to the same table.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/platform/highscore.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy: a read past the end is caught.
  std::unique_ptr<uint8_t[]> copy(new uint8_t[size ? size : 1]);
  if (size) std::memcpy(copy.get(), data, size);
  HighScore_Clear();
  HighScore_Parse(copy.get(), size);
  Check(!HighScore_Changed());
  const std::vector<uint8_t> image = HighScore_Serialise();
  std::vector<int32_t> values;
  for (int32_t p = 1; p <= HIGHSCORE_PLACES; ++p) values.push_back(HighScore_Value(p));
  HighScore_Clear();
  HighScore_Parse(image.data(), image.size());
  for (int32_t p = 1; p <= HIGHSCORE_PLACES; ++p) {
    const char* n = HighScore_Name(p);
    // A place read without a name writes out as the value 0.
    Check(HighScore_Value(p) == (n ? values[static_cast<size_t>(p - 1)] : 0));
  }
  Check(HighScore_Serialise() == image);
  return 0;
}
