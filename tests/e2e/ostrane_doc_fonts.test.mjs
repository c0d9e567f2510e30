// The fonts the editor ships for its text documents, against the real back
// end: the stand-ins that come from npm web fonts are served as TrueType
// files that fontTools reads under their own family names, and a document set
// in them is drawn with those faces in Chromium.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { startPageSession } from './support.mjs';

/** The stand-ins that no Debian package ships, with what each stands in for, and a letter only each face's later subsets hold. */
const NPM_STAND_INS = [
  { family: 'Gelasio', standsIn: 'Georgia', wanted: 'georgia', letters: 'Aéőạ' },
  { family: 'Libre Baskerville', standsIn: 'Baskerville', wanted: 'baskerville', letters: 'Aéő' },
  { family: 'Libre Franklin', standsIn: 'Franklin Gothic', wanted: 'franklin gothic', letters: 'AéőạЖ' },
];
const FACES = [[400, 'normal'], [700, 'normal'], [400, 'italic'], [700, 'italic']];

/** What fontTools reads of each file: format, names, weight, italic bit and whether it maps `letters`. */
function readFaces(files, letters) {
  return JSON.parse(execFileSync('/usr/bin/python3', ['-c', `
import json, sys
from fontTools.ttLib import TTFont
out = []
for file, letters in zip(sys.argv[1::2], sys.argv[2::2]):
    font = TTFont(file)
    cmap = font.getBestCmap()
    out.append({'truetype': font.sfntVersion == '\\x00\\x01\\x00\\x00' and 'glyf' in font,
                'family': font['name'].getDebugName(1), 'face': font['name'].getDebugName(2),
                'postscript': font['name'].getDebugName(6), 'weight': font['OS/2'].usWeightClass,
                'italic': bool(font['OS/2'].fsSelection & 1),
                'missing': [c for c in letters if ord(c) not in cmap]})
print(json.dumps(out))
`, ...files.flatMap((f, i) => [f, letters[i]])], { encoding: 'utf8' }));
}

let session;
before(async () => {
  session = await startPageSession({ app: 'ostrane', prefix: 'ostrane-doc-fonts-', viewport: { width: 1300, height: 1000 } });
  // The document module loads after the page is ready.
  await session.page.waitForFunction(() => window.__qzdocs);
});
after(() => session?.close());

const call = (cmd, args = {}) => session.act(([c, a]) => window.__SHELL__.invoke(c, a), [cmd, args]);
const asset = (file) => fetch(`${session.base}/asset/${encodeURIComponent(file)}`);

test('the stand-ins Debian lacks are served as TrueType files of their own family, weight and style', async () => {
  const folder = await call('fonts_dir');
  const listed = await (await asset(path.join(folder, 'fonts.json'))).json();
  const served = [];
  for (const { family, standsIn, letters } of NPM_STAND_INS) {
    const entry = listed.find((f) => f.family === family);
    assert.ok(entry, `${family} is listed`);
    assert.equal(entry.standsIn, standsIn);
    assert.equal(entry.licence, 'SIL Open Font License 1.1');
    assert.deepEqual(entry.files.map((f) => [f.weight, f.style, f.variable]), FACES.map(([w, s]) => [w, s, false]));
    for (const file of entry.files) {
      const res = await asset(path.join(folder, entry.folder, file.file));
      assert.equal(res.status, 200, file.file);
      const copy = path.join(session.dir, file.file);
      writeFileSync(copy, Buffer.from(await res.arrayBuffer()));
      served.push({ family, file, copy, letters });
    }
    // The licence travels with the fonts.
    assert.match(readFileSync(path.join(folder, entry.folder, 'LICENSE.txt'), 'utf8'), /SIL Open Font License, Version 1\.1/);
  }
  const read = readFaces(served.map((s) => s.copy), served.map((s) => s.letters));
  served.forEach(({ family, file }, i) => {
    assert.deepEqual(read[i], {
      truetype: true, family, face: { '400normal': 'Regular', '700normal': 'Bold', '400italic': 'Italic', '700italic': 'Bold Italic' }[file.weight + file.style],
      postscript: file.file.replace(/\.ttf$/, ''), weight: file.weight, italic: file.style === 'italic', missing: [],
    }, file.file);
  });
});

test('a document set in each of them is drawn with the shipped faces, and their Office names are reported as stood in for', async () => {
  const html = NPM_STAND_INS.map(({ family, wanted }, i) =>
    `<p><span style="font-family: ${family}">Shipped line ${i} in ${family}</span></p>` +
    `<p><span style="font-family: ${wanted}">Office line ${i}</span></p>`).join('') +
    '<p><span style="font-family: No Such Family">Fallback line</span></p>';
  const id = await session.act((h) => window.__qzdocs.newDocument(h, 'Fonts').id, html);
  // Each family's regular face is fetched and loaded because the document uses it.
  const faces = await session.page.waitForFunction((families) => {
    const loaded = [...document.fonts].filter((f) => f.status === 'loaded' && f.weight === '400' && f.style === 'normal');
    const found = families.map((family) => loaded.some((f) => f.family.replace(/"/g, '') === family));
    return found.every(Boolean) && found;
  }, NPM_STAND_INS.map((s) => s.family)).then((h) => h.jsonValue());
  assert.deepEqual(faces, [true, true, true]);
  // And the lines are set in it: each is as wide as the same text in that face alone, not the fallback's width.
  const widths = await session.act((families) => families.map((family, i) => {
    const line = [...document.querySelectorAll('.qz-doc span')].find((s) => s.textContent === `Shipped line ${i} in ${family}`);
    const probe = (fontFamily) => {
      const span = Object.assign(document.createElement('span'), { textContent: line.textContent });
      Object.assign(span.style, { fontFamily, fontSize: getComputedStyle(line).fontSize, position: 'absolute', whiteSpace: 'nowrap' });
      document.body.appendChild(span);
      const width = span.getBoundingClientRect().width;
      span.remove();
      return width;
    };
    return { line: line.getBoundingClientRect().width, face: probe(`"${family}"`), fallback: probe('"No Such Family"') };
  }), NPM_STAND_INS.map((s) => s.family));
  for (const [i, { line, face, fallback }] of widths.entries()) {
    assert.ok(Math.abs(line - face) < 0.5, `${NPM_STAND_INS[i].family}: line ${line} px, face ${face} px`);
    assert.ok(Math.abs(face - fallback) > 2, `${NPM_STAND_INS[i].family} draws like the fallback (${face} px)`);
  }
  // The Office names stood in for are drawn with their stand-ins too, once those faces load.
  const officeWidths = () => session.act((stands) => stands.map(({ family }, i) => {
    const line = [...document.querySelectorAll('.qz-doc span')].find((s) => s.textContent === `Office line ${i}`);
    const span = Object.assign(document.createElement('span'), { textContent: line.textContent });
    const { fontSize, fontVariantLigatures } = getComputedStyle(line);
    Object.assign(span.style, { fontFamily: `"${family}"`, fontSize, fontVariantLigatures, position: 'absolute', whiteSpace: 'nowrap' });
    document.body.appendChild(span);
    const face = span.getBoundingClientRect().width;
    span.remove();
    return { line: line.getBoundingClientRect().width, face };
  }), NPM_STAND_INS);
  let office = await officeWidths();
  for (const end = Date.now() + 10_000; office.some((w) => Math.abs(w.line - w.face) >= 0.5) && Date.now() < end; office = await officeWidths())
    await new Promise((r) => setTimeout(r, 100));
  for (const [i, { line, face }] of office.entries())
    assert.ok(Math.abs(line - face) < 0.5, `${NPM_STAND_INS[i].standsIn}: line ${line} px, its stand-in ${face} px`);
  await session.page.waitForFunction((n) => window.__ostrane.getState().tdocs.at(-1).substitutions.length === n, NPM_STAND_INS.length);
  const substitutions = await session.act(() => window.__ostrane.getState().tdocs.at(-1).substitutions);
  assert.deepEqual(substitutions, NPM_STAND_INS.map(({ family, wanted }) => ({ wanted, shown: family })));
  await session.act((i) => window.__qzdocs.closeTextDoc(i, true), id);
});
