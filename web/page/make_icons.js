// Draws the page's two icons (web/CMakeLists.txt runs it at build time), for the web app
// manifest: a black square with a band of the show's gold across it, as PNG.
//   node web/page/make_icons.js FOLDER    writes FOLDER/icon-192.png and FOLDER/icon-512.png
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');

const kCrc = new Int32Array(256).map((_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c;
});
function crc32(bytes) {
  let c = -1;
  for (const b of bytes) c = kCrc[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ -1) >>> 0;
}
function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'latin1');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

function icon(size) {
  const rows = [];
  for (let y = 0; y < size; ++y) {
    const row = Buffer.alloc(1 + size * 3);  // filter byte 0, then RGB
    const band = y >= size * 0.44 && y < size * 0.56;
    for (let x = 0; x < size; ++x) {
      const inside = band && x >= size * 0.18 && x < size * 0.82;
      row.set(inside ? [0xd8, 0xb0, 0x60] : [0, 0, 0], 1 + x * 3);
    }
    rows.push(row);
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header.set([8, 2, 0, 0, 0], 8);  // 8 bits, truecolour, no interlace
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
                        chunk('IHDR', header), chunk('IDAT', zlib.deflateSync(Buffer.concat(rows), { level: 9 })),
                        chunk('IEND', Buffer.alloc(0))]);
}

for (const size of [192, 512])
  fs.writeFileSync(path.join(process.argv[2], `icon-${size}.png`), icon(size));
