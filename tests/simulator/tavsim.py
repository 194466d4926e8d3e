#!/usr/bin/env python3
"""Instrument simulator for the tav8 tests.

Plays one multichannel thermometer on a pseudo-terminal: streams measurement tokens between
transfers, answers the address and ready handshakes, block reads and writes with their per-word
echo, recorder reads and single words, keeps its memory blocks and logs every byte both ways.
It is written from the wire protocol alone and shares no code with the application.

The slave side of the pseudo-terminal is published as a symlink (--link). One line goes to
stdout once the port is ready:  READY <pty path> <link>
Commands arrive on stdin, one per line; each is answered by one line starting with OK or ERR:
  dump ADDR            OK DUMP <addr hex> <bytes hex>  (ADDR: a read address, or "clock")
  load ADDR HEX        replace a block
  opt OPTIONS...       apply fault or stream options, same syntax as on the command line
  clear                remove every fault
  silent on|off        answer nothing and stream nothing
  stream on|off        streaming on or off
  close                close the port (the host sees the line vanish)
  ping                 OK PONG
  quit                 end the program
End of stdin ends the program too.

Log lines (--log):  <seconds> RX|TX <hex bytes>   or   <seconds> EV <event text>
"""

import argparse
import os
import queue
import select
import shlex
import signal
import struct
import sys
import termios
import threading
import time
import tty

ACK = 0x0F
NAK = 0xF0
ABORT = 0xAA
REC_END = 0xFF
WRITE_CONFIRM_BYTE = 0x0F
# Ready answer and single-word write confirmation, as this system defines them.
READY = bytes([0xA5, 0x5A, 0xC3, 0x3C])
WORD_CONFIRM = bytes([0xC3, 0x3C, 0xA5, 0x5A])

REV4_TYPES = (0x0950AA0F, 0x0960AA0F, 0x0970AA0F)
SIXTEEN_CHANNEL_TYPES = (65, 0x0960AA0F)

# Read addresses: 2 device, 3 references, 5 recorder, 9 reference offsets, 0x33 identity.
# Write addresses: 0 device, 1 references, 4 channel frame, 6 clock, 8 offsets, 0x32 identity,
# 0x34 serial number.
READ_DEVICE, READ_REF, READ_REC, READ_SHIFT, READ_IDENT = 2, 3, 5, 9, 0x33
W_DEVICE, W_REF, W_FRAME, W_CLOCK, W_SHIFT, W_IDENT, W_SN = 0, 1, 4, 6, 8, 0x32, 0x34

HANDSHAKE_TIMEOUT = 1.0  # host's next control byte
WORD_TIMEOUT = 0.3       # host's echo or next word
GAP = 0.05               # a 4-byte chunk of the host never arrives split by more than this
LONG_TIMEOUT = 10.0      # host waits out its own time-out (missing confirmation)
NAK_PAUSE = 0.05         # before a word is sent again
READY_REPEAT = 0.1       # spacing of repeated wrong ready answers
READY_REPEATS = 21       # the host reads the ready answer at most 21 times
HOST_WORD_FAILS = 10     # the host gives a word up after this many failures in a row
# Cleared by a raw open of the port. Only break handling depends on these flags, and a
# pseudo-terminal carries no breaks (PARMRK would double every 0xFF byte).
MARKER = termios.IGNBRK | termios.BRKINT

MALFORMED = ("0:1.0A x:1.0A 3:A 3:1,5A 3:12.5 256:1.0A 264:1.0B 7:8:1.5A 3:nanB 3:infB "
             "3:1e999A :5.0A 3:5.0D 3::1.0A -3:1.0A +3:1.0A 3:1.0AB 3:0x10A")


def word_fault(text):
    """WORD:COUNT, e.g. 2:3."""
    word, count = text.split(":")
    return int(word, 0), int(count, 0)


def late_fault(text):
    """WORD:MS, e.g. 5:350."""
    word, ms = text.split(":")
    return int(word, 0), int(ms, 0)


def addr_value(text):
    """ADDR=HEX, e.g. 0x40=01020304."""
    addr, value = text.split("=")
    data = bytes.fromhex(value)
    if len(data) != 4:
        raise ValueError("a word has 4 bytes")
    return int(addr, 0), data


def add_fault_options(p, defaults):
    d = (lambda v: v) if defaults else (lambda v: None)
    p.add_argument("--no-echo", type=lambda s: int(s, 0), nargs="?", const=-1, default=d(None),
                   metavar="ADDR", help="never echo the address byte (all, or only ADDR)")
    p.add_argument("--extra-echo", type=lambda s: int(s, 0), nargs="?", const=-1,
                   default=d(None), metavar="ADDR", help="echo the address with one more byte")
    p.add_argument("--bad-ready", type=lambda s: int(s, 0), nargs="?", const=-1,
                   default=d(None), metavar="ADDR", help="ready answer with a wrong last byte")
    p.add_argument("--nak", type=word_fault, default=d(None), metavar="WORD:COUNT",
                   help="block read: reject a correct echo of WORD COUNT times per transfer")
    p.add_argument("--late-ack", type=late_fault, default=d(None), metavar="WORD:MS",
                   help="block read: acknowledge WORD MS ms late, in the next transfer only")
    p.add_argument("--bad-write-echo", type=word_fault, default=d(None), metavar="WORD:COUNT",
                   help="block or word write: echo WORD wrongly COUNT times per transfer")
    p.add_argument("--no-confirm", type=word_fault, default=d(None), metavar="WORD:COUNT",
                   help="block write: withhold the confirmation of WORD COUNT times per transfer")
    p.add_argument("--recorder-truncate", type=int, default=d(None), metavar="BYTES",
                   help="recorder: send only BYTES bytes of records and no end record")
    p.add_argument("--recorder-empty", action="store_const", const=True, default=d(None),
                   help="recorder: the first record is the end record")
    p.add_argument("--silent", action="store_const", const=True, default=d(None),
                   help="answer nothing and stream nothing")
    p.add_argument("--stream", default=d(None), metavar="TEXT",
                   help="tokens of one sweep (default: one reading per channel)")
    p.add_argument("--malformed", action="store_const", const=True, default=d(None),
                   help="add a set of malformed tokens to every sweep")
    p.add_argument("--stream-ms", type=int, default=d(None), metavar="MS",
                   help="sweep period; 0 streams nothing")


def parse_args(argv):
    p = argparse.ArgumentParser(description=__doc__,
                                formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--link", required=True, help="symlink to create for the port")
    p.add_argument("--log", help="log file")
    p.add_argument("--type", type=lambda s: int(s, 0), default=33, help="type code")
    p.add_argument("--serial", type=int, default=1234, help="serial number")
    p.add_argument("--name", default="", help="stored name (rev.4)")
    p.add_argument("--quiet-ms", type=int, default=1000,
                   help="no streaming for this long after the host's last byte")
    p.add_argument("--close-after-ms", type=int, default=None, help="close the port after MS")
    p.add_argument("--word-read", type=addr_value, action="append", default=[],
                   metavar="ADDR=HEX", help="answer ADDR as a single-word read")
    p.add_argument("--word-write", type=lambda s: int(s, 0), action="append", default=[],
                   metavar="ADDR", help="take ADDR as a single-word write")
    add_fault_options(p, True)
    args = p.parse_args(argv)
    if args.stream_ms is None:
        args.stream_ms = 500
    return args


FAULT_PARSER = argparse.ArgumentParser(prog="opt", add_help=False)
add_fault_options(FAULT_PARSER, False)
FAULT_NAMES = ("no_echo", "extra_echo", "bad_ready", "nak", "late_ack", "bad_write_echo",
               "no_confirm", "recorder_truncate", "recorder_empty", "silent", "malformed")


class PortClosed(Exception):
    pass


class Quit(Exception):
    pass


class Restart(Exception):
    """The host has started something new; the current exchange is given up."""


def be_float(v):
    return struct.pack(">f", v)


class Instrument:
    def __init__(self, args):
        self.args = args
        self.t0 = time.monotonic()
        self.log_file = open(args.log, "w", buffering=1) if args.log else None
        self.commands = queue.Queue()
        self.rx = bytearray()
        self.last_rx = 0.0
        self.next_sweep = 0.0
        self.streaming = True
        self.closed = False
        self.quit = False
        self.pending_open = None
        self.late_ack_armed = args.late_ack is not None
        self.faults = {n: getattr(args, n) for n in FAULT_NAMES}
        self.stream_text = args.stream
        self.stream_ms = args.stream_ms
        self.type = args.type
        self.rev4 = args.type in REV4_TYPES
        self.channels = 16 if args.type in SIXTEEN_CHANNEL_TYPES else 8
        self.memory = self.initial_memory()
        self.word_reads = dict(args.word_read)
        self.word_writes = set(args.word_write)
        self.master, self.slave = os.openpty()
        self.pty_path = os.ttyname(self.slave)
        tty.setraw(self.slave)
        self.set_marker()
        os.set_blocking(self.master, False)
        if os.path.lexists(args.link):
            os.unlink(args.link)
        os.symlink(self.pty_path, args.link)
        self.close_at = None
        if args.close_after_ms is not None:
            self.close_at = time.monotonic() + args.close_after_ms / 1000.0

    # ---- memory ----

    def device_block_size(self):
        return 8 + 496 * self.channels

    def initial_memory(self):
        def pattern(n, seed):
            # Every byte value occurs, 0x0D, 0x11, 0x13, 0x0F, 0xAA and 0xFF included.
            return bytearray(((i * 7 + seed) & 0xFF) for i in range(n))

        mem = {}
        mem[READ_DEVICE] = pattern(self.device_block_size(), 3)
        mem[READ_REF] = pattern(72, 11)
        mem[READ_SHIFT] = pattern(148, 29)
        if self.rev4:
            name = self.args.name.encode("cp1251", "replace")[:16]
            mem[READ_IDENT] = bytearray(struct.pack("<I", self.type) + name.ljust(16, b"\0") +
                                        struct.pack("<I", self.args.serial))
        else:
            t = self.type & 0xFF
            mem[READ_IDENT] = bytearray([t >> 4, 0, 0, 0, t, 0, (self.args.serial >> 8) & 0xFF,
                                         self.args.serial & 0xFF])
        rec = bytearray([0, 15, 3, 24, 10, 30, 5, 0])
        rec += bytes([1, 0, 0, 0]) + be_float(0.0)
        rec += bytes([2, 0]) + be_float(20.5) + bytes([16, 0])
        rec += bytes([2, 1]) + be_float(100.25) + bytes([0, 0])
        rec += bytes([1, 0, 0, 0]) + be_float(2.5)
        rec += bytes([2, 0]) + be_float(20.75) + bytes([16, 0])
        rec += bytes([2, 1]) + be_float(-1.5) + bytes([32, 0])
        mem[READ_REC] = rec
        mem["clock"] = bytearray(8)
        return mem

    def write_length(self, addr):
        return {W_DEVICE: self.device_block_size(), W_REF: 72, W_FRAME: 12, W_CLOCK: 8,
                W_SHIFT: 148, W_IDENT: 20 if self.rev4 else 8, W_SN: 4}.get(addr)

    def read_block(self, addr):
        return bytes(self.memory[addr])

    def commit_write(self, addr, data):
        m = self.memory
        if addr == W_DEVICE:
            m[READ_DEVICE] = bytearray(data)
        elif addr == W_REF:
            m[READ_REF] = bytearray(data)
        elif addr == W_SHIFT:
            m[READ_SHIFT] = bytearray(data)
        elif addr == W_CLOCK:
            m["clock"] = bytearray(data)
            m[READ_REF][64:72] = data
        elif addr == W_IDENT:
            if self.rev4:
                m[READ_IDENT][0:20] = data
            else:
                m[READ_IDENT] = bytearray(data)
        elif addr == W_SN:
            m[READ_IDENT][20:24] = data
        elif addr == W_FRAME:
            ch = data[0]
            if ch >= self.channels:
                self.event("frame channel %d refused" % ch)
                return
            m[READ_DEVICE][0:4] = data[4:8]
            m[READ_DEVICE][4 + 4 * ch:8 + 4 * ch] = data[8:12]
        self.event("stored %02X %d" % (addr, len(data)))

    def kind_of(self, b):
        if b in self.word_reads:
            return "word-read"
        if b in self.word_writes:
            return "word-write"
        if b == READ_REC:
            return "recorder"
        if b in (READ_DEVICE, READ_REF, READ_IDENT) or (b == READ_SHIFT and self.rev4):
            return "read"
        if self.write_length(b) is not None and (b not in (W_SHIFT, W_SN) or self.rev4):
            return "write"
        return None

    # ---- log ----

    def log(self, kind, text):
        if self.log_file:
            self.log_file.write("%.6f %s %s\n" % (time.monotonic() - self.t0, kind, text))

    def event(self, text):
        self.log("EV", text)

    # ---- port ----

    def set_marker(self):
        attrs = termios.tcgetattr(self.master)
        attrs[0] |= MARKER
        termios.tcsetattr(self.master, termios.TCSANOW, attrs)

    def check_open(self):
        """The host's raw open clears the marker; log its settings once they have settled."""
        if self.closed:
            return
        attrs = termios.tcgetattr(self.master)
        now = time.monotonic()
        if attrs[0] & MARKER:
            self.pending_open = None
            return
        if self.pending_open is None:
            self.pending_open = now
            return
        if now - self.pending_open < 0.03:
            return
        self.pending_open = None
        iflag, _, cflag, _, ispeed, ospeed, _ = attrs
        speeds = {getattr(termios, n): n[1:] for n in dir(termios)
                  if n.startswith("B") and n[1:].isdigit()}
        bits = {termios.CS5: 5, termios.CS6: 6, termios.CS7: 7, termios.CS8: 8}[
            cflag & termios.CSIZE]
        parity = "N" if not cflag & termios.PARENB else ("O" if cflag & termios.PARODD else "E")
        stop = 2 if cflag & termios.CSTOPB else 1
        flow = []
        if cflag & termios.CRTSCTS:
            flow.append("rtscts")
        if iflag & (termios.IXON | termios.IXOFF):
            flow.append("xonxoff")
        self.event("open %s/%s %d%s%d flow=%s" % (speeds.get(ispeed, ispeed),
                                                  speeds.get(ospeed, ospeed), bits, parity,
                                                  stop, ",".join(flow) or "none"))
        self.set_marker()

    def close_port(self):
        if self.closed:
            return
        self.closed = True
        for fd in (self.master, self.slave):
            try:
                os.close(fd)
            except OSError:
                pass
        try:
            os.unlink(self.args.link)
        except OSError:
            pass
        self.event("close")

    def send(self, data, quiet_drop=False):
        if self.closed:
            raise PortClosed()
        data = bytes(data)
        self.log("TX", data.hex(" ").upper())
        view = memoryview(data)
        deadline = time.monotonic() + 5.0
        while view:
            try:
                n = os.write(self.master, view)
                view = view[n:]
            except BlockingIOError:
                if quiet_drop:
                    self.event("stream: %d bytes dropped" % len(view))
                    return
                if time.monotonic() > deadline:
                    self.event("write stalled, %d bytes dropped" % len(view))
                    return
                select.select([], [self.master], [], 0.01)

    def poll(self, timeout):
        """Waits up to timeout for bytes from the host; handles commands meanwhile."""
        self.handle_commands()
        if self.quit:
            raise Quit()
        if self.closed:
            time.sleep(min(timeout, 0.01))
            raise PortClosed()
        r, _, _ = select.select([self.master], [], [], min(timeout, 0.01))
        self.check_open()
        if self.close_at is not None and time.monotonic() >= self.close_at:
            self.close_at = None
            self.close_port()
            raise PortClosed()
        if r:
            try:
                chunk = os.read(self.master, 65536)
            except (BlockingIOError, InterruptedError):
                return
            except OSError:
                return
            if chunk:
                self.log("RX", chunk.hex(" ").upper())
                self.rx += chunk
                self.last_rx = time.monotonic()

    def recv(self, n, timeout, gap=GAP):
        """Up to n bytes; stops early when the time is up or a started chunk stalls."""
        deadline = time.monotonic() + timeout
        while len(self.rx) < n:
            now = time.monotonic()
            if now >= deadline:
                break
            if self.rx and gap is not None and now - self.last_rx >= gap:
                break
            self.poll(deadline - now)
        got = bytes(self.rx[:n])
        del self.rx[:n]
        return got

    def recv_byte(self, timeout):
        got = self.recv(1, timeout)
        return got[0] if got else None

    def expect_word(self, timeout=WORD_TIMEOUT):
        """Four bytes of the host; a short chunk is given back and the exchange ends."""
        got = self.recv(4, timeout)
        if len(got) < 4:
            self.rx[0:0] = got
            self.event("no word from host (%d bytes)" % len(got))
            raise Restart()
        return got

    def expect_control(self, timeout, what):
        b = self.recv_byte(timeout)
        if b is None:
            self.event("no %s from host" % what)
            raise Restart()
        return b

    def sleep(self, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            self.poll(deadline - time.monotonic())

    # ---- commands ----

    def handle_commands(self):
        while True:
            try:
                line = self.commands.get_nowait()
            except queue.Empty:
                return
            try:
                reply = self.command(line)
            except Exception as e:  # a bad command must not end the instrument
                reply = "ERR %s" % e
            try:
                sys.stdout.write(reply + "\n")
                sys.stdout.flush()
            except OSError:  # the test has gone
                self.quit = True

    def command(self, line):
        words = shlex.split(line)
        if not words:
            return "ERR empty"
        cmd, rest = words[0], words[1:]
        self.event("command " + line.strip())
        if cmd == "ping":
            return "OK PONG"
        if cmd == "quit":
            self.quit = True
            return "OK"
        if cmd == "dump":
            key = "clock" if rest[0] == "clock" else int(rest[0], 0)
            data = bytes(self.memory.get(key, b""))
            return "OK DUMP %s %s" % (rest[0], data.hex())
        if cmd == "load":
            key = "clock" if rest[0] == "clock" else int(rest[0], 0)
            self.memory[key] = bytearray(bytes.fromhex(rest[1] if len(rest) > 1 else ""))
            return "OK"
        if cmd == "opt":
            ns = FAULT_PARSER.parse_args(rest)
            for name in FAULT_NAMES:
                v = getattr(ns, name)
                if v is not None:
                    self.faults[name] = v
            if ns.late_ack is not None:
                self.late_ack_armed = True
            if ns.stream is not None:
                self.stream_text = ns.stream
            if ns.stream_ms is not None:
                self.stream_ms = ns.stream_ms
            return "OK"
        if cmd == "clear":
            self.faults = {n: None for n in FAULT_NAMES}
            self.late_ack_armed = False
            return "OK"
        if cmd == "silent":
            self.faults["silent"] = rest[0] == "on"
            return "OK"
        if cmd == "stream":
            self.streaming = rest[0] == "on"
            return "OK"
        if cmd == "close":
            self.close_port()
            return "OK"
        return "ERR unknown command"

    def read_stdin(self):
        for line in sys.stdin:
            self.commands.put(line)
        self.commands.put("quit")

    # ---- streaming ----

    def sweep_text(self):
        if self.stream_text is not None:
            text = self.stream_text
        else:
            text = " ".join("%d:%g%s" % (c, c * 1.25 - 3.0, "ABC"[(c - 1) % 3])
                            for c in range(1, self.channels + 1))
        if self.faults["malformed"]:
            text += " " + MALFORMED
        return text + " "

    def maybe_stream(self):
        if (not self.streaming or self.stream_ms <= 0 or self.faults["silent"] or
                self.closed):
            return
        now = time.monotonic()
        if now < self.next_sweep or now - self.last_rx < self.args.quiet_ms / 1000.0:
            return
        self.next_sweep = now + self.stream_ms / 1000.0
        text = self.sweep_text().encode("latin-1", "replace")
        self.send(text, quiet_drop=True)

    # ---- faults ----

    def applies(self, name, addr):
        v = self.faults[name]
        return v is not None and (v == -1 or v == addr)

    # ---- protocol ----

    def run(self):
        threading.Thread(target=self.read_stdin, daemon=True).start()
        sys.stdout.write("READY %s %s\n" % (self.pty_path, self.args.link))
        sys.stdout.flush()
        while not self.quit:
            try:
                self.idle_step()
            except (PortClosed, Restart):
                pass
            except Quit:
                break
        self.close_port()

    def idle_step(self):
        if not self.rx:
            self.poll(0.01)
            self.maybe_stream()
            return
        b = self.rx.pop(0)
        if self.faults["silent"]:
            self.event("silent, ignored %02X" % b)
            return
        kind = self.kind_of(b)
        if kind is None:
            self.event("ignored %02X" % b)
            return
        self.transfer(b, kind)

    def handshake(self, addr, kind):
        """Address echo and the host's 0x0F; False when the exchange ends here."""
        if self.applies("no_echo", addr):
            self.event("address %02X %s no-echo" % (addr, kind))
            return False
        self.event("address %02X %s" % (addr, kind))
        if self.applies("extra_echo", addr):
            self.send([addr, 0x55])
            return False
        self.send([addr])
        b = self.expect_control(HANDSHAKE_TIMEOUT, "ack after echo")
        if b != ACK:
            self.rx[0:0] = bytes([b])
            self.event("expected 0F after echo, got %02X" % b)
            return False
        return True

    def ready(self, addr):
        if self.applies("bad_ready", addr):
            bad = READY[:3] + bytes([READY[3] ^ 0x01])
            self.event("bad ready")
            for i in range(READY_REPEATS):
                self.send(bad)
                self.sleep(READY_REPEAT)
                if self.rx:
                    break
            raise Restart()
        self.send(READY)
        dev = self.expect_control(HANDSHAKE_TIMEOUT, "device type")
        self.event("devtype %02X" % dev)

    def transfer(self, addr, kind):
        if not self.handshake(addr, kind):
            return
        if kind == "word-read":
            self.send(self.word_reads[addr])
            self.event("word sent %02X" % addr)
            return
        if kind == "word-write":
            self.word_write(addr)
            return
        self.ready(addr)
        if kind == "read":
            self.block_read(addr)
        elif kind == "recorder":
            self.recorder()
        else:
            self.block_write(addr)

    def block_read(self, addr):
        data = self.read_block(addr)
        nak_word, nak_count = self.faults["nak"] or (-1, 0)
        late = None
        if self.late_ack_armed and self.faults["late_ack"]:
            late = self.faults["late_ack"]
            self.late_ack_armed = False
        words = len(data) // 4
        i = 0
        rejected = 0
        while i < words:
            w = data[4 * i:4 * i + 4]
            self.send(w)
            echo = self.expect_word()
            wrong = echo != w
            if not wrong and i == nak_word and nak_count > 0:
                nak_count -= 1
                wrong = True
            if wrong:
                rejected += 1
                self.event("nak %d" % i)
                self.send([NAK])
                if rejected >= HOST_WORD_FAILS:
                    self.event("read given up at word %d" % i)
                    return
                self.sleep(NAK_PAUSE)
                continue
            if late and late[0] == i:
                self.event("late ack %d" % i)
                self.sleep(late[1] / 1000.0)
                late = None
            self.send([ACK])
            rejected = 0
            i += 1
        self.event("read done %02X %d" % (addr, len(data)))

    def recorder(self):
        data = self.read_block(READ_REC)
        if self.faults["recorder_empty"]:
            data = b""
        if self.faults["recorder_truncate"] is not None:
            self.send(data[:self.faults["recorder_truncate"]])
            self.event("recorder truncated")
            return
        self.send(data + bytes([REC_END]) + bytes(7))
        self.event("recorder done %d" % len(data))

    def block_write(self, addr):
        length = self.write_length(addr)
        staging = bytearray(length)
        bad_word, bad_count = self.faults["bad_write_echo"] or (-1, 0)
        hold_word, hold_count = self.faults["no_confirm"] or (-1, 0)
        i = 0
        while i < length // 4:
            w = self.expect_word()
            echo = w
            if i == bad_word and bad_count > 0:
                bad_count -= 1
                echo = bytes([w[0] ^ 0xFF]) + w[1:]
            self.send(echo)
            b = self.expect_control(WORD_TIMEOUT, "answer to echo")
            if b == ACK and echo == w:
                if i == hold_word and hold_count > 0:
                    hold_count -= 1
                    self.event("confirmation withheld %d" % i)
                    b = self.expect_control(LONG_TIMEOUT, "failure count")
                else:
                    staging[4 * i:4 * i + 4] = w
                    i += 1
                    if i == length // 4:
                        self.commit_write(addr, bytes(staging))
                    self.send([WRITE_CONFIRM_BYTE])
                    continue
            if 1 <= b <= HOST_WORD_FAILS:
                self.event("failcount %d word %d" % (b, i))
                if b == HOST_WORD_FAILS:
                    a = self.expect_control(WORD_TIMEOUT, "abort")
                    self.event("abort" if a == ABORT else "expected abort, got %02X" % a)
                    return
                continue
            self.event("unexpected %02X in write" % b)
            return

    def word_write(self, addr):
        w = self.expect_word()
        echo = w
        bad_word, bad_count = self.faults["bad_write_echo"] or (-1, 0)
        if bad_word == 0 and bad_count > 0:
            echo = bytes([w[0] ^ 0xFF]) + w[1:]
        self.send(echo)
        confirm = self.recv(4, WORD_TIMEOUT)
        if confirm == WORD_CONFIRM and echo == w:
            self.memory[addr] = bytearray(w)
            self.event("stored %02X 4" % addr)
        else:
            self.rx[0:0] = confirm
            self.event("word write not confirmed %02X" % addr)


def main():
    args = parse_args(sys.argv[1:])
    inst = Instrument(args)

    def on_term(signum, frame):
        inst.close_port()
        sys.exit(0)

    signal.signal(signal.SIGTERM, on_term)
    signal.signal(signal.SIGINT, on_term)
    try:
        inst.run()
    finally:
        inst.close_port()


if __name__ == "__main__":
    main()
