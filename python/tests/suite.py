"""Runs the unittest modules named, verbosely, after saying which Python runs them: the suites
run under each Python of the machine that loads the extension.  Usage: suite.py MODULE..."""

import sys
import unittest

print(f"Python {sys.version.split()[0]} at {sys.executable}", flush=True)
unittest.main(module=None, argv=[sys.argv[0], "-v", *sys.argv[1:]])
