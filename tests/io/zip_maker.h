// Test helper: builds zip archives with python3's zipfile from a short script body that has
// `z` open (zipfile.ZipFile(path, "w", ZIP_DEFLATED)) and `zipfile` imported.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

inline bool MakeZip(const std::string& path, const std::string& body) {
  const std::string script = path + ".py";
  std::ofstream(script) << "import zipfile, sys\n"
                        << "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                        << body;
  const std::string command = "python3 '" + script + "' '" + path + "'";
  const int status = std::system(command.c_str());
  std::remove(script.c_str());
  return status == 0;
}
