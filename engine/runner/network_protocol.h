// The words of the engine's socket protocol: the handshake messages and the packet headers
// that script sockets, servers and the remote debugger all put on the wire.
#pragma once
#include <cstdint>

// Hello (server to client): the text and its NUL, 18 bytes.
constexpr char NET_HELLO_TEXT[] = "TW:Atelor-Connect";
constexpr int32_t NET_HELLO_SIZE = 18;
// Refusal (server to client when full): the text without its NUL.
constexpr char NET_REFUSAL_TEXT[] = "TW:BYE";
constexpr int32_t NET_REFUSAL_SIZE = 6;

// Login (client to server, 16 bytes): two words, the size, a reserved word nobody reads.
constexpr uint32_t NET_LOGIN_WORD1 = 0x4C4E5631;
constexpr uint32_t NET_LOGIN_WORD2 = 0x9E3779B9;
constexpr int32_t NET_LOGIN_SIZE = 16;
// Acknowledgement (server to client, 12 bytes): two words and the size.
constexpr uint32_t NET_ACK_WORD1 = 0x41434B31;
constexpr uint32_t NET_ACK_WORD2 = 0x7F4A7C15;
constexpr int32_t NET_ACK_SIZE = 12;

// Framed packet: magic, header size, payload length, payload.
constexpr uint32_t NET_PACKET_MAGIC = 0xDEADC0DE;
constexpr uint32_t NET_PACKET_HEADER_SIZE = 12;
// Remote-debugger packet: magic, header size, total length (header included).
constexpr uint32_t NET_DEBUGGER_MAGIC = 0xBE11C0DE;
constexpr uint32_t NET_DEBUGGER_HEADER_SIZE = 44;
// The smallest remote-debugger packet: magic, the word 44, total length and command.
constexpr uint32_t NET_DEBUGGER_PACKET_MIN = 16;
