// The game's texture database read here, from the format's rules, rather than by the studio's
// code: the txt's texture names, the records of the .dat and the .tmb walked back to back (each
// 12 + its stored size long), the sizes of a mip chain, and DXT1 and DXT5 blocks decoded.
"use strict";

const fs = require("node:fs");
const path = require("node:path");

const DXT1 = 0x83f0, DXT5 = 0x83f3;

// The levels of a chain: each side halves, never below 1, until both are 1.
function chain(width, height, mips) {
  const levels = [[width, height]];
  while (mips && (width > 1 || height > 1)) {
    width = Math.max(1, width >> 1);
    height = Math.max(1, height >> 1);
    levels.push([width, height]);
  }
  return levels;
}

// Bytes of one level: DXT5 a byte a texel of whole 4x4 blocks, DXT1 half that.
function levelSize(encoding, w, h) {
  const bytes = Math.max(w, 4) * Math.max(h, 4);
  return encoding === DXT1 ? bytes / 2 : bytes;
}

// The stored size word of a raw record: its levels' bytes, and 4 for the RLE word.
function storedSize(encoding, width, height, mips) {
  return chain(width, height, mips).reduce((sum, [w, h]) => sum + levelSize(encoding, w, h), 0) + 4;
}

// The records of a .dat or .tmb: { hash16, encoding, width, height, mips, stored, rle, bytes }
// (bytes: the whole record as stored).
function records(file) {
  const data = fs.readFileSync(file);
  const out = [];
  for (let at = 0; at < data.length;) {
    const stored = data.readUInt32LE(at + 8);
    const heightWord = data.readUInt16LE(at + 6);
    out.push({
      hash16: data.readUInt16LE(at), encoding: data.readUInt16LE(at + 2), width: data.readUInt16LE(at + 4),
      height: heightWord & 0x7fff, mips: (heightWord & 0x8000) !== 0, stored, rle: data.readUInt32LE(at + 12),
      bytes: data.subarray(at, at + 12 + stored),
    });
    at += 12 + stored;
  }
  return out;
}

// The texture names of a txt whose entries each own a record (no affiliates), in its order.
function names(file) {
  return fs.readFileSync(file, "latin1").split("\n").filter((l) => l.startsWith('"'))
    .map((l) => l.slice(1, l.indexOf('"', 1)));
}

// The database "celestrova" of a folder: { name: { full, thumb } }.
function readDatabase(folder) {
  const list = names(path.join(folder, "celestrova.txt"));
  const full = records(path.join(folder, "celestrova.dxt.dat"));
  const thumbs = records(path.join(folder, "celestrova.dxt.tmb"));
  if (full.length !== list.length || thumbs.length !== list.length) {
    throw new Error(`${folder}: ${list.length} names, ${full.length} records, ${thumbs.length} thumbnails`);
  }
  return Object.fromEntries(list.map((n, i) => [n, { full: full[i], thumb: thumbs[i] }]));
}

function rgb565(c) {
  const r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
  return [(r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2)];
}

// One block's 16 texels, RGBA, row after row.
function decodeBlock(encoding, block) {
  const colour = encoding === DXT5 ? block.subarray(8) : block;
  const c0 = colour.readUInt16LE(0), c1 = colour.readUInt16LE(2);
  const a = rgb565(c0), b = rgb565(c1);
  const four = encoding === DXT5 || c0 > c1;
  const palette = [[...a, 255], [...b, 255],
    four ? [0, 1, 2].map((i) => Math.round((2 * a[i] + b[i]) / 3)).concat(255) :
      [0, 1, 2].map((i) => Math.round((a[i] + b[i]) / 2)).concat(255),
    four ? [0, 1, 2].map((i) => Math.round((a[i] + 2 * b[i]) / 3)).concat(255) : [0, 0, 0, 0]];
  const indices = colour.readUInt32LE(4);
  const texels = [];
  for (let t = 0; t < 16; t++) texels.push([...palette[(indices >>> (2 * t)) & 3]]);
  if (encoding === DXT5) {
    const a0 = block[0], a1 = block[1];
    const alphas = [a0, a1];
    if (a0 > a1) for (let i = 1; i <= 6; i++) alphas.push(Math.round(((7 - i) * a0 + i * a1) / 7));
    else {
      for (let i = 1; i <= 4; i++) alphas.push(Math.round(((5 - i) * a0 + i * a1) / 5));
      alphas.push(0, 255);
    }
    let bits = 0n;
    for (let i = 0; i < 6; i++) bits |= BigInt(block[2 + i]) << BigInt(8 * i);
    for (let t = 0; t < 16; t++) texels[t][3] = alphas[Number((bits >> BigInt(3 * t)) & 7n)];
  }
  return texels;
}

// Level `level` of a DXT1 or DXT5 record: { width, height, data } as png.js gives pictures.
function decodeLevel(record, level) {
  const levels = chain(record.width, record.height, record.mips);
  let at = 16;
  for (let i = 0; i < level; i++) at += levelSize(record.encoding, ...levels[i]);
  const [width, height] = levels[level];
  const blockBytes = record.encoding === DXT1 ? 8 : 16;
  const across = Math.max(1, Math.ceil(width / 4));
  const data = Buffer.alloc(width * height * 4);
  for (let by = 0; by < Math.ceil(height / 4); by++) {
    for (let bx = 0; bx < across; bx++) {
      const start = at + (by * across + bx) * blockBytes;
      const texels = decodeBlock(record.encoding, record.bytes.subarray(start, start + blockBytes));
      for (let t = 0; t < 16; t++) {
        const x = bx * 4 + (t % 4), y = by * 4 + Math.floor(t / 4);
        if (x < width && y < height) data.set(texels[t], (y * width + x) * 4);
      }
    }
  }
  return { width, height, data };
}

// The 32-bit hash the game finds a texture by: h * 33 + byte, then h + (h >> 5).
function nameHash(name) {
  let h = 0;
  for (const byte of Buffer.from(name, "latin1")) h = (Math.imul(h, 33) + byte) >>> 0;
  return (h + (h >>> 5)) >>> 0;
}

module.exports = { DXT1, DXT5, chain, levelSize, storedSize, records, readDatabase, decodeLevel, nameHash };
