// The gamepad record, its value reads and the slot table.
#include "engine/platform/gamepad.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/platform/gamepad_mapping.h"

namespace {

int32_t s_SlotCount = 0;
CGamepad** s_Slots = nullptr;
GamepadConnectionCallback s_Callback = nullptr;

float* ResizeArray(float* array, int32_t oldCount, int32_t newCount) {
  auto* out = static_cast<float*>(calloc(static_cast<size_t>(newCount > 0 ? newCount : 1), sizeof(float)));
  if (array) memcpy(out, array, sizeof(float) * static_cast<size_t>(oldCount < newCount ? oldCount : newCount));
  free(array);
  return out;
}

int32_t* ResizeArray(int32_t* array, int32_t oldCount, int32_t newCount) {
  auto* out = static_cast<int32_t*>(calloc(static_cast<size_t>(newCount > 0 ? newCount : 1), sizeof(int32_t)));
  if (array) memcpy(out, array, sizeof(int32_t) * static_cast<size_t>(oldCount < newCount ? oldCount : newCount));
  free(array);
  return out;
}

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

}  // namespace

CGamepad::CGamepad(int32_t buttonCount, int32_t axisCount)
    : m_buttonCount(buttonCount),
      m_axisCount(axisCount),
      m_buttons(ResizeArray(static_cast<float*>(nullptr), 0, buttonCount)),
      m_previousButtons(ResizeArray(static_cast<float*>(nullptr), 0, buttonCount)),
      m_axes(ResizeArray(static_cast<float*>(nullptr), 0, axisCount)),
      m_previousAxes(ResizeArray(static_cast<float*>(nullptr), 0, axisCount)) {}

CGamepad::~CGamepad() {
  free(m_buttons);
  free(m_previousButtons);
  free(m_axes);
  free(m_previousAxes);
  free(m_hats);
  free(m_previousHats);
  ReleaseMapping();
  free(m_guid);
}

float CGamepad::AxisValue(int32_t c) const {
  if (c < 0) return 0.0f;
  if (c & GAMEPAD_INDEX_OTHER) {
    const int32_t i = c & ~GAMEPAD_INDEX_OTHER;
    return i < m_buttonCount ? m_buttons[i] : 0.0f;
  }
  float sign = 1.0f;
  int32_t i = c;
  if (c & GAMEPAD_INDEX_NEGATE) {
    sign = -1.0f;
    i = c & ~GAMEPAD_INDEX_NEGATE;
  }
  if (i >= m_axisCount) return 0.0f;
  float v = m_axes[i];
  const float dz = m_axisDeadZone;
  if (dz > 0.0f) {
    if (std::fabs(v) < dz) {
      v = 0.0f;
    } else if (dz >= 1.0f) {
      v = v >= 0.0f ? 1.0f : -1.0f;
    } else {
      v = (v >= 0.0f ? 1.0f : -1.0f) * (std::fabs(v) - dz) / (1.0f - dz);
    }
  }
  return v * sign;
}

float CGamepad::AxisAsButton(int32_t c, bool previous) const {
  const int32_t i = c & ~(GAMEPAD_INDEX_OTHER | GAMEPAD_INDEX_NEGATIVE | GAMEPAD_INDEX_SPARE);
  if (i >= m_axisCount) return 0.0f;
  const float v = previous ? m_previousAxes[i] : m_axes[i];
  const float dz = m_axisDeadZone;
  if (c & GAMEPAD_INDEX_NEGATIVE) return v < -dz ? std::fabs(v) : 0.0f;
  return v > dz ? v : 0.0f;
}

bool CGamepad::ButtonPair(int32_t c, float* current, float* previous) const {
  if (c < 0) return false;
  if (c & GAMEPAD_INDEX_OTHER) {
    *current = AxisAsButton(c, false);
    *previous = AxisAsButton(c, true);
    return true;
  }
  if (c >= m_buttonCount) return false;
  *current = m_buttons[c];
  *previous = m_previousButtons[c];
  return true;
}

bool CGamepad::ButtonCheck(int32_t c) const {
  float now = 0.0f, before = 0.0f;
  return ButtonPair(c, &now, &before) && now >= m_buttonThreshold;
}

bool CGamepad::ButtonPressed(int32_t c) const {
  float now = 0.0f, before = 0.0f;
  return ButtonPair(c, &now, &before) && now >= m_buttonThreshold && before < m_buttonThreshold;
}

bool CGamepad::ButtonReleased(int32_t c) const {
  float now = 0.0f, before = 0.0f;
  return ButtonPair(c, &now, &before) && now < m_buttonThreshold && before >= m_buttonThreshold;
}

float CGamepad::ButtonValue(int32_t c) const {
  float now = 0.0f, before = 0.0f;
  return ButtonPair(c, &now, &before) ? now : 0.0f;
}

int32_t CGamepad::HatValue(int32_t hat) const { return hat >= 0 && hat < m_hatCount ? m_hats[hat] : 0; }

void CGamepad::Update(const float* buttons, const float* axes) {
  memcpy(m_previousButtons, m_buttons, sizeof(float) * static_cast<size_t>(m_buttonCount));
  memcpy(m_previousAxes, m_axes, sizeof(float) * static_cast<size_t>(m_axisCount));
  if (buttons) memcpy(m_buttons, buttons, sizeof(float) * static_cast<size_t>(m_buttonCount));
  if (axes) memcpy(m_axes, axes, sizeof(float) * static_cast<size_t>(m_axisCount));
}

void CGamepad::UpdateWithHats(const float* buttons, const float* axes, const int32_t* hats) {
  Update(buttons, axes);
  if (m_hatCount > 0) {
    memcpy(m_previousHats, m_hats, sizeof(int32_t) * static_cast<size_t>(m_hatCount));
    if (hats) memcpy(m_hats, hats, sizeof(int32_t) * static_cast<size_t>(m_hatCount));
  }
}

void CGamepad::Resize(int32_t buttons, int32_t axes) {
  if (buttons != m_buttonCount) {
    m_buttons = ResizeArray(m_buttons, m_buttonCount, buttons);
    m_previousButtons = ResizeArray(m_previousButtons, m_buttonCount, buttons);
    m_buttonCount = buttons;
  }
  if (axes != m_axisCount) {
    m_axes = ResizeArray(m_axes, m_axisCount, axes);
    m_previousAxes = ResizeArray(m_previousAxes, m_axisCount, axes);
    m_axisCount = axes;
  }
}

void CGamepad::ResizeWithHats(int32_t buttons, int32_t axes, int32_t hats) {
  Resize(buttons, axes);
  if (hats != m_hatCount || !m_hats) {
    m_hats = ResizeArray(m_hats, m_hatCount, hats);
    m_previousHats = ResizeArray(m_previousHats, m_hatCount, hats);
    m_hatCount = hats;
  }
}

void CGamepad::SetConnected(bool connected) {
  const bool changed = connected != m_connected;
  m_connected = connected;
  if (changed && s_Callback) {
    int32_t slot = -1;
    for (int32_t i = 0; i < s_SlotCount; ++i) {
      if (s_Slots[i] == this) {
        slot = i;
        break;
      }
    }
    s_Callback(slot, connected);
  }
  if (!connected) {
    // No release edge follows a pad that goes away.
    memset(m_buttons, 0, sizeof(float) * static_cast<size_t>(m_buttonCount));
    memset(m_previousButtons, 0, sizeof(float) * static_cast<size_t>(m_buttonCount));
    memset(m_axes, 0, sizeof(float) * static_cast<size_t>(m_axisCount));
    memset(m_previousAxes, 0, sizeof(float) * static_cast<size_t>(m_axisCount));
    if (m_hatCount > 0) {
      memset(m_hats, 0, sizeof(int32_t) * static_cast<size_t>(m_hatCount));
      memset(m_previousHats, 0, sizeof(int32_t) * static_cast<size_t>(m_hatCount));
    }
  }
}

void CGamepad::SetDescription(const char* text) {
  if (!text || strncmp(text, m_description, GAMEPAD_DESCRIPTION_MAX) == 0) return;
  snprintf(m_description, sizeof m_description, "%s", text);
}

void CGamepad::ReleaseMapping() {
  GamepadMapping_Free(m_mapping);  // leaves database mappings alone
  m_mapping = nullptr;
}

void CGamepad::SetGUID(const uint8_t guid[16]) {
  ReleaseMapping();
  free(m_guid);
  m_guid = static_cast<char*>(malloc(33));
  GamepadMapping_GUIDText(guid, m_guid);
  m_mapping = GamepadMapping_FindByGUIDText(m_guid);
  if (!m_mapping && (guid[2] | guid[3]) != 0) {
    // SDL puts a name checksum in bytes 2-3 of a device's GUID; the database lines leave it zero.
    uint8_t plain[16];
    memcpy(plain, guid, sizeof plain);
    plain[2] = plain[3] = 0;
    m_mapping = GamepadMapping_FindByGUID(plain);
  }
  if (!m_mapping) GamepadMapping_Log("No gamepad mapping found for GUID %s\n", m_guid);
}

void CGamepad::SetMappingFromString(const char* text) {
  ReleaseMapping();
  m_mapping = ParseGamepadMappingString(text);
}

void CGamepad::RemoveMapping() { ReleaseMapping(); }

char* CGamepad::GetMappingString() const { return m_mapping ? GamepadMapping_ToString(m_mapping) : nullptr; }

void CGamepad::SetVibration(float left, float right) {
  m_vibrationLeft = Clamp01(left);
  m_vibrationRight = Clamp01(right);
}

void Gamepad_SetSlotCount(int32_t n) {
  GamepadMapping_Log("Attempting to set gamepadcount to %d\n", n);
  if (n == s_SlotCount || n < 0) return;
  auto* slots = static_cast<CGamepad**>(calloc(static_cast<size_t>(n > 0 ? n : 1), sizeof(CGamepad*)));
  for (int32_t i = 0; i < n && i < s_SlotCount; ++i) slots[i] = s_Slots[i];
  free(s_Slots);
  s_Slots = slots;
  s_SlotCount = n;
}

int32_t Gamepad_SlotCount() { return s_SlotCount; }

CGamepad* Gamepad_Slot(int32_t slot) { return slot >= 0 && slot < s_SlotCount ? s_Slots[slot] : nullptr; }

void Gamepad_SetSlot(int32_t slot, CGamepad* pad) {
  if (slot >= 0 && slot < s_SlotCount) s_Slots[slot] = pad;
}

void Gamepad_ReportAllConnected() {
  if (!s_Callback) return;
  for (int32_t i = 0; i < s_SlotCount; ++i) {
    if (s_Slots[i] && s_Slots[i]->Connected()) s_Callback(i, true);
  }
}

void Gamepad_SetConnectionCallback(GamepadConnectionCallback callback) { s_Callback = callback; }

int32_t Gamepad_MapAxisConstant(int32_t slot, int32_t value) {
  if (value < 0x8000) return value;
  if (slot < GAMEPAD_STANDARD_SLOTS) {
    switch (value) {
      case 0x8011: return 0;
      case 0x8012: return GAMEPAD_INDEX_NEGATE | 1;  // down is positive for scripts
      case 0x8013: return 2;
      case 0x8014: return GAMEPAD_INDEX_NEGATE | 3;
      default: return 0;
    }
  }
  if (value >= 0x8011 && value <= 0x8014) return value - 0x8011;
  return value;
}

int32_t Gamepad_MapButtonConstant(int32_t slot, int32_t value) {
  if (value < 0x8000) return value;
  if (slot < GAMEPAD_STANDARD_SLOTS) {
    static const int32_t kBits[16] = {12, 13, 14, 15, 8, 9, 10, 11, 5, 4, 6, 7, 0, 1, 2, 3};
    return value >= 0x8001 && value <= 0x8010 ? kBits[value - 0x8001] : 0;
  }
  if (value >= 0x8001 && value <= 0x8010) return value - 0x8001;
  return value;
}
