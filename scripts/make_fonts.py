#!/usr/bin/env python3
"""Makes the PDF editor's `fonts` folder: the stand-ins for common Office fonts,
one folder per family, and `fonts.json` listing them. Usage:
make_fonts.py <output folder> [<@fontsource folder>].

Most families come from the Debian font packages; families whose files are
not installed are left out. The few that Debian does not package come from
the pinned npm `@fontsource` packages of ostrane/fonts, which carry web fonts
only: each face's script subsets are unpacked and merged into one TrueType
file, as the page loads every shipped file as TrueType."""
import io
import json
import shutil
import sys
from pathlib import Path

TT = Path('/usr/share/fonts/truetype')
OT = Path('/usr/share/fonts/opentype')
OFL = 'SIL Open Font License 1.1'
NPM_FONTS = Path(__file__).resolve().parent.parent / 'ostrane' / 'fonts' / 'node_modules' / '@fontsource'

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

# npm package id, stands in for. The family name and subsets come from the
# package's metadata.json.
FONTSOURCE_FAMILIES = [
    ('gelasio', 'Georgia'),
    ('libre-baskerville', 'Baskerville'),
    ('libre-franklin', 'Franklin Gothic'),
]
# The four faces a word processor's bold and italic switches reach; other
# weights are left to the browser's nearest match.
FONTSOURCE_FACES = [('Regular', 400, 'normal'), ('Bold', 700, 'normal'), ('Italic', 400, 'italic'), ('Bold Italic', 700, 'italic')]
LICENCES = {'OFL-1.1': OFL}


def folder_of(family: str) -> str:
    return family.replace(' ', '')


def entry(family: str, stands_in: str, licence: str, files: list) -> dict:
    return {'family': family, 'folder': folder_of(family), 'licence': licence, 'standsIn': stands_in,
            'files': [{'file': name, 'weight': w, 'style': s, 'variable': False} for name, w, s in files]}


def copy_debian_family(out: Path, family: str, stands_in: str, licence: str, files: list) -> dict | None:
    present = [(f, w, s) for f, w, s in files if f.is_file()]
    if not present:
        return None
    (out / folder_of(family)).mkdir(exist_ok=True)
    for f, _, _ in present:
        shutil.copyfile(f, out / folder_of(family) / f.name)
    return entry(family, stands_in, licence, [(f.name, w, s) for f, w, s in present])


def name_face(font, family: str, face: str) -> None:
    """Names the face as the page lists it: some packages carry the names of
    the font they were cut from (Libre Franklin's say "Libre Franklin Thin"
    at every weight), which fontconfig and PDF readers would show."""
    names = font['name']
    names.names = [r for r in names.names if r.nameID not in (1, 2, 3, 4, 6, 16, 17)]
    postscript = f'{folder_of(family)}-{face.replace(" ", "")}'
    for name_id, text in ((1, family), (2, face), (3, postscript), (4, f'{family} {face}'), (6, postscript)):
        names.setName(text, name_id, 3, 1, 0x409)


def merged_truetype(subsets: list[Path], target: Path, family: str, face: str) -> None:
    """The web-font subsets of one face as one TrueType file."""
    from fontTools.merge import Merger
    from fontTools.ttLib import TTFont

    unpacked = []
    covered = set()
    for subset in subsets:
        font = TTFont(subset, recalcTimestamp=False)
        font.flavor = None
        # Each subset maps a few characters of the others (space, A, ...). The
        # merge would give every such character a 'locl' swap to the later
        # subset's copy, a glyph outside the character map, which PDF text
        # then cannot spell out; the first subset's mapping is kept instead.
        for table in font['cmap'].tables:
            table.cmap = {c: g for c, g in table.cmap.items() if c not in covered}
        covered |= set(font.getBestCmap())
        data = io.BytesIO()
        font.save(data)
        data.seek(0)
        unpacked.append(data)
    first = TTFont(subsets[0])['head']
    merged = Merger().merge(unpacked)
    name_face(merged, family, face)
    # The same packages make the same bytes, build after build: the merge
    # stamps the time, the package's own dates are kept instead.
    merged['head'].created, merged['head'].modified = first.created, first.modified
    merged.recalcTimestamp = False
    merged.save(target)


def convert_fontsource_family(out: Path, npm_fonts: Path, package: str, stands_in: str) -> dict:
    root = npm_fonts / package
    meta_file = root / 'metadata.json'
    if not meta_file.is_file():
        raise SystemExit(f'make_fonts: {meta_file} is missing; run scripts/install.sh')
    meta = json.loads(meta_file.read_text())
    family = meta['family']
    # The Latin subset first: where subsets overlap, its glyphs are kept.
    subsets = sorted(meta['subsets'], key=lambda s: s != meta.get('defSubset', 'latin'))
    folder = out / folder_of(family)
    folder.mkdir(exist_ok=True)
    files = []
    for face, weight, style in FONTSOURCE_FACES:
        sources = [root / 'files' / f'{package}-{subset}-{weight}-{style}.woff2' for subset in subsets]
        missing = [str(s) for s in sources if not s.is_file()]
        if missing:
            raise SystemExit(f'make_fonts: {", ".join(missing)} missing from the {package} package')
        name = f'{folder_of(family)}-{face.replace(" ", "")}.ttf'
        merged_truetype(sources, folder / name, family, face)
        files.append((name, weight, style))
    # The licence travels with the fonts, as the licence asks.
    shutil.copyfile(root / 'LICENSE', folder / 'LICENSE.txt')
    licence = meta.get('license', {}).get('type', '')
    return entry(family, stands_in, LICENCES.get(licence, licence), files)


def main(out: Path, npm_fonts: Path) -> None:
    out.mkdir(parents=True, exist_ok=True)
    listed = [e for e in (copy_debian_family(out, *family) for family in FAMILIES) if e]
    listed += [convert_fontsource_family(out, npm_fonts, package, stands_in) for package, stands_in in FONTSOURCE_FAMILIES]
    (out / 'fonts.json').write_text(json.dumps(listed, indent=1, ensure_ascii=False) + '\n')


if __name__ == '__main__':
    main(Path(sys.argv[1]), Path(sys.argv[2]) if len(sys.argv) > 2 else NPM_FONTS)
