#!/usr/bin/env python3
"""delay_proxy.py LISTEN_PORT TARGET_PORT DELAY_MS: a TCP proxy on localhost that
passes each piece of data on after DELAY_MS in each direction, keeping its order,
so that a network client (sshfs to a local sshd) sees a round trip of twice that."""
import asyncio
import sys


async def pipe(reader, writer, delay):
    loop = asyncio.get_running_loop()
    queue = asyncio.Queue()

    async def send():
        while True:
            due, data = await queue.get()
            wait = due - loop.time()
            if wait > 0:
                await asyncio.sleep(wait)
            if data is None:
                writer.close()
                return
            writer.write(data)
            await writer.drain()

    sender = asyncio.ensure_future(send())
    while True:
        data = await reader.read(65536)
        await queue.put((loop.time() + delay, data or None))
        if not data:
            break
    await sender


async def serve(client_reader, client_writer, target, delay):
    server_reader, server_writer = await asyncio.open_connection("127.0.0.1", target)
    await asyncio.gather(pipe(client_reader, server_writer, delay),
                         pipe(server_reader, client_writer, delay), return_exceptions=True)


async def main():
    listen, target, delay = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3]) / 1000
    server = await asyncio.start_server(lambda r, w: serve(r, w, target, delay), "127.0.0.1",
                                        listen)
    async with server:
        await server.serve_forever()


asyncio.run(main())
