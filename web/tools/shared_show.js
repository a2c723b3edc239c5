// A made show's folder read for sharing as a page (single_file.js --assets), as tavren --assets
// takes it: its two bitmaps by the build's names and its captions.txt if there is one. They are
// judged by the page's own WebAssembly, run here on Node, so by the same loader and words'
// reader as the page and the desktop: a bitmap missing or broken is refused in the desktop's
// one line (its name the folder's), a words file that cannot be used in the reader's line, for
// a shared show without its words would be a show that says nothing; a bitmap of another size
// than the show draws it at is warned of, as tavren --assets warns.
//   const show = await readShow(FOLDER, files, DIR)   FOLDER: the built page; files: its list
//   show.files: { name: bytes }; show.title: its first line, or null; show.warnings: lines
// Refused with an Error whose message is the one line.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');

const kDirectory = '/tavren';  // the program's directory, as in the page
// Far beyond any show's bitmaps (0.9 and 0.26 MB at the sizes the show draws them), and the
// file carries each whole in its text.
const kLargest = 64 * 1024 * 1024;

// The file `file`'s bytes, or null where there is none; never waits on a FIFO or a device.
function readFile(file) {
  let fd;
  try {
    fd = fs.openSync(file, fs.constants.O_RDONLY | fs.constants.O_NONBLOCK);
  } catch (e) {
    if (e.code === 'ENOENT') return null;
    const why = (/^\w+: ([^,]+)/.exec(e.message) || [null, e.code])[1];
    throw new Error(`${file}: cannot open: ${why[0].toUpperCase()}${why.slice(1)}`, { cause: e });
  }
  try {
    const info = fs.fstatSync(fd);
    if (!info.isFile()) {
      const kind = [['isDirectory', 'a directory'], ['isFIFO', 'a FIFO'],
                    ['isCharacterDevice', 'a character device'],
                    ['isBlockDevice', 'a block device'], ['isSocket', 'a socket']]
        .find(([is]) => info[is]());
      throw new Error(`${file}: is ${kind ? kind[1] : 'of an unknown kind'}, not a regular file`);
    }
    if (info.size > kLargest)
      throw new Error(`${file}: is ${info.size} bytes, more than a shared page carries ` +
                      `(${kLargest / 1024 / 1024} MiB)`);
    return fs.readFileSync(fd);
  } finally {
    fs.closeSync(fd);
  }
}

// The page's program (tavren.js and its WebAssembly) started on Node, with none of the page
// around it: only its checks are called, which draw nothing.
function startProgram(folder) {
  const loader = fs.readFileSync(path.join(folder, 'tavren.js'), 'utf8');
  const program = fs.readFileSync(path.join(folder, 'tavren.wasm'));
  return new Promise((resolve, reject) => {
    const Module = {
      tavren: { still() {} },
      instantiateWasm(imports, receive) {
        WebAssembly.instantiate(program, imports).then((r) => receive(r.instance), reject);
        return {};
      },
      onRuntimeInitialized() { resolve(context.Module); },
      onAbort: reject,
      print() {},
      printErr() {},
    };
    const context = vm.createContext({
      Module, console, performance, WebAssembly, TextDecoder, TextEncoder, setTimeout, clearTimeout,
    });
    vm.runInContext(`${loader}\nModule.FS = FS;`, context, { filename: 'tavren.js' });
  });
}

async function readShow(folder, files, dir) {
  const at = dir.length > 1 ? dir.replace(/\/+$/, '') : dir;
  const named = (name) => (at === '/' ? `/${name}` : `${at}/${name}`);
  const found = {};
  for (const name of [...files.art, ...files.words]) {
    const bytes = readFile(named(name));
    if (bytes) found[name] = bytes;
  }
  const program = await startProgram(folder);
  const ours = (text) => text.split(`${kDirectory}/`).join(`${at === '/' ? '' : at}/`);
  program.FS.mkdir(kDirectory);
  for (const [name, bytes] of Object.entries(found))
    program.FS.writeFile(`${kDirectory}/${name}`, bytes);
  const report = program.ccall('tavren_check', 'string', ['string'], ['']);
  if (report) throw new Error(ours(report));
  const refused = program.ccall('tavren_read_words', 'string', ['string'], [kDirectory]);
  if (refused) throw new Error(ours(refused).replace(/; the show plays without its words$/, ''));
  const lines = [];  // a line a band, the show's ten
  for (let i = 0; i < 10; ++i)
    lines.push(program.ccall('tavren_words_line', 'string', ['number'], [i]));
  const warned = program.ccall('tavren_art_warnings', 'string', [], []);
  return {
    files: found,
    title: lines.find((line) => line !== '') || null,
    warnings: warned ? ours(warned).split('\n') : [],
  };
}

module.exports = { readShow };
