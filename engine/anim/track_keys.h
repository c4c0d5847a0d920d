// Keys: the per-channel values a keyframe holds, one class per kind of track.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/anim/sequence_base.h"

class CAnimCurve;

class CTrackKeyBase : public CSequenceBaseClass {
 public:
  // With the script properties of its class.
  explicit CTrackKeyBase(const char* scriptClass = "SequenceKeyframeData");
  int32_t channel = -1;
};

class CMomentEventKey : public CTrackKeyBase {
 public:
  CMomentEventKey();  // member "event" = -1 until preparation names a method
  std::string eventName;
};

class CMessageEventKey : public CTrackKeyBase {
 public:
  CMessageEventKey() : CTrackKeyBase("SequenceMessageEventKeyframeData") {}
  std::vector<std::string> messages;
};

class CGraphicTrackKey : public CTrackKeyBase {
 public:
  CGraphicTrackKey() : CTrackKeyBase("SequenceGraphicKeyframeData") {}
  int32_t spriteIndex = -1;
};

class CAudioTrackKey : public CTrackKeyBase {
 public:
  CAudioTrackKey() : CTrackKeyBase("SequenceAudioKeyframeData") {}
  int32_t soundIndex = -1;
  int32_t emitterIndex = -1;
  int32_t playbackMode = 0;
};

// Real and colour keys may be shaped by a curve: their own embedded one, else one of the table.
class CCurveKey : public CTrackKeyBase {
 public:
  using CTrackKeyBase::CTrackKeyBase;
  bool Mark(uint32_t* bitmap, int32_t bitCount) override;
  CAnimCurve* Curve() const;  // null when neither names a curve
  int32_t embedded = 0;
  int32_t curveIndex = -1;
  CAnimCurve* embeddedCurve = nullptr;
};

class CRealTrackKey : public CCurveKey {
 public:
  CRealTrackKey() : CCurveKey("SequenceRealKeyframeData") {}
  float value = 0;
};

class CColorTrackKey : public CCurveKey {
 public:
  CColorTrackKey() : CCurveKey("SequenceColourKeyframeData") {}
  int32_t colour = -1;  // all bits set
};

class CBoolTrackKey : public CTrackKeyBase {
 public:
  CBoolTrackKey() : CTrackKeyBase("SequenceBoolKeyframeData") {}
  int32_t value = 0;
};

class CStringTrackKey : public CTrackKeyBase {
 public:
  CStringTrackKey() : CTrackKeyBase("SequenceStringKeyframeData") {}
  std::string value;
};

class CSequenceTrackKey : public CTrackKeyBase {
 public:
  CSequenceTrackKey() : CTrackKeyBase("SequenceSequenceKeyframeData") {}
  bool Mark(uint32_t* bitmap, int32_t bitCount) override;  // the sequence its index names
  int32_t sequenceIndex = -1;
};

class CSpriteFramesTrackKey : public CTrackKeyBase {
 public:
  CSpriteFramesTrackKey() : CTrackKeyBase("SequenceSpriteFramesKeyframeData") {}
  int32_t imageIndex = 0;
};

class CInstanceTrackKey : public CTrackKeyBase {
 public:
  CInstanceTrackKey() : CTrackKeyBase("SequenceInstanceKeyframeData") {}
  int32_t objectIndex = -1;
};

class CTextTrackKey : public CTrackKeyBase {
 public:
  CTextTrackKey() : CTrackKeyBase("SequenceTextKeyframeData") {}
  std::string text;
  bool wrap = false;
  int32_t alignment = 0;  // bits 0-7 horizontal, 8 and up vertical
  int32_t fontIndex = -1;
};

class CParticleTrackKey : public CTrackKeyBase {
 public:
  CParticleTrackKey() : CTrackKeyBase("SequenceParticleKeyframeData") {}
  int32_t particleSystemIndex = -1;
};
