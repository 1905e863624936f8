// What the page's own suites (the timeline and curves, the settings, compare, the narrow window)
// add to on_screen.js: a page that also notes any dialog it opens, the text on screen as "" while
// it is not shown, the sky as it rests on the screen, the clock moved by the keyboard, and a
// setting's row found and typed into by the name it shows.
"use strict";

const f = require("./studio_fixture");
const screen = require("./on_screen");

// A page of the studio (screen.openPage), every dialog it opens noted with its console's words.
async function openStudio(browser, studio, width = 1280, height = 800) {
  const page = await screen.openPage(browser, studio, width, height);
  page.on("dialog", (d) => {
    page.said.push(`dialog: ${d.message()}`);
    d.dismiss();
  });
  return page;
}

// The text of an element as it is on screen; "" while it is not shown.
async function seen(page, selector) {
  return ((await screen.visibleText(page, selector)) || "").trim();
}

// Resolves with what `check` returns once it is truthy; else says what the page did not show.
function until(check, what, withinMs = screen.PATIENCE_MS) {
  return f.eventually(check, withinMs, 150).catch((e) => {
    throw new Error(`the page did not show ${what} (${e.message})`);
  });
}

// The sky as it rests on the screen: the picture kind says lossless, the clock `clock`, and the
// sky in its box is the same a moment later (and, given `notLike`, another than that).
async function restingSky(page, clock, notLike = null) {
  return until(async () => {
    if ((await seen(page, "#picture-kind")) !== "lossless") return null;
    if (clock && (await seen(page, "#clock-text")) !== clock) return null;
    const a = (await screen.skyOnScreen(page)).picture;
    await new Promise((r) => setTimeout(r, 300));
    const b = (await screen.skyOnScreen(page)).picture;
    if (!a || !b || differing(a, b) !== 0 || (notLike && differing(b, notLike) === 0)) return null;
    return b;
  }, `the sky at rest${clock ? ` at ${clock}` : ""}`);
}

// The pixels of two pictures that differ, within the columns [from, to) (all of them without);
// Infinity when their sizes differ.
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

// Moves the clock with the keyboard from 00:00: ten game minutes an arrow up, one an arrow right.
async function clockTo(page, minutes) {
  await page.focus("#slider");
  await page.keyboard.press("Home");
  for (let i = 0; i < Math.floor(minutes / 10); i++) await page.keyboard.press("ArrowUp");
  for (let i = 0; i < minutes % 10; i++) await page.keyboard.press("ArrowRight");
}

// A setting's row, found by the name it shows ("[Skybox] SkyboxFogType"): {text, row}, its
// visible text beside the name and its element; null while it is not shown.
async function settingRow(page, label) {
  const rows = await screen.visibleRows(page, "#settings");
  const i = rows.findIndex(([name]) => name === label);
  return i < 0 ? null : { text: rows[i].slice(1).join("\n"), row: (await page.$$("#settings tr"))[i] };
}

// A setting's box typed over and left with Tab.
async function typeSetting(page, label, value) {
  const { row } = await until(() => settingRow(page, label), `the setting ${label}`);
  const box = await row.$('input[type="text"]');
  await box.click({ clickCount: 3 });
  await page.keyboard.type(value);
  await page.keyboard.press("Tab");
}

// Types `value` over what a box of the state panel holds, as a person does (into the box, all of
// it selected, the value, Tab): once the box has the focus the page no longer refreshes it from
// the frame on screen, so the value typed is the one the change takes.
async function typeOver(page, selector, value) {
  await page.focus(selector);
  await page.keyboard.down("Control");
  await page.keyboard.press("KeyA");
  await page.keyboard.up("Control");
  await page.keyboard.type(value);
  await page.keyboard.press("Tab");
}

module.exports = { openStudio, seen, until, restingSky, differing, clockTo, settingRow, typeSetting, typeOver };
