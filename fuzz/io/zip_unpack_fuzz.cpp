// Fuzz target: an archive unpacked into a temporary save area may only ever create files under
// the destination folder, none of them links, and none past the entry limit.
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/io/directories.h"
#include "engine/io/zip_unpack.h"

namespace {

namespace fs = std::filesystem;

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

char g_root[] = "/tmp/vn_zip_fuzz_XXXXXX";

const std::string& Root() {
  static const std::string root = [] {
    Check(mkdtemp(g_root) != nullptr);
    const std::string r = g_root;
    for (const char* d : {"/cwd", "/work", "/program", "/save"}) fs::create_directories(r + d);
    Directories_Use((r + "/cwd").c_str(), (r + "/work/").c_str(), (r + "/program/").c_str(),
                    (r + "/save/").c_str());
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(g_root, ignored);
    });
    return r;
  }();
  return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& root = Root();
  g_ZipEntryLimit = 1 << 20;
  const std::string dest = root + "/save/dest";
  Zip_UnpackMemory(data, size, "dest");
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const fs::path p = e.path();
    if (e.is_symlink()) Check(false);
    if (e.is_directory()) continue;
    Check(p.string().compare(0, dest.size() + 1, dest + "/") == 0);
    Check(e.file_size() <= static_cast<uintmax_t>(g_ZipEntryLimit));
  }
  std::error_code ignored;
  fs::remove_all(dest, ignored);
  return 0;
}
