// Runner banner: the version lines printed at start-up.
#include "engine/runner/banner.h"

#include <cstdio>

int Runner_FormatBanner(char* buf, int size) {
  return std::snprintf(buf, size,
                       "\n***************************************\n"
                       "*     Wuxo Games Runner v%d.%d(%d)[r%d]    *\n"
                       "***************************************\t \n",
                       kRunnerMajor, kRunnerMinor, kRunnerRevision, kRunnerBuild);
}
