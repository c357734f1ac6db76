"""Pictures to compare the canvas with: frames as talvorin-replay draws them, where two
differ, the game's picture files."""
import os
import subprocess
import tempfile

WIDTH, HEIGHT = 1920, 1080


def replay_frames(replay, root, script, frames):
    """Frames `frames` of `script` as talvorin-replay draws them: {frame: RGBA bytes, row by
    row}."""
    from PIL import Image  # Debian's python3-pil
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run([replay, '--frames', folder, '--at', ','.join(map(str, frames)), '-'],
                       input=script.encode(), cwd=root, check=True, stdout=subprocess.DEVNULL)
        pictures = {}
        for frame in frames:
            with Image.open(os.path.join(folder, '%06d.png' % frame)) as picture:
                pictures[frame] = picture.convert('RGBA').tobytes()
        return pictures


def replay_frame(replay, root, script, frame):
    """Frame `frame` of `script` as talvorin-replay draws it: RGBA bytes, row by row."""
    return replay_frames(replay, root, script, [frame])[frame]


def first_difference(actual, expected, width=WIDTH):
    """None when equal, else where and how the first pixel differs."""
    if actual == expected:
        return None
    if len(actual) != len(expected):
        return 'sizes differ: %d and %d bytes' % (len(actual), len(expected))
    at = next(i for i in range(0, len(actual), 4) if actual[i:i + 4] != expected[i:i + 4])
    differing = sum(1 for i in range(0, len(actual), 4) if actual[i:i + 4] != expected[i:i + 4])
    return 'first of %d differing pixels at x=%d y=%d: %s instead of %s' % (
        differing, at // 4 % width, at // 4 // width, actual[at:at + 4].hex(),
        expected[at:at + 4].hex())


def picture_names(root):
    """The game's pictures under root/img, as the site names them: img/NAME.png."""
    images = os.path.join(root, 'img')
    return sorted('img/' + os.path.relpath(os.path.join(folder, name), images).replace(os.sep, '/')
                  for folder, _, names in os.walk(images) for name in names
                  if name.endswith('.png'))
