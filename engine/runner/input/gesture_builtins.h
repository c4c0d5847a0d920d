// The runner's side of gestures: instances under a touch, the events' maps and their delivery,
// the gesture pass of the mouse pass, and the gesture_* built-ins.
#pragma once

// Runs the gesture pass when some object has a gesture event; the mouse pass calls it.
void Gesture_StepPass();
// Registers the 22 gesture built-ins (with the keyboard and mouse family) and installs the host.
void RegisterGestureFunctions();
void Gesture_InstallHost();
