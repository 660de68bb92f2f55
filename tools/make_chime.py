#!/usr/bin/env python3
"""Writes resources/sounds/chime.wav: the end-of-scan sound, two soft bell notes (E6 then
A6) with a gentle decay, 22,050 Hz, 16-bit mono. Run again to remake the file."""
import math
import struct
import sys
import wave

RATE = 22050
LENGTH = 0.9


def bell(t, frequency):
    if t < 0:
        return 0.0
    attack = min(1.0, t / 0.004)
    decay = math.exp(-t * 5.0)
    tone = (math.sin(2 * math.pi * frequency * t)
            + 0.35 * math.sin(2 * math.pi * frequency * 2.0 * t) * math.exp(-t * 6.0)
            + 0.12 * math.sin(2 * math.pi * frequency * 3.01 * t) * math.exp(-t * 9.0))
    return attack * decay * tone


def main(path):
    frames = bytearray()
    count = int(RATE * LENGTH)
    for i in range(count):
        t = i / RATE
        value = 0.45 * bell(t, 1318.5) + 0.40 * bell(t - 0.16, 1760.0)
        fade = min(1.0, (count - i) / (RATE * 0.05))
        frames += struct.pack("<h", int(max(-1.0, min(1.0, value * 0.55 * fade)) * 32767))
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(bytes(frames))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "resources/sounds/chime.wav")
