// The rollback session's seam and machinery below the game: the listener a back-end reaches
// the game through, the back-ends (single player, and the sync test that saves, rolls back,
// re-runs and compares every frame), the ring of the last 22 saved states with their
// checksums, the fixed-size input record and the developer log.
#pragma once
#include <cstdint>
#include <random>
#include <vector>

// ---------------------------------------------------------------------------------------
// Log: silent unless "ggpo_log" is set (read once); to "log-<pid>.log" in the working
// directory when "ggpo_log_file" is set too, else to the standard output.

// True when the variable holds a number whose leading integer part is not 0, or "true" in any
// case. A value of 1,024 characters or more is judged on its first 1,023.
bool EnvFlagIsSet(const char* name);
void RollbackLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A broken invariant of the rollback machinery: logged, shown through the message-box
// provider, then the process ends with exit code 1.
[[noreturn]] void Rollback_AssertFailed(const char* expression, const char* file, int line);
#define ROLLBACK_ASSERT(file, expression) \
  ((expression) ? (void)0 : Rollback_AssertFailed(#expression, file, __LINE__))

// ---------------------------------------------------------------------------------------
// Session events and the listener.

enum SessionEventCode : int32_t {
  SESSION_EVENT_RUNNING = 1003,
  SESSION_EVENT_CHAT = 1013,
  SESSION_EVENT_PREFERENCES = 1014,
};
constexpr int32_t SESSION_EVENT_DATA_BYTES = 800;

struct SessionEvent {
  int32_t code = 0;
  int32_t player = 0;
  int32_t value = 0;
  uint8_t data[SESSION_EVENT_DATA_BYTES] = {};
};

class SessionListener {
 public:
  // Two new buffers (the state, the saved id list) that the caller frees with FreeBuffer.
  virtual bool SaveState(uint8_t** state, int32_t* size, uint8_t** extra, int32_t* extra_size) = 0;
  virtual bool CompressState(const uint8_t* bytes, int32_t size, uint8_t** out, int32_t* outSize) = 0;
  virtual bool LoadState(const uint8_t* state, int32_t size, const uint8_t* extra, int32_t extra_size) = 0;
  virtual bool DecompressState(const uint8_t* bytes, int32_t size, uint8_t** out, int32_t* outSize) = 0;
  virtual bool LogState(const char* fileName, const uint8_t* state, int32_t size) = 0;
  virtual bool CompareStates(const uint8_t* a, int32_t sizeA, const uint8_t* b, int32_t sizeB) = 0;
  virtual uint8_t* AllocBuffer(int32_t size) = 0;
  virtual void FreeBuffer(uint8_t* buffer) = 0;
  virtual bool RunFrame() = 0;
  virtual bool HandleEvent(const SessionEvent& event) = 0;
  virtual bool PlayersReady() = 0;
  virtual ~SessionListener() = default;
};

// ---------------------------------------------------------------------------------------
// Input records and the saved-state ring.

constexpr int32_t GAMEINPUT_MAX_BYTES = 30;
constexpr int32_t GAMEINPUT_MAX_PLAYERS = 1;

struct GameInput {
  int32_t frame = -1;
  int32_t size = 0;
  uint8_t bytes[GAMEINPUT_MAX_BYTES * GAMEINPUT_MAX_PLAYERS] = {};
  // size must be 1..30 (asserted); the bytes (when given) are copied to the start.
  void Init(const uint8_t* data, int32_t new_size);
};

constexpr int32_t PLAYER_INPUT_QUEUE_LENGTH = 128;

struct PlayerInputQueue {
  PlayerInputQueue();
  void Init(int32_t player, int32_t inputSize);
  int32_t player = -1;
  bool firstFrame = true;
  int32_t positions[7];
  int32_t counter = 0;
  bool interpolated = false;
  GameInput inputs[PLAYER_INPUT_QUEUE_LENGTH];
  GameInput prediction;
};

// Fletcher-style 32-bit sum of the state bytes.
uint32_t StateChecksum(const uint8_t* bytes, int32_t size);

constexpr int32_t SYNC_RING_SIZE = 22;

struct SavedStateSlot {
  uint8_t* state = nullptr;
  int32_t state_size = 0;
  uint8_t* extra = nullptr;
  int32_t extra_size = 0;
  int32_t frame = 0;
  uint32_t checksum = 0;
};

class Sync {
 public:
  Sync() = default;
  ~Sync();
  Sync(const Sync&) = delete;
  Sync& operator=(const Sync&) = delete;

  void Configure(SessionListener* listener, int32_t players, int32_t inputSize);
  void StepFrame();
  // Saves the current state into the slot of the current frame (its old buffers freed first).
  void StoreCurrentState();
  // The state saved for frame back in the game; asserts it is among the last 22 saved.
  void RestoreState(int32_t frame);
  SavedStateSlot* NewestSavedState() { return &ring[newest_saved_frame % SYNC_RING_SIZE]; }

  SessionListener* listener = nullptr;
  SavedStateSlot ring[SYNC_RING_SIZE];
  int32_t current_frame = 0;
  int32_t newest_saved_frame = -1;
  std::vector<PlayerInputQueue*> queues;
  int32_t num_players = 0;
  int32_t input_size = 0;
};

// ---------------------------------------------------------------------------------------
// Back-ends.

enum BackendResult : int32_t {
  BACKEND_OK = 0,
  BACKEND_BAD_PLAYER = 3,
  BACKEND_UNSUPPORTED = 5,
  BACKEND_NOT_RUNNING = 6,
  BACKEND_PREFERENCES_REFUSED = 11,
  BACKEND_PREFERENCES_TOO_LARGE = 14,
};
constexpr int32_t BACKEND_PREFERENCES_MAX = 800;
constexpr int32_t BACKEND_CHAT_MAX = 127;  // characters kept of a chat text

struct BackendPlayer {
  int32_t kind;
  int32_t number;  // from 1
};

class Backend {
 public:
  virtual ~Backend() = default;
  virtual int32_t Poll() { return BACKEND_OK; }
  virtual int32_t RegisterPlayer(const BackendPlayer& player, int32_t* handle) = 0;
  virtual int32_t PushLocalInput(int32_t handle, const uint8_t* bytes, int32_t count) = 0;
  virtual int32_t ReadInputs(uint8_t* out, int32_t count, int32_t* disconnectFlags) = 0;
  virtual int32_t FinishFrame() { return BACKEND_OK; }
  virtual int32_t Unused6() { return BACKEND_OK; }
  virtual int32_t Unused7() { return BACKEND_OK; }
  virtual int32_t SetInputDelay(int32_t) { return BACKEND_UNSUPPORTED; }
  virtual int32_t Unused9() { return BACKEND_UNSUPPORTED; }
  virtual int32_t Unused10() { return BACKEND_UNSUPPORTED; }
  virtual int32_t Unused11() { return BACKEND_UNSUPPORTED; }
  virtual int32_t SetRandomInput(bool) { return BACKEND_UNSUPPORTED; }
  virtual int32_t SyncOnFrame(int32_t) { return BACKEND_UNSUPPORTED; }
  virtual int32_t StartGame() { return BACKEND_UNSUPPORTED; }
  virtual int32_t SendChatMessage(const char*, int32_t) { return BACKEND_UNSUPPORTED; }
  virtual int32_t SetPlayerPreferences(const uint8_t*, int32_t, int32_t) { return BACKEND_UNSUPPORTED; }
  virtual int32_t SetLocalPreferences(const uint8_t*, int32_t) { return BACKEND_UNSUPPORTED; }
  virtual int32_t Unused18() { return BACKEND_UNSUPPORTED; }
  virtual int32_t SetExtraLatency(int32_t) { return BACKEND_UNSUPPORTED; }
  virtual int32_t GetCurrentFrame() { return -1; }
  virtual void UpdateStats(void*) {}
};

// What both back-ends share: the start rules, chat and preferences.
class LocalBackend : public Backend {
 public:
  LocalBackend(SessionListener* l, bool manualStart, bool usePreferences)
      : listener(l), manual_start(manualStart), use_preferences(usePreferences) {}
  int32_t Poll() override;
  int32_t StartGame() override;
  int32_t SendChatMessage(const char* text, int32_t to) override;
  int32_t SetLocalPreferences(const uint8_t* bytes, int32_t count) override;

  SessionListener* listener;
  bool running = false;

 protected:
  int32_t SendPreferences(const uint8_t* bytes, int32_t count, int32_t player);
  bool manual_start;
  bool use_preferences;
  bool preferences_set = false;
  bool start_requested = false;
};

class SinglePlayerBackend : public LocalBackend {
 public:
  SinglePlayerBackend(SessionListener* l, bool manualStart, bool usePreferences)
      : LocalBackend(l, manualStart, usePreferences) {}
  int32_t RegisterPlayer(const BackendPlayer& player, int32_t* handle) override;
  int32_t PushLocalInput(int32_t handle, const uint8_t* bytes, int32_t count) override;
  int32_t ReadInputs(uint8_t* out, int32_t count, int32_t* disconnectFlags) override;
  int32_t FinishFrame() override;
  int32_t SyncOnFrame(int32_t) override { return BACKEND_OK; }
  int32_t GetCurrentFrame() override { return frame_number; }

  int32_t frame_number = -1;
  uint8_t input[GAMEINPUT_MAX_BYTES] = {};
};

class SyncTestBackend : public LocalBackend {
 public:
  SyncTestBackend(SessionListener* l, const char* gameName, int32_t players, int32_t inputSize, bool manualStart,
                  bool usePreferences);
  ~SyncTestBackend() override;
  int32_t RegisterPlayer(const BackendPlayer& player, int32_t* handle) override;
  int32_t PushLocalInput(int32_t handle, const uint8_t* bytes, int32_t count) override;
  int32_t ReadInputs(uint8_t* out, int32_t count, int32_t* disconnectFlags) override;
  int32_t FinishFrame() override;
  int32_t SetRandomInput(bool on) override;
  int32_t SyncOnFrame(int32_t) override;
  int32_t SetPlayerPreferences(const uint8_t* bytes, int32_t count, int32_t player) override;
  int32_t GetCurrentFrame() override;

  Sync sync;
  int32_t num_players;
  int32_t input_size;
  int32_t last_verified = 0;
  int32_t unchecked_frame = -1;
  bool rolling_back = false;
  bool random_input = true;
  std::vector<GameInput> current_inputs, last_inputs, check_inputs;
  int32_t check_frame = 0;
  uint32_t check_checksum = 0;
  std::vector<uint8_t> check_state;  // an owned copy; its size is check_state.size()

 private:
  std::minstd_rand random_;  // its own, so the game's generator is never drawn from
};
