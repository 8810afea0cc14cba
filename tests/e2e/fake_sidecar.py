"""A stand-in for the fleet manager's sidecar on loopback: answers every
request 200 with "{}" and appends "METHOD PATH BODY" per request to a log.

    fake_sidecar.py PORT LOG    (PORT 0: any; the port is written to LOG.port)
"""
import http.server
import sys


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length).decode("utf-8", "replace")
        with open(sys.argv[2], "a") as log:
            log.write("%s %s %s %s\n" % (self.command, self.path, body, self.headers.get("Content-Type")))
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", "2")
        self.end_headers()
        self.wfile.write(b"{}")

    def log_message(self, *args):
        pass


server = http.server.HTTPServer(("127.0.0.1", int(sys.argv[1])), Handler)
with open(sys.argv[2] + ".port", "w") as f:
    f.write(str(server.server_address[1]))
server.serve_forever()
