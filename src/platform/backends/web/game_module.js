// game_module.js -- the game's module (emscripten's Module), made alike for either host: the
// game's worker (game_worker.js) or the page's own thread (page/host.js). Written into both
// by tools/web_site.py, after site_files.js.
//
// GameModule.start(host) fetches the game's script and the wasm this engine can compile (the
// SIMD build where a SIMD module validates, else the plain one) and the pictures play needs,
// all at once, then the ones play does not wait for, one after another in the page's order
// (the title, then the end screens), and runs the script with the module in place once it
// has come: the game waits for play's pictures alone (and, in script mode, for its key
// script). `host` gives what differs:
//   screen, search, paused, testDisplay   the canvas (an element or an OffscreenCanvas), the
//                                         page's query, and the page's state at the start
//   files                                 SiteFiles of this build, where the host fetches
//   pictures                              the pictures' names, in the order to fetch them
//   title                                 the title's picture's name
//   later                                 those of them play does not wait for (the title,
//                                         then the end screens): the first asked for once
//                                         every answer of play's files has begun (its last
//                                         bytes then come as theirs end), each of the others
//                                         once the one before it has come
//   titleArrived(got)                     the title's picture has come ({bytes}) or cannot
//                                         be had (optional): the page shows it meanwhile
//   toPage(message)                       a message to the page (talvorin.js lists them)
//   run(module, address)                  makes `module` the global Module and runs the
//                                         script at `address` (a blob: of its checked bytes)
//   stopped(why, error)                   the game cannot load or has stopped: why is a
//                                         SiteFiles reason ('status', 'network', 'build') or
//                                         'crash'; error is for the console only
//   print(line), printErr(line)           the module's console lines (optional)
var GameModule = (function() {
  // About what a slow phone link carries in one round trip (slow 4G: 150 ms at 200 KB/s;
  // 3G: 400 ms at 50 KB/s): when no more of play's bytes than this are still to come, the
  // title's picture is asked for.
  var ROUND_TRIP_BYTES = 32768;
  // The smallest module, and one whose only function returns a SIMD value (v128.const).
  var EMPTY = new Uint8Array([0, 0x61, 0x73, 0x6d, 1, 0, 0, 0]);
  var SIMD = new Uint8Array([
    0, 0x61, 0x73, 0x6d, 1, 0, 0, 0,            // magic, version
    1, 5, 1, 0x60, 0, 1, 0x7b,                  // types: () -> v128
    3, 2, 1, 0,                                 // functions: one of type 0
    10, 22, 1, 20, 0, 0xfd, 0x0c,               // code: one body, no locals, v128.const
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0b]);

  function validates(bytes) {
    try {
      return WebAssembly.validate(bytes);
    } catch (error) {
      return false;
    }
  }

  // Whether this thread can run WebAssembly at all: a browser may lack it, or have it turned
  // off (a lockdown or enhanced-security mode), leaving the object or not.
  function wasmRuns() {
    return typeof WebAssembly === 'object' && typeof WebAssembly.instantiate === 'function' &&
        validates(EMPTY);
  }

  function wasmName() {
    return validates(SIMD) ? 'index-simd.wasm' : 'index.wasm';
  }

  // Script mode (tests and benchmarks): a key script in the page's query, as ?keys=<the
  // script's text> or ?script=<the address of a text file>, as {text}; {} without one, or
  // {error}. The game reads and checks it with talvorin-replay's own parser (web_start
  // hands it over as Module.keyScript).
  function keyScriptOf(search) {
    var params = new URLSearchParams(search || '');
    if (params.has('keys')) {
      return Promise.resolve({text: params.get('keys')});
    }
    if (!params.has('script')) {
      return Promise.resolve({});
    }
    var address = params.get('script');
    return fetch(address).then(function(response) {
      if (!response.ok) {
        throw new Error('HTTP ' + response.status);
      }
      return response.text();
    }).then(function(text) {
      return {text: text};
    }, function(error) {
      return {error: 'cannot fetch the key script ' + address + ': ' + error.message};
    });
  }

  function start(host) {
    var files = host.files;
    var keyScript = keyScriptOf(host.search);
    var wasm = files.take(wasmName());
    var script = files.take('index.js');
    // What play needs is asked for now, all of it, in order; the pictures play does not
    // wait for (the title, the end screens) after it, so that they take next to nothing
    // from it: the title once every answer of play's has begun, or once no more of play's
    // bytes are still to come than a slow link carries in a round trip (so that on such a
    // link the round trip before its first bytes passes as play's last bytes come, however
    // late the browser hands on the answers' beginnings), then each once the one before it
    // has come.
    var later = host.later || [];
    var play = host.pictures.filter(function(name) { return later.indexOf(name) < 0; });
    play.forEach(files.file);
    var needed = [wasmName(), 'index.js'].concat(play);
    var before = Promise.race([Promise.all(needed.map(files.answered)),
                               files.fewLeft(needed, ROUND_TRIP_BYTES)]);
    var coming = {};
    later.forEach(function(name) {
      coming[name] = before = before.then(function() { return files.take(name); });
    });
    if (host.titleArrived && coming[host.title]) {
      coming[host.title].then(host.titleArrived);
    }
    // The game asks for each picture once (talvorin.js keeps what it has read).
    function loadFile(name) {
      var got = coming[name] || files.take(name);
      delete coming[name];  // its bytes go with the game
      return got;
    }
    function failed(name, got) {
      host.stopped(got.why, name + ': ' + got.error);
    }
    var module = {
      screen: host.screen,
      paused: host.paused,
      testDisplay: host.testDisplay,
      toPage: host.toPage,
      loadFile: loadFile,
      later: later,
      // The wasm, fetched and checked above, compiled here; emscripten fetches nothing.
      instantiateWasm: function(imports, receive) {
        wasm.then(function(got) {
          if (!got.bytes) {
            failed(wasmName(), got);
            return;
          }
          WebAssembly.instantiate(got.bytes, imports).then(function(result) {
            receive(result.instance, result.module);
          }, function(error) {
            // A wasm of the build's size that does not compile or fit the script: damaged
            // on the way, or not this build's.
            host.stopped('build', wasmName() + ': ' + error);
          });
        });
        return {};
      },
      onAbort: function(what) {
        host.stopped('crash', String(what));
      },
    };
    if (host.print) {
      module.print = host.print;
      module.printErr = host.printErr;
    }
    Promise.all([script, keyScript]).then(function(both) {
      var got = both[0], keys = both[1];
      if (!got.bytes) {
        failed('index.js', got);
        return;
      }
      if (keys.error) {
        host.stopped('crash', keys.error);
        return;
      }
      if (keys.text !== undefined) {
        module.keyScript = keys.text;
      }
      var address = URL.createObjectURL(new Blob([got.bytes], {type: 'text/javascript'}));
      // An error thrown out of the game stops it: the page says so. One out of main() (run
      // once the wasm is in, in a promise's callback) and one out of a later frame (in a
      // display refresh's callback, a message's or a promise's) both come up to here.
      addEventListener('error', function(event) {
        if (event.filename === address) {
          host.stopped('crash', event.message);
        }
      });
      addEventListener('unhandledrejection', function(event) {
        host.stopped('crash', String(event.reason));
      });
      host.run(module, address);
    });
  }

  return {wasmRuns: wasmRuns, wasmName: wasmName, start: start};
})();
