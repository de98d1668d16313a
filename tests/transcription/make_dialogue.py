#!/usr/bin/env python3
"""Makes a two-voice dialogue with known speaker turns, spoken by flite.

    make_dialogue.py OUT_PREFIX [--dialogue N] [--seconds S] [--seed K] [--noise DBFS] [--tracks]
    make_dialogue.py OUT_PREFIX --session --seconds S [--voices rms,slt] [--replies P] [--no-pause]
                     [--snr DB] [--seed K] [--cache DIR]

Writes OUT_PREFIX.wav (16 kHz mono, 16-bit), OUT_PREFIX.turns.json (the true turns:
[{"speaker": 0|1, "start": s, "end": e}], speaker 0 the therapist's voice "rms", speaker 1 the
client's "slt") and OUT_PREFIX.txt (the spoken words, lower case, one utterance per line, in
order). With --seconds the dialogue's lines are repeated, each synthesised once, until the audio
is at least that long. Pauses between utterances are drawn from the seed, so a dialogue is the
same on every machine. A faint noise floor keeps the silences from being digital zeros, as a
real room's never are. With --tracks it also writes OUT_PREFIX.speaker0.wav and
OUT_PREFIX.speaker1.wav, each voice alone on a track as long as the dialogue (the noise floor
where the other voice speaks), so the two can be played at once into two places.

--session makes a therapy session of realistic length instead: one speaker per voice (the first
the therapist, the others clients; one voice alone speaks a monologue), turns of one to four
lines drawn from session_lines.py, and with --replies P short replies ("Mm-hm.", "Go on.") from the
listener between a turn's lines with probability P, or as a client's whole answer with
probability P/2. --no-pause lets the next speaker start the moment the last one stops. --snr adds
steady white noise that many decibels below the speech. It also writes OUT_PREFIX.replies.json,
the short replies in the turns' form. Every line is spoken once per voice and reused; with
--cache, flite's lines are kept in DIR and reused by later sessions too.
"""

import argparse
import concurrent.futures
import hashlib
import json
import warnings
import os
import random
import subprocess
import sys
import tempfile
import wave
from array import array

with warnings.catch_warnings():
    warnings.simplefilter("ignore", DeprecationWarning)
    import audioop  # sample arithmetic at C speed: a fifty-minute session is 48 million samples

from session_lines import CLIENT, REPLIES, THERAPIST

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


def synthesize(voice, text, folder, index, cache=None):
    path = os.path.join(folder, f"line{index}.wav")
    kept = os.path.join(cache, f"{voice}-{hashlib.sha1(text.encode()).hexdigest()}.wav") if cache else None
    if kept and os.path.exists(kept):
        path = kept
    else:
        subprocess.run(["flite", "-voice", voice, "-t", text, "-o", path], check=True)
        if kept:
            os.replace(path, kept)  # whole or not at all, should another session read it at once
            path = kept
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
        out.writeframes(samples if isinstance(samples, bytes) else samples.tobytes())


def merged_turns(events):
    """The true turns: one speaker's consecutive utterances less than a second apart are one."""
    turns = []
    for speaker, start, end, _ in events:
        if turns and turns[-1]["speaker"] == speaker and start / RATE - turns[-1]["end"] < 1.0:
            turns[-1]["end"] = end / RATE
        else:
            turns.append({"speaker": speaker, "start": start / RATE, "end": end / RATE})
    return turns


def steady_noise(length, rms, generator):
    """White noise of the given RMS (in sample units), uniform, drawn from the seed."""
    full_scale = array("h")
    full_scale.frombytes(generator.randbytes(2 * length))
    return audioop.mul(full_scale.tobytes(), 2, rms / (32768 / 3 ** 0.5))


def cycled(lines, generator):
    """The lines in an order drawn anew each time all have been said."""
    while True:
        order = list(lines)
        generator.shuffle(order)
        yield from order


def session_script(speakers, generator, replies):
    """(speaker, text, is_reply) without end: speaker 0 the therapist, the others clients."""
    if speakers == 1:
        for text in cycled(THERAPIST + CLIENT, generator):
            yield 0, text, False
    therapist_lines, client_lines, reply_lines = (cycled(pool, generator) for pool in (THERAPIST, CLIENT, REPLIES))
    speaker, last_client = 0, 1
    while True:
        listener = last_client if speaker == 0 else 0
        if speaker != 0 and generator.random() < replies / 2:
            yield speaker, next(reply_lines), True
        else:
            count = generator.randint(1, 2) if speaker == 0 else generator.randint(1, 4)
            for index in range(count):
                if index > 0 and generator.random() < (replies / 2 if speaker == 0 else replies):
                    yield listener, next(reply_lines), True
                yield speaker, next(therapist_lines if speaker == 0 else client_lines), False
        if speaker != 0:
            last_client = speaker
            others = [client for client in range(1, speakers) if client != speaker]
            speaker = 0 if not others or generator.random() < 0.6 else generator.choice(others)
        else:
            speaker = generator.randrange(1, speakers) if speakers > 2 else 1


def spoken_lines(voices, folder, cache):
    """Every line each voice may say, trimmed, keyed by (speaker, text); flite runs in parallel."""
    wanted = [(0, text) for text in THERAPIST + REPLIES] if voices else []
    if len(voices) == 1:
        wanted += [(0, text) for text in CLIENT]
    wanted += [(speaker, text) for speaker in range(1, len(voices)) for text in CLIENT + REPLIES]

    def speak(index):
        speaker, text = wanted[index]
        samples = synthesize(voices[speaker], text, folder, index, cache)
        first, last = speech_bounds(samples)
        return samples[first:last]

    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        return dict(zip(wanted, pool.map(speak, range(len(wanted)))))


def make_session(arguments, generator):
    voices = arguments.voices.split(",")
    audio = array("h", [0] * int(0.5 * RATE))
    events = []  # (speaker, first sample, end sample, is_reply)
    words = []
    target = max(arguments.seconds, 1.0) * RATE
    with tempfile.TemporaryDirectory() as folder:
        lines = spoken_lines(voices, folder, arguments.cache)
    for speaker, text, reply in session_script(len(voices), generator, arguments.replies):
        if len(audio) >= target:
            break
        if events:
            same = events[-1][0] == speaker
            pause = generator.uniform(0.3, 0.8) if same else 0.0 if arguments.no_pause else generator.uniform(0.4, 1.0)
            audio.extend(array("h", bytes(2 * int(pause * RATE))))
        start = len(audio)
        audio.extend(lines[speaker, text])
        events.append((speaker, start, len(audio), reply))
        words.append(" ".join(w.strip(".,?!").lower() for w in text.split()))
    audio.extend(array("h", bytes(2 * int(0.5 * RATE))))

    speech = b"".join(audio[start:end].tobytes() for _, start, end, _ in events)
    floor = 32767 * 10 ** (arguments.noise / 20)
    rms = max(floor, audioop.rms(speech, 2) / 10 ** (arguments.snr / 20) if arguments.snr is not None else 0.0)
    noisy = audioop.add(audio.tobytes(), steady_noise(len(audio), rms, generator), 2)
    write_wav(arguments.prefix + ".wav", noisy)
    with open(arguments.prefix + ".turns.json", "w") as out:
        json.dump(merged_turns(events), out, indent=1)
    with open(arguments.prefix + ".replies.json", "w") as out:
        json.dump([{"speaker": speaker, "start": start / RATE, "end": end / RATE}
                   for speaker, start, end, reply in events if reply], out, indent=1)
    with open(arguments.prefix + ".txt", "w") as out:
        out.write("\n".join(words) + "\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("prefix")
    parser.add_argument("--dialogue", type=int, default=0)
    parser.add_argument("--seconds", type=float, default=0.0)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--noise", type=float, default=-60.0, help="noise floor in dBFS")
    parser.add_argument("--tracks", action="store_true", help="also write one track per voice")
    parser.add_argument("--session", action="store_true", help="a long session drawn from session_lines.py")
    parser.add_argument("--voices", default="rms,slt", help="the session's voices, the therapist's first")
    parser.add_argument("--replies", type=float, default=0.0, help="share of short replies between lines")
    parser.add_argument("--no-pause", action="store_true", help="no pause where the speaker changes")
    parser.add_argument("--snr", type=float, help="steady noise this many dB below the speech")
    parser.add_argument("--cache", help="a folder that keeps flite's lines for later sessions")
    arguments = parser.parse_args()
    if arguments.session:
        make_session(arguments, random.Random(arguments.seed))
        return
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
    events, words = [], []
    target = max(arguments.seconds, 0.0) * RATE
    while True:
        for speaker, text, samples in spoken:
            start = len(audio)
            audio.extend(samples)
            speakers.extend([speaker] * len(samples))
            events.append((speaker, start, len(audio), False))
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
        json.dump(merged_turns(events), out, indent=1)
    with open(arguments.prefix + ".txt", "w") as out:
        out.write("\n".join(words) + "\n")


if __name__ == "__main__":
    main()
