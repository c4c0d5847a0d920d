// Collector thread: freeing dead objects in the background, and the deferred work it leaves
// for the main thread.
#pragma once
#include <cstdint>

class KXObjectBase;

// Starts the "GC Thread" once; later calls do nothing. Sweeps hand their dead objects to it
// while the multithreaded setting is on.
void GC_StartThread();
// Finishes the waiting batch, stops and joins the thread, and drains and deletes what it
// left, so nothing is left pending.
void GC_StopThread();
// Collector thread: frees one object of a batch through its FreeForGeneration.
void GC_ThreadFreeObject(KXObjectBase* object);
// Main thread, while no batch is waiting: splices the thread's recycle lists, runs the work
// deferred to the main thread, releases the deferred values and cells.
void GC_DrainDeferred();
// Waits until the thread has freed the batch it was handed.
void GC_WaitForThread();
// Microseconds the thread spent in its last pass; 0 when the last sweep handed nothing.
int32_t GC_GetThreadTime();

// The frame rate the thread paces itself to (the game speed); null restores 30.
using GCFrameRateFn = double (*)();
void GC_SetFrameRateSource(GCFrameRateFn frameRate);
