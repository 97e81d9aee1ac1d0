#!/usr/bin/python3
"""Lists the outputs that moved between two builds, with their distance in ulps, and for the
zeros of "FULL" the distance of both values to the zero computed to 60 digits.

Reads, one a line, what scripts/compare_bits.sh finds: an output's key (mode, set, n,
"Boundary", "Symmetry", alfa=%a, beta=%a, method, point), the index in its array, the value
before and the value after (%a; for the index "answer", the status and the message, spaces as
"_"). Prints one
line a moved value and then a summary a mode and method.

The truth: the node x_i on [0, 1] is the i-th zero of the Jacobi polynomial for the weight
x^beta (1 - x)^alfa, that is (1 + t_i) / 2 for the zero t_i of the classical P_n^(alfa, beta)(t)
on [-1, 1]; under "Symmetry" (shape factor a = 1, 2, 3) x_i = sqrt(u_i), u_i that zero for the
exponent beta + (a - 2) / 2. P_n and P_n' come from the classical three-term recurrence (DLMF
18.9.1-2) and the derivative identity d/dt P_n^(a, b) = (n + a + b + 1) / 2 P_(n-1)^(a+1, b+1)
(DLMF 18.9.15), in 90-digit arithmetic; Newton's iteration starts from the value before, which
lies within a few ulps of the zero, and stops when the step is below 1e-70 of the zero. The
zeros' table makers tests/data/make_jacobi_zeros.py and make_small_zeros.py isolate each zero
by Sturm counts first; here the start is already that close, and a Newton iterate that leaves
the neighbourhood of the start (1e-8 relative) is reported as such instead of being used.

Usage: zeros_truth.py [--limit K] < moved.txt   (K: moves printed a mode and method, default 12)
Needs Debian's python3-mpmath; run with /usr/bin/python3.
"""
import math
import struct
import sys
from collections import defaultdict

import mpmath as mp

mp.mp.dps = 90
SHAPES = {"NONE": 0, "PLANAR": 1, "CYLINDRICAL": 2, "SPHERICAL": 3}
LEADING_ZERO = {"LOWER", "UPPER", "BOTH"}
TRAILING_ONE = {"BOTH", "RIGHT"}


def value(text):
    try:
        return float.fromhex(text)
    except ValueError:
        return float(text)


def ordered(x):
    """The double's place in the order of all doubles (-0 and +0 at the same place)."""
    bits = struct.unpack("<q", struct.pack("<d", x))[0]
    return bits if bits >= 0 else -(bits & 0x7FFFFFFFFFFFFFFF)


def ulps(a, b):
    if math.isnan(a) or math.isnan(b):
        return 0 if math.isnan(a) and math.isnan(b) else math.inf
    return abs(ordered(a) - ordered(b))


def jacobi_and_derivative(n, a, b, t):
    """P_n^(a, b)(t) and its derivative, by the recurrence in t."""

    def p(n, a, b):
        p0, p1 = mp.mpf(1), (a - b) / 2 + (a + b + 2) * t / 2
        if n == 0:
            return p0
        for k in range(2, n + 1):
            c = 2 * k + a + b
            a1 = 2 * k * (k + a + b) * (c - 2)
            a2 = (c - 1) * (a * a - b * b)
            a3 = (c - 2) * (c - 1) * c
            a4 = 2 * (k + a - 1) * (k + b - 1) * c
            p0, p1 = p1, ((a2 + a3 * t) * p1 - a4 * p0) / a1
        return p1

    derivative = (n + a + b + 1) / 2 * p(n - 1, a + 1, b + 1) if n > 0 else mp.mpf(0)
    return p(n, a, b), derivative


def zero_near(n, alfa, beta, u0):
    """The zero in u of the Jacobi polynomial on [0, 1] next to u0, or None."""
    t = 2 * mp.mpf(u0) - 1
    for _ in range(200):
        p, dp = jacobi_and_derivative(n, alfa, beta, t)
        if dp == 0:
            return None
        step = p / dp
        t -= step
        if abs(step) <= mp.mpf(10) ** -70 * (1 + abs(t)):
            break
    u = (1 + t) / 2
    return u if abs(u - u0) <= mp.mpf(10) ** -8 * abs(mp.mpf(u0)) else None


def truth(key, index, before):
    """The node the roots output holds at index, to 60 digits and more, or None."""
    n = int(key[2].split("=")[1])
    boundary, shape = key[3], SHAPES[key[4]]
    alfa = mp.mpf(value(key[5].split("=")[1]))
    beta = mp.mpf(value(key[6].split("=")[1]))
    lead = 1 if boundary in LEADING_ZERO else 0
    if index < lead:
        return mp.mpf(0)
    if index >= lead + n and boundary in TRAILING_ONE:
        return mp.mpf(1)
    if shape == 0:
        return zero_near(n, alfa, beta, before)
    u = zero_near(n, alfa, beta + mp.mpf(shape - 2) / 2, before * before)
    return None if u is None else mp.sqrt(u)


def ulps_to(x, exact):
    """The distance of the double x to the exact value, in ulps of the double nearest it."""
    unit = math.ulp(float(exact)) if exact != 0 else math.ulp(0.0)
    return float(abs(mp.mpf(x) - exact) / unit)


def describe(key, index):
    where = f"{key[0]} set {key[1]} ({' '.join(key[2:7])}) {key[7]}"
    if key[8] != "-":
        where += " at the middle node" if key[8] == "node" else f" at x={value(key[8]):.17g}"
    return f"{where}[{index}]"


def summarise(mode, method, lines, limit):
    """Prints the largest moves first, then the count, the largest distance and for the zeros
    of "FULL" the distances to the truth over all moved zeros (at most 3000 of them)."""
    moves, answers = [], []
    for key, index, before, after in lines:
        try:
            b, a = value(before), value(after)
        except ValueError:
            answers.append(f"{describe(key, index)}: {before} -> {after}")
            continue
        moves.append((ulps(b, a), key, index, b, a, before, after))
    moves.sort(key=lambda m: -m[0])
    judged = []
    for rank, (distance, key, index, b, a, before, after) in enumerate(moves):
        text = f"{describe(key, index)}: {b!r} -> {a!r} ({before} -> {after}), {distance} ulps"
        if mode == "FULL" and method == "roots" and len(judged) < 3000:
            exact = truth(key, int(index), b)
            if exact is None:
                text += "; no zero found next to the value before"
            else:
                judged.append((ulps_to(b, exact), ulps_to(a, exact)))
                text += f"; to the truth {judged[-1][0]:.3f} ulps before, {judged[-1][1]:.3f} after"
        if rank < limit:
            print("  " + text)
    for text in answers[:limit]:
        print("  " + text)
    largest = moves[0][0] if moves else 0
    print(f"{mode} {method}: {len(moves)} values moved, at most {largest} ulps; "
          f"{len(answers)} answers changed")
    if judged:
        closer = sum(1 for b, a in judged if a < b)
        farther = sum(1 for b, a in judged if a > b)
        print(f"{mode} {method}: to the truth at most {max(b for b, _ in judged):.3f} ulps before, "
              f"{max(a for _, a in judged):.3f} after; {closer} zeros closer after, {farther} farther "
              f"({len(judged)} judged)")


def main():
    limit = int(sys.argv[2]) if len(sys.argv) > 2 and sys.argv[1] == "--limit" else 12
    moved = defaultdict(list)
    for line in sys.stdin:
        fields = line.split()
        if len(fields) < 12:
            continue
        key, index, before, after = fields[:9], fields[9], fields[10], " ".join(fields[11:])
        moved[(key[0], key[7])].append((key, index, before, after))
    for (mode, method), lines in moved.items():
        summarise(mode, method, lines, limit)


if __name__ == "__main__":
    main()
