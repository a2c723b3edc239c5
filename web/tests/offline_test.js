// The page kept offline: one visit to the page served by tools/web's own server, the server
// stopped, and a reload playing the whole show from the service worker, every page the
// recorder's, with Save video's saving at hand though it was never pressed, on the page's clock that never waits (what is proved is what the worker kept, not
// the pacing, which timing_test.js holds); in Chromium, no installability errors. Run by
// web/tests/run once for each engine (TAVREN_WEB_ENGINE).
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const shown = require('./show_page.js');
const { firefox, openPage, loaded, playWhole, startServer } = shown;

before(() => shown.start());
after(() => shown.stop());

test('after one visit the page plays the whole show with its server stopped, and can load ' +
     'Save video\'s saving' +
     (firefox ? '' : ', and Chromium finds it installable'), async () => {
  const { child, at } = await startServer();
  let stopped = false;
  try {
    const { page, errors } = await openPage({ at });
    await page.evaluate(() => navigator.serviceWorker.ready.then(() => undefined));
    if (!firefox) {
      const session = await page.createCDPSession();
      const { installabilityErrors } = await session.send('Page.getInstallabilityErrors');
      assert.deepEqual(installabilityErrors, []);
      await session.detach();
    }
    await new Promise((resolve) => { child.once('exit', resolve); child.kill(); });
    stopped = true;
    await page.reload();
    await loaded(page);
    assert.equal(await page.evaluate(() => navigator.serviceWorker.controller !== null), true);
    assert.equal(await page.evaluate(() => import('./save-video.js').then((m) => typeof m.save)),
                 'function');
    await playWhole(page, errors);
    await page.close();
  } finally {
    if (!stopped) child.kill();
  }
});
