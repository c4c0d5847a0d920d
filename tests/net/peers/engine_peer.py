#!/usr/bin/env python3
"""A peer that speaks the engine's socket protocol from its message tables, for the network
tests. It plays the server or the client and obeys one command a line on standard input,
answering one line each on standard output.

usage: engine_peer.py server MODE LOGIN1 LOGIN2 ACK1 ACK2   (prints its port first)
       engine_peer.py client PORT LOGIN1 LOGIN2 ACK1 ACK2   (prints "connected" first)
MODE: handshake (greets each client and checks its login), silent or raw (does nothing).

commands: send HEX | packets HEX... (framed, one write) | login RESERVED | expect_hello
          | expect_ack | expect_packet HEX | expect_bytes HEX | expect_eof | close
"""
import asyncio
import struct
import sys

HELLO = b"TW:Atelor-Connect\0"
MAGIC = 0xDEADC0DE


def framed(payload):
    return struct.pack("<III", MAGIC, 12, len(payload)) + payload


class Peer:
    def __init__(self, words):
        self.login1, self.login2, self.ack1, self.ack2 = words
        self.reader = None
        self.writer = None
        self.ready = asyncio.Event()

    async def greet(self, reader, writer):
        writer.write(HELLO)
        await writer.drain()
        login = await reader.readexactly(16)
        w1, w2, size, _reserved = struct.unpack("<IIII", login)
        if (w1, w2, size) == (self.login1, self.login2, 16):
            writer.write(struct.pack("<III", self.ack1, self.ack2, 12))
            await writer.drain()

    async def command(self, line):
        parts = line.split()
        name, args = parts[0], parts[1:]
        await self.ready.wait()
        r, w = self.reader, self.writer
        if name == "send":
            w.write(bytes.fromhex(args[0]))
        elif name == "packets":
            w.write(b"".join(framed(bytes.fromhex(a)) for a in args))
        elif name == "login":
            w.write(struct.pack("<IIII", self.login1, self.login2, 16, int(args[0], 0)))
        elif name == "expect_hello":
            return "ok" if await r.readexactly(18) == HELLO else "bad"
        elif name == "expect_ack":
            got = await r.readexactly(12)
            return "ok" if got == struct.pack("<III", self.ack1, self.ack2, 12) else "bad " + got.hex()
        elif name == "expect_packet":
            magic, size, n = struct.unpack("<III", await r.readexactly(12))
            payload = await r.readexactly(n)
            return "ok" if (magic, size, payload.hex()) == (MAGIC, 12, args[0]) else "bad " + payload.hex()
        elif name == "expect_bytes":
            want = bytes.fromhex(args[0])
            got = await r.readexactly(len(want))
            return "ok" if got == want else "bad " + got.hex()
        elif name == "expect_eof":
            try:
                got = await asyncio.wait_for(r.read(1), 5)
            except (asyncio.TimeoutError, ConnectionError):
                return "bad"
            return "ok" if got == b"" else "bad " + got.hex()
        elif name == "close":
            w.close()
            return "done"
        else:
            return "unknown " + name
        await w.drain()
        return "done"


async def main():
    role, where = sys.argv[1], sys.argv[2]
    peer = Peer([int(a, 0) for a in sys.argv[3:7]])

    async def accepted(reader, writer):
        if peer.reader is None:
            peer.reader, peer.writer = reader, writer
            if where == "handshake":
                await peer.greet(reader, writer)
            peer.ready.set()

    if role == "server":
        server = await asyncio.start_server(accepted, "127.0.0.1", 0)
        print(server.sockets[0].getsockname()[1], flush=True)
    else:
        peer.reader, peer.writer = await asyncio.open_connection("127.0.0.1", int(where))
        peer.ready.set()
        print("connected", flush=True)
    loop = asyncio.get_running_loop()
    while True:
        line = await loop.run_in_executor(None, sys.stdin.readline)
        if not line:
            break
        try:
            answer = await asyncio.wait_for(peer.command(line.strip()), 10)
        except Exception as e:  # the test reads the failure as the answer
            answer = "error " + type(e).__name__
        print(answer, flush=True)


asyncio.run(main())
