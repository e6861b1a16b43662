// jsdom lays nothing out, so it cannot scroll: its window.scrollTo only
// prints that it is not implemented, once for every page that opens at the top.
window.scrollTo = () => {};
