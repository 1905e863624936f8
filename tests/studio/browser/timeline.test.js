// The run under the clock slider as a person sees it: the sample day's events as marks at their
// frames, each saying what it is under the pointer and taking the clock there on a click; the
// page's own change marked apart; the curves' values at the frame on screen and under the pointer
// as the frame's table has them, again after a change. Wide and narrow.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const path = require("node:path");
const f = require("./studio_fixture");
const look = require("./look");

const SHOTS = process.env.STUDIO_SCREENSHOTS || f.tempDir("studio-shots-");
let browser;

test.before(async () => { browser = await f.launchBrowser(); });
test.after(async () => { if (browser) await browser.close(); });

// Of assets/scenarios/day.scn, the clock each event is at (the clock runs with the run's time until
// the skip at 21:00) and what the page must call it.
const EVENTS = [
  { clock: "02:30:00", label: "fade from 13 EXTRASUNNY_COUNTRYSIDE to 14 SUNNY_COUNTRYSIDE over 1:00" },
  { clock: "04:30:00", label: "region Los Santos" },
  { clock: "08:00:00", label: "wind 1.5" },
  { clock: "13:40:00", label: "under water 0.5" },
  { clock: "16:00:00", label: "fade from 17 EXTRASUNNY_DESERT to 19 SANDSTORM_DESERT over 0:40" },
  { clock: "23:00:00", label: "time skip of 120 game minutes, 21:00 to 23:00" },
  { clock: "05:50:00", label: "preview 05:50" },
];

// Every mark on the timeline, with what it says under the pointer and where it is.
async function marks(page) {
  const found = [];
  for (const handle of await page.$$("#timeline .mark")) {
    await handle.hover();
    const tip = await look.until(() => look.seen(page, "#mark-tip"), "a mark's label");
    const box = await handle.boundingBox();
    if (!box) return [];  // drawn again meanwhile: looked at again
    found.push({ handle, tip, x: box.x + box.width / 2, y: box.y });
  }
  await page.mouse.move(0, 0);
  return found;
}

// The marks once the timeline has them all (the sample day has more than thirty).
function allMarks(page) {
  return look.until(async () => {
    const m = await marks(page);
    return m.length >= 30 && m;
  }, "the timeline's marks");
}

// The frame on screen's line across the timeline and the curves.
async function cursorX(page) {
  const box = await (await page.$("#run-cursor")).boundingBox();
  return box.x + box.width / 2;
}

// The values read out under the curves, as their cells show them, and what they are of, read at
// once: {caption, rows: {"opacity": ["stars —", ...]}}.
function readout(page) {
  return page.$eval("#readout", (table) => ({
    caption: table.caption ? table.caption.innerText.trim() : "",
    rows: Object.fromEntries([...table.rows].map((r) =>
      [r.cells[0].innerText.trim(), [...r.cells].slice(1).map((c) => c.innerText.trim())])),
  }));
}

// The frame's table, as its rows show it.
function table(page) {
  return page.$$eval("#values tr", (rows) => Object.fromEntries(rows.map((r) => [r.cells[0].innerText, r.cells[1].innerText])));
}

// What the readout must say for the table's columns: each pass's opacity, turn, colour and fog.
function expectedReadout(values) {
  const v = (k) => (values[k] === "—" ? "—" : values[k]);
  const passes = [["stars", "stars"], ["old", "previous"], ["new", "next"]];
  return {
    opacity: passes.map(([p, l]) => `${l} ${v(`${p}_alpha`)}`),
    turn: passes.map(([p, l]) => `${l} ${v(`${p}_rotation`)}`),
    colour: passes.map(([p, l]) => `${l} ${["r", "g", "b"].map((c) => v(`${p}_${c}`)).join(" ")}`),
    fog: passes.map(([p, l]) => `${l} ${v(`${p}_fogdensity`)}`),
  };
}

// The readout of the frame on screen once the curves hold it and its table is in.
async function readoutOnScreen(page, clock) {
  return look.until(async () => {
    const values = await table(page);
    const r = await readout(page);
    if (r.caption !== `${clock} on screen` || values.clock !== clock) return null;
    return { shown: r.rows, values };
  }, `the values at ${clock}`);
}

for (const [width, height] of [[1280, 800], [360, 780]]) {
  test(`at ${width}x${height} the day's events are marks at their frames that say what they are and take the clock there`, async () => {
    await f.withStudio(async (studio) => {
      const page = await look.openStudio(browser, studio, width, height);
      const all = await allMarks(page);
      for (const e of EVENTS) {
        // (Marks a few pixels apart say what each is, and a click takes the clock to the first.)
        const mark = all.find((m) => m.tip.split("\n")[0] === `${e.clock} ${e.label}`);
        assert.ok(mark, `a mark says "${e.clock}  ${e.label}"; the marks say:\n${all.map((m) => m.tip).join("\n")}`);
        await mark.handle.click();
        await look.until(async () => (await look.seen(page, "#clock-text")) === e.clock, `the clock at ${e.clock}`);
        // The frame now on screen is marked where the mark is.
        assert.ok(Math.abs((await cursorX(page)) - mark.x) <= 1.5, `${e.label}: the mark at ${mark.x}, the frame's line at ${await cursorX(page)}`);
      }
      // In the order of the run, left to right.
      const xs = EVENTS.slice(0, 6).map((e) => all.find((m) => m.tip.split("\n")[0].endsWith(e.label)).x);
      assert.deepEqual([...xs].sort((a, b) => a - b), xs);
      await page.screenshot({ path: path.join(SHOTS, `studio-timeline-${width}.png`) });
      assert.deepEqual(page.said, []);
      await page.close();
    });
  });
}

test("a change made on the page is marked apart, at its frame", async () => {
  await f.withStudio(async (studio) => {
    const page = await look.openStudio(browser, studio);
    await look.clockTo(page, 9 * 60 + 5);
    await look.until(async () => (await look.seen(page, "#clock-text")) === "09:05:00", "the clock at 09:05");
    await look.typeOver(page, "#wind", "2.5");
    const mark = await look.until(async () => (await marks(page)).find((m) => m.tip === "09:05:00 wind 2.5 (your change)"), "the change's mark");
    const scenarioWinds = (await marks(page)).filter((m) => /^\d\d:\d\d:\d\d wind /.test(m.tip) && !m.tip.endsWith("(your change)"));
    assert.ok(scenarioWinds.every((m) => m.y !== mark.y), "in a lane of its own");
    assert.ok(Math.abs((await cursorX(page)) - mark.x) <= 1, "at the frame on screen");
    assert.deepEqual(page.said, []);
    await page.close();
  });
});

test("the curves at the frame on screen and under the pointer read as the frame's table, and again after a change", async () => {
  await f.withStudio(async (studio) => {
    const page = await look.openStudio(browser, studio);
    // The night's stars, the sunrise's tint, the day's cloud, the night after the skip.
    for (const marked of ["02:30:00", "05:50:00", "16:00:00", "23:00:00"]) {
      const mark = (await allMarks(page)).find((m) => m.tip.split("\n")[0].startsWith(`${marked} `));
      await mark.handle.click();
      const { shown, values } = await readoutOnScreen(page, marked);
      assert.deepEqual(shown, expectedReadout(values), `at ${marked}`);
    }
    // Under the pointer, a third of the way along the curves: its frame's values, which a click
    // there puts on screen with its table.
    const curves = await (await page.$("#curves")).boundingBox();
    await page.mouse.move(curves.x + curves.width / 3, curves.y + curves.height / 2);
    const hovered = await look.until(async () => {
      const r = await readout(page);
      return / under the pointer$/.test(r.caption) && { clock: r.caption.replace(/ under the pointer$/, ""), shown: r.rows };
    }, "the values under the pointer");
    await page.mouse.click(curves.x + curves.width / 3, curves.y + curves.height / 2);
    await page.mouse.move(0, 0);
    const { values } = await readoutOnScreen(page, hovered.clock);
    assert.deepEqual(hovered.shown, expectedReadout(values), `under the pointer at ${hovered.clock}`);

    // Linear fog: the fog curve of the frame on screen follows the module's new values.
    const clock = hovered.clock;
    const before = (await readoutOnScreen(page, clock)).shown.fog;
    await look.typeSetting(page, "[Skybox] SkyboxFogType", "1");
    const after = await look.until(async () => {
      const r = await readoutOnScreen(page, clock);
      return r.values.old_fogtype === "1" && JSON.stringify(r.shown.fog) !== JSON.stringify(before) && r;
    }, "the curves of linear fog");
    assert.deepEqual(after.shown, expectedReadout(after.values));
    await page.screenshot({ path: path.join(SHOTS, "studio-curves.png") });
    assert.deepEqual(page.said, []);
    await page.close();
  });
});
