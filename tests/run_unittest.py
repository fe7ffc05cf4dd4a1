#!/usr/bin/env python3
"""Runs one Python test file the way ctest does for each tests/tty/test_*.py
and tests/cli/test_*.py: unittest finds every test_* method of the file's
unittest.TestCase classes and runs it, one line each.

    python3 tests/run_unittest.py tests/tty/test_terminal.py [-k PATTERN]...

The programs under test and the build's facts come from the environment, as
CMake sets it for ctest (MULWALK, ROOTMOD, SOURCE_DIR, BUILD_DIR, ...; see
`ctest -V -R NAME` for the values). A file that runs no test, or skips every
one, fails: a misspelt base class or method name must not pass for a test.
"""

import argparse
import importlib
import os
import sys
import unittest


def main():
    parser = argparse.ArgumentParser(description="Runs the unittest tests of one file; fails when none runs.")
    parser.add_argument("file", help="a test_*.py file")
    parser.add_argument("-k", dest="patterns", action="append", metavar="PATTERN",
                        help="only the tests whose names hold PATTERN (a substring or a fnmatch pattern)")
    args = parser.parse_args()

    folder, name = os.path.split(os.path.abspath(args.file))
    module_name, extension = os.path.splitext(name)
    if extension != ".py" or not os.path.isfile(args.file):
        parser.error("%s is not a Python file" % args.file)
    # The file's own folder first, for its harness module (harness.py, cli.py).
    sys.path.insert(0, folder)
    loader = unittest.TestLoader()
    if args.patterns:
        loader.testNamePatterns = [p if "*" in p else "*%s*" % p for p in args.patterns]
    suite = loader.loadTestsFromModule(importlib.import_module(module_name))

    result = unittest.TextTestRunner(stream=sys.stdout, verbosity=2).run(suite)
    ran = result.testsRun - len(result.skipped)
    if result.testsRun == 0:
        print("FAILED: %s holds no test to run%s: a test is a test_* method of a unittest.TestCase class"
              % (args.file, " matching -k" if args.patterns else ""))
    elif ran == 0:
        print("FAILED: every test of %s was skipped" % args.file)
    sys.stdout.flush()
    sys.exit(0 if result.wasSuccessful() and ran > 0 else 1)


if __name__ == "__main__":
    main()
