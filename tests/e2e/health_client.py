"""Client side of the health endpoint test: requests over loopback and a
strict check of the Prometheus text format.

    health_client.py PORT get PATH             prints status and body
    health_client.py PORT raw HEX              sends bytes, prints the status line
    health_client.py PORT metrics              checks /metrics, prints name=value lines
    health_client.py PORT slow PATH            holds a silent connection open meanwhile
"""
import re
import socket
import sys

NAME = re.compile(r"[a-zA-Z_:][a-zA-Z0-9_:]*$")
LABEL = re.compile(r'([a-zA-Z_][a-zA-Z0-9_]*)="((?:[^"\\\n]|\\[\\"n])*)"')
TYPES = {"counter", "gauge", "histogram", "summary", "untyped"}


def request(port, data, timeout=10):
    s = socket.create_connection(("127.0.0.1", port), timeout=timeout)
    s.sendall(data)
    out = b""
    while True:
        chunk = s.recv(65536)
        if not chunk:
            break
        out += chunk
    s.close()
    head, _, body = out.partition(b"\r\n\r\n")
    lines = head.decode("ascii").split("\r\n")
    headers = dict(line.split(": ", 1) for line in lines[1:])
    assert int(headers["Content-Length"]) == len(body), "Content-Length does not match the body"
    return lines[0], headers, body.decode("utf-8")


def parse_labels(text):
    labels = {}
    pos = 0
    while pos < len(text):
        m = LABEL.match(text, pos)
        assert m, "bad label set: {%s}" % text
        assert m.group(1) not in labels, "label repeated"
        labels[m.group(1)] = m.group(2)
        pos = m.end()
        if pos < len(text):
            assert text[pos] == ",", "labels not separated by commas"
            pos += 1
    return labels


def check_metrics(body):
    """Text format 0.0.4: HELP and TYPE at most once per family and before its
    samples, samples of a family together, names and labels well formed,
    values numbers, the last line ended."""
    assert body.endswith("\n"), "the last line has no newline"
    typed = {}
    helped = set()
    seen_families = []
    samples = {}
    for line in body[:-1].split("\n"):
        if line.startswith("#"):
            parts = line.split(" ", 3)
            if len(parts) >= 3 and parts[1] in ("HELP", "TYPE"):
                name = parts[2]
                assert NAME.match(name), "bad name " + name
                assert name not in samples and not any(k.startswith(name + "{") for k in samples), "HELP/TYPE after samples of " + name
                if parts[1] == "TYPE":
                    assert name not in typed, "TYPE repeated for " + name
                    assert len(parts) == 4 and parts[3] in TYPES, "bad TYPE line " + line
                    typed[name] = parts[3]
                else:
                    assert name not in helped, "HELP repeated for " + name
                    helped.add(name)
            continue
        m = re.match(r"([a-zA-Z_:][a-zA-Z0-9_:]*)(\{(.*)\})? (\S+)( -?\d+)?$", line)
        assert m, "bad sample line: " + line
        name, labels, value = m.group(1), parse_labels(m.group(3) or ""), m.group(4)
        assert value in ("+Inf", "-Inf", "NaN") or re.match(r"-?\d+(\.\d+)?([eE][-+]?\d+)?$", value), "bad value " + value
        assert name in typed, "sample before its TYPE: " + name
        if seen_families and seen_families[-1] != name:
            assert name not in seen_families, "samples of %s are not together" % name
        if not seen_families or seen_families[-1] != name:
            seen_families.append(name)
        key = name + ("{%s}" % ",".join("%s=%s" % kv for kv in sorted(labels.items())) if labels else "")
        assert key not in samples, "sample repeated: " + key
        if typed[name] == "counter":
            assert float(value) >= 0, "negative counter " + name
        samples[key] = float(value)
    return samples


def main():
    port = int(sys.argv[1])
    mode = sys.argv[2]
    if mode == "get":
        status, _, body = request(port, b"GET %s HTTP/1.1\r\nHost: localhost\r\n\r\n" % sys.argv[3].encode())
        print(status)
        print(body, end="")
    elif mode == "raw":
        status, _, _ = request(port, bytes.fromhex(sys.argv[3]))
        print(status)
    elif mode == "slow":
        silent = socket.create_connection(("127.0.0.1", port))
        silent.sendall(b"GET /hea")
        status, _, _ = request(port, b"GET %s HTTP/1.1\r\n\r\n" % sys.argv[3].encode(), timeout=60)
        # Answered while the silent one still waits: an endpoint that served
        # it first would have dropped it at its time-out before answering.
        silent.setblocking(False)
        try:
            silent.recv(1)
            status = "answered only once the silent client was dropped"
        except BlockingIOError:
            pass
        print(status)
        silent.close()
    elif mode == "metrics":
        status, headers, body = request(port, b"GET /metrics HTTP/1.1\r\n\r\n")
        assert status == "HTTP/1.1 200 OK", status
        assert headers["Content-Type"].startswith("text/plain; version=0.0.4"), headers["Content-Type"]
        for key, value in sorted(check_metrics(body).items()):
            print("%s=%s" % (key, repr(value)))


main()
