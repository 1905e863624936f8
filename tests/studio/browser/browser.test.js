// The studio's page in Debian's chromium, headless, as a person uses it: what it shows after
// the slider is moved, a drag, a setting changed, a texture saved from a paint program, a broken
// dome, and what another name for the machine gets. The page must say nothing on its console.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const zlib = require("node:zlib");
const f = require("./studio_fixture");

const SHOTS = process.env.STUDIO_SCREENSHOTS || f.tempDir("studio-shots-");
let browser;

test.before(async () => { browser = await f.launchBrowser({ hostRules: "MAP studio-elsewhere.test 127.0.0.1" }); });
test.after(async () => { if (browser) await browser.close(); });

// A page on the studio, every console message and page error it gives kept.
async function open(studio, width = 1280, height = 800) {
  const page = await browser.newPage();
  const said = [];
  page.on("console", (m) => { if (m.type() === "error" || m.type() === "warning") said.push(`${m.type()}: ${m.text()}`); });
  page.on("pageerror", (e) => said.push(`page error: ${e.message}`));
  await page.setViewport({ width, height });
  // In the page: a picture's pixels (its ImageData) from its URL.
  await page.evaluateOnNewDocument(() => {
    window.testPixels = async (src) => {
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
  });
  await page.goto(studio.url);
  // Ready once it knows the run: the slider spans its frames.
  await page.waitForFunction(() => Number(document.getElementById("slider").max) > 0, { timeout: 30000 });
  page.said = said;
  return page;
}

// The picture on screen once it is the lossless one of `frame` (and another than `notKey`).
async function shownLossless(page, frame, notKey = "") {
  try {
    await page.waitForFunction((fr, k) => {
      const sky = document.getElementById("sky");
      return sky.dataset.lossless === "1" && sky.dataset.frame === String(fr) && sky.complete && sky.dataset.key !== k;
    }, { timeout: 30000 }, frame, notKey);
  } catch (e) {
    const seen = await page.evaluate(() => ({ ...document.getElementById("sky").dataset,
      error: document.getElementById("sky-error").textContent, badge: document.getElementById("worker-state").textContent }));
    throw new Error(`no lossless picture of frame ${frame}: ${JSON.stringify(seen)}; console: ${page.said.join(" | ")}`);
  }
  return page.$eval("#sky", (sky) => ({ key: sky.dataset.key, url: sky.dataset.url, width: sky.naturalWidth, height: sky.naturalHeight }));
}

// 09:00 of the sample day: cloud over Los Santos, the textured sky in full view.
const NINE = 9 * 60 * 30;

// Moves the clock slider as a drag of it ends at `frame`.
async function slideTo(page, frame) {
  await page.$eval("#slider", (s, fr) => {
    s.value = String(fr);
    s.dispatchEvent(new Event("input", { bubbles: true }));
  }, frame);
}

// In the page: the displayed picture's pixels against another picture's (a URL), and statistics
// of the displayed one: the number of channel bytes that differ, and the mean and the standard
// deviation of the brightness and the mean red, green and blue over the rows from `top` to `bottom`
// (shares of the height).
async function compare(page, otherUrl) {
  return page.evaluate(async (other) => {
    const a = await window.testPixels(document.getElementById("sky").src), b = await window.testPixels(other);
    if (a.width !== b.width || a.height !== b.height) return { differing: -1, size: [a.width, a.height, b.width, b.height] };
    let differing = 0;
    for (let i = 0; i < a.data.length; i++) if (a.data[i] !== b.data[i]) differing++;
    return { differing, size: [a.width, a.height] };
  }, otherUrl);
}

async function skyStats(page, top = 0.05, bottom = 0.45) {
  return page.evaluate(async (t, b) => {
    const img = document.getElementById("sky");
    const c = document.createElement("canvas");
    c.width = img.naturalWidth;
    c.height = img.naturalHeight;
    const g = c.getContext("2d");
    g.drawImage(img, 0, 0);
    const y0 = Math.floor(c.height * t), y1 = Math.floor(c.height * b);
    const d = g.getImageData(0, y0, c.width, y1 - y0).data;
    let n = 0, sum = 0, squares = 0, r = 0, gr = 0, bl = 0;
    for (let i = 0; i < d.length; i += 4) {
      const y = 0.299 * d[i] + 0.587 * d[i + 1] + 0.114 * d[i + 2];
      sum += y; squares += y * y; r += d[i]; gr += d[i + 1]; bl += d[i + 2]; n++;
    }
    const mean = sum / n;
    return { mean, sd: Math.sqrt(squares / n - mean * mean), r: r / n, g: gr / n, b: bl / n };
  }, top, bottom);
}

function dataUrl(file) {
  return "data:image/png;base64," + fs.readFileSync(file).toString("base64");
}

async function frameValues(studio, frame) {
  return Object.fromEntries((await f.getJson(studio, `/api/frame?frame=${frame}`)).values);
}

// A PNG of one colour, written as a paint program would save a texture: a new file renamed over it.
function writeSolidPng(file, width, height, rgba) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (buf) => {
    let c = 0xffffffff;
    for (const byte of buf) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, body) => {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(body.length, 0);
    head.write(type, 4, "latin1");
    const tail = Buffer.alloc(4);
    tail.writeUInt32BE(crc(Buffer.concat([head.subarray(4), body])), 0);
    return Buffer.concat([head, body, tail]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr.set([8, 6, 0, 0, 0], 8);
  const row = Buffer.concat([Buffer.from([0]), Buffer.alloc(width * 4).fill(Buffer.from(rgba))]);
  const raw = Buffer.concat(Array.from({ length: height }, () => row));
  const png = Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk("IHDR", ihdr),
    chunk("IDAT", zlib.deflateSync(raw)), chunk("IEND", Buffer.alloc(0))]);
  fs.writeFileSync(file + ".saving", png);
  fs.renameSync(file + ".saving", file);
}

test("the page loads, shows every panel and says nothing on its console; screenshots wide and narrow", async () => {
  const studio = await f.startStudio();
  try {
    for (const [width, height, name] of [[1280, 800, "studio-start.png"], [420, 900, "studio-narrow.png"]]) {
      const page = await open(studio, width, height);
      await shownLossless(page, 0);
      await page.waitForFunction(() => /no problems/.test(document.getElementById("check-summary").textContent), { timeout: 60000 });
      await page.waitForFunction(() => [...document.querySelectorAll("#slots img")].every((i) => i.complete), { timeout: 30000 });
      const shown = await page.evaluate(() => ({
        settings: document.querySelectorAll("#settings tr").length,
        slots: document.querySelectorAll("#slots tr").length,
        thumbs: [...document.querySelectorAll("#slots img")].filter((i) => i.complete && i.naturalWidth > 0).length,
        values: document.querySelectorAll("#values tr").length,
        badge: document.getElementById("worker-state").textContent,
        clock: document.getElementById("clock-text").textContent,
        panelsBesideSky: document.querySelector(".panels").getBoundingClientRect().left >
          document.querySelector(".view").getBoundingClientRect().right - 1,
      }));
      assert.equal(shown.settings, 19, "every key of the two sections");
      assert.equal(shown.slots, 21);
      assert.equal(shown.thumbs, 21, "every slot of the sample has a texture and its thumbnail");
      assert.equal(shown.values, 43, "the trace's columns");
      assert.match(shown.badge, /^module running/);
      assert.equal(shown.clock, "00:00:00");
      assert.equal(shown.panelsBesideSky, width >= 900, "side by side when wide, stacked when narrow");
      await page.screenshot({ path: path.join(SHOTS, name), fullPage: width < 900 });
      assert.deepEqual(page.said, []);
      await page.close();
    }
  } finally {
    await f.stopStudio(studio);
  }
});

test("the slider at 05:50 shows the batch preview of 05:50, pixel for pixel; the keys step the clock", async () => {
  const studio = await f.startStudio();
  try {
    const page = await open(studio);
    await shownLossless(page, 0);
    await slideTo(page, 10500);
    const shown = await shownLossless(page, 10500);
    assert.equal(await page.$eval("#clock-text", (e) => e.textContent), "05:50:00");
    const preview = f.batchPreview(studio.dir, "05:50", `${shown.width}x${shown.height}`);
    const c = await compare(page, dataUrl(preview));
    assert.equal(c.differing, 0, `the picture on screen (${c.size}) differs from the batch preview in ${c.differing} bytes`);
    await page.waitForFunction(() => /no problems/.test(document.getElementById("check-summary").textContent), { timeout: 60000 });
    await page.screenshot({ path: path.join(SHOTS, "studio-1280x800.png") });
    // The frame's values, as the trace holds them.
    const row = await page.$$eval("#values tr", (rows) => Object.fromEntries(rows.map((r) => [r.cells[0].textContent, r.cells[1].textContent])));
    assert.equal(row.frame, "10500");
    assert.equal(row.clock, "05:50:00");
    // Right: a game minute on; up: ten.
    await page.focus("#slider");
    await page.keyboard.press("ArrowRight");
    await page.keyboard.press("ArrowUp");
    await shownLossless(page, 10500 + 30 + 300);
    assert.equal(await page.$eval("#clock-text", (e) => e.textContent), "06:01:00");
    // Space plays, and again pauses, later on the clock.
    await page.keyboard.press("Space");
    await page.waitForFunction(() => Number(document.getElementById("slider").value) > 10830 + 30, { timeout: 10000 });
    await page.keyboard.press("Space");
    assert.equal(await page.$eval("#play", (b) => b.textContent), "Play");
    assert.deepEqual(page.said, []);
    await page.close();
  } finally {
    await f.stopStudio(studio);
  }
});

test("a drag turns the view by the angle dragged", async () => {
  const studio = await f.startStudio();
  try {
    const page = await open(studio);
    await slideTo(page, NINE);
    const before = await shownLossless(page, NINE);
    const box = await page.$eval("#sky-box", (b) => { const r = b.getBoundingClientRect(); return { x: r.x, y: r.y, w: r.width, h: r.height }; });
    const x = box.x + box.w / 2, y = box.y + box.h / 2;
    await page.mouse.move(x, y);
    await page.mouse.down();
    for (let i = 1; i <= 10; i++) await page.mouse.move(x - 20 * i, y + 4 * i);
    await page.mouse.up();
    // Left by 200 px turns right by 200 times the field of view over the picture's height; down
    // by 40 px looks up by as much.
    const perPixel = 70 / box.h;
    const text = await page.$eval("#view-text", (e) => e.textContent);
    const [, yaw, pitch] = /yaw (-?[\d.]+)°, pitch (-?[\d.]+)°/.exec(text).map(Number);
    assert.ok(Math.abs(yaw - 200 * perPixel) < 0.1, text);
    assert.ok(Math.abs(pitch - (20 + 40 * perPixel)) < 0.1, text);
    const after = await shownLossless(page, NINE, before.key);
    // The studio's picture of that view, and not the one before.
    const q = new URL(after.url, studio.url).searchParams;
    assert.ok(Math.abs(Number(q.get("yaw")) - yaw) < 0.06, `${q} for ${text}`);
    assert.ok(Math.abs(Number(q.get("pitch")) - pitch) < 0.06, `${q} for ${text}`);
    const turned = await compare(page, studio.url + after.url.slice(1));
    assert.equal(turned.differing, 0);
    const straight = await compare(page, studio.url + `picture?frame=${NINE}&width=${before.width}&height=${before.height}`);
    assert.ok(straight.differing > before.width * before.height, "the turned sky is another picture");
    assert.deepEqual(page.said, []);
    await page.close();
  } finally {
    await f.stopStudio(studio);
  }
});

test("a moving view's JPEG is the picture of that view, picture after picture", async () => {
  const studio = await f.startStudio();
  try {
    const page = await open(studio);
    await shownLossless(page, 0);
    // Asked back to back, turned and in two sizes, each JPEG against the lossless picture of its
    // own view and of the other views of its size: a JPEG loses a level or so on average, another
    // view differs by far more.
    const views = [
      { yaw: 0, pitch: 20, size: [960, 540] },
      { yaw: 90, pitch: 35, size: [960, 540] },
      { yaw: -120, pitch: 10, size: [640, 360] },
      { yaw: 170, pitch: 25, size: [640, 360] },
      { yaw: -60, pitch: 5, size: [960, 540] },
    ];
    const route = (v, format) => `picture?frame=${NINE}&yaw=${v.yaw}&pitch=${v.pitch}&width=${v.size[0]}&height=${v.size[1]}&format=${format}`;
    const differences = await page.evaluate(async (jpegs, pngs) => {
      const lossy = [];
      for (const u of jpegs) lossy.push(await window.testPixels(u));
      const lossless = [];
      for (const u of pngs) lossless.push(await window.testPixels(u));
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
  } finally {
    await f.stopStudio(studio);
  }
});

test("a setting changed on the page restarts the module, and linear fog hides the sky", async () => {
  const studio = await f.startStudio();
  try {
    const page = await open(studio);
    await slideTo(page, NINE);
    const first = await shownLossless(page, NINE);
    const clear = await skyStats(page);
    const badge = await page.$eval("#worker-state", (e) => e.textContent);
    await page.$eval('#settings input[data-key="SkyboxFogType"]', (input) => {
      input.value = "1";
      input.dispatchEvent(new Event("change", { bubbles: true }));
    });
    await page.waitForFunction((b) => {
      const t = document.getElementById("worker-state").textContent;
      return t !== b && /^module running/.test(t);
    }, { timeout: 30000 }, badge);
    await page.waitForFunction(() => document.querySelector('#settings tr.changed input[data-key="SkyboxFogType"]') !== null);
    await page.waitForFunction(() => [...document.querySelectorAll("#values tr")].some((r) => r.cells[0].textContent === "old_fogtype" && r.cells[1].textContent === "1"), { timeout: 30000 });
    await shownLossless(page, NINE, first.key);
    // Linear fog grows from the camera to the far clip and reaches the dome far out, where the
    // sample's exponential fog is thin: the clouds fade into the fog's one colour.
    const fogged = await skyStats(page);
    assert.ok(fogged.sd < clear.sd * 0.5, `the sky's brightness varies by ${fogged.sd} with linear fog, ${clear.sd} before`);
    assert.equal((await frameValues(studio, NINE)).old_fogtype, "1");
    assert.deepEqual(page.said, []);
    await page.close();
  } finally {
    await f.stopStudio(studio);
  }
});

test("a settings copy that cannot be written shows beside the settings, and the module is not restarted", async () => {
  // The studio's scratch folders in one of the test's: a regular file put in place of the
  // settings copy's folder stops the copy's write, as root too.
  const tmp = f.tempDir("studio-tmp-");
  const studio = await f.startStudio({ env: { TMPDIR: tmp } });
  try {
    const page = await open(studio);
    const dialogs = [];
    page.on("dialog", (d) => { dialogs.push(d.message()); d.dismiss(); });
    await page.waitForFunction(() => /^module running/.test(document.getElementById("worker-state").textContent), { timeout: 60000 });
    const copies = fs.readdirSync(tmp).filter((n) => n.startsWith("celestrova-studio.")).map((n) => path.join(tmp, n));
    assert.equal(copies.length, 1, `one settings copy folder: ${copies}`);
    fs.rmSync(copies[0], { recursive: true });
    fs.writeFileSync(copies[0], "");
    const before = await f.getJson(studio, "/api/state");
    const fogType = before.settings.find((s) => s.key === "SkyboxFogType").value;
    assert.notEqual(fogType, "1");
    const setFog = () => page.$eval('#settings input[data-key="SkyboxFogType"]', (input) => {
      input.value = "1";
      input.dispatchEvent(new Event("change", { bubbles: true }));
    });
    await setFog();
    await page.waitForFunction(() => !document.getElementById("settings-error").hidden, { timeout: 30000 });
    const shown = await page.$eval("#settings-error", (e) => ({
      text: e.textContent, besideSettings: e.closest("details").contains(document.getElementById("settings")),
    }));
    assert.match(shown.text, /^the module was not restarted: cannot write \S*Celestrova\.SA\S*: Not a directory$/);
    assert.ok(shown.besideSettings);
    await page.screenshot({ path: path.join(SHOTS, "studio-settings-copy.png") });
    const after = await f.getJson(studio, "/api/state");
    assert.equal(after.settingsError, shown.text);
    assert.deepEqual([after.worker.state, after.worker.pid], ["running", before.worker.pid], "the module runs on as it was");
    assert.equal((await frameValues(studio, NINE)).old_fogtype, fogType, "and draws with the settings it read");
    const r = await f.postJson(studio, "/api/settings", { section: "Skybox", key: "SkyboxFogType", value: "1" });
    assert.deepEqual([r.status, await r.text()], [500, shown.text + "\n"]);

    // Once the copy can be written, the change restarts the module and the line goes.
    fs.rmSync(copies[0]);
    fs.mkdirSync(copies[0]);
    await setFog();
    await f.eventually(async () => (await f.getJson(studio, "/api/state")).worker.pid !== before.worker.pid, 30000);
    await page.waitForFunction(() => document.getElementById("settings-error").hidden, { timeout: 30000 });
    assert.equal((await frameValues(studio, NINE)).old_fogtype, "1");
    assert.deepEqual(dialogs, [], "no alert");
    assert.deepEqual(page.said.filter((m) => !/status of 500/.test(m)), []);
    await page.close();
  } finally {
    await f.stopStudio(studio);
    fs.rmSync(tmp, { recursive: true, force: true });
  }
});

test("a texture rewritten on disk shows up without a reload", async () => {
  const studio = await f.startStudio();
  try {
    const page = await open(studio);
    await slideTo(page, NINE);
    await shownLossless(page, NINE);
    await page.evaluate(() => { window.notReloaded = true; });
    const before = await skyStats(page);
    const texture = (await frameValues(studio, NINE)).old_texture;
    assert.ok(texture, "a weather pass is drawn at 09:00");
    writeSolidPng(path.join(studio.dir, "files/texdb/celestrova", texture + ".png"), 64, 32, [255, 0, 0, 255]);
    await page.waitForFunction(async () => {
      const img = document.getElementById("sky");
      if (img.dataset.lossless !== "1") return false;
      const c = document.createElement("canvas");
      c.width = img.naturalWidth;
      c.height = img.naturalHeight;
      const g = c.getContext("2d");
      g.drawImage(img, 0, 0);
      const d = g.getImageData(Math.floor(c.width / 2), Math.floor(c.height / 5), 1, 1).data;
      return d[0] > 2 * d[1] + 40 && d[0] > 2 * d[2] + 40;
    }, { timeout: 30000, polling: 200 });
    const after = await skyStats(page);
    assert.ok(after.r > before.r + 40 && after.g < before.g, `red sky: ${JSON.stringify(before)} -> ${JSON.stringify(after)}`);
    assert.equal(await page.evaluate(() => window.notReloaded), true, "the page was not reloaded");
    assert.deepEqual(page.said, []);
    await page.close();
  } finally {
    await f.stopStudio(studio);
  }
});

test("a broken dome shows the check's message on the page, and the studio serves on", async () => {
  const studio = await f.startStudio();
  try {
    const page = await open(studio);
    await shownLossless(page, 0);
    await page.waitForFunction(() => /no problems/.test(document.getElementById("check-summary").textContent), { timeout: 60000 });
    const dome = path.join(studio.dir, "files/texdb/celestrova/skybox.dff");
    const model = fs.readFileSync(dome);
    fs.writeFileSync(dome, model.subarray(0, model.length / 2));  // cut short
    await page.waitForFunction(() => [...document.querySelectorAll("#findings li.error")].some((li) =>
      /its clump cannot be read \(malformed or cut short\): the module draws no sky/.test(li.textContent)), { timeout: 60000 });
    assert.match(await page.$eval("#check-summary", (e) => e.textContent), /\(1 problem\)/);
    // The module runs on without a dome: the picture is the day's gradient alone.
    await slideTo(page, NINE);
    await shownLossless(page, NINE);
    const r = await fetch(studio.url + `picture?frame=${NINE}&width=64&height=36`);
    assert.equal(r.status, 200);
    const values = await frameValues(studio, NINE);
    assert.equal(values.old_texture, "", "no pass is drawn");
    assert.deepEqual(page.said, []);
    await page.close();
  } finally {
    await f.stopStudio(studio);
  }
});

test("a worker that crashes shows on the page with what happened, and a new one takes over", async () => {
  const studio = await f.startStudio();
  try {
    const page = await open(studio);
    await shownLossless(page, 0);
    const pid = (await f.getJson(studio, "/api/state")).worker.pid;
    process.kill(pid, "SIGABRT");
    // Nothing asked of the page: the studio notices and tells it.
    await page.waitForFunction(() => !document.getElementById("problem").hidden, { timeout: 20000 });
    const shown = await page.evaluate(() => ({
      what: document.getElementById("problem-what").textContent,
      badge: document.getElementById("worker-state").textContent,
    }));
    // What it was on when killed, if the page had asked for something just then (a picture, the
    // run's curves or its timeline), is named too.
    assert.match(shown.what, /^The worker was killed by SIGABRT( \(on (picture frame=0 [^)]*|curves|timeline)\))?; a new one took over\.$/);
    assert.match(shown.badge, /^module running \(worker \d+\)$/);
    assert.ok(!shown.badge.includes(String(pid)));
    await slideTo(page, NINE);
    await shownLossless(page, NINE);
    // Its console has the picture refused, if any was asked while the worker was gone; nothing else.
    assert.deepEqual(page.said.filter((m) => !/status of 503/.test(m)), []);
    await page.close();
  } finally {
    await f.stopStudio(studio);
  }
});

test("another name for this machine gets a refusal that shows nothing of the studio", async () => {
  const studio = await f.startStudio();
  try {
    const page = await browser.newPage();
    const response = await page.goto(`http://studio-elsewhere.test:${studio.port}/`);
    assert.equal(response.status(), 403);
    const text = await page.evaluate(() => document.body.innerText);
    assert.equal(text.trim(), "forbidden");
    const picture = await page.goto(`http://studio-elsewhere.test:${studio.port}/picture?at=05:50`);
    assert.equal(picture.status(), 403);
    await page.close();
  } finally {
    await f.stopStudio(studio);
  }
});
