// On every page of a start-up run: the gaps between animation frames in its first seconds,
// and (where `hold`) Enter, a key event as the keyboard's, held from the title's first
// showing in any form (the preview) until after the game's first title frame.
function watchFrameGaps(windowMs, hold) {
  var last = 0, held = false, sent = 0, asking = false;
  window.frameGaps = {longest: 0, longestAfterTitle: 0, frames: 0, titleAt: 0, readyAt: 0,
                      coverAt: 0, previewAt: 0, playAt: 0, longTasks: 0, longestTask: 0,
                      done: false};
  // The page's preview and title picture: when each shows (data-preview and data-cover on
  // the page's body).
  new MutationObserver(function() {
    var gaps = window.frameGaps, body = document.body;
    if (!gaps.previewAt && body && body.dataset.preview === 'shown') {
      gaps.previewAt = performance.now();
    }
    if (!gaps.coverAt && body && body.dataset.cover === 'shown') {
      gaps.coverAt = performance.now();
    }
  }).observe(document, {attributes: true, subtree: true,
                         attributeFilter: ['data-cover', 'data-preview']});
  // The page's thread: its tasks over 50 ms in the window.
  if (window.PerformanceObserver &&
      (PerformanceObserver.supportedEntryTypes || []).indexOf('longtask') >= 0) {
    new PerformanceObserver(function(list) {
      list.getEntries().forEach(function(task) {
        if (!window.frameGaps.done) {
          window.frameGaps.longTasks++;
          window.frameGaps.longestTask = Math.max(window.frameGaps.longestTask, task.duration);
        }
      });
    }).observe({type: 'longtask', buffered: true});
  }
  // When the game's own frame showed the title picture (or play, where Enter was held):
  // this build's page says so; earlier builds counted it in their stats.
  function titleShownAt() {
    var game = window.talvorin;
    if (!game) {
      return 0;
    }
    if (game.host) {
      return game.titleShownAt;
    }
    var shown = game.stats().shownAt;
    return shown.length >= 2 ? shown[1] : 0;
  }
  // When the game's title frame showed, from which it plays: builds before this page's
  // readyAt showed it with the title picture.
  function readyAt() {
    var game = window.talvorin;
    return game && game.readyAt !== undefined ? game.readyAt : titleShownAt();
  }
  function key(type) {
    window.dispatchEvent(new KeyboardEvent(type, {code: 'Enter', key: 'Enter', bubbles: true}));
  }
  function tick(now) {
    var gaps = window.frameGaps;
    if (now > windowMs) {
      gaps.done = true;
    }
    // The gaps count in the window only; the title, Enter and play are followed past it (a
    // busy machine may bring the title late in the window, or after it) until play shows,
    // or the title picture where nothing is pressed.
    if (gaps.done && gaps.titleAt > 0 && (!hold || gaps.playAt || !window.talvorin)) {
      return;
    }
    if (!gaps.done) {
      if (last > 0) {
        gaps.longest = Math.max(gaps.longest, now - last);
        if (gaps.readyAt > 0 && last >= gaps.readyAt) {
          gaps.longestAfterTitle = Math.max(gaps.longestAfterTitle, now - last);
        }
      }
      last = now;
      gaps.frames++;
    }
    if (hold && !held && (gaps.previewAt || gaps.coverAt || readyAt() > 0)) {
      key('keydown');
      held = true;
    }
    // Play's first frame, the one after the title's (Enter was held there): when this build
    // notes it, else the latest frame shown when the page first hears of it.
    if (hold && gaps.readyAt > 0 && !gaps.playAt && window.talvorin && !asking) {
      asking = true;
      window.talvorin.stats().then(function(s) {
        asking = false;
        if (s.frames >= 3 && !gaps.playAt) {
          gaps.playAt = (s.nextShownAt || s.lastShownAt) - performance.timeOrigin;
        }
      });
    }
    if (gaps.readyAt === 0) {
      if (readyAt() > 0) {
        gaps.readyAt = readyAt();
        sent = now;
      }
    } else if (sent > 0) {
      if (hold) {
        key('keyup');
      }
      sent = 0;
    }
    if (gaps.titleAt === 0) {
      if (titleShownAt() > 0) {
        gaps.titleAt = titleShownAt();
      } else if (window.titleAt) {
        gaps.titleAt = gaps.readyAt = window.titleAt;
      }
    }
    requestAnimationFrame(tick);
  }
  requestAnimationFrame(tick);
}
