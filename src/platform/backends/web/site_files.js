// site_files.js -- the build's files, each fetched once, whoever asks for it: the game's
// script, its wasm and its pictures. Written into the page (first of its scripts) and at the
// top of the game's worker (game_worker.js) by tools/web_site.py, so that whichever thread
// the game runs on fetches them with the same checks.
//
// SiteFiles(files, heard, cache): `files` maps each file's name (index.js, img/NAME.png, ...)
// to [its address in this build, its size]; `heard(bytes)` is told of every part that arrives
// (progress). Its file(name) is a promise of {bytes}, or of {why, error} when the file cannot
// be had: why is 'status' (the server answered with an error), 'network' (no answer, or the
// answer broke off) or 'build' (a whole answer of another size: not this build's file, even
// when asked again past the browser's cache);
// error says it for the console, after the file's name. The same promise answers every ask;
// take(name) is file(name) for a caller that keeps the bytes (the game, which hands them on),
// so that the next ask fetches again; give(name, got) hands it the promise of a file fetched
// elsewhere (the wasm, which the page asks for before the game's worker is up);
// answered(name) is a promise that the file's answer
// has begun (its headers have come) or that it has failed, asking for it if nobody has: what
// is asked for next then comes as this one's last bytes do, with no idle round trip between
// them on a slow link.
//
// fewLeft(names, bytes) is a promise that no more than that many bytes of those files are
// still to come (all of a file nobody has asked for yet, none of one that has come or failed).
//
// `cache`, where given, names this build's cache (the service worker's, sw.js): every file
// that has come whole, of the build's size, is put there as the very answer it came in (a
// copy taken as it began), unless the cache has it already, so that the service worker finds
// it there and does not fetch it again (a browser's service worker need not see its page's
// HTTP cache: WebKitGTK's automation session uses none at all). Nothing else goes there: no
// error answer, none cut off, none of another size. The addresses in `files` are whole URLs
// there, so that the page and the game's worker name a file alike. stored() is a promise
// that what has been put there so far is in (or could not be: it is only a cache, and a
// browser may have none, or refuse it).
function SiteFiles(files, heard, cache) {
  var asked = {};
  var begun = {};
  var toCome = {};     // name -> bytes of it still to come, for each file asked or given
  var watching = [];   // [names, bytes, resolve] of fewLeft's promises not yet kept
  var storing = [];
  var storage = null;  // a promise of the build's cache, or of null

  function opened() {
    if (storage === null) {
      storage = new Promise(function(resolve) {
        resolve(self.caches.open(cache));  // `caches` itself may throw (no storage allowed)
      }).catch(function() { return null; });
    }
    return storage;
  }

  // A copy of an answer for the cache, or null where there is none to keep.
  function copyOf(response) {
    if (!cache || !self.caches || !response.ok) {
      return null;
    }
    try {
      return response.clone();
    } catch (error) {
      return null;
    }
  }

  function drop(copy) {
    if (copy.body && copy.body.cancel) {
      copy.body.cancel().catch(function() {});
    }
  }

  // Puts the copy of an answer into the cache once its file has come whole (`got`).
  function store(address, copy, got) {
    if (!copy) {
      return;
    }
    if (!got.bytes) {
      drop(copy);
      return;
    }
    storing.push(opened().then(function(kept) {
      return kept && kept.match(address).then(function(hit) {
        if (hit) {
          drop(copy);
          return;
        }
        return kept.put(address, copy);
      });
    }).catch(function() {}));
  }

  // A file's bytes, read as they arrive into room for exactly the build's size: a file that
  // turns out longer is not this build's, and nothing grows past it.
  function read(name, size, response) {
    if (!response.ok) {
      return {why: 'status', error: 'the download failed (HTTP ' + response.status + ')'};
    }
    var bytes = new Uint8Array(size), got = 0;
    function keep(part) {
      if (got + part.length > size) {
        return false;
      }
      bytes.set(part, got);
      got += part.length;
      heard(part.length);
      coming(name, size - got);
      return true;
    }
    // An answer that ends short, where the connection did not break: another build's file.
    function verdict() {
      return got === size ? {bytes: bytes} : {
        why: 'build',
        error: 'the download ended after ' + got + ' of its ' + size + ' bytes',
      };
    }
    var tooLong = {
      why: 'build', error: 'the download is longer than the ' + size + ' bytes it should have',
    };
    if (!response.body || !response.body.getReader) {
      return response.arrayBuffer().then(function(buffer) {
        return keep(new Uint8Array(buffer)) ? verdict() : tooLong;
      });
    }
    var reader = response.body.getReader();
    function next() {
      return reader.read().then(function(step) {
        if (step.done) {
          return verdict();
        }
        if (!keep(step.value)) {
          reader.cancel();
          return tooLong;
        }
        return next();
      });
    }
    return next();
  }

  // How many bytes of `names` are still to come: all of each file nobody has asked for yet,
  // none of one that has come or cannot be had.
  function left(names) {
    return names.reduce(function(sum, name) {
      return sum + (name in toCome ? toCome[name] : files[name] ? files[name][1] : 0);
    }, 0);
  }

  function coming(name, bytes) {
    toCome[name] = bytes;
    check();
  }

  function check() {
    watching = watching.filter(function(watch) {
      if (left(watch[0]) > watch[1]) {
        return true;
      }
      watch[2]();
      return false;
    });
  }

  // A file's answer read and checked, and put into the cache where it is whole.
  function checked(name, entry, response) {
    var copy = copyOf(response);
    return Promise.resolve(read(name, entry[1], response)).then(function(got) {
      store(entry[0], copy, got);
      return got;
    }, function(error) {
      if (copy) {
        drop(copy);
      }
      throw error;
    });
  }

  // `answer`, where given, is the promise of the file's answer, already asked for.
  function file(name, answer) {
    if (!asked[name]) {
      var entry = files[name];
      answer = !entry ? null : answer || fetch(entry[0]);
      begun[name] = answer ? answer.then(function() {}, function() {}) : Promise.resolve();
      asked[name] = !entry ? Promise.resolve({why: 'build', error: 'no such file'}) :
          answer.then(function(response) {
            return checked(name, entry, response);
          }).then(function(got) {
            // Another build's file may come from a cache that keeps it for good: asked once
            // more, of the server itself.
            return got.why !== 'build' ? got : fetch(entry[0], {cache: 'reload'})
                .then(function(response) { return checked(name, entry, response); });
          }).catch(function(error) {
            return {why: 'network', error: 'the download did not finish (' + error + ')'};
          });
      settle(name, asked[name]);
    }
    return asked[name];
  }

  // Counts a file's bytes as to come until `got` (a promise of it) is kept.
  function settle(name, got) {
    coming(name, name in toCome ? toCome[name] : files[name] ? files[name][1] : 0);
    got.then(function() { coming(name, 0); });
  }

  return {
    file: function(name) {
      return file(name);
    },
    // file(name) of an answer asked for elsewhere (`answer`, a promise of its Response).
    adopt: file,
    give: function(name, got) {
      asked[name] = got;
      begun[name] = got.then(function() {});
      settle(name, got);
    },
    // A promise that no more than `bytes` of these files are still to come.
    fewLeft: function(names, bytes) {
      return new Promise(function(resolve) {
        watching.push([names, bytes, resolve]);
        check();
      });
    },
    answered: function(name) {
      if (!begun[name]) {
        file(name);
      }
      return begun[name];
    },
    take: function(name) {
      var got = file(name);
      delete asked[name];
      return got;
    },
    // A file whole, whatever its size (the game's worker's script, to which a test may add
    // a stand-in's lines): {bytes}, or {why, error} as file's; into the cache only where it
    // has the build's size.
    whole: function(name) {
      var entry = files[name];
      return fetch(entry[0]).then(function(response) {
        if (!response.ok) {
          return {why: 'status', error: 'the download failed (HTTP ' + response.status + ')'};
        }
        var copy = copyOf(response);
        return response.arrayBuffer().then(function(buffer) {
          var bytes = new Uint8Array(buffer);
          store(entry[0], copy, bytes.length === entry[1] ? {bytes: bytes} : {});
          return {bytes: bytes};
        });
      }).catch(function(error) {
        return {why: 'network', error: 'the download did not finish (' + error + ')'};
      });
    },
    stored: function() {
      return Promise.all(storing).then(function() {});
    },
  };
}
