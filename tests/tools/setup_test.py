"""The set-up step: which packages it installs, how, and what it says when it cannot.

The script runs with a PATH that holds only the tools it uses and stand-ins of dpkg-query,
apt-cache, apt-get, id and sudo, which keep the machine's state in files of a temporary
directory: nothing is installed and the system is not touched.
"""

import os
import re
import shutil
import stat
import subprocess
import tempfile
import unittest

from python_tests import main

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.join(HERE, "..", "..")
SCRIPT = os.path.join(TOP, "tools", "setup.sh")
BASH = shutil.which("bash")
TOOLS = ["true", "env", "awk", "grep", "sed", "tail", "mkdir", "dirname", "cat"]

# Each stand-in keeps its state in $STATE: installed, known (packages the lists hold; "*" all),
# calls (one line per apt-get call, with "sudo" before it when run through sudo).
STAND_INS = {
    "dpkg-query": r'''
status=0
for p in "$@"; do
  case $p in -*) continue ;; esac
  if grep -qx "$p" "$STATE/installed"; then echo "$p installed"
  else echo "dpkg-query: no packages found matching $p" >&2; status=1; fi
done
exit $status''',
    "apt-cache": r'''
p=${!#}
grep -qx -e "$p" -e '\*' "$STATE/known" || { echo "E: No packages found" >&2; exit 100; }
echo "Package: $p"''',
    "apt-get": r'''
echo "${SUDO_USER:+sudo }apt-get $*" >>"$STATE/calls"
echo "Reading package lists... (apt's chatter)"
[ -e "$STATE/offline" ] && { echo "E: Failed to fetch http://mirror/$*" >&2; exit 100; }
for a in "$@"; do
  case $a in
    update) echo '*' >>"$STATE/known" ;;
    -*|install|*=*) ;;
    *) grep -qx -e "$a" -e '\*' "$STATE/known" || { echo "E: Unable to locate package $a" >&2; exit 100; }
       echo "$a" >>"$STATE/installed" ;;
  esac
done''',
    "id": r'''cat "$STATE/uid"''',
    "sudo": r'''
[ "$1" = -n ] || { echo "sudo: only -n in this test" >&2; exit 1; }
shift
[ -e "$STATE/password" ] && { echo "sudo: a password is required" >&2; exit 1; }
SUDO_USER=someone exec "$@"''',
}

RUN = ["make", "cmake", "g++", "libcli11-dev", "python3-matplotlib"]
TEST = RUN + ["libgtest-dev", "libbenchmark-dev", "python3-meshio"]
CI = TEST + ["clang", "libclang-rt-14-dev"]


class SetUp(unittest.TestCase):
    def setUp(self):
        tmp = tempfile.TemporaryDirectory()
        self.addCleanup(tmp.cleanup)
        self.bin = os.path.join(tmp.name, "bin")
        self.state = os.path.join(tmp.name, "state")
        self.log = os.path.join(tmp.name, "setup.log")
        os.makedirs(self.bin)
        os.makedirs(self.state)
        for tool in TOOLS:
            os.symlink(os.path.realpath(shutil.which(tool)), os.path.join(self.bin, tool))

    def machine(self, installed, known=("*",), uid=0, sudo=None, offline=False, apt=True):
        """sudo: None (not there), "nopasswd" or "password"; apt: whether apt-get is there."""
        shutil.rmtree(self.state)
        os.makedirs(self.state)
        for name, lines in (("installed", installed), ("known", known)):
            with open(os.path.join(self.state, name), "w") as f:
                f.write("".join(p + "\n" for p in lines))
        with open(os.path.join(self.state, "uid"), "w") as f:
            f.write("%d\n" % uid)
        open(os.path.join(self.state, "calls"), "w").close()
        if offline:
            open(os.path.join(self.state, "offline"), "w").close()
        if sudo == "password":
            open(os.path.join(self.state, "password"), "w").close()
        for name, body in STAND_INS.items():
            path = os.path.join(self.bin, name)
            if os.path.exists(path):
                os.remove(path)
            if (name == "sudo" and sudo is None) or (name == "apt-get" and not apt):
                continue
            with open(path, "w") as f:
                f.write("#!%s\n%s\n" % (BASH, body))
            os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)

    def setup(self, *args):
        env = {"PATH": self.bin, "STATE": self.state, "SETUP_LOG": self.log}
        return subprocess.run([BASH, SCRIPT, *args], capture_output=True, text=True, env=env,
                              stdin=subprocess.DEVNULL)

    def calls(self):
        with open(os.path.join(self.state, "calls")) as f:
            return f.read().splitlines()

    def test_installs_only_what_the_profile_misses_one_line_each(self):
        cases = [
            # profile, installed, expected installs in the order of the list
            ("run", RUN, []),
            ("run", ["make", "libcli11-dev"], ["cmake", "g++", "python3-matplotlib"]),
            ("run", ["cmake", "g++", "libcli11-dev", "python3-matplotlib"], ["make"]),
            ("test", RUN + ["libbenchmark-dev"], ["libgtest-dev", "python3-meshio"]),
            ("ci", TEST, ["clang", "libclang-rt-14-dev"]),
            ("ci", [], CI),
        ]
        for profile, installed, expected in cases:
            with self.subTest(profile=profile, installed=installed):
                self.machine(installed)
                r = self.setup(profile)
                self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
                self.assertEqual(self.calls(),
                                 ["apt-get -y -o DPkg::Lock::Timeout=300 install --no-install-recommends " + p
                                  for p in expected])
                self.assertEqual(r.stderr, "")
                if not expected:
                    self.assertEqual(r.stdout, "")
                    continue
                lines = r.stdout.splitlines()
                self.assertEqual(len(lines), len(expected) + 2, r.stdout)
                self.assertRegex(lines[0], r"installing %d packages? \(about \d+ MB to download, \d+ MB on "
                                 r"disk\) with apt-get; its output is added to %s$" % (len(expected), self.log))
                for line, p in zip(lines[1:], expected):
                    self.assertRegex(line, r"^set-up: installing %s \((about \d+|under 1) MB to download, "
                                     r"(about \d+|under 1) MB on disk\)\.\.\.$" % re.escape(p))
                self.assertRegex(lines[-1], r"^set-up: done in (\d+ min )?\d+ s$")
                with open(self.log) as f:
                    self.assertIn("apt's chatter", f.read())
                self.assertNotIn("chatter", r.stdout)

    def test_updates_the_lists_only_when_apt_lacks_a_package(self):
        for known, update in [(["*"], False), (["cmake"], False), (["make"], True), ([], True)]:
            with self.subTest(known=known):
                self.machine(["make", "g++", "libcli11-dev", "python3-matplotlib"], known=known)
                r = self.setup("run")
                self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
                self.assertEqual(self.calls()[0] == "apt-get -y -o DPkg::Lock::Timeout=300 update", update)
                self.assertEqual("updating the package lists" in r.stdout, update)
                self.assertTrue(self.calls()[-1].endswith("install --no-install-recommends cmake"))

    def test_a_user_installs_through_sudo_without_a_password(self):
        self.machine(RUN[1:], uid=1000, sudo="nopasswd")
        r = self.setup("run")
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertEqual(self.calls(), ["sudo apt-get -y -o DPkg::Lock::Timeout=300 install --no-install-recommends make"])

    def test_where_it_cannot_install_it_prints_the_install_line_and_fails(self):
        missing = "libgtest-dev python3-meshio"
        cases = [
            ("no sudo", dict(uid=1000), "sudo apt-get install --no-install-recommends " + missing),
            ("sudo wants a password", dict(uid=1000, sudo="password"),
             "sudo apt-get install --no-install-recommends " + missing),
            ("no apt-get", dict(apt=False), "apt-get install --no-install-recommends " + missing),
            ("no network", dict(offline=True), "apt-get install --no-install-recommends " + missing),
        ]
        for name, machine, line in cases:
            with self.subTest(name):
                self.machine(RUN + ["libbenchmark-dev"], **machine)
                r = self.setup("test")
                self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
                self.assertEqual(r.stderr.splitlines()[-1], "  " + line, r.stderr)
                if name == "no network":
                    # One try and an update, which fails too; the log's tail names the cause.
                    self.assertEqual([c.split()[-1] for c in self.calls()], ["libgtest-dev", "update"])
                    self.assertIn("Failed to fetch", r.stderr)
                    self.assertIn(self.log, r.stderr)
                else:
                    self.assertEqual(self.calls(), [])

    def test_the_readme_shows_the_install_line_of_the_two_commands(self):
        r = subprocess.run([BASH, SCRIPT, "--list", "test"], capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout.split()[3:], TEST)
        line = "sudo " + r.stdout.strip()
        with open(os.path.join(TOP, "README.md")) as f:
            self.assertIn(line, [l.strip() for l in f], "the README lacks the line " + line)


if __name__ == "__main__":
    main()
