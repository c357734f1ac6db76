"""An X server of its own with a window manager, for an engine that needs a display
(WebKitGTK's MiniBrowser), started by tests/support/x_session.sh: the one starter of X
sessions for the tests (Xvfb on a free display, openbox, both ended with it). A small bash
sources it, starts the display, says its name and waits until its standard input closes
(close()), when x_session.sh ends what it started."""
import os
import select
import subprocess
import time

from harness.site import ROOT

X_SESSION = os.path.join(ROOT, 'tests', 'support', 'x_session.sh')
START = '''declare -A TOOL_PACKAGE=([Xvfb]=xvfb [openbox]=openbox)
source "$0" || exit 2
start_display "$1"
echo "$DISPLAY"
read -r _'''


class XDisplay:
    """DISPLAY (":N") of an Xvfb of `size` with openbox, until close(). Its session's words
    go to `log`."""

    def __init__(self, log, size='2560x1600'):
        env = dict(os.environ)
        env.pop('TALVORIN_TEST_LIMIT', None)  # the test's own watch ends it (processes.py)
        self.log = log
        with open(log, 'wb') as said:
            self.session = subprocess.Popen(['/bin/bash', '-c', START, X_SESSION, size],
                                            stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                            stderr=said, env=env)
        line = b''
        end = time.monotonic() + 40
        while not line.endswith(b'\n') and time.monotonic() < end:
            ready, _, _ = select.select([self.session.stdout], [], [], 1)
            if ready:
                chunk = os.read(self.session.stdout.fileno(), 64)
                if not chunk:
                    break
                line += chunk
        self.display = line.decode(errors='replace').strip()
        if not self.display.startswith(':'):
            self.close()
            with open(log, errors='replace') as f:
                words = [w for w in f.read().splitlines() if w.strip()]
            raise RuntimeError('no X display for the browser: %s' % (
                words[-1] if words else 'x_session.sh said nothing (see %s)' % log))

    def close(self):
        if self.session is None:
            return
        try:
            self.session.stdin.close()  # x_session.sh ends openbox and Xvfb
        except OSError:
            pass
        try:
            self.session.wait(20)
        except subprocess.TimeoutExpired:
            self.session.terminate()
            self.session.wait()
        self.session.stdout.close()
        self.session = None
