#!/usr/bin/env python3
"""Writes the interface's sound effects: short synthesised tones and noises, 48 kHz mono 16-bit.

Run it from anywhere; it rewrites the .wav files next to itself. The output is deterministic
(fixed noise seed), so running it again gives the same bytes. The player levels every sound to
the same peak, so the loudness each one comes out with here does not matter.
"""

import math
import random
import struct
import wave
from pathlib import Path

RATE = 48_000


def envelope(t, length, attack=0.002, decay=12.0):
    """A quick fade-in (no click at the start), an exponential decay, and a fade-out at the end."""
    rise = min(1.0, t / attack)
    fall = min(1.0, (length - t) / 0.004)
    return rise * max(0.0, fall) * math.exp(-decay * t / length)


def glide(start_hz, end_hz, length, level):
    """A sine whose pitch slides from start_hz to end_hz, with a soft second harmonic."""
    samples, phase = [], 0.0
    count = int(length * RATE)
    for index in range(count):
        t = index / RATE
        frequency = start_hz + (end_hz - start_hz) * (t / length)
        phase += 2 * math.pi * frequency / RATE
        tone = math.sin(phase) + 0.25 * math.sin(2 * phase)
        samples.append(level * tone * envelope(t, length, decay=5.0))
    return samples


def tick(frequency, length, level):
    samples = []
    for index in range(int(length * RATE)):
        t = index / RATE
        samples.append(level * math.sin(2 * math.pi * frequency * t) * envelope(t, length, attack=0.0005, decay=6.0))
    return samples


def crumple(length, level, seed):
    """Low-passed noise in a few grains, over a soft low thump: paper going into a bin."""
    noise = random.Random(seed)
    grains = [(0.0, 1.0), (0.035, 0.7), (0.07, 0.8), (0.11, 0.5)]
    samples, smoothed = [], 0.0
    for index in range(int(length * RATE)):
        t = index / RATE
        smoothed += 0.35 * (noise.uniform(-1.0, 1.0) - smoothed)
        grain = sum(weight * math.exp(-60.0 * (t - start)) for start, weight in grains if t >= start)
        thump = 0.5 * math.sin(2 * math.pi * 150 * t) * math.exp(-30.0 * t)
        samples.append(level * (smoothed * grain + thump) * envelope(t, length, decay=2.0))
    return samples


def mix(*parts):
    """Adds (offset in seconds, samples) pairs into one track."""
    length = max(int(offset * RATE) + len(samples) for offset, samples in parts)
    track = [0.0] * length
    for offset, samples in parts:
        start = int(offset * RATE)
        for index, value in enumerate(samples):
            track[start + index] += value
    return track


def write(path, samples):
    with wave.open(str(path), "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        frames = b"".join(struct.pack("<h", max(-32767, min(32767, round(v * 32767)))) for v in samples)
        out.writeframes(frames)


SOUNDS = {
    # A light rising pop: something opens.
    "navigation-record": mix((0.0, glide(1100, 1650, 0.075, 0.45)), (0.0, tick(3200, 0.006, 0.15))),
    # The same gesture falling: going back.
    "navigation-back": mix((0.0, glide(1300, 820, 0.07, 0.4))),
    # Two small ticks: a card sliding into its new place.
    "fact-reorder": mix((0.0, tick(1800, 0.018, 0.5)), (0.045, tick(2300, 0.018, 0.38))),
    # A short crumple.
    "fact-trash": crumple(0.18, 0.55, seed=20240611),
}


def main():
    folder = Path(__file__).resolve().parent
    for name, samples in SOUNDS.items():
        write(folder / f"{name}.wav", samples)


if __name__ == "__main__":
    main()
