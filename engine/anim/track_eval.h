// Track evaluation: a sequence's track tree at a head position turned into a tree of evaluation
// nodes (values and matrices), applied to the instances of instance tracks.
#pragma once
#include <cstdint>

#include "engine/anim/sequence_instance.h"

class TrackEvalNode : public CSequenceBaseClass {
 public:
  TrackEvalNode();
  bool Mark(uint32_t* bitmap, int32_t bitCount) override;

  CSequenceBaseTrack* track = nullptr;
  float matrix[16] = {};
  float lastHead = -1;
  uint8_t scriptFlags = 0;  // 1 xorigin, 2 yorigin set by script; 4 image speed, 8 image index present
  int32_t applyOnceMask = 0;
  int32_t valueFlags = 0;
  float posx = 0, posy = 0, rotation = 0, scalex = 1, scaley = 1;
  float colourMultiply[4] = {1, 1, 1, 1};
  float colourAdd[4] = {0, 0, 0, 0};
  float xorigin = 0, yorigin = 0;
  float gain = 1, pitch = 1, falloff = 0;
  float imageindex = 0, imagespeed = 1;
  float integratedImage = 0;
  int32_t spriteIndex = 0;
  int32_t emitterIndex = 0, voiceId = 0;
  int32_t instanceId = 0;
  CSequence* sequence = nullptr;
  int32_t sequenceIndex = 0;
  float frameSizeX = 0, frameSizeY = 0, characterSpacing = 0, lineSpacing = 0, paragraphSpacing = 0;
  TrackEvalNode* next = nullptr;
  TrackEvalNode* parent = nullptr;
  TrackEvalNode* firstChild = nullptr;
};

// Value-flag bits by parameter number (1 << number).
constexpr int32_t kParamGain = 5, kParamPitch = 6, kParamFalloff = 7, kParamRotation = 8, kParamBlendAdd = 9,
                  kParamBlendMultiply = 10, kParamPosition = 14, kParamScale = 15, kParamOrigin = 16,
                  kParamImageSpeed = 17, kParamImageIndex = 18, kParamFrameSize = 20, kParamCharacterSpacing = 21,
                  kParamLineSpacing = 22, kParamParagraphSpacing = 23;

// The evaluation of the instance's sequence at the head from the element matrix; the instance's
// root node receives the first node. The sequence must be on the object stack.
void SequenceInstance_EvaluateTracks(CSequenceInstance* instance, const SequenceElementView& element,
                                     CSequence* sequence, const float matrix[16], float head, float lastHead,
                                     float direction, bool force);

// The parameter sub-tracks of `track` written into `node` at the head.
void SequenceTrack_EvaluateParameters(CSequenceBaseTrack* track, float head, float length, TrackEvalNode* node,
                                      int32_t handedDownMask);

// The integral of channel c of an image-speed track from a to b; false when it has nothing.
bool ParameterTrack_IntegrateChannel(CSequenceParameterTrack* track, int32_t c, float a, float b, float length,
                                     float* out);
