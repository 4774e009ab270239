# A script for the script step's tests: prints its arguments and folder, the settings file's
# instrument when one is passed, two lines with markup characters and one error line, then exits
# with the value of RUN_EXIT (0 without it). RUN_QUIET=1 prints nothing.
# RUN_EXIT=kill or hang first starts a helper process (which ends by itself after two minutes) and
# writes "<own pid> <helper pid>" to the file RUN_PIDS names, when set; then kill ends the script
# with SIGKILL, hang waits two minutes and exits with 0.
import configparser
import os
import signal
import subprocess
import sys
import time

if os.environ.get("RUN_EXIT") in ("kill", "hang"):
    helper = subprocess.Popen([sys.executable, "-c", "import time; time.sleep(120)"])
    if os.environ.get("RUN_PIDS"):
        with open(os.environ["RUN_PIDS"], "w") as pids:
            pids.write("%d %d\n" % (os.getpid(), helper.pid))
    if os.environ["RUN_EXIT"] == "kill":
        os.kill(os.getpid(), signal.SIGKILL)
    time.sleep(120)
    sys.exit(0)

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
