// vn-datafile: builds a data file from a JSON description.
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/datafile_writer/datafile_writer.h"

int main(int argc, char** argv) {
  if (argc != 4 || std::strcmp(argv[1], "build") != 0) {
    std::fprintf(stderr, "usage: vn-datafile build DESCRIPTION.json OUTPUT.win\n");
    return 2;
  }
  std::string error;
  if (!DataFileWriter_BuildFile(argv[2], argv[3], &error)) {
    std::fprintf(stderr, "vn-datafile: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
