// The studio under load: 32 clients for 20 seconds of mixed requests (pictures lossy and
// lossless at any frame and view, frame values, state, textures, changes, bad parameters), all
// to this machine. Every answer is a 200, a 400 or a 503 (the worker busy); the studio neither
// crashes nor grows: its memory, sampled as it runs, stays bounded.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const f = require("./studio_fixture");

const CLIENTS = 32;
const SECONDS = 20;
const MEMORY_LIMIT_KB = 1024 * 1024;  // the server and every process of its worker together

// A deterministic stream of requests per client.
function requests(client, frames) {
  let seed = client * 7919 + 1;
  const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
  return () => {
    const r = next();
    const frame = Math.floor(next() * frames);
    const yaw = (next() * 360 - 180).toFixed(1);
    if (r < 0.30) return { route: `picture?frame=${frame}&yaw=${yaw}&format=jpeg&width=640&height=360` };
    if (r < 0.40) return { route: `picture?frame=${frame}&width=320&height=180` };
    if (r < 0.55) return { route: `api/frame?frame=${frame}` };
    if (r < 0.65) return { route: "api/state" };
    if (r < 0.72) return { route: "texture?name=sky_cloudy" };
    if (r < 0.80) return { route: `picture?frame=${frame}&width=9999` };  // a 400
    if (r < 0.86) return { route: "texture?name=../../x" };                // a 400
    if (r < 0.93) return { route: "api/change", body: { frame, event: "wind", value: Number((next() * 3).toFixed(2)) } };
    return { route: "api/change", body: { frame, event: "month", value: 13 } };  // a 400
  };
}

test("32 clients for 20 s: every answer 200, 400 or 503; no crash; memory bounded", { timeout: 120000 }, async () => {
  const studio = await f.startStudio();
  try {
    const state = await f.getJson(studio, "/api/state");
    const frames = state.run.frames;
    const worker = state.worker.pid;
    const counts = {};
    const samples = [];
    const sampler = setInterval(() => samples.push(f.memoryKb(f.processTree(studio.proc.pid))), 500);
    const until = Date.now() + SECONDS * 1000;
    let total = 0;
    const client = async (n) => {
      const stream = requests(n, frames);
      while (Date.now() < until) {
        const q = stream();
        const init = q.body ? { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(q.body) } : {};
        let status;
        try {
          const r = await fetch(studio.url + q.route, init);
          await r.arrayBuffer();
          status = r.status;
        } catch (e) {
          status = `error: ${e.message}`;
        }
        counts[status] = (counts[status] || 0) + 1;
        total++;
      }
    };
    await Promise.all(Array.from({ length: CLIENTS }, (_, n) => client(n)));
    clearInterval(sampler);
    const statuses = Object.keys(counts).sort();
    console.log(`# ${total} requests in ${SECONDS} s by ${CLIENTS} clients: ${JSON.stringify(counts)}; ` +
      `memory ${Math.min(...samples)} to ${Math.max(...samples)} kB over ${samples.length} samples`);
    for (const s of statuses) assert.ok(["200", "400", "503"].includes(s), `an answer ${s} (${counts[s]} of them)`);
    assert.ok(counts["200"] > CLIENTS, "most requests are answered");
    assert.ok(counts["400"] > 0, "the bad ones are refused");
    assert.equal(studio.exited, null, "the server runs on");
    const after = await f.getJson(studio, "/api/state");
    assert.equal(after.worker.state, "running");
    assert.equal(after.worker.pid, worker, "the worker ran through it all");
    assert.deepEqual(after.worker.failures, []);
    assert.ok(Math.max(...samples) < MEMORY_LIMIT_KB, `memory up to ${Math.max(...samples)} kB`);
    // No growth from the first half to the second beyond a margin: nothing piles up per request.
    const half = Math.floor(samples.length / 2);
    const first = Math.max(...samples.slice(0, half)), second = Math.max(...samples.slice(half));
    assert.ok(second < first * 1.5 + 32 * 1024, `memory grew from ${first} kB to ${second} kB`);
  } finally {
    await f.stopStudio(studio);
  }
});
