// The foot of the signing dialog in both programs: what an electronic
// signature is good for, then Cancel and "Place on page".
export function SignFinish({ onCancel, onPlace }: { onCancel: () => void; onPlace: () => void }) {
  return (
    <>
      <p className="muted">
        An electronic signature is accepted for most everyday documents. Wills, some deeds and land transfers can still need a handwritten or certificate signature.
      </p>
      <div className="modal-buttons">
        <button type="button" className="m-btn" onClick={onCancel}>
          Cancel
        </button>
        <button type="button" className="m-btn primary" onClick={onPlace}>
          Place on page
        </button>
      </div>
    </>
  );
}
