// The studio installed like the simulator: cmake --install into a prefix, the prefix moved, and
// the studio started from it with no option serves the sample sky and its page from the prefix
// alone; its picture at 05:50 is the installed simulator's preview of 05:50.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const readline = require("node:readline");
const { spawn, spawnSync } = require("node:child_process");
const f = require("./studio_fixture");

test("a moved prefix serves the sample sky and the page", async () => {
  const dir = f.tempDir("studio-install-");
  const install = spawnSync(process.env.STUDIO_CMAKE, ["--install", process.env.STUDIO_BUILD_DIR, "--prefix", path.join(dir, "first")],
    { encoding: "utf8" });
  assert.equal(install.status, 0, install.stdout + install.stderr);
  fs.renameSync(path.join(dir, "first"), path.join(dir, "moved"));
  const prefix = path.join(dir, "moved");
  for (const file of ["bin/celestrova-studio", "bin/celestrova-studio-worker", "share/celestrova/studio/index.html",
    "share/celestrova/studio/studio.js", "share/celestrova/studio/studio.css"])
    assert.ok(fs.existsSync(path.join(prefix, file)), `${file} is not installed`);

  const work = path.join(dir, "work");
  fs.mkdirSync(work);
  const proc = spawn(path.join(prefix, "bin/celestrova-studio"), ["--calendar-time", f.CALENDAR_TIME], { cwd: work, stdio: ["ignore", "pipe", "pipe"] });
  let stderr = "";
  proc.stderr.on("data", (d) => { stderr += d; });
  try {
    const first = await new Promise((resolve, reject) => {
      readline.createInterface({ input: proc.stdout }).once("line", resolve);
      proc.once("exit", (code) => reject(new Error(`exited with ${code}: ${stderr}`)));
    });
    const m = /^celestrova-studio: http:\/\/127\.0\.0\.1:(\d+)\/$/.exec(first);
    assert.ok(m, first);
    const url = `http://127.0.0.1:${m[1]}/`;
    const state = await (await fetch(url + "api/state")).json();
    assert.equal(state.files.sky, path.join(prefix, "share/celestrova/files/texdb/celestrova"));
    assert.equal(state.files.scenario, path.join(prefix, "share/celestrova/scenarios/day.scn"));
    for (const p of Object.values(state.files)) {
      assert.ok(!p.includes(process.env.STUDIO_BUILD_DIR) && !p.includes(f.ASSETS), `${p} is not the prefix's`);
    }
    const page = await fetch(url);
    assert.equal(await page.text(), fs.readFileSync(path.join(prefix, "share/celestrova/studio/index.html"), "utf8"));
    const picture = Buffer.from(await (await fetch(url + "picture?at=05:50")).arrayBuffer());
    const out = path.join(work, "batch");
    const sim = spawnSync(path.join(prefix, "bin/celestrova-sim"), ["--calendar-time", f.CALENDAR_TIME, "--frames", "10501",
      "--preview-times", "05:50", "--no-timelapse", "--out", out], { encoding: "utf8" });
    assert.equal(sim.status, 0, sim.stderr);
    assert.ok(picture.equals(fs.readFileSync(path.join(out, "preview-0550.png"))));
    const worker = state.worker.pid;
    const exe = fs.readlinkSync(`/proc/${worker}/exe`);
    assert.equal(exe, path.join(prefix, "bin/celestrova-studio-worker"));
  } finally {
    proc.kill("SIGTERM");
    await new Promise((r) => proc.once("exit", r));
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
