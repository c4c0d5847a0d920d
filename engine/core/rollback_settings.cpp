// Rollback settings: host names, packed field widths and event names in their starting state.
#include "engine/core/rollback_settings.h"

#include <cstring>

namespace {

char s_Hosts[ROLLBACK_HOST_COUNT][ROLLBACK_HOST_MAX + 1];
bool s_UseTest = false;
RollbackBitWidths s_Widths{};
const char* const kEventNames[ROLLBACK_EVENT_NAME_COUNT] = {"DISCONNECTED", "INTERRUPTED", "RESUMED"};
bool s_EventNamesMade = false;

void Copy(RollbackHost to, RollbackHost from) { std::memcpy(s_Hosts[to], s_Hosts[from], ROLLBACK_HOST_MAX + 1); }

// The hosts in use are built from the chosen service's pair.
void BuildInUse() {
  Copy(ROLLBACK_HOST_SERVICE, s_UseTest ? ROLLBACK_HOST_TEST_SERVICE : ROLLBACK_HOST_DEVELOPMENT_SERVICE);
  Copy(ROLLBACK_HOST_RELAY, s_UseTest ? ROLLBACK_HOST_TEST_RELAY : ROLLBACK_HOST_DEVELOPMENT_RELAY);
}

}  // namespace

const char* RollbackSettings_Host(RollbackHost which) {
  return which >= 0 && which < ROLLBACK_HOST_COUNT ? s_Hosts[which] : "";
}

bool RollbackSettings_SetHost(RollbackHost which, const char* name) {
  if (which < 0 || which > ROLLBACK_HOST_TEST_RELAY || !name) return false;
  const size_t n = std::strlen(name);
  if (n > static_cast<size_t>(ROLLBACK_HOST_MAX)) return false;
  std::memset(s_Hosts[which], 0, ROLLBACK_HOST_MAX + 1);
  std::memcpy(s_Hosts[which], name, n);
  BuildInUse();
  return true;
}

void RollbackSettings_UseTestService(bool test) {
  s_UseTest = test;
  BuildInUse();
}

int32_t RollbackSettings_BitsFor(uint32_t n) {
  int32_t bits = 1;
  while (bits < 32 && (n >> bits) != 0) ++bits;
  return bits;
}

const RollbackBitWidths& RollbackSettings_BitWidths() { return s_Widths; }

const char* RollbackSettings_EventName(int32_t index) {
  return s_EventNamesMade && index >= 0 && index < ROLLBACK_EVENT_NAME_COUNT ? kEventNames[index] : nullptr;
}

bool RollbackSettings_InitHosts() {
  std::memset(s_Hosts, 0, sizeof s_Hosts);
  s_UseTest = false;
  return true;
}

void RollbackSettings_FreeHosts() { RollbackSettings_InitHosts(); }

bool RollbackSettings_InitBitWidths() {
  s_Widths = RollbackBitWidths{RollbackSettings_BitsFor(500), RollbackSettings_BitsFor(250),
                               RollbackSettings_BitsFor(16000)};
  return true;
}

bool RollbackSettings_InitEventNames() {
  s_EventNamesMade = true;
  return true;
}

void RollbackSettings_FreeEventNames() { s_EventNamesMade = false; }
