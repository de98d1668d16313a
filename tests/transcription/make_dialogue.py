#!/usr/bin/env python3
"""Makes a two-voice dialogue with known speaker turns, spoken by flite.

    make_dialogue.py OUT_PREFIX [--dialogue N] [--seconds S] [--seed K] [--noise DBFS] [--tracks]

Writes OUT_PREFIX.wav (16 kHz mono, 16-bit), OUT_PREFIX.turns.json (the true turns:
[{"speaker": 0|1, "start": s, "end": e}], speaker 0 the therapist's voice "rms", speaker 1 the
client's "slt") and OUT_PREFIX.txt (the spoken words, lower case, one utterance per line, in
order). With --seconds the dialogue's lines are repeated, each synthesised once, until the audio
is at least that long. Pauses between utterances are drawn from the seed, so a dialogue is the
same on every machine. A faint noise floor keeps the silences from being digital zeros, as a
real room's never are. With --tracks it also writes OUT_PREFIX.speaker0.wav and
OUT_PREFIX.speaker1.wav, each voice alone on a track as long as the dialogue (the noise floor
where the other voice speaks), so the two can be played at once into two places.
"""

import argparse
import json
import os
import random
import subprocess
import sys
import tempfile
import wave
from array import array

RATE = 16000
VOICES = ("rms", "slt")

DIALOGUES = [
    [
        (0, "How have you been sleeping since we last met?"),
        (1, "Not very well. I keep waking up at three in the morning."),
        (0, "What goes through your mind when you wake up like that?"),
        (1, "Mostly work. I think about the meeting with my manager."),
        (1, "Then I start to worry that I will lose my job."),
        (0, "That sounds exhausting. How long does it take to fall asleep again?"),
        (1, "About an hour, sometimes longer."),
        (0, "Last time we talked about writing the worries down before bed."),
        (1, "I tried it twice. It helped a little on the first night."),
        (0, "Let us look at what was different on that night."),
    ],
    [
        (1, "I had an argument with my sister on the weekend."),
        (0, "Tell me what happened."),
        (1, "She said I never call our mother, and I got angry."),
        (0, "What did you feel right before you got angry?"),
        (1, "I felt blamed, like nothing I do is ever enough."),
        (0, "Is that a feeling you know from other places?"),
        (1, "Yes. My father used to say the same thing."),
        (0, "So the words of your sister touched an old wound."),
        (1, "I think so. I did not see it like that before."),
        (0, "What would you like to say to her now?"),
    ],
    [
        (0, "Good morning. Where would you like to start today?"),
        (1, "I want to talk about the panic I felt on the train."),
        (0, "When was that?"),
        (1, "On Tuesday. The train stopped in the tunnel for ten minutes."),
        (0, "What did you notice in your body?"),
        (1, "My heart was racing and my hands were cold."),
        (0, "And what did you do to get through it?"),
        (1, "I counted my breaths, like we practised."),
        (0, "That is a real step. How did it feel afterwards?"),
        (1, "Tired, but also a little proud of myself."),
    ],
]


def synthesize(voice, text, folder, index):
    path = os.path.join(folder, f"line{index}.wav")
    subprocess.run(["flite", "-voice", voice, "-t", text, "-o", path], check=True)
    with wave.open(path) as source:
        if source.getframerate() != RATE or source.getnchannels() != 1 or source.getsampwidth() != 2:
            sys.exit(f"flite's voice {voice} did not speak 16 kHz mono 16-bit audio")
        samples = array("h")
        samples.frombytes(source.readframes(source.getnframes()))
    return samples


def speech_bounds(samples):
    """First and last sample above a small threshold: flite pads its lines with silence."""
    threshold = 300
    first = next((i for i, s in enumerate(samples) if abs(s) > threshold), 0)
    last = next((i for i in range(len(samples) - 1, -1, -1) if abs(samples[i]) > threshold), len(samples) - 1)
    return first, last + 1


def write_wav(path, samples):
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(samples.tobytes())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("prefix")
    parser.add_argument("--dialogue", type=int, default=0)
    parser.add_argument("--seconds", type=float, default=0.0)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--noise", type=float, default=-60.0, help="noise floor in dBFS")
    parser.add_argument("--tracks", action="store_true", help="also write one track per voice")
    arguments = parser.parse_args()
    lines = DIALOGUES[arguments.dialogue % len(DIALOGUES)]
    generator = random.Random(arguments.seed)

    with tempfile.TemporaryDirectory() as folder:
        spoken = []
        for index, (speaker, text) in enumerate(lines):
            samples = synthesize(VOICES[speaker], text, folder, index)
            first, last = speech_bounds(samples)
            spoken.append((speaker, text, samples[first:last]))

    audio = array("h", [0] * int(0.5 * RATE))
    speakers = array("b", [-1] * len(audio))  # who speaks at each sample, -1 for nobody
    turns, words = [], []
    target = max(arguments.seconds, 0.0) * RATE
    while True:
        for speaker, text, samples in spoken:
            start = len(audio)
            audio.extend(samples)
            speakers.extend([speaker] * len(samples))
            end = len(audio)
            if turns and turns[-1]["speaker"] == speaker and start / RATE - turns[-1]["end"] < 1.0:
                turns[-1]["end"] = end / RATE
            else:
                turns.append({"speaker": speaker, "start": start / RATE, "end": end / RATE})
            words.append(" ".join(w.strip(".,?!").lower() for w in text.split()))
            pause = int(generator.uniform(0.4, 1.0) * RATE)
            audio.extend([0] * pause)
            speakers.extend([-1] * pause)
        if len(audio) >= target:
            break

    amplitude = 32767 * 10 ** (arguments.noise / 20)
    noisy = array("h", (max(-32768, min(32767, int(s + generator.gauss(0, amplitude)))) for s in audio))
    write_wav(arguments.prefix + ".wav", noisy)
    if arguments.tracks:
        # The whole dialogue's noise on each track keeps the tracks as long as the dialogue and
        # their sum close to it; each voice's own samples replace it where that voice speaks.
        for track in (0, 1):
            alone = array("h", (max(-32768, min(32767, noisy[i] - (audio[i] if who != track else 0)))
                                for i, who in enumerate(speakers)))
            write_wav(f"{arguments.prefix}.speaker{track}.wav", alone)
    with open(arguments.prefix + ".turns.json", "w") as out:
        json.dump(turns, out, indent=1)
    with open(arguments.prefix + ".txt", "w") as out:
        out.write("\n".join(words) + "\n")


if __name__ == "__main__":
    main()
