// Title bars drawn by the page: pressing an element marked
// data-shell-drag-region moves the window; a double-click maximises or
// restores it. Only the marked element itself counts, so buttons inside a
// title bar keep their clicks.
(() => {
  "use strict";
  window.addEventListener("mousedown", (e) => {
    const shell = window.__SHELL__;
    if (!shell || e.button !== 0) return;
    if (!(e.target instanceof Element) || !e.target.hasAttribute("data-shell-drag-region")) return;
    e.preventDefault();
    const command = e.detail === 2 ? "plugin:window|internal_toggle_maximize" : "plugin:window|start_dragging";
    shell.invoke(command).catch(() => {});
  });
})();
