// The splash image: "splash.png" of the program's folder, letterboxed into the window for the
// five frames start-up shows before the first room.
#pragma once
#include <cstdint>

// Where the image goes in a window of W x H pixels: it keeps its own aspect, centred, with
// black bars on the two sides that are left over.
struct SplashExtent {
  float left, top, right, bottom;
};
SplashExtent Splash_Extent(float windowWidth, float windowHeight, float imageWidth, float imageHeight);

bool Splash_Exists();
// Draws one splash frame (0 up), or lets the image go for a negative frame. Every frame after
// the first in the process waits 500 ms on the frame clock, so the five frames last two seconds.
void Splash_Draw(int32_t frame);
// Frames drawn so far in this process.
int32_t Splash_FramesDrawn();
