// celestrova-studio over HTTP, as a script or another site would reach it: the pictures, the
// refusals, the changes and what they write, and a worker that crashes or hangs.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { spawnSync } = require("node:child_process");
const f = require("./studio_fixture");
const png = require("./png");

const bytes = f.getBytes;

// A request written byte for byte, with the Host header of our choosing or none (null).
async function rawGet(port, route, host) {
  const c = await f.RawConnection.open(port);
  await c.write(`GET ${route} HTTP/1.1\r\n${host === null ? "" : `Host: ${host}\r\n`}Connection: close\r\n\r\n`);
  const answer = await c.answer();
  c.destroy();
  return { status: answer.status, body: answer.body.toString() };
}

// Whether this run's worker keeps snapshots: all but one under qemu's user mode, which has no
// child subreaper to hand them to (the suite that runs it there says so).
const KEEPS_SNAPSHOTS = process.env.STUDIO_WORKER_SNAPSHOTS !== "0";

test("the picture at 05:50 is the batch preview of 05:50, byte for byte", async () => {
  await f.withStudio(async (studio) => {
    // (Under an emulator, the one size: each batch run there takes a while.)
    for (const size of process.env.STUDIO_EMULATOR ? ["640x360"] : ["640x360", "960x540"]) {
      const [w, h] = size.split("x");
      const r = await bytes(studio, `/picture?at=05:50&width=${w}&height=${h}`);
      assert.equal(r.status, 200);
      assert.equal(r.type, "image/png");
      const preview = fs.readFileSync(await f.batchPreview(studio.dir, "05:50", size));
      assert.ok(r.body.equals(preview), `${size}: the studio's PNG differs from the batch preview`);
    }
    // Again once the scout has left its snapshots and the live process is past 05:50: the picture
    // now comes from a snapshot before it, played on to it. A worker that keeps no snapshots
    // plays from frame 0 again: the same picture either way.
    if (KEEPS_SNAPSHOTS) {
      const worker = await f.eventually(async () => {
        const w = await f.getJson(studio, "/api/worker");
        return w.scoutDone && w;
      }, 300000, 200);
      assert.equal(worker.keepsSnapshots, true);
      assert.ok(worker.snapshots >= 90, `${worker.snapshots} snapshots of the day`);
    } else {
      const worker = await f.getJson(studio, "/api/worker");
      assert.deepEqual([worker.keepsSnapshots, worker.snapshots], [false, 0]);
    }
    assert.equal((await bytes(studio, "/picture?at=12:00&width=64&height=36")).status, 200);
    const again = await bytes(studio, "/picture?at=05:50");
    assert.ok(again.body.equals(fs.readFileSync(await f.batchPreview(studio.dir, "05:50", "640x360"))),
      KEEPS_SNAPSHOTS ? "from a snapshot" : "played from frame 0 again");
    // A lossy picture of the same: a JPEG of that size.
    const jpeg = await bytes(studio, "/picture?at=05:50&format=jpeg&width=960&height=540");
    assert.equal(jpeg.status, 200);
    assert.equal(jpeg.type, "image/jpeg");
    assert.equal(jpeg.body.readUInt16BE(0), 0xffd8);
    // SOF0: height and width.
    const sof = jpeg.body.indexOf(Buffer.from([0xff, 0xc0]));
    assert.deepEqual([jpeg.body.readUInt16BE(sof + 5), jpeg.body.readUInt16BE(sof + 7)], [540, 960]);
  });
});

test("every bad parameter is a 400 with one line naming it", async () => {
  await f.withStudio(async (studio) => {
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
  });
});

test("a Host other than the studio's, another site's change, a big body and a form are refused", async () => {
  await f.withStudio(async (studio) => {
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
    assert.equal(await form.text(), "a change is sent as application/json\n");
    // (After the form, on the connection the form came on, where this Node.js's fetch reuses it.)
    const big = await fetch(studio.url + "api/change", {
      method: "POST", headers: { "Content-Type": "application/json" }, body: "[" + "0,".repeat(600000) + "0]",
    });
    assert.equal(big.status, 413);
    assert.equal(await big.text(), "the body is over 1 MiB\n");
    // And it serves on.
    assert.equal((await bytes(studio, "/picture?frame=0&width=64&height=36")).status, 200);
  });
});

test("a refused or oversized request gets the same answer on a fresh connection and on one used before", async () => {
  await f.withStudio(async (studio) => {
    const host = `Host: 127.0.0.1:${studio.port}\r\n`;
    const json = "Content-Type: application/json\r\n";
    const chunks = ("10000\r\n" + " ".repeat(0x10000) + "\r\n").repeat(20) + "0\r\n\r\n";
    // Each request as its head and its body, written apart as Node.js 18's fetch writes them; the
    // answer, and whether the connection is left open for the next request.
    const cases = [
      { name: "another Host", head: "GET / HTTP/1.1\r\nHost: evil.example\r\n\r\n", body: "",
        status: 403, text: "forbidden\n", open: true },
      { name: "another site's change",
        head: `POST /api/restart HTTP/1.1\r\n${host}${json}Origin: http://evil.example\r\nContent-Length: 2\r\n\r\n`,
        body: "{}", status: 403, text: "forbidden\n", open: true },
      { name: "a form",
        head: `POST /api/restart HTTP/1.1\r\n${host}Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 3\r\n\r\n`,
        body: "a=1", status: 415, text: "a change is sent as application/json\n", open: true },
      { name: "a bad parameter", head: `GET /picture?width=8 HTTP/1.1\r\n${host}\r\n`, body: "",
        status: 400, text: /^width: [^\n]*\n$/, open: true },
      { name: "a body that is no JSON", head: `POST /api/change HTTP/1.1\r\n${host}${json}Content-Length: 1\r\n\r\n`,
        body: "{", status: 400, text: /^[^\n]*not a JSON object[^\n]*\n$/, open: true },
      { name: "a sized body over 1 MiB",
        head: `POST /api/change HTTP/1.1\r\n${host}${json}Content-Length: 1200001\r\n\r\n`,
        body: "[" + "0,".repeat(600000) + "0]", status: 413, text: "the body is over 1 MiB\n", open: false },
      { name: "a chunked body over 1 MiB",
        head: `POST /api/change HTTP/1.1\r\n${host}${json}Transfer-Encoding: chunked\r\n\r\n`,
        body: chunks, status: 413, text: "the body is over 1 MiB\n", open: false },
      { name: "a head over 16 KiB", head: `GET / HTTP/1.1\r\n${host}X-Long: ${"x".repeat(20000)}\r\n\r\n`, body: "",
        status: 431, text: "the request's head is over 16 KiB\n", open: false },
      { name: "a framing another reader could take otherwise",
        head: `POST /api/change HTTP/1.1\r\n${host}${json}Content-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\n`,
        body: "0\r\n\r\n", status: 400, text: "Content-Length and Transfer-Encoding together\n", open: false },
    ];
    const next = `GET /studio.css HTTP/1.1\r\n${host}\r\n`;
    for (const c of cases) {
      for (const used of [false, true]) {
        const what = `${c.name} on a ${used ? "used" : "fresh"} connection`;
        const conn = await f.RawConnection.open(studio.port);
        try {
          if (used) {
            await conn.write(next);
            assert.equal((await conn.answer()).status, 200, what);
          }
          await conn.write(c.head);
          if (c.body) {
            await new Promise((r) => setTimeout(r, 20));
            await conn.write(c.body);  // fails where the studio stops reading: it has answered
          }
          const answer = await conn.answer();
          assert.ok(answer, `${what}: no answer`);
          assert.equal(answer.status, c.status, `${what}: ${answer.status} ${answer.body}`);
          if (typeof c.text === "string") assert.equal(answer.body.toString(), c.text, what);
          else assert.match(answer.body.toString(), c.text, what);
          if (c.open) {
            await conn.write(next);
            const after = await conn.answer();
            assert.equal(after && after.status, 200, `${what}: the request after it`);
            assert.match(after.headers["content-type"], /^text\/css/, what);
          } else {
            assert.equal(answer.headers.connection, "close", what);
            await conn.closed();
          }
        } finally {
          conn.destroy();
        }
      }
    }

    // A change sent in chunks, or after the studio said to go on, is taken as one sent whole.
    const change = JSON.stringify({ frame: 100, event: "wind", value: 2 });
    const inChunks = await f.RawConnection.open(studio.port);
    await inChunks.write(`POST /api/change HTTP/1.1\r\n${host}${json}Transfer-Encoding: chunked\r\n\r\n`);
    for (const part of [change.slice(0, 5), change.slice(5, 20), change.slice(20)]) {
      await inChunks.write(`${part.length.toString(16)}\r\n${part}\r\n`);
    }
    await inChunks.write("0\r\n\r\n");
    const taken = await inChunks.answer();
    assert.equal(taken.status, 200, taken.body.toString());
    assert.deepEqual(JSON.parse(taken.body), { ok: true, line: "f100 wind 2" });
    inChunks.destroy();
    const waiting = await f.RawConnection.open(studio.port);
    await waiting.write(`POST /api/change HTTP/1.1\r\n${host}${json}Expect: 100-continue\r\nContent-Length: ${change.length}\r\n\r\n`);
    assert.equal((await waiting.answer()).status, 100);
    await waiting.write(change);
    const later = await waiting.answer();
    assert.equal(later.status, 200, later.body.toString());
    waiting.destroy();
  });
});

test("a texture's thumbnail is served by its manifest name only, from the database the worker plays", async () => {
  await f.withStudio(async (studio) => {
    // A 2048x1024 texture fitted into 128x64.
    const r = await bytes(studio, "/texture?name=sky_clear");
    assert.equal(r.status, 200);
    assert.equal(r.type, "image/png");
    const thumbnail = png.readPng(r.body);
    assert.deepEqual([thumbnail.width, thumbnail.height], [128, 64]);
    const none = await bytes(studio, "/texture?name=sky_missing");
    assert.equal(none.status, 404);
    assert.match(none.body.toString(), /^name: no texture sky_missing in the sky's database\n$/);
  });
});

test("the scenario with the page's changes saves as a file celestrova-sim plays to the same picture", async () => {
  await f.withStudio(async (studio) => {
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
    const preview = fs.readFileSync(await f.batchPreview(studio.dir, "05:50", "640x360"));
    assert.ok(shown.body.equals(preview), "celestrova-sim plays the saved scenario to another picture");
  });
});

test("a setting changed restarts the module on a copy; saving writes the file, the old one kept", async () => {
  await f.withStudio(async (studio) => {
    const file = path.join(studio.dir, "settings/Celestrova.SA");
    const before = fs.readFileSync(file, "utf8");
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
  });
});

// Whether a process has ended and been reaped (a zombie has ended but is still there).
function gone(pid) {
  try {
    process.kill(pid, 0);
    return false;
  } catch (e) {
    if (e.code !== "ESRCH") throw e;
    return true;
  }
}

// The processes a worker started that are running (not ended and waiting to be reaped).
function gameProcesses(worker) {
  return f.processTree(worker).filter((p) => {
    if (p === worker) return false;
    try {
      return !/^\d+ \(.*\) Z/.test(fs.readFileSync(`/proc/${p}/stat`, "utf8"));
    } catch (e) {
      return false;
    }
  });
}

test("a worker that crashes or hangs is reported and replaced; the studio serves on", async () => {
  await f.withStudio({ args: ["--worker-timeout", "2"] }, async (studio) => {
    assert.equal((await bytes(studio, "/picture?frame=100&width=64&height=36")).status, 200);
    // A change from the page, which every worker after this one must play too.
    assert.equal((await f.postJson(studio, "/api/change", { frame: 100, event: "wind", value: 2.5 })).status, 200);
    const first = (await f.getJson(studio, "/api/state")).worker.pid;
    // A crash between requests: the studio finds it by itself, reaps it and starts another; the
    // page is told. (A signal the sanitizers' builds leave alone: they catch SIGSEGV and SIGBUS
    // and exit.)
    process.kill(first, "SIGABRT");
    const state = await f.eventually(async () => {
      const s = await f.getJson(studio, "/api/state");
      return s.worker.state === "running" && s.worker.pid !== first && s;
    });
    assert.deepEqual([state.worker.failures[0].what, state.worker.failures[0].request], ["was killed by SIGABRT", ""]);
    await f.eventually(() => gone(first));
    assert.equal((await bytes(studio, "/picture?frame=200&width=64&height=36")).status, 200);
    const values = Object.fromEntries((await f.getJson(studio, "/api/frame?frame=200")).values);
    assert.equal(values.wind, "2.5", "the new worker plays the page's change");

    // A hang, found on the request: no answer within the time given; the request is refused
    // with what happened, the hung worker ended and another started.
    const second = state.worker.pid;
    process.kill(second, "SIGSTOP");
    const hung = await bytes(studio, "/picture?frame=300&width=64&height=36");
    assert.equal(hung.status, 503);
    assert.match(hung.body.toString(),
      /^the worker gave no answer within 2 s on picture frame=300 width=64 height=36 format="png"; a new one is starting\n$/);
    const again = await f.getJson(studio, "/api/state");
    assert.notEqual(again.worker.pid, second);
    assert.deepEqual([again.worker.failures[0].what, again.worker.failures[0].request],
      ["gave no answer within 2 s", 'picture frame=300 width=64 height=36 format="png"']);
    await f.eventually(() => gone(second));
    assert.equal((await bytes(studio, "/picture?frame=300&width=64&height=36")).status, 200);
  });
});

test("the module crashing in a game process is reported with the module's signal", async () => {
  await f.withStudio(async (studio) => {
    assert.equal((await bytes(studio, "/picture?frame=5000&width=64&height=36")).status, 200);
    // Once the scout has played the day and ended, the worker's processes stay as they are until
    // it is asked something: the one playing and the snapshots, as many as it says it has. One of
    // them is killed as a module that misbehaves would end it; the worker ends the others.
    const worker = (await f.getJson(studio, "/api/state")).worker.pid;
    const game = await f.eventually(async () => {
      const w = await f.getJson(studio, "/api/worker");
      const running = gameProcesses(worker);
      return (w.scoutDone || !KEEPS_SNAPSHOTS) && running.length === w.snapshots + (w.live === null ? 0 : 1) && running;
    }, 300000, 200);
    assert.ok(game.length >= (KEEPS_SNAPSHOTS ? 90 : 1), `the worker has ${game.length} game processes`);
    process.kill(game[0], "SIGILL");
    const state = await f.eventually(async () => {
      const s = await f.getJson(studio, "/api/state");
      return s.worker.state === "running" && s.worker.pid !== worker && s;
    });
    const failure = state.worker.failures[0];
    assert.match(failure.what, /^was killed by SIGILL in the module \(its \w+ process, [^)]*\)$/);
    assert.equal(failure.request, "");
    assert.ok(failure.stderr.some((l) => /the module's \w+ process was killed by ILL/.test(l)), failure.stderr.join("\n"));
    await f.eventually(() => gone(worker) && game.every(gone));
    assert.equal((await bytes(studio, "/picture?frame=6000&width=64&height=36")).status, 200);
  });
});

test("a clock time the run never shows is a 400 from the worker; one a time skip passes is its frame", async () => {
  const dir = f.copySample();
  // An hour from 06:00 with a skip of two hours at 06:30: 07:00 falls in the skip, 12:00 never comes.
  fs.writeFileSync(path.join(dir, "scenarios/day.scn"), "0:00 clock 06:00\n0:30 skip 120\n1:00 end\n");
  await f.withStudio({ dir }, async (studio) => {
    const never = await bytes(studio, "/picture?at=12:00");
    assert.equal(never.status, 400);
    assert.equal(never.body.toString(), "at: the clock never shows 12:00 in this run\n");
    // As celestrova-sim takes its preview of 07:00: at the frame of the skip, 30 game minutes in.
    const skipped = await f.getJson(studio, "/api/frame?at=07:00");
    assert.equal(skipped.frame, 30 * 30);
    assert.equal(skipped.clock, "08:30:00");
  });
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
