// The script side of buses and effect structs: AudioBus objects (kind 24) with `bypass`, `gain`
// and the eight-slot `effects`, and one struct class per effect type (kind 25) whose properties
// are the effect's parameters.
#pragma once
#include <cstdint>

#include "engine/core/tsl_function.h"

struct AudioBus;
struct RValue;
class AudioEffectStruct;
class KXObjectBase;

// The script object of a bus, made on first need. Created buses are removed from the manager
// when the collector frees their object; the main bus's object is a collector root.
KXObjectBase* AudioBus_GetScriptObject(AudioBus* bus);
AudioBus* AudioBus_FromScriptObject(KXObjectBase* object);  // null when not a live bus object
// Called as a bus is deleted: its object stays, standing for no bus.
void AudioBusScript_Detach(AudioBus* bus);

// An effect struct object of type 0..6, its parameters read from options by name (or their
// defaults); null for another type.
KXObjectBase* CreateAudioEffectStruct(int32_t type, KXObjectBase* options);
AudioEffectStruct* AudioEffectStruct_FromScriptObject(KXObjectBase* object);
// The member of that name of options as a number; otherwise the default.
float ReadEffectOption(KXObjectBase* options, const char* name, float defaultValue);

// The audio group of built-in variables: "audio_bus_main" (undefined while there is no bus
// manager). Read only.
bool AudioBus_ReadVariable(const char* name, KXObjectBase* self, int32_t index, RValue* out);
bool AudioBus_WriteVariable(const char* name, KXObjectBase* self, int32_t index, const RValue* value);
// Forgets the shared prototypes (after the root container that kept them alive is gone).
void AudioBusScript_Forget();
