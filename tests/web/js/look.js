// What a player sees of the page: whether the message shows words and a progress bar, how
// far the bar is, whether the title's preview shows, whether the title picture covers the
// canvas, and whether the game has shown its title frame (it plays) and has taken the
// canvas's place from the page's title.
function look() {
  var message = document.getElementById('message'), bar = document.getElementById('progress');
  var preview = document.getElementById('preview');
  function seen(e) { return !e.hidden && e.getBoundingClientRect().width > 0; }
  return {words: seen(message) ? document.getElementById('saying').textContent : '',
          preview: seen(preview),
          bar: seen(bar) ? bar.value / bar.max : null,
          cover: !document.getElementById('cover').hidden,
          started: document.body.dataset.state !== 'loading', state: document.body.dataset.state,
          retry: !document.getElementById('retry').hidden,
          ready: !!(window.talvorin && talvorin.readyAt),
          taken: !!(window.talvorin && talvorin.titleShownAt)};
}
