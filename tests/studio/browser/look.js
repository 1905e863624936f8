// Looking at the page as a person does: the text that is on screen, the pixels of a part of it as
// a screenshot has them, and waiting until the screen shows something.
"use strict";

const zlib = require("node:zlib");
const { eventually } = require("./studio_fixture");

// Chromium's screenshots: 8-bit RGB or RGBA, not interlaced. {width, height, data} as RGBA.
function decodePng(buffer) {
  let at = 8, width = 0, height = 0, channels = 0;
  const idat = [];
  while (at < buffer.length) {
    const length = buffer.readUInt32BE(at), type = buffer.toString("latin1", at + 4, at + 8);
    const body = buffer.subarray(at + 8, at + 8 + length);
    if (type === "IHDR") {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[12] !== 0 || ![2, 6].includes(body[9])) throw new Error("a PNG of another kind");
      channels = body[9] === 6 ? 4 : 3;
    } else if (type === "IDAT") {
      idat.push(body);
    }
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * channels, data = Buffer.alloc(width * height * 4);
  let previous = Buffer.alloc(stride);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = Buffer.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let i = 0; i < stride; i++) {
      const a = i >= channels ? line[i - channels] : 0, b = previous[i], c = i >= channels ? previous[i - channels] : 0;
      const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
      const predictor = [0, a, b, (a + b) >> 1, pa <= pb && pa <= pc ? a : pb <= pc ? b : c][filter];
      line[i] = (line[i] + predictor) & 255;
    }
    for (let x = 0; x < width; x++) {
      for (let k = 0; k < 4; k++) data[(y * width + x) * 4 + k] = k < channels ? line[x * channels + k] : 255;
    }
    previous = line;
  }
  return { width, height, data };
}

// What a part of the page shows: a screenshot of the element, as pixels.
async function shot(page, selector) {
  const element = await page.$(selector);
  if (!element) throw new Error(`nothing on the page is ${selector}`);
  return decodePng(Buffer.from(await element.screenshot({ type: "png" })));
}

// The pixels of two pictures that differ, within the columns [from, to) (all of them without).
function differing(a, b, from = 0, to = Infinity) {
  if (a.width !== b.width || a.height !== b.height) return Infinity;
  let n = 0;
  for (let y = 0; y < a.height; y++) {
    for (let x = Math.max(0, Math.ceil(from)); x < Math.min(a.width, Math.floor(to)); x++) {
      const i = (y * a.width + x) * 4;
      if (a.data[i] !== b.data[i] || a.data[i + 1] !== b.data[i + 1] || a.data[i + 2] !== b.data[i + 2]) n++;
    }
  }
  return n;
}

// The text of an element as it is on screen ("" when it is not shown).
function seen(page, selector) {
  return page.evaluate((s) => {
    const e = document.querySelector(s);
    if (!e || !e.checkVisibility || !e.checkVisibility({ checkOpacity: true, checkVisibilityCSS: true })) return "";
    return e.innerText.trim();
  }, selector);
}

// Resolves with what `check` returns once it is truthy, within `withinMs`; else says what the
// page did not show.
function until(check, what, withinMs = 30000) {
  return eventually(check, withinMs, 150).catch((e) => {
    throw new Error(`the page did not show ${what} (${e.message})`);
  });
}

// The sky as it rests on screen: the picture kind says lossless, the clock says `clock`, and two
// screenshots a moment apart are the same.
async function restingSky(page, clock, notLike = null) {
  return until(async () => {
    if ((await seen(page, "#picture-kind")) !== "lossless") return null;
    if (clock && (await seen(page, "#clock-text")) !== clock) return null;
    const a = await shot(page, "#sky-box");
    await new Promise((r) => setTimeout(r, 300));
    const b = await shot(page, "#sky-box");
    if (differing(a, b) !== 0 || (notLike && differing(a, notLike) === 0)) return null;
    return b;
  }, `the sky at rest${clock ? ` at ${clock}` : ""}`);
}

// A page of the studio, every console error and page error it gives kept, once its clock shows.
async function openStudio(browser, studio, width = 1280, height = 800) {
  const page = await browser.newPage();
  const said = [];
  page.on("console", (m) => { if (m.type() === "error" || m.type() === "warning") said.push(`${m.type()}: ${m.text()}`); });
  page.on("pageerror", (e) => said.push(`page error: ${e.message}`));
  page.on("dialog", (d) => { said.push(`dialog: ${d.message()}`); d.dismiss(); });
  await page.setViewport({ width, height });
  await page.goto(studio.url);
  await until(async () => /^\d\d:\d\d:\d\d/.test(await seen(page, "#clock-text")), "its clock");
  page.said = said;
  return page;
}

// Moves the clock with the keyboard: a game minute (30 frames) per arrow right from 00:00.
async function clockTo(page, minutes) {
  await page.focus("#slider");
  await page.keyboard.press("Home");
  for (let i = 0; i < Math.floor(minutes / 10); i++) await page.keyboard.press("ArrowUp");
  for (let i = 0; i < minutes % 10; i++) await page.keyboard.press("ArrowRight");
}

module.exports = { decodePng, shot, differing, seen, until, restingSky, openStudio, clockTo };
