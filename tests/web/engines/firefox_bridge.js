// firefox_bridge.js -- Debian's Firefox ESR driven over WebDriver BiDi by puppeteer-core
// (tests/web/puppeteer, pinned by its package-lock.json; it never downloads a browser), for
// the Firefox engine's adapter (firefox.py). It reads one JSON command a line on stdin and
// answers each with one JSON line on stdout: {"id", "value"} or {"id", "error"}. Commands
// act on the current tab.
'use strict';
const readline = require('readline');
const path = require('path');
const puppeteer =
    require(path.join(__dirname, '..', 'puppeteer', 'node_modules', 'puppeteer-core'));

let browser = null;
const tabs = new Map();  // handle -> {page, log, fingers}
let current = null;      // a handle
let nextHandle = 1;
let viewport = null;

function tab() {
  const found = tabs.get(current);
  if (!found) throw new Error('no such window: ' + current);
  return found;
}

// The console of a tab, as Chromium's log has it: every message, with errors (and uncaught
// exceptions, and files that could not be had) as SEVERE.
function watch(page) {
  const log = [];
  page.on('console', (m) => log.push({level: m.type() === 'error' ? 'SEVERE' : m.type().toUpperCase(),
                                      message: m.text()}));
  page.on('pageerror', (e) => log.push({level: 'SEVERE', message: 'uncaught: ' + e.message}));
  page.on('requestfailed', (r) => {
    // A load called off (the page left before it ended, or the browser no longer wanted an
    // icon it had asked for itself) failed nowhere; Chromium's log has none of these either.
    const reason = (r.failure() || {}).errorText;
    if (reason !== 'NS_BINDING_ABORTED') {
      log.push({level: 'SEVERE', message: r.url() + ' - failed to load (' + reason + ')'});
    }
  });
  page.on('response', (r) => {
    // The browser's own look for an icon is no file of the page's.
    if (r.status() >= 400 && !r.url().endsWith('/favicon.ico')) {
      log.push({level: 'SEVERE', message: r.url() + ' - the server answered ' + r.status()});
    }
  });
  return log;
}

async function addTab(page) {
  const handle = 'tab-' + nextHandle++;
  if (viewport) await page.setViewport(viewport);
  tabs.set(handle, {page, log: watch(page), fingers: new Map()});
  return handle;
}

// A script of the test's, run as WebDriver runs one: a function body with its arguments,
// whose promise is waited for.
function expression(script, args) {
  return '(function() {\n' + script + '\n}).apply(null, ' + JSON.stringify(args || []) + ')';
}

async function element(selector) {
  const found = await tab().page.$(selector);
  if (!found) throw new Error('no such element: ' + selector);
  return found;
}

// The session's BiDi commands for the current tab's page: what puppeteer has no call for.
function bidi(method, params) {
  const context = tab().page.mainFrame().browsingContext;
  return context.userContext.browser.session.send(method, {context: context.id, ...params});
}

// One pointer source of BiDi's per finger, of pointer type touch (Firefox turns them into
// touch and pointer events both). The fingers down, with where they are, are kept per tab.
function finger(id, actions) {
  return {type: 'pointer', id: 'finger-' + id, parameters: {pointerType: 'touch'}, actions};
}

// Touches as Chromium's Input.dispatchTouchEvent takes them: touchStart lists every finger
// down, new ones included; touchMove every finger down, where it is now; touchEnd the
// fingers lifted. Each becomes one tick of BiDi's input actions, every finger in it at once.
async function touch(kind, points) {
  const fingers = tab().fingers;
  const sources = [];
  for (const [id, x, y] of points) {
    const at = {type: 'pointerMove', x: Math.round(x), y: Math.round(y)};
    const was = fingers.get(id);
    const moved = was !== undefined && (was[0] !== at.x || was[1] !== at.y);
    if (kind === 'touchStart' && was === undefined) {
      sources.push(finger(id, [at, {type: 'pointerDown', button: 0}]));
      fingers.set(id, [at.x, at.y]);
    } else if (kind === 'touchMove' && moved) {
      sources.push(finger(id, [at]));
      fingers.set(id, [at.x, at.y]);
    } else if (kind === 'touchEnd' && was !== undefined) {
      sources.push(finger(id, moved ? [at, {type: 'pointerUp', button: 0}]
                                    : [{type: 'pointerUp', button: 0}]));
      fingers.delete(id);
    } else if (kind === 'touchEnd' || (kind === 'touchMove' && was === undefined)) {
      throw new Error(kind + ' for finger ' + id + ', which is not down');
    } else if (!['touchStart', 'touchMove'].includes(kind)) {
      throw new Error('no such touch: ' + kind);
    }
  }
  if (sources.length) await bidi('input.performActions', {actions: sources});
}

// The accessible names of the elements of a role that are in the page's accessibility tree,
// as Firefox's own tree names them: each element found by its role, and then found again by
// that role and the name it should have (its label), so that a name is only the tree's.
async function accessibleNames(role) {
  const frame = tab().page.mainFrame();
  const names = [];
  for (const found of await frame.$$('::-p-aria([role=' + JSON.stringify(role) + '])')) {
    const label = await found.evaluate((e) => e.getAttribute('aria-label') ||
                                              e.textContent.trim());
    const named = await frame.$$('::-p-aria([name=' + JSON.stringify(label) + '][role=' +
                                 JSON.stringify(role) + '])');
    let same = false;
    for (const other of named) {
      same = same || await found.evaluate((e, o) => e === o, other);
    }
    names.push(same ? label : '(not named ' + label + ')');
  }
  return names;
}

const commands = {
  async launch({profile, width, height, headless, prefs}) {
    browser = await puppeteer.launch({
      browser: 'firefox', executablePath: '/usr/bin/firefox-esr', headless,
      userDataDir: profile, protocolTimeout: 110000,
      defaultViewport: null,
      extraPrefsFirefox: {
        // Quiet and offline, as the Chromium flags are.
        'app.update.enabled': false, 'browser.shell.checkDefaultBrowser': false,
        'datareporting.policy.dataSubmissionEnabled': false, 'network.http.http3.enable': false,
        'dom.serviceWorkers.enabled': true,
        ...prefs,
      },
    });
    viewport = {width, height};
    const pages = await browser.pages();
    current = await addTab(pages[0]);
    // The tab in front, with the focus, as a player's is.
    await pages[0].bringToFront();
    return current;
  },
  async go({url, wait}) {
    // No finger of the last page's still down on the next one: each is lifted off the last
    // page where it is (a touchend there), as a finger would be.
    const down = [...tab().fingers].map(([id, [x, y]]) => [id, x, y]);
    if (down.length) await touch('touchEnd', down);
    const going = tab().page.goto(url, {waitUntil: 'load', timeout: 60000});
    if (wait) {
      await going;
    } else {
      going.catch(() => {});
    }
    return null;
  },
  async run({script, args}) {
    const value = await tab().page.evaluate(expression(script, args));
    return value === undefined ? null : value;
  },
  async viewport({width, height}) {
    viewport = {width, height};
    await tab().page.setViewport(viewport);
    return null;
  },
  async addScript({source}) {
    const {identifier} = await tab().page.evaluateOnNewDocument(source);
    return identifier;
  },
  async removeScript({identifier}) {
    await tab().page.removeScriptToEvaluateOnNewDocument(identifier);
    return null;
  },
  async log() {
    const log = tab().log.splice(0);
    return log;
  },
  async click({selector}) {
    await (await element(selector)).click();
    return null;
  },
  async keys({actions}) {
    const keyboard = tab().page.keyboard;
    for (const [kind, key] of actions) {
      if (kind === 'down') {
        await keyboard.down(key);
      } else {
        await keyboard.up(key);
      }
    }
    return null;
  },
  async touch({kind, points}) {
    await touch(kind, points);
    return null;
  },
  async accessibleNames({role}) { return accessibleNames(role); },
  async newTab() {
    const page = await browser.newPage();
    current = await addTab(page);
    await page.bringToFront();
    return current;
  },
  async switchTab({handle}) {
    current = handle;
    await tab().page.bringToFront();
    return null;
  },
  async closeTab() {
    await tab().page.close();
    tabs.delete(current);
    return null;
  },
  async handles() { return [...tabs.keys()]; },
  async version() { return browser.version(); },
  async screenshot() { return tab().page.screenshot({encoding: 'base64'}); },
  async quit() {
    if (browser) await browser.close();
    browser = null;
    return null;
  },
};

const lines = readline.createInterface({input: process.stdin});
let queue = Promise.resolve();
lines.on('line', (line) => {
  const command = JSON.parse(line);
  queue = queue.then(async () => {
    let answer;
    try {
      const run = commands[command.cmd];
      if (!run) throw new Error('no such command: ' + command.cmd);
      answer = {id: command.id, value: await run(command)};
    } catch (error) {
      answer = {id: command.id, error: String(error && error.message || error)};
    }
    process.stdout.write(JSON.stringify(answer) + '\n');
  });
});
lines.on('close', () => {
  queue.then(() => (browser ? browser.close() : null)).catch(() => {}).then(() => process.exit(0));
});
