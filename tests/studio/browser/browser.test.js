// The studio's page in Debian's chromium, headless, as a person uses it and sees it: the keys and
// the mouse move the clock and the view, a setting is typed in, a texture is saved from a paint
// program, the dome breaks, the worker crashes, another name for the machine is refused. What the
// tests read is the page's visible text and the sky as it is on the screen, compared pixel for
// pixel with the studio's picture served for that frame and view (and, at 05:50, the batch
// simulator's preview). The page must say nothing on its console.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const f = require("./studio_fixture");
const png = require("./png");
const screen = require("./on_screen");

const SHOTS = process.env.STUDIO_SCREENSHOTS || f.tempDir("studio-shots-");
let browser;

test.before(async () => { browser = await f.launchBrowser({ hostRules: "MAP studio-elsewhere.test 127.0.0.1" }); });
test.after(async () => { if (browser) await browser.close(); });

// 09:00 of the sample day: cloud over Los Santos, the textured sky in full view.
const NINE = 9 * 60 * 30;
const TEN_MINUTES = 10 * 30;

// The studio's lossless picture of `frame` in `view` (the batch previews' without it), at a size.
function served(studio, frame, view = {}) {
  return async (size) => {
    const q = new URLSearchParams({ frame: String(frame), width: String(size.width), height: String(size.height), ...view });
    const r = await f.getBytes(studio, `/picture?${q}`);
    if (r.status !== 200) throw new Error(`/picture?${q}: ${r.status} ${r.body}`);
    return png.readPng(r.body);
  };
}

// The clock moved on by `steps` times ten game minutes with the up key, as a person does.
async function tenMinutesOn(page, steps) {
  for (let i = 0; i < steps; i++) await page.keyboard.press("ArrowUp");
}

// The frame a clock text of the sample day names before its jump at 21:00 (two game seconds a frame).
function frameOfClock(text) {
  const [h, m, s] = text.split(":").map(Number);
  return (h * 3600 + m * 60 + s) / 2;
}

// Brightness statistics of a picture's rows from `top` to `bottom` (shares of its height): the
// mean and standard deviation of the brightness, the mean red, green and blue.
function skyStats(picture, top = 0.05, bottom = 0.45) {
  let n = 0, sum = 0, squares = 0, r = 0, g = 0, b = 0;
  for (let y = Math.floor(picture.height * top); y < Math.floor(picture.height * bottom); y++) {
    for (let x = 0; x < picture.width; x++) {
      const i = (y * picture.width + x) * 4, d = picture.data;
      const lum = 0.299 * d[i] + 0.587 * d[i + 1] + 0.114 * d[i + 2];
      sum += lum; squares += lum * lum; r += d[i]; g += d[i + 1]; b += d[i + 2]; n++;
    }
  }
  const mean = sum / n;
  return { mean, sd: Math.sqrt(squares / n - mean * mean), r: r / n, g: g / n, b: b / n };
}

// The frame's values as the page's table shows them.
async function shownValues(page) {
  return Object.fromEntries(await screen.visibleRows(page, "#values"));
}

// A setting's box, found by the label on its row, typed over and left with Enter.
async function typeSetting(page, label, value) {
  const index = await f.eventually(async () => {
    const i = (await screen.visibleRows(page, "#settings")).findIndex(([key]) => key === label);
    return i >= 0 ? i + 1 : false;
  }) - 1;
  const input = await (await page.$$("#settings tr"))[index].$("input");
  await input.click({ clickCount: 3 });
  await page.keyboard.type(value);
  await page.keyboard.press("Enter");
  return input;
}

// A screenshot saved for people to look at, and the sky in it compared with what it must be.
async function saveScreenshot(page, name, expected, fullPage = false) {
  const file = path.join(SHOTS, name);
  await page.screenshot({ path: file, fullPage });
  const saved = png.readPngFile(file);
  const rect = await page.$eval("#sky", (e) => {
    const r = e.getBoundingClientRect();
    return { x: r.x + window.scrollX, y: r.y + window.scrollY, width: r.width, height: r.height };
  });
  const sky = png.crop(saved, Math.round(rect.x), Math.round(rect.y), Math.round(rect.width), Math.round(rect.height));
  assert.equal(png.differingPixels(sky, await expected({ width: sky.width, height: sky.height })), 0,
    `the sky in ${name} is not the picture`);
}

test("the page loads, shows every panel and says nothing on its console; screenshots wide and narrow", async () => {
  await f.withStudio(async (studio) => {
    for (const [width, height, name] of [[1280, 800, "studio-start.png"], [420, 900, "studio-narrow.png"]]) {
      const page = await screen.openPage(browser, studio, width, height);
      await screen.waitForSky(page, served(studio, 0), { what: "the picture of frame 0" });
      await screen.waitForText(page, "#check-summary", (t) => t === "(no problems)");
      // Each panel once it is filled in (the frame's values come after the picture).
      await f.eventually(() => page.$$eval("#slots img", (all) => all.length > 0 && all.every((i) => i.complete)));
      const shown = async (selector) => f.eventually(async () => {
        const rows = await screen.visibleRows(page, selector);
        return rows.length > 0 && rows;
      });
      const settings = await shown("#settings");
      const slots = await shown("#slots tbody");
      const thumbs = await page.$$eval("#slots img", (all) => all.filter((i) => i.checkVisibility() &&
        i.naturalWidth > 0 && i.clientWidth === 64 && i.clientHeight === 32).length);
      const values = await shown("#values");
      assert.equal(settings.length, 19, "every key of the two sections");
      assert.ok(settings.every(([key]) => /^\[(Game tweaks|Skybox)\] \w+$/.test(key)), JSON.stringify(settings));
      assert.ok(await page.$$eval("#settings tr", (rows) => rows.every((r) =>
        [...r.querySelectorAll("input")].some((i) => i.checkVisibility()))), "each key with its control");
      assert.equal(slots.length, 21);
      assert.equal(thumbs, 21, "every slot of the sample has a texture and its thumbnail");
      assert.equal(values.length, 43, "the trace's columns");
      assert.deepEqual(values[0], ["frame", "0"]);
      assert.match(await screen.visibleText(page, "#worker-state"), /^module running \(worker \d+\)$/);
      assert.equal(await screen.visibleText(page, "#clock-text"), "00:00:00");
      assert.equal(await screen.visibleText(page, "#problem"), null, "no problem shown");
      const besides = await page.evaluate(() => document.querySelector(".panels").getBoundingClientRect().left >
        document.querySelector(".view").getBoundingClientRect().right - 1);
      assert.equal(besides, width >= 900, "side by side when wide, stacked when narrow");
      await saveScreenshot(page, name, served(studio, 0), width < 900);
      assert.deepEqual(page.said, []);
      await page.close();
    }
  });
});

test("the clock at 05:50 shows the batch preview of 05:50, pixel for pixel; the keys step and play the clock", async () => {
  await f.withStudio(async (studio) => {
    const page = await screen.openPage(browser, studio);
    await screen.waitForSky(page, served(studio, 0));
    await tenMinutesOn(page, 35);
    assert.equal(await screen.visibleText(page, "#clock-text"), "05:50:00");
    await screen.waitForSky(page, async (size) => png.readPngFile(await f.batchPreview(studio.dir, "05:50", `${size.width}x${size.height}`)),
      { what: "the batch preview of 05:50" });
    await screen.waitForText(page, "#check-summary", (t) => t === "(no problems)");
    const values = await f.eventually(async () => {
      const v = await shownValues(page);
      return v.frame === "10500" && v;
    });
    assert.equal(values.clock, "05:50:00");
    await saveScreenshot(page, "studio-1280x800.png",
      async (size) => png.readPngFile(await f.batchPreview(studio.dir, "05:50", `${size.width}x${size.height}`)));
    // Right: a game minute on; up: ten.
    await page.keyboard.press("ArrowRight");
    await page.keyboard.press("ArrowUp");
    assert.equal(await screen.visibleText(page, "#clock-text"), "06:01:00");
    await screen.waitForSky(page, served(studio, 10500 + 30 + 300), { what: "the picture of 06:01" });
    // Space plays: the clock goes on; again, it pauses, and the picture at rest is the frame's
    // its clock shows.
    await page.keyboard.press("Space");
    await screen.waitForText(page, "#play", (t) => t === "Pause");
    await screen.waitForText(page, "#clock-text", (t) => t > "06:01:00");
    await page.keyboard.press("Space");
    assert.equal(await screen.visibleText(page, "#play"), "Play");
    const paused = await screen.visibleText(page, "#clock-text");
    await screen.waitForSky(page, served(studio, frameOfClock(paused)), { what: `the picture of ${paused}` });
    assert.equal(await screen.visibleText(page, "#clock-text"), paused, "paused, the clock stays");
    assert.deepEqual(page.said, []);
    await page.close();
  });
});

test("a drag turns the view by the angle dragged, and the sky shows that view", async () => {
  await f.withStudio(async (studio) => {
    const page = await screen.openPage(browser, studio);
    await tenMinutesOn(page, 54);
    const before = await screen.waitForSky(page, served(studio, NINE), { what: "the picture of 09:00" });
    // Dragged left and down by half the picture's height on the screen: the field of view spans
    // that height, so the view turns right by half of it, 35 degrees, and looks up by as much.
    const rect = await page.$eval("#sky", (e) => { const r = e.getBoundingClientRect(); return { x: r.x, y: r.y, w: r.width, h: r.height }; });
    const x = rect.x + rect.w * 0.75, y = rect.y + rect.h * 0.25, half = rect.h / 2;
    await page.mouse.move(x, y);
    await page.mouse.down();
    for (let i = 1; i <= 10; i++) await page.mouse.move(x - half * i / 10, y + half * i / 10);
    await page.mouse.up();
    assert.equal(await screen.visibleText(page, "#view-text"), "yaw 35.0°, pitch 55.0°, field of view 70.0°");
    const after = await screen.waitForSky(page, served(studio, NINE, { yaw: "35", pitch: "55" }),
      { what: "the picture of the turned view" });
    assert.ok(png.differingPixels(after.picture, before.picture) > after.size.width * after.size.height / 2,
      "the turned sky is another picture");
    // Back to the previews' view.
    await page.click("#view-reset");
    assert.equal(await screen.visibleText(page, "#view-text"), "yaw 0.0°, pitch 20.0°, field of view 70.0°");
    await screen.waitForSky(page, served(studio, NINE), { what: "the previews' view again" });
    assert.deepEqual(page.said, []);
    await page.close();
  });
});

test("a moving view's JPEG is the picture of that view, picture after picture", async () => {
  await f.withStudio(async (studio) => {
    const page = await screen.openPage(browser, studio);
    // Asked back to back, turned and in two sizes, each JPEG (decoded by the browser, as the page
    // shows it) against the lossless picture of its own view and of the other views of its size:
    // a JPEG loses a level or so on average, another view differs by far more.
    const views = [
      { yaw: 0, pitch: 20, size: [960, 540] },
      { yaw: 90, pitch: 35, size: [960, 540] },
      { yaw: -120, pitch: 10, size: [640, 360] },
      { yaw: 170, pitch: 25, size: [640, 360] },
      { yaw: -60, pitch: 5, size: [960, 540] },
    ];
    const route = (v, format) => `picture?frame=${NINE}&yaw=${v.yaw}&pitch=${v.pitch}&width=${v.size[0]}&height=${v.size[1]}&format=${format}`;
    const differences = await page.evaluate(async (jpegs, pngs) => {
      const pixels = async (src) => {
        const img = new Image();
        img.src = src;
        await img.decode();
        const c = document.createElement("canvas");
        c.width = img.naturalWidth;
        c.height = img.naturalHeight;
        const g = c.getContext("2d");
        g.drawImage(img, 0, 0);
        return g.getImageData(0, 0, c.width, c.height);
      };
      const lossy = [];
      for (const u of jpegs) lossy.push(await pixels(u));
      const lossless = [];
      for (const u of pngs) lossless.push(await pixels(u));
      // The mean difference of the red, green and blue bytes over the picture.
      const mean = (a, b) => {
        let sum = 0;
        for (let i = 0; i < a.data.length; i += 4) {
          for (let k = 0; k < 3; k++) sum += Math.abs(a.data[i + k] - b.data[i + k]);
        }
        return sum / (a.width * a.height * 3);
      };
      const same = (a, b) => a.width === b.width && a.height === b.height;
      return lossy.map((j, i) => ({
        size: [j.width, j.height],
        own: same(j, lossless[i]) ? mean(j, lossless[i]) : -1,
        nearestOther: Math.min(...lossless.filter((p, k) => k !== i && same(j, p)).map((p) => mean(j, p))),
      }));
    }, views.map((v) => studio.url + route(v, "jpeg")), views.map((v) => studio.url + route(v, "png")));
    differences.forEach((d, i) => {
      assert.deepEqual(d.size, views[i].size, `view ${i}`);
      assert.ok(d.own >= 0 && d.own < 3, `view ${i}: the JPEG differs from its own view's PNG by ${d.own} on average`);
      assert.ok(d.nearestOther > 4 * d.own + 5,
        `view ${i}: the JPEG is as near another view (${d.nearestOther}) as its own (${d.own})`);
    });
    assert.deepEqual(page.said, []);
    await page.close();
  });
});

test("a setting typed in on the page restarts the module, and linear fog hides the sky", async () => {
  await f.withStudio(async (studio) => {
    const page = await screen.openPage(browser, studio);
    await tenMinutesOn(page, 54);
    const clear = await screen.waitForSky(page, served(studio, NINE), { what: "the picture of 09:00" });
    const badge = await screen.visibleText(page, "#worker-state");
    const input = await typeSetting(page, "[Skybox] SkyboxFogType", "1");
    await screen.waitForText(page, "#worker-state", (t) => t !== badge && /^module running/.test(t));
    await f.eventually(async () => (await screen.visibleRows(page, "#settings"))
      .some(([key, shown]) => key === "[Skybox] SkyboxFogType" && shown.includes("changed; the file has 2")));
    assert.equal(await input.evaluate((e) => e.value), "1");
    await f.eventually(async () => (await shownValues(page)).old_fogtype === "1");
    // Linear fog grows from the camera to the far clip and reaches the dome far out, where the
    // sample's exponential fog is thin: the clouds fade into the fog's one colour.
    const fogged = await screen.waitForSky(page, served(studio, NINE), { again: true, what: "the fogged picture of 09:00" });
    const before = skyStats(clear.picture), after = skyStats(fogged.picture);
    assert.ok(after.sd < before.sd * 0.5, `the sky's brightness varies by ${after.sd} with linear fog, ${before.sd} before`);
    assert.deepEqual(page.said, []);
    await page.close();
  });
});

test("a settings copy that cannot be written shows beside the settings, and the module is not restarted", async () => {
  // The studio's scratch folders in one of the test's: a regular file put in place of the
  // settings copy's folder stops the copy's write, as root too.
  const tmp = f.tempDir("studio-tmp-");
  try {
    await f.withStudio({ env: { TMPDIR: tmp } }, async (studio) => {
      const page = await screen.openPage(browser, studio);
      const dialogs = [];
      page.on("dialog", (d) => { dialogs.push(d.message()); d.dismiss(); });
      const badge = await screen.waitForText(page, "#worker-state", (t) => /^module running/.test(t));
      const copies = fs.readdirSync(tmp).filter((n) => n.startsWith("celestrova-studio.")).map((n) => path.join(tmp, n));
      assert.equal(copies.length, 1, `one settings copy folder: ${copies}`);
      fs.rmSync(copies[0], { recursive: true });
      fs.writeFileSync(copies[0], "");
      const fogType = async () => Object.fromEntries((await f.getJson(studio, `/api/frame?frame=${NINE}`)).values).old_fogtype;
      const before = await fogType();
      assert.notEqual(before, "1");
      await typeSetting(page, "[Skybox] SkyboxFogType", "1");
      const error = await screen.waitForText(page, "#settings-error", (t) => t.length > 0);
      assert.match(error, /^the module was not restarted: cannot write \S*Celestrova\.SA\S*: Not a directory$/);
      assert.ok(await page.$eval("#settings-error", (e) => e.closest("details").contains(document.getElementById("settings"))),
        "beside the settings");
      await page.screenshot({ path: path.join(SHOTS, "studio-settings-copy.png") });
      assert.equal(await screen.visibleText(page, "#worker-state"), badge, "the module runs on as it was");
      assert.equal(await fogType(), before, "and draws with the settings it read");
      const r = await f.postJson(studio, "/api/settings", { section: "Skybox", key: "SkyboxFogType", value: "1" });
      assert.deepEqual([r.status, await r.text()], [500, error + "\n"]);

      // Once the copy can be written, the change restarts the module and the line goes.
      fs.rmSync(copies[0]);
      fs.mkdirSync(copies[0]);
      await typeSetting(page, "[Skybox] SkyboxFogType", "1");
      await screen.waitForText(page, "#worker-state", (t) => t !== badge && /^module running/.test(t));
      await f.eventually(async () => (await screen.visibleText(page, "#settings-error")) === null);
      assert.equal(await fogType(), "1");
      assert.deepEqual(dialogs, [], "no alert");
      assert.deepEqual(page.said.filter((m) => !/status of 500/.test(m)), []);
      await page.close();
    });
  } finally {
    fs.rmSync(tmp, { recursive: true, force: true });
  }
});

test("a texture rewritten on disk shows up without a reload", async () => {
  await f.withStudio(async (studio) => {
    const page = await screen.openPage(browser, studio);
    await tenMinutesOn(page, 54);
    const before = await screen.waitForSky(page, served(studio, NINE), { what: "the picture of 09:00" });
    const texture = await f.eventually(async () => (await shownValues(page)).old_texture);
    assert.notEqual(texture, "—", "a weather pass is drawn at 09:00");
    png.writeSolidPng(path.join(studio.dir, "files/texdb/celestrova", texture + ".png"), 64, 32, [255, 0, 0, 255]);
    const red = (picture) => {
      const i = (Math.floor(picture.height / 5) * picture.width + Math.floor(picture.width / 2)) * 4;
      return picture.data[i] > 2 * picture.data[i + 1] + 40 && picture.data[i] > 2 * picture.data[i + 2] + 40;
    };
    const after = await screen.waitForSky(page, async (size) => {
      const picture = await served(studio, NINE)(size);
      if (!red(picture)) throw new Error("the studio's picture is not red yet");
      return picture;
    }, { again: true, what: "the red sky" });
    const was = skyStats(before.picture), is = skyStats(after.picture);
    assert.ok(is.r > was.r + 40 && is.g < was.g, `red sky: ${JSON.stringify(was)} -> ${JSON.stringify(is)}`);
    assert.equal(await screen.visibleText(page, "#clock-text"), "09:00:00", "the page was not reloaded");
    assert.deepEqual(page.said, []);
    await page.close();
  });
});

test("a broken dome shows the check's message on the page and a sky without it; the studio serves on", async () => {
  await f.withStudio(async (studio) => {
    const page = await screen.openPage(browser, studio);
    await tenMinutesOn(page, 54);
    const domed = await screen.waitForSky(page, served(studio, NINE), { what: "the picture of 09:00" });
    await screen.waitForText(page, "#check-summary", (t) => t === "(no problems)");
    const dome = path.join(studio.dir, "files/texdb/celestrova/skybox.dff");
    const model = fs.readFileSync(dome);
    fs.writeFileSync(dome, model.subarray(0, model.length / 2));  // cut short
    await screen.waitForText(page, "#findings", (t) =>
      /^error: .*its clump cannot be read \(malformed or cut short\): the module draws no sky/m.test(t));
    assert.equal(await screen.visibleText(page, "#check-summary"), "(1 problem)");
    // The module runs on without a dome: no pass is drawn, and the sky on the screen is the day's
    // gradient alone (celestrova-sim refuses such a dome: no batch preview to compare with),
    // mirror-like about the middle of the view, where the clouds were not.
    await f.eventually(async () => (await shownValues(page)).old_texture === "—");
    const bare = await screen.waitForSky(page, served(studio, NINE), { again: true, what: "the sky without its dome" });
    const unevenness = (picture) => {
      let most = 0;
      for (let y = Math.floor(picture.height * 0.05); y < Math.floor(picture.height * 0.6); y++) {
        for (let x = 0; x < picture.width / 2; x++) {
          const a = (y * picture.width + x) * 4, b = (y * picture.width + picture.width - 1 - x) * 4;
          for (let k = 0; k < 3; k++) most = Math.max(most, Math.abs(picture.data[a + k] - picture.data[b + k]));
        }
      }
      return most;
    };
    assert.ok(unevenness(bare.picture) <= 1, `the bare sky's sides differ by ${unevenness(bare.picture)} levels`);
    assert.ok(unevenness(domed.picture) > 10, `the clouded sky's sides differ by only ${unevenness(domed.picture)} levels`);
    assert.deepEqual(page.said, []);
    await page.close();
  });
});

test("a worker that crashes shows on the page with what happened, and a new one takes over", async () => {
  await f.withStudio(async (studio) => {
    const page = await screen.openPage(browser, studio);
    await screen.waitForSky(page, served(studio, 0));
    const badge = await screen.visibleText(page, "#worker-state");
    const pid = Number(/worker (\d+)/.exec(badge)[1]);
    process.kill(pid, "SIGABRT");
    // Nothing asked of the page: the studio notices and tells it.
    const what = await screen.waitForText(page, "#problem-what", (t) => t.length > 0);
    // The request it was answering when killed, if the page had asked for something just then (a
    // picture, a frame's values, the run's curves or its timeline), is named too.
    assert.match(
      what,
      /^The worker was killed by SIGABRT( \(on (picture frame=0 [^)]*|frame frame=0|curves|timeline)\))?; a new one took over\.$/,
    );
    const now = await screen.waitForText(page, "#worker-state", (t) => /^module running \(worker \d+\)$/.test(t));
    assert.ok(!now.includes(String(pid)));
    await tenMinutesOn(page, 54);
    await screen.waitForSky(page, served(studio, NINE), { what: "the new worker's picture of 09:00" });
    // Its console has the picture refused, if any was asked while the worker was gone; nothing else.
    assert.deepEqual(page.said.filter((m) => !/status of 503/.test(m)), []);
    await page.close();
  });
});

test("another name for this machine gets a refusal that shows nothing of the studio", async () => {
  await f.withStudio(async (studio) => {
    const page = await browser.newPage();
    const response = await page.goto(`http://studio-elsewhere.test:${studio.port}/`);
    assert.equal(response.status(), 403);
    assert.equal((await page.evaluate(() => document.body.innerText)).trim(), "forbidden");
    const picture = await page.goto(`http://studio-elsewhere.test:${studio.port}/picture?at=05:50`);
    assert.equal(picture.status(), 403);
    await page.close();
  });
});
