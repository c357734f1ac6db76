// site_files.js -- the build's files, each fetched once, whoever asks for it: the game's
// script, its wasm and its pictures. Written into the page (first of its scripts) and at the
// top of the game's worker (game_worker.js) by tools/web_site.py, so that whichever thread
// the game runs on fetches them with the same checks.
//
// SiteFiles(files, heard): `files` maps each file's name (index.js, img/NAME.png, ...) to
// [its address in this build, its size]; `heard(bytes)` is told of every part that arrives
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

function SiteFiles(files, heard) {
  var asked = {};
  var begun = {};

  // A file's bytes, read as they arrive into room for exactly the build's size: a file that
  // turns out longer is not this build's, and nothing grows past it.
  function read(size, response) {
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

  function file(name) {
    if (!asked[name]) {
      var entry = files[name];
      var answer = entry ? fetch(entry[0]) : null;
      begun[name] = answer ? answer.then(function() {}, function() {}) : Promise.resolve();
      asked[name] = !entry ? Promise.resolve({why: 'build', error: 'no such file'}) :
          answer.then(function(response) {
            return read(entry[1], response);
          }).then(function(got) {
            // Another build's file may come from a cache that keeps it for good: asked once
            // more, of the server itself.
            return got.why !== 'build' ? got : fetch(entry[0], {cache: 'reload'})
                .then(function(response) { return read(entry[1], response); });
          }).catch(function(error) {
            return {why: 'network', error: 'the download did not finish (' + error + ')'};
          });
    }
    return asked[name];
  }

  return {
    file: file,
    give: function(name, got) {
      asked[name] = got;
      begun[name] = got.then(function() {});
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
  };
}
