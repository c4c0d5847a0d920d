// Function_Math registration: the general-purpose built-ins entered into the built-in table.
#pragma once

// Called once at start-up, before any script runs. Enters the type-test, array, random,
// maths, conversion, string, geometry and weak-reference built-ins in their fixed order.
void FunctionMath_Register();
