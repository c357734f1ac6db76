#!/usr/bin/python3
# latency_browser.py -- the browser's share of latency_bench.sh, on the X display it set up:
# Chromium with a window (not headless), the anchor page (its canvas repainted in its keydown
# handler), the same page with a delay added in the handler (the check that an added delay
# reads as such), and the game with each host: in its worker, and on the page's thread.
# key_latency measures each from outside; this prints its lines, each under a label.
#
# With BEFORE_SITE (another build), the game of that build too, in the same run.
#
# Usage: latency_browser.py SITE KEY_LATENCY PRESSES DELAY_MS [BEFORE_SITE]
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'web'))
from browser import Browser  # noqa: E402
from harness.processes import guard  # noqa: E402
from harness.waits import wait_for  # noqa: E402

# The anchor page: its canvas repainted in its keydown handler, after ?delay= ms.
ANCHOR = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'web', 'pages',
                      'key_anchor.html')


def chromium_window():
    found = subprocess.run(['xdotool', 'search', '--onlyvisible', '--name', 'TALVORIN'],
                           capture_output=True, text=True).stdout.split()
    return found[0] if found else None


def measure(browser, label, page, key_latency, presses, reset):
    browser.go(page)
    wait_for(lambda: browser.state() == 'running', 60, label + ' to run')
    if page.startswith('index.html'):  # the game's own title frame, with its picture
        wait_for(lambda: browser.js('return talvorin.titleShownAt > 0'), 60, label + "'s title")
    window = wait_for(chromium_window, 20, "Chromium's window")
    subprocess.run(['xdotool', 'windowactivate', '--sync', window], capture_output=True)
    browser.js('window.focus()')
    command = [key_latency, window, str(presses), 'Return'] + (['Escape'] if reset else [])
    result = subprocess.run(command, capture_output=True, text=True)
    if result.returncode != 0:
        print('%s: FAILED: %s (after %d presses)'
              % (label, result.stderr.strip(), result.stdout.count('press ')))
        return False
    for line in result.stdout.splitlines():
        print('%s: %s' % (label, line))
    sys.stdout.flush()
    return True


def main():
    guard()
    site, key_latency, presses, delay = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
    ok = True
    # Each build in a browser of its own: a service worker would otherwise keep serving the
    # first build's files.
    builds = [('', site)] + ([('before: ', sys.argv[5])] if len(sys.argv) > 5 else [])
    for prefix, built in builds:
        with open(ANCHOR, 'rb') as f:
            anchor = f.read()
        browser = Browser(built, extra_files={'key_anchor.html': anchor}, headless=False)
        try:
            # A first visit, unmeasured: the service worker takes the site in, so that every
            # build is measured on a second visit, with nothing fetched or cached meanwhile.
            browser.open('index.html')
            wait_for(lambda: browser.js('return !!navigator.serviceWorker.controller'), 30,
                     'the service worker')
            if not prefix:
                ok &= measure(browser, 'browser anchor', 'key_anchor.html', key_latency,
                              presses, False)
                ok &= measure(browser, 'browser anchor +%s ms' % delay,
                              'key_anchor.html?delay=' + delay, key_latency, presses, False)
            for host in ('worker', 'page'):
                browser.host = host
                ok &= measure(browser, prefix + 'browser game, ' + host, 'index.html',
                              key_latency, presses, True)
        finally:
            browser.close()
    return 0 if ok else 1


if __name__ == '__main__':
    sys.exit(main())
