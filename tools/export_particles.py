#!/usr/bin/python3
"""Export tessola's particle files to files that ParaView and a Python session open directly.

Input: a data directory (its result files f_xv.txt, f_state.txt, f_other.txt; with --series
its snapshots snap<step>_xv.txt ...), a position file whose name ends in xv.txt (ini_xv.txt names
the triple ini_xv.txt, ini_state.txt, ini_other.txt), or the three files of a triple.

Formats (--format, a comma-separated list; default vtu,npz):

  vtu  BASE.vtu, written by meshio: one vertex per particle at its position (padded to 3-D),
       point data velocity (a 3-vector), mass, density, pressure, internal_energy, type and
       smoothing_length. A series writes BASE_<step>.vtu per snapshot and the collection
       BASE.pvd, which ParaView opens as one dataset animated over the snapshots' times.
  npz  BASE.npz, written by numpy.savez: the arrays position and velocity (n x dim), mass,
       density, pressure, internal_energy, type, smoothing_length, and time. A series stacks
       the snapshots along a first axis and adds the arrays step and time.
  csv  BASE.csv, a header line of column names, then one line per particle: x [y [z]], vx [vy
       [vz]], mass, density, pressure, internal_energy, type, smoothing_length, time. A series
       writes BASE_<step>.csv per snapshot.

BASE is --output (its directory is made when missing); by default the triple's name in the
current directory: result (f_*), initial (ini_*), snap000100 (a snapshot), series (a series).
Prints the name of every file it writes.

Needs numpy, and meshio for vtu.
"""

import csv
import os
import sys
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tool_common  # noqa: E402

PROGRAM = "export_particles.py"
FORMATS = ("vtu", "npz", "csv")
FIELDS = ("mass", "density", "pressure", "internal_energy", "type", "smoothing_length")
AXES = "xyz"


class ExportError(Exception):
    pass


def default_base(name):
    return {"f": "result", "ini": "initial"}.get(name, name)


def vtu_mesh(meshio, np, state):
    points = np.zeros((state.count, 3))
    points[:, :state.dim] = state.position
    velocity = np.zeros((state.count, 3))
    velocity[:, :state.dim] = state.velocity
    point_data = {"velocity": velocity}
    for name in FIELDS:
        point_data[name] = getattr(state, name)
    cells = [("vertex", np.arange(state.count, dtype=np.int64).reshape(-1, 1))]
    return meshio.Mesh(points, cells, point_data=point_data)


def write_vtu(meshio, np, state, path):
    meshio.write(path, vtu_mesh(meshio, np, state), file_format="vtu")


def write_pvd(path, entries):
    """A ParaView collection: one dataset per (time, file), the files relative to the collection."""
    root = ET.Element("VTKFile", type="Collection", version="0.1", byte_order="LittleEndian")
    collection = ET.SubElement(root, "Collection")
    here = os.path.dirname(os.path.abspath(path))
    for time, file in entries:
        ET.SubElement(collection, "DataSet", timestep=repr(time), group="", part="0",
                      file=os.path.relpath(os.path.abspath(file), here))
    ET.indent(root)
    ET.ElementTree(root).write(path, encoding="utf-8", xml_declaration=True)


def npz_arrays(state):
    arrays = {"position": state.position, "velocity": state.velocity}
    for name in FIELDS:
        arrays[name] = getattr(state, name)
    return arrays


def write_npz(np, state, path):
    with open(path, "wb") as f:
        np.savez(f, time=np.float64(state.time), **npz_arrays(state))


def check_stackable(steps, states):
    """The arrays of a series stack along a first axis only when every snapshot has the same shape."""
    if len({(s.count, s.dim) for s in states}) > 1:
        raise ExportError("the snapshots differ in their particle count or dimension, so the NPZ of the series "
                          "cannot stack them: "
                          + ", ".join(f"step {k}: {s.count} particles, dim {s.dim}" for k, s in zip(steps, states)))


def write_npz_series(np, steps, states, path):
    stacked = {name: np.stack([a[name] for a in map(npz_arrays, states)]) for name in npz_arrays(states[0])}
    with open(path, "wb") as f:
        np.savez(f, step=np.array(steps, dtype=np.int64), time=np.array([s.time for s in states]), **stacked)


def write_csv(state, path):
    names = [AXES[d] for d in range(state.dim)] + ["v" + AXES[d] for d in range(state.dim)] + list(FIELDS) + ["time"]
    with open(path, "w", newline="", encoding="ascii") as f:
        out = csv.writer(f, lineterminator="\n")
        out.writerow(names)
        time = repr(state.time)
        columns = [getattr(state, name) for name in FIELDS]
        for k in range(state.count):
            row = [repr(float(v)) for v in state.position[k]] + [repr(float(v)) for v in state.velocity[k]]
            row += [str(int(c[k])) if c.dtype.kind == "i" else repr(float(c[k])) for c in columns]
            out.writerow(row + [time])


def inputs_to_triples(pf, args):
    """(list of (step or None, Triple), default base name) of the command line's inputs."""
    if len(args.inputs) == 3:
        if args.series:
            raise ExportError("--series takes one data directory")
        triple = pf.Triple(*args.inputs)
        return [(None, triple)], default_base(triple.name)
    if len(args.inputs) != 1:
        raise ExportError(f"give a data directory, a position file (*xv.txt) or the three files of a triple, "
                          f"not {len(args.inputs)} names")
    path = args.inputs[0]
    if args.series:
        if not os.path.isdir(path):
            raise ExportError(f"{path}: --series takes a data directory")
        series = pf.find_series(path)
        if not series:
            raise ExportError(f"{path}: no snapshots (snap<step>_xv.txt) in the directory")
        return series, "series"
    if os.path.isdir(path):
        triple = pf.result_files_in(path)
        if not os.path.exists(triple.xv) and pf.find_series(path):
            raise ExportError(f"{path}: no result files f_xv.txt ...; --series exports the snapshots of the directory")
        return [(None, triple)], "result"
    triple = pf.triple_named_by(path)
    return [(None, triple)], default_base(triple.name)


def main(argv):
    parser = tool_common.parser(PROGRAM, __doc__)
    parser.add_argument("inputs", nargs="+", metavar="INPUT",
                        help="a data directory, a position file (*xv.txt), or XV_FILE STATE_FILE OTHER_FILE")
    parser.add_argument("--series", action="store_true", help="export the snapshot series of the data directory")
    parser.add_argument("--format", default="vtu,npz", help="comma-separated: vtu, npz, csv (default vtu,npz)")
    parser.add_argument("-o", "--output", metavar="BASE", help="path of the files without their extension")
    args = parser.parse_args(argv)

    formats = [f.strip().lower() for f in args.format.split(",") if f.strip()]
    unknown = [f for f in formats if f not in FORMATS]
    if unknown or not formats:
        parser.error(f"--format takes vtu, npz and csv, not \"{args.format}\"")

    try:
        import numpy as np
        import particle_files as pf
        meshio = None
        if "vtu" in formats:
            import meshio
    except ImportError as e:
        print(f"{PROGRAM}: {e.name} is not installed for {sys.executable}; on Debian or Ubuntu: "
              f"apt-get install python3-{e.name}", file=sys.stderr)
        return tool_common.EXIT_MISSING

    base = args.output
    try:
        triples, name = inputs_to_triples(pf, args)
        base = args.output or name
        states = [pf.read_state(triple) for _, triple in triples]
        steps = [step for step, _ in triples]
        series = args.series
        if series and "npz" in formats:
            check_stackable(steps, states)
        if os.path.dirname(base):
            os.makedirs(os.path.dirname(base), exist_ok=True)
        written = []

        def each(extension):
            for step, state in zip(steps, states):
                yield state, (f"{base}_{step:06d}.{extension}" if series else f"{base}.{extension}")

        if "vtu" in formats:
            entries = []
            for state, path in each("vtu"):
                write_vtu(meshio, np, state, path)
                written.append(path)
                entries.append((state.time, path))
            if series:
                write_pvd(base + ".pvd", entries)
                written.append(base + ".pvd")
        if "npz" in formats:
            if series:
                write_npz_series(np, steps, states, base + ".npz")
            else:
                write_npz(np, states[0], base + ".npz")
            written.append(base + ".npz")
        if "csv" in formats:
            for state, path in each("csv"):
                write_csv(state, path)
                written.append(path)
    except (pf.ParticleFileError, ExportError) as e:
        print(f"{PROGRAM}: {e}", file=sys.stderr)
        return 1
    except OSError as e:
        print(f"{PROGRAM}: {e.filename or base}: cannot write the file ({e.strerror})", file=sys.stderr)
        return 1
    for path in written:
        print(path)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
