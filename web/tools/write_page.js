// Writes the page's index.html and page_files.js into the built page's folder from the one list
// of its files, web/page/page_files.json, and the names the build gives the rest (the art, its
// words, the maker's font, the programs, the icons, Save video's saving). web/CMakeLists.txt
// runs it; so does the files test, with a script added to a copy of the list.
//   node web/tools/write_page.js LIST FOLDER NAME=FILE[,FILE...]...
// NAME: art, words, font, programs, maker, icons, saving (saving may be empty: the page is
// built without it). A fault is one line on standard error and exit 1.
'use strict';
const fs = require('node:fs');
const path = require('node:path');

const root = path.join(__dirname, '..', '..');
const kMarks = {
  scripts: '<!-- the page\'s scripts, written in by the build from page_files.json -->',
  styles: '<!-- the page\'s style sheets, written in by the build from page_files.json -->',
};
const kNames = ['art', 'words', 'font', 'programs', 'maker', 'icons', 'saving'];

function fail(line) {
  process.stderr.write(`web: ${line}\n`);
  process.exit(1);
}

function readText(file) {
  try {
    return fs.readFileSync(file, 'utf8');
  } catch (e) {
    return fail(`cannot read ${file}: ${e.code || e.message}`);
  }
}

// The list at `file`, each of its entries with a name that is a plain file name.
function readList(file) {
  let list;
  try {
    list = JSON.parse(readText(file));
  } catch (e) {
    return fail(`${file} is no JSON: ${e.message}`);
  }
  const entries = [...(list.scripts || []), ...(list.styles || []), list.page, list.manifest,
                   list.worker];
  for (const entry of entries) {
    if (!entry || typeof entry.name !== 'string' || !/^[\w.-]+$/.test(entry.name))
      fail(`${file}: every file needs a plain name, not ${JSON.stringify(entry && entry.name)}`);
  }
  const names = entries.map((entry) => entry.name);
  const twice = names.find((name, i) => names.indexOf(name) !== i);
  if (twice) fail(`${file} names ${twice} twice`);
  return list;
}

// What every file of the page is, from the list and the build's `given` names.
function pageFiles(list, given) {
  const scripts = list.scripts.filter((s) => !s.later).map((s) => s.name);
  const later = list.scripts.filter((s) => s.later).map((s) => s.name);
  const styles = list.styles.map((s) => s.name);
  const program = list.scripts.find((s) => s.program);
  if (!program || !given.programs.includes(program.name))
    fail(`the list's program script is not among the programs (${given.programs.join(', ')})`);
  const proper = [list.page, ...list.styles, ...list.scripts].filter((f) => f.proper)
    .map((f) => f.name).concat(given.programs.filter((name) => !scripts.includes(name)));
  const kept = [...new Set([list.page.name, ...styles, ...scripts, ...later, list.manifest.name,
                            ...given.icons, ...given.programs, ...given.maker, given.font,
                            ...given.art, ...given.words, ...given.saving])];
  return {
    art: given.art, words: given.words, font: given.font,
    scripts, later, styles, proper,
    served: [list.manifest, list.worker, ...list.scripts].filter((f) => f.served)
      .map((f) => f.name),
    program: program.name, programs: given.programs, maker: given.maker, icons: given.icons,
    saving: given.saving,
    kept, all: [...kept, list.worker.name],
  };
}

// index.html with its marks replaced by the tags of the list's style sheets and scripts.
function pageHtml(list) {
  const file = path.join(root, list.page.source);
  let html = readText(file);
  const tags = {
    scripts: list.scripts.filter((s) => !s.later).map((s) => `<script src="${s.name}"></script>`),
    styles: list.styles.map((s) => `<link rel="stylesheet" href="${s.name}">`),
  };
  for (const [what, mark] of Object.entries(kMarks)) {
    if (html.split(mark).length !== 2) fail(`${file} must hold the line ${mark} once`);
    html = html.replace(mark, tags[what].join('\n'));
  }
  if (/<script\b(?![^>]*\bsrc=)|<style\b|\sstyle=/i.test(html))
    fail(`${file} holds a script or style inline, which the page's policy refuses`);
  return html;
}

function pageFilesScript(files) {
  const quoted = (name) => `'${name}'`;
  const fields = Object.entries(files).map(([name, value]) =>
    `  ${name}: ${Array.isArray(value) ? `[${value.map(quoted).join(', ')}]` : quoted(value)},`);
  return `// The page's files, written by web/tools/write_page.js from web/page/page_files.json and the
// build's names (they are changed there): the show's art, which the page fetches into the
// program's directory and a show of one's own replaces; the words its captions say, beside the
// art; the font that the maker of one's own show sets lines in, loaded with it; the page's
// scripts and style sheets in their order, and the scripts loaded later; those of the page
// proper; those only served (the single file leaves them out); the programs, the maker, the
// icons and Save video's saving (none where the page is built without it); what the service
// worker keeps when it is installed; and every file of the page's folder. index.html loads it first; the service
// worker imports it; Node's require gives it to the single-file packer, the figures and the
// tests.
'use strict';
var TavrenFiles = {
${fields.join('\n')}
};
if (typeof module === 'object') module.exports = TavrenFiles;
`;
}

function write(file, text) {
  try {
    fs.writeFileSync(file, text);
  } catch (e) {
    fail(`cannot write ${file}: ${e.code || e.message}`);
  }
}

if (require.main === module) {
  const [listFile, folder, ...pairs] = process.argv.slice(2);
  const given = Object.fromEntries(kNames.map((name) => [name, []]));
  for (const pair of pairs) {
    const m = pair.match(/^(\w+)=(.*)$/);
    if (!m || !kNames.includes(m[1])) fail(`write_page.js takes ${kNames.join(', ')}, not ${pair}`);
    given[m[1]] = m[2] ? m[2].split(',') : [];
  }
  if (!listFile || !folder || given.font.length !== 1) {
    process.stderr.write('usage: node write_page.js LIST FOLDER NAME=FILE[,FILE...]...\n');
    process.exit(2);
  }
  given.font = given.font[0];
  const list = readList(listFile);
  write(path.join(folder, 'index.html'), pageHtml(list));
  write(path.join(folder, 'page_files.js'), pageFilesScript(pageFiles(list, given)));
}

module.exports = { readList, pageFiles };
