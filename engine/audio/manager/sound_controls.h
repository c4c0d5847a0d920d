// Sound and voice controls: pause and resume, queries, gain, pitch, loops, track position and
// listener masks. Ids below 400000 name a sound (and act on its voices too), ids from 400000
// one voice; a voice fading out after a soft stop is no longer found. With audio off, or for
// an id that names nothing, the setters do nothing and the getters give the neutral value.
#pragma once
#include <cstdint>

void Audio_PauseSound(int32_t id);
void Audio_PauseAll();
void Audio_ResumeSound(int32_t id);
void Audio_ResumeAll();

bool Audio_IsPlaying(int32_t id);  // a paused voice counts as playing
bool Audio_IsPaused(int32_t id);
float Audio_SoundGetGain(int32_t id);   // (0) the sound's or the voice's own fader
float Audio_SoundGetPitch(int32_t id);  // (1)
bool Audio_SoundGetLoop(int32_t id);
double Audio_SoundGetLoopStart(int32_t id);
double Audio_SoundGetLoopEnd(int32_t id);
uint32_t Audio_SoundGetListenerMask(int32_t id);  // (1)
int32_t Audio_SoundGetAudioGroup(int32_t id);     // (-1)
const char* Audio_SoundGetName(int32_t id);       // ("<undefined>")
int32_t Audio_SoundGetType(int32_t id);           // (-1) 1 streamed, 0 otherwise
bool Audio_Exists(int32_t id);

void Audio_SoundGain(int32_t id, float gain, int64_t ms);
void Audio_SoundPitch(int32_t id, float pitch);  // clamped to [0.0039, 256]
void Audio_SoundLoop(int32_t id, bool loop);
void Audio_SoundLoopStart(int32_t id, double seconds);
void Audio_SoundLoopEnd(int32_t id, double seconds);  // 0: the end of the sound
void Audio_SoundSetTrackPosition(int32_t id, double seconds);
double Audio_SoundGetTrackPosition(int32_t id);
void Audio_SoundSetListenerMask(int32_t id, uint32_t mask);
