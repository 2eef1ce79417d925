#!/usr/bin/env python3
"""Writes the program's event and notice sounds (short 16-bit mono wave files) into a folder.

Usage: make_sounds.py FOLDER

Every sound is synthesised here, so the program ships only sounds of its own. Each one has its own
shape (pitch, rhythm, sweep or noise) so that the events can be told apart by ear.
"""
import math
import os
import random
import struct
import sys
import wave

RATE = 22050


def tone(freq, seconds, volume=0.5, shape="sine", fade=0.01):
    """One note; a short fade at both ends avoids clicks."""
    n = int(RATE * seconds)
    out = []
    fade_n = max(1, int(RATE * fade))
    for i in range(n):
        t = i / RATE
        phase = 2 * math.pi * freq * t
        if shape == "square":
            v = 1.0 if math.sin(phase) >= 0 else -1.0
            v *= 0.6
        elif shape == "triangle":
            v = 2 / math.pi * math.asin(math.sin(phase))
        else:
            v = math.sin(phase)
        env = min(1.0, i / fade_n, (n - 1 - i) / fade_n)
        out.append(v * volume * env)
    return out


def sweep(f0, f1, seconds, volume=0.5):
    n = int(RATE * seconds)
    out = []
    phase = 0.0
    for i in range(n):
        f = f0 + (f1 - f0) * i / max(1, n - 1)
        phase += 2 * math.pi * f / RATE
        env = min(1.0, i / 200, (n - 1 - i) / 200)
        out.append(math.sin(phase) * volume * env)
    return out


def pluck(freq, seconds, volume=0.6):
    """A decaying note with a few overtones (harp- and bell-like)."""
    n = int(RATE * seconds)
    out = []
    for i in range(n):
        t = i / RATE
        env = math.exp(-4.0 * t / seconds) * min(1.0, i / 40)
        v = (math.sin(2 * math.pi * freq * t)
             + 0.5 * math.sin(2 * math.pi * 2 * freq * t)
             + 0.25 * math.sin(2 * math.pi * 3 * freq * t)) / 1.75
        out.append(v * volume * env)
    return out


def noise(seconds, volume=0.4, seed=1, decay=6.0):
    rnd = random.Random(seed)
    n = int(RATE * seconds)
    return [rnd.uniform(-1, 1) * volume * math.exp(-decay * i / n) for i in range(n)]


def silence(seconds):
    return [0.0] * int(RATE * seconds)


def mix(a, b):
    n = max(len(a), len(b))
    a = a + [0.0] * (n - len(a))
    b = b + [0.0] * (n - len(b))
    return [max(-1.0, min(1.0, x + y)) for x, y in zip(a, b)]


def concat(*parts):
    out = []
    for p in parts:
        out.extend(p)
    return out


SOUNDS = {
    # Connected: a rising two-tone train whistle.
    "trainw.wav": lambda: concat(mix(tone(587, 0.35, 0.35), tone(740, 0.35, 0.3)),
                                 silence(0.05),
                                 mix(tone(659, 0.45, 0.35), tone(831, 0.45, 0.3))),
    # Disconnected (and notes waiting): two short barks of filtered noise over a low tone.
    "dogbrk.wav": lambda: concat(mix(sweep(420, 260, 0.12, 0.5), noise(0.12, 0.25, 2)),
                                 silence(0.08),
                                 mix(sweep(400, 240, 0.14, 0.5), noise(0.14, 0.25, 3))),
    # Private room request: a telephone-style ring, two bursts.
    "ringin.wav": lambda: concat(*[mix(tone(480, 0.05, 0.3), tone(620, 0.05, 0.3)) for _ in range(6)],
                                 silence(0.15),
                                 *[mix(tone(480, 0.05, 0.3), tone(620, 0.05, 0.3)) for _ in range(6)]),
    # Room locked: an alternating alarm.
    "alarm.wav": lambda: concat(*[concat(tone(880, 0.12, 0.4, "square"), tone(660, 0.12, 0.4, "square"))
                                  for _ in range(3)]),
    # Room unlocked: a sliding whistle going up.
    "sldwst.wav": lambda: sweep(500, 1800, 0.6, 0.45),
    # Entering a room: a two-note door bell (ding-dong).
    "doorbl.wav": lambda: concat(pluck(784, 0.45), pluck(622, 0.6)),
    # The ring: a harp arpeggio.
    "harp.wav": lambda: concat(*[pluck(f, 0.18, 0.5) for f in (523, 659, 784, 1047)], pluck(1319, 0.5, 0.5)),
    # Picture received: a camera shutter click.
    "camra.wav": lambda: concat(noise(0.04, 0.6, 4, 10.0), silence(0.06), noise(0.06, 0.5, 5, 8.0)),
    # Picture sent: a draining gurgle, falling.
    "sinkdr.wav": lambda: concat(*[sweep(900 - 120 * k, 700 - 120 * k, 0.08, 0.35) for k in range(5)]),
    # The host's logon notice: one soft chime.
    "notify.wav": lambda: pluck(988, 0.4, 0.45),
    # A chat line arrived: a short high blip, quieter than the others.
    "notify2.wav": lambda: concat(tone(1320, 0.05, 0.3, "triangle"), silence(0.02), tone(1760, 0.06, 0.3, "triangle")),
}


def write_wave(path, samples):
    frames = b"".join(struct.pack("<h", int(max(-1.0, min(1.0, s)) * 32767)) for s in samples)
    tmp = path + ".tmp"
    with wave.open(tmp, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(frames)
    os.replace(tmp, path)


def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: make_sounds.py FOLDER\n")
        return 2
    folder = argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, make in SOUNDS.items():
        write_wave(os.path.join(folder, name), make())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
