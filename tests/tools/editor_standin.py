"""A stand-in for the remote editor, for tests: it listens on loopback,
accepts the runtime's connection, decodes its packets into messages and
sends commands.

Every packet is a 32-bit little-endian length and one value in the binary
value encoding. The runtime sends a message as separate values (name,
count, values); the editor sends a command as one Array. Only the types the
debugger uses are decoded; anything else is kept as ('type', n, raw bytes).
"""

import os
import socket
import struct
import time

NIL, BOOL, INT, REAL, STRING = 0, 1, 2, 3, 4
VECTOR2, RECT2, VECTOR3, TRANSFORM2D, PLANE, QUAT, AABB, BASIS, TRANSFORM, COLOR = range(5, 15)
NODE_PATH, RID, OBJECT, DICTIONARY, ARRAY = 15, 16, 17, 18, 19
FLAG_64 = 1 << 16

FIXED_FLOATS = {VECTOR2: 2, RECT2: 4, VECTOR3: 3, TRANSFORM2D: 6, PLANE: 4, QUAT: 4,
                AABB: 6, BASIS: 9, TRANSFORM: 12, COLOR: 4}


class ObjectId(int):
    """An object sent as its instance id."""


class Transform2D(tuple):
    pass


class Transform(tuple):
    pass


def _pad(n):
    return (4 - n % 4) % 4


def _enc_str(s):
    b = s.encode("utf-8")
    return struct.pack("<I", len(b)) + b + b"\0" * _pad(len(b))


def encode(v):
    if v is None:
        return struct.pack("<I", NIL)
    if isinstance(v, bool):
        return struct.pack("<II", BOOL, int(v))
    if isinstance(v, ObjectId):
        return struct.pack("<Iq", OBJECT | FLAG_64, int(v))
    if isinstance(v, int):
        if -2**31 <= v < 2**31:
            return struct.pack("<Ii", INT, v)
        return struct.pack("<Iq", INT | FLAG_64, v)
    if isinstance(v, float):
        return struct.pack("<Id", REAL | FLAG_64, v)
    if isinstance(v, str):
        return struct.pack("<I", STRING) + _enc_str(v)
    if isinstance(v, Transform2D):
        return struct.pack("<I6f", TRANSFORM2D, *v)
    if isinstance(v, Transform):
        return struct.pack("<I12f", TRANSFORM, *v)
    if isinstance(v, (list, tuple)):
        return struct.pack("<II", ARRAY, len(v)) + b"".join(encode(e) for e in v)
    if isinstance(v, dict):
        out = struct.pack("<II", DICTIONARY, len(v))
        for k, e in v.items():
            out += encode(k) + encode(e)
        return out
    raise TypeError("cannot encode %r" % (v,))


def _dec_str(buf, at):
    n = struct.unpack_from("<I", buf, at)[0]
    s = buf[at + 4:at + 4 + n].decode("utf-8")
    return s, at + 4 + n + _pad(n)


def decode(buf, at=0):
    """Returns (value, offset after it)."""
    header = struct.unpack_from("<I", buf, at)[0]
    t, flag = header & 0xFF, header & FLAG_64
    at += 4
    if t == NIL or t == RID:
        return None, at
    if t == BOOL:
        return struct.unpack_from("<I", buf, at)[0] != 0, at + 4
    if t == INT:
        if flag:
            return struct.unpack_from("<q", buf, at)[0], at + 8
        return struct.unpack_from("<i", buf, at)[0], at + 4
    if t == REAL:
        if flag:
            return struct.unpack_from("<d", buf, at)[0], at + 8
        return struct.unpack_from("<f", buf, at)[0], at + 4
    if t == STRING:
        return _dec_str(buf, at)
    if t in FIXED_FLOATS:
        n = FIXED_FLOATS[t]
        return ("type", t, struct.unpack_from("<%df" % n, buf, at)), at + 4 * n
    if t == NODE_PATH:
        names = struct.unpack_from("<I", buf, at)[0] & 0x7FFFFFFF
        subs, flags = struct.unpack_from("<II", buf, at + 4)
        at += 12
        parts = []
        for _ in range(names + subs + (1 if flags & 2 else 0)):
            s, at = _dec_str(buf, at)
            parts.append(s)
        return ("/" if flags & 1 else "") + "/".join(parts[:names]), at
    if t == OBJECT:
        if flag:
            oid = struct.unpack_from("<q", buf, at)[0]
            return (ObjectId(oid) if oid else None), at + 8
        raise ValueError("a full object arrived")
    if t == DICTIONARY:
        n = struct.unpack_from("<I", buf, at)[0] & 0x7FFFFFFF
        at += 4
        d = {}
        for _ in range(n):
            k, at = decode(buf, at)
            v, at = decode(buf, at)
            d[k] = v
        return d, at
    if t == ARRAY:
        n = struct.unpack_from("<I", buf, at)[0] & 0x7FFFFFFF
        at += 4
        out = []
        for _ in range(n):
            v, at = decode(buf, at)
            out.append(v)
        return out, at
    if t == 20:  # PoolByteArray
        n = struct.unpack_from("<I", buf, at)[0]
        return bytes(buf[at + 4:at + 4 + n]), at + 4 + n + _pad(n)
    if t in (21, 22):
        n = struct.unpack_from("<I", buf, at)[0]
        return list(struct.unpack_from("<%d%s" % (n, "i" if t == 21 else "f"), buf, at + 4)), at + 4 + 4 * n
    if t == 23:
        n = struct.unpack_from("<I", buf, at)[0]
        at += 4
        out = []
        for _ in range(n):
            ln = struct.unpack_from("<I", buf, at)[0]
            out.append(buf[at + 4:at + 4 + ln - 1].decode("utf-8"))
            at += 4 + ln + _pad(ln)
        return out, at
    raise ValueError("type %d not decoded here" % t)


# How long a wait for the runtime may last before it counts as lost: waits
# end as soon as what they wait for arrives, so only a failure takes this
# long. The sanitizer build runs several times slower; ctest says how much.
WAIT = 60 * int(os.environ.get("ZARVO_TEST_TIME_SCALE", "1"))


class Editor:
    """Listens on 127.0.0.1; accept() waits for the runtime."""

    def __init__(self):
        self.server = socket.socket()
        self.server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.server.bind(("127.0.0.1", 0))
        self.server.listen(1)
        self.port = self.server.getsockname()[1]
        self.conn = None
        self.buf = b""
        self.closed = False
        self.messages = []  # Every (name, values) received, in order.

    def accept(self, timeout=WAIT):
        self.server.settimeout(timeout)
        self.conn, _ = self.server.accept()
        self.conn.settimeout(0.05)

    def _fill(self):
        try:
            data = self.conn.recv(65536)
        except socket.timeout:
            return False
        except OSError:
            data = b""
        if not data:
            self.closed = True
            return False
        self.buf += data
        return True

    def _value(self):
        """The next whole value, or raises LookupError when none is here."""
        if len(self.buf) < 4:
            raise LookupError
        n = struct.unpack_from("<I", self.buf, 0)[0]
        if len(self.buf) < 4 + n:
            raise LookupError
        v, _ = decode(self.buf[4:4 + n])
        self.buf = self.buf[4 + n:]
        return v

    def _try_message(self):
        """Parses one whole message from the buffer without consuming a
        partial one."""
        saved = self.buf
        try:
            name = self._value()
            count = self._value()
            values = [self._value() for _ in range(count)]
        except LookupError:
            self.buf = saved
            return None
        self.messages.append((name, values))
        return name, values

    def next(self, timeout=WAIT):
        """The next message, or None when the time runs out or the runtime
        has closed the connection."""
        end = time.time() + timeout
        while True:
            m = self._try_message()
            if m:
                return m
            if self.closed or time.time() > end:
                return None
            self._fill()

    def wait_for(self, name, timeout=WAIT, pred=None):
        """Messages until one named name (and matching pred) arrives."""
        end = time.time() + timeout
        while time.time() < end:
            m = self.next(max(0.01, end - time.time()))
            if m is None:
                return None
            if m[0] == name and (pred is None or pred(m[1])):
                return m
        return None

    def drain(self, seconds):
        """Everything that arrives within the given time."""
        end = time.time() + seconds
        got = []
        while time.time() < end:
            m = self.next(max(0.01, end - time.time()))
            if m is None:
                if self.closed:
                    break
                continue
            got.append(m)
        return got

    def send_raw(self, payload):
        self.conn.sendall(struct.pack("<I", len(payload)) + payload)

    def send(self, *command):
        """A command: its name and arguments, as one Array."""
        self.send_raw(encode(list(command)))

    def output_lines(self):
        return [line for name, values in self.messages if name == "output" for line in values]

    def close(self):
        if self.conn:
            self.conn.close()
        self.server.close()
