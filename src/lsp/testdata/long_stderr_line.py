#!/usr/bin/env python3
# Writes a 2 MiB line to its error output before it answers anything.
import sys

import fakelsp

sys.stderr.write("y" * (2 << 20) + "\nafter\n")
sys.stderr.flush()
fakelsp.serve()
