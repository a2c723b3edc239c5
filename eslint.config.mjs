// ESLint over every JavaScript file of the project (tools/test's tree checks run it:
// check_lint in tools/lib/check_tree.sh), each group in the world it runs in. ESLint and its
// parts are pinned with the page's test driver in web/tests/package-lock.json and resolved from
// there, so the project keeps one folder of npm packages for its tools.
//
// One style a world: what runs on Node (the tools, the tests, this file) and the ES module
// save_video.mjs are modern JavaScript (const and let, arrows, async), held to it by no-var and
// prefer-const. The page's classic scripts and emscripten's library files keep the style of
// emscripten's output, `var` and function expressions: the classic scripts share one global
// scope with that output, tavren.js, whose own top-level `var Module` page.js's must be (were
// it a let or a const, the browser would refuse tavren.js's `var Module` as a second
// declaration of it), and the library files' functions are copied as they are into it.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';

const require = createRequire(new URL('web/tests/package.json', import.meta.url));
const js = require('@eslint/js');
const globals = require('globals');

// The names the page's classic scripts give one another, by the file that declares each at
// its top level, as the page's list of its files names them (web/page/page_files.json), with
// those emscripten's output gives them. Each script sees the others' names as read-only
// globals; its own it declares, and marks with /* exported */ where only the others use it.
const kPageList = JSON.parse(readFileSync(new URL('web/page/page_files.json', import.meta.url)));
const kPageNames = Object.fromEntries(kPageList.scripts.map((s) => [s.source ?? s.name, s.declares]));
const readOnly = (names) => Object.fromEntries(names.map((name) => [name, 'readonly']));
const kFromBuild = readOnly([
  'FS',  // tavren.js: emscripten's file system, the program's directory
  'TavrenMaker',  // tavren-maker.js: the maker's loader, loaded when a show is first made
]);
// The scripts the build makes (page_files.js, tavren.js) are not in the tree: only their names.
const kLinted = Object.keys(kPageNames).filter((file) => file.includes('/'));
const pageScripts = kLinted.map((file) => ({
  files: [file],
  languageOptions: {
    globals: readOnly(Object.entries(kPageNames)
      .filter(([other]) => other !== file)
      .flatMap(([, names]) => names)),
  },
}));

// The names emscripten gives its library files (see its src/library*.js): the calls that merge
// them into its output, and the output's own parts they reach. A `$name` entry of a library is
// a plain `name` to the others.
const kEmscripten = {
  ...readOnly(['mergeInto', 'LibraryManager', 'Module', 'Asyncify', 'UTF8ToString']),
  ...readOnly(['HEAPU8', 'HEAP32', 'HEAPF64']),
  tavrenTextContext: 'readonly',  // make/browser_text.js's $tavrenTextContext
};

const kModern = {
  'no-var': 'error',
  'prefer-const': 'error',
};

export default [
  {
    // The build folders, and what npm installs into them.
    ignores: ['build*/', 'out/', '**/node_modules/'],
  },
  {
    linterOptions: { reportUnusedDisableDirectives: 'error' },
  },
  js.configs.recommended,
  {
    rules: {
      // Two of no-unused-vars's defaults do not fit: a caught error's name says what was refused
      // (`catch (missing)`) where the code goes on without it; and a rest of an object takes
      // all but the keys named beside it, which are named to be left out.
      'no-unused-vars': ['error', { caughtErrors: 'none', ignoreRestSiblings: true }],
    },
  },

  // The page's classic scripts, loaded in turn by index.html into one global scope.
  {
    files: kLinted,
    languageOptions: {
      sourceType: 'script',
      globals: { ...globals.browser, ...kFromBuild },
    },
  },
  ...pageScripts,
  // The packer is Node's too (web/tools/single_file.js requires it), where it exports itself.
  {
    files: ['web/page/pack_page.js'],
    languageOptions: { globals: { module: 'writable' } },
  },

  // The page's service worker, which imports page_files.js.
  {
    files: [kPageList.worker.source],
    languageOptions: {
      sourceType: 'script',
      globals: { ...globals.serviceworker, TavrenFiles: 'readonly' },
    },
  },

  // Save video's saving: ES modules for the browser, bundled with its muxer by esbuild (the MP4's
  // text track is Node's too, in its test).
  {
    files: ['web/save/save_video.mjs', 'web/save/mp4_text_track.mjs'],
    languageOptions: { sourceType: 'module', globals: globals.browser },
    rules: kModern,
  },

  // Emscripten's library files: scripts its compiler evaluates, in the browser once merged.
  {
    files: ['platform/backends/browser_library.js', 'make/browser_text.js'],
    languageOptions: {
      sourceType: 'script',
      globals: { ...globals.browser, ...kEmscripten },
    },
  },

  // Node: the tools, the build's scripts and the tests, CommonJS; this file, an ES module.
  {
    files: ['tools/**/*.js', 'web/page/make_icons.js', 'web/server/*.js', 'web/tools/*.js',
            'web/tests/**/*.js', 'tests/**/*.js'],
    languageOptions: { sourceType: 'commonjs', globals: globals.node },
    rules: kModern,
  },
  {
    files: ['eslint.config.mjs'],
    languageOptions: { sourceType: 'module', globals: globals.node },
    rules: kModern,
  },
  // The tests (and tools/measure-web's driver) hand functions to the browser (puppeteer's
  // page.evaluate, waitForFunction, evaluateOnNewDocument): those run in the page, and these
  // names are the page's there. Named one by one rather than all of the browser's, so that
  // Node's code is not let use them.
  {
    files: ['web/tests/**/*.js', 'web/tools/measure_web.js'],
    languageOptions: {
      globals: readOnly([
        'window', 'document', 'navigator', 'screen', 'innerWidth', 'innerHeight',
        'Element', 'Image', 'FileReader', 'IDBFactory', 'VideoEncoder', 'MutationObserver',
        'getComputedStyle',
        'wasmMemory',  // tavren.js's own, the program's memory
      ]),
    },
  },
];
