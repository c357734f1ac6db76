// A stand-in for an engine without WebAssembly SIMD, as Safari before 16.4: it refuses any
// module that uses SIMD values (v128 in a function's type or locals), as such an engine's
// compiler would. Run before anything else in the page and in the game's worker.
function noSimdEngine() {
  var W = self.WebAssembly;
  function bytesOf(source) {
    return source instanceof ArrayBuffer ? new Uint8Array(source) :
        new Uint8Array(source.buffer, source.byteOffset, source.byteLength);
  }
  function usesSimd(b) {
    var at = 8;
    function leb() {
      var value = 0, shift = 0, x;
      do { x = b[at++]; value += (x & 0x7f) * Math.pow(2, shift); shift += 7; } while (x & 0x80);
      return value;
    }
    while (at < b.length) {
      var id = b[at++], size = leb(), end = at + size;
      if (id === 1) {
        for (var types = leb(); types > 0; --types) {
          at++;
          for (var lists = 0; lists < 2; ++lists) {
            for (var n = leb(); n > 0; --n) { if (b[at++] === 0x7b) return true; }
          }
        }
      } else if (id === 10) {
        for (var bodies = leb(); bodies > 0; --bodies) {
          var bodyEnd = leb(); bodyEnd += at;
          for (var groups = leb(); groups > 0; --groups) { leb(); if (b[at++] === 0x7b) return true; }
          at = bodyEnd;
        }
      }
      at = end;
    }
    return false;
  }
  function refused() {
    return new W.CompileError('WebAssembly.instantiate(): Compiling function failed: ' +
                              'Invalid opcode 0xfd (an engine without SIMD)');
  }
  var validate = W.validate, instantiate = W.instantiate, compile = W.compile;
  W.validate = function(source) {
    return !usesSimd(bytesOf(source)) && validate.call(W, source);
  };
  W.instantiate = function(source) {
    if (!(source instanceof W.Module) && usesSimd(bytesOf(source))) {
      return Promise.reject(refused());
    }
    return instantiate.apply(W, arguments);
  };
  W.compile = function(source) {
    return usesSimd(bytesOf(source)) ? Promise.reject(refused()) : compile.apply(W, arguments);
  };
  delete W.instantiateStreaming;
  delete W.compileStreaming;
}
