// The signing dialog: a signature or initials drawn on a pad, typed in a
// handwriting font or taken from a photo, trimmed, sized and made to wait for
// its click; saved ones come back from the user's protected store.
import { useEffect, useRef, useState } from 'react';
import * as engine from '../engine';
import { errText } from '../engine';
import { Modal } from '../Prompts';
import { setState, toast, useStore } from '../store';
import { drawPicture, pend, pngOf } from './signing';
import { SignFinish } from './SignFinish';
import {
  HANDWRITING_FONTS,
  INK_COLORS,
  inkBox,
  isPaper,
  nextPenWidth,
  readSavedSignatures,
  signatureSize,
  withSaved,
  type HandwritingFont,
  type SavedSignature,
  type SignKind,
} from './stampRules';

const STORE_NAME = 'signatures';
const closeDialog = () => setState({ dialog: null });

/** The face's family, falling back to whatever handwriting face the system has. */
export const fontStack = (font: HandwritingFont) => `"${font.family}", cursive`;

export async function readSignatures(): Promise<SavedSignature[]> {
  return readSavedSignatures(await engine.secureGet(STORE_NAME));
}

export const writeSignatures = (list: SavedSignature[]) =>
  engine.secureSet(STORE_NAME, list.length ? JSON.stringify(list) : null);

/** The canvas trimmed to its ink plus 6 px; null when nothing is drawn. */
export function trimmed(canvas: HTMLCanvasElement): HTMLCanvasElement | null {
  const ctx = canvas.getContext('2d');
  if (!ctx || !canvas.width || !canvas.height) return null;
  const data = ctx.getImageData(0, 0, canvas.width, canvas.height).data;
  const box = inkBox((x, y) => data[(y * canvas.width + x) * 4 + 3], canvas.width, canvas.height);
  if (!box) return null;
  const out = document.createElement('canvas');
  out.width = box[2];
  out.height = box[3];
  out.getContext('2d')?.drawImage(canvas, box[0], box[1], box[2], box[3], 0, 0, box[2], box[3]);
  return out;
}

/** The typed name drawn at 96 px in the font and ink. */
export function typedCanvas(name: string, font: HandwritingFont, ink: string): HTMLCanvasElement {
  const probe = document.createElement('canvas').getContext('2d');
  const css = `96px ${fontStack(font)}`;
  let width = name.length * 60;
  if (probe) {
    probe.font = css;
    width = probe.measureText(name).width;
  }
  const canvas = document.createElement('canvas');
  canvas.width = Math.ceil(width + 96);
  canvas.height = 173;
  const ctx = canvas.getContext('2d');
  if (ctx) {
    ctx.font = css;
    ctx.fillStyle = ink;
    ctx.textBaseline = 'middle';
    ctx.fillText(name, 48, 173 / 2);
  }
  return canvas;
}

/** A photo with its paper made transparent, at most 1600 px on its longer side. */
export async function photoCanvas(file: Blob): Promise<HTMLCanvasElement> {
  const { canvas, ctx } = await drawPicture(file, 1600);
  const image = ctx.getImageData(0, 0, canvas.width, canvas.height);
  const d = image.data;
  for (let i = 0; i < d.length; i += 4) if (isPaper(d[i], d[i + 1], d[i + 2])) d[i + 3] = 0;
  ctx.putImageData(image, 0, 0);
  return canvas;
}

interface Segment {
  a: [number, number];
  b: [number, number];
  w: number;
}

/** The drawing pad: strokes kept as segments so a new ink recolours them all. */
function SignaturePad({ ink, padRef }: { ink: string; padRef: React.RefObject<HTMLCanvasElement | null> }) {
  const segments = useRef<Segment[]>([]);
  const stroke = useRef<{ at: [number, number]; t: number; w: number } | null>(null);
  const W = 460;
  const H = 160;
  const ratio = window.devicePixelRatio || 1;

  const paint = (s: Segment, ctx: CanvasRenderingContext2D) => {
    ctx.strokeStyle = ink;
    ctx.lineWidth = s.w;
    ctx.lineCap = 'round';
    ctx.lineJoin = 'round';
    ctx.beginPath();
    ctx.moveTo(s.a[0], s.a[1]);
    ctx.lineTo(s.b[0], s.b[1]);
    ctx.stroke();
  };
  const context = () => {
    const ctx = padRef.current?.getContext('2d') ?? null;
    ctx?.setTransform(ratio, 0, 0, ratio, 0, 0);
    return ctx;
  };
  useEffect(() => {
    const ctx = context();
    if (!ctx || !padRef.current) return;
    ctx.clearRect(0, 0, W, H);
    for (const s of segments.current) paint(s, ctx);
  }, [ink]);

  // The pad keeps its W × H drawing space while it is shown narrower in a small window.
  const at = (e: React.PointerEvent): [number, number] => {
    const r = padRef.current!.getBoundingClientRect();
    return [((e.clientX - r.left) * W) / (r.width || W), ((e.clientY - r.top) * H) / (r.height || H)];
  };
  return (
    <div className="sign-pad-box">
      <div className="sign-pad-area">
        <canvas
          ref={padRef}
          className="sign-pad"
          aria-label="Signature pad"
          width={Math.round(W * ratio)}
          height={Math.round(H * ratio)}
          style={{ aspectRatio: `${W} / ${H}`, touchAction: 'none' }}
          onPointerDown={(e) => {
            (e.target as HTMLElement).setPointerCapture(e.pointerId);
            stroke.current = { at: at(e), t: e.timeStamp, w: 2.6 };
          }}
          onPointerMove={(e) => {
            const st = stroke.current;
            if (!st) return;
            const p = at(e);
            const v = Math.hypot(p[0] - st.at[0], p[1] - st.at[1]) / Math.max(1, e.timeStamp - st.t);
            const pressure = e.pointerType === 'pen' && e.pressure > 0 ? e.pressure : null;
            const w = nextPenWidth(st.w, v, pressure);
            const seg = { a: st.at, b: p, w };
            segments.current.push(seg);
            const ctx = context();
            if (ctx) paint(seg, ctx);
            stroke.current = { at: p, t: e.timeStamp, w };
          }}
          onPointerUp={() => (stroke.current = null)}
          onPointerCancel={() => (stroke.current = null)}
        />
        <div className="sign-line" aria-hidden />
      </div>
      <span className="sign-hint">Sign above the line</span>
      <button
        type="button"
        className="m-btn sm"
        onClick={() => {
          segments.current = [];
          context()?.clearRect(0, 0, W, H);
        }}
      >
        Clear
      </button>
    </div>
  );
}

function SavedList({ kindOf }: { kindOf: (s: SavedSignature) => string }) {
  const [saved, setSaved] = useState<SavedSignature[]>([]);
  useEffect(() => {
    let live = true;
    engine
      .secureGet(STORE_NAME)
      .then((text) => live && setSaved(readSavedSignatures(text)))
      .catch((e) => toast('error', "Couldn't load your saved signatures", errText(e)));
    return () => {
      live = false;
    };
  }, []);
  if (!saved.length) return null;
  const forget = async (i: number) => {
    const rest = saved.filter((_, j) => j !== i);
    try {
      await writeSignatures(rest);
      setSaved(rest);
    } catch {
      toast('error', "Couldn't forget it on this computer");
    }
  };
  return (
    <section className="sign-saved">
      <h3 className="section-label">SAVED ON THIS COMPUTER</h3>
      <div className="sign-saved-list">
        {saved.map((s, i) => (
          <span key={i} className="sign-saved-item">
            <button
              type="button"
              className="m-btn sign-saved-use"
              title={`Use this ${s.kind}`}
              onClick={() => pend({ png: s.png, w: s.w, h: s.h, label: s.kind === 'initials' ? 'Initials' : 'Signature' })}
            >
              <img src={`data:image/png;base64,${s.png}`} alt={kindOf(s)} />
            </button>
            <button type="button" className="m-btn sm" title="Forget this" onClick={() => void forget(i)}>
              Forget
            </button>
          </span>
        ))}
      </div>
    </section>
  );
}

type Tab = 'draw' | 'type' | 'photo';

export function SignDialog() {
  const lock = useStore((s) => s.lockSignatures);
  const [kind, setKind] = useState<SignKind>('signature');
  const [tab, setTab] = useState<Tab>('draw');
  const [ink, setInk] = useState(INK_COLORS[0]);
  const [name, setName] = useState('');
  const [font, setFont] = useState(HANDWRITING_FONTS[0]);
  const [photo, setPhoto] = useState<HTMLCanvasElement | null>(null);
  const [keep, setKeep] = useState(true);
  const pad = useRef<HTMLCanvasElement | null>(null);
  const title = `Add ${kind === 'initials' ? 'initials' : 'a signature'}`;

  const setLock = (on: boolean) => {
    setState({ lockSignatures: on });
    engine.setSettings({ lockSignatures: on }).catch(() => {});
  };

  const choosePhoto = async (file: File | undefined) => {
    if (!file) return;
    try {
      setPhoto(await photoCanvas(file));
    } catch {
      toast('error', "Couldn't read that picture", 'Choose a PNG, JPEG or WebP picture.');
    }
  };

  const place = async () => {
    const source =
      tab === 'draw' ? pad.current : tab === 'type' ? (name.trim() ? typedCanvas(name, font, ink) : null) : photo;
    const cut = source ? trimmed(source) : null;
    if (!cut) {
      toast('info', tab === 'type' ? 'Type your name first' : tab === 'draw' ? 'Draw your signature first' : 'Choose a picture first');
      return;
    }
    const size = signatureSize(kind, cut.width, cut.height);
    const entry: SavedSignature = { png: pngOf(cut), w: size.w, h: size.h, kind };
    if (keep) {
      try {
        await writeSignatures(withSaved(await readSignatures(), entry));
      } catch {
        toast('error', "Couldn't save it for next time");
      }
    }
    pend({ png: entry.png, w: entry.w, h: entry.h, label: kind === 'initials' ? 'Initials' : 'Signature' });
  };

  return (
    <Modal title={title} onClose={closeDialog}>
      <div className="prompt sign-dialog" data-testid="sign-dialog">
        <h2 className="modal-title">{title}</h2>
        <div role="radiogroup" aria-label="Kind" className="sign-kinds">
          {(['signature', 'initials'] as const).map((k) => (
            <label key={k}>
              <input type="radio" name="sign-kind" checked={kind === k} onChange={() => setKind(k)} />
              {k === 'signature' ? 'Signature' : 'Initials'}
            </label>
          ))}
        </div>
        <SavedList kindOf={(s) => (s.kind === 'initials' ? 'Saved initials' : 'Saved signature')} />
        <div role="tablist" className="sign-tabs">
          {(['draw', 'type', 'photo'] as const).map((t) => (
            <button key={t} type="button" role="tab" aria-selected={tab === t} className="m-btn sm" onClick={() => setTab(t)}>
              {t === 'draw' ? 'Draw' : t === 'type' ? 'Type' : 'Photo'}
            </button>
          ))}
          <span className="sign-inks" role="radiogroup" aria-label="Ink colour">
            {INK_COLORS.map((c) => (
              <button
                key={c}
                type="button"
                role="radio"
                aria-checked={ink === c}
                aria-label={`Ink ${c}`}
                className="swatch"
                style={{ background: c }}
                onClick={() => setInk(c)}
              />
            ))}
          </span>
        </div>
        {tab === 'draw' && <SignaturePad ink={ink} padRef={pad} />}
        {tab === 'type' && (
          <div className="sign-type">
            <input className="m-input" aria-label="Your name" placeholder="Your name" autoFocus value={name} onChange={(e) => setName(e.target.value)} />
            <div className="sign-fonts" role="radiogroup" aria-label="Handwriting">
              {HANDWRITING_FONTS.map((f) => (
                <button
                  key={f.name}
                  type="button"
                  role="radio"
                  aria-checked={font === f}
                  aria-label={f.name}
                  title={f.name}
                  className="m-btn sign-font"
                  style={{ fontFamily: fontStack(f), fontSize: 24, color: ink }}
                  onClick={() => setFont(f)}
                >
                  {name || 'Your name'}
                </button>
              ))}
            </div>
          </div>
        )}
        {tab === 'photo' && (
          <div className="sign-photo">
            <label className="m-btn">
              Choose a photo or scan of your signature
              <input type="file" accept="image/png,image/jpeg,image/webp" hidden onChange={(e) => void choosePhoto(e.target.files?.[0])} />
            </label>
            {photo && <img className="sign-photo-shown" src={photo.toDataURL('image/png')} alt="Signature from a photo" />}
          </div>
        )}
        <label className="check-row">
          <input type="checkbox" checked={keep} onChange={(e) => setKeep(e.target.checked)} />
          Save on this computer for next time (encrypted for your user account, never uploaded)
        </label>
        <label className="check-row">
          <input type="checkbox" checked={lock} onChange={(e) => setLock(e.target.checked)} />
          Lock signatures into the page when saving, so they can't be moved or removed
        </label>
        <SignFinish onCancel={closeDialog} onPlace={() => void place()} />
      </div>
    </Modal>
  );
}
