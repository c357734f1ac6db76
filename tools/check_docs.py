#!/usr/bin/python3
# check_docs.py -- the project's documents name only what exists: every relative link in
# README.md, NEWS.md, CONTRIBUTING.md, HACKING.md and docs/*.md points at a file of the
# repository (and, with #anchor, at one of its headings), and every repository path or
# script named in their code or shell blocks (`tools/test.sh`, `src/platform/platform.h`, a bare
# `frame_loop.cpp`) is there. One line per fault, naming the file and line; exit 1 if any.
#
#   /usr/bin/python3 tools/check_docs.py [ROOT]   (ROOT: the repository, by default this one)
import os
import re
import sys

DOCUMENTS = ['README.md', 'NEWS.md', 'CONTRIBUTING.md', 'HACKING.md']
# Words that stand for a name the reader chooses or the build writes: a path holding one is
# checked as a pattern (`tests/replay/scripts/NAME.txt`: some script must exist).
PLACEHOLDERS = {'NAME', 'BUILD', 'DIR', 'PREFIX', 'VERSION', 'SECONDS', 'N', 'SITE',
                'OUT_DIR', 'ICON_DIR', 'ROOT', 'ARCH'}
# A bare file name with one of these endings must be the name of some file in the tree.
SOURCE_ENDINGS = ('.cpp', '.h', '.py', '.sh', '.js', '.cmake')
# Fenced blocks whose lines are commands or file trees, checked like code spans.
SHELL_FENCES = ('', 'sh', 'bash', 'shell', 'console', 'text')
# Folders of build output and tools, never part of the sources.
SKIPPED_FOLDERS = ('.git', 'node_modules', '__pycache__')

LINK = re.compile(r'!?\[[^\]]*\]\(([^)\s]+)(?:\s+"[^"]*")?\)')
CODE_SPAN = re.compile(r'(`+)(.+?)\1')
HEADING = re.compile(r'^(#{1,6})\s+(.*?)\s*#*\s*$')


def documents(root):
    names = [name for name in DOCUMENTS if os.path.isfile(os.path.join(root, name))]
    docs = os.path.join(root, 'docs')
    if os.path.isdir(docs):
        names += sorted('docs/' + name for name in os.listdir(docs) if name.endswith('.md'))
    return names


def tree(root):
    """The top-level names and the file names of the sources under root."""
    top, basenames = set(), set()
    for folder, subfolders, files in os.walk(root):
        subfolders[:] = [name for name in subfolders
                         if name not in SKIPPED_FOLDERS and not
                         (folder == root and name.startswith('build'))]
        if folder == root:
            top = set(subfolders) | set(files)
        basenames.update(files)
    return top, basenames


def slug(heading):
    """The anchor a heading gets on GitHub: lower case, punctuation dropped, spaces to -."""
    return re.sub(r'[^\w\- ]', '', heading.strip().lower()).replace(' ', '-')


def anchors(path):
    seen, result = {}, set()
    with open(path, encoding='utf-8') as lines:
        fenced = False
        for line in lines:
            if line.lstrip().startswith('```'):
                fenced = not fenced
            match = None if fenced else HEADING.match(line)
            if match:
                base = slug(match.group(2))
                count = seen.get(base, 0)
                seen[base] = count + 1
                result.add(base if count == 0 else '%s-%d' % (base, count))
    return result


def as_pattern(path):
    """path with each placeholder word made a wildcard, or None when it has none."""
    parts = re.split(r'([A-Za-z_]+)', path)
    if not any(part in PLACEHOLDERS for part in parts):
        return None
    return re.compile(''.join('[^/]+' if part in PLACEHOLDERS else re.escape(part)
                              for part in parts) + '/?')


def path_exists(root, path):
    pattern = as_pattern(path)
    if pattern is None:
        return os.path.exists(os.path.join(root, path))
    folder = os.path.join(root, os.path.dirname(path.rstrip('/')))
    # The folder itself may hold a placeholder too: then walk from the last plain one.
    while as_pattern(os.path.relpath(folder, root)) is not None:
        folder = os.path.dirname(folder)
    for here, subfolders, files in os.walk(folder):
        for name in subfolders + files:
            relative = os.path.relpath(os.path.join(here, name), root)
            if pattern.fullmatch(relative):
                return True
    return False


def named_paths(text):
    """The words of a code span or code line that may name a file of the repository."""
    for word in text.split():
        word = word.strip('()[]{},;:"\'').split('=')[-1]
        word = re.sub(r'[.]$', '', word)
        if word and not word.startswith(('-', '$', 'http:', 'https:')) and '<' not in word:
            yield word


def check_names(root, top, basenames, text, where, faults):
    for word in named_paths(text):
        first = word.split('/')[0]
        if '/' in word and first in top and first not in ('.', '..'):
            if not path_exists(root, word):
                faults.append('%s: `%s` does not exist' % (where, word))
        elif ('/' not in word and word.endswith(SOURCE_ENDINGS) and word not in basenames
              and as_pattern(word) is None):
            faults.append('%s: no file is named `%s`' % (where, word))


def check_link(root, document, target, where, faults):
    if re.match(r'^[a-z][a-z0-9+.-]*:', target):  # https:, mailto:, ...
        return
    path, _, anchor = target.partition('#')
    if path:
        full = os.path.normpath(os.path.join(root, os.path.dirname(document), path))
    else:
        full = os.path.join(root, document)
    if not os.path.exists(full):
        faults.append('%s: the link to %s points nowhere' % (where, target))
    elif anchor and full.endswith('.md') and anchor not in anchors(full):
        faults.append('%s: the link to %s names no heading of %s' %
                      (where, target, os.path.relpath(full, root)))


def check(root):
    top, basenames = tree(root)
    faults = []
    for document in documents(root):
        with open(os.path.join(root, document), encoding='utf-8') as lines:
            fenced = None  # the open fence's language, '' for none
            for number, line in enumerate(lines, 1):
                where = '%s:%d' % (document, number)
                if line.lstrip().startswith('```'):
                    fenced = line.strip().strip('`').strip() if fenced is None else None
                    continue
                if fenced is not None:
                    # Commands and file trees; code of another language names its own files.
                    if fenced in SHELL_FENCES:
                        check_names(root, top, basenames, line, where, faults)
                    continue
                for span in CODE_SPAN.finditer(line):
                    check_names(root, top, basenames, span.group(2), where, faults)
                for link in LINK.finditer(CODE_SPAN.sub('', line)):
                    check_link(root, document, link.group(1), where, faults)
    return faults


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                           os.path.join(os.path.dirname(__file__), '..'))
    faults = check(root)
    for fault in faults:
        print(fault)
    if faults:
        print('check_docs: %d name(s) or link(s) in the documents point nowhere' % len(faults))
        return 1
    print('check_docs: every link and name in %d documents exists' % len(documents(root)))
    return 0


if __name__ == '__main__':
    sys.exit(main())
