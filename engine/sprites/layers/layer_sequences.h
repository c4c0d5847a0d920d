// Sequence elements on room layers: their sequence instances made and freed through the layer
// runtime seam, the per-frame update of a room's sequence elements, the sequence and curve
// chunks read at start-up, and the 27 sequence-element built-ins.
#pragma once
#include <cstdint>

#include "engine/anim/sequence_events.h"
#include "engine/core/tsl_function.h"

class CRoom;
struct ChunkView;

void LayerSequences_Install();
void LayerSequences_Uninstall();

// Every sequence element of the room, in the room's list order, advanced and evaluated.
void SequenceManager_UpdateRoom(CRoom* room);
// The element's evaluation brought up to date for drawing; the head does not move.
struct CLayerSequenceElement;
void LayerSequence_EvaluateForDraw(CLayerSequenceElement* element);

// Calls the event member of that type and subtype on every playing instance of the room.
void Sequence_PerformEventInRoom(CRoom* room, int32_t type, int32_t subtype);
// Each queued message broadcast in order: one event-data map per text ("event_type",
// "element_id", "message"), the room's sequences first, then the instances present before it.
void Sequence_DispatchMessageEvents(CRoom* room, const std::vector<SequencePendingMessage>& pending,
                                    const char* eventType);

// A room record's sequence list {count, sequence indices}: the existing sequences each get an
// element on one new layer "Sequence" at depth 0. False when the list lies outside the chunk.
bool Sequence_PlaceRoomSequences(CRoom* room, const ChunkView& chunk, uint32_t listOffset);

// The sequence-element built-in of that name; null for a name that is none of them.
TSLBuiltinFn LayerSequence_Builtin(const char* name);
