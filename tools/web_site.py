#!/usr/bin/python3
"""web_site.py -- finishes the browser version's static site from what em++ linked.

    /usr/bin/python3 tools/web_site.py LINKED_DIR PLAIN_LINKED_DIR SITE_DIR

LINKED_DIR holds index.html, index.js and index.wasm as em++ linked them with wasm SIMD,
PLAIN_LINKED_DIR the same without SIMD (for engines that lack it; its index.js must be the
same). Into SITE_DIR go: the page, with its scripts (src/platform/backends/web/site_files.js,
game_module.js and page/*.js) written into it; the game's script, both wasm files
(index-simd.wasm and index.wasm, the plain one), the game's worker (game_worker.js, with
site_files.js and game_module.js written into it too), the pictures (img/, each its own file),
the title's preview (preview.webp, made by tools/web_preview.py from the title's pixels), the
web app manifest, its icons (made by tools/make_images.py) and the service worker (with the
build's files and the size of each, which it checks before it keeps one).

The build is named by a hash of every file the site serves, and every file but the page and
the service worker has the build in its name (index.BUILD.js, img/GameTitle.BUILD.png, ...):
such a file never changes, so caches may keep it for good, and a server can never answer one
build's name with another build's bytes. The page learns its build from data-build on its
<html> element, and its files from a JSON block (id "site-files"): {"build", "files": {NAME:
[ADDRESS, BYTES]}, "pictures": [NAME, ...], "title": NAME, "later": [NAME, ...]} with the
pictures in the order the game fetches them, play's first, then the title's, the end screens
last, and those that play does not wait for, in that order (the title, the end screens). Files of other builds left in SITE_DIR are deleted. The
files that compress (the page, the scripts, the wasm) get precompressed copies beside them
for servers that send those: NAME.gz (gzip -9n) and, where Debian's brotli is installed,
NAME.br.
"""
import hashlib
import json
import os
import posixpath
import shutil
import subprocess
import sys

from web_preview import preview

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
WEB = os.path.join(ROOT, 'src', 'platform', 'backends', 'web')
ICONS = os.path.join(ROOT, 'packaging', 'icons', 'web')

IMAGES = os.path.join(ROOT, 'img')

LINKED = ('index.html', 'index.js', 'index.wasm')
# What the page and the game's worker share: fetching the build's files, making the module.
SHARED_SCRIPTS = ('site_files.js', 'game_module.js')
# The page's scripts, in the order they run: the shared ones, the words it shows and loading
# first, the host that starts the game last.
PAGE_SCRIPTS = SHARED_SCRIPTS + ('page/words.js', 'page/loading.js', 'page/layout.js',
                                 'page/input.js', 'page/service_worker.js',
                                 'page/host.js')
UNNAMED = ('index.html', 'sw.js')  # asked for by their plain names: they name the build
# The picture the game shows first, which the page shows itself (its preview, then the
# picture) until the game does. Play does not wait for it: it is fetched after play's
# pictures, and the game draws it from the frame after it has arrived.
TITLE = 'img/GameTitle.png'
# The other pictures play does not wait for: the end screens, fetched last. The game draws
# them once they have arrived, and the page shows its loading line over their screens until
# then.
END_SCREENS = ('img/GameClear.png', 'img/GameOver.png')
# The title's small preview, made here from its pixels (web_preview.py): in the page itself,
# the first thing it shows.
PREVIEW = 'preview.webp'
# What shrinks when compressed; the pictures (PNG, WebP) do not.
COMPRESSED = ('.html', '.js', '.wasm', '.webmanifest')


def write(path, data):
    """Writes only when different, so that an unchanged site keeps its files' times."""
    if os.path.isfile(path):
        with open(path, 'rb') as f:
            if f.read() == data:
                return
    with open(path + '.part', 'wb') as f:
        f.write(data)
    os.replace(path + '.part', path)


def address(name, build):
    """Where the site keeps a file of this build: the build before its extension."""
    folder, base = posixpath.split(name)
    stem, extension = posixpath.splitext(base)
    return posixpath.join(folder, '%s.%s%s' % (stem, build, extension))


def main(argv):
    if len(argv) != 4:
        sys.exit('usage: web_site.py LINKED_DIR PLAIN_LINKED_DIR SITE_DIR')
    linked, plain, site = argv[1], argv[2], argv[3]
    sources = {name: os.path.join(linked, name) for name in LINKED}
    sources['index-simd.wasm'] = sources['index.wasm']
    sources['index.wasm'] = os.path.join(plain, 'index.wasm')
    sources['manifest.webmanifest'] = os.path.join(WEB, 'manifest.webmanifest')
    sources['game_worker.js'] = os.path.join(WEB, 'game_worker.js')
    for folder, _, names in sorted(os.walk(IMAGES)):
        for picture in sorted(names):
            if picture.endswith('.png'):
                path = os.path.join(folder, picture)
                sources[os.path.relpath(path, ROOT).replace(os.sep, '/')] = path
    # Play's first, then the title, the end screens last.
    pictures = sorted((n for n in sources if n.startswith('img/')),
                      key=lambda n: (n == TITLE or n in END_SCREENS, n in END_SCREENS, n))
    if TITLE not in pictures or any(' ' in n or ':' in n for n in pictures):
        sys.exit('web_site.py: no %s, or a picture whose name has a space or a colon' % TITLE)
    later = [name for name in (TITLE,) + END_SCREENS if name in sources]
    for icon in sorted(os.listdir(ICONS)):
        sources['icons/' + icon] = os.path.join(ICONS, icon)
    contents = {PREVIEW: preview(sources[TITLE])}
    for name, path in sources.items():
        with open(path, 'rb') as f:
            contents[name] = f.read()
    with open(os.path.join(plain, 'index.js'), 'rb') as f:
        if f.read() != contents['index.js']:
            sys.exit('web_site.py: the two builds of the game have different scripts')
    with open(os.path.join(WEB, 'sw.js'), 'rb') as f:
        worker = f.read()
    code = []
    for name in PAGE_SCRIPTS:
        with open(os.path.join(WEB, name), encoding='utf-8') as f:
            code.append(f.read())
    if any('</script' in text.lower() for text in code):
        sys.exit('web_site.py: a page script says </script')
    # The game's worker fetches files and makes the module with the same code as the page.
    contents['game_worker.js'] = b'\n'.join(
        [text.encode() for text in code[:len(SHARED_SCRIPTS)]] + [contents['game_worker.js']])

    digest = hashlib.sha256()
    for name in sorted(contents):
        digest.update(name.encode() + b'\0' + hashlib.sha256(contents[name]).digest())
    digest.update(worker)
    for text in code:
        digest.update(hashlib.sha256(text.encode()).digest())
    build = digest.hexdigest()[:16]

    def named(name):
        return address(name, build)
    manifest = json.loads(contents['manifest.webmanifest'])
    for icon in manifest['icons']:
        icon['src'] = named(icon['src'])
    contents['manifest.webmanifest'] = (json.dumps(manifest, indent=2) + '\n').encode()
    page = contents['index.html'].decode()
    script = '<script async type="text/javascript" src="index.js"></script>'
    page_scripts = '<!-- PAGE SCRIPTS -->'
    marks = (script, page_scripts, 'data-build=""', "fetch('%s'" % PREVIEW)
    if any(page.count(mark) != 1 for mark in marks):
        sys.exit('web_site.py: index.html is not the page shell.html makes')
    files = {name: [named(name), len(contents[name])] for name in sorted(contents)
             if name not in UNNAMED}
    listed = json.dumps({'build': build, 'files': files, 'pictures': pictures, 'title': TITLE,
                         'later': later}, separators=(',', ':')).replace('<', '\\u003c')
    # The page fetches the game's script itself, once it has painted.
    page = page.replace(script, '')
    page = page.replace(page_scripts, '<script type="application/json" id="site-files">%s</script>'
                        '\n<script>\n%s</script>' % (listed, '\n'.join(code)))
    page = page.replace('data-build=""', 'data-build="%s"' % build)
    page = page.replace(marks[3], "fetch('%s'" % named(PREVIEW))
    contents['index.html'] = page.encode()

    # What the service worker keeps, with each file's size (the page's is left unchecked).
    cached = dict({'index.html': 0}, **{named(name): len(contents[name]) for name in contents
                                        if name not in UNNAMED})
    contents['sw.js'] = worker.replace(b"'@BUILD@'", json.dumps(build).encode()).replace(
        b'@FILES@', json.dumps(cached, sort_keys=True).encode())
    served = {name if name in UNNAMED else named(name) for name in contents}

    for name in served:
        os.makedirs(os.path.dirname(os.path.join(site, name)), exist_ok=True)
    # What earlier builds served and this one does not.
    for folder, _, names in os.walk(site):
        for name in names:
            path = os.path.join(folder, name)
            kept = os.path.relpath(path, site).replace(os.sep, '/')
            for suffix in ('.gz', '.br'):
                if kept.endswith(suffix):
                    kept = kept[:-len(suffix)]
            if kept not in served:
                os.remove(path)
    compressors = [('.gz', ['gzip', '-9n', '-c'])]
    if shutil.which('brotli'):
        compressors.append(('.br', ['brotli', '-q', '11', '-c']))
    for name, data in contents.items():
        path = os.path.join(site, name if name in UNNAMED else named(name))
        write(path, data)
        if name.endswith(COMPRESSED):
            for suffix, command in compressors:
                packed = subprocess.run(command, input=data, stdout=subprocess.PIPE,
                                        check=True).stdout
                write(path + suffix, packed)
            if len(compressors) == 1 and os.path.exists(path + '.br'):
                os.remove(path + '.br')  # no brotli now: not a stale one
    print('web_site.py: build %s in %s' % (build, site))


if __name__ == '__main__':
    main(sys.argv)
