// The remote debugger's game side: the server the runner opens on "-debugserver", the
// connection's packets and their replies, pausing, stepping and breakpoints of the
// interpreter, watch evaluation, the message queue and the console text it collects.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// One accepted debugger connection; the network layer makes them.
class DebugConnection {
 public:
  virtual ~DebugConnection() = default;
  virtual void Send(const uint8_t* bytes, size_t length) = 0;
  // Ends the connection; its loss is reported through Debug_ConnectionLost before it goes.
  virtual void Close() = 0;
};

// What the network layer lends the debugger: the listening server. Null while there is none.
struct DebugServerSeam {
  // Opens the listener on address and port (0: a free one); bound receives the port.
  bool (*open)(const char* address, int32_t port, int32_t* bound);
  // One poll: accepts, answers the handshake, delivers whole packets. Never waits.
  void (*process)();
  void (*close)();
};
extern const DebugServerSeam* g_DebugServerSeam;

// What the layers above the runner answer for the debugger; null entries answer nothing.
struct DebugViewSeam {
  // The RGBA pixels of a surface (or, with texture set, a texture); false when there are none.
  bool (*pixels)(int32_t id, bool texture, int32_t* textureId, int32_t* surfaceId, int32_t* width, int32_t* height,
                 std::vector<uint8_t>* rgba);
  // The instance under the mouse in the current room, -1 for none (a left press while paused).
  int32_t (*pickInstance)();
  void (*bringToFront)();
};
extern const DebugViewSeam* g_DebugViewSeam;

// Called by the network layer.
void Debug_Connected(DebugConnection* connection);
void Debug_ConnectionLost(DebugConnection* connection);
// One whole packet from the connection (header included); reply is the connection's buffer.
// A packet whose length word, counts or offsets do not fit its bytes closes the connection.
void ProcessDebugPacket(DebugConnection* connection, std::vector<uint8_t>* reply, const uint8_t* bytes,
                        size_t length);

// Start-up: opens the server ("-debugserver [PORT]"); false, with a console line, when it
// cannot. Address null means 127.0.0.1.
bool Debug_CreateServer(const char* address, int32_t port);
int32_t Debug_ServerPort();  // -1 without a server
bool Debug_HasServer();
// Closes the server and forgets everything (shutdown).
void Debug_Shutdown();

// The per-frame service, at the end of every frame tick.
void Debug_Tick();
// Queues a message for the next status update (kind 1 script, 2 game flow, 4 surfaces).
void Debug_AddMessage(int32_t kind, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Debug_AppendConsoleText(const char* text);
bool Debug_IsConnected();
bool Debug_IsPaused();
void Debug_SetPaused(bool paused);
// Holds the game at a stop until it resumes; true when a step was asked for.
bool Debug_PausedLoop();
// The room changed: breakpoints disarmed by a restart are armed again.
void Debug_OnRoomChange();
// A restart asked for by the debugger is pending (the game end keeps its state).
bool Debug_RestartPending();
// Around a modal dialog that holds the main thread: the "Debugger Thread" answers status,
// pause and resume meanwhile; other requests wait for the main thread.
void Debug_StartThread();
void Debug_StopThread();

// Installs the interpreter's hooks.
void Debug_Install();
// The game services' entries the debugger answers: the message queue and the pending restart.
void Debug_FillGameCores(void (**debugMessage)(const char*, int32_t), bool (**restartFromDebugger)());
