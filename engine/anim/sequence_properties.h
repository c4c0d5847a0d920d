// Script properties of sequences, sequence instances and evaluation nodes: accessors on one
// shared prototype per class.
#pragma once

class CSequence;
class CSequenceInstance;
class TrackEvalNode;

void Sequence_InitScriptProperties(CSequence* sequence);
void SequenceInstance_InitScriptProperties(CSequenceInstance* instance);
void TrackEvalNode_InitScriptProperties(TrackEvalNode* node);
