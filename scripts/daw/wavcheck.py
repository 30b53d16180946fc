#!/usr/bin/env python3
"""Checks the float WAV files the Ardour sessions export (Python standard library only).

  wavcheck.py impulse <file.wav>        impulse at 0.5 s: clean, wet-only, decaying tail; prints T60
  wavcheck.py bursts  <file.wav>        five noise bursts at 0.5 s + k: clean, tail in every gap;
                                        prints the last tail's T60
  wavcheck.py automix <file.wav>        bursts with the reverb off until 2 s and on after 2.2 s
  wavcheck.py longer  <a.wav> <b.wav>   b's T60 is at least twice a's
  wavcheck.py same    <a.wav> <b.wav> [dBFS [skip-from skip-to]]
                                        a and b differ by at most dBFS (default -120),
                                        leaving out [skip-from, skip-to) seconds
Each check prints its figures and a PASS or FAIL line; the exit status is 1 on FAIL.
"""
import array
import math
import struct
import sys

IMPULSE_AT = 0.5
BURSTS = [(0.5 + k, 0.75 + k) for k in range(5)]
GAPS = [(0.8 + k, 1.45 + k) for k in range(4)]


def read_wav(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise SystemExit(f"{path}: not a RIFF/WAVE file")
    pos, fmt, body = 12, None, None
    while pos + 8 <= len(data):
        cid, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        chunk = data[pos + 8:pos + 8 + size]
        if cid == b"fmt ":
            tag, ch, rate, _, _, bits = struct.unpack("<HHIIHH", chunk[:16])
            if tag == 0xFFFE:
                tag = struct.unpack("<H", chunk[24:26])[0]
            fmt = (tag, ch, rate, bits)
        elif cid == b"data":
            body = chunk
        pos += 8 + size + (size & 1)
    if fmt is None or body is None:
        raise SystemExit(f"{path}: no fmt or data chunk")
    tag, ch, rate, bits = fmt
    if (tag, bits) != (3, 32):
        raise SystemExit(f"{path}: expected 32-bit float, found format {tag} / {bits} bit")
    samples = array.array("f")
    samples.frombytes(body[: len(body) // 4 * 4])
    if sys.byteorder != "little":
        samples.byteswap()
    return rate, [samples[c::ch] for c in range(ch)]


def db(x):
    return 20 * math.log10(x) if x > 0 else -math.inf


def level(chans, rate, t0, t1):
    """RMS over [t0, t1) seconds, power-averaged over the channels, in dBFS."""
    a, b = int(t0 * rate), int(t1 * rate)
    power = sum(sum(v * v for v in c[a:b]) for c in chans) / (len(chans) * max(b - a, 1))
    return db(math.sqrt(power))


def clean(chans):
    """Problems a host must never see: NaN/Inf, samples at or over full scale."""
    bad = sum(1 for c in chans for v in c if v != v or abs(v) == math.inf)
    over = sum(1 for c in chans for v in c if abs(v) >= 1.0)
    peak = max((abs(v) for c in chans for v in c if v == v and abs(v) != math.inf), default=0.0)
    problems = []
    if bad:
        problems.append(f"{bad} NaN/Inf samples")
    if over:
        problems.append(f"{over} samples at or above 0 dBFS")
    return db(peak), problems


def t60(chans, rate, start):
    """Schroeder integration from 50 ms after start; T60 from the -5..-35 dB slope."""
    s = int(start * rate)
    n = min(len(c) for c in chans)
    energy = [sum(c[i] * c[i] for c in chans) for i in range(s, n)]
    acc, edc = 0.0, [0.0] * len(energy)
    for i in range(len(energy) - 1, -1, -1):
        acc += energy[i]
        edc[i] = acc
    if acc <= 0:
        return None
    d = [10 * math.log10(v / acc) if v > 0 else -400.0 for v in edc]
    a = next((i for i, v in enumerate(d) if v <= -5), None)
    b = next((i for i, v in enumerate(d) if v <= -35), None)
    return None if a is None or b is None or b <= a else 2.0 * (b - a) / rate


def report(name, figures, problems):
    for k, v in figures.items():
        print(f"  {k:28s} {v:9.2f}" if isinstance(v, float) else f"  {k:28s} {v}")
    for p in problems:
        print("  problem: " + p)
    print(("FAIL " if problems else "PASS ") + name)
    return 1 if problems else 0


def check_impulse(path):
    rate, chans = read_wav(path)
    end = min(len(c) for c in chans) / rate
    peak, problems = clean(chans)
    f = {"peak dBFS": peak,
         "before impulse dBFS": level(chans, rate, 0, IMPULSE_AT - 0.01),
         "0.05-0.2 s after dBFS": level(chans, rate, IMPULSE_AT + 0.05, IMPULSE_AT + 0.2),
         "last 0.25 s dBFS": level(chans, rate, end - 0.25, end)}
    rt = t60(chans, rate, IMPULSE_AT + 0.05)
    f["T60 s"] = rt if rt is not None else "n/a"
    if f["before impulse dBFS"] > -120:
        problems.append("output before the impulse")
    if peak > -12:
        problems.append("peak above -12 dBFS: the dry impulse (-6 dBFS) is still in a wet-only render")
    if f["0.05-0.2 s after dBFS"] < -80:
        problems.append("no reverb tail after the impulse")
    if f["last 0.25 s dBFS"] > f["0.05-0.2 s after dBFS"] - 40:
        problems.append("the tail does not decay by 40 dB")
    return report("impulse " + path, f, problems)


def check_bursts(path, automix=False):
    rate, chans = read_wav(path)
    end = min(len(c) for c in chans) / rate
    peak, problems = clean(chans)
    f = {"peak dBFS": peak}
    for k, (a, b) in enumerate(BURSTS):
        f[f"burst {k} dBFS"] = level(chans, rate, a, b)
    for k, (a, b) in enumerate(GAPS):
        f[f"gap {k} dBFS"] = level(chans, rate, a, b)
    f["last 0.2 s dBFS"] = level(chans, rate, end - 0.2, end)
    rt = t60(chans, rate, BURSTS[-1][1] + 0.05)
    f["last tail T60 s"] = rt if rt is not None else "n/a"
    if any(not (-60 < f[f"burst {k} dBFS"] < -3) for k in range(5)):
        problems.append("a burst's level is outside -60..-3 dBFS")
    if automix:
        if f["gap 0 dBFS"] > -100:
            problems.append("gap 0 is not silent although the reverb is automated off there")
        if f["gap 3 dBFS"] < -90:
            problems.append("gap 3 has no tail although the reverb is automated on there")
    else:
        if any(f[f"gap {k} dBFS"] < -90 for k in range(4)):
            problems.append("a gap between bursts has no reverb tail")
        if f["last 0.2 s dBFS"] > f["gap 3 dBFS"] - 10:
            problems.append("the last tail does not decay")
    return report(("automix " if automix else "bursts ") + path, f, problems)


def check_longer(a, b):
    ra, ca = read_wav(a)
    rb, cb = read_wav(b)
    ta, tb = t60(ca, ra, IMPULSE_AT + 0.05), t60(cb, rb, IMPULSE_AT + 0.05)
    problems = [] if ta and tb and tb >= 2 * ta else ["the second T60 is not at least twice the first"]
    return report(f"longer {b} than {a}", {"T60 a s": ta or "n/a", "T60 b s": tb or "n/a"}, problems)


def check_same(a, b, limit, skip=None):
    ra, ca = read_wav(a)
    rb, cb = read_wav(b)
    if ra != rb or len(ca) != len(cb) or len(ca[0]) != len(cb[0]):
        return report(f"same {a} {b}", {}, ["formats or lengths differ"])
    lo, hi = (int(skip[0] * ra), int(skip[1] * ra)) if skip else (0, 0)
    worst, where, first = 0.0, 0, None
    for x, y in zip(ca, cb):
        for i, (u, v) in enumerate(zip(x, y)):
            if lo <= i < hi:
                continue
            d = abs(u - v)
            if d > worst:
                worst, where = d, i
            if d > 0 and (first is None or i < first):
                first = i
    f = {"max difference dBFS": db(worst), "at s": where / ra,
         "first difference at s": first / ra if first is not None else "none"}
    if skip:
        f["left out s"] = f"{skip[0]:g}..{skip[1]:g}"
    problems = [] if db(worst) <= limit else [f"differ by more than {limit} dBFS"]
    return report(f"same {a} {b}", f, problems)


def main(argv):
    if len(argv) < 3:
        raise SystemExit(__doc__)
    cmd = argv[1]
    if cmd == "impulse":
        return check_impulse(argv[2])
    if cmd == "bursts":
        return check_bursts(argv[2])
    if cmd == "automix":
        return check_bursts(argv[2], automix=True)
    if cmd == "longer":
        return check_longer(argv[2], argv[3])
    if cmd == "same":
        skip = (float(argv[5]), float(argv[6])) if len(argv) > 6 else None
        return check_same(argv[2], argv[3], float(argv[4]) if len(argv) > 4 else -120.0, skip)
    raise SystemExit(__doc__)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
