// The rules every value meets before it reaches Box2D, whose failed checks end the process.
#pragma once
#include <cstdint>

// Bounds of what the physics layer hands on, in metres, kilograms and seconds. They keep the
// solver's products finite: a NaN inside a step can reach one of Box2D's checks.
constexpr float kPhysicsMaxLength = 1.0e6f;     // positions, points, sizes, offsets
constexpr float kPhysicsMinSize = 0.005f;       // radii and half extents: Box2D's linear slop
constexpr float kPhysicsMaxSpeed = 1.0e6f;      // linear (m/s) and angular (rad/s) velocities
constexpr float kPhysicsMaxForce = 1.0e12f;     // forces, impulses and torques
constexpr float kPhysicsMaxDensity = 1.0e9f;
constexpr float kPhysicsMaxDamping = 1.0e6f;
constexpr float kPhysicsMaxRestitution = 1.0e3f;
constexpr float kPhysicsMinMass = 1.0e-9f;      // a lighter dynamic body makes forces overflow
constexpr float kPhysicsMaxMass = 1.0e30f;

// Each answers null when the value passes, else the rule it breaks (a static text).
const char* PhysicsCheck_Length(float v);      // finite, |v| <= kPhysicsMaxLength
const char* PhysicsCheck_Size(float v);        // kPhysicsMinSize <= v <= kPhysicsMaxLength
const char* PhysicsCheck_Angle(float radians);  // finite
const char* PhysicsCheck_Speed(float v);
const char* PhysicsCheck_Force(float v);
const char* PhysicsCheck_Density(float v);
const char* PhysicsCheck_Damping(float v);
const char* PhysicsCheck_Friction(float v);
const char* PhysicsCheck_Restitution(float v);
const char* PhysicsCheck_Scale(float v);       // metres per pixel: finite and above 0
// Shapes in metres. A polygon is checked as Box2D builds it: its points welded within half the
// linear slop, the convex hull of what is left, which needs 3 to 8 corners, edges of non-zero
// length and an area above Box2D's epsilon.
const char* PhysicsCheck_Polygon(const float* xy, int32_t count);
const char* PhysicsCheck_Box(float halfWidth, float halfHeight);
const char* PhysicsCheck_Edge(float x1, float y1, float x2, float y2);
// Two points or more for an open chain, three for a loop; neighbours (and for a loop the last
// and the first) further apart than the linear slop.
const char* PhysicsCheck_Chain(const float* xy, int32_t count, bool loop);

// The physics library's own internal checks, which this layer repeats before each call. A
// failed one goes to the assertion callback first and is then refused as above. The callback
// does nothing until debug mode installs Physics_AssertHandler, which raises the condition's
// text (with one blank after it) as a runtime error.
using PhysicsAssertCallback = void (*)(bool holds, const wchar_t* condition);
extern PhysicsAssertCallback g_PhysicsAssertCallback;
void Physics_AssertHandler(bool holds, const wchar_t* condition);
void Physics_InstallAssertHandler();
