// Save video's time beside show-record's for the same format: each round saves the show once in
// headless Chromium and once in Firefox ESR (each engine's own first choice of encoder, the
// page's own measure from the press to the file), and runs show-record --video into the same
// format just after, in turn; prints each round and the medians. Not a test: a measure.
//   node web/tests/measure_save.js BUILD_WEB_FOLDER SHOW_RECORD [ROUNDS]   (5 rounds by default)
// after web/tests/run's setup has installed the browser driver.
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { launch } = require('./launch.js');
const { servePage } = require('./page_server.js');

const [webDir, showRecord, roundsGiven] = process.argv.slice(2);
if (!webDir || !showRecord) {
  process.stderr.write('usage: node measure_save.js BUILD_WEB_FOLDER SHOW_RECORD [ROUNDS]\n');
  process.exit(2);
}
const rounds = Number(roundsGiven || 5);
const kEngines = ['chromium', 'firefox'];

function median(values) {
  const v = [...values].sort((a, b) => a - b);
  return v[v.length >> 1];
}

// One save in `browser`: the page's log of it.
async function save(browser, address, downloads) {
  const context = await browser.createBrowserContext(
    { downloadBehavior: { policy: 'allow', downloadPath: downloads } });
  const page = await context.newPage();
  await page.goto(address + '?debug');
  await page.waitForFunction(() => window.tavrenLog && window.tavrenLog.saveCodec !== undefined,
                             { timeout: 30000 });
  await page.click('#save');
  await page.waitForFunction(() => window.tavrenLog.save, { timeout: 120000, polling: 100 });
  const saved = await page.evaluate(() => window.tavrenLog.save);
  await context.close();
  if (saved.error) throw new Error(saved.error);
  return saved;
}

// show-record's whole run into `file`, in milliseconds of wall time.
function record(file) {
  const from = process.hrtime.bigint();
  const run = spawnSync(showRecord, ['--video', file]);
  if (run.status !== 0) throw new Error(`show-record: ${run.stderr}`);
  return Number(process.hrtime.bigint() - from) / 1e6;
}

(async () => {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'tavren-measure-save-'));
  const { server, address } = await servePage(webDir);
  const browsers = {};
  for (const engine of kEngines) browsers[engine] = await launch(engine);
  const times = Object.fromEntries(kEngines.map((e) => [e, { page: [], recorder: [] }]));
  const made = {};
  try {
    for (let round = 1; round <= rounds; ++round) {
      for (const engine of kEngines) {
        const saved = await save(browsers[engine], address, scratch);
        const ms = record(path.join(scratch, 'recorded.' + saved.name.split('.').pop()));
        times[engine].page.push(saved.ms);
        times[engine].recorder.push(ms);
        made[engine] = `${saved.codec} into ${saved.name}, ${saved.bytes} bytes`;
        process.stdout.write(`round ${round} ${engine}: Save video ${saved.ms.toFixed(0)} ms, ` +
                             `show-record --video ${saved.name} ${ms.toFixed(0)} ms\n`);
      }
    }
    for (const engine of kEngines)
      process.stdout.write(`${engine} (${made[engine]}): Save video ` +
                           `${median(times[engine].page).toFixed(0)} ms, show-record ` +
                           `${median(times[engine].recorder).toFixed(0)} ms, medians of ` +
                           `${rounds}\n`);
  } finally {
    for (const engine of kEngines) await browsers[engine].close();
    server.close();
    fs.rmSync(scratch, { recursive: true, force: true });
  }
})().catch((what) => {
  process.stderr.write(`measure_save: ${what.message || what}\n`);
  process.exit(1);
});
