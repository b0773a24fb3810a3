#!/usr/bin/env python3
"""Derives the denominator of the channel-2/3 tone stack from its network.

The network, from the source (resistance Rs) to the output O:

- the input: 669.73 ohm from the source to P, which a snubber (65.881 ohm
  and 2.2876 nF in series) holds to ground; the 220.61 nF coupling capacitor
  from P to N, which 997.21 k holds at ground; 9277.0 ohm from N to the stack
  input A;
- the stack: the 560 pF treble capacitor from A to the top T of the 220 k
  treble potentiometer, whose wiper W is the stack's output and whose bottom
  B meets the 1 M bass potentiometer (a variable resistor) and the 22 k mid
  potentiometer below it (M); the 39 k slope resistor from A to the node X of
  the 22 nF bass (X-B) and mid (X-M) capacitors;
- the channel volume after the wiper: the upper leg Ru (the potentiometer's
  upper part plus the channel's series resistor) to the volume's wiper U, the
  lower leg v * 470 k to ground, and the 680 k + 48 k divider to ground whose
  48 k tap is the output.

The characteristic polynomial (the determinant of the nodal equations with
every element's denominator cleared) and the transfer numerator (the same
over the two-trees that join the source and the output apart from ground)
are expanded exactly, term by term, in the positions b, m, t, v, the upper
leg Ru and Rs; both are scaled to the stack's a0 and the denominator is
written as a C++ table. The build fails unless a0, the numerator and the
number of terms of every coefficient are the stack's, and the reference rows
are met: a1 .. a5 within ROW_TOLERANCE and the response within DB_TOLERANCE
from 20 Hz to 20 kHz.

The stack and volume values follow from the numerator; the six input values
are solved from the rows (least squares on a1 .. a5, the numerator held to
the stack's). No input network meets the rows exactly: a5 stays up to 0.22 %
and a1 .. a4 up to 0.03 % away, the responses within 0.007 dB.

Usage: generate_tonestack_denominator.py <output header> [--report]
"""

import itertools
import math
import struct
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


def value(text):
    return constant(Fraction(text))


# Potentiometer legs and the volume network.
R_BASS = variable(B, 1000000)
R_MID = variable(M, 22000)
R_TREBLE_TOP = add(constant(220000), variable(T, -220000))
R_TREBLE_BOTTOM = variable(T, 220000)
R_UPPER = variable(RU)
R_LOWER = variable(V, 470000)
R_SOURCE = variable(RS)

# (kind, node a, node b, value); "g" is ground. The source is an ideal
# voltage behind Rs at "S": ground for the characteristic polynomial.
ELEMENTS = [
    ("R", "S", "g", R_SOURCE),
    ("R", "S", "P", value("669.7260954")),
    ("R", "P", "Y", value("65.88119695")),
    ("C", "Y", "g", value("2.287632741e-9")),
    ("C", "P", "N", value("2.206148394e-7")),
    ("R", "N", "g", value("997213.0741")),
    ("R", "N", "A", value("9277.016385")),
    ("C", "A", "T", value("56e-11")),
    ("R", "T", "W", R_TREBLE_TOP),
    ("R", "W", "B", R_TREBLE_BOTTOM),
    ("R", "A", "X", value("39000.01")),
    ("C", "X", "B", value("22e-9")),
    ("C", "X", "M", value("22e-9")),
    ("R", "B", "M", R_BASS),
    ("R", "M", "g", R_MID),
    ("R", "W", "U", R_UPPER),
    ("R", "U", "g", R_LOWER),
    ("R", "U", "O", value("680000.01")),
    ("R", "O", "g", value("48000.01")),
]
SOURCE_NODE, OUTPUT_NODE = "S", "O"
NODES = sorted({n for e in ELEMENTS for n in e[1:3] if n != "g"})


def forests(size):
    """Every set of `size` elements that forms a forest over the nodes, with
    the root finder of its components."""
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
            yield chosen, lambda n: find(index[n])


def forest_term(chosen, skip=None):
    # Conductances in the forest and capacitors outside it contribute 1;
    # capacitors in it s C; resistors outside it R (denominators cleared).
    term = constant(1)
    inside = set(chosen)
    for e, (kind, _, _, element) in enumerate(ELEMENTS):
        if e == skip:
            continue
        if e in inside:
            if kind == "C":
                term = multiply(term, multiply(variable(S), element))
        elif kind == "R":
            term = multiply(term, element)
    return term


def characteristic_polynomial():
    total = defaultdict(Fraction)
    for chosen, _ in forests(len(NODES)):
        total = add(total, forest_term(chosen))
    return total


def transfer_numerator():
    """The two-trees with the source and the output on one side and ground
    on the other; the source resistor, outside every one of them, divides
    out with the source current Vs / Rs."""
    source = next(i for i, e in enumerate(ELEMENTS) if e[1:3] == (SOURCE_NODE, "g"))
    total = defaultdict(Fraction)
    for chosen, root in forests(len(NODES) - 1):
        if root(SOURCE_NODE) == root(OUTPUT_NODE) != root("g"):
            total = add(total, forest_term(chosen, skip=source))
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
        for e, v in zip(exponents, values):
            x *= Fraction(v) ** e
        total += x
    return total


def monomial(b=0, m=0, t=0, v=0, ru=0, rs=0):
    return (b, m, t, v, ru, rs)


# The stack's a0 (its Ru term sets the scale) and numerator.
A0_RU = Fraction("183262028774.784")
A0 = {monomial(ru=1): "183262028774.784", monomial(b=1): "1.83262028774784e17",
      monomial(m=1): "4.03176463304525e15", monomial(t=1): "4.03176463304525e16",
      monomial(v=1): "8.61331535241485e16", monomial(v=1, ru=1): "118314768073.974",
      monomial(b=1, v=1): "1.18314768073974e17", monomial(m=1, v=1): "2.60292489762742e15",
      monomial(t=1, v=1): "2.60292489762742e16"}
NUMERATOR = {
    2: {monomial(b=1, v=1): "28186559285492", monomial(m=1, v=1): "1224815948526.31",
        monomial(t=1, v=1): "153926600353.396"},
    3: {monomial(b=1, v=1): "4591261050.63376", monomial(m=1, v=1): "175599354.976151",
        monomial(t=1, v=1): "264161312.517338", monomial(b=1, m=1, v=1): "13642294694.1782"},
    4: {monomial(b=1, v=1): "691.317825926738", monomial(m=1, v=1): "26.4371064419423",
        monomial(t=1, v=1): "39.8087789883412", monomial(b=1, m=1, v=1): "1931618.42317919",
        monomial(b=1, t=1, v=1): "2905519.25327545"},
    5: {monomial(b=1, m=1, v=1): "0.290808170861365", monomial(b=1, t=1, v=1): "0.437896568871753"},
}
TERM_COUNTS = [9, 30, 50, 60, 62, 30]
NUMERATOR_TOLERANCE = 1e-9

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
ROW_TOLERANCE = 0.0025
DB_TOLERANCE = 0.01


def f32(x):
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


def worst_decibels(num, den, ref_num, ref_den):
    """Largest level difference of two analog responses, 20 Hz .. 20 kHz."""
    def response(b, a, s):
        return sum(c * s**k for k, c in enumerate(b)) / sum(c * s**k for k, c in enumerate(a))

    worst = (0.0, 0.0)
    for i in range(701):
        f = 20.0 * 1000.0 ** (i / 700)
        s = 2j * math.pi * f
        d = abs(20.0 * math.log10(abs(response(num, den, s) / response(ref_num, ref_den, s))))
        worst = max(worst, (d, f))
    return worst


def main():
    output = sys.argv[1]
    report = "--report" in sys.argv[2:]
    a = by_power(characteristic_polynomial())
    n = by_power(transfer_numerator())
    scale = A0_RU / a[0][monomial(ru=1)]
    a = {k: {mono: c * scale for mono, c in terms.items()} for k, terms in a.items()}
    n = {k: {mono: c * scale for mono, c in terms.items()} for k, terms in n.items()}
    problems = []

    counts = [len(a.get(k, {})) for k in range(6)]
    if counts != TERM_COUNTS or max(a) != 5:
        problems.append("term counts %s, expected %s" % (counts, TERM_COUNTS))
    for mono, c in A0.items():
        if relative(a[0].get(mono, Fraction(0)), Fraction(c)) > 1e-12:
            problems.append("a0 term %s: %s, expected %s" % (mono, float(a[0].get(mono, 0)), c))
    if sorted(n) != sorted(NUMERATOR):
        problems.append("numerator powers %s, expected %s" % (sorted(n), sorted(NUMERATOR)))
    for k, terms in NUMERATOR.items():
        if set(n.get(k, {})) != set(terms):
            problems.append("numerator b%d terms %s" % (k, sorted(n.get(k, {}))))
            continue
        for mono, c in terms.items():
            if relative(n[k][mono], Fraction(c)) > NUMERATOR_TOLERANCE:
                problems.append("numerator b%d term %s: %.15g, expected %s" % (k, mono, float(n[k][mono]), c))

    for series, raw, expected in ROWS:
        b, m, t, v = positions(raw)
        ru = (1 - v) * 470000 + series
        values = (b, m, t, v, ru, SOURCE_RESISTANCE)
        den = [float(evaluate(a.get(k, {}), values)) for k in range(6)]
        for k in range(1, 6):
            if relative(den[k], float(expected[k])) > ROW_TOLERANCE:
                problems.append("row (%d, %g) a%d: %.10g, expected %s" % (series, raw, k, den[k], expected[k]))
        num = [float(evaluate(n.get(k, {}), values)) for k in range(6)]
        row_num = [float(evaluate({mono: Fraction(c) for mono, c in NUMERATOR.get(k, {}).items()}, values))
                   for k in range(6)]
        worst, frequency = worst_decibels(num, den, row_num, [float(x) for x in expected])
        if worst > DB_TOLERANCE:
            problems.append("row (%d, %g): %.4f dB from the row at %.0f Hz" % (series, raw, worst, frequency))
        if report:
            gaps = " ".join("%+.4f%%" % (100 * (den[k] / float(expected[k]) - 1)) for k in range(1, 6))
            print("row (%d, %g): a1..a5 %s; %.4f dB at %.0f Hz" % (series, raw, gaps, worst, frequency))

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
