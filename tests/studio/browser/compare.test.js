// Compare, as a person does it: the sky at 09:00 as it rests on screen, then a scenario line and a
// setting changed on the page; held, the button (or the B key) shows the picture as it was before
// them, pixel for pixel as it was on screen, at the same frame and view; let go, the picture now;
// split, the one before on the left and the one now on the right.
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

test("held, the picture is the one before the page's changes; split, before on the left and now on the right", async () => {
  await f.withStudio(async (studio) => {
    const page = await look.openStudio(browser, studio);
    await look.clockTo(page, 9 * 60);
    // Turned a little, so that the view is not the preview's: the compare keeps it.
    const box = await (await page.$("#sky-box")).boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width / 2 - 60, box.y + box.height / 2, { steps: 4 });
    await page.mouse.up();
    const view = await look.seen(page, "#view-text");
    const original = await look.restingSky(page, "09:00:00");
    assert.equal(await look.seen(page, "#compare-text"), "nothing changed on the page yet");

    // A scenario line (the next weather rain) and a setting (linear fog).
    await page.select("#new-weather", "8");
    await look.until(async () => (await look.seen(page, "#changes")) === "f16200 weather 4 8 0", "the scenario line");
    const badge = await look.seen(page, "#worker-state");
    await look.typeSetting(page, "[Skybox] SkyboxFogType", "1");
    await look.until(async () => {
      const t = await look.seen(page, "#worker-state");
      return t !== badge && /^module running/.test(t);
    }, "the module restarted");
    const now = await look.restingSky(page, "09:00:00", original);

    // Held: the picture before, at the same frame and view (the button scrolled to, the settings
    // being further down).
    await (await page.$("#compare")).hover();
    await page.mouse.down();
    await look.until(async () => (await look.seen(page, "#compare-text")) === "before the changes", "the compare held");
    const held = await look.until(async () => {
      const s = await look.restingSky(page, "09:00:00");
      return look.differing(s, original) === 0 && s;
    }, "the picture before the changes", 30000).catch(async (e) => {
      await page.screenshot({ path: path.join(SHOTS, "studio-compare-failed.png") });
      throw e;
    });
    assert.equal(look.differing(held, original), 0);
    assert.equal(await look.seen(page, "#view-text"), view);
    await page.mouse.up();
    await look.until(async () => look.differing(await look.restingSky(page, "09:00:00"), now) === 0, "the picture now again");

    // The B key does the same.
    await page.focus("#slider");
    await page.keyboard.down("b");
    await look.until(async () => look.differing(await look.restingSky(page, "09:00:00"), original) === 0, "the picture before, on B");
    await page.keyboard.up("b");
    await look.until(async () => look.differing(await look.restingSky(page, "09:00:00"), now) === 0, "the picture now, B let go");

    // Split: the left half before, the right half now, a line between.
    await (await page.$("#split")).click();
    await look.until(async () => (await look.seen(page, "#compare-text")) === "before the changes | now", "the split");
    const split = await look.until(async () => {
      const s = await look.restingSky(page, "09:00:00");
      const middle = s.width / 2;
      return look.differing(s, original, 0, middle - 2) === 0 && look.differing(s, now, middle + 2) === 0 && s;
    }, "before on the left and now on the right");
    assert.ok(look.differing(split, original) > 0 && look.differing(split, now) > 0);
    await page.screenshot({ path: path.join(SHOTS, "studio-compare-split.png") });
    assert.deepEqual(page.said, []);
    await page.close();
  });
});
