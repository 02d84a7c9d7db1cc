#!/usr/bin/env python3
# Starts a helper process, then never answers shutdown, ignores exit and the end of its
# input. Records "shutdown NAME TIME" when asked to shut down, and its own and its helper's pid.
import os
import subprocess
import sys
import time

import fakelsp

name = sys.argv[1] if len(sys.argv) > 1 else "server"
helper = subprocess.Popen(["sleep", "600"])
fakelsp.record("pids %d %d" % (os.getpid(), helper.pid))


def shutdown(params):
    fakelsp.record("shutdown %s %.3f" % (name, time.time()))
    return fakelsp.NO_ANSWER


fakelsp.serve({"shutdown": shutdown, "exit": lambda p: None}, on_eof=fakelsp.forever)
