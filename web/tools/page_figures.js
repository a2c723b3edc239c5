// The page's sizes as the docs quote them, worked out from the built page, so that the docs
// cannot drift from it: web/tests/files_test.js holds the docs to them, and after a change to
// the page this writes them in.
//   node web/tools/page_figures.js FOLDER SINGLE.html [--write]
// FOLDER: the built page (build-web/web); SINGLE.html: its single file (tools/web
// --single-file). Prints each figure that differs; with --write puts the right ones in place.
// Exit status 1 where a figure differs (without --write) or a place for one is not found.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');

const root = path.join(__dirname, '..', '..');

// The sizes of `folder` and the single file: bytes, and gzipped as Node's zlib at level 9
// (gzip -9n's size). The page's files, from its list (page_files.js): all of them but the
// bitmaps and their words, Save video's saving, the maker and its font; the page proper of them.
function measure(folder, single) {
  const files = require(path.resolve(folder, 'page_files.js'));
  const left = new Set([...files.art, ...files.words, ...files.saving, ...files.maker,
                        files.font]);
  const page = files.all.filter((name) => !left.has(name));
  const bytes = (file) => fs.statSync(file).size;
  const gzipped = (file) => zlib.gzipSync(fs.readFileSync(file), { level: 9 }).length;
  const at = (name) => path.join(folder, name);
  const sum = (names, of) => names.reduce((total, name) => total + of(at(name)), 0);
  return {
    size: (name) => bytes(at(name)),
    gzip: (name) => gzipped(at(name)),
    files: page,
    icons: files.icons,
    page: sum(page, bytes),
    pageGzip: sum(page, gzipped),
    proper: sum(files.proper, bytes),
    iconBytes: sum(files.icons, bytes),
    single: bytes(single),
    singleGzip: gzipped(single),
    names: new Set(fs.readdirSync(folder)),
  };
}

const grouped = (n) => n.toLocaleString('en-US');

// Where each figure stands: a document, a pattern whose groups are the figures, and their values
// from the sizes `m`. A pattern with the flag g stands wherever it matches.
const N = String.raw`(\d{1,3}(?:,\d{3})*)`;  // a figure, its thousands grouped
const at = (text, flags) => new RegExp(text.replace(/#/g, N).replace(/ /g, '\\s+'), flags);
const kPlaces = [
  ['README.md', at('whole page as one file \\(# KB\\)'), (m) => [Math.round(m.single / 1000)]],
  ['docs/browser.md', at('`save-video\\.js` \\(# bytes, # gzipped\\)'),
   (m) => [m.size('save-video.js'), m.gzip('save-video.js')]],
  ['docs/browser.md', at('single HTML file of # bytes \\(# gzipped\\)'),
   (m) => [m.single, m.singleGzip]],
  ['docs/browser.md', at('the maker are # bytes \\(# gzipped one by one\\)'),
   (m) => [m.page, m.pageGzip]],
  ['docs/browser.md', at('the two icons #'), (m) => [m.iconBytes]],
  ['docs/browser.md', at('the page proper \\([^)]*\\) is #'), (m) => [m.proper]],
  ['docs/browser.md', at('`tavren-maker\\.wasm` # \\(# gzipped'),
   (m) => [m.size('tavren-maker.wasm'), m.gzip('tavren-maker.wasm')]],
  ['docs/browser.md', at('The single file is #'), (m) => [m.single]],
  // Every "`file` 1,234" of the figures: that file's size.
  ['docs/browser.md', at('`([\\w.-]+)` #', 'g'), (m, name) => [name, m.size(name)],
   (m, name) => m.names.has(name)],
  ['docs/making-a-show.md', at('`tavren-maker\\.js` \\(# bytes and # of WebAssembly\\)'),
   (m) => [m.size('tavren-maker.js'), m.size('tavren-maker.wasm')]],
  ['docs/making-a-show.md', at('with its font of # bytes'), (m) => [m.size('DejaVuSans-Bold.woff2')]],
];

// Each document with its figures put right, and what was wrong or not found.
function check(m) {
  const texts = new Map(), wrong = [], missing = [];
  for (const [doc, pattern, values, applies] of kPlaces) {
    const text = texts.get(doc) ?? fs.readFileSync(path.join(root, doc), 'utf8');
    let found = false;
    const replaced = text.replace(pattern, (whole, ...groups) => {
      const given = groups.slice(0, groups.findIndex((g) => typeof g === 'number'));
      if (applies && !applies(m, given[0])) return whole;
      found = true;
      const right = values(m, given[0]).map((v) => (typeof v === 'number' ? grouped(v) : v));
      let out = whole, from = 0;
      given.forEach((figure, i) => {
        const at = out.indexOf(figure, from);
        if (figure !== right[i]) wrong.push(`${doc}: ${figure} should be ${right[i]} in "${whole}"`);
        out = out.slice(0, at) + right[i] + out.slice(at + figure.length);
        from = at + right[i].length;
      });
      return out;
    });
    if (!found) missing.push(`${doc}: no place for ${pattern}`);
    texts.set(doc, replaced);
  }
  // Each of the page's files but the icons (counted together) has its size in the figures.
  const figures = texts.get('docs/browser.md');
  for (const name of m.files.filter((name) => !m.icons.includes(name))) {
    if (!at(`\`${name.replace(/\./g, '\\.')}\` #`).test(figures))
      missing.push(`docs/browser.md: the figures give no size of ${name} (write \`${name}\` 0 ` +
                   'among them, and --write puts it right)');
  }
  return { texts, wrong, missing };
}

if (require.main === module) {
  const [folder, single, write] = process.argv.slice(2);
  if (!folder || !single || (write && write !== '--write')) {
    process.stderr.write('usage: node page_figures.js FOLDER SINGLE.html [--write]\n');
    process.exit(2);
  }
  const { texts, wrong, missing } = check(measure(folder, single));
  for (const line of [...wrong, ...missing]) process.stdout.write(line + '\n');
  if (write) for (const [doc, text] of texts) fs.writeFileSync(path.join(root, doc), text);
  process.exit(missing.length || (!write && wrong.length) ? 1 : 0);
}

module.exports = { measure, check };
