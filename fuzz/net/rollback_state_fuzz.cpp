// Fuzz target: rollback states from outside read into detached copies, and single values read
// alone, on a loaded game (so object indexes can name objects). Byte 0 picks the reader (even:
// an instance section, odd: one value); the rest is the stream. A refused stream creates
// nothing; an accepted section, written back and read again, writes the same bytes again.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/error.h"
#include "engine/core/rvalue.h"
#include "engine/lib/buffer.h"
#include "engine/net/rollback_state.h"
#include "engine/runner/instances/instance.h"
#include "tools/harness/harness.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

const char* kGame = R"({
  "header": {"bytecode_version": 17, "name": "rollback_fuzz", "room_order": ["room_f"]},
  "code": [], "variables": {"list": []}, "functions": [],
  "objects": [{"name": "obj_m", "managed": true}, {"name": "obj_n"}],
  "rooms": [{"name": "room_f", "instances": [{"object": "obj_m", "x": 1, "y": 2, "id": 100001},
                                             {"object": "obj_n", "x": 3, "y": 4, "id": 100002}]}]
})";

std::vector<uint8_t> WriteBack(const std::vector<CInstance*>& copies) {
  Buffer_Standard out(64, buffer_grow, 1);
  RollbackSerializer s({});
  const int32_t n = static_cast<int32_t>(copies.size());
  out.WriteBytes(&n, 4, 1);
  for (CInstance* in : copies) Check(RollbackSerializeInstance(&s, &out, in));
  return std::vector<uint8_t>(out.data, out.data + out.position);
}

std::vector<CInstance*> ReadCopies(const std::vector<uint8_t>& bytes, bool* ok) {
  Buffer_Standard in(const_cast<uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()), buffer_fixed, 1, false);
  std::vector<CInstance*> copies;
  *ok = RollbackReadInstancesFresh(&in, &copies);
  return copies;
}

void ReadInput(const std::vector<uint8_t>& input) {
  const bool section = (input[0] & 1) == 0;
  const std::vector<uint8_t> stream(input.begin() + 1, input.end());
  if (!section) {
    RValue out;
    out.flags = 0;
    RValueFromReal(&out, 42);
    if (!RollbackReadValueAlone(stream.data(), static_cast<int32_t>(stream.size()), &out))
      Check(RValueKindOf(&out) == RVK_NUMBER && out.val == 42);
    RValueDestroy(&out);
    return;
  }
  bool ok = false;
  std::vector<CInstance*> copies = ReadCopies(stream, &ok);
  if (!ok) {
    Check(copies.empty());
    return;
  }
  // Read, written and read again, the copies are a fixed point of the writer.
  const std::vector<uint8_t> once = WriteBack(copies);
  std::vector<CInstance*> again = ReadCopies(once, &ok);
  Check(ok && again.size() == copies.size());
  Check(WriteBack(again) == once);
  std::vector<uint8_t> state(12, 0);  // frame and room
  state.insert(state.end(), once.begin(), once.end());
  RollbackDiffStates(state.data(), static_cast<int32_t>(state.size()), state.data(), static_cast<int32_t>(state.size()));
  RollbackFreeInstances(&copies);
  RollbackFreeInstances(&again);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 16)) return 0;
  static vnharness::Harness* h = [] {
    auto* made = new vnharness::Harness();
    std::string error;
    Check(made->Build(kGame, &error));
    return made;
  }();
  const std::vector<uint8_t> input(data, data + size);
  h->afterFrame = [&](int64_t frame) {
    if (frame != 1) return;
    g_ErrorsSuppressed = true;
    ReadInput(input);
    g_ErrorsSuppressed = false;
  };
  h->RunGame(2);
  return 0;
}
