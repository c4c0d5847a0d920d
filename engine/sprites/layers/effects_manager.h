// The effects manager: effects attached to the rooms' layers at game start, stepped once a
// frame, told of room start and end, dropped at game end; and the pool of temporary surfaces
// the filters draw through.
#pragma once
#include <cstdint>
#include <vector>

class CRoom;
class KXObjectBase;
struct CLayer;
struct RValue;

struct TempSurface {
  int32_t width = 0, height = 0;
  int32_t surface = -1;
  bool inUse = false;
  int32_t releaseFrame = -1;  // -1: never released
};

class EffectsManager {
 public:
  // Once until Clear: every room's layers get their effects.
  void Init();
  void CreateLayerEffect(CRoom* room, CLayer* layer);
  // Null room: the current one.
  void Step(CRoom* room);
  void Clear();
  int32_t AcquireTempSurface(int32_t width, int32_t height);
  void ReleaseTempSurface(int32_t surface);

  int32_t Frame() const { return m_frame; }
  bool Initialised() const { return m_initialised; }
  const std::vector<TempSurface>& Pool() const { return m_pool; }
  KXObjectBase* Self() const { return m_self; }

 private:
  KXObjectBase* m_self = nullptr;  // a collector root; self of the effect constructors
  int32_t m_frame = 0;
  std::vector<TempSurface> m_pool;
  bool m_initialised = false;
};
extern EffectsManager g_EffectsManager;

// Calls method of every effect the room's layers carry (null room: the current one).
void Effects_BroadcastRoomEvent(const char* method, CRoom* room, bool visibleOnly);
// Calls host's member name with host as self and other when it is a method; otherwise nothing.
void Effect_CallMethod(KXObjectBase* host, const char* name, int argc, RValue* args);

// Fills the runner's effects seam and the room draw's effect hooks.
void Effects_Install();
void Effects_Uninstall();
