// The signature dialog: a signature or initials drawn, typed in a script face
// or taken from a picture, trimmed to its ink and sized for the page, then
// left waiting for the click that places it. Saved ones come back from the
// protected store.
import { useEffect, useRef, useState } from 'react';
import { Modal } from '@velmo/Modal';
import { getSettings, secureGet, secureSet, setSettings } from '../base/bridge';
import { signatureSize } from './annotShapes';
import { persist } from '../base/prefs';
import { loadSaved, savedWith, storedText, STORE_NAME, type SavedSignature as Saved, type SignatureKind as Kind } from './savedSignatures';
import { setState, showToast, useStore } from '../base/store';
import { setTool } from '../base/toolState';
import { SignFinish } from '@velmo/stamps/SignFinish';

const INKS = ['#181D28', '#1e3a8a', '#2855F9'];
const FACES = ['Dancing Script', 'Kaushan Script', 'DKG Handwriting', 'Breip', 'Femke Klaver'];
const SIGNATURE_STORE = { secureGet, secureSet, getSettings, setSettings };

/** Paints everything already drawn on the canvas in the ink colour, keeping its shape. */
function recolour(canvas: HTMLCanvasElement | null, ink: string): void {
  const ctx = canvas?.getContext('2d');
  if (!canvas || !ctx) return;
  ctx.save();
  ctx.globalCompositeOperation = 'source-in';
  ctx.fillStyle = ink;
  ctx.fillRect(0, 0, canvas.width, canvas.height);
  ctx.restore();
}

/** The canvas cut to its ink (alpha above 8) widened by 6 px, or null when empty. */
export function trimmed(canvas: HTMLCanvasElement): HTMLCanvasElement | null {
  const ctx = canvas.getContext('2d')!;
  const { data, width, height } = ctx.getImageData(0, 0, canvas.width, canvas.height);
  let [x0, y0, x1, y1] = [width, height, -1, -1];
  for (let y = 0; y < height; y++)
    for (let x = 0; x < width; x++)
      if (data[(y * width + x) * 4 + 3] > 8) [x0, y0, x1, y1] = [Math.min(x0, x), Math.min(y0, y), Math.max(x1, x), Math.max(y1, y)];
  if (x1 < 0) return null;
  [x0, y0, x1, y1] = [Math.max(0, x0 - 6), Math.max(0, y0 - 6), Math.min(width - 1, x1 + 6), Math.min(height - 1, y1 + 6)];
  const out = document.createElement('canvas');
  out.width = x1 - x0 + 1;
  out.height = y1 - y0 + 1;
  out.getContext('2d')!.drawImage(canvas, x0, y0, out.width, out.height, 0, 0, out.width, out.height);
  return out;
}

function typedCanvas(name: string, face: string, ink: string): HTMLCanvasElement {
  const canvas = document.createElement('canvas');
  const ctx = canvas.getContext('2d')!;
  ctx.font = `96px "${face}"`;
  canvas.width = Math.ceil(ctx.measureText(name).width + 96);
  canvas.height = 173;
  ctx.font = `96px "${face}"`;
  ctx.fillStyle = ink;
  ctx.textBaseline = 'middle';
  ctx.fillText(name, 48, canvas.height / 2);
  return canvas;
}

/** A picture's light pixels made transparent, at most 1600 px on its longer side. */
async function pictureCanvas(file: File): Promise<HTMLCanvasElement> {
  const bitmap = await createImageBitmap(file);
  const scale = Math.min(1, 1600 / Math.max(bitmap.width, bitmap.height));
  const canvas = document.createElement('canvas');
  canvas.width = Math.max(1, Math.round(bitmap.width * scale));
  canvas.height = Math.max(1, Math.round(bitmap.height * scale));
  const ctx = canvas.getContext('2d')!;
  ctx.drawImage(bitmap, 0, 0, canvas.width, canvas.height);
  const image = ctx.getImageData(0, 0, canvas.width, canvas.height);
  const d = image.data;
  for (let i = 0; i < d.length; i += 4) if (0.3 * d[i] + 0.59 * d[i + 1] + 0.11 * d[i + 2] > 215) d[i + 3] = 0;
  ctx.putImageData(image, 0, 0);
  return canvas;
}

function place(item: Saved): void {
  setTool({ pending: { png: item.png, w: item.w, h: item.h, label: item.kind === 'signature' ? 'Signature' : 'Initials' }, tool: 'select', selected: null });
  setState({ dialog: null, mode: 'annotate' });
  showToast('info', 'Click where it should go', 'Esc cancels.');
}

const PAD_HEIGHT = 180;

function DrawPad({ ink, pad }: { ink: string; pad: React.RefObject<HTMLCanvasElement | null> }) {
  const last = useRef<{ x: number; y: number; t: number; w: number } | null>(null);
  // The pad's pixels match the screen's, so the ink is as sharp as it looks.
  useEffect(() => {
    const canvas = pad.current;
    if (!canvas) return;
    const ratio = window.devicePixelRatio || 1;
    canvas.width = Math.max(1, Math.round(canvas.clientWidth * ratio));
    canvas.height = Math.round(PAD_HEIGHT * ratio);
  }, [pad]);
  const at = (e: React.PointerEvent) => {
    const r = pad.current!.getBoundingClientRect();
    return { x: ((e.clientX - r.left) * pad.current!.width) / r.width, y: ((e.clientY - r.top) * pad.current!.height) / r.height };
  };
  return (
    <div className="sign-pad flex flex-col gap-1.5 items-start">
      <canvas
        ref={pad}
        aria-label="Signature pad"
        className="block bg-white border border-line rounded-lg touch-none"
        style={{ width: '100%', height: PAD_HEIGHT }}
        onPointerDown={(e) => {
          pad.current!.setPointerCapture?.(e.pointerId);
          last.current = { ...at(e), t: e.timeStamp, w: 2.6 };
        }}
        onPointerMove={(e) => {
          const prev = last.current;
          if (!prev) return;
          const p = at(e);
          const speed = Math.hypot(p.x - prev.x, p.y - prev.y) / Math.max(1, e.timeStamp - prev.t);
          const target = e.pointerType === 'pen' && e.pressure ? 1.2 + e.pressure * 2.4 : 3.4 - Math.min(2, speed * 1.4);
          const w = prev.w * 0.6 + target * 0.4;
          const ctx = pad.current!.getContext('2d')!;
          ctx.strokeStyle = ink;
          ctx.lineWidth = (w * pad.current!.height) / PAD_HEIGHT;
          ctx.lineCap = ctx.lineJoin = 'round';
          ctx.beginPath();
          ctx.moveTo(prev.x, prev.y);
          ctx.lineTo(p.x, p.y);
          ctx.stroke();
          last.current = { ...p, t: e.timeStamp, w };
        }}
        onPointerUp={() => (last.current = null)}
      />
      <div className="sign-guide text-muted text-xs">Sign above the line</div>
      <button className="m-btn" onClick={() => pad.current!.getContext('2d')!.clearRect(0, 0, pad.current!.width, pad.current!.height)}>
        Clear
      </button>
    </div>
  );
}

export function SignDialog() {
  const dialog = useStore((s) => s.dialog);
  const [kind, setKind] = useState<Kind>('signature');
  const [tab, setTab] = useState<'draw' | 'type' | 'image'>('draw');
  const [ink, setInk] = useState(INKS[0]);
  const [name, setName] = useState('');
  const [face, setFace] = useState(FACES[0]);
  const [picture, setPicture] = useState<HTMLCanvasElement | null>(null);
  const [keep, setKeep] = useState(true);
  const [saved, setSaved] = useState<Saved[]>([]);
  const lock = useStore((s) => s.lockSignatures);
  const pad = useRef<HTMLCanvasElement>(null);
  useEffect(() => {
    if (dialog !== 'sign') return;
    loadSaved(SIGNATURE_STORE).then(setSaved, () => showToast('error', "Couldn't load your saved signatures"));
  }, [dialog]);
  if (dialog !== 'sign') return null;
  const close = () => setState({ dialog: null });
  const made = (): HTMLCanvasElement | null => {
    if (tab === 'draw') return pad.current ? trimmed(pad.current) : null;
    if (tab === 'type') return name.trim() ? trimmed(typedCanvas(name.trim(), face, ink)) : null;
    return picture ? trimmed(picture) : null;
  };
  const placeMade = () => {
    const canvas = made();
    if (!canvas) {
      showToast('info', tab === 'draw' ? 'Draw your signature first' : tab === 'type' ? 'Type your name first' : 'Choose an image first');
      return;
    }
    const { w, h } = signatureSize(canvas.width, canvas.height, kind);
    const item: Saved = { png: canvas.toDataURL('image/png').replace(/^data:image\/png;base64,/, ''), w, h, kind };
    if (keep) secureSet(STORE_NAME, storedText(savedWith(saved, item))).catch(() => showToast('error', "Couldn't save it for next time"));
    place(item);
  };
  const forget = (item: Saved) => {
    const list = saved.filter((s) => s !== item);
    secureSet(STORE_NAME, storedText(list)).then(
      () => setSaved(list),
      () => showToast('error', "Couldn't forget it on this computer"),
    );
  };
  return (
    <Modal title={kind === 'signature' ? 'Add a signature' : 'Add initials'} onClose={close}>
      <h2 className="modal-title">{kind === 'signature' ? 'Add a signature' : 'Add initials'}</h2>
      <div className="sign-switch flex gap-1 mb-2">
        <button className={kind === 'signature' ? 'm-btn on' : 'm-btn'} onClick={() => setKind('signature')}>Signature</button>
        <button className={kind === 'initials' ? 'm-btn on' : 'm-btn'} onClick={() => setKind('initials')}>Initials</button>
      </div>
      {saved.some((s) => s.kind === kind) && (
        <div className="sign-saved flex flex-wrap gap-2 mb-2">
          SAVED
          {saved.filter((s) => s.kind === kind).map((s, i) => (
            <span key={i} className="sign-saved-item inline-flex items-center">
              <button className="m-btn bg-white border-line" title={`Use this ${kind}`} onClick={() => place(s)}>
                <img alt={`Saved ${kind}`} src={`data:image/png;base64,${s.png}`} height={28} />
              </button>
              <button className="m-btn ghost" aria-label="Forget this" title="Forget this" onClick={() => forget(s)}>
                ×
              </button>
            </span>
          ))}
        </div>
      )}
      <div className="sign-tabs flex flex-wrap items-center gap-1 mb-2" role="tablist">
        {(['draw', 'type', 'image'] as const).map((t) => (
          <button key={t} role="tab" aria-selected={tab === t} className={tab === t ? 'm-btn on' : 'm-btn'} onClick={() => setTab(t)}>
            {t === 'draw' ? 'Draw' : t === 'type' ? 'Type' : 'Image'}
          </button>
        ))}
        {INKS.map((c) => (
          <button key={c} className={c === ink ? 'swatch on' : 'swatch'} aria-label={`Ink ${c}`} style={{ background: c }} onClick={() => {
              setInk(c);
              recolour(pad.current, c);
            }} />
        ))}
      </div>
      {tab === 'draw' && <DrawPad ink={ink} pad={pad} />}
      {tab === 'type' && (
        <div className="sign-type flex flex-wrap gap-2">
          <input className="m-input" aria-label="Your name" placeholder="Your name" value={name} onChange={(e) => setName(e.target.value)} />
          {FACES.map((f) => (
            <button key={f} className={f === face ? 'm-btn on bg-white border-line text-xl' : 'm-btn bg-white border-line text-xl'} style={{ fontFamily: `"${f}"`, color: ink }} onClick={() => setFace(f)}>
              {name || 'Your name'}
            </button>
          ))}
        </div>
      )}
      {tab === 'image' && (
        <input
          type="file"
          aria-label="Choose a photo or scan of your signature"
          accept="image/png,image/jpeg,image/webp"
          onChange={(e) => {
            const file = e.target.files?.[0];
            if (file) pictureCanvas(file).then(setPicture, () => showToast('error', "Couldn't read that picture", 'Choose a PNG, JPEG or WebP image.'));
          }}
        />
      )}
      <label className="sign-option">
        <input type="checkbox" checked={keep} onChange={(e) => setKeep(e.target.checked)} /> Save on this computer for next time (encrypted for your user account)
      </label>
      <label className="sign-option">
        <input
          type="checkbox"
          checked={lock}
          onChange={(e) => {
            setState({ lockSignatures: e.target.checked });
            persist({ lockSignatures: e.target.checked });
          }}
        />{' '}
        Lock signatures into the page when saving, so they can't be moved or removed
      </label>
      <SignFinish onCancel={close} onPlace={placeMade} />
    </Modal>
  );
}
