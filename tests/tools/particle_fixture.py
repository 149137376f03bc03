"""Particle files written in the layout of tessola's result files, for the tests of the Python
tools. The 14-character real field is made here, independently of the tools' reader."""

import math
import os


def real14(v):
    """0.dddddddd and E with a two-digit exponent, -.dddddddd for a negative value, a three-digit
    exponent in place of the E; not-a-number and infinities as right-aligned words."""
    if math.isnan(v):
        return "           NaN"
    if math.isinf(v):
        return "      Infinity" if v > 0 else "     -Infinity"
    if v == 0:
        return "0.00000000E+00"
    mantissa, exponent = ("%.7E" % abs(v)).split("E")  # d.ddddddd, eight significant digits
    e = int(exponent) + 1
    head = "-." if v < 0 else "0."
    return head + mantissa[0] + mantissa[2:] + ("E%+03d" % e if abs(e) < 100 else "%+04d" % e)


def particle(position, velocity, mass=6.25e-6, density=1.0, pressure=1.0, internal_energy=2.5, type=1,
             smoothing_length=0.0025):
    return {"position": tuple(position), "velocity": tuple(velocity), "mass": mass, "density": density,
            "pressure": pressure, "internal_energy": internal_energy, "type": type,
            "smoothing_length": smoothing_length}


def write_triple(directory, prefix, particles, time_text):
    """Writes PREFIXxv.txt, PREFIXstate.txt and PREFIXother.txt; returns the three paths."""
    xv = [" %d 2 %s" % (len(particles), time_text)]
    state, other = [], []
    for k, q in enumerate(particles, start=1):
        xv.append(" %6d" % k + "".join("  " + real14(v) for v in q["position"] + q["velocity"]))
        state.append(" %6d" % k + "".join("  " + real14(q[n])
                                          for n in ("mass", "density", "pressure", "internal_energy")))
        other.append(" %6d  %4d  %s" % (k, q["type"], real14(q["smoothing_length"])))
    paths = []
    for name, lines in (("xv", xv), ("state", state), ("other", other)):
        path = os.path.join(directory, prefix + name + ".txt")
        with open(path, "w") as f:
            f.write("\n".join(lines) + "\n")
        paths.append(path)
    return paths


def tube(columns=80, rows=1, time=0.0):
    """The shock tube on [-0.4, 0.4]: `columns` particles along x (and `rows` across it), the
    dense gas left of 0, moved as a whole by 0.3 t to the right so that the states differ in time."""
    spacing = 0.8 / columns
    particles = []
    for i in range(columns):
        x = -0.4 + (i + 0.5) * spacing + 0.3 * time
        rho, p = (1.0, 1.0) if x <= 0.3 * time else (0.25, 0.1795)
        for j in range(rows):
            position = (x,) if rows == 1 else (x, (j + 0.5) * spacing)
            velocity = (0.3,) if rows == 1 else (0.3, 0.0)
            particles.append(particle(position, velocity, density=rho, pressure=p, internal_energy=p / (0.4 * rho),
                                      smoothing_length=spacing))
    return particles
