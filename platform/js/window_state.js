// Keeps data-shell-maximized on the root element in step with the window, so
// the page's frameless chrome can square its corners while maximised.
(() => {
  "use strict";
  const shell = window.__SHELL__;
  if (!shell) return;
  const mark = (maximized) => {
    if (maximized) document.documentElement.setAttribute("data-shell-maximized", "");
    else document.documentElement.removeAttribute("data-shell-maximized");
  };
  const start = () => {
    shell.listen("shell:resized", (size) => mark(Boolean(size && size.maximized))).catch(() => {});
    shell.invoke("plugin:window|is_maximized").then((maximized) => mark(maximized === true), () => {});
  };
  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", start, { once: true });
  else start();
})();
