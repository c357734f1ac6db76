"""Waiting by polling, and what a look at a browser that failed means: the adapters turn
their drivers' errors into BrowserError (a look that cannot be taken yet: "not yet") or
BrowserGone (the page or the browser is lost: a failure at once)."""
import time


class BrowserError(Exception):
    """A command to the browser failed: a page still parsing, an element not made yet, a
    page navigating away."""


class BrowserGone(BrowserError):
    """The page's process crashed or the browser ended: nothing more can be seen of it."""


def first_line(error):
    said = str(error).strip()
    return said.splitlines()[0] if said else type(error).__name__


def wait_for(condition, timeout=20, what='a condition'):
    """Polls until condition() is true-ish and returns its value. A look that cannot be
    taken yet (BrowserError, or a file not written yet: OSError) reads as "not yet"; the
    last such reason is in the timeout's message. A lost page fails at once."""
    end = time.monotonic() + timeout
    not_yet = None
    while True:
        try:
            value = condition()
            if value:
                return value
        except BrowserGone as error:
            raise AssertionError('the browser lost the page while waiting for %s: %s' % (
                what, first_line(error))) from None
        except (BrowserError, OSError) as error:
            not_yet = error
        if time.monotonic() > end:
            because = ''
            if not_yet is not None:
                because = '; the last look failed: %s' % first_line(not_yet)
            raise AssertionError('timed out after %g s waiting for %s%s' % (timeout, what, because))
        time.sleep(0.03)
