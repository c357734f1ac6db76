#!/usr/bin/python3
# check_docs_test.py -- tools/check_docs.py on a small tree of its own: one README per case,
# and the faults it must report (none, or the words each line must hold).
import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tools'))
import check_docs  # noqa: E402

TREE = {
    'tools/play.sh': '',
    'src/main/frame_loop.cpp': '',
    'tests/replay/scripts/win_by_shots.txt': '',
    'docs/testing.md': '# Testing\n\n## Run a part\n\n## Run a part\n\n```\n# not a heading\n```\n',
    'build/only_built.cpp': '',  # build output: not a source
}

# (what the case shows, the README's text, words of each fault it must report, in order)
CASES = [
    ('a command and a path that exist', '`tools/play.sh`, then `src/main/`', []),
    ('a command that does not exist', 'Run `tools/plya.sh`.', ['README.md:1: `tools/plya.sh`']),
    ('a command after an interpreter and options',
     '`TALVORIN_X=build-web/site /usr/bin/python3 tools/gone.py --seconds 1`', ['tools/gone.py']),
    ('words outside the tree are not paths', '`build-test/talvorin`, `share/talvorin/img/`, '
     '`~/.local`, `https://example.org/tools/x`', []),
    ('a bare source name that exists', 'in `frame_loop.cpp`', []),
    ('a bare source name nowhere in the sources', 'in `frame_lop.cpp` and `only_built.cpp`',
     ['frame_lop.cpp', 'only_built.cpp']),
    ('a placeholder matches some file', '`tests/replay/scripts/NAME.txt`', []),
    ('a placeholder matching nothing', '`tests/replay/expected/NAME.jsonl`',
     ['tests/replay/expected/NAME.jsonl']),
    ('a fenced command is checked, an indented fence too',
     '```sh\ntools/play.sh\n```\n\n  ```\n  tools/tset.sh\n  ```', ['README.md:6: `tools/tset.sh`']),
    ('a block of another language names its own files', '```js\nnew Worker(\'tools/w.js\');\n```', []),
    ('a link to a file and to its headings', '[t](docs/testing.md), [p](docs/testing.md#run-a-part),'
     ' [again](docs/testing.md#run-a-part-1), [top](#readme), [w](https://example.org/x.md)', []),
    ('a link to a missing file', '![shot](docs/screenshots/title.png)',
     ['docs/screenshots/title.png points nowhere']),
    ('a link to a missing heading', '[p](docs/testing.md#not-a-heading)',
     ['no heading of docs/testing.md']),
    ('a heading inside a fence is no anchor', '[p](docs/testing.md#not-a-heading-1)',
     ['no heading']),
    ('a link shown as code is not followed', '`[x](nowhere.md)`', []),
]


class CheckDocsTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.root)
        for path, text in TREE.items():
            os.makedirs(os.path.join(self.root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(self.root, path), 'w', encoding='utf-8') as out:
                out.write(text)

    def test_cases(self):
        for name, text, expected in CASES:
            with self.subTest(name):
                with open(os.path.join(self.root, 'README.md'), 'w', encoding='utf-8') as out:
                    out.write('# README\n' + text + '\n' if '#readme' in text else text + '\n')
                faults = check_docs.check(self.root)
                self.assertEqual(len(faults), len(expected), faults)
                for fault, words in zip(faults, expected):
                    self.assertIn(words, fault)

    def test_every_document_is_read(self):
        with open(os.path.join(self.root, 'docs', 'web.md'), 'w', encoding='utf-8') as out:
            out.write('See [the tests](testing.md) and [building](building.md).\n')
        with open(os.path.join(self.root, 'NEWS.md'), 'w', encoding='utf-8') as out:
            out.write('# NEWS\n\n- `tools/gone.sh`\n')
        self.assertEqual(check_docs.check(self.root),
                         ['NEWS.md:3: `tools/gone.sh` does not exist',
                          'docs/web.md:1: the link to building.md points nowhere'])


if __name__ == '__main__':
    unittest.main()
