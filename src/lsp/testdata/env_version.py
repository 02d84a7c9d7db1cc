#!/usr/bin/env python3
# Reports the value of FAKE_LSP_VALUE in its environment as its version.
import os

import fakelsp

fakelsp.serve(info={"name": "env", "version": os.environ.get("FAKE_LSP_VALUE", "(unset)")})
