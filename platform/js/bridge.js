// The page's bridge to the shell: window.__SHELL__ calls commands and
// subscribes to events. The window injects this file before the page's own
// scripts; the test host serves it as the page's first script, in which case
// commands and events travel over HTTP under the host's base address.
(() => {
  "use strict";
  if (window.__SHELL__) return;

  const HOST_SCRIPT = "/__shell/bridge.js";
  const hostBase = (() => {
    const script = document.currentScript;
    if (!script || !script.src) return null;
    const url = new URL(script.src);
    if (!url.pathname.endsWith(HOST_SCRIPT)) return null;
    return url.origin + url.pathname.slice(0, -HOST_SCRIPT.length);
  })();
  const commandUrl = (cmd) =>
    (hostBase === null ? "ipc://localhost/" : hostBase + "/ipc/") + encodeURIComponent(cmd);

  // The shell marks every HTML page it serves with the calling window's label.
  const label = () => {
    const meta = document.querySelector('meta[name="shell-label"]');
    return (meta && meta.content) || "main";
  };

  const errorText = (value) => {
    if (typeof value === "string") return value;
    if (value instanceof Error) return value.message;
    return JSON.stringify(value);
  };

  // A reply's body read as it arrives and parsed once: for replies of
  // megabytes (a move of thousands of markups) this is quicker than
  // response.json(), which gathers and decodes the body again at its end.
  async function readJson(response) {
    if (!response.body || typeof TextDecoder !== "function") return response.json();
    const reader = response.body.getReader();
    const decoder = new TextDecoder();
    let text = "";
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      text += decoder.decode(value, { stream: true });
    }
    return JSON.parse(text + decoder.decode());
  }

  // Large byte replies in the window arrive apart from their answer, as
  // buffers that the shell's web extension reads from a pipe and hands in; the
  // answer names the buffer. Either may come first.
  const HANDED_OVER = "application/vnd.shell.handed-over";
  const arrived = new Map();
  const waiting = new Map();
  function arrive(number, buffer) {
    const resolve = waiting.get(number);
    if (resolve) {
      waiting.delete(number);
      resolve(buffer);
    } else {
      arrived.set(number, buffer);
    }
  }
  function handedOver(number) {
    const buffer = arrived.get(number);
    if (buffer !== undefined) {
      arrived.delete(number);
      return Promise.resolve(buffer);
    }
    return new Promise((resolve) => waiting.set(number, resolve));
  }

  async function invoke(cmd, args) {
    let response;
    try {
      response = await fetch(commandUrl(cmd), {
        method: "POST",
        body: JSON.stringify(args ?? {}),
        headers: { "Content-Type": "application/json", "X-Shell-Label": label() },
      });
    } catch (e) {
      throw errorText(e);
    }
    if (response.ok) {
      const type = response.headers.get("Content-Type") || "";
      if (type.startsWith("application/octet-stream")) return response.arrayBuffer();
      if (type.startsWith(HANDED_OVER)) return handedOver(Number(await response.text()));
      return readJson(response);
    }
    const text = await response.text();
    let error;
    try {
      error = JSON.parse(text);
    } catch {
      error = text;
    }
    throw errorText(error);
  }

  // Handlers by event name; each listen() call adds its own entry.
  const handlers = new Map();
  function dispatch(event, payloadText) {
    const entries = handlers.get(event);
    if (!entries) return;
    let payload;
    try {
      payload = JSON.parse(payloadText);
    } catch {
      return;
    }
    for (const entry of [...entries]) {
      try {
        entry(payload);
      } catch (e) {
        console.error(e);
      }
    }
  }

  // Test host: one event stream per page. listen() waits until it is open, so
  // an event sent after listen() resolves is not missed.
  let streamOpen = Promise.resolve();
  if (hostBase !== null) {
    streamOpen = new Promise((resolve) => {
      const source = new EventSource(hostBase + "/events");
      source.addEventListener("open", () => resolve(), { once: true });
      source.addEventListener("error", () => resolve(), { once: true });
      source.addEventListener("message", (message) => {
        let parsed;
        try {
          parsed = JSON.parse(message.data);
        } catch {
          return;
        }
        dispatch(parsed.event, JSON.stringify(parsed.payload));
      });
    });
  }

  async function listen(event, handler) {
    if (typeof handler !== "function") throw "the event handler must be a function";
    const entry = (payload) => handler(payload);
    let entries = handlers.get(event);
    if (!entries) handlers.set(event, (entries = new Set()));
    entries.add(entry);
    try {
      await invoke("plugin:event|listen", { event });
      await streamOpen;
    } catch (e) {
      entries.delete(entry);
      throw e;
    }
    let active = true;
    return () => {
      if (!active) return;
      active = false;
      entries.delete(entry);
      if (entries.size === 0 && handlers.get(event) === entries) handlers.delete(event);
      invoke("plugin:event|unlisten", { event }).catch(() => {});
    };
  }

  // The address of a file of the install that the page may load by its path
  // (the asset protocol; the shell refuses paths outside its scope).
  const assetUrl = (filePath) =>
    (hostBase === null ? "asset://localhost/" : hostBase + "/asset/") + encodeURIComponent(filePath);

  const shell = Object.freeze({
    get label() {
      return label();
    },
    invoke,
    listen,
    assetUrl,
  });
  Object.defineProperty(window, "__SHELL__", { value: shell, enumerable: false });
  if (hostBase === null) {
    Object.defineProperty(window, "__SHELL_BYTES__", { value: Object.freeze({ arrive }), enumerable: false });
  }
  // The window delivers events by calling this from the native side.
  Object.defineProperty(window, "__SHELL_EVENTS__", {
    value: Object.freeze({ dispatch }),
    enumerable: false,
  });
})();
