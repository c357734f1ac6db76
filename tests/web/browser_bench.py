#!/usr/bin/python3
# browser_bench.py -- what the browser version costs in headless Chromium, the frame
# benchmark's twin: per frame, the time spent composing, converting the changed rectangles,
# putting them on the canvas and yielding (ASYNCIFY), the main thread's and the processes'
# CPU, and the frame rate on displays of 60, 120 and 144 Hz; from navigation to the title,
# first visit and second (cached by the service worker), with the longest gap between
# animation frames and the page's thread's tasks over 50 ms in the first seconds (Enter
# held from the title's first showing in any form until after the game's title frame),
# beside an anchor page that only lets the browser decode and draw the title picture, and
# beside an earlier build (--before) if given; the first picture (the title's preview) and
# play's first frame with Enter held so, and, in a start of its own with nothing pressed,
# the game's title frame (from which it plays) and the full title picture on screen (the
# page's copy or the game's frame), each as a multiple of the anchor's title time in the
# same run; the bytes and answers a first visit costs, counted by network_server.py,
# and (--slow-network) the same over a slow phone network and a 3G-like one; the start-up
# and whole-screen frames again as an engine without WebAssembly SIMD runs them (the plain
# build); (--long-play) memory over long play, with the game in its worker and on the
# page's thread; Lighthouse's scores where it is installed. (--start-only) measures only
# the start-ups and the loading, not the frames. (--engines) measures, in Chromium, Firefox
# ESR and WebKitGTK one after the other (the engines of engines/), only what a whole
# frame costs and first visits over the slow profile (medians of --runs), each beside its
# engine's anchor (browser.py's Browser; what an engine cannot measure is left out, saying
# so; --start-only: the first visits alone).
# Figures for people to read; nothing here passes or fails on a timing.
#
#   TALVORIN_WEB_SITE=build-web/site /usr/bin/python3 tests/web/browser_bench.py \
#       [--seconds N] [--runs N] [--before OTHER_SITE] [--slow-network] [--lighthouse]
#       [--long-play SECONDS] [--start-only] [--engines chromium,firefox,webkit]
import argparse
import json
import os
import statistics
import subprocess
import tempfile
import time
import urllib.parse

from browser import NO_SIMD_ENGINE, Browser
from engines import chromium
from harness import scripts
from harness.processes import guard
from harness.site import HERE, Site, settings_from_environment, site_files
from harness.waits import wait_for

SITE, _, ROOT = settings_from_environment()


# The whole screen changes at every frame: Play, Setup (black), title, over and over.
def every_frame_new(rounds):
    return '1\n' + '1 Enter\n1 Esc\n1\n' * rounds


def process_cpu_seconds(pid):
    with open('/proc/%d/stat' % pid) as f:
        fields = f.read().rsplit(')', 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf('SC_CLK_TCK')


def measure(browser, seconds):
    """Per-frame figures over `seconds` of the game as it runs now; the page's thread and
    the browser's processes where the engine tells them."""
    tasks = browser.can("time the page thread's tasks")
    processes = browser.processes() if browser.can('tell its processes apart') else {}
    cpu0 = {p: process_cpu_seconds(p) for p in processes}
    m0 = browser.page_thread_seconds() if tasks else None
    s0 = browser.stats()
    time.sleep(seconds)
    s1 = browser.stats()
    m1 = browser.page_thread_seconds() if tasks else None
    cpu = {}
    for pid, kind in processes.items():
        try:
            cpu[kind] = cpu.get(kind, 0) + process_cpu_seconds(pid) - cpu0[pid]
        except OSError:
            pass
    frames = max(s1['frames'] - s0['frames'], 1)
    elapsed = (s1['now'] - s0['now']) / 1000

    def per_frame(name):
        return (s1[name] - s0[name]) / frames

    result = {
        'frames_per_s': (s1['frames'] - s0['frames']) / elapsed,
        'refreshes_per_s': (s1['refreshes'] - s0['refreshes']) / elapsed,
        'ms_per_frame': {
            'compose': per_frame('composeMs'),
            'convert': per_frame('convertMs'),
            'putImageData': per_frame('uploadMs'),
            'asyncify_rewind': per_frame('rewindMs'),
            'asyncify_unwind': per_frame('unwindMs'),
            'wasm_frame': per_frame('workMs'),
        },
        'pixels_per_frame': per_frame('pixels'),
        'rects_per_frame': per_frame('rects'),
    }
    if tasks:
        result['ms_per_frame']['page_thread_tasks'] = 1000 * (m1 - m0) / frames
    if processes:
        result['cpu_ms_per_frame'] = {kind: 1000 * value / frames
                                      for kind, value in sorted(cpu.items())}
    return result


def start(browser, simulated_hz=None, query=''):
    added = (browser.add_page_script(scripts.page_script('simulated_display', simulated_hz))
             if simulated_hz else None)
    try:
        browser.open('index.html' + query)
    finally:
        if added is not None:
            browser.remove_page_script(added)


def title_and_play(browser, seconds, simulated_hz=None):
    """The still title, then play with Space held: the creature and shots move every frame.
    A simulated display is the page's: the game runs on the page's thread for it."""
    start(browser, simulated_hz, '?host=page' if simulated_hz else '')
    browser.wait_frames(30)  # the title shown, the other pictures decoded in its still frames
    result = {'title': measure(browser, seconds)}
    browser.tap('Enter')
    browser.wait_frames(10)
    browser.key_down('Space')
    browser.wait_frames(60)  # shots in flight
    result['play'] = measure(browser, seconds)
    browser.key_up('Space')
    return result


def start_up(browser):
    """From navigation to the first frames, in ms."""
    start(browser)
    browser.wait_frames(3)
    timing = browser.js('var t = performance.getEntriesByType("navigation")[0];'
                        'return [t.responseEnd, t.domContentLoadedEventEnd];')
    browser.wait_frames(30)
    stats = browser.stats()
    origin = browser.js('return performance.timeOrigin')
    # The longest frame is one whose still picture left time to decode a whole-screen one.
    return {'page_loaded': timing[1], 'first_frame': stats['firstShownAt'] - origin,
            'title_shown': stats['titleShownAt'] - origin,
            'longest_frame_of_the_first_30': stats['longestWorkMs']}


def unpaced(browser, seconds):
    """Key scripts of full-screen changes, frames back to back: what a whole frame costs.
    Two lengths, so that what start-up costs (decoding the title) drops out."""
    runs = []
    for rounds in (50, 50 + int(150 * seconds)):
        start(browser, query='?keys=' + urllib.parse.quote(every_frame_new(rounds)))
        wait_for(lambda: browser.js('return document.body.dataset.scriptDone'), 120, 'the script')
        runs.append(browser.stats())
    short, long = runs
    frames = long['frames'] - short['frames']
    return {
        'frames_per_s': 1000 * frames / ((long['lastShownAt'] - long['firstShownAt']) -
                                         (short['lastShownAt'] - short['firstShownAt'])),
        'ms_per_frame': {name: (long[key] - short[key]) / frames for name, key in (
            ('compose', 'composeMs'), ('convert', 'convertMs'), ('putImageData', 'uploadMs'),
            ('asyncify_rewind', 'rewindMs'), ('asyncify_unwind', 'unwindMs'),
            ('wasm_frame', 'workMs'))},
        'pixels_per_frame': (long['pixels'] - short['pixels']) / frames,
    }


def without_simd(seconds):
    """Start-up and whole-screen frames as an engine without WebAssembly SIMD runs them:
    the plain build (the stand-in refuses the SIMD one)."""
    browser = Browser(SITE)
    try:
        browser.imitate_engine(NO_SIMD_ENGINE)
        return {'start_up_ms': start_up(browser),
                'whole_screen_every_frame_unpaced': unpaced(browser, seconds)}
    finally:
        browser.close()


def renderer_rss_mb(browser):
    """Resident memory of the browser's renderers (the page's thread and the game's
    worker)."""
    total = 0
    for pid, kind in browser.processes().items():
        if kind == 'renderer':
            try:
                with open('/proc/%d/status' % pid) as f:
                    total += next(int(line.split()[1]) for line in f if line.startswith('VmRSS:'))
            except (OSError, StopIteration):
                pass
    return total / 1024


def long_play(seconds, host):
    """Memory over `seconds` of play with the game in `host` (its worker or the page's
    thread): the wasm memory, the page's JavaScript heap after a collection, and the
    renderers' resident memory, after the first 10 s and at the end."""
    browser = Browser(SITE, host=host)
    try:
        if not browser.can("read the page's heap"):
            return 'not measured in %s' % browser.name
        rss = browser.can('tell its processes apart')
        start(browser)
        browser.tap('Enter')
        browser.wait_frames(30)
        browser.key_down('Space')  # shots all the time
        time.sleep(10)

        def look():
            browser.collect_garbage()
            stats = browser.stats()
            found = {'frames': stats['frames'], 'wasm_mb': stats['heapBytes'] / 2 ** 20,
                     'page_heap_mb': browser.page_heap_bytes() / 2 ** 20}
            if rss:
                found['renderers_rss_mb'] = renderer_rss_mb(browser)
            return found
        first = look()
        time.sleep(seconds)
        last = look()
        browser.key_up('Space')
        frames = last['frames'] - first['frames']
        return {'frames': frames, 'frames_per_s': frames / seconds, 'after_10_s': first,
                'growth': {k: last[k] - first[k] for k in first if k != 'frames'}}
    finally:
        browser.close()


# The anchor: a page that only lets the browser decode the title picture and draw it, with
# the time it was drawn (as the game's is when its title frame goes to the canvas).
ANCHOR_PAGE = os.path.join(HERE, 'pages', 'anchor.html')


# On every page of a start-up run, the gaps between animation frames in its first seconds,
# and Enter held where asked: js/watch_frame_gaps.js.


def one_start(browser, page, window_ms, hold):
    """Navigation to the title on `page`, and the frame gaps of its first window_ms; with
    `hold`, Enter held from the first picture on, to play."""
    added = browser.add_page_script(scripts.page_script('watch_frame_gaps', window_ms, hold))
    try:
        browser.go(page)
    finally:
        browser.remove_page_script(added)
    wait_for(lambda: browser.js('return window.frameGaps && frameGaps.titleAt'), 60, 'the title')
    if page != 'anchor.html' and not hold:  # only the times to the title: no frame gaps
        gaps = browser.js('return frameGaps')
        return {'ready_ms': gaps['readyAt'], 'title_ms': gaps['titleAt'],
                'title_on_screen_ms': min(gaps['coverAt'] or gaps['titleAt'], gaps['titleAt'])}
    gaps = wait_for(lambda: browser.js('return window.frameGaps && frameGaps.done && frameGaps'),
                    window_ms / 1000 + 30, 'the frames of the first seconds')
    paint = browser.js("var p = performance.getEntriesByName('first-contentful-paint')[0];"
                       "return p ? p.startTime : 0")
    figures = {'first_paint_ms': paint, 'longest_gap_ms': gaps['longest'],
               'longest_gap_after_title_ms': gaps['longestAfterTitle'],
               'page_thread_tasks_over_50ms': gaps['longTasks'],
               'page_thread_longest_task_ms': gaps['longestTask']}
    if page == 'anchor.html':
        title = browser.js('return window.titleAt')
        return dict(figures, title_ms=title, title_on_screen_ms=title, first_picture_ms=title)
    play = wait_for(lambda: browser.js('return frameGaps.playAt'), 60, 'play')
    return dict(figures, play_with_enter_held_ms=play, first_picture_ms=min(
        x for x in (gaps['previewAt'], gaps['coverAt'], gaps['readyAt']) if x))


def cold_and_warm(site, root, page, window_ms, network=None, warm=True, engine=None):
    """One fresh browser's first visit (nothing cached) and second: {'cold': figures,
    'warm': figures}; behind `network` (network_server.py's options), with the bytes and
    answers the server sent on the first. The game's page twice, each time in a fresh
    browser: Enter held from the first picture (to play), and nothing pressed (to the title
    picture)."""
    run = {'cold': {}, 'warm': {}}
    for hold in ([True, False] if page == 'index.html' else [False]):
        browser = Browser(site, network=network, engine=engine)
        try:
            os.symlink(os.path.join(root, 'img', 'GameTitle.png'),
                       os.path.join(browser.folder, 'GameTitle.png'))
            with open(ANCHOR_PAGE, 'rb') as f:
                browser.add_file('anchor.html', f.read())
            run['cold'].update(one_start(browser, page, window_ms, hold))
            if network is not None and (hold or page != 'index.html'):
                run['cold']['bytes_sent'] = sum(a['bytes'] for a in browser.answers())
                run['cold']['answers'] = len(browser.answers())
            if not warm:
                continue
            if page == 'index.html':  # once the service worker has kept the site
                wait_for(lambda: browser.call('kept'), 30, 'the cache')
            run['warm'].update(one_start(browser, page, window_ms, hold))
        finally:
            browser.close()
    return {visit: figures for visit, figures in run.items() if figures}


def start_to_title(sites, root, runs, window_ms, network=None, warm=True, engine=None,
                   each_run=None):
    """Time to the title and frame gaps, the game's (and an earlier build's) beside the
    anchor's, measured in the same run, alternating run by run so that a busy spell hits
    them all: medians of `runs` each. title_ms is the game's first title frame;
    title_on_screen_ms the earlier of that and the page's own title picture. `each_run`, if
    given, gets every run's first-visit figures by page."""
    pages = [('anchor_browser_decodes_title', sites['now'], 'anchor.html')] + [
        ('game_' + label, path, 'index.html') for label, path in sites.items()]
    done = {name: {'cold': [], 'warm': []} for name, _, _ in pages}
    for _ in range(runs):
        for name, site, page in pages:
            for visit, run in cold_and_warm(site, root, page, window_ms, network, warm,
                                            engine).items():
                done[name][visit].append(run)
    if each_run is not None:
        each_run.update({name: visits['cold'] for name, visits in done.items()})
    return {name: {visit: {figure: statistics.median(run[figure] for run in kept)
                           for figure in kept[0]}
                   for visit, kept in visits.items() if kept}
            for name, visits in done.items()}


# About a slow 4G link: 150 ms before each answer, 200 KB/s shared by every answer; and
# about 3G: 400 ms, 50 KB/s.
SLOW_NETWORK = ['--latency', '150', '--rate', '200000']
THREE_G_NETWORK = ['--latency', '400', '--rate', '50000']


def beside_anchor(figures):
    """Each build's first picture (the preview), its title frame (from which it plays), the
    full title picture and play (Enter held from the first picture on) as multiples of the
    anchor's title time in the same run."""
    ratios = {}
    for visit, anchor in figures['anchor_browser_decodes_title'].items():
        for name, game in figures.items():
            if name.startswith('game_') and visit in game:
                ratios.setdefault(name, {})[visit] = {
                    figure: game[visit][figure] / anchor['title_ms']
                    for figure in ('first_picture_ms', 'ready_ms', 'title_on_screen_ms',
                                   'play_with_enter_held_ms')}
    return ratios


def lighthouse(site):
    """Lighthouse's scores, where it is installed from the lock file in tests/web/lighthouse
    (npm ci --prefix tests/web/lighthouse); else why not."""
    tool = os.path.join(HERE, 'lighthouse', 'node_modules', '.bin', 'lighthouse')
    if not os.path.exists(tool):
        return 'not installed: npm ci --prefix tests/web/lighthouse'
    scores = {}
    served = Site(site)
    try:
        served.start_server(any_port=True)
        for preset in ('desktop', 'mobile'):
            with tempfile.TemporaryDirectory() as profile:
                # Lighthouse drives Chromium itself, with the flags the tests give it.
                flags = ' '.join(f for f in chromium.FLAGS if not f.startswith('--window-size'))
                command = [tool, served.base + 'index.html', '--quiet', '--output=json',
                           '--output-path=stdout', '--chrome-flags=%s --user-data-dir=%s'
                           % (flags, profile)]
                if preset == 'desktop':
                    command.append('--preset=desktop')
                done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                      env=dict(os.environ, CHROME_PATH='/usr/bin/chromium'),
                                      timeout=300)
                if done.returncode != 0:
                    scores[preset] = 'lighthouse failed (%d)' % done.returncode
                    continue
                report = json.loads(done.stdout)
                scores[preset] = {name: round(100 * category['score'])
                                  for name, category in report['categories'].items()}
                scores[preset]['total_blocking_time_ms'] = \
                    report['audits']['total-blocking-time']['numericValue']
    finally:
        served.close()
    return scores


def rounded(value):
    if isinstance(value, dict):
        return {k: rounded(v) for k, v in value.items()}
    return round(value, 3) if isinstance(value, float) else value


def frame_figures(seconds, long_play_seconds):
    """What frames cost: start-up, displays, whole-screen frames, without SIMD, long play."""
    results = {}
    browser = Browser(SITE)
    try:
        results.update({
            'start_up_ms': start_up(browser),
            'display_60hz': title_and_play(browser, seconds),
            'display_120hz_simulated_page_host': title_and_play(browser, seconds, 120),
            'display_144hz_simulated_page_host': title_and_play(browser, seconds, 144),
            'whole_screen_every_frame_unpaced': unpaced(browser, seconds),
        })
    finally:
        browser.close()
    results['without_simd'] = without_simd(seconds)
    if long_play_seconds:
        results['long_play_memory'] = {host: long_play(long_play_seconds, host)
                                       for host in ('worker', 'page')}
    return results


def engines_side_by_side(engines, seconds, runs, frames=True):
    """What a whole frame costs (the game in its worker, frames back to back), and first
    visits over the slow profile (the anchor's title beside the game's first picture, title
    and play; medians of `runs`, the anchor and the game alternating), in each engine, one
    after the other in this run: figures to read beside each other and beside each engine's
    own anchor. Without `frames`, only the first visits."""
    results = {}
    for engine in engines:
        figures = {}
        browser = Browser(SITE, engine=engine)
        try:
            figures['version'] = browser.engine_version()
            if frames:
                figures['whole_screen_every_frame_unpaced'] = unpaced(browser, seconds)
                figures['display_60hz'] = title_and_play(browser, seconds)
        finally:
            browser.close()
        each = {}
        slow = start_to_title({'now': SITE}, ROOT, runs, 40000, SLOW_NETWORK, warm=False,
                              engine=engine, each_run=each)
        anchors = [run['title_ms'] for run in each['anchor_browser_decodes_title']]
        figures.update({
            'slow_network_first_visit': {n: f['cold'] for n, f in slow.items()},
            'slow_network_beside_anchor': beside_anchor(slow),
            # Each run's full title and play beside that run's anchor.
            'slow_network_each_run_beside_anchor': [
                {'title_on_screen': game['title_on_screen_ms'] / anchor,
                 'play_with_enter_held': game['play_with_enter_held_ms'] / anchor,
                 'anchor_title_ms': anchor, 'bytes_sent': game['bytes_sent'],
                 'answers': game['answers']}
                for game, anchor in zip(each['game_now'], anchors)],
        })
        results[engine] = figures
    return results


def main():
    guard()
    parser = argparse.ArgumentParser(description='What the browser version costs per frame.')
    parser.add_argument('--seconds', type=float, default=5, help='length of each measurement')
    parser.add_argument('--runs', type=int, default=3,
                        help='start-ups of each page, cold and warm (with --engines: first '
                             'visits over the slow profile in each engine)')
    parser.add_argument('--before', metavar='SITE',
                        help='an earlier build of the site, measured beside this one')
    parser.add_argument('--lighthouse', action='store_true', help="Lighthouse's scores too")
    parser.add_argument('--long-play', type=float, default=0, metavar='SECONDS',
                        help='memory over this long a play, in both hosts')
    parser.add_argument('--start-only', action='store_true',
                        help='only the start-ups and loading, not the frames (with --engines: '
                             'only the slow first visits)')
    parser.add_argument('--slow-network', action='store_true',
                        help='a first visit over a slow network too (about a minute a page)')
    parser.add_argument('--engines', metavar='ENGINE,...',
                        help='only frame cost and a slow first visit, in each of these engines '
                             '(chromium, firefox, webkit) beside each other')
    args = parser.parse_args()
    if args.engines:
        print(json.dumps(rounded(engines_side_by_side(args.engines.split(','), args.seconds,
                                                      args.runs, not args.start_only)),
                         indent=1))
        return
    seconds = args.seconds
    served = dict({'index.html': 'index.html'}, **{
        name: entry[0] for name, entry in site_files(SITE)['files'].items()
        if not name.startswith('icons/') and not name.startswith('manifest')})
    sizes = {name: (os.path.getsize(os.path.join(SITE, path)),
                    os.path.getsize(os.path.join(SITE, path + '.gz'))
                    if os.path.exists(os.path.join(SITE, path + '.gz')) else None)
             for name, path in sorted(served.items())}
    sites = {'now': SITE}
    if args.before:
        sites['before'] = args.before
    starts = start_to_title(sites, ROOT, args.runs, 5000)  # frame gaps: the first 5 s
    counted = start_to_title(sites, ROOT, 1, 5000, [], warm=False)
    # Frame gaps over the first 40 s: the whole load, on such a network.
    slow = start_to_title(sites, ROOT, 1, 40000, SLOW_NETWORK, warm=False) \
        if args.slow_network else None
    three_g = start_to_title(sites, ROOT, 1, 90000, THREE_G_NETWORK, warm=False) \
        if args.slow_network else None
    results = {
        'site_bytes_and_gzipped': sizes,
        'start_to_title_medians': starts,
        'start_to_title_beside_anchor': beside_anchor(starts),
        'first_visit_counted': {n: f['cold'] for n, f in counted.items()},
        'slow_network_first_visit': slow and {n: f['cold'] for n, f in slow.items()},
        'slow_network_beside_anchor': slow and beside_anchor(slow),
        'three_g_network_first_visit': three_g and {n: f['cold'] for n, f in three_g.items()},
        'three_g_network_beside_anchor': three_g and beside_anchor(three_g),
    }
    if not args.start_only:
        results.update(frame_figures(seconds, args.long_play))
    if args.lighthouse:
        results['lighthouse'] = {label: lighthouse(path) for label, path in sites.items()}
    print(json.dumps(rounded(results), indent=1))


if __name__ == '__main__':
    main()
