#!/usr/bin/python3
"""web_site.py -- finishes the browser version's static site from what em++ linked.

    /usr/bin/python3 tools/web_site.py LINKED_DIR SITE_DIR

Copies index.html (with the page's scripts, src/platform/web/picture_files.js and page/*.js,
written into it), index.js and index.wasm from LINKED_DIR, with the game's worker
(game_worker.js, picture_files.js written into it too), the
pictures (img/, each its own file), the web app manifest, its icons (made by
tools/make_images.py) and the service worker into SITE_DIR. The build is named by a
hash of every file the site serves: every file but the page and the service worker is asked
for with ?v=BUILD (index.js?v=BUILD, img/GameTitle.png?v=BUILD, ...), so caches may keep
them for good, and the service worker's cache is named after it. The page learns the build
and its pictures from its <html> element: data-build, and data-pictures, every picture as
NAME:BYTES, the title's first (the page fetches it first and shows it while the game
starts). The files that compress (the page, the scripts, the wasm) get precompressed copies
beside them for servers that send those: NAME.gz (gzip -9n) and, where Debian's brotli is
installed, NAME.br.
"""
import hashlib
import json
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
WEB = os.path.join(ROOT, 'src', 'platform', 'web')
ICONS = os.path.join(ROOT, 'packaging', 'icons', 'web')

IMAGES = os.path.join(ROOT, 'img')

LINKED = ('index.html', 'index.js', 'index.wasm')
# The page's scripts, in the order they run: the picture fetcher and loading first, the host
# that starts the game last.
PAGE_SCRIPTS = ('picture_files.js', 'page/loading.js', 'page/layout.js', 'page/input.js',
                'page/service_worker.js', 'page/host.js')
UNNAMED = ('index.html', 'sw.js')  # asked for by their plain names: they name the build
# The picture the game shows first, which the page shows itself until the game does.
TITLE = 'img/GameTitle.png'
# What shrinks when compressed; the pictures (PNG) do not.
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


def main(argv):
    if len(argv) != 3:
        sys.exit('usage: web_site.py LINKED_DIR SITE_DIR')
    linked, site = argv[1], argv[2]
    sources = {name: os.path.join(linked, name) for name in LINKED}
    sources['manifest.webmanifest'] = os.path.join(WEB, 'manifest.webmanifest')
    sources['game_worker.js'] = os.path.join(WEB, 'game_worker.js')
    for folder, _, names in sorted(os.walk(IMAGES)):
        for picture in sorted(names):
            if picture.endswith('.png'):
                path = os.path.join(folder, picture)
                sources[os.path.relpath(path, ROOT).replace(os.sep, '/')] = path
    pictures = sorted((n for n in sources if n.startswith('img/')), key=lambda n: n != TITLE)
    if not pictures or pictures[0] != TITLE or any(' ' in n or ':' in n for n in pictures):
        sys.exit('web_site.py: no %s, or a picture whose name has a space or a colon' % TITLE)
    for icon in sorted(os.listdir(ICONS)):
        sources['icons/' + icon] = os.path.join(ICONS, icon)
    contents = {}
    for name, path in sources.items():
        with open(path, 'rb') as f:
            contents[name] = f.read()
    with open(os.path.join(WEB, 'sw.js'), 'rb') as f:
        worker = f.read()
    code = []
    for name in PAGE_SCRIPTS:
        with open(os.path.join(WEB, name), encoding='utf-8') as f:
            code.append(f.read())
    if any('</script' in text.lower() for text in code):
        sys.exit('web_site.py: a page script says </script')
    # The game's worker fetches pictures with the same code as the page.
    contents['game_worker.js'] = code[0].encode() + b'\n' + contents['game_worker.js']

    digest = hashlib.sha256()
    for name in sorted(contents):
        digest.update(name.encode() + b'\0' + hashlib.sha256(contents[name]).digest())
    digest.update(worker)
    for text in code:
        digest.update(hashlib.sha256(text.encode()).digest())
    build = digest.hexdigest()[:16]

    named = lambda name: '%s?v=%s' % (name, build)
    page = contents['index.html'].decode()
    script = '<script async type="text/javascript" src="index.js"></script>'
    page_scripts = '<!-- PAGE SCRIPTS -->'
    marks = (script, page_scripts, 'data-build=""', 'data-pictures=""', 'href="icons/icon-192.png"')
    if any(page.count(mark) != 1 for mark in marks):
        sys.exit('web_site.py: index.html is not the page shell.html makes')
    # The page starts the game's script itself, once it has asked for the title picture.
    page = page.replace(script, '')
    page = page.replace(page_scripts, '<script>\n%s</script>' % '\n'.join(code))
    page = page.replace('data-build=""', 'data-build="%s"' % build)
    page = page.replace('data-pictures=""', 'data-pictures="%s"' % ' '.join(
        '%s:%d' % (name, len(contents[name])) for name in pictures))
    for link in marks[4:]:
        name = link[6:-1]
        page = page.replace(link, 'href="%s"' % named(name))
    contents['index.html'] = page.encode()
    manifest = json.loads(contents['manifest.webmanifest'])
    for icon in manifest['icons']:
        icon['src'] = named(icon['src'])
    contents['manifest.webmanifest'] = (json.dumps(manifest, indent=2) + '\n').encode()

    cached = ['index.html'] + sorted(named(name) for name in contents if name not in UNNAMED)
    contents['sw.js'] = worker.replace(b"'@BUILD@'", json.dumps(build).encode()).replace(
        b'@FILES@', json.dumps(cached).encode())

    for name in contents:
        os.makedirs(os.path.dirname(os.path.join(site, name)), exist_ok=True)
    # What earlier builds served and this one does not.
    for stale in ('index.data', 'picture_worker.js', 'picture_worker.wasm'):
        for suffix in ('', '.gz', '.br'):
            if os.path.exists(os.path.join(site, stale + suffix)):
                os.remove(os.path.join(site, stale + suffix))
    compressors = [('.gz', ['gzip', '-9n', '-c'])]
    if shutil.which('brotli'):
        compressors.append(('.br', ['brotli', '-q', '11', '-c']))
    for name, data in contents.items():
        write(os.path.join(site, name), data)
        if name.endswith(COMPRESSED):
            for suffix, command in compressors:
                packed = subprocess.run(command, input=data, stdout=subprocess.PIPE,
                                        check=True).stdout
                write(os.path.join(site, name + suffix), packed)
            if len(compressors) == 1 and os.path.exists(os.path.join(site, name + '.br')):
                os.remove(os.path.join(site, name + '.br'))  # no brotli now: not a stale one
    print('web_site.py: build %s in %s' % (build, site))


if __name__ == '__main__':
    main(sys.argv)
