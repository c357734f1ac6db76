"""The scripts the tests run in a page, each in a file of its own: js/NAME.js declares one
function, nameInCamelCase, and nothing else. body(NAME) runs it as a script run by
Browser.js (its arguments are the script's; a promise it returns is waited for);
page_script(NAME, ARGS...) calls it with those arguments (JSON) as a script that runs
before anything else in a page (Browser.add_page_script)."""
import functools
import json
import os
import re

JS = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), 'js')


def function_name(name):
    """read_canvas -> readCanvas."""
    first, *rest = name.split('_')
    return first + ''.join(word.capitalize() for word in rest)


@functools.lru_cache(maxsize=None)
def source(name):
    """The text of js/NAME.js, which must declare function nameInCamelCase."""
    path = os.path.join(JS, name + '.js')
    with open(path, encoding='utf-8') as f:
        text = f.read()
    if not re.search(r'^function %s\(' % function_name(name), text, re.M):
        raise RuntimeError('%s declares no function %s' % (path, function_name(name)))
    return text


def body(name):
    """A script body that returns what js/NAME.js's function returns for the arguments the
    script is given."""
    return '%s\nreturn %s.apply(null, arguments);' % (source(name), function_name(name))


def page_script(name, *args):
    """A script that calls js/NAME.js's function with `args`, leaving no name behind."""
    return '(function() {\n%s\n%s(%s);\n})();' % (
        source(name), function_name(name), ', '.join(json.dumps(a) for a in args))
