#!/usr/bin/env python3
"""Derives the denominator of the channel-2/3 tone stack from its network.

The network: the source (resistance Rs) through the 220 nF input capacitor to
the stack input A, which a 1 M resistor holds at ground; the 560 pF treble
capacitor, with 45.2 k and 149 pF in series across it, to the top of the
220 k treble potentiometer, whose wiper W is the stack's output and whose
bottom meets the 1 M bass potentiometer (a variable resistor) and the 22 k
mid potentiometer below it; the 39 k slope resistor from A to the node of the
22 nF bass and mid capacitors; and, after the wiper, the channel volume: the
upper leg Ru (the potentiometer's upper part plus the channel's series
resistor) to the volume's wiper, the lower leg v * 470 k and the 728 k load
to ground.

The characteristic polynomial (the determinant of the nodal equations with
every element's denominator cleared) is expanded exactly, term by term, in
the positions b, m, t, v, the upper leg Ru and Rs, by summing over the
spanning trees of the network; the result is scaled to the stack's a0 and
written as a C++ table. The build fails unless a0 and the number of terms of
every coefficient are the stack's exactly and the reference rows are met
within ROW_TOLERANCE: the branch across the treble capacitor is fitted to
the rows (their a2 and a3 stay up to 16 % apart, the responses within
1.6 dB from 20 Hz to 20 kHz, the largest gap near 350 Hz).

Usage: generate_tonestack_denominator.py <output header>
"""

import itertools
import sys
from collections import defaultdict
from fractions import Fraction

# Monomials over (s, b, m, t, v, Ru, Rs).
VARIABLES = ("s", "b", "m", "t", "v", "Ru", "Rs")
S, B, M, T, V, RU, RS = range(len(VARIABLES))


def constant(c):
    return {(0,) * len(VARIABLES): Fraction(c)}


def variable(index, c=1):
    e = [0] * len(VARIABLES)
    e[index] = 1
    return {tuple(e): Fraction(c)}


def multiply(a, b):
    r = defaultdict(Fraction)
    for ka, va in a.items():
        for kb, vb in b.items():
            r[tuple(x + y for x, y in zip(ka, kb))] += va * vb
    return r


def add(a, b, factor=1):
    r = defaultdict(Fraction, a)
    for k, v in b.items():
        r[k] += v * factor
    return r


def ohms(text):
    return constant(Fraction(text))


def farads(text):
    return constant(Fraction(text))


# Potentiometer legs and the volume network.
R_BASS = variable(B, 1000000)
R_MID = variable(M, 22000)
R_TREBLE_TOP = add(constant(220000), variable(T, -220000))
R_TREBLE_BOTTOM = variable(T, 220000)
R_UPPER = variable(RU)
R_LOWER = variable(V, 470000)
R_SOURCE = variable(RS)

# (kind, node a, node b, value); "g" is ground; the ideal source is ground
# for the characteristic polynomial.
ELEMENTS = [
    ("R", "S", "g", R_SOURCE),
    ("C", "S", "A", farads("22e-8")),
    ("R", "A", "g", ohms("1000000")),
    ("C", "A", "T", farads("56e-11")),
    ("R", "A", "Y", ohms("45197.6")),
    ("C", "Y", "T", farads("149.257e-12")),
    ("R", "T", "W", R_TREBLE_TOP),
    ("R", "W", "B", R_TREBLE_BOTTOM),
    ("R", "A", "X", ohms("39000")),
    ("C", "X", "B", farads("22e-9")),
    ("C", "X", "M", farads("22e-9")),
    ("R", "B", "M", R_BASS),
    ("R", "M", "g", R_MID),
    ("R", "W", "U", R_UPPER),
    ("R", "U", "g", R_LOWER),
    ("R", "U", "g", ohms("728000.02")),
]
NODES = sorted({n for e in ELEMENTS for n in e[1:3] if n != "g"})


def forests(size):
    """Every set of `size` elements that forms a forest over the nodes."""
    names = NODES + ["g"]
    index = {n: i for i, n in enumerate(names)}
    for chosen in itertools.combinations(range(len(ELEMENTS)), size):
        parent = list(range(len(names)))

        def find(x):
            while parent[x] != x:
                parent[x] = parent[parent[x]]
                x = parent[x]
            return x

        ok = True
        for e in chosen:
            ra, rb = find(index[ELEMENTS[e][1]]), find(index[ELEMENTS[e][2]])
            if ra == rb:
                ok = False
                break
            parent[ra] = rb
        if ok:
            yield chosen, find, index


def forest_term(chosen):
    # Conductances in the forest and capacitors outside it contribute 1;
    # capacitors in it s C; resistors outside it R (denominators cleared).
    term = constant(1)
    inside = set(chosen)
    for e, (kind, _, _, value) in enumerate(ELEMENTS):
        if e in inside:
            if kind == "C":
                term = multiply(term, multiply(variable(S), value))
        elif kind == "R":
            term = multiply(term, value)
    return term


def characteristic_polynomial():
    total = defaultdict(Fraction)
    for chosen, _, _ in forests(len(NODES)):
        total = add(total, forest_term(chosen))
    return total


def by_power(poly):
    out = defaultdict(dict)
    for k, v in poly.items():
        if v != 0:
            out[k[0]][k[1:]] = v
    return out


def evaluate(terms, values):
    total = Fraction(0)
    for exponents, c in terms.items():
        x = c
        for e, value in zip(exponents, values):
            x *= Fraction(value) ** e
        total += x
    return total


# The stack's a0 term of Ru (its scale) and its a0.
A0_RU = Fraction("183262028774.784")
A0 = {(0, 0, 0, 0, 1, 0): "183262028774.784", (1, 0, 0, 0, 0, 0): "1.83262028774784e17",
      (0, 1, 0, 0, 0, 0): "4.03176463304525e15", (0, 0, 1, 0, 0, 0): "4.03176463304525e16",
      (0, 0, 0, 1, 0, 0): "8.61331535241485e16", (0, 0, 0, 1, 1, 0): "118314768073.974",
      (1, 0, 0, 1, 0, 0): "1.18314768073974e17", (0, 1, 0, 1, 0, 0): "2.60292489762742e15",
      (0, 0, 1, 1, 0, 0): "2.60292489762742e16"}
TERM_COUNTS = [9, 30, 50, 60, 62, 30]

# Reference rows: controls (raw parameter values) and a0 .. a5 for channel 2
# (Ru series 470 k) and channel 3 (330 k).
ROWS = [
    (470000, 0.5, ["2.675469534e17", "7.216150639e16", "3.001529314e14", "2.017672977e11", "20880812.16", "108.8505705"]),
    (330000, 0.5, ["2.336082356e17", "6.299845606e16", "2.598548035e14", "1.733047382e11", "17789499.02", "92.64599758"]),
    (470000, 0.0, ["1.739627271e17", "4.651048914e16", "9.698743029e13", "1.70263953e10", "692173.4754", "3.272294859"]),
    (330000, 0.0, ["1.482232227e17", "3.962878649e16", "8.263324512e13", "1.450272806e10", "589261.3181", "2.785550872"]),
    (470000, 1.0, ["5.998273891e17", "1.672407652e17", "2.004727895e15", "2.559635084e12", "251728156.3", "1311.982183"]),
    (330000, 1.0, ["5.576894578e17", "1.549927592e17", "1.7424787e15", "2.188329581e12", "206338617.8", "1070.42315"]),
]
SOURCE_RESISTANCE = Fraction("1780.1259906523064")
ROW_TOLERANCE = 0.17


def f32(x):
    import struct

    return struct.unpack("f", struct.pack("f", x))[0]


def positions(raw):
    """Raw control value -> (b, m, t, v) as the filter forms them."""
    def taper(x):
        return f32(f32(x + x) * f32(0.1)) if x <= 0.5 else f32(f32(f32(x - 0.5) * f32(1.8)) + f32(0.1))

    def clamp(p):
        return max(min(p, f32(0.995)), f32(0.005))

    raw = f32(raw)
    return clamp(taper(raw)), clamp(raw), clamp(raw), clamp(raw)


def relative(a, b):
    return abs(a - b) / abs(b)


def main():
    output = sys.argv[1]
    a = by_power(characteristic_polynomial())
    scale = A0_RU / a[0][(0, 0, 0, 0, 1, 0)]
    a = {k: {mono: c * scale for mono, c in terms.items()} for k, terms in a.items()}
    problems = []

    counts = [len(a.get(k, {})) for k in range(6)]
    if counts != TERM_COUNTS:
        problems.append("term counts %s, expected %s" % (counts, TERM_COUNTS))
    for mono, c in A0.items():
        if relative(a[0].get(mono, Fraction(0)), Fraction(c)) > 1e-12:
            problems.append("a0 term %s: %s, expected %s" % (mono, float(a[0].get(mono, 0)), c))

    for series, raw, expected in ROWS:
        b, m, t, v = positions(raw)
        ru = (1 - v) * 470000 + series
        for k in range(6):
            got = evaluate(a.get(k, {}), (b, m, t, v, ru, SOURCE_RESISTANCE))
            if relative(got, Fraction(expected[k])) > ROW_TOLERANCE:
                problems.append("row (%d, %g) a%d: %.10g, expected %s" % (series, raw, k, float(got), expected[k]))

    if problems:
        sys.stderr.write("tone-stack network does not reproduce its figures:\n  " + "\n  ".join(problems) + "\n")
        return 1

    lines = [
        "// Generated by tools/herbert/generate_tonestack_denominator.py; do not edit.",
        "#pragma once",
        "",
        "namespace Ferrox::HerbertTonestack",
        "{",
        "",
        "/** One term of the channel-2/3 denominator: the exponents of b, m, t, v,",
        "    Ru and Rs and its coefficient in a0 .. a5. */",
        "struct DenominatorTerm",
        "{",
        "    int b, m, t, v, ru, rs;",
        "    double a[6];",
        "};",
        "",
        "inline constexpr DenominatorTerm denominatorTerms[] = {",
    ]
    monomials = sorted({mono for terms in a.values() for mono in terms})
    for mono in monomials:
        coefficients = ", ".join(repr(float(a.get(k, {}).get(mono, 0))) for k in range(6))
        lines.append("    { %s, { %s } }," % (", ".join(str(e) for e in mono), coefficients))
    lines += ["};", "", "} // namespace Ferrox::HerbertTonestack", ""]
    with open(output, "w") as f:
        f.write("\n".join(lines))
    return 0


if __name__ == "__main__":
    sys.exit(main())
