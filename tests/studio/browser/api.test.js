// celestrova-studio over HTTP, as a script or another site would reach it: the pictures, the
// refusals, the changes and what they write, and a worker that crashes or hangs.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { spawnSync } = require("node:child_process");
const net = require("node:net");
const f = require("./studio_fixture");

async function bytes(studio, route, init) {
  const r = await fetch(studio.url + route.replace(/^\//, ""), init);
  return { status: r.status, type: r.headers.get("content-type"), body: Buffer.from(await r.arrayBuffer()) };
}

// A request written byte for byte, with the Host header of our choosing or none (null).
function rawGet(port, route, host) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(port, "127.0.0.1", () => {
      socket.write(`GET ${route} HTTP/1.1\r\n${host === null ? "" : `Host: ${host}\r\n`}Connection: close\r\n\r\n`);
    });
    let text = "";
    socket.on("data", (d) => { text += d; });
    socket.on("end", () => {
      const status = Number(/^HTTP\/1\.1 (\d+)/.exec(text)[1]);
      resolve({ status, body: text.slice(text.indexOf("\r\n\r\n") + 4) });
    });
    socket.on("error", reject);
  });
}

test("the picture at 05:50 is the batch preview of 05:50, byte for byte", async () => {
  const studio = await f.startStudio();
  try {
    // (Under an emulator, the one size: each batch run there takes a while.)
    for (const size of process.env.STUDIO_EMULATOR ? ["640x360"] : ["640x360", "960x540"]) {
      const [w, h] = size.split("x");
      const r = await bytes(studio, `/picture?at=05:50&width=${w}&height=${h}`);
      assert.equal(r.status, 200);
      assert.equal(r.type, "image/png");
      const preview = fs.readFileSync(f.batchPreview(studio.dir, "05:50", size));
      assert.ok(r.body.equals(preview), `${size}: the studio's PNG differs from the batch preview`);
    }
    // Again once the scout has left its snapshots and the live process is past 05:50: the picture
    // now comes from a snapshot before it, played on to it. (A worker that keeps no snapshots,
    // under an emulator, plays from frame 0 again: the same as the first time.)
    const worker = await f.eventually(async () => {
      const w = await f.getJson(studio, "/api/worker");
      return (w.scoutDone || !w.keepsSnapshots) && w;
    }, 120000, 200);
    if (worker.keepsSnapshots) {
      assert.ok(worker.snapshots >= 90, `${worker.snapshots} snapshots of the day`);
      assert.equal((await bytes(studio, "/picture?at=12:00&width=64&height=36")).status, 200);
      const again = await bytes(studio, "/picture?at=05:50");
      assert.ok(again.body.equals(fs.readFileSync(f.batchPreview(studio.dir, "05:50", "640x360"))), "from a snapshot");
    }
    // A lossy picture of the same: a JPEG of that size.
    const jpeg = await bytes(studio, "/picture?at=05:50&format=jpeg&width=960&height=540");
    assert.equal(jpeg.status, 200);
    assert.equal(jpeg.type, "image/jpeg");
    assert.equal(jpeg.body.readUInt16BE(0), 0xffd8);
    // SOF0: height and width.
    const sof = jpeg.body.indexOf(Buffer.from([0xff, 0xc0]));
    assert.deepEqual([jpeg.body.readUInt16BE(sof + 5), jpeg.body.readUInt16BE(sof + 7)], [540, 960]);
  } finally {
    await f.stopStudio(studio);
  }
});

test("every bad parameter is a 400 with one line naming it", async () => {
  const studio = await f.startStudio();
  try {
    const cases = [
      ["/picture?at=25:00", "at:"],
      ["/picture?at=5:50", "at:"],
      ["/picture?frame=43200", "frame:"],
      ["/picture?frame=-1", "frame:"],
      ["/picture?frame=1&at=05:50", "at:"],
      ["/picture?width=8", "width:"],
      ["/picture?width=4000", "width:"],
      ["/picture?height=abc", "height:"],
      ["/picture?yaw=400", "yaw:"],
      ["/picture?pitch=nan", "pitch:"],
      ["/picture?pitch=1e3", "pitch:"],
      ["/picture?fov=5", "fov:"],
      ["/picture?format=gif", "format:"],
      ["/picture?quality=0", "quality:"],
      ["/picture?caption=yes", "caption:"],
      ["/picture?colour=red", "unknown parameter colour"],
      ["/picture?width=640&width=320", "width: given twice"],
      ["/picture?at=%zz", "bad escape"],
      ["/api/frame?frame=x", "frame:"],
      ["/api/state?x=1", "unknown parameter x"],
      ["/texture?name=../../etc/passwd", "name:"],
      ["/texture?name=.hidden", "name:"],
      ["/texture?name=", "name:"],
      ["/texture", "name:"],
    ];
    for (const [route, names] of cases) {
      const r = await bytes(studio, route);
      const text = r.body.toString();
      assert.equal(r.status, 400, `${route}: ${r.status} ${text}`);
      assert.equal(text.split("\n").filter(Boolean).length, 1, `${route}: one line, not ${JSON.stringify(text)}`);
      assert.ok(text.includes(names), `${route}: ${JSON.stringify(text)} does not name ${names}`);
    }
    // Bad bodies of the changes.
    const bodies = [
      ["/api/change", { frame: 0, event: "wind" }, "value:"],
      ["/api/change", { frame: 0, event: "wind", value: 1e9 }, "value:"],
      ["/api/change", { frame: 99999999, event: "wind", value: 1 }, "frame:"],
      ["/api/change", { frame: 0, event: "clock", value: 1 }, "event:"],
      ["/api/change", { frame: 0, event: "weather", old: 1, new: 2, interp: 2 }, "interp:"],
      ["/api/change", { frame: 0, event: "month", value: 13 }, "value:"],
      ["/api/change", { frame: 0, event: "region", value: "mars" }, "value:"],
      ["/api/change", { frame: 0, event: "wind", value: 1, extra: 2 }, "unknown field extra"],
      ["/api/settings", { section: "Skybox", key: "NoSuchKey", value: "1" }, "key:"],
      ["/api/settings", { section: "Skybox", key: "SkyboxFogType", value: "1\n[Other]" }, "value:"],
      ["/api/settings", { section: "Skybox", key: "SkyboxFogType" }, "value:"],
    ];
    for (const [route, body, names] of bodies) {
      const r = await f.postJson(studio, route, body);
      const text = await r.text();
      assert.equal(r.status, 400, `${route} ${JSON.stringify(body)}: ${r.status} ${text}`);
      assert.equal(text.split("\n").filter(Boolean).length, 1);
      assert.ok(text.includes(names), `${JSON.stringify(body)}: ${text}`);
    }
    const notJson = await fetch(studio.url + "api/change", { method: "POST", headers: { "Content-Type": "application/json" }, body: "{" });
    assert.equal(notJson.status, 400);
    assert.match(await notJson.text(), /not a JSON object/);
  } finally {
    await f.stopStudio(studio);
  }
});

test("a Host other than the studio's, another site's change, a big body and a form are refused", async () => {
  const studio = await f.startStudio();
  try {
    const port = studio.port;
    for (const host of ["evil.example:" + port, "127.0.0.1:1", "localhost", "127.0.0.1", "127.0.0.2:" + port, "", null]) {
      const r = await rawGet(port, "/", host);
      assert.equal(r.status, 403, `Host ${host}`);
      assert.ok(!/celestrova|studio/i.test(r.body), `Host ${host}: the refusal shows ${r.body}`);
    }
    for (const host of ["127.0.0.1:" + port, "localhost:" + port]) {
      const r = await rawGet(port, "/", host);
      assert.equal(r.status, 200, `Host ${host}`);
      assert.match(r.body, /Celestrova studio/);
    }
    const fromElsewhere = await fetch(studio.url + "api/restart", {
      method: "POST", headers: { "Content-Type": "application/json", Origin: "http://evil.example" }, body: "{}",
    });
    assert.equal(fromElsewhere.status, 403);
    const form = await fetch(studio.url + "api/restart", {
      method: "POST", headers: { "Content-Type": "application/x-www-form-urlencoded" }, body: "a=1",
    });
    assert.equal(form.status, 415);
    const big = await fetch(studio.url + "api/change", {
      method: "POST", headers: { "Content-Type": "application/json" }, body: "[" + "0,".repeat(600000) + "0]",
    });
    assert.equal(big.status, 413);
    // And it serves on.
    assert.equal((await bytes(studio, "/picture?frame=0&width=64&height=36")).status, 200);
  } finally {
    await f.stopStudio(studio);
  }
});

test("a texture is served by its manifest name only, from the sky folder", async () => {
  const studio = await f.startStudio();
  try {
    const r = await bytes(studio, "/texture?name=sky_clear");
    assert.equal(r.status, 200);
    assert.ok(r.body.equals(fs.readFileSync(path.join(studio.dir, "files/texdb/celestrova/sky_clear.png"))));
    const none = await bytes(studio, "/texture?name=sky_missing");
    assert.equal(none.status, 404);
    assert.match(none.body.toString(), /^name: no texture sky_missing in the sky folder\n$/);
  } finally {
    await f.stopStudio(studio);
  }
});

test("the scenario with the page's changes saves as a file celestrova-sim plays to the same picture", async () => {
  const studio = await f.startStudio();
  try {
    // 05:50 is frame 10500: from 05:00 (frame 9000) on, a rainy sky over San Fierro with wind.
    for (const change of [
      { frame: 9000, event: "weather", old: 8, new: 8, interp: 0 },
      { frame: 9000, event: "region", value: "sf" },
      { frame: 9000, event: "wind", value: 2.5 },
      { frame: 10000, event: "underwater", value: 0.25 },
    ]) {
      const r = await f.postJson(studio, "/api/change", change);
      assert.equal(r.status, 200, await r.text());
    }
    const shown = await bytes(studio, "/picture?frame=10500");
    const values = await f.getJson(studio, "/api/frame?frame=10500");
    const v = Object.fromEntries(values.values);
    assert.deepEqual([v.old, v.new, v.region, v.wind, v.underwater], ["8", "8", "2", "2.5", "0.25"]);
    assert.equal(values.caption, "05:50  RAINY_SF  San Fierro  under water");

    const saved = await f.postJson(studio, "/api/scenario/save");
    assert.equal(saved.status, 200);
    const { path: file } = await saved.json();
    assert.equal(file, path.join(studio.dir, "out/studio/day-studio.scn"));
    const text = fs.readFileSync(file, "utf8");
    assert.match(text, /^f9000 weather 8 8 0 {2}# set in the studio$/m);
    // The user's scenario is untouched.
    assert.equal(fs.readFileSync(path.join(studio.dir, "scenarios/day.scn"), "utf8"),
      fs.readFileSync(path.join(f.ASSETS, "scenarios/day.scn"), "utf8"));
    fs.copyFileSync(file, path.join(studio.dir, "scenarios/day.scn"));
    const preview = fs.readFileSync(f.batchPreview(studio.dir, "05:50", "640x360"));
    assert.ok(shown.body.equals(preview), "celestrova-sim plays the saved scenario to another picture");
  } finally {
    await f.stopStudio(studio);
  }
});

test("a setting changed restarts the module on a copy; saving writes the file, the old one kept", async () => {
  const studio = await f.startStudio();
  const file = path.join(studio.dir, "settings/Celestrova.SA");
  const before = fs.readFileSync(file, "utf8");
  try {
    const pid = (await f.getJson(studio, "/api/state")).worker.pid;
    const r = await f.postJson(studio, "/api/settings", { section: "Skybox", key: "SkyboxFogType", value: "1" });
    assert.equal(r.status, 200, await r.text());
    const state = await f.eventually(async () => {
      const s = await f.getJson(studio, "/api/state");
      return s.worker.pid !== pid && s.worker.state === "running" && s;
    });
    const fog = state.settings.find((s) => s.key === "SkyboxFogType");
    assert.deepEqual([fog.value, fog.changed], ["1", true]);
    const values = Object.fromEntries((await f.getJson(studio, "/api/frame?at=12:00")).values);
    assert.equal(values.old_fogtype, "1", "the module draws with linear fog");
    assert.equal(fs.readFileSync(file, "utf8"), before, "the user's file is written only on save");

    const saved = await f.postJson(studio, "/api/settings/save");
    assert.equal(saved.status, 200, await saved.text());
    assert.equal(fs.readFileSync(file + ".bak", "utf8"), before);
    const after = fs.readFileSync(file, "utf8");
    assert.match(after, /^SkyboxFogType = 1$/m);
    // Every other line as it was.
    assert.deepEqual(after.split("\n").filter((l) => !l.startsWith("SkyboxFogType")),
      before.split("\n").filter((l) => !l.startsWith("SkyboxFogType")));
    assert.deepEqual(fs.readdirSync(path.join(studio.dir, "settings")).sort(), ["Celestrova.SA", "Celestrova.SA.bak"]);
  } finally {
    await f.stopStudio(studio);
  }
});

test("a worker that crashes or hangs is reported and replaced; the studio serves on", async () => {
  const studio = await f.startStudio({ args: ["--worker-timeout", "2"] });
  try {
    assert.equal((await bytes(studio, "/picture?frame=100&width=64&height=36")).status, 200);
    // A change from the page, which every worker after this one must play too.
    assert.equal((await f.postJson(studio, "/api/change", { frame: 100, event: "wind", value: 2.5 })).status, 200);
    const first = (await f.getJson(studio, "/api/state")).worker.pid;
    // (A signal the sanitizers' builds leave alone: they catch SIGSEGV and SIGBUS and exit.)
    process.kill(first, "SIGABRT");
    // Found on the next request (refused with what happened) or between requests; either way a
    // new worker comes up, and the page is told.
    const lost = await bytes(studio, "/picture?frame=200&width=64&height=36");
    if (lost.status === 503) {
      assert.match(lost.body.toString(), /^the worker was killed by SIGABRT on picture frame=200 .*a new one is starting\n$/);
    } else {
      assert.equal(lost.status, 200);
    }
    const state = await f.eventually(async () => {
      const s = await f.getJson(studio, "/api/state");
      return s.worker.state === "running" && s.worker.pid !== first && s;
    });
    assert.equal(state.worker.failures[0].what, "was killed by SIGABRT");
    assert.ok(["", "picture frame=200 width=64 height=36 format=\"png\""].includes(state.worker.failures[0].request),
      state.worker.failures[0].request);
    assert.equal((await bytes(studio, "/picture?frame=200&width=64&height=36")).status, 200);
    const values = Object.fromEntries((await f.getJson(studio, "/api/frame?frame=200")).values);
    assert.equal(values.wind, "2.5", "the new worker plays the page's change");

    // A hang: no answer within the time given, found on the request.
    const second = state.worker.pid;
    process.kill(second, "SIGSTOP");
    const started = Date.now();
    const hung = await bytes(studio, "/picture?frame=300&width=64&height=36");
    assert.equal(hung.status, 503);
    assert.match(hung.body.toString(), /gave no answer within 2 s on picture frame=300/);
    assert.ok(Date.now() - started < 8000);
    const again = await f.getJson(studio, "/api/state");
    assert.notEqual(again.worker.pid, second);
    assert.equal(again.worker.failures[0].what, "gave no answer within 2 s");
    assert.throws(() => process.kill(second, 0), "the hung worker is gone");
    assert.equal((await bytes(studio, "/picture?frame=300&width=64&height=36")).status, 200);
  } finally {
    await f.stopStudio(studio);
  }
});

test("the module crashing in a game process is reported with the module's signal", async () => {
  const studio = await f.startStudio();
  try {
    assert.equal((await bytes(studio, "/picture?frame=5000&width=64&height=36")).status, 200);
    // Every game process the worker started (the one playing, the snapshots), as a module that
    // misbehaves would end them.
    const worker = (await f.getJson(studio, "/api/state")).worker.pid;
    const game = f.processTree(worker).filter((p) => p !== worker);
    assert.ok(game.length >= 1, "the worker has game processes");
    // A snapshot the worker drops between the listing and the kill is gone already: not a fault.
    let killed = 0;
    for (const p of game) {
      try {
        process.kill(p, "SIGILL");
        killed++;
      } catch (e) {
        if (e.code !== "ESRCH") throw e;
      }
    }
    assert.ok(killed >= 1, "a game process was there to kill");
    const r = await bytes(studio, "/picture?frame=6000&width=64&height=36");
    if (r.status === 503) {
      assert.match(r.body.toString(), /^the worker was killed by SIGILL in the module \(its \w+ process, .*\) on picture frame=6000/);
    } else {
      assert.equal(r.status, 200, "found between requests: a new worker answers");
    }
    const state = await f.eventually(async () => {
      const s = await f.getJson(studio, "/api/state");
      return s.worker.state === "running" && s.worker.pid !== worker && s;
    });
    assert.match(state.worker.failures[0].what, /^was killed by SIGILL in the module/);
    assert.ok(state.worker.failures[0].stderr.some((l) => /the module's \w+ process was killed by ILL/.test(l)),
      state.worker.failures[0].stderr.join("\n"));
    assert.equal((await bytes(studio, "/picture?frame=6000&width=64&height=36")).status, 200);
  } finally {
    await f.stopStudio(studio);
  }
});

test("a clock time the run never shows is a 400 from the worker; one a time skip passes is its frame", async () => {
  const dir = f.copySample();
  // An hour from 06:00 with a skip of two hours at 06:30: 07:00 falls in the skip, 12:00 never comes.
  fs.writeFileSync(path.join(dir, "scenarios/day.scn"), "0:00 clock 06:00\n0:30 skip 120\n1:00 end\n");
  const studio = await f.startStudio({ dir });
  try {
    const never = await bytes(studio, "/picture?at=12:00");
    assert.equal(never.status, 400);
    assert.equal(never.body.toString(), "at: the clock never shows 12:00 in this run\n");
    // As celestrova-sim takes its preview of 07:00: at the frame of the skip, 30 game minutes in.
    const skipped = await f.getJson(studio, "/api/frame?at=07:00");
    assert.equal(skipped.frame, 30 * 30);
    assert.equal(skipped.clock, "08:30:00");
  } finally {
    await f.stopStudio(studio);
  }
});

test("options: bad input is one line and status 2; --port and the first line", async () => {
  const bad = [
    [["--files", "/nonexistent"], "cannot read the files folder /nonexistent"],
    [["--scenario", "/nonexistent.scn"], "cannot read the scenario file /nonexistent.scn"],
    [["--port", "70000"], "--port"],
    [["--calendar-time", "noon"], "--calendar-time"],
  ];
  for (const [args, message] of bad) {
    const r = spawnSync(process.env.STUDIO_SERVER, args, { encoding: "utf8", timeout: 30000 });
    assert.equal(r.status, 2, `${args}: ${r.stderr}`);
    assert.equal(r.stderr.trim().split("\n").length, 1, r.stderr);
    assert.ok(r.stderr.includes(message), r.stderr);
  }
  const dir = f.copySample();
  fs.writeFileSync(path.join(dir, "scenarios/day.scn"), "0:00 wheather 1 1\n");
  const r = spawnSync(process.env.STUDIO_SERVER, ["--files", path.join(dir, "files"), "--settings", path.join(dir, "settings"),
    "--scenario", path.join(dir, "scenarios/day.scn")], { encoding: "utf8", timeout: 60000 });
  assert.equal(r.status, 2, r.stderr);
  assert.match(r.stderr, /day\.scn:1: unknown event "wheather"/);
});
