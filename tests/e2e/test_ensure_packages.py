# SPDX-License-Identifier: GPL-3.0-or-later
"""tools/ensure-packages against stand-ins for dpkg-query and apt-get: a lock
held by another apt is waited for, other failures end it at once."""

import os
import stat
import subprocess
import tempfile
import unittest

SOURCE_ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCRIPT = os.path.join(SOURCE_ROOT, "tools", "ensure-packages")

LOCK_MESSAGE = ("E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)\n"
                "E: Unable to lock directory /var/lib/apt/lists/\n")


class EnsurePackages(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.bin = os.path.join(self.folder.name, "bin")
        os.mkdir(self.bin)
        self.calls = os.path.join(self.folder.name, "calls")
        # Every package is missing, and the run is root's, so apt-get runs directly.
        self.tool("dpkg-query", "exit 1")
        self.tool("id", 'echo 0')

    def tearDown(self):
        self.folder.cleanup()

    def tool(self, name, body):
        path = os.path.join(self.bin, name)
        with open(path, "w") as script:
            script.write("#!/bin/sh\n" + body + "\n")
        os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)

    def apt_failing(self, times, message, status):
        """apt-get that fails `times` times with `message`, then succeeds."""
        self.tool("apt-get", f"""
echo "$*" >> {self.calls}
count=$(wc -l < {self.calls})
if [ "$count" -le {times} ]; then printf '%s' '{message}' >&2; exit {status}; fi
exit 0""")

    def run_script(self):
        environment = dict(os.environ, PATH=self.bin + os.pathsep + os.environ["PATH"],
                           PACKWERK_APT_LOCK_POLL="1", PACKWERK_APT_LOCK_WAIT="2")
        return subprocess.run(["sh", SCRIPT, "build"], env=environment, capture_output=True, text=True,
                              timeout=60)

    def calls_made(self):
        with open(self.calls) as calls:
            return calls.read().splitlines()

    def test_a_held_lock_is_waited_for(self):
        self.apt_failing(2, LOCK_MESSAGE, 100)
        result = self.run_script()
        self.assertEqual(result.returncode, 0, result.stderr)
        calls = self.calls_made()
        self.assertEqual(len(calls), 4)  # update twice refused, then update and install
        self.assertTrue(calls[2].endswith("update -q"))
        self.assertIn("install -y", calls[3])
        self.assertIn("DPkg::Lock::Timeout=2", calls[3])
        self.assertIn("another apt holds its lock; waiting", result.stderr)
        self.assertNotIn("Could not get lock", result.stderr)

    def test_a_lock_held_too_long_ends_with_apt_words(self):
        self.apt_failing(1000, LOCK_MESSAGE, 100)
        result = self.run_script()
        self.assertEqual(result.returncode, 100)
        self.assertIn("Could not get lock", result.stderr)

    def test_another_failure_ends_at_once(self):
        self.apt_failing(1000, "E: Unable to locate package nothing-such\n", 100)
        result = self.run_script()
        self.assertEqual(result.returncode, 100)
        self.assertEqual(len(self.calls_made()), 1)
        self.assertIn("Unable to locate package", result.stderr)
        self.assertNotIn("waiting", result.stderr)


if __name__ == "__main__":
    unittest.main()
