// The sky's texture database in the studio as a sky maker meets it: a PNG saved from a paint
// program rebuilds only its own texture (its record decodes to the new pixels, every other record
// stays byte for byte, the sky on the screen follows without a reload); the slot table says how
// the database the worker plays stores each texture, and shows its thumbnail from there, also for
// a folder that holds a database and no PNG; the sky pack exported from the page reads back with
// celestrova-texdb, or the page says beside the button why it was refused. The database is read
// with this suite's own reader (texdb.js), the byte counts worked out from the format's rules.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const { execFileSync, spawnSync } = require("node:child_process");
const fs = require("node:fs");
const path = require("node:path");
const f = require("./studio_fixture");
const look = require("./look");
const png = require("./png");
const screen = require("./on_screen");
const texdb = require("./texdb");

const SHOTS = process.env.STUDIO_SCREENSHOTS || f.tempDir("studio-shots-");
const TEXDB = process.env.STUDIO_TEXDB;
let browser;

test.before(async () => { browser = await f.launchBrowser(); });
test.after(async () => { if (browser) await browser.close(); });

const SKY = "files/texdb/celestrova";

// The database the worker plays, as /api/state names it, read here; with the state.
async function played(studio) {
  const state = await f.getJson(studio, "/api/state");
  return { state, db: texdb.readDatabase(path.dirname(state.sky.database)) };
}

// The slot table's rows as the page shows them: { "0": { weather, texture, stored, size, bytes } }.
async function slotTable(page) {
  const [head, ...rows] = await screen.visibleRows(page, "#slots");
  assert.deepEqual(head, ["Slot", "Weather", "Texture", "Stored as", "Size", "Bytes", ""]);
  return Object.fromEntries(rows.map(([slot, weather, texture, stored, size, bytes]) =>
    [slot, { weather, texture, stored, size, bytes }]));
}

// A picture's pixels that are not `rgba` within the rows and columns [from, to) of its shares.
function otherThan(picture, rgba, from = 0, to = 1) {
  let n = 0;
  for (let y = Math.floor(picture.height * from); y < Math.ceil(picture.height * to); y++) {
    for (let x = Math.floor(picture.width * from); x < Math.ceil(picture.width * to); x++) {
      const i = (y * picture.width + x) * 4;
      if (rgba.some((v, c) => picture.data[i + c] !== v)) n++;
    }
  }
  return n;
}

// A PNG of one colour but for the top left texel's alpha, `corner`.
function writeFlatPng(file, width, height, rgba, corner = rgba[3]) {
  const data = Buffer.alloc(width * height * 4).fill(Buffer.from(rgba));
  data[3] = corner;
  png.writePng(file, { width, height, data });
}

// A copy of the sample whose sky folder holds a database and no PNG, as a pack from elsewhere:
// "flat_red", 64x32 and opaque, in every weather's slot, and "flat_blue", 256x128 with alpha, for
// the stars (slot 20). Built by celestrova-texdb from PNGs made here, which are then taken away.
function databaseOnly() {
  const dir = f.copySample();
  const sky = path.join(dir, SKY);
  const pngs = f.tempDir("studio-sky-pngs-");
  writeFlatPng(path.join(pngs, "flat_red.png"), 64, 32, [255, 0, 0, 255]);
  writeFlatPng(path.join(pngs, "flat_blue.png"), 256, 128, [0, 0, 255, 255], 0);
  execFileSync(TEXDB, ["build", pngs, "--out", sky]);
  fs.rmSync(pngs, { recursive: true });
  for (const file of fs.readdirSync(sky)) if (/\.png$/i.test(file)) fs.rmSync(path.join(sky, file));
  const slots = Array.from({ length: 20 }, (_, i) => `${i}, flat_red`).join("\n");
  fs.writeFileSync(path.join(sky, "skyboxes.dat"), `skytexs\n${slots}\n20, flat_blue\nend\n`);
  return dir;
}

// The names in a zip and its files unpacked into a folder, by Python's zipfile.
function unzip(zip, into) {
  const script = "import json, sys, zipfile\nz = zipfile.ZipFile(sys.argv[1])\nz.extractall(sys.argv[2])\n" +
    "print(json.dumps(sorted(z.namelist())))";
  return JSON.parse(execFileSync("python3", ["-c", script, zip, into], { encoding: "utf8" }));
}

// What the page says beside the export button once it is through.
async function exported(page) {
  await page.click("#export-pack");
  return look.until(async () => {
    const said = await look.seen(page, "#pack-said");
    return /^(Exported|Not exported)/.test(said) && said;
  }, "what became of the export");
}

test("a saved PNG rebuilds only its own texture, and the sky on the screen shows it without a reload", async () => {
  await f.withStudio(async (studio) => {
    const page = await look.openStudio(browser, studio);
    await look.clockTo(page, 9 * 60);
    const before = await look.restingSky(page, "09:00:00");
    const texture = await look.until(async () => {
      const rows = Object.fromEntries(await screen.visibleRows(page, "#values"));
      return rows.old_texture && rows.old_texture !== "—" && rows.old_texture;
    }, "the texture drawn at 09:00");
    const was = await played(studio);
    // Red, with alpha: a DXT5 texture of the same size as before.
    writeFlatPng(path.join(studio.dir, SKY, `${texture}.png`), 2048, 1024, [255, 0, 0, 200]);
    const now = await f.eventually(async () => {
      const p = await played(studio);
      return p.state.sky.database !== was.state.sky.database && p;
    });
    assert.match(now.state.sky.last, new RegExp(`^rebuilt ${texture} from its PNG, the other 6 kept as they were in \\d+ ms$`));
    assert.deepEqual(Object.keys(now.db), Object.keys(was.db));
    for (const [name, { full, thumb }] of Object.entries(now.db)) {
      if (name === texture) continue;
      assert.ok(full.bytes.equals(was.db[name].full.bytes), `${name}'s record in the .dat`);
      assert.ok(thumb.bytes.equals(was.db[name].thumb.bytes), `${name}'s record in the .tmb`);
    }
    const { full } = now.db[texture];
    assert.ok(!full.bytes.equals(was.db[texture].full.bytes), "the texture's record is new");
    assert.deepEqual([full.encoding, full.width, full.height, full.mips, full.stored, full.hash16],
      [texdb.DXT5, 2048, 1024, true, texdb.storedSize(texdb.DXT5, 2048, 1024, true), texdb.nameHash(texture) & 0xffff]);
    for (const level of [0, 11]) {
      assert.equal(otherThan(texdb.decodeLevel(full, level), [255, 0, 0, 200]), 0, `level ${level} is the new red`);
    }
    // On the screen, the clock where it was: the sky turned red.
    const after = await look.restingSky(page, "09:00:00", before);
    await page.screenshot({ path: path.join(SHOTS, "sky-rebuilt.png") });
    // The sky above the horizon: its mean red, green and blue.
    const mean = (p) => {
      const sum = [0, 0, 0];
      let n = 0;
      for (let y = Math.floor(p.height * 0.05); y < Math.floor(p.height * 0.45); y++) {
        for (let x = 0; x < p.width; x++, n++) for (let c = 0; c < 3; c++) sum[c] += p.data[(y * p.width + x) * 4 + c];
      }
      return sum.map((v) => Math.round(v / n));
    };
    const [r0, g0, b0] = mean(before), [r, g, b] = mean(after);
    assert.ok(r0 < g0 + b0 && r > 2 * (g + b), `the sky's mean colour: ${[r0, g0, b0]} before, ${[r, g, b]} after`);
    assert.deepEqual(page.said, []);
    await page.close();
  });
});

test("a files folder named with a trailing slash, as a shell completes it: a saved PNG still rebuilds its texture", async () => {
  const dir = f.copySample();
  await f.withStudio({ dir, files: path.join(dir, "files") + "/" }, async (studio) => {
    const was = await f.getJson(studio, "/api/state");
    writeFlatPng(path.join(dir, SKY, "sky_clear.png"), 2048, 1024, [0, 0, 255, 200]);
    const now = await f.eventually(async () => {
      const s = await f.getJson(studio, "/api/state");
      return s.sky.database !== was.sky.database && s;
    });
    assert.match(now.sky.last, /^rebuilt sky_clear from its PNG, the other 6 kept as they were in \d+ ms$/);
  });
});

// The sample's seven textures are 2048x1024 with alpha (DXT5); the database-only folder's are a
// 64x32 opaque one (DXT1) and a 256x128 one with alpha (DXT5). Every level of a full chain counts.
const TABLES = [
  {
    what: "the sample sky built from its PNGs",
    dir: () => f.copySample(),
    rows: { 0: ["EXTRASUNNY_LA", "sky_clear", texdb.DXT5, 2048, 1024], 20: ["UNDERWATER", "sky_stars", texdb.DXT5, 2048, 1024] },
    thumbnails: {},
  },
  {
    what: "a folder that holds only a database",
    dir: databaseOnly,
    rows: { 0: ["EXTRASUNNY_LA", "flat_red", texdb.DXT1, 64, 32], 20: ["UNDERWATER", "flat_blue", texdb.DXT5, 256, 128] },
    thumbnails: { flat_red: [255, 0, 0], flat_blue: [0, 0, 255] },
  },
];

for (const table of TABLES) {
  test(`the slot table of ${table.what}: each texture as the database stores it, and its thumbnail`, async () => {
    await f.withStudio({ dir: table.dir() }, async (studio) => {
      const page = await look.openStudio(browser, studio);
      await look.until(() => page.$$eval("#slots img", (all) => all.length === 21 && all.every((i) => i.complete && i.naturalWidth > 0)),
        "every slot's thumbnail");
      const rows = await slotTable(page);
      assert.equal(Object.keys(rows).length, 21);
      for (const [slot, [weather, name, encoding, width, height]] of Object.entries(table.rows)) {
        const levels = texdb.chain(width, height, true).length;
        assert.deepEqual(rows[slot], {
          weather, texture: name, stored: encoding === texdb.DXT1 ? "DXT1" : "DXT5",
          size: `${width}×${height}, ${levels} levels`,
          bytes: texdb.storedSize(encoding, width, height, true).toLocaleString("en-US"),
        }, `slot ${slot}`);
      }
      // Each thumbnail as it is on the screen: the texture's colour, within its border.
      for (const [name, rgb] of Object.entries(table.thumbnails)) {
        const shot = png.readPng(Buffer.from(await (await page.$(`#slots img[alt="${name}"]`)).screenshot()));
        assert.equal(otherThan(shot, [...rgb, 255], 0.2, 0.8), 0, `the thumbnail of ${name}`);
      }
      await (await page.$("#slots")).screenshot({ path: path.join(SHOTS, `slots-${table.rows[0][1]}.png`) });
      assert.deepEqual(page.said, []);
      await page.close();
    });
  });
}

test("the exported sky pack is laid out as on the phone and reads back with celestrova-texdb; a refused one says why beside the button", async () => {
  const dir = databaseOnly();
  const sky = path.join(dir, SKY);
  const manifest = path.join(sky, "skyboxes.dat");
  await f.withStudio({ dir }, async (studio) => {
    const page = await look.openStudio(browser, studio);
    // The fixed name: the sky's folder (the one holding files/) and "-sky.zip", under out/studio/.
    const zip = path.join(dir, "out/studio", `${path.basename(dir)}-sky.zip`);
    assert.equal(await exported(page), `Exported to ${zip}: players copy its texdb/ into the game's files folder.`);
    const unpacked = f.tempDir("studio-pack-");
    const phone = ["celestrova.dxt.dat", "celestrova.dxt.tmb", "celestrova.dxt.toc", "celestrova.txt", "skybox.dff",
      "skyboxes.dat"].map((n) => `texdb/celestrova/${n}`);
    assert.deepEqual(unzip(zip, unpacked), ["README.txt", ...phone]);
    for (const file of phone) {
      assert.ok(fs.readFileSync(path.join(unpacked, file)).equals(fs.readFileSync(path.join(sky, path.basename(file)))), file);
    }
    const folder = path.join(unpacked, "texdb/celestrova");
    const list = spawnSync(TEXDB, ["list", folder], { encoding: "utf8" });
    assert.equal(list.status, 0, list.stderr);
    for (const [name, encoding, w, h] of [["flat_blue", "DXT5", 256, 128], ["flat_red", "DXT1", 64, 32]]) {
      const payload = texdb.storedSize(texdb[encoding], w, h, true) - 4;
      assert.match(list.stdout, new RegExp(`^${name} +${w}x${h} +${encoding} +${texdb.chain(w, h, true).length} +${payload} `, "m"));
    }
    const check = spawnSync(TEXDB, ["check", folder], { encoding: "utf8" });
    assert.equal(check.status, 0, check.stdout + check.stderr);
    assert.match(check.stdout, /no problems in .*: 2 textures\n$/);
    fs.rmSync(zip);

    // Refused, nothing written: a manifest naming a texture the database does not hold (its 22nd
    // line), then a PNG newer than the database.
    const slot20 = async () => (await screen.visibleRows(page, "#slots")).find((r) => r[0] === "20");
    fs.writeFileSync(manifest, fs.readFileSync(manifest, "utf8").replace("20, flat_blue", "20, sky_stars"));
    await look.until(async () => /^none/.test((await slot20())[2]), "slot 20 without a texture");
    assert.equal(await exported(page),
      `Not exported: ${manifest}:22: names the texture "sky_stars", which the database does not hold`);
    fs.writeFileSync(manifest, fs.readFileSync(manifest, "utf8").replace("20, sky_stars", "20, flat_blue"));
    await look.until(async () => (await slot20())[2] === "flat_blue", "slot 20 with its texture again");
    writeFlatPng(path.join(sky, "flat_red.png"), 64, 32, [0, 255, 0, 255]);
    assert.equal(await exported(page), `Not exported: ${path.join(sky, "flat_red.png")}: newer than the database; ` +
      `build it again first (celestrova-texdb build ${sky})`);
    assert.equal(fs.existsSync(zip), false, "a refused pack writes nothing");
    await (await page.$("#slots")).evaluateHandle((e) => e.closest("details"))
      .then((panel) => panel.screenshot({ path: path.join(SHOTS, "pack-refused.png") }));
    assert.deepEqual(page.said.filter((m) => !/status of 409/.test(m)), []);
    await page.close();
  });
});
