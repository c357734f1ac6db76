"""Key scripts, as talvorin-replay and the page's ?keys= read them: a line a step, its
frames and the keys held ("30 Right Space"), '#' a comment, "close" the window closed."""
import os


def frames_of(script):
    """The keys of every frame of a key script, as sets of words."""
    frames = []
    for line in script.splitlines():
        words = line.split('#')[0].split()
        if words:
            frames += [frozenset(words[1:])] * int(words[0])
    return frames


def first_frames(path, count):
    """The first `count` frames of a key script file, as a script."""
    lines, total = [], 0
    with open(path) as f:
        for line in f:
            words = line.split('#')[0].split()
            if not words or words[0] == 'close':
                continue
            frames = min(int(words[0]), count - total)
            lines.append(' '.join([str(frames)] + words[1:]))
            total += frames
            if total == count:
                return '\n'.join(lines) + '\n'
    raise ValueError('%s has fewer than %d frames' % (path, count))


def regression_script(root, name):
    """The regression replay's script `name` (tests/replay/scripts)."""
    return os.path.join(root, 'tests', 'replay', 'scripts', name + '.txt')
