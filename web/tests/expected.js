// The tests' expectations for the browser's tests: the numbers of tests/expected_show.h, read
// from that one header so that they are written once.
'use strict';
const fs = require('node:fs');
const path = require('node:path');

const header = fs.readFileSync(path.join(__dirname, '..', '..', 'tests', 'expected_show.h'), 'utf8');
const expected = {};
for (const [, name, value] of header.matchAll(/\b(k\w+) = (\d+)\b/g)) expected[name] = Number(value);
for (const name of ['kScreenW', 'kScreenH', 'kShowFrames', 'kFadeFrames', 'kShowMs'])
  if (!(name in expected)) throw new Error(`tests/expected_show.h has no ${name}`);
module.exports = expected;
