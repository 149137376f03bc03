"""Reading tessola's particle files: the three files of one saved state, and a snapshot series.

A saved state is a triple of plain-text files, one line per particle in each:

    position file  (f_xv.txt)     first line: particle count, 2, time;
                                  then per particle: index, x(1..dim), vx(1..dim)
    state file     (f_state.txt)  per particle: index, mass, rho, p, u
    property file  (f_other.txt)  per particle: index, itype, hsml

The initial state (ini_xv.txt, ...) has the same layout with the time 0. Reals are written in
14 characters, 0.25000000E+00 and -.12500000E-02, and a three-digit exponent takes the place of
the letter E: 0.10000000-100 is 1e-101. numpy's readers do not take that form; this reader
takes every form tessola writes (and the words NaN, Infinity, -Infinity). Values are separated
by blanks (or commas). The dimension (1, 2 or 3) follows from the number of values on the first
particle line of the position file.

A snapshot series is a set of triples in one data directory, named by the step:
snap000100_xv.txt, snap000100_state.txt, snap000100_other.txt (the step zero-padded to at
least six digits). find_series orders them by step.

Faults in a file raise ParticleFileError with a message that names the file and the line.
"""

import glob
import os
import re
from dataclasses import dataclass, field
from typing import Optional

import numpy as np


class ParticleFileError(Exception):
    pass


# Mantissa, then an exponent after E or D, or a signed exponent in place of the letter.
_REAL = re.compile(r"([+-]?(?:\d+\.?\d*|\.\d+))(?:[eEdD]([+-]?\d+)|([+-]\d+))?")
_WORDS = {"nan": float("nan"), "infinity": float("inf"), "inf": float("inf")}
_SEPARATORS = re.compile(r"[ \t,\r]+")
_SNAPSHOT = re.compile(r"snap(\d+)_xv\.txt")


def parse_real(text: str) -> Optional[float]:
    """The value of one real in any form of the particle files; None when it is not one."""
    word = (text[1:] if text.startswith(("+", "-")) else text).lower()
    if word in _WORDS:
        return -_WORDS[word] if text.startswith("-") else _WORDS[word]
    match = _REAL.fullmatch(text)
    if not match:
        return None
    mantissa, exponent, bare_exponent = match.groups()
    exponent = exponent if exponent is not None else bare_exponent
    return float(mantissa if exponent is None else f"{mantissa}e{exponent}")


@dataclass
class Triple:
    """The paths of the three files of one saved state."""
    xv: str
    state: str
    other: str

    @property
    def name(self) -> str:
        """The name of the triple: f_xv.txt -> f, snap000100_xv.txt -> snap000100."""
        base = os.path.basename(self.xv)
        for end in ("_xv.txt", "xv.txt"):
            if base.endswith(end) and len(base) > len(end):
                return base[: -len(end)]
        return os.path.splitext(base)[0]


def triple_named_by(xv_path: str) -> Triple:
    """The triple of a position file whose name ends in xv.txt: ini_xv.txt -> ini_state.txt,
    ini_other.txt."""
    directory, base = os.path.split(xv_path)
    if not base.endswith("xv.txt"):
        raise ParticleFileError(f"{xv_path}: the name of a position file ends in xv.txt")
    prefix = base[: -len("xv.txt")]
    return Triple(xv_path, os.path.join(directory, prefix + "state.txt"), os.path.join(directory, prefix + "other.txt"))


def result_files_in(directory: str) -> Triple:
    """The result triple f_xv.txt, f_state.txt, f_other.txt of a data directory."""
    return triple_named_by(os.path.join(directory, "f_xv.txt"))


def find_series(directory: str) -> list:
    """The snapshots of a data directory as (step, Triple), in increasing step."""
    series = {}
    for path in glob.glob(os.path.join(glob.escape(directory), "snap*_xv.txt")):
        match = _SNAPSHOT.fullmatch(os.path.basename(path))
        if not match:
            continue
        step = int(match.group(1))
        if step in series:
            raise ParticleFileError(f"{path}: a second snapshot of step {step} (beside {series[step].xv})")
        series[step] = triple_named_by(path)
    return sorted(series.items())


@dataclass
class State:
    """One saved particle state; particle k of the files is element k - 1."""
    time: float
    dim: int
    position: np.ndarray          # (n, dim)
    velocity: np.ndarray          # (n, dim)
    mass: np.ndarray
    density: np.ndarray
    pressure: np.ndarray
    internal_energy: np.ndarray   # specific internal energy u
    type: np.ndarray              # itype: > 0 real particle (1 gas, 2 water)
    smoothing_length: np.ndarray
    paths: Optional[Triple] = field(default=None, compare=False)

    @property
    def count(self) -> int:
        return len(self.mass)


class _File:
    def __init__(self, path):
        self.path = path
        try:
            with open(path, encoding="ascii", errors="replace", newline="") as f:
                self.lines = f.read().split("\n")
        except OSError as e:
            raise ParticleFileError(f"{path}: cannot read the file ({e.strerror})")
        if self.lines and self.lines[-1] == "":
            self.lines.pop()

    def fail(self, number, what):
        raise ParticleFileError(f"{self.path}:{number}: {what}")

    def values(self, number):
        return [v for v in _SEPARATORS.split(self.lines[number - 1]) if v]

    def real(self, number, text, name):
        value = parse_real(text)
        if value is None:
            self.fail(number, f"{name} is not a number: \"{text}\"")
        return value

    def integer(self, number, text, name):
        if not re.fullmatch(r"[+-]?\d+", text):
            self.fail(number, f"{name} is not an integer: \"{text}\"")
        return int(text)

    def particle(self, number, k, expected, layout):
        """The values of the line of particle k, checked for their number and the index."""
        if number > len(self.lines):
            self.fail(number, f"the file ends before particle {k} (a line of {layout} expected)")
        values = self.values(number)
        if len(values) != expected:
            self.fail(number, f"{len(values)} values where {expected} are expected ({layout})")
        index = self.integer(number, values[0], "the particle index")
        if index != k:
            self.fail(number, f"particle index {index} where {k} is expected")
        return values

    def no_more_particles(self, after, count):
        for number in range(after + 1, len(self.lines) + 1):
            if self.values(number):
                self.fail(number, f"more particle lines than the {count} particles of the count line")


def read_state(paths: Triple) -> State:
    """Reads the three files of a saved state."""
    xv, state, other = _File(paths.xv), _File(paths.state), _File(paths.other)
    if not xv.lines:
        xv.fail(1, "the file is empty (the count line \"count 2 time\" expected)")
    head = xv.values(1)
    if len(head) < 3:
        xv.fail(1, f"{len(head)} values where the count line \"count 2 time\" has 3")
    count = xv.integer(1, head[0], "the particle count")
    if count < 0:
        xv.fail(1, f"the particle count {count} is negative")
    time = xv.real(1, head[2], "the time")
    if not (np.isfinite(time) and time >= 0.0):
        xv.fail(1, f"the time \"{head[2]}\" is not a time >= 0")

    dim = 0
    if count > 0:
        if len(xv.lines) < 2:
            xv.fail(2, "the file ends before particle 1")
        n_values = len(xv.values(2))
        if n_values not in (3, 5, 7):
            xv.fail(2, f"{n_values} values: a position line holds the index, dim positions and dim velocities "
                       "(3, 5 or 7 values)")
        dim = (n_values - 1) // 2
    xv_layout = f"index, {dim} positions, {dim} velocities"

    position = np.empty((count, dim))
    velocity = np.empty((count, dim))
    columns = np.empty((count, 4))  # mass, rho, p, u
    itype = np.empty(count, dtype=np.int32)
    hsml = np.empty(count)
    state_names = ("the mass", "the density", "the pressure", "the internal energy")
    for k in range(1, count + 1):
        a = xv.particle(k + 1, k, 1 + 2 * dim, xv_layout)
        for d in range(dim):
            position[k - 1, d] = xv.real(k + 1, a[1 + d], "a position")
            velocity[k - 1, d] = xv.real(k + 1, a[1 + dim + d], "a velocity")
        b = state.particle(k, k, 5, "index, mass, rho, p, u")
        for c in range(4):
            columns[k - 1, c] = state.real(k, b[1 + c], state_names[c])
        c = other.particle(k, k, 3, "index, itype, hsml")
        t = other.integer(k, c[1], "itype")
        if not -2**31 <= t < 2**31:
            other.fail(k, f"itype {t} is out of range")
        itype[k - 1] = t
        hsml[k - 1] = other.real(k, c[2], "hsml")
    xv.no_more_particles(count + 1, count)
    state.no_more_particles(count, count)
    other.no_more_particles(count, count)
    return State(time, dim, position, velocity, columns[:, 0].copy(), columns[:, 1].copy(), columns[:, 2].copy(),
                 columns[:, 3].copy(), itype, hsml, paths)
