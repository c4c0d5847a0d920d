#!/usr/bin/env python3
"""A standard WebSocket peer (python3-websockets) for the network tests. It plays the server
or the client and obeys one command a line on standard input, answering one line each.

usage: ws_peer.py server [CERT KEY]   (prints its port first; TLS with the certificate given)
       ws_peer.py client URL          (prints "connected" first)

commands: send_text TEXT | send_binary HEX | send_fragments text|binary HEX... | recv N
          (answers each message as text:HEX or binary:HEX, space-separated) | close CODE
          | expect_closed
"""
import asyncio
import ssl
import sys

import websockets


class Peer:
    def __init__(self):
        self.ws = None
        self.ready = asyncio.Event()
        self.done = asyncio.Event()

    async def command(self, line):
        parts = line.split()
        name, args = parts[0], parts[1:]
        await self.ready.wait()
        ws = self.ws
        if name == "send_text":
            await ws.send(bytes.fromhex(args[0]).decode())
        elif name == "send_binary":
            await ws.send(bytes.fromhex(args[0]))
        elif name == "send_fragments":
            pieces = [bytes.fromhex(a) for a in args[1:]]
            if args[0] == "text":
                pieces = [p.decode() for p in pieces]
            await ws.send(iter(pieces))
        elif name == "recv":
            got = []
            for _ in range(int(args[0])):
                m = await ws.recv()
                got.append(("text:" + m.encode().hex()) if isinstance(m, str) else ("binary:" + m.hex()))
            return " ".join(got)
        elif name == "close":
            await ws.close(int(args[0]))
        elif name == "expect_closed":
            try:
                await asyncio.wait_for(ws.recv(), 5)
            except websockets.ConnectionClosed:
                return "ok"
            return "bad"
        else:
            return "unknown " + name
        return "done"


async def main():
    peer = Peer()
    role = sys.argv[1]
    if role == "server":
        context = None
        if len(sys.argv) > 3:
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(sys.argv[2], sys.argv[3])

        async def handler(ws, path=None):
            if peer.ws is None:
                peer.ws = ws
                peer.ready.set()
                await peer.done.wait()

        server = await websockets.serve(handler, "127.0.0.1", 0, ssl=context)
        print(list(server.sockets)[0].getsockname()[1], flush=True)
    else:
        peer.ws = await websockets.connect(sys.argv[2])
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
    peer.done.set()


asyncio.run(main())
