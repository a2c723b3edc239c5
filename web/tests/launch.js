// The browsers of the page's tests, through puppeteer-core: Debian's headless Chromium over the
// DevTools protocol, or Firefox ESR over WebDriver BiDi. Nothing is downloaded. Chromium is
// kept off the network it would reach for at start, which this machine's tests do not have;
// its sandbox is turned off only for root, where Chromium will not start with it.
'use strict';
const puppeteer = require('puppeteer-core');

const kChromiumFlags = ['--disable-background-networking', '--disable-component-update',
                        '--disable-sync', '--no-first-run'];

// `chromiumArgs` go on Chromium's command line, `firefoxPrefs` into Firefox's profile.
function launch(engine, { chromiumArgs = [], firefoxPrefs = {} } = {}) {
  if (engine === 'firefox')
    return puppeteer.launch({ browser: 'firefox', protocol: 'webDriverBiDi', headless: true,
                              executablePath: '/usr/bin/firefox-esr',
                              extraPrefsFirefox: firefoxPrefs });
  const root = process.getuid?.() === 0;
  return puppeteer.launch({ executablePath: '/usr/bin/chromium', headless: true,
                            args: [...kChromiumFlags, ...(root ? ['--no-sandbox'] : []),
                                   ...chromiumArgs] });
}

module.exports = { launch };
