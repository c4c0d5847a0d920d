// The rollback back-ends, the saved-state ring, input records and the developer log.
#include "engine/net/rollback_session.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>

#include "engine/platform/message_box.h"

namespace {

constexpr const char* kSyncFile = "engine/net/rollback_session.cpp";
constexpr int32_t kEnvValueBytes = 1024;

struct LogState {
  bool on = false;
  bool toFile = false;
  std::once_flag started;
  std::chrono::steady_clock::time_point start;
  FILE* file = nullptr;
};

LogState& Log() {
  static LogState* s = [] {
    auto* made = new LogState();
    made->on = EnvFlagIsSet("ggpo_log");
    if (made->on) made->toFile = EnvFlagIsSet("ggpo_log_file");
    return made;
  }();
  return *s;
}

}  // namespace

bool EnvFlagIsSet(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return false;
  char text[kEnvValueBytes];
  std::strncpy(text, value, sizeof text - 1);
  text[sizeof text - 1] = '\0';
  return std::atol(text) != 0 || strcasecmp(text, "true") == 0;
}

void RollbackLog(const char* format, ...) {
  LogState& log = Log();
  if (!log.on) return;
  if (log.toFile && !log.file) {
    char name[128];
    std::snprintf(name, sizeof name, "log-%d.log", static_cast<int>(getpid()));
    log.file = std::fopen(name, "w");
  }
  // The clock starts once the file is open, so the first line reads 0.000.
  std::call_once(log.started, [&log] { log.start = std::chrono::steady_clock::now(); });
  const auto elapsed = static_cast<int32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - log.start).count());
  FILE* out = log.file ? log.file : stdout;
  std::fprintf(out, "%d.%03d : ", elapsed / 1000, elapsed % 1000);
  va_list args;
  va_start(args, format);
  std::vfprintf(out, format, args);
  va_end(args);
  if (log.file) std::fflush(log.file);
}

void Rollback_AssertFailed(const char* expression, const char* file, int line) {
  char text[1024];
  std::snprintf(text, sizeof text, "Assertion: %s @ %s:%d (pid:%d)", expression, file, line,
                static_cast<int>(getpid()));
  RollbackLog("%s\n\n\n\n", text);
  ShowMessageBox(text);
  // A broken rollback run must not read as a success to whatever started it.
  std::fflush(nullptr);
  std::exit(1);
}

// ---------------------------------------------------------------------------------------

void GameInput::Init(const uint8_t* data, int32_t new_size) {
  ROLLBACK_ASSERT(kSyncFile, new_size);
  ROLLBACK_ASSERT(kSyncFile, new_size <= GAMEINPUT_MAX_BYTES * GAMEINPUT_MAX_PLAYERS);
  ROLLBACK_ASSERT(kSyncFile, new_size > 0);
  frame = -1;
  size = new_size;
  std::memset(bytes, 0, sizeof bytes);
  if (data) std::memcpy(bytes, data, static_cast<size_t>(new_size));
}

PlayerInputQueue::PlayerInputQueue() {
  for (int32_t& p : positions) p = -1;
  for (GameInput& g : inputs) g.Init(nullptr, 4);
  prediction.Init(nullptr, 4);
}

void PlayerInputQueue::Init(int32_t index, int32_t input_size) {
  player = index;
  for (int32_t& p : positions) p = -1;
  counter = 0;
  firstFrame = true;
  prediction.Init(nullptr, input_size);
  for (GameInput& g : inputs) g.Init(nullptr, input_size);
}

uint32_t StateChecksum(const uint8_t* bytes, int32_t size) {
  // 32-bit signed arithmetic that wraps, done on unsigned words; folds shift arithmetically.
  auto fold = [](uint32_t v) { return (v & 0xFFFFu) + static_cast<uint32_t>(static_cast<int32_t>(v) >> 16); };
  uint32_t a = 0xFFFF, b = 0xFFFF;
  int32_t words = std::max(size, 0) / 2;
  const uint8_t* p = bytes;
  while (words > 0) {
    const int32_t block = std::min(words, 360);
    words -= block;
    for (int32_t i = 0; i < block; ++i, p += 2) {
      const auto word = static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
      a += static_cast<uint32_t>(static_cast<int32_t>(word));
      b += a;
    }
    a = fold(a);
    b = fold(b);
  }
  if (size > 0 && (size & 1)) {
    a += bytes[size - 1];
    b += a;
  }
  return ((b & ~0xFFFFu) + (b << 16)) | fold(a);
}

Sync::~Sync() {
  for (SavedStateSlot& s : ring) {
    if (s.state && listener) listener->FreeBuffer(s.state);
    if (s.extra && listener) listener->FreeBuffer(s.extra);
  }
  for (PlayerInputQueue* q : queues) delete q;
}

void Sync::Configure(SessionListener* l, int32_t playerCount, int32_t size) {
  listener = l;
  num_players = playerCount;
  input_size = size;
  current_frame = 0;
  for (PlayerInputQueue* q : queues) delete q;
  queues.clear();
  for (int32_t i = 0; i < playerCount; ++i) {
    auto* q = new PlayerInputQueue();
    q->Init(i, size);
    queues.push_back(q);
  }
}

void Sync::StepFrame() {
  ++current_frame;
  StoreCurrentState();
}

void Sync::StoreCurrentState() {
  SavedStateSlot& s = ring[current_frame % SYNC_RING_SIZE];
  if (s.state) listener->FreeBuffer(s.state);
  if (s.extra) listener->FreeBuffer(s.extra);
  s.state = nullptr;
  s.extra = nullptr;
  s.state_size = s.extra_size = 0;
  s.frame = current_frame;
  listener->SaveState(&s.state, &s.state_size, &s.extra, &s.extra_size);
  s.checksum = StateChecksum(s.state, s.state ? s.state_size : 0);
  RollbackLog("=== Saved frame info %d (size: %d  checksum: %08x).\n", s.frame, s.state_size, s.checksum);
  newest_saved_frame = current_frame;
}

void Sync::RestoreState(int32_t frame) {
  SavedStateSlot* state = &ring[((frame % SYNC_RING_SIZE) + SYNC_RING_SIZE) % SYNC_RING_SIZE];
  ROLLBACK_ASSERT(kSyncFile, state->frame == frame);
  RollbackLog("=== Loading frame info %d (size: %d  checksum: %08x).\n", state->frame, state->state_size,
              state->checksum);
  ROLLBACK_ASSERT(kSyncFile, state->state && state->state_size);
  listener->LoadState(state->state, state->state_size, state->extra, state->extra_size);
  current_frame = newest_saved_frame = state->frame;
}

// ---------------------------------------------------------------------------------------

int32_t LocalBackend::Poll() {
  if (!running && ((!manual_start && !use_preferences) || start_requested)) {
    SessionEvent e;
    e.code = SESSION_EVENT_RUNNING;
    listener->HandleEvent(e);
    running = true;
  }
  return BACKEND_OK;
}

int32_t LocalBackend::StartGame() {
  if (use_preferences && !preferences_set) return BACKEND_PREFERENCES_REFUSED;
  start_requested = true;
  return BACKEND_OK;
}

int32_t LocalBackend::SendChatMessage(const char* text, int32_t to) {
  SessionEvent e;
  e.code = SESSION_EVENT_CHAT;
  e.player = 0;
  e.value = to;
  if (text) std::strncpy(reinterpret_cast<char*>(e.data), text, BACKEND_CHAT_MAX);
  e.data[BACKEND_CHAT_MAX] = 0;
  listener->HandleEvent(e);
  return BACKEND_OK;
}

int32_t LocalBackend::SendPreferences(const uint8_t* bytes, int32_t count, int32_t player) {
  if (!use_preferences || running) return BACKEND_PREFERENCES_REFUSED;
  if (count > BACKEND_PREFERENCES_MAX) return BACKEND_PREFERENCES_TOO_LARGE;
  if (count < 0 || (count > 0 && !bytes)) return BACKEND_PREFERENCES_REFUSED;
  SessionEvent e;
  e.code = SESSION_EVENT_PREFERENCES;
  e.player = player;
  e.value = count;
  if (count > 0) std::memcpy(e.data, bytes, static_cast<size_t>(count));
  listener->HandleEvent(e);
  preferences_set = true;
  return BACKEND_OK;
}

int32_t LocalBackend::SetLocalPreferences(const uint8_t* bytes, int32_t count) {
  return SendPreferences(bytes, count, 0);
}

int32_t SinglePlayerBackend::RegisterPlayer(const BackendPlayer& player, int32_t* handle) {
  if (player.number != 1) return BACKEND_BAD_PLAYER;
  *handle = 0;
  return BACKEND_OK;
}

int32_t SinglePlayerBackend::PushLocalInput(int32_t, const uint8_t* bytes, int32_t count) {
  if (!running) return BACKEND_NOT_RUNNING;
  count = std::clamp(count, 0, GAMEINPUT_MAX_BYTES);
  for (int32_t i = 0; i < count; ++i) input[i] |= bytes[i];
  return BACKEND_OK;
}

int32_t SinglePlayerBackend::ReadInputs(uint8_t* out, int32_t count, int32_t* disconnectFlags) {
  std::memcpy(out, input, static_cast<size_t>(std::clamp(count, 0, GAMEINPUT_MAX_BYTES)));
  if (disconnectFlags) *disconnectFlags = 0;
  return BACKEND_OK;
}

int32_t SinglePlayerBackend::FinishFrame() {
  ++frame_number;
  std::memset(input, 0, sizeof input);
  return BACKEND_OK;
}

SyncTestBackend::SyncTestBackend(SessionListener* l, const char*, int32_t playerCount, int32_t size,
                                 bool manualStart, bool usePreferences)
    : LocalBackend(l, manualStart, usePreferences),
      num_players(std::max(playerCount, 0)),
      input_size(std::clamp(size, 0, GAMEINPUT_MAX_BYTES)),
      current_inputs(static_cast<size_t>(num_players)),
      last_inputs(static_cast<size_t>(num_players)),
      random_(1) {
  sync.Configure(l, 0, 0);
}

SyncTestBackend::~SyncTestBackend() = default;

int32_t SyncTestBackend::RegisterPlayer(const BackendPlayer& player, int32_t* handle) {
  if (player.number < 1 || player.number > num_players) return BACKEND_BAD_PLAYER;
  *handle = player.number - 1;
  return BACKEND_OK;
}

int32_t SyncTestBackend::PushLocalInput(int32_t handle, const uint8_t* bytes, int32_t count) {
  if (!running) return BACKEND_NOT_RUNNING;
  if (handle < 0 || handle >= num_players) return BACKEND_BAD_PLAYER;
  count = std::clamp(count, 0, GAMEINPUT_MAX_BYTES);
  for (int32_t i = 0; i < count; ++i) current_inputs[static_cast<size_t>(handle)].bytes[i] |= bytes[i];
  return BACKEND_OK;
}

int32_t SyncTestBackend::ReadInputs(uint8_t* out, int32_t count, int32_t* disconnectFlags) {
  if (rolling_back) {
    last_inputs = check_inputs;
  } else {
    if (sync.current_frame == 0) sync.StoreCurrentState();
    if (random_input && num_players >= 2)
      for (int32_t p = 1; p < num_players; ++p)
        for (uint8_t& b : current_inputs[static_cast<size_t>(p)].bytes) b = static_cast<uint8_t>(random_() & 0xFF);
    last_inputs = current_inputs;
  }
  // Never past the caller's bytes.
  for (int32_t p = 0; p < num_players && static_cast<size_t>(p) < last_inputs.size(); ++p) {
    if ((p + 1) * input_size > count) break;
    std::memcpy(out + p * input_size, last_inputs[static_cast<size_t>(p)].bytes, static_cast<size_t>(input_size));
  }
  if (disconnectFlags) *disconnectFlags = 0;
  return BACKEND_OK;
}

int32_t SyncTestBackend::FinishFrame() {
  const int32_t before = sync.current_frame;
  sync.StepFrame();
  for (GameInput& g : current_inputs) std::memset(g.bytes, 0, sizeof g.bytes);
  if (rolling_back) return BACKEND_OK;

  const int32_t frame = before + 1;
  check_frame = frame;
  check_inputs = last_inputs;
  const SavedStateSlot* newest = sync.NewestSavedState();
  check_state.assign(newest->state, newest->state + (newest->state ? newest->state_size : 0));
  check_checksum = newest->checksum;
  if (before == unchecked_frame || before == unchecked_frame + 1) {
    last_verified = frame;
    return BACKEND_OK;
  }
  if (frame <= last_verified) return BACKEND_OK;

  sync.RestoreState(last_verified);
  rolling_back = true;
  listener->RunFrame();
  if (sync.current_frame != check_frame)
    std::cerr << "Frame number " << sync.current_frame << " does not match saved frame number " << check_frame << "\n";
  const SavedStateSlot* again = sync.NewestSavedState();
  if (again->checksum != check_checksum) {
    const auto size = static_cast<int32_t>(check_state.size());
    listener->LogState("state-original.log", check_state.data(), size);
    listener->LogState("state-rollback.log", again->state, again->state_size);
    listener->CompareStates(check_state.data(), size, again->state, again->state_size);
    std::cerr << "Checksum for frame " << frame << " does not match saved (" << again->checksum
              << " != " << check_checksum << ")\n";
  }
  last_verified = frame;
  rolling_back = false;
  return BACKEND_OK;
}

int32_t SyncTestBackend::SetRandomInput(bool on) {
  random_input = on;
  return BACKEND_OK;
}

int32_t SyncTestBackend::SyncOnFrame(int32_t) {
  unchecked_frame = sync.current_frame;
  return BACKEND_OK;
}

int32_t SyncTestBackend::SetPlayerPreferences(const uint8_t* bytes, int32_t count, int32_t player) {
  return SendPreferences(bytes, count, player);
}

int32_t SyncTestBackend::GetCurrentFrame() {
  const int32_t frame = rolling_back ? sync.current_frame : sync.current_frame - 1;
  return std::max(frame, 0);
}
