"""The processes a browser test starts, and their end. guard(), called by each program's
main (harness.program.main for the tests; the benchmarks and tools call it themselves),
makes sure that none outlives it: ended from outside (SIGTERM, SIGHUP) it ends every
process it started; past TALVORIN_TEST_LIMIT a test fails by name with the line it was on;
at exit, whatever was left open (a class whose set-up failed after starting a browser) is
closed."""
import atexit
import os
import signal
import sys
import traceback


class Hung(BaseException):
    """Raised in a test that runs past its own limit (not an Exception: nothing on the way
    may swallow it)."""


def descendants(pid):
    """Every process started by pid and by those, parents before their children (/proc)."""
    children = {}
    for entry in os.listdir('/proc'):
        if entry.isdigit():
            try:
                with open('/proc/%s/stat' % entry) as f:
                    parent = int(f.read().rsplit(')', 1)[1].split()[1])
            except (OSError, IndexError, ValueError):
                continue
            children.setdefault(parent, []).append(int(entry))
    found, queue = [], [pid]
    while queue:
        for child in children.get(queue.pop(), []):
            found.append(child)
            queue.append(child)
    return found


def running(pid):
    """Whether process pid is still there and not yet ended (a zombie)."""
    try:
        with open('/proc/%d/stat' % pid) as f:
            return f.read().rsplit(')', 1)[1].split()[0] != 'Z'
    except (OSError, IndexError):
        return False


def end_everything_started():
    """Kills every process this one started (its servers, drivers, browsers, X server)."""
    for pid in reversed(descendants(os.getpid())):
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass


# What is still open, closed at exit (close_at_exit, closed).
_open = set()


def close_at_exit(thing):
    _open.add(thing)


def closed(thing):
    _open.discard(thing)


def _close_what_is_open():
    for thing in list(_open):
        try:
            thing.close()
        except Exception:  # the next one still
            pass


def _end_with_a_signal():
    """Ended from outside (SIGTERM or SIGHUP: CTest, or someone stopping a run), a program
    takes every process it started with it. Python itself would exit without its clean-ups
    and leave them running."""
    def ended(signum, frame):
        sys.stderr.write('ended by signal %d: ending every process it started\n' % signum)
        end_everything_started()
        os._exit(128 + signum)

    signal.signal(signal.SIGTERM, ended)
    signal.signal(signal.SIGHUP, ended)


def _watch_the_limit():
    """With TALVORIN_TEST_LIMIT (seconds, set by CTest a little below its own timeout), a
    test still running then fails by name with the line it was on, instead of being killed
    by CTest without a word. Its tear-down then has 15 s to close its browser; past that the
    process ends everything it started and exits."""
    limit = int(os.environ.get('TALVORIN_TEST_LIMIT', '0') or 0)
    if limit <= 0:
        return

    def give_up(signum, frame):
        sys.stderr.write('still not done 15 s after its limit: ending every process it '
                         'started\n')
        end_everything_started()
        os._exit(1)

    def hung(signum, frame):
        sys.stderr.write('over the limit of %d s, stopped in:\n%s' % (
            limit, ''.join(traceback.format_stack(frame))))
        signal.signal(signal.SIGALRM, give_up)
        signal.alarm(15)
        raise Hung('still running after %d s, this test\'s limit' % limit)

    signal.signal(signal.SIGALRM, hung)
    signal.alarm(limit)


_guarded = False


def guard():
    """Installs the signal handlers, the limit's watch and the closing at exit, once."""
    global _guarded
    if _guarded:
        return
    _guarded = True
    atexit.register(_close_what_is_open)
    _end_with_a_signal()
    _watch_the_limit()
