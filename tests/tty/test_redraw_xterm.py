"""The redraws of test_redraw.py in xterm under Xvfb: xterm cuts its rows
when it narrows instead of rewrapping them, and keeps the rows it has saved
at their full width (xterm.py)."""

import unittest

from harness import TerminalTest
from test_redraw import RedrawCases
from xterm import Xterm, missing_tools


@unittest.skipIf(missing_tools(), "needs %s" % ", ".join(missing_tools()))
class RedrawsInXterm(RedrawCases, TerminalTest):
    terminal = Xterm
