// The setup page: pick an app, read its licence, install it, open it. All it
// knows comes from the back end through the shell's bridge (window.__SHELL__).
import './app.css';

type ProductId = 'ostrane' | 'velmo';

interface Shell {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): Promise<() => void>;
}

interface SetupContext {
  preselect?: string;
  versions?: Record<string, string> | null;
  installed?: Record<string, boolean>;
}

const shell = (window as unknown as { __SHELL__: Shell }).__SHELL__;
const call = (cmd: string, args?: Record<string, unknown>) => shell.invoke(cmd, args);
const windowOp = (op: 'show' | 'minimize' | 'close') => call(`plugin:window|${op}`).catch(() => undefined);

const APPS: Record<ProductId, { name: string; icon: string; done: string; cross: string }> = {
  ostrane: {
    name: 'Ostrane',
    icon: 'brand/ostrane-app-icon.svg',
    done: 'Ostrane is installed for your user account.',
    cross: 'Someone on the team only needs a PDF editor? Ostrane edits, signs and fills in PDFs.',
  },
  velmo: {
    name: 'Velmo',
    icon: 'brand/velmo-app-icon.svg',
    done: 'Velmo is installed for your user account.',
    cross: 'Work with drawings too? Velmo does everything Ostrane does, plus measuring at scale and revision compare.',
  },
};

const isProduct = (p: unknown): p is ProductId => p === 'ostrane' || p === 'velmo';
const other = (p: ProductId): ProductId => (p === 'ostrane' ? 'velmo' : 'ostrane');
const errorText = (e: unknown) => (typeof e === 'string' ? e : e instanceof Error ? e.message : String(e));

const state = {
  product: 'velmo' as ProductId,
  versions: {} as Record<string, string>,
  installed: {} as Record<string, boolean>,
  busy: false,
};
let openDrawer: { drawer: HTMLElement; opener: HTMLElement } | null = null;

const byId = <T extends HTMLElement = HTMLElement>(id: string) => document.getElementById(id) as T;
const all = <T extends Element = HTMLElement>(selector: string, root: ParentNode = document) =>
  Array.from(root.querySelectorAll<T & Element>(selector)) as T[];
const cards = () => all<HTMLElement>('.card');

function select(p: string, focus = false): boolean {
  if (!isProduct(p)) return false;
  state.product = p;
  for (const card of cards()) {
    const checked = card.dataset.product === p;
    card.setAttribute('aria-checked', String(checked));
    card.tabIndex = checked ? 0 : -1;
    if (checked && focus) card.focus();
  }
  const { name, icon } = APPS[p];
  byId('go-install').textContent = `Install ${name}`;
  for (const el of all('[data-name]')) el.textContent = name;
  for (const img of all<HTMLImageElement>('img[data-icon]')) img.src = icon;
  const version = state.versions[p];
  let line = version ? `${name} ${version} for Linux` : `${name} for Linux`;
  if (state.installed[p]) line += '. Already installed: this updates or repairs it.';
  for (const el of all('[data-version]')) el.textContent = line;
  return true;
}

function show(id: string) {
  for (const screen of all('.screen')) screen.hidden = screen.id !== id;
  const heading = byId(id).querySelector('h1');
  if (heading) {
    heading.tabIndex = -1;
    heading.focus({ preventScroll: true });
  }
}

function openPanel(drawer: HTMLElement, opener: HTMLElement) {
  drawer.hidden = false;
  opener.setAttribute('aria-expanded', 'true');
  openDrawer = { drawer, opener };
  (drawer.querySelector<HTMLElement>('[data-close]') ?? drawer).focus();
}

function closePanel() {
  if (!openDrawer) return;
  const { drawer, opener } = openDrawer;
  drawer.hidden = true;
  opener.setAttribute('aria-expanded', 'false');
  openDrawer = null;
  opener.focus();
}

function showInstalledChips() {
  for (const chip of all('[data-installed]')) chip.hidden = state.installed[chip.dataset.installed ?? ''] !== true;
}

function toConfirm() {
  closePanel();
  select(state.product);
  show('s-confirm');
  byId('install').focus();
}

async function install() {
  if (state.busy) return;
  state.busy = true;
  closePanel();
  const p = state.product;
  byId('status').textContent = `Unpacking ${APPS[p].name}`;
  show('s-progress');
  try {
    await call('install', { product: p });
    state.installed[p] = true;
    showInstalledChips();
    done(p);
  } catch (e) {
    byId('error-text').textContent = errorText(e);
    show('s-error');
  } finally {
    state.busy = false;
  }
}

function done(p: ProductId) {
  const o = other(p);
  byId('done-text').textContent = APPS[p].done;
  byId('open-app').textContent = `Open ${APPS[p].name}`;
  byId('cross').hidden = state.installed[o] === true;
  (document.querySelector('[data-other-icon]') as HTMLImageElement).src = APPS[o].icon;
  byId('cross-text').textContent = APPS[o].cross;
  byId('cross-install').textContent = `Install ${APPS[o].name}`;
  show('s-done');
  byId('open-app').focus();
}

// Tab and Shift+Tab go round the open drawer's buttons and focusable parts.
function trapTab(e: KeyboardEvent, drawer: HTMLElement) {
  const focusable = all<HTMLElement>('button, [tabindex="0"]', drawer);
  if (focusable.length === 0) return;
  const first = focusable[0];
  const last = focusable[focusable.length - 1];
  const at = focusable.indexOf(document.activeElement as HTMLElement);
  if (e.shiftKey && at <= 0) {
    e.preventDefault();
    last.focus();
  } else if (!e.shiftKey && (at === focusable.length - 1 || at < 0)) {
    e.preventDefault();
    first.focus();
  }
}

function bind() {
  for (const card of cards()) {
    card.addEventListener('click', () => select(card.dataset.product ?? '', true));
  }
  document.querySelector('.cards')!.addEventListener('keydown', (event) => {
    const e = event as KeyboardEvent;
    if (['ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown'].includes(e.key)) {
      e.preventDefault();
      select(other(state.product), true);
    } else if (e.key === ' ' || e.key === 'Enter') {
      e.preventDefault();
      if (e.key === 'Enter') toConfirm();
    }
  });
  byId('go-install').addEventListener('click', toConfirm);
  byId('compare-open').addEventListener('click', () => openPanel(byId('compare'), byId('compare-open')));
  byId('eula-open').addEventListener('click', async () => {
    let text: unknown;
    try {
      text = await call('eula', { product: state.product });
    } catch {
      return;
    }
    const box = byId('eula-text');
    box.textContent = String(text);
    box.scrollTop = 0;
    openPanel(byId('eula'), byId('eula-open'));
  });
  for (const button of all('[data-close]')) button.addEventListener('click', closePanel);
  byId('back').addEventListener('click', () => {
    closePanel();
    show('s-choose');
    select(state.product, true);
  });
  byId('install').addEventListener('click', install);
  byId('retry').addEventListener('click', install);
  byId('error-back').addEventListener('click', () => {
    show('s-confirm');
    byId('install').focus();
  });
  byId('cross-install').addEventListener('click', () => {
    select(other(state.product));
    show('s-confirm');
    byId('install').focus();
  });
  byId('cross-more').addEventListener('click', () => {
    call('open_page', { product: other(state.product) }).catch(() => undefined);
  });
  byId('open-app').addEventListener('click', async () => {
    try {
      await call('open_app', { product: state.product });
      await windowOp('close');
    } catch (e) {
      byId('done-text').textContent = errorText(e);
    }
  });
  byId('close-done').addEventListener('click', () => windowOp('close'));
  byId('tb-min').addEventListener('click', () => windowOp('minimize'));
  byId('tb-close').addEventListener('click', () => {
    if (!state.busy) windowOp('close');
  });
  document.addEventListener('keydown', (e) => {
    if (!openDrawer) return;
    if (e.key === 'Escape') {
      e.preventDefault();
      closePanel();
    } else if (e.key === 'Tab') {
      trapTab(e, openDrawer.drawer);
    }
  });
  document.addEventListener('contextmenu', (e) => {
    if (!(e.target instanceof Node && byId('eula-text').contains(e.target))) e.preventDefault();
  });
  shell.listen('status', (payload) => {
    if (typeof payload === 'string') byId('status').textContent = payload;
  }).catch(() => undefined);
}

async function start() {
  bind();
  let selected = false;
  try {
    const ctx = (await call('context')) as SetupContext;
    state.versions = ctx.versions && typeof ctx.versions === 'object' ? ctx.versions : {};
    state.installed = ctx.installed && typeof ctx.installed === 'object' ? ctx.installed : {};
    showInstalledChips();
    selected = select(String(ctx.preselect));
  } catch {
    // No context: Velmo, no versions, nothing marked installed.
  }
  if (!selected) select('velmo');
  show('s-choose');
  select(state.product, true);
  await windowOp('show');
}

start();
