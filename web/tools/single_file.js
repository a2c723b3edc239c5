// Writes the built page as one HTML file (tools/web --single-file runs it; so do the page's
// tests): its scripts inline, the WebAssemblies, the two bitmaps and their words gzipped and in
// base64, so that the file plays from disk (file://), where a browser fetches nothing, and can
// be sent as it is; the maker's font (WOFF2) in base64 as it is.
//   node web/tools/single_file.js FOLDER FILE.html    FOLDER: the built page (build-web/web)
// The browser unpacks them with its own DecompressionStream: the show's WebAssembly through the
// loader's Module.instantiateWasm, the bitmaps through page.js's Module.fetchFile, and the maker
// of one's own show through Module.loadMaker, which the page calls in place of loading
// tavren-maker.js. The served
// page's own extras (served.js, its service worker and manifest) are left out: from disk they
// can do nothing. The page's files, the art's names among them, are the build's, from the
// folder's page_files.js.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');

const [folder, out] = process.argv.slice(2);
if (!folder || !out) {
  process.stderr.write('usage: node single_file.js FOLDER FILE.html\n');
  process.exit(2);
}

function read(name) {
  try {
    return fs.readFileSync(path.join(folder, name));
  } catch (e) {
    process.stderr.write(`web: cannot read ${path.join(folder, name)}: ${e.code || e.message}\n`);
    process.exit(1);
  }
}

let files;
try {
  files = require(path.resolve(folder, 'page_files.js'));
} catch (e) {
  const why = e.code === 'MODULE_NOT_FOUND' ? 'ENOENT' : e.code || e.message;
  process.stderr.write(`web: cannot read ${path.join(folder, 'page_files.js')}: ${why}\n`);
  process.exit(1);
}

// The WebAssembly and the loader of the show's program and of the maker, by their kinds.
const wasm = (names) => names.find((name) => name.endsWith('.wasm'));
const loader = (names) => names.find((name) => name.endsWith('.js'));
const packed = (name) => zlib.gzipSync(read(name), { level: 9 }).toString('base64');

// The file's own part: before the loader, it hands it the WebAssembly and page.js the bitmaps.
// It is one of the page's classic scripts, so it keeps their style, `var` and function
// expressions (docs/browser.md says why), while this tool's own code around it is Node's.
const unpacker = `
// The single file's unpacking (web/tools/single_file.js wrote it): the WebAssembly and the
// bitmaps are gzip in base64, unpacked by the browser's DecompressionStream.
(function () {
  var kPacked = ${JSON.stringify(Object.fromEntries([...files.art, ...files.words].map((n) => [n, packed(n)])))};
  var kProgram = '${packed(wasm(files.programs))}';
  var kMaker = '${packed(wasm(files.maker))}';
  // Save video's saving is not packed in: its button says so.
  Module.singleFile = true;
  var kFont = '${read(files.font).toString('base64')}';
  function unpack(base64) {
    var text = atob(base64), bytes = new Uint8Array(text.length);
    for (var i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
    return new Response(new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip')));
  }
  Module.fetchFile = function (name) {
    return Promise.resolve(kPacked[name] ? unpack(kPacked[name]) : new Response(null, { status: 404 }));
  };
  function instantiate(packedProgram, failed) {
    return function (imports, receive) {
      unpack(packedProgram).arrayBuffer().then(function (bytes) {
        return WebAssembly.instantiate(bytes, imports);
      }).then(function (result) {
        receive(result.instance);
      }, failed);
      return {};
    };
  }
  Module.instantiateWasm = instantiate(kProgram, Module.onAbort);
  // The maker's font, WOFF2 already and so not gzipped: its bytes, for the page's FontFace.
  Module.makerFont = function () {
    var text = atob(kFont), bytes = new Uint8Array(text.length);
    for (var i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
    return Promise.resolve(bytes.buffer);
  };
  // The maker's loader (tavren-maker.js) is inline below; its WebAssembly is unpacked here.
  Module.loadMaker = function () {
    return new Promise(function (resolve, reject) {
      TavrenMaker({ instantiateWasm: instantiate(kMaker, reject) }).then(resolve, reject);
    });
  };
})();
`;

// A script's text inline: nothing in it may close the script element early.
function inline(text) {
  if (/<\/script|<!--/i.test(text)) {
    process.stderr.write('web: a script holds text that would end its element early\n');
    process.exit(1);
  }
  return `<script>\n${text}\n</script>`;
}

// Every script of the page's list, as its build wrote them into index.html: inline, or left out
// where it is the served page's alone, and the program's loader after the unpacking and the
// maker, whose WebAssemblies the unpacking holds.
let html = read('index.html').toString();
const served = new Set(files.served);
const scripts = Object.fromEntries(files.scripts.map((name) => [name,
  served.has(name) ? ''
  : name === files.program ? inline(unpacker) + '\n' + inline(read(loader(files.maker)).toString()) +
                             '\n' + inline(read(name).toString())
  : inline(read(name).toString())]));
html = html.replace(/<script src="([^"]+)"><\/script>\n?/g, (tag, name) => {
  if (!(name in scripts)) {
    process.stderr.write(`web: index.html loads ${name}, which the page's list does not name\n`);
    process.exit(1);
  }
  return scripts[name] ? scripts[name] + '\n' : '';
});
// The style sheets inline too: a file opened from disk has no policy to refuse them.
html = html.replace(/<link rel="stylesheet" href="([^"]+)">\n?/g, (tag, name) => {
  if (!files.styles.includes(name)) {
    process.stderr.write(`web: index.html links ${name}, which the page's list does not name\n`);
    process.exit(1);
  }
  const text = read(name).toString();
  if (/<\/style/i.test(text)) {
    process.stderr.write(`web: ${name} holds text that would end its element early\n`);
    process.exit(1);
  }
  return `<style>\n${text}</style>\n`;
});
html = html.replace(/<link rel="manifest"[^>]*>\n?/, '');
try {
  fs.writeFileSync(out, html);
} catch (e) {
  process.stderr.write(`web: cannot write ${out}: ${e.code || e.message}\n`);
  process.exit(1);
}
process.stdout.write(`${out}: ${Buffer.byteLength(html)} bytes; open it in a browser and press Play\n`);
