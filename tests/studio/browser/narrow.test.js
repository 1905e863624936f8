// A narrow window, as a phone's or a side-by-side one: from 360 px wide up the page never scrolls
// sideways, with every panel open, the timeline's marks, the curves and the settings in.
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

test("from 360 px wide up the page does not scroll sideways", async () => {
  await f.withStudio(async (studio) => {
    for (const width of [360, 400, 480, 768, 1024]) {
      const page = await look.openStudio(browser, studio, width, 800);
      await look.until(async () => (await page.$$("#timeline .mark")).length >= 30, "the timeline's marks");
      await look.until(async () => /^\d\d:\d\d:\d\d on screen$/.test(await look.seen(page, "#readout caption")), "the curves' values");
      await look.until(async () => (await look.seen(page, "#check-summary")) === "(no problems)", "the check", 60000);
      await look.until(() => look.settingRow(page, "[Skybox] WindRotationScale"), "the settings");
      // Asked to scroll right, the page stays where it is.
      const scrolled = await page.evaluate(() => {
        window.scrollTo(10000, 0);
        return window.scrollX;
      });
      assert.equal(scrolled, 0, `at ${width} px the page scrolls sideways by ${scrolled} px`);
      if (width === 360) await page.screenshot({ path: path.join(SHOTS, "studio-360.png"), fullPage: true });
      assert.deepEqual(page.said, []);
      await page.close();
    }
  });
});
