// A worker that reports a crash and ends before the server asks it again: the server reads what it
// wrote before it says how it ended.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const path = require("node:path");
const f = require("./studio_fixture");

test("a worker's crash report is read when it ended before the next request", async () => {
  const marks = f.tempDir("studio-crashing-");
  const worker = `${process.execPath} ${path.join(__dirname, "crashing_worker.js")}`;
  const studio = await f.startStudio({ env: { CELESTROVA_STUDIO_WORKER: worker, CRASHING_WORKER_DIR: marks } });
  try {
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
  } finally {
    await f.stopStudio(studio);
  }
});
