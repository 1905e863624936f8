// The studio's page as a person sees it: its visible text, and the sky as it is on the screen (a
// screenshot of the sky's box), waited for until it shows what a test expects.
"use strict";

const f = require("./studio_fixture");
const png = require("./png");

// How long a wait for the page may take before the test gives up on it: long, since a wait
// ends as soon as the page shows what is waited for.
const PATIENCE_MS = 90000;

// A page on the studio, every console message and page error it gives kept (page.said); ready
// once its clock shows a time.
async function openPage(browser, studio, width = 1280, height = 800) {
  const page = await browser.newPage();
  const said = [];
  page.on("console", (m) => { if (m.type() === "error" || m.type() === "warning") said.push(`${m.type()}: ${m.text()}`); });
  page.on("pageerror", (e) => said.push(`page error: ${e.message}`));
  await page.setViewport({ width, height });
  await page.goto(studio.url);
  page.said = said;
  await waitForText(page, "#clock-text", (t) => /^\d\d:\d\d:\d\d/.test(t));
  return page;
}

// The text a person sees in the first element `selector` names, or null while it is not shown.
async function visibleText(page, selector) {
  return page.$eval(selector, (e) => (e.checkVisibility() ? e.innerText : null)).catch(() => null);
}

// The visible text of the rows of a table that are shown, cell by cell.
async function visibleRows(page, selector) {
  return page.$$eval(`${selector} tr`, (rows) => rows.filter((r) => r.checkVisibility())
    .map((r) => [...r.cells].map((c) => c.innerText)));
}

// Waits until the visible text of `selector` passes `check`; that text.
async function waitForText(page, selector, check) {
  return f.eventually(async () => {
    const text = await visibleText(page, selector);
    return text !== null && check(text) ? text : false;
  }, PATIENCE_MS, 100).catch((e) => {
    throw new Error(`${selector}: ${e.message}; console: ${page.said.join(" | ")}`);
  });
}

// What the sky's box shows: a screenshot of it, the picture in it (where the page placed it, as
// large as it is on the screen) and whether the rest of the box is the box's black.
async function skyOnScreen(page) {
  const place = await page.evaluate(() => {
    // In the page's coordinates, as the screenshot takes them, wherever the page is scrolled to.
    const rect = (e) => {
      const r = e.getBoundingClientRect();
      return { x: r.x + window.scrollX, y: r.y + window.scrollY, width: r.width, height: r.height };
    };
    return { box: rect(document.getElementById("sky-box")), sky: rect(document.getElementById("sky")),
      ratio: window.devicePixelRatio };
  });
  // The whole pixels inside the box.
  const x0 = Math.ceil(place.box.x), y0 = Math.ceil(place.box.y);
  const clip = { x: x0, y: y0, width: Math.floor(place.box.x + place.box.width) - x0,
    height: Math.floor(place.box.y + place.box.height) - y0 };
  const shot = png.readPng(Buffer.from(await page.screenshot({ clip })));
  const at = { x: Math.round((place.sky.x - clip.x) * place.ratio), y: Math.round((place.sky.y - clip.y) * place.ratio) };
  const size = { width: Math.round(place.sky.width * place.ratio), height: Math.round(place.sky.height * place.ratio) };
  if (size.width < 1 || size.height < 1 || at.x < 0 || at.y < 0 || at.x + size.width > shot.width ||
      at.y + size.height > shot.height) {
    return { shot, at, size, picture: null, blackAround: false };
  }
  let blackAround = true;
  for (let y = 0; y < shot.height && blackAround; y++) {
    for (let x = 0; x < shot.width; x++) {
      if (x >= at.x && x < at.x + size.width && y >= at.y && y < at.y + size.height) continue;
      const i = (y * shot.width + x) * 4;
      if (shot.data[i] || shot.data[i + 1] || shot.data[i + 2]) {
        blackAround = false;
        break;
      }
    }
  }
  return { shot, at, size, picture: png.crop(shot, at.x, at.y, size.width, size.height), blackAround };
}

// Waits until the sky on the screen is, pixel for pixel, what `expected(size)` gives for its size
// (a picture, or a promise of one), alone in its box; what the screen then shows. `expected` is
// asked again whenever the size changes or `again` says so (a change to the sky).
async function waitForSky(page, expected, { again = false, what = "the sky" } = {}) {
  let wanted = null, wantedSize = "", last = "nothing";
  try {
    return await f.eventually(async () => {
      const seen = await skyOnScreen(page);
      if (!seen.picture) {
        last = `no picture in the box (${JSON.stringify(seen.size)} at ${JSON.stringify(seen.at)})`;
        return false;
      }
      const key = `${seen.size.width}x${seen.size.height}`;
      if (!wanted || key !== wantedSize || again) {
        try {
          wanted = await expected(seen.size);
        } catch (e) {
          last = `no picture to compare with: ${e.message}`;
          return false;
        }
        wantedSize = key;
      }
      const differing = png.differingPixels(seen.picture, wanted);
      last = `${differing} of ${seen.size.width}x${seen.size.height} pixels differ, black around it: ${seen.blackAround}`;
      return differing === 0 && seen.blackAround && seen;
    }, PATIENCE_MS, 200);
  } catch (e) {
    const error = await visibleText(page, "#sky-error");
    throw new Error(`${what} never showed on the screen: ${last}; the page says ${JSON.stringify(error)}; ` +
      `console: ${page.said.join(" | ")}`);
  }
}

module.exports = { PATIENCE_MS, openPage, visibleText, visibleRows, waitForText, skyOnScreen, waitForSky };
