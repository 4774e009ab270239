# A script for the script step's tests: prints its arguments and folder, the settings file's
# instrument when one is passed, two lines with markup characters and one error line, then exits
# with the value of RUN_EXIT (0 without it). RUN_QUIET=1 prints nothing.
import configparser
import os
import sys

if os.environ.get("RUN_QUIET") != "1":
    print("args:", " ".join(sys.argv[1:]))
    print("cwd:", os.path.basename(os.getcwd()))
    if len(sys.argv) > 1 and sys.argv[1].endswith(".vexas"):
        settings = configparser.ConfigParser()
        settings.read(sys.argv[1])
        print("instrument:", settings["Settings"]["Instrument"], settings["Settings"]["TapVoltage"])
    print("a<b & c")
    sys.stdout.flush()
    print("bad (x)", file=sys.stderr)
sys.exit(int(os.environ.get("RUN_EXIT", "0")))
