// Gamepad slots: one device-neutral record per slot with this and the previous input step's
// buttons, axes and hats, the per-pad settings scripts change, and the pad's identity.
#pragma once
#include <cstdint>

struct GamepadMapping;

constexpr int32_t GAMEPAD_STANDARD_SLOTS = 4;  // slots 0-3: the standard layout
constexpr int32_t GAMEPAD_RAW_SLOTS = 8;       // slots 4-11: raw joysticks and further controllers
constexpr int32_t GAMEPAD_DESCRIPTION_MAX = 511;

// Bits of a resolved input index.
constexpr int32_t GAMEPAD_INDEX_NEGATE = 0x8000;    // axis read: negate
constexpr int32_t GAMEPAD_INDEX_OTHER = 0x1000;     // axis read of a button, or button read of an axis
constexpr int32_t GAMEPAD_INDEX_NEGATIVE = 0x2000;  // with OTHER in a button read: the axis's negative side
constexpr int32_t GAMEPAD_INDEX_SPARE = 0x4000;

class CGamepad {
 public:
  CGamepad(int32_t buttonCount, int32_t axisCount);
  ~CGamepad();
  CGamepad(const CGamepad&) = delete;
  CGamepad& operator=(const CGamepad&) = delete;

  int32_t AxisCount() const { return m_connected ? m_axisCount : 0; }
  int32_t ButtonCount() const { return m_connected ? m_buttonCount : 0; }
  int32_t HatCount() const { return m_connected ? m_hatCount : 0; }
  float AxisValue(int32_t index) const;
  bool ButtonCheck(int32_t index) const;
  bool ButtonPressed(int32_t index) const;
  bool ButtonReleased(int32_t index) const;
  float ButtonValue(int32_t index) const;
  int32_t HatValue(int32_t hat) const;

  void Update(const float* buttons, const float* axes);
  void UpdateWithHats(const float* buttons, const float* axes, const int32_t* hats);
  void Resize(int32_t buttons, int32_t axes);
  void ResizeWithHats(int32_t buttons, int32_t axes, int32_t hats);

  bool Connected() const { return m_connected; }
  void SetConnected(bool connected);
  const char* Description() const { return m_description; }
  void SetDescription(const char* text);
  void SetGUID(const uint8_t guid[16]);
  const char* GetGUID() const { return m_guid; }
  void SetMappingFromString(const char* text);
  void RemoveMapping();
  const GamepadMapping* Mapping() const { return m_mapping; }
  char* GetMappingString() const;  // malloc'd, or null
  void SetVibration(float left, float right);
  float VibrationLeft() const { return m_vibrationLeft; }
  float VibrationRight() const { return m_vibrationRight; }

  float m_buttonThreshold = 0.5f;
  float m_axisDeadZone = 0.0f;

 private:
  // Current (or previous) value of an axis read as a button.
  float AxisAsButton(int32_t index, bool previous) const;
  bool ButtonPair(int32_t index, float* current, float* previous) const;
  void ReleaseMapping();

  bool m_connected = false;
  int32_t m_buttonCount;
  int32_t m_axisCount;
  int32_t m_hatCount = 0;
  float* m_buttons;
  float* m_previousButtons;
  float* m_axes;
  float* m_previousAxes;
  int32_t* m_hats = nullptr;
  int32_t* m_previousHats = nullptr;
  GamepadMapping* m_mapping = nullptr;
  char* m_guid = nullptr;
  float m_vibrationLeft = 0.0f;
  float m_vibrationRight = 0.0f;
  char m_description[GAMEPAD_DESCRIPTION_MAX + 1] = {};
};

// ---- the slot table ----
void Gamepad_SetSlotCount(int32_t n);
int32_t Gamepad_SlotCount();
CGamepad* Gamepad_Slot(int32_t slot);  // null when out of range or empty
void Gamepad_SetSlot(int32_t slot, CGamepad* pad);
// Queues "gamepad discovered" for every connected slot, in order.
void Gamepad_ReportAllConnected();

// Connection changes reach the program above through this (slot, or -1 for a pad in no slot).
using GamepadConnectionCallback = void (*)(int32_t slot, bool connected);
void Gamepad_SetConnectionCallback(GamepadConnectionCallback callback);

// Script input constants resolved for one slot.
int32_t Gamepad_MapAxisConstant(int32_t slot, int32_t value);
int32_t Gamepad_MapButtonConstant(int32_t slot, int32_t value);
