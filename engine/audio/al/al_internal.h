// Shared helpers of the device interface's call files: the current context, errors, lookups by id.
#pragma once
#include <cstdint>

#include "engine/audio/al/al_records.h"

ALCcontext* AL_CurrentContext();
// Records the error in the global and the context's copy; the caller holds "ALC".
void AL_SetError(ALCcontext* context, int32_t error);
ALsource* AL_FindSource(ALCcontext* context, uint32_t id);
ALbuffer* AL_FindBuffer(ALCcontext* context, uint32_t id);
// Takes the source's queue apart, leaving every buffer of it free to be queued or deleted.
void AL_ReleaseQueue(ALsource* source);
void AL_FreeBuffer(ALbuffer* buffer);
