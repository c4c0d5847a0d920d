// Settings of rollback sessions made before start-up: the service host names, the bit widths
// of the packed session fields and the names of the session events.
#pragma once
#include <cstdint>

// The service hosts: a development and a test service, each with its service and relay host,
// and the pair in use, taken from one of them. All empty until a build configures them: no
// host is built in.
enum RollbackHost : int32_t {
  ROLLBACK_HOST_DEVELOPMENT_SERVICE = 0,
  ROLLBACK_HOST_DEVELOPMENT_RELAY = 1,
  ROLLBACK_HOST_TEST_SERVICE = 2,
  ROLLBACK_HOST_TEST_RELAY = 3,
  ROLLBACK_HOST_SERVICE = 4,  // in use
  ROLLBACK_HOST_RELAY = 5,    // in use
  ROLLBACK_HOST_COUNT = 6,
};
constexpr int32_t ROLLBACK_HOST_MAX = 253;  // the longest host name

// The host name, "" when unset or for an unknown host.
const char* RollbackSettings_Host(RollbackHost which);
// Sets one of the four configured hosts; false (nothing changed) for a host in use, a null
// or an overlong name. The hosts in use follow the chosen service.
bool RollbackSettings_SetHost(RollbackHost which, const char* name);
// Chooses the test service's pair (true) or the development service's (false) for use.
void RollbackSettings_UseTestService(bool test);

// Bits needed for the packed fields: players (up to 500), frames of input delay (up to 250)
// and frames of history (up to 16,000).
struct RollbackBitWidths {
  int32_t players;
  int32_t delay;
  int32_t history;
};
const RollbackBitWidths& RollbackSettings_BitWidths();
// The smallest number of bits that holds every value from 0 to n.
int32_t RollbackSettings_BitsFor(uint32_t n);

// "DISCONNECTED", "INTERRUPTED", "RESUMED"; null past the last.
const char* RollbackSettings_EventName(int32_t index);
constexpr int32_t ROLLBACK_EVENT_NAME_COUNT = 3;

// The runtime-global rows: starting state and destruction.
bool RollbackSettings_InitHosts();
void RollbackSettings_FreeHosts();
bool RollbackSettings_InitBitWidths();
bool RollbackSettings_InitEventNames();
void RollbackSettings_FreeEventNames();
