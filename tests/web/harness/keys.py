"""Keys by the names the W3C's UI Events give the keyboard's keys (KeyboardEvent.code:
Enter, NumpadEnter, Space, ArrowRight, Escape, End, ...), and the key values that
WebDriver's input actions send for them (the WebDriver standard's table of keys: what
selenium's Keys holds, and what Firefox's BiDi takes through puppeteer as they are). A
single printable character is its own key."""

WEBDRIVER_KEYS = {
    'Backspace': '\ue003', 'Tab': '\ue004',
    'Enter': '\ue006',        # the main Enter ("Return" in WebDriver's table)
    'NumpadEnter': '\ue007',  # the keypad's ("Enter" in WebDriver's table)
    'ShiftLeft': '\ue008', 'ControlLeft': '\ue009', 'AltLeft': '\ue00a',
    'Escape': '\ue00c', 'Space': '\ue00d', 'PageUp': '\ue00e', 'PageDown': '\ue00f',
    'End': '\ue010', 'Home': '\ue011', 'ArrowLeft': '\ue012', 'ArrowUp': '\ue013',
    'ArrowRight': '\ue014', 'ArrowDown': '\ue015', 'Delete': '\ue017',
}


def webdriver_key(name):
    """WebDriver's key value for a key named as KeyboardEvent.code names it."""
    if name in WEBDRIVER_KEYS:
        return WEBDRIVER_KEYS[name]
    if len(name) == 1 and name.isprintable():
        return name
    raise ValueError('no key named %r: one of %s, or a single character' % (
        name, ', '.join(sorted(WEBDRIVER_KEYS))))
