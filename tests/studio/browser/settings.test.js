// The settings panel as a person uses it: each key says what it does, its kind, default and the
// values that make sense, with a control of its kind; a switch writes 1 and 0; a key, and every
// key, goes back to its default; a changed key shows the file's value; a value the module would
// read otherwise than written is shown as such and restarts nothing; every refusal shows beside
// its control, never in a dialog.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const f = require("./studio_fixture");
const look = require("./look");
const screen = require("./on_screen");

const SHOTS = process.env.STUDIO_SCREENSHOTS || f.tempDir("studio-shots-");
let browser;

test.before(async () => { browser = await f.launchBrowser(); });
test.after(async () => { if (browser) await browser.close(); });

const TWEAKS = ["NoLowClouds", "NoHorizonClouds", "NoVolumetricClouds", "NoVanillaStars"];
// The name a key's row shows.
const label = (key) => `[${TWEAKS.includes(key) ? "Game tweaks" : "Skybox"}] ${key}`;

// A key's row as it shows on screen, beside its name ("" while it is not shown).
async function row(page, key) {
  const r = await look.settingRow(page, label(key));
  return r ? r.text : "";
}

// A part of a key's row: its switch's track, its box, its default button, ...
async function part(page, key, selector) {
  const { row: element } = await look.until(() => look.settingRow(page, label(key)), `the row of ${key}`);
  return element.$(selector);
}

// The key's value in the settings file.
function fileValue(studio, key) {
  const text = fs.readFileSync(path.join(studio.dir, "settings/Celestrova.SA"), "utf8");
  const m = new RegExp(`^${key} = (.*)$`, "m").exec(text);
  return m ? m[1] : null;
}

// The module's badge once it names another worker than `before`.
async function restarted(page, before) {
  return look.until(async () => {
    const t = await look.seen(page, "#worker-state");
    return t !== before && /^module running/.test(t) && t;
  }, "the module started again");
}

async function typeInto(page, key, text) {
  await look.typeSetting(page, label(key), text);
}

test("every key says what it does, its kind, default and sense, with a control of its kind", async () => {
  await f.withStudio(async (studio) => {
    const page = await look.openStudio(browser, studio);
    await look.until(async () => (await row(page, "WindRotationScale")) !== "", "the settings");
    // What the README's table says of them.
    const keys = [
      ["SkyboxDrawAfter", "the sky is drawn after the game's own clouds, over them; off: before them", "switch, default on, on or off"],
      ["SkyboxFogType", "the fog of the sky: 1 linear", "whole number, default 2, makes sense from 1 to 3"],
      ["SkyboxSizeXY", "the dome's width against the far clip distance", "number, default 0.4, makes sense from 0.1 to 0.5"],
      ["NoVanillaStars", "switches off the game's own stars", "switch, default off, on or off"],
    ];
    for (const [key, line, facts] of keys) {
      const text = await row(page, key);
      assert.ok(text.includes(line) && text.includes(facts), `${key}: ${text}`);
    }
    // A switch as a switch, a number as a slider and a box, every key with its default back.
    const controls = await page.$$eval("#settings tr", (rows) => rows.map((r) => ({
      key: r.cells[0].innerText.replace(/^\[[^\]]*\] /, ""),
      switches: r.querySelectorAll('[role="switch"]').length,
      sliders: r.querySelectorAll('input[type="range"]').length,
      boxes: r.querySelectorAll('input[type="text"]').length,
      back: [...r.querySelectorAll("button")].filter((b) => /^Default /.test(b.textContent)).length,
    })));
    assert.equal(controls.length, 19);
    const switches = ["NoLowClouds", "NoHorizonClouds", "NoVolumetricClouds", "NoVanillaStars", "SkyboxDrawAfter", "WindAffectsRotationSpeed"];
    for (const c of controls) {
      const isSwitch = switches.includes(c.key);
      assert.deepEqual([c.switches, c.sliders, c.boxes, c.back], isSwitch ? [1, 0, 0, 1] : [0, 1, 1, 1], c.key);
    }
    await page.screenshot({ path: path.join(SHOTS, "studio-settings.png"), fullPage: true });
    assert.deepEqual(page.said, []);
    await page.close();
  });
});

// What a number's box holds.
async function boxValue(page, key) {
  return (await part(page, key, 'input[type="text"]')).evaluate((b) => b.value);
}

test("a switch writes 0 and 1; a key and every key go back to the default, the file's value shown beside", async () => {
  const dir = f.copySample();
  // A file with two keys off their defaults.
  const file = path.join(dir, "settings/Celestrova.SA");
  fs.writeFileSync(file, fs.readFileSync(file, "utf8").replace("SkyboxSizeXY = 0.400000", "SkyboxSizeXY = 0.3")
    .replace("CloudsMultSunrise = 2.500000", "CloudsMultSunrise = 4"));
  await f.withStudio({ dir }, async (studio) => {
    const page = await look.openStudio(browser, studio);
    await look.until(() => look.seen(page, "#worker-state").then((t) => /^module running/.test(t)), "the module");
    // The switch, as it is clicked on screen; the change marked, saved, and no longer marked.
    for (const [file, saved] of [["1", "0"], ["0", "1"]]) {
      await (await part(page, "SkyboxDrawAfter", ".track")).click();
      await look.until(async () => (await row(page, "SkyboxDrawAfter")).includes(`changed; the file has ${file}`), "the change marked");
      await (await page.$("#save-settings")).click();
      await look.until(() => fileValue(studio, "SkyboxDrawAfter") === saved, `${saved} in the file`);
      await look.until(async () => !(await row(page, "SkyboxDrawAfter")).includes("changed;"), "the change saved");
    }

    // One key back to its default: the text the module writes for it, the file's value beside.
    await (await part(page, "SkyboxSizeXY", ".to-default")).click();
    await look.until(async () => /changed; the file has 0\.3\b/.test(await row(page, "SkyboxSizeXY")), "the default marked against the file");
    // (The mark comes with the studio's answer; the box shows the value once the module runs on it.)
    await look.until(async () => (await boxValue(page, "SkyboxSizeXY")) === "0.400000", "the default in the box");
    // Every key: the other one too; the unchanged ones stay unmarked.
    await typeInto(page, "CloudsCityOrange", "2");
    await look.until(async () => (await row(page, "CloudsCityOrange")).includes("changed; the file has 1.000000"), "the change marked");
    await (await page.$("#default-settings")).click();
    await look.until(async () => /changed; the file has 4\b/.test(await row(page, "CloudsMultSunrise")) &&
      !(await row(page, "CloudsCityOrange")).includes("changed;"), "every key at its default");
    const marked = (await screen.visibleRows(page, "#settings")).filter(([, text]) => /changed;/.test(text))
      .map(([name]) => name.replace(/^\[[^\]]*\] /, ""));
    assert.deepEqual(marked.sort(), ["CloudsMultSunrise", "SkyboxSizeXY"]);
    await look.until(async () => (await boxValue(page, "CloudsCityOrange")) === "1.000000", "the default in the box");
    assert.deepEqual(page.said, []);
    await page.close();
  });
});

test("a value the module would read otherwise is shown as such and restarts nothing until taken anyway", async () => {
  const dir = f.copySample();
  const file = path.join(dir, "settings/Celestrova.SA");
  fs.writeFileSync(file, fs.readFileSync(file, "utf8").replace("SkyboxDrawAfter = 1", "SkyboxDrawAfter = true"));
  await f.withStudio({ dir }, async (studio) => {
    const page = await look.openStudio(browser, studio);
    const badge = await look.until(() => look.seen(page, "#worker-state").then((t) => /^module running/.test(t) && t), "the module");
    // The file's word for a switch: what the module makes of it, and the switch as the module reads it.
    await look.until(async () => (await row(page, "SkyboxDrawAfter")).includes('"true" is not 0 or 1: the module reads it as off'), "the file's misreading");
    assert.equal(await (await part(page, "SkyboxDrawAfter", ".switch-state")).evaluate((e) => e.innerText), "off");
    // Typed: a word for a number, a number past the sense.
    await typeInto(page, "SkyboxSizeZ", "far");
    await look.until(async () => (await row(page, "SkyboxSizeZ")).includes('"far" is not a number (the module reads 0)'), "the refusal of far");
    await typeInto(page, "SkyboxFogType", "7");
    await look.until(async () => (await row(page, "SkyboxFogType")).includes('"7" is outside 1 to 3, the values that make sense'), "the refusal of 7");
    await page.screenshot({ path: path.join(SHOTS, "studio-settings-refused.png") });
    assert.equal(await look.seen(page, "#worker-state"), badge, "nothing restarted");
    // Taken anyway, it restarts the module, which reads 7.
    await (await part(page, "SkyboxFogType", ".setting-problem button")).click();
    await restarted(page, badge);
    await look.until(async () => (await page.$$eval("#values tr", (rows) => rows.some((r) => r.innerText === "old_fogtype\t7"))), "the module's fog type 7");
    assert.deepEqual(page.said.filter((m) => !/status of 400/.test(m)), []);
    await page.close();
  });
});

test("a refused change of the scenario says why beside its control, never in a dialog", async () => {
  await f.withStudio(async (studio) => {
    const page = await look.openStudio(browser, studio);
    await look.until(async () => (await look.seen(page, "#worker-state")).startsWith("module running"), "the module");
    await look.typeOver(page, "#wind", "5000");
    const said = await look.until(() => look.seen(page, "#wind + .refusal"), "the refusal beside the wind");
    assert.equal(said, "value: a number from -1000 to 1000");
    assert.equal(await look.seen(page, "#changes"), "", "no change made");
    // Fixed, the line goes.
    await look.typeOver(page, "#wind", "2");
    await look.until(async () => (await look.seen(page, "#changes")) === "f0 wind 2", "the change");
    assert.equal(await look.seen(page, "#wind + .refusal"), "");
    assert.deepEqual(page.said.filter((m) => !/status of 400/.test(m)), [], "no dialog");
    await page.close();
  });
});
