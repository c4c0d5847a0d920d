// The element built-ins' table.
#include "engine/sprites/layers/layer_element_builtins.h"

const LayerElementBuiltins& LayerElement_Builtins() {
  static const LayerElementBuiltins table{};
  return table;
}
