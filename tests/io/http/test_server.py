# A small HTTP(S) server for the request tests, on 127.0.0.1 only. Prints its port, then serves
# until killed. Usage: test_server.py [certfile keyfile]
import http.server, socketserver, ssl, sys, time, threading

class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'

    def log_message(self, *args):
        pass

    def send(self, code, body, headers=()):
        self.send_response(code)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        path = self.path
        if path == '/hello':
            self.send(200, b'hello')
        elif path == '/missing':
            self.send(404, b'not here')
        elif path == '/twice':
            self.send(200, b'ok', [('X-Twice', 'first'), ('X-Twice', 'second')])
        elif path == '/agent':
            self.send(200, self.headers.get('User-Agent', '').encode())
        elif path.startswith('/slow'):
            self.send_response(200)
            self.send_header('Content-Length', str(3 * 10000))
            self.end_headers()
            for _ in range(3):
                self.wfile.write(b'x' * 10000)
                self.wfile.flush()
                time.sleep(0.3)
        elif path.startswith('/hold/'):  # /hold/<ms>
            time.sleep(int(path[6:]) / 1000.0)
            self.send(200, path.encode())
        elif path.startswith('/redirect/'):
            n = int(path[10:])
            if n == 0:
                self.send(200, b'arrived')
            else:
                self.send(302, b'', [('Location', '/redirect/%d' % (n - 1))])
        elif path == '/to_file_scheme':
            self.send(302, b'', [('Location', 'file:///etc/hostname')])
        elif path.startswith('/big/'):
            n = int(path[5:])
            self.send_response(200)
            self.send_header('Content-Length', str(n))
            self.end_headers()
            chunk = b'z' * 65536
            while n > 0:
                self.wfile.write(chunk[:min(n, len(chunk))])
                n -= len(chunk)
        else:
            self.send(404, b'')

    def echo(self):
        n = int(self.headers.get('Content-Length', '0'))
        body = self.rfile.read(n)
        extra = self.headers.get('X-Extra', '')
        self.send(200, ('%s|%d|' % (self.command, n)).encode() + body + b'|' + extra.encode())

    do_POST = echo
    do_PUT = echo

class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True

server = Server(('127.0.0.1', 0), Handler)
if len(sys.argv) == 3:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[1], sys.argv[2])
    server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
