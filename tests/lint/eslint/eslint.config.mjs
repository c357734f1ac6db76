// eslint.config.mjs -- ESLint's settings for the project's JavaScript (js_check in
// tests/lint/CMakeLists.txt), given with --config and run from the top of the checkout, so
// that the file patterns below are paths from there. ESLint's recommended rules everywhere;
// what differs from file to file is where it runs, and so which names it may use.
import js from '@eslint/js';
import globals from 'globals';

// The oldest engines that run the game (the first with WebAssembly: Chrome 57, Firefox 52,
// Safari 11) read ECMAScript 2017, so the site's scripts keep to it, and a caught error is
// named even when unused (the binding became optional in 2019).
const site = {ecmaVersion: 2017, sourceType: 'script'};
const caughtNamed = {'no-unused-vars': ['error', {caughtErrors: 'none'}]};

// What both of the game's threads have: the page's and a dedicated worker's names alike.
const eitherThread = Object.fromEntries(
    Object.entries(globals.browser).filter(([name]) => name in globals.worker));

// The web backend's files are named from its folder on (web/...), wherever that folder is.
// The page's scripts share its global scope (tools/web_site.py writes them into the page, in
// its PAGE_SCRIPTS order): each defines one name, which the others use. site_files.js and
// game_module.js run in the game's worker as well, so they may use only what both have.
const pageScripts = {
  '**/web/site_files.js': 'SiteFiles',
  '**/web/game_module.js': 'GameModule',
  '**/web/page/words.js': 'Words',
  '**/web/page/loading.js': 'Loading',
  '**/web/page/layout.js': 'Layout',
  '**/web/page/input.js': 'Input',
  '**/web/page/service_worker.js': 'ServiceWorkerLink',
  '**/web/page/host.js': 'Host',
};
const inBoth = ['**/web/site_files.js', '**/web/game_module.js'];
const pageNames = Object.fromEntries(Object.values(pageScripts).map((name) => [name, 'readonly']));

// What emscripten gives the code it links in (talvorin.js with --js-library, key_script.js
// with --pre-js), and what talvorin.js has besides: the game's C functions it calls
// (web_backend.cpp), and its own $TV, which emscripten makes the global TV.
const emscripten = {
  Module: 'readonly', addRunDependency: 'readonly', removeRunDependency: 'readonly',
  abort: 'readonly', mergeInto: 'readonly', LibraryManager: 'readonly', Asyncify: 'readonly',
  FS: 'readonly', HEAPU8: 'readonly', HEAP32: 'readonly', UTF8ToString: 'readonly',
  allocateUTF8: 'readonly', _malloc: 'readonly',
};
const library = Object.fromEntries(
    ['TV', '_web_frame_due', '_web_key', '_web_pad', '_web_pads_begin', '_web_pads_end',
     '_web_release_keys', '_web_restart_pacing', '_web_resumed_at']
        .map((name) => [name, 'readonly']));

// sw.js is a template: tools/web_site.py writes the build's list of files in place of
// @FILES@. ESLint reads it with an empty list there, of the same width, so that what it says
// points at the right columns.
const template = {
  preprocess: (text) => [text.replace('@FILES@', '[     ]')],
  postprocess: (messages) => messages.flat(),
  supportsAutofix: false,
};

export default [
  js.configs.recommended,
  {linterOptions: {reportUnusedDisableDirectives: 'error'}},

  ...Object.entries(pageScripts).map(([file, name]) => ({
    files: [file],
    languageOptions: {
      ...site,
      globals: {
        ...(inBoth.includes(file) ? eitherThread : globals.browser),
        ...Object.fromEntries(Object.entries(pageNames).filter(([other]) => other !== name)),
        // the module the game runs with, where it runs on the page's thread (host.js)
        Module: 'readonly',
      },
    },
    rules: {'no-unused-vars': ['error', {caughtErrors: 'none', varsIgnorePattern: `^${name}$`}]},
  })),
  {
    // The game's worker: site_files.js and game_module.js are written in above it.
    files: ['**/web/game_worker.js'],
    languageOptions: {
      ...site,
      globals: {...globals.worker, SiteFiles: 'readonly', GameModule: 'readonly'},
    },
    rules: caughtNamed,
  },
  {
    files: ['**/web/sw.js'],
    processor: template,
    languageOptions: {...site, globals: globals.serviceworker},
    rules: caughtNamed,
  },
  // Linked into the game's script: they run wherever the module runs.
  {
    files: ['**/web/key_script.js'],
    languageOptions: {...site, globals: {...eitherThread, ...emscripten}},
    rules: caughtNamed,
  },
  {
    files: ['**/web/talvorin.js'],
    languageOptions: {...site, globals: {...eitherThread, ...emscripten, ...library}},
    rules: caughtNamed,
  },
  {
    // What the tests run in a page (tests/web/harness/scripts.py): each file declares one
    // function, called by its name from outside, so only names inside it must be used. The
    // page's test hooks are window.talvorin (host.js).
    files: ['tests/web/js/*.js'],
    languageOptions: {
      ecmaVersion: 'latest',
      sourceType: 'script',
      globals: {...globals.browser, talvorin: 'readonly'},
    },
    rules: {'no-unused-vars': ['error', {vars: 'local'}]},
  },
  {
    // node: the Firefox engine's bridge, a CommonJS script, and below, this file, a module.
    files: ['tests/web/engines/*.js'],
    languageOptions: {ecmaVersion: 'latest', sourceType: 'commonjs', globals: globals.node},
  },
  {
    files: ['**/*.mjs'],
    languageOptions: {ecmaVersion: 'latest', sourceType: 'module', globals: globals.node},
  },
];
