// words.js -- what the page says over the game: the loading line with its progress while the
// game loads (and while what play does not wait for arrives), and then, in place of
// everything, the end or why the game cannot go on, in words a player understands, with
// "Try again" (a reload) where trying again can help. The first end or failure stays; the
// raw reason goes to the console only.
var Words = (function() {
  var message = document.getElementById('message');
  var saying = document.getElementById('saying');
  var progress = document.getElementById('progress');
  var retry = document.getElementById('retry');
  var over = false;
  // The loading line: until the game shows its title frame; then while the game's screen
  // waits for a picture still on its way (an end screen: the page covers a title screen
  // without its picture with its own title); and, smaller news, while the pictures play does
  // not wait for (the title, the end screens) still arrive.
  var gameShown = false, waiting = false, allIn = false;

  function line() {
    if (over) {
      return;
    }
    var loading = !gameShown || waiting;
    // Ready: shorter and smaller than "Loading…", with the bar still moving beside it (a
    // larger line would be the page's largest paint, and a late one).
    saying.textContent = loading ? 'Loading…' : 'Ready to play';
    message.hidden = !loading && allIn;
    document.body.dataset.line = loading ? 'loading' : message.hidden ? 'none' : 'playable';
  }

  var CONNECTION = '\nCheck the connection, then try again.';
  // Why the game cannot go on: what the page says, and whether trying again can help.
  var FAILURES = {
    'no-wasm': ['This browser cannot run the game: it lacks WebAssembly, or has it turned ' +
                'off (a lockdown or high-security setting).\nA current Chrome, Edge, Firefox ' +
                'or Safari plays it.', false],
    'status': ['The game could not load: the site did not send all of it just now.' +
               '\nTry again in a moment.', true],
    'network': ['The game could not load: part of it did not arrive.' + CONNECTION, true],
    'stalled': ['The game could not load: nothing has arrived for 15 seconds.' + CONNECTION,
                true],
    'build': ['The game could not load: its files on the site do not belong together (the ' +
              'site may be changing to a new version).\nTry again in a moment.', true],
    'crash': ['The game stopped because of an error.', true],
  };

  function show(text, state, canRetry) {
    over = true;
    saying.textContent = text;
    progress.hidden = true;
    retry.hidden = !canRetry;
    message.hidden = false;
    document.body.dataset.state = state;
  }

  retry.addEventListener('click', function() {
    location.reload();
  });

  return {
    // How much of what loads has arrived.
    progress: function(arrived, total) {
      progress.max = Math.max(1, total);
      progress.value = arrived;
    },
    // The game's own title frame shows (its picture may still be on its way): it plays.
    gameShown: function() {
      gameShown = true;
      line();
    },
    // The game's screen waits for a picture on its way other than the title (or no longer).
    waiting: function(now) {
      waiting = now;
      line();
    },
    // Every file has come, or cannot be had.
    allIn: function() {
      allIn = true;
      line();
    },
    // why: a FAILURES name; error: the raw reason, for the console.
    failed: function(why, error) {
      if (error) {
        console.warn('TALVORIN: ' + error);
      }
      if (!over) {
        var failure = FAILURES[why] || FAILURES.crash;
        show(failure[0], 'error', failure[1]);
      }
    },
    // The game itself refused to start (a bad key script): its own words.
    refused: function(text) {
      if (!over) {
        show('The game cannot start: ' + text, 'error', false);
      }
    },
    ended: function() {
      if (!over) {
        show('The game has ended.\nReload the page to play again.', 'ended', false);
      }
    },
    over: function() {
      return over;
    },
  };
})();
