// Emitters, the one listener and the falloff model: the records, and what they push to the
// AL sources of the voices that play on them.
#pragma once
#include <cstdint>
#include <vector>

struct AudioBus;
struct CNoise;

struct CEmitter {
  float x = 0.0f, y = 0.0f, z = 0.0f;
  float vx = 0.0f, vy = 0.0f, vz = 0.0f;
  bool active = false;
  float falloffReference = 100.0f;
  float falloffMaximum = 100000.0f;
  float falloffFactor = 1.0f;
  float gain = 1.0f;
  float pitch = 1.0f;
  uint32_t listenerMask = 1;
  std::vector<CNoise*> voices;  // a removed voice leaves an empty slot

  void AddVoice(CNoise* voice);
  void RemoveVoice(CNoise* voice);
  // The bus its voices play into; the main bus when the bus manager has it on none.
  AudioBus* Bus() const;
};

struct AudioListener {
  float x = 0.0f, y = 0.0f, z = 0.0f;
  float vx = 0.0f, vy = 0.0f, vz = 0.0f;
  float lookAt[3] = {0.0f, 0.0f, -1.0f};
  float up[3] = {0.0f, 0.0f, 1.0f};
  float gain = 1.0f;
  bool changed = false;
};

// Emitters. A missing emitter (empty slot, out of range or inactive) raises "Audio emitter
// with index %d does not exist!\n" except where noted. With audio off they do nothing and
// return the value in brackets.
int32_t Audio_EmitterCreate();  // (-1)
void Audio_EmitterFree(int32_t index);
bool Audio_EmitterExists(int32_t index);  // never raises (false)
void Audio_EmitterPosition(int32_t index, float x, float y, float z);
void Audio_EmitterVelocity(int32_t index, float vx, float vy, float vz);
void Audio_EmitterFalloff(int32_t index, float reference, float maximum, float factor);
void Audio_EmitterGain(int32_t index, float gain);
void Audio_EmitterPitch(int32_t index, float pitch);  // a negative pitch is ignored, unchecked
void Audio_EmitterSetListenerMask(int32_t index, uint32_t mask);
void Audio_EmitterSetBus(int32_t index, AudioBus* bus);
enum EmitterField : int32_t { EMITTER_X, EMITTER_Y, EMITTER_Z, EMITTER_VX, EMITTER_VY, EMITTER_VZ, EMITTER_GAIN,
                              EMITTER_PITCH, EMITTER_LISTENER_MASK };
double Audio_EmitterGet(int32_t index, EmitterField field);  // (0; pitch and mask 1)
AudioBus* Audio_EmitterGetBus(int32_t index);                // (null)
std::vector<int32_t> Audio_BusEmitters(AudioBus* bus);       // never raises
void Audio_BusClearEmitters(AudioBus* bus);                  // never raises
// Non-empty slots, the highest of them (-1 none) and the table's size.
void Audio_EmitterStatistics(int32_t* count, int32_t* maxIndex, int32_t* allocated);
// The emitter behind an index, null when missing (no error); the slot's emitter whether
// active or not.
CEmitter* Audio_GetEmitter(int32_t index);
CEmitter* Audio_EmitterSlot(int32_t index);
// The emitter pass of the tick.
void Audio_UpdateEmitters();
void Audio_FreeEmitters();

// The listener: index forms act on index 0 only; all do nothing before the listener exists.
void Audio_CreateListener();
void Audio_DeleteListener();
AudioListener* Audio_GetListener();
void Audio_ListenerPosition(int32_t index, float x, float y, float z);
void Audio_ListenerVelocity(int32_t index, float vx, float vy, float vz);
void Audio_ListenerOrientation(int32_t index, float lx, float ly, float lz, float ux, float uy, float uz);
int32_t Audio_ListenerGetData(int32_t index);  // a ds_map, -1 for another index
void Audio_SetMasterGain(int32_t index, float gain);
float Audio_GetMasterGain(int32_t index);
int32_t Audio_ListenerCount();
int32_t Audio_ListenerInfo(int32_t index);  // a ds_map, -1 for another index
// Pushes the listener to the AL context (tick step 4).
void Audio_ApplyListener();

// The falloff model 0..8; other values are stored but not handed to the context.
void Audio_SetFalloffModel(int32_t model);
int32_t Audio_GetFalloffModel();
// The AL distance model of the stored model; -1 with "Audio falloff is an unknown model\n".
int32_t Audio_FalloffToAL();
// The default listener mask of new voices and emitters.
void Audio_SetDefaultListenerMask(uint32_t mask);
uint32_t Audio_GetDefaultListenerMask();
