// What keep_console.js has kept since the last look: [{level, message}].
function takeConsole() {
  var kept = window.talvorinConsole || [];
  window.talvorinConsole = [];
  return kept;
}
