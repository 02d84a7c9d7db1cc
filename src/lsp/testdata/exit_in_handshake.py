#!/usr/bin/env python3
# Prints one long line to its error output and exits instead of answering initialize.
import sys

sys.stderr.write("first line\n\n" + "fatal: " + "x" * 200 + "\n  \n")
sys.stderr.flush()
sys.exit(3)
