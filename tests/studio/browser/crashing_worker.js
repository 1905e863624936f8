// A stand-in for celestrova-studio-worker that reports a crash of the module's live process
// straight after its hello and ends with 70, as the real one does, before the server has asked it
// anything; started again, it answers every request with an error. CRASHING_WORKER_DIR names a
// folder for its marker, REAL_WORKER the worker whose parts it names as its own.
"use strict";

const fs = require("node:fs");
const path = require("node:path");
const { spawnSync } = require("node:child_process");

function message(header) {
  const text = Buffer.from(JSON.stringify(header));
  const head = Buffer.alloc(12);
  head.write("CSM1", 0, "latin1");
  head.writeUInt32LE(text.length, 4);
  head.writeUInt32LE(0, 8);
  return Buffer.concat([head, text]);
}

const args = process.argv.slice(2);
if (args.includes("--locations")) {
  // Where the real worker says its parts are (the sample data, the page, the database builder).
  const real = spawnSync(process.env.REAL_WORKER, ["--locations"], { encoding: "utf8" });
  process.stdout.write(real.stdout);
  process.exit(real.status);
}
if (args.includes("--check")) {
  console.log(JSON.stringify({ findings: [], errors: 0, manifest: "", settings: "", dome: "" }));
  process.exit(0);
}
const hello = { op: "hello", pid: process.pid, frames: 43200, fps: 30, clock: [[0, 0]], columns: [], settings: [], slots: [] };
const marker = path.join(process.env.CRASHING_WORKER_DIR, "crashed");
if (!fs.existsSync(marker)) {
  fs.writeFileSync(marker, "");
  fs.writeSync(1, message(hello));
  fs.writeSync(1, message({ op: "crash", role: "live", signal: "SIGSEGV", status: null, what: "playing to frame 200" }));
  process.exit(70);
}
fs.writeSync(1, message(hello));
let pending = Buffer.alloc(0);
process.stdin.on("data", (d) => {
  pending = Buffer.concat([pending, d]);
  while (pending.length >= 12) {
    const size = 12 + pending.readUInt32LE(4) + pending.readUInt32LE(8);
    if (pending.length < size) break;
    pending = pending.subarray(size);
    fs.writeSync(1, message({ error: "a stand-in worker" }));
  }
});
process.stdin.on("end", () => process.exit(0));
