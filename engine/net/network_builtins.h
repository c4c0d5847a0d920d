// The network built-ins that scripts see: socket and server creation, connects, sends, name
// resolution, options and destruction over the socket table.
#pragma once

// Registers the 17 built-ins in their order; Network_RegisterFunctions calls it.
void NetworkBuiltins_Register();
