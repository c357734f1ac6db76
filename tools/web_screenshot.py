#!/usr/bin/python3
# web_screenshot.py -- the README's picture of the browser version: the title in headless
# Chromium at 1024 x 640, written to docs/screenshots/browser.png. Builds the site first.
import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, 'tests', 'web'))
from browser import Browser  # noqa: E402
from harness.processes import guard  # noqa: E402
from harness.waits import wait_for  # noqa: E402

SITE = os.path.join(ROOT, 'build-web', 'site')
OUT = os.path.join(ROOT, 'docs', 'screenshots', 'browser.png')


def main():
    guard()
    subprocess.run([os.path.join(ROOT, 'tools', 'web.sh'), 'build', SITE], check=True,
                   stdout=subprocess.DEVNULL)
    browser = Browser(SITE, width=1024, height=640)
    try:
        browser.open()
        wait_for(lambda: browser.js('return talvorin.titleShownAt > 0'), 30, 'the title picture')
        browser.wait_frames(30)  # the title, with every picture decoded
        os.makedirs(os.path.dirname(OUT), exist_ok=True)
        with open(OUT, 'wb') as f:
            f.write(browser.screenshot())
    finally:
        browser.close()
    print(os.path.relpath(OUT, ROOT))


if __name__ == '__main__':
    main()
