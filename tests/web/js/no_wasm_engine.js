// A stand-in for an engine with WebAssembly turned off (a lockdown or high-security mode).
function noWasmEngine() {
  delete self.WebAssembly;
}
