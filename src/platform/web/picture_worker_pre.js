// picture_worker_pre.js (--pre-js of the picture worker) -- its wasm file is this build's, as
// the worker script is: both are asked for with the same ?v=BUILD.
Module['locateFile'] = function(path, prefix) {
  return prefix + path + self.location.search;
};
