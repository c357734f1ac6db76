#!/usr/bin/python3
"""web_site.py -- finishes the browser version's static site from what em++ linked.

    /usr/bin/python3 tools/web_site.py LINKED_DIR SITE_DIR

Copies index.html, index.js, index.wasm, index.data and the picture worker
(picture_worker.js, .wasm) from LINKED_DIR, with the web app
manifest, its icons (made by tools/make_images.py) and the service worker into SITE_DIR.
The build is named by a hash of every file the site serves: index.html asks for
index.js?v=BUILD (and the page for index.wasm and index.data the same way), so caches may
keep them for good, and the service worker's cache is named after it. The files that
compress (the page, the scripts, the wasm) get precompressed copies beside them for servers
that send those: NAME.gz (gzip -9n) and, where Debian's brotli is installed, NAME.br.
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

LINKED = ('index.html', 'index.js', 'index.wasm', 'index.data', 'picture_worker.js',
          'picture_worker.wasm')
BUILT = LINKED[1:]  # asked for with ?v=BUILD
# What shrinks when compressed; the pictures (PNG, and index.data packs them) do not.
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
    # The title picture on its own too, for the picture worker to decode while the game loads.
    sources['img/GameTitle.png'] = os.path.join(ROOT, 'img', 'GameTitle.png')
    for icon in sorted(os.listdir(ICONS)):
        sources['icons/' + icon] = os.path.join(ICONS, icon)
    contents = {}
    for name, path in sources.items():
        with open(path, 'rb') as f:
            contents[name] = f.read()
    with open(os.path.join(WEB, 'sw.js'), 'rb') as f:
        worker = f.read()

    digest = hashlib.sha256()
    for name in sorted(contents):
        digest.update(name.encode() + b'\0' + hashlib.sha256(contents[name]).digest())
    digest.update(worker)
    build = digest.hexdigest()[:16]

    page = contents['index.html'].decode()
    script = '<script async type="text/javascript" src="index.js"></script>'
    if page.count(script) != 1 or page.count('data-build=""') != 1:
        sys.exit('web_site.py: index.html is not the page shell.html makes')
    page = page.replace(script, script.replace('index.js', 'index.js?v=' + build))
    contents['index.html'] = page.replace('data-build=""', 'data-build="%s"' % build).encode()

    early = ['img/GameTitle.png']  # asked for with ?v=BUILD too
    cached = ['index.html'] + ['%s?v=%s' % (name, build) for name in BUILT + tuple(early)] + \
        sorted(name for name in contents if name not in LINKED and name not in early)
    contents['sw.js'] = worker.replace(b"'@BUILD@'", json.dumps(build).encode()).replace(
        b'@FILES@', json.dumps(cached).encode())

    os.makedirs(os.path.join(site, 'icons'), exist_ok=True)
    os.makedirs(os.path.join(site, 'img'), exist_ok=True)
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
