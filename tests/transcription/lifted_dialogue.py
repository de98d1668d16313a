#!/usr/bin/env python3
"""Writes a dialogue as the recording's transcription stream carries it to the speaker pass.

    lifted_dialogue.py IN.wav OUT.wav LEAD

LEAD samples of digital silence come first (the computer's audio before anything plays), then
IN.wav (16 kHz mono, 16-bit); the whole is lifted chunk by chunk as the capture lifts it
(src/audio/inference_chunks.cpp: 5120-sample chunks lifted towards an RMS of 0.063, six times at
most, ramped over a chunk's first 1600 samples; near-silence and the room's own noise kept at 1,
also in the 160-sample frames of a lifted chunk, with the gain rising by at most 5 in 80 samples).
"""

import math
import sys
import wave
from array import array

CHUNK, RAMP, CEILING, TARGET, QUIET, MOST = 5120, 1600, 0.98, 0.063, 0.001, 6.0
ROOM_MARGIN, HEARD_ABOVE_ROOM, QUIET_ROOM = 2.0, 4.0, 0.002
ROOM_FRAME_MARGIN, FRAME, RISE = 3.0, 160, (MOST - 1.0) / 80


def lifted(samples):
    out, gain, quietest, loudest = [], 1.0, 0.0, 0.0
    applied = 1.0
    for first in range(0, len(samples), CHUNK):
        chunk = samples[first:first + CHUNK]
        peak = max(abs(v) for v in chunk)
        rms = math.sqrt(sum(v * v for v in chunk) / len(chunk))
        if rms >= QUIET and (quietest == 0 or rms < quietest):
            quietest = rms
        loudest = max(loudest, rms)
        room_known = quietest <= QUIET_ROOM or loudest >= HEARD_ABOVE_ROOM * quietest
        room = room_known and rms < ROOM_MARGIN * quietest
        if rms < QUIET or peak == 0 or room:
            target = 1.0
        else:
            target = min(CEILING / peak, min(max(TARGET / rms, 1.0), MOST))
        start = min(target, CEILING / peak, gain) if peak > 0 else 1.0
        ramp = min(len(chunk), RAMP)
        step = (target - start) / ramp
        room_frame_rms = ROOM_FRAME_MARGIN * quietest if room_known else 0.0
        room_frame_gain = min(1.0, CEILING / peak) if peak > 0 else 1.0
        for frame in range(0, len(chunk), FRAME):
            squares = sum(v * v for v in chunk[frame:frame + FRAME])
            room_frame = squares < room_frame_rms * room_frame_rms * len(chunk[frame:frame + FRAME])
            for k in range(frame, min(len(chunk), frame + FRAME)):
                chunk_gain = start + (k + 1) * step if k < ramp else target
                applied = min(room_frame_gain if room_frame else chunk_gain, applied + RISE)
                out.append(max(-CEILING, min(CEILING, chunk[k] * applied)))
        gain = target
    return out


def main():
    source, target, lead = sys.argv[1], sys.argv[2], int(sys.argv[3])
    with wave.open(source) as audio:
        samples = [v / 32768.0 for v in array("h", audio.readframes(audio.getnframes()))]
    out = lifted([0.0] * lead + samples)
    with wave.open(target, "wb") as audio:
        audio.setnchannels(1)
        audio.setsampwidth(2)
        audio.setframerate(16000)
        audio.writeframes(array("h", (int(round(v * 32767)) for v in out)).tobytes())


if __name__ == "__main__":
    main()
