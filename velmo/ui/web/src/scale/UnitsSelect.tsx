// The Units list of the measuring tools: both display units at once. Every
// open drawing then reads its measurements again, in the new units, from the
// back end.
import { setSetting } from '../actions';
import { useStore } from '../store';
import { UNIT_PRESETS, unitPresetFor } from './units';

export async function chooseUnits(label: string): Promise<void> {
  const preset = UNIT_PRESETS.find((p) => p.label === label);
  if (!preset) return;
  await setSetting('lengthUnit', preset.lengthUnit);
  await setSetting('areaUnit', preset.areaUnit);
}

export function UnitsSelect() {
  const lengthUnit = useStore((s) => s.settings.lengthUnit);
  return (
    <select className="m-input sm" aria-label="Units" value={unitPresetFor(lengthUnit).label} onChange={(e) => void chooseUnits(e.target.value)}>
      {UNIT_PRESETS.map((p) => (
        <option key={p.label} value={p.label}>
          {p.label}
        </option>
      ))}
    </select>
  );
}
