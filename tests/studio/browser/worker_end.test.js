// How the worker and the studio end: a worker that reports a crash and ends before the server asks
// it again (the server reads what it wrote before it says how it ended), and the studio stopped
// while its check runs (nothing of it is left), and a studio whose temporary folder lies deeper
// than a socket's name may be long.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { execFileSync } = require("node:child_process");
const f = require("./studio_fixture");

test("a worker's crash report is read when it ended before the next request", async () => {
  const marks = f.tempDir("studio-crashing-");
  const worker = `${process.execPath} ${path.join(__dirname, "crashing_worker.js")}`;
  // The real worker lies one folder up from the server, in the build tree.
  const real = path.join(path.dirname(process.env.STUDIO_SERVER), "..", "celestrova-studio-worker");
  const env = { CELESTROVA_STUDIO_WORKER: worker, CRASHING_WORKER_DIR: marks, REAL_WORKER: real };
  await f.withStudio({ env }, async (studio) => {
    // Asked at once: the worker is gone by now, its report waiting in the pipe.
    const r = await fetch(studio.url + "api/worker");
    const said = await r.text();
    if (r.status === 503)
      assert.match(said, /^the worker was killed by SIGSEGV in the module \(its live process, playing to frame 200\) on status; a new one is starting\n$/);
    const state = await f.eventually(async () => {
      const s = await f.getJson(studio, "/api/state");
      return s.worker.failures.length > 0 && s.worker.state === "running" && s;
    });
    assert.equal(state.worker.failures[0].what, "was killed by SIGSEGV in the module (its live process, playing to frame 200)");
  });
});

test("SIGTERM while the check runs ends the studio with its worker and its check", async () => {
  // (withStudio holds the studio to its exit status 0 and to an empty TMPDIR afterwards.)
  await f.withStudio(async (studio) => {
    // The check starts with the studio and takes a while; the worker's scout is playing the day.
    const ended = new Promise((resolve) => studio.proc.once("exit", (code, signal) => resolve({ code, signal })));
    studio.proc.kill("SIGTERM");
    assert.deepEqual(await ended, { code: 0, signal: null }, studio.stderr);
    // Every program of the studio's names the sky folder it was started on.
    const left = execFileSync("ps", ["-e", "-o", "pid=,args="], { encoding: "utf8" }).split("\n")
      .filter((l) => l.includes(studio.dir));
    assert.deepEqual(left, [], "no process of the studio's is left");
  });
});

test("a studio whose temporary folder lies deep serves its pictures and leaves nothing there", async () => {
  // Deeper than a Unix socket's name may be long (107 bytes), as the worker's own folders are
  // made inside it.
  const top = f.tempDir("studio-deep-");
  const deep = path.join(top, "a-temporary-folder-as-deep-as-some-systems-make-them".repeat(2));
  fs.mkdirSync(deep);
  assert.ok(deep.length > 107, deep);
  try {
    await f.withStudio({ env: { TMPDIR: deep } }, async (studio) => {
      const r = await f.getBytes(studio, "/picture?at=05:50&width=64&height=36");
      assert.equal(r.status, 200, r.body.toString());
      assert.equal(r.type, "image/png");
      assert.equal((await f.getJson(studio, "/api/state")).worker.state, "running");
    });
    assert.deepEqual(fs.readdirSync(deep), [], "the studio's temporary files, left after it stopped");
  } finally {
    fs.rmSync(top, { recursive: true, force: true });
  }
});
