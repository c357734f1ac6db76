"""The engines the browser tests run in, chosen by TALVORIN_WEB_ENGINE (the first of
ENGINES by default), each an adapter in a file of its own here, engines/NAME.py, with
everything that is that engine's. Its class Engine answers browser.py's Browser:

    Engine(site, width, height, wait_for_pages, headless)
                       starts the browser for harness.site.Site `site` (its folder holds
                       the profile and logs); a window of width x height where it has one;
                       without wait_for_pages, go() returns before the page has loaded;
                       headless=False: a window on $DISPLAY
    close()            ends the browser and every process it started
    version()          the browser's name and version, as its automation tells it
    go(url)            opens an address in the current page
    run(script, args)  runs a script's body with `args` as its arguments in the current
                       page, waits for a promise it returns, and returns its value
    keys(actions)      [('down' or 'up', NAME)...] in one input sequence, keys named as
                       KeyboardEvent.code names them (harness/keys.py)
    click(selector)    a click on the element the CSS selector finds, through the engine's
                       input handling
    set_viewport(width, height)   the page's size in CSS pixels
    add_page_script(source)       runs source before anything else in every page opened
                                  from now on; returns what remove_page_script takes
    remove_page_script(identifier)
    console()          [{level, message}] said since the last call, errors (uncaught
                       exceptions, files that could not be had) as SEVERE
    hide_page(), show_page()      another page in front of the current one (a tab, or the
                       window minimised), in which scripts then run; and back
    new_page(), use_page(handle), close_page(), page()   pages of their own (windows or
                       tabs): opens one in front and returns its handle, goes to one,
                       closes the current one, the current one's handle
    screenshot()       PNG bytes of the page as shown

and, where its CANNOT does not say otherwise:

    emulate_touch_screen(width, height)   a phone or tablet of that size: touch alone, a
                       mobile viewport where the engine has one
    touch(kind, points)   touchStart (every finger down, new ones included), touchMove
                       (every finger down) or touchEnd (the fingers lifted); points are
                       (finger, x, y)
    accessible_names(role)   the names of the page's elements of an ARIA role, as its
                       accessibility tree has them
    page_thread_seconds(), processes(), collect_garbage(), page_heap_bytes()   what the
                       benchmark reads: the time the page's thread has spent on tasks, the
                       browser's processes {pid: kind}, a garbage collection, the page's
                       JavaScript heap

A failed command raises harness.waits.BrowserError (BrowserGone where the page or the
browser is lost). What the engine's automation cannot do is its CANNOT, {capability: why},
each capability one of CAPABILITIES: the part of a test that needs it is left out there
(Browser.can, Browser.cannot). A new capability is a line here and one in the CANNOT of
each engine without it; a new engine a file here and its name in ENGINES and in
tests/web/CMakeLists.txt's web_engines."""
import importlib

ENGINES = ('chromium', 'firefox', 'webkit')

# What an engine's automation may be unable to do, and where it matters.
CAPABILITIES = {
    'emulate a touch screen': 'Browser.emulate_touch_screen and Browser.touch',
    'send every touch event': 'every touch event of a touch reaching the page, not only its '
                              'pointer events',
    'zoom or scroll a page by touch': 'a pinch or swipe doing what it would on a phone',
    'read the accessibility tree': 'Browser.accessible_names',
    'give a page the focus': 'a click focusing a page or frame (document.hasFocus())',
    'tell the page an answer broke off': 'a download cut short failing as one',
    "press the keypad's Enter": "NumpadEnter arriving as the keypad's, not the main Enter",
    "time the page thread's tasks": 'Browser.page_thread_seconds',
    'tell its processes apart': 'Browser.processes',
    "read the page's heap": 'Browser.collect_garbage and Browser.page_heap_bytes',
}


def load(name):
    """The adapter class of the engine `name`."""
    if name not in ENGINES:
        raise RuntimeError('TALVORIN_WEB_ENGINE is %s, not one of %s' % (name, ', '.join(ENGINES)))
    engine = importlib.import_module('engines.' + name).Engine
    unknown = set(engine.CANNOT) - set(CAPABILITIES)
    if unknown:
        raise RuntimeError('engines/%s.py: %s not in CAPABILITIES' % (name, ', '.join(unknown)))
    return engine
