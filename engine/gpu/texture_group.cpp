#include "engine/gpu/texture_group.h"

#include <cstdio>

bool TextureGroup_ExternalFileName(char* out, size_t outSize, const TextureGroup* group, int32_t fileIndex,
                                   int32_t dataIndex) {
  if (!out || outSize == 0) return false;
  int n;
  if (group && group->directory && group->directory[0])
    n = std::snprintf(out, outSize, "%s/%s_%d%s", group->directory, group->name ? group->name : "", fileIndex,
                      group->extension ? group->extension : "");
  else if (group)
    n = std::snprintf(out, outSize, "%s_%d%s", group->name ? group->name : "", fileIndex,
                      group->extension ? group->extension : "");
  else
    n = std::snprintf(out, outSize, "texture_%d.kxtex", dataIndex);
  if (n < 0 || static_cast<size_t>(n) >= outSize) {
    out[0] = '\0';
    return false;
  }
  return true;
}
