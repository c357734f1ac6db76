// picture_files.js -- the build's pictures, each fetched once, whoever asks for it. Used by
// the page (tools/web_site.py writes it into the page, before page/loading.js) and by the
// game's worker (written at the top of game_worker.js), so that whichever thread the game
// runs on fetches its pictures, with the same checks.
//
// PictureFiles(sizes, named, heard): `sizes` maps each picture's name (img/NAME.png) to its
// size in this build, `named(name)` is the address to ask for, and `heard(bytes)` is told of
// every part that arrives (progress). Its file(name) is a promise of {bytes} or {error}, the
// same promise for every ask; give(name, got) hands it one fetched elsewhere (the title,
// fetched by the page first); take(name) is file(name) for a caller that keeps the bytes
// (the game, which hands them on), so that the next ask fetches again.

function PictureFiles(sizes, named, heard) {
  var files = {};

  // A picture's bytes, read as they arrive into room for exactly the build's size: a file
  // that turns out longer or shorter is not this build's, and nothing grows past it.
  function read(size, response) {
    if (!response.ok) {
      return {error: 'the download failed (HTTP ' + response.status + ')'};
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
    function verdict() {
      return got === size ? {bytes: bytes} :
          {error: 'the download ended after ' + got + ' of its ' + size + ' bytes'};
    }
    var tooLong = {error: 'the download is longer than the ' + size + ' bytes it should have'};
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
    if (!files[name]) {
      files[name] = !sizes[name] ? Promise.resolve({error: 'no such file'}) :
          fetch(named(name)).then(function(response) {
            return read(sizes[name], response);
          }).catch(function() {
            return {error: 'the download did not finish (the network is gone?)'};
          });
    }
    return files[name];
  }

  return {
    file: file,
    give: function(name, got) {
      files[name] = Promise.resolve(got);
    },
    take: function(name) {
      var got = file(name);
      delete files[name];
      return got;
    },
  };
}
