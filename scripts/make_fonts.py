#!/usr/bin/env python3
"""Makes the PDF editor's `fonts` folder: the stand-ins for common Office fonts
from the Debian font packages, one folder per family, and `fonts.json`
listing them. Usage: make_fonts.py <output folder>. Families whose files are
not installed are left out."""
import json
import shutil
import sys
from pathlib import Path

TT = Path('/usr/share/fonts/truetype')
OT = Path('/usr/share/fonts/opentype')
OFL = 'SIL Open Font License 1.1'

# family, stands in for, licence, [(file, weight, style)]
FAMILIES = [
    ('Carlito', 'Calibri', OFL, [(TT / 'crosextra' / f'Carlito-{s}.ttf', w, st) for s, w, st in (
        ('Regular', 400, 'normal'), ('Bold', 700, 'normal'), ('Italic', 400, 'italic'), ('BoldItalic', 700, 'italic'))]),
    ('Caladea', 'Cambria', 'Apache License 2.0', [(TT / 'crosextra' / f'Caladea-{s}.ttf', w, st) for s, w, st in (
        ('Regular', 400, 'normal'), ('Bold', 700, 'normal'), ('Italic', 400, 'italic'), ('BoldItalic', 700, 'italic'))]),
    *[(family, stands, 'Apache License 2.0', [(TT / 'croscore' / f'{family}-{s}.ttf', w, st) for s, w, st in (
        ('Regular', 400, 'normal'), ('Bold', 700, 'normal'), ('Italic', 400, 'italic'), ('BoldItalic', 700, 'italic'))])
      for family, stands in (('Arimo', 'Arial'), ('Tinos', 'Times New Roman'), ('Cousine', 'Courier New'))],
    *[(f'Liberation {kind}', stands, OFL, [(TT / 'liberation2' / f'Liberation{kind}-{s}.ttf', w, st) for s, w, st in (
        ('Regular', 400, 'normal'), ('Bold', 700, 'normal'), ('Italic', 400, 'italic'), ('BoldItalic', 700, 'italic'))])
      for kind, stands in (('Sans', 'Arial'), ('Serif', 'Times New Roman'), ('Mono', 'Courier New'))],
    ('Comic Neue', 'Comic Sans MS', OFL, [(OT / 'comic-neue' / f'ComicNeue-{s}.otf', w, st) for s, w, st in (
        ('Regular', 400, 'normal'), ('Bold', 700, 'normal'), ('Italic', 400, 'italic'), ('BoldItalic', 700, 'italic'))]),
    ('EB Garamond', 'Garamond', OFL, [(OT / 'ebgaramond' / f'EBGaramond12-{s}.otf', w, st) for s, w, st in (
        ('Regular', 400, 'normal'), ('Bold', 700, 'normal'), ('Italic', 400, 'italic'))]),
]


def main(out: Path) -> None:
    out.mkdir(parents=True, exist_ok=True)
    listed = []
    for family, stands_in, licence, files in FAMILIES:
        present = [(f, w, s) for f, w, s in files if f.is_file()]
        if not present:
            continue
        folder = family.replace(' ', '')
        (out / folder).mkdir(exist_ok=True)
        for f, _, _ in present:
            shutil.copyfile(f, out / folder / f.name)
        listed.append({'family': family, 'folder': folder, 'licence': licence, 'standsIn': stands_in,
                       'files': [{'file': f.name, 'weight': w, 'style': s, 'variable': False} for f, w, s in present]})
    (out / 'fonts.json').write_text(json.dumps(listed, indent=1, ensure_ascii=False) + '\n')


if __name__ == '__main__':
    main(Path(sys.argv[1]))
