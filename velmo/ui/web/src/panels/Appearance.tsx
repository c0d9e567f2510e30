// The appearance of the selected markups in the review panel: the style editor
// on their styles, where every change is one undoable update command, and the
// user's defaults and saved styles.
import { useState } from 'react';
import { updateMarkups } from '../actions';
import { useStore, type DocState } from '../store';
import type { ListMarkup } from './listRows';
import { NameForm, SavedStyleList } from './SavedStyles';
import { applySavedStyle, kindLabel, saveNamedStyle, setToolDefault, suggestedStyleName } from './styleActions';
import { StyleEditor } from './StyleEditor';
import { mixedMembers, presetOf, stylePatchFor, type Style } from './styleRules';

export function AppearanceSection({ doc, items }: { doc: DocState; items: ListMarkup[] }) {
  const savedStyles = useStore((s) => s.settings.savedStyles);
  const [naming, setNaming] = useState(false);
  const styles = items.map((m) => m.style as unknown as Style);
  const kinds = [...new Set(items.map((m) => m.kind))];
  const ids = items.map((m) => m.id);
  const page = doc.pages[items[0].page] ?? doc.pages[doc.page];
  const one = items.length === 1 ? items[0] : null;
  const kind = kindLabel(items[0].kind).toLowerCase();
  // Those of the selection's kind first, when all share one.
  const shared = kinds.length === 1 ? kinds[0] : null;
  const ordered = shared ? [...savedStyles.filter((s) => s.kind === shared), ...savedStyles.filter((s) => s.kind !== shared)] : savedStyles;

  return (
    <div className="appearance" data-testid="appearance">
      <h3>Appearance</h3>
      <StyleEditor
        kinds={kinds}
        style={styles[0]}
        mixed={mixedMembers(styles)}
        onChange={(change) => void updateMarkups(ids, { style: stylePatchFor(change) }, doc.id)}
      />
      {one && (
        <div className="style-buttons">
          <button
            type="button"
            className="m-btn sm"
            title={`New ${kind} markups will look like this one`}
            onClick={() => setToolDefault(one.kind, presetOf(styles[0], page))}
          >
            {`Set as ${kind} default`}
          </button>
          <button type="button" className="m-btn sm" onClick={() => setNaming(true)}>
            Save as style…
          </button>
        </div>
      )}
      {one && naming && (
        <NameForm
          suggested={suggestedStyleName(styles[0], one.kind)}
          onCancel={() => setNaming(false)}
          onSave={(name) => {
            setNaming(false);
            saveNamedStyle(name, one.kind, presetOf(styles[0], page));
          }}
        />
      )}
      {ordered.length > 0 && (
        <>
          <h3>Apply a saved style</h3>
          <SavedStyleList
            entries={ordered}
            current={styles[0]}
            page={page}
            titleFor={(s) => `Restyle with "${s.name}"`}
            onChoose={(s) => void applySavedStyle(s.id, ids)}
          />
        </>
      )}
    </div>
  );
}
