// Like a real sign-up page: a request of its own once the page has loaded.
addEventListener('load', () => {
  fetch('/config.json').then((r) => r.json()).then((c) => { document.title = c.title; });
});
