// The rail's list of files attached to the PDF, with saving them out,
// removing them and attaching more.
import { attachmentSize } from '@velmo/docTools';
import { invoke, isDesktop } from '../base/bridge';
import { Icon } from '../base/Icon';
import { attachFiles, detach, historyKey, saveAttachment, type Attachment } from './railActions';
import type { Doc } from '../base/store';
import { useReply } from './useReply';
import { RAIL_PANEL } from './railPanel';

export function AttachmentsPanel({ doc }: { doc: Doc }) {
  const files = useReply(() => (isDesktop ? invoke<Attachment[]>('list_attachments', { doc: doc.id }) : Promise.resolve([])), () => [], historyKey(doc));
  return (
    <div className={RAIL_PANEL} aria-label="Attachments">
      {files === null && <p className="muted">Reading…</p>}
      {files?.length === 0 && <p className="muted">No files attached. Attach a spreadsheet, a photo or a source file and it travels inside the PDF.</p>}
      {files?.map((f) => (
        <div key={f.name} className="files-row flex flex-col gap-1 py-1.5 border-b border-line" data-attachment={f.name}>
          <span className="name font-semibold [overflow-wrap:anywhere]">
            <Icon name="clip" size={14} /> {f.name}
          </span>
          <span className="muted">{attachmentSize(f.size)}</span>
          <span className="buttons flex gap-1">
            <button type="button" className="m-btn" onClick={() => void saveAttachment(doc, f.name)}>
              Save
            </button>
            <button type="button" className="m-btn" onClick={() => void detach(doc, f.name)}>
              Remove
            </button>
          </span>
        </div>
      ))}
      <button type="button" className="m-btn" onClick={() => void attachFiles(doc)}>
        Attach a file
      </button>
    </div>
  );
}
