#!/usr/bin/env python3
"""Counts lines of files."""
import sys
from pathlib import Path


@dataclass
class Counter:
    total: int = 0

    def add(self, path):
        # read the whole file
        text = Path(path).read_text()
        self.total += len(text.splitlines())
        return f"{path}: {self.total}"


def main(argv):
    c = Counter()
