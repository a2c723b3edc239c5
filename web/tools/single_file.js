// Writes the built page as one HTML file (tools/web --single-file runs it; so do the page's
// tests), which plays from disk (file://) and can be sent as it is: the page's own packer,
// web/page/pack_page.js, which the page's "Save as a page" runs too, with Node's gzip at level 9.
// With --assets, the file is a made show's alone, shared as a page: DIR as tavren --assets takes
// it, its two bitmaps and its words (captions.txt) checked first by the page's own WebAssembly
// (shared_show.js), the maker left out. The art's names are the build's, from the folder's
// page_files.js.
//   node web/tools/single_file.js FOLDER FILE.html [--assets DIR]   FOLDER: the built page
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');
const TavrenPack = require('../page/pack_page.js');
const { readShow } = require('./shared_show.js');

const args = process.argv.slice(2);
const assetsAt = args.indexOf('--assets');
const assets = assetsAt >= 0 ? args.splice(assetsAt, 2)[1] : null;
const [folder, out] = args;
if (!folder || !out || args.length !== 2 || (assetsAt >= 0 && !assets)) {
  process.stderr.write('usage: node single_file.js FOLDER FILE.html [--assets DIR]\n');
  process.exit(2);
}

function fail(line) {
  process.stderr.write(`web: ${line}\n`);
  process.exit(1);
}

function read(name) {
  try {
    return fs.readFileSync(path.join(folder, name));
  } catch (e) {
    return fail(`cannot read ${path.join(folder, name)}: ${e.code || e.message}`);
  }
}

let files;
try {
  files = require(path.resolve(folder, 'page_files.js'));
} catch (e) {
  const why = e.code === 'MODULE_NOT_FOUND' ? 'ENOENT' : e.code || e.message;
  fail(`cannot read ${path.join(folder, 'page_files.js')}: ${why}`);
}

async function main() {
  let show = null;
  if (assets) {
    show = await readShow(folder, files, assets).catch((e) => fail(e.message));
    for (const warning of show.warnings) process.stderr.write(`web: ${warning}\n`);
  }
  const html = await TavrenPack.write({
    files, show, read, gzip: (bytes) => zlib.gzipSync(bytes, { level: 9 }),
  }).catch((e) => fail(e.message));
  try {
    fs.writeFileSync(out, html);
  } catch (e) {
    fail(`cannot write ${out}: ${e.code || e.message}`);
  }
  process.stdout.write(`${out}: ${Buffer.byteLength(html)} bytes; open it in a browser and ` +
                       'press Play\n');
}
main();
