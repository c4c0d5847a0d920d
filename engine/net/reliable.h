// Reliable datagrams: UDP payloads sent as numbered packets with a CRC, kept until the peer
// acknowledges their number and sent again every 3 seconds until then; on the receiving side
// the CRC is checked, numbers already seen are dropped and what arrived is acknowledged once
// a second. Delivery order is not restored. Main thread only, under "SocketMutex".
#pragma once
#include <cstdint>

class kxSocket;

// Packet types (the byte at offset 4).
constexpr uint8_t RELY_PLAIN = 0;
constexpr uint8_t RELY_DATA = 1;
constexpr uint8_t RELY_ACK = 2;
constexpr int32_t RELY_HEADER_SIZE = 12;        // CRC, type and padding, sequence number
constexpr int32_t RELY_PLAIN_HEADER_SIZE = 8;   // CRC, type and padding
// Unacknowledged numbers of one sender that send the acknowledgement at once.
constexpr int32_t RELY_ACK_AT_ONCE = 254;
// Numbers below a sender's highest that are still told apart; older ones count as seen.
constexpr uint32_t RELY_WINDOW = 65536;

// How long a sender may stay quiet before its record is dropped (60 s unless the runner
// sets another). A sender that still resends keeps its record.
extern int64_t g_RelyPeerExpiryUs;

// network_send_udp on a reliable socket: the payload is the first length bytes of the
// buffer. The payload bytes sent, -4 when the send went out short of them, or the send's
// negative result.
int32_t Rely_Send(int32_t socketId, const char* host, int32_t port, int32_t bufferIndex, int32_t length);
// A datagram that came in on a reliable socket: the offset its payload starts at, or -1 when
// nothing is to be delivered (a bad CRC, a short or unknown packet, a number already seen, an
// acknowledgement).
int32_t Rely_Receive(int32_t socketId, const uint8_t* datagram, int32_t length, const char* sender, int32_t senderPort);
// False for a number this sender has already sent to this socket.
bool Rely_RecordReceived(int32_t socketId, const char* sender, int32_t senderPort, uint32_t sequence);
// The raw send every packet of this layer goes out with: the bytes, without the engine's
// packet header, through the entry's socket or its server's listener; -1 when the id names
// no entry in use.
int32_t Rely_SendRaw(int32_t socketId, const char* host, int32_t port, const uint8_t* bytes, int32_t length);
// Once a frame, after the sockets were read: due acknowledgements, at most one resend, and
// the records of senders that went quiet.
void Rely_Update();
// Forgets a socket's packets waiting for acknowledgement and its senders' records (the table
// entry was freed, so a later socket with that id must not inherit them).
void Rely_ForgetSocket(int32_t socketId);
// Empties both lists and starts the sequence numbers again at 1.
void Rely_Reset();

// What the lists hold, for tests and the debugger.
int32_t Rely_PendingCount();
int32_t Rely_PeerCount();
// The number the next packet takes.
uint32_t Rely_NextSequence();

// The frame update's entry: the payload offset of a datagram on a reliable socket, or -1.
int32_t Rely_ReceiveOnSocket(kxSocket* socket, const uint8_t* bytes, int32_t length);
