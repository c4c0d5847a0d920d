// Drawing of sequence elements for the layer walk: the element's transform and its sequence's
// origin, then per track the evaluation node's matrix and the track's content (the active key's
// sprite, the sequence's instances, its particle systems, nested sequences, framed text and clip
// masks through the stencil). Main thread only.
#pragma once
#include <cstdint>

struct CLayer;
struct CLayerSequenceElement;

// The element drawn with the layer's offsets; nothing without its instance, nodes or sequence.
void DrawSequenceElement(const float cull[4], const CLayer* layer, CLayerSequenceElement* element);

