# A script for the script step's capture tests; LINES_STREAM (out or err) picks the stream of the
# long lines, LINES_MODE what is printed:
#   long   lines of 1,022, 1,023, 1,024, 3,000 and 100,000 characters, each of one letter of its own
#   order  "step i: measuring" on standard output and "step i: FAIL" on standard error, in turns,
#          each write waiting until the reader has taken what stands in its pipe (no pause: what
#          the interpreter holds back never reaches the pipe, so it is not waited for)
#   nul    a line holding a NUL byte, then a second line
#   open   a line, then a last line without a line end (as an error message written with write())
#   end    a line on standard output, then (once the reader has taken it, so the two stay in order)
#          one without a line end on standard error, then ends as LINES_END says: "exit N" exits
#          with N, "KILL" or "SEGV" sends the script that signal
import array
import fcntl
import os
import resource
import signal
import sys
import termios


def drained(stream):
    # Waits until the reader has taken every byte written to the stream's pipe.
    pending = array.array("i", [0])
    while True:
        fcntl.ioctl(stream.fileno(), termios.FIONREAD, pending, True)
        if pending[0] == 0:
            return
        os.sched_yield()


mode = os.environ.get("LINES_MODE")
stream = sys.stderr if os.environ.get("LINES_STREAM") == "err" else sys.stdout
if mode == "long":
    for i, n in enumerate((1022, 1023, 1024, 3000, 100000)):
        print(chr(ord("a") + i) * n, file=stream)
elif mode == "order":
    for i in range(3):
        print("step %d: measuring" % i)
        drained(sys.stdout)
        print("step %d: FAIL" % i, file=sys.stderr)
        drained(sys.stderr)
elif mode == "nul":
    stream.write("before\0after\nsecond line\n")
elif mode == "open":
    stream.write("first <line>\nERROR: verify failed (U7 @ 0x1000)")
elif mode == "end":
    sys.stdout.write("first <line>\n")
    sys.stdout.flush()
    drained(sys.stdout)
    sys.stderr.write("ERROR: verify failed (U7 @ 0x1000)")
    sys.stderr.flush()
    end = os.environ.get("LINES_END", "exit 0")
    if end.startswith("exit "):
        sys.exit(int(end[5:]))
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))  # no core file from the test
    os.kill(os.getpid(), getattr(signal, "SIG" + end))
