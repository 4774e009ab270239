# A script for the script step's capture tests; LINES_STREAM (out or err) picks the stream of the
# long lines, LINES_MODE what is printed:
#   long   lines of 1,022, 1,023, 1,024, 3,000 and 100,000 characters, each of one letter of its own
#   order  "step i: measuring" on standard output and "step i: FAIL" on standard error, in turns,
#          with a pause between writes
#   nul    a line holding a NUL byte, then a second line
import os
import sys
import time

mode = os.environ.get("LINES_MODE")
stream = sys.stderr if os.environ.get("LINES_STREAM") == "err" else sys.stdout
if mode == "long":
    for i, n in enumerate((1022, 1023, 1024, 3000, 100000)):
        print(chr(ord("a") + i) * n, file=stream)
elif mode == "order":
    for i in range(3):
        print("step %d: measuring" % i)
        time.sleep(0.1)
        print("step %d: FAIL" % i, file=sys.stderr)
        time.sleep(0.1)
elif mode == "nul":
    stream.write("before\0after\nsecond line\n")
