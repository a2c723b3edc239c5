// The page's list of its files (page_files.js, which web/CMakeLists.txt writes) against the
// built folder and what reads it: the folder holds exactly the files listed; the service worker
// keeps every one the served page loads, but itself; the art's names are the show's own
// (show/show_constants.h); and the sizes the docs quote are the built page's and its single
// file's. No browser: run once, with ENGINE node, by web/tests/run.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');

const webDir = process.env.TAVREN_WEB_DIR;
const singleFile = process.env.TAVREN_SINGLE_FILE;
const files = require(path.join(webDir, 'page_files.js'));
const root = path.join(__dirname, '..', '..');

test('the page\'s folder holds exactly the files its list names, each once', () => {
  assert.deepEqual([...files.all].sort(), fs.readdirSync(webDir).sort());
  assert.equal(new Set(files.all).size, files.all.length);
});

test('the art\'s names are the show\'s own, background first', () => {
  const header = fs.readFileSync(path.join(root, 'show', 'show_constants.h'), 'utf8');
  const named = (constant) => header.match(new RegExp(`\\b${constant} = "([^"]+)"`))[1];
  assert.deepEqual(files.art, [named('kBackgroundFile'), named('kCaptionSheetFile')]);
});

test('the words beside the art are the show\'s own file, kept and in the folder', () => {
  const header = fs.readFileSync(path.join(root, 'show', 'show_constants.h'), 'utf8');
  assert.deepEqual(files.words, [header.match(/\bkCaptionsFile = "([^"]+)"/)[1]]);
  assert.ok(files.kept.includes(files.words[0]));
  assert.equal(fs.readFileSync(path.join(webDir, files.words[0]), 'utf8'),
               fs.readFileSync(path.join(root, 'assets', files.words[0]), 'utf8'));
});

// What the served page loads, each of which the service worker must keep for the page to play
// with its server gone; the worker itself is the only file it does not keep at install.
const html = fs.readFileSync(path.join(webDir, 'index.html'), 'utf8');
const manifest = JSON.parse(fs.readFileSync(path.join(webDir, 'manifest.webmanifest'), 'utf8'));
const worker = fs.readFileSync(path.join(webDir, 'service_worker.js'), 'utf8');
const ownShow = fs.readFileSync(path.join(webDir, 'own_show.js'), 'utf8');
const save = fs.readFileSync(path.join(webDir, 'save.js'), 'utf8');
const share = fs.readFileSync(path.join(webDir, 'share.js'), 'utf8');
for (const [what, names] of [
  ['the scripts index.html loads', [...html.matchAll(/<script src="([^"]+)">/g)].map((m) => m[1])],
  ['the manifest index.html links', [...html.matchAll(/<link rel="manifest" href="([^"]+)">/g)]
    .map((m) => m[1])],
  ['the manifest\'s icons', manifest.icons.map((icon) => icon.src)],
  ['the art', files.art],
  ['the maker\'s font', [files.font]],
  ['the maker own_show.js loads, and its WebAssembly',
   [...ownShow.matchAll(/script\.src = '([^']+)'/g)].map((m) => m[1])
     .flatMap((name) => [name, name.replace(/\.js$/, '.wasm')])],
  ['the packer share.js loads', [...share.matchAll(/kPacker = '([^']+)'/g)].map((m) => m[1])],
  ['Save video\'s saving, which save.js loads', [...save.matchAll(/import\('\.\/([^']+)'\)/g)]
    .map((m) => m[1])],
]) {
  test(`the service worker keeps ${what}`, () => {
    assert.ok(names.length > 0, `no ${what} found`);
    for (const name of names) assert.ok(files.kept.includes(name), `${name} is not kept`);
  });
}

test('the service worker keeps every file at its install but itself', () => {
  assert.deepEqual(files.all.filter((name) => !files.kept.includes(name)), ['service_worker.js']);
  assert.match(worker, /importScripts\('page_files\.js'\)/);
  assert.ok(files.kept.includes('page_files.js'));
});

// A figure that drifted is put right by the tool the message names.
test('the sizes README.md and docs/ quote are the built page\'s', () => {
  const figures = require(path.join(root, 'web', 'tools', 'page_figures.js'));
  const { wrong, missing } = figures.check(figures.measure(webDir, singleFile));
  assert.deepEqual(missing, []);
  assert.deepEqual(wrong, [], 'put right by node web/tools/page_figures.js ' +
                   `${webDir} ${singleFile} --write`);
});

// The page's files are named once, in its list: a script added there is loaded by the page,
// packed into the single file, kept by the service worker and counted by the figures, each of
// which is made from the list by the build's own tools, run here on a copy of the built page.
test('a script added to the page\'s list is in the page, the single file, the kept list and ' +
     'the figures', (t) => {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'tavren-list-'));
  t.after(() => fs.rmSync(scratch, { recursive: true, force: true }));
  const folder = path.join(scratch, 'web');
  fs.cpSync(webDir, folder, { recursive: true });
  const list = JSON.parse(fs.readFileSync(path.join(root, 'web/page/page_files.json'), 'utf8'));
  const before = list.scripts.findIndex((s) => s.name === 'page.js');
  list.scripts.splice(before, 0, { name: 'added.js', declares: ['TavrenAdded'] });
  const listFile = path.join(scratch, 'page_files.json');
  fs.writeFileSync(listFile, JSON.stringify(list));
  const script = 'var TavrenAdded = \'the added script\';\n';
  fs.writeFileSync(path.join(folder, 'added.js'), script);
  const node = (tool, ...args) => execFileSync(process.execPath,
                                               [path.join(root, 'web/tools', tool), ...args]);
  const given = ['art', 'words', 'icons', 'saving', 'programs', 'maker']
    .map((name) => `${name}=${files[name].join(',')}`);
  node('write_page.js', listFile, folder, ...given, `font=${files.font}`);

  const html = fs.readFileSync(path.join(folder, 'index.html'), 'utf8');
  const loaded = [...html.matchAll(/<script src="([^"]+)">/g)].map((m) => m[1]);
  assert.deepEqual(loaded, list.scripts.filter((s) => !s.later).map((s) => s.name),
                   'the page\'s script tags');
  const added = require(path.join(folder, 'page_files.js'));
  assert.ok(added.kept.includes('added.js'), 'the service worker\'s kept list');
  assert.deepEqual(added.all.filter((name) => !files.all.includes(name)), ['added.js']);

  const single = path.join(scratch, 'tavren.html');
  node('single_file.js', folder, single);
  const packed = fs.readFileSync(single, 'utf8');
  assert.ok(packed.includes(`<script data-file="added.js">\n${script}\n</script>`),
            'the single file');
  assert.ok(packed.indexOf(script) < packed.indexOf('var Module'), 'before page.js');

  const figures = require(path.join(root, 'web', 'tools', 'page_figures.js'));
  const counted = figures.measure(folder, single);
  const built = figures.measure(webDir, singleFile);
  const grown = ['index.html', 'page_files.js']
    .reduce((sum, name) => sum + counted.size(name) - built.size(name), 0);
  assert.ok(counted.files.includes('added.js'), 'the figures\' files');
  assert.equal(counted.page, built.page + Buffer.byteLength(script) + grown, 'the figures\' total');
  assert.ok(figures.check(counted).missing.some((line) => line.includes('no size of added.js')),
            'the figures name each of the page\'s files');
});
