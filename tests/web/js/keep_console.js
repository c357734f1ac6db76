// For an engine whose automation hands nothing of the page's console over: the page keeps
// its own, as Chromium's log has it (errors, uncaught exceptions and files that could not
// be had as SEVERE), for take_console.js. The game's worker says what it has to say
// through the page (host.js).
function keepConsole() {
  var kept = window.talvorinConsole = [];
  function keep(level, words) {
    kept.push({level: level, message: Array.prototype.map.call(words, String).join(' ')});
  }
  [['log', 'INFO'], ['info', 'INFO'], ['debug', 'DEBUG'], ['warn', 'WARNING'],
   ['error', 'SEVERE']].forEach(function(kind) {
    var original = console[kind[0]];
    console[kind[0]] = function() {
      keep(kind[1], arguments);
      return original.apply(console, arguments);
    };
  });
  addEventListener('error', function(e) {
    var target = e.target;
    keep('SEVERE', [target && target !== window && (target.src || target.href) ?
                    (target.src || target.href) + ' - failed to load' : 'uncaught: ' + e.message]);
  }, true);
  addEventListener('unhandledrejection', function(e) {
    keep('SEVERE', ['uncaught: ' + e.reason]);
  });
}
