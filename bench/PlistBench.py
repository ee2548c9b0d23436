"""Times Python's plistlib on the files PlistBench wrote: PlistBench.py REPEATS FILE...

Prints one line per file: "<file> <best decode seconds> <best encode seconds>".
"""
import plistlib
import sys
import time


def best(repeats, action):
    fastest = float("inf")
    for _ in range(repeats):
        start = time.perf_counter()
        action()
        fastest = min(fastest, time.perf_counter() - start)
    return fastest


def main():
    repeats = int(sys.argv[1])
    for path in sys.argv[2:]:
        with open(path, "rb") as f:
            data = f.read()
        fmt = plistlib.FMT_BINARY if data.startswith(b"bplist") else plistlib.FMT_XML
        value = plistlib.loads(data)
        decode = best(repeats, lambda: plistlib.loads(data))
        encode = best(repeats, lambda: plistlib.dumps(value, fmt=fmt, sort_keys=False))
        print(path, decode, encode, flush=True)


if __name__ == "__main__":
    main()
