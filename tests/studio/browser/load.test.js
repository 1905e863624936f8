// The studio under load, all of it from this machine: 32 clients for 20 seconds of mixed requests,
// each answer matched to its request; then slow clients (half a request and waiting, a byte a
// second), idle connections, more connections than it takes, and a chunked body without end.
// The studio answers what it should, closes what it should, and neither crashes nor grows: its
// threads and memory, sampled as it runs, stay bounded.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const net = require("node:net");
const f = require("./studio_fixture");

const CLIENTS = 32;
const SECONDS = 20;
const MEMORY_LIMIT_KB = 1024 * 1024;  // the server and every process of its worker together
const CONNECTIONS = 1024;             // the studio's limit on connections open at once

// A deterministic stream of requests per client, each with what it must get: a good one a 200 (or
// a 503, the worker busy), a bad one a 400 whose one line names what is wrong.
function requests(client, frames) {
  let seed = client * 7919 + 1;
  const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
  return () => {
    const r = next();
    const frame = Math.floor(next() * frames);
    const yaw = (next() * 360 - 180).toFixed(1);
    if (r < 0.30) return { route: `picture?frame=${frame}&yaw=${yaw}&format=jpeg&width=640&height=360`, type: "image/jpeg" };
    if (r < 0.40) return { route: `picture?frame=${frame}&width=320&height=180`, type: "image/png" };
    if (r < 0.55) return { route: `api/frame?frame=${frame}`, type: "application/json" };
    if (r < 0.65) return { route: "api/state", type: "application/json" };
    if (r < 0.72) return { route: "texture?name=sky_cloudy", type: "image/png" };
    if (r < 0.80) return { route: `picture?frame=${frame}&width=9999`, bad: "width:" };
    if (r < 0.86) return { route: "texture?name=../../x", bad: "name:" };
    if (r < 0.93) {
      return { route: "api/change", body: { frame, event: "wind", value: Number((next() * 3).toFixed(2)) },
        type: "application/json" };
    }
    return { route: "api/change", body: { frame, event: "month", value: 13 }, bad: "value:" };
  };
}

// What is wrong with an answer to a request, or null.
function mismatch(q, status, type, text) {
  if (q.bad) {
    const lines = text.split("\n").filter(Boolean);
    if (status !== 400 || lines.length !== 1 || !lines[0].startsWith(q.bad)) return `${status} ${JSON.stringify(text)}`;
    return null;
  }
  if (status === 503) return null;
  if (status !== 200 || !String(type).startsWith(q.type)) return `${status} ${type} ${JSON.stringify(text.slice(0, 100))}`;
  return null;
}

// The server's own threads and the most memory it has held so far (its peak resident set, kB),
// its worker left out.
function serverNow(studio) {
  const status = fs.readFileSync(`/proc/${studio.proc.pid}/status`, "utf8");
  return { threads: Number(/^Threads:\s+(\d+)/m.exec(status)[1]), kb: Number(/^VmHWM:\s+(\d+) kB/m.exec(status)[1]) };
}

// Samples the server every 200 ms until stopped: the most threads it had, and its peak memory.
function sampler(studio) {
  const most = serverNow(studio);
  const timer = setInterval(() => { most.threads = Math.max(most.threads, serverNow(studio).threads); }, 200);
  return { stop: () => { clearInterval(timer); return { threads: most.threads, kb: serverNow(studio).kb }; } };
}

test("32 clients for 20 s: every answer the one its request must get; no crash; memory bounded", { timeout: 120000 }, async () => {
  await f.withStudio(async (studio) => {
    const state = await f.getJson(studio, "/api/state");
    const frames = state.run.frames;
    const worker = state.worker.pid;
    const counts = {};
    const wrong = [];
    const samples = [];
    const memory = setInterval(() => samples.push(f.memoryKb(f.processTree(studio.proc.pid))), 500);
    const until = Date.now() + SECONDS * 1000;
    let total = 0;
    const client = async (n) => {
      const stream = requests(n, frames);
      while (Date.now() < until) {
        const q = stream();
        const init = q.body ? { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(q.body) } : {};
        let status, type = "", text = "";
        try {
          const r = await fetch(studio.url + q.route, init);
          const body = Buffer.from(await r.arrayBuffer());
          status = r.status;
          type = r.headers.get("content-type");
          if (!type || !type.startsWith("image/")) text = body.toString();
        } catch (e) {
          status = `error: ${e.message}`;
        }
        const why = mismatch(q, status, type, text);
        if (why && wrong.length < 10) wrong.push(`${q.route} ${q.body ? JSON.stringify(q.body) : ""}: ${why}`);
        const kind = `${q.bad ? "bad" : "good"} ${status}`;
        counts[kind] = (counts[kind] || 0) + 1;
        total++;
      }
    };
    await Promise.all(Array.from({ length: CLIENTS }, (_, n) => client(n)));
    clearInterval(memory);
    console.log(`# ${total} requests in ${SECONDS} s by ${CLIENTS} clients: ${JSON.stringify(counts)}; ` +
      `memory ${Math.min(...samples)} to ${Math.max(...samples)} kB over ${samples.length} samples`);
    assert.deepEqual(wrong, [], "answers another than their request must get");
    assert.ok(counts["good 200"] > CLIENTS, "most good requests are answered");
    assert.ok(counts["bad 400"] > 0, "bad requests were made");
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
  });
});

// `count` connections to the studio, each `start(socket)`ed once open; what became of each: the
// bytes it got and whether the studio closed it.
async function connections(port, count, start) {
  const all = [];
  for (let i = 0; i < count; i += 50) {
    await Promise.all(Array.from({ length: Math.min(50, count - i) }, () => new Promise((resolve, reject) => {
      const c = { socket: null, got: "", closed: false };
      c.socket = net.connect(port, "127.0.0.1", () => { start(c.socket); resolve(); });
      c.socket.on("data", (d) => { c.got += d; });
      c.socket.on("error", () => {});
      c.socket.on("close", () => { c.closed = true; });
      c.socket.once("error", reject);
      all.push(c);
    })));
  }
  return all;
}

test("500 half requests and 500 sent a byte a second hold no thread: a normal request is answered while they wait; each gets a 408", { timeout: 120000 }, async () => {
  await f.withStudio(async (studio) => {
    await f.getJson(studio, "/api/state");
    const host = `Host: 127.0.0.1:${studio.port}\r\n`;
    const quiet = serverNow(studio);
    const watch = sampler(studio);
    const half = await connections(studio.port, 500, (s) => s.write(`GET /api/state HTTP/1.1\r\n${host}`));
    const slowly = `GET /api/state HTTP/1.1\r\n${host}X-Slow: ${"x".repeat(64)}`;
    const drip = await connections(studio.port, 500, (s) => s.write(slowly[0]));
    let sent = 1;
    const dripping = setInterval(() => {
      for (const c of drip) if (!c.closed) c.socket.write(slowly[sent % slowly.length]);
      sent++;
    }, 1000);
    try {
      const slow = [...half, ...drip];
      // A normal request on a connection of its own, and a picture, while all of them wait.
      const state = await f.getBytes(studio, "/api/state");
      const picture = await f.getBytes(studio, "/picture?frame=300&format=jpeg&width=640&height=360");
      const stillHeld = slow.filter((c) => !c.closed).length;
      assert.equal(state.status, 200);
      assert.equal(picture.status, 200);
      assert.equal(picture.type, "image/jpeg");
      assert.equal(stillHeld, 1000, "answered while every slow connection was still waiting");
      // Each slow one is closed by the studio, its request never whole, with the one line why.
      await f.eventually(() => slow.every((c) => c.closed), 60000, 200);
      const most = watch.stop();
      const answers = {};
      for (const c of slow) {
        const first = c.got.split("\r\n")[0] + " " + c.got.slice(c.got.indexOf("\r\n\r\n") + 4);
        answers[first] = (answers[first] || 0) + 1;
      }
      console.log(`# threads ${quiet.threads} quiet, at most ${most.threads}; peak memory ${quiet.kb} kB before, ${most.kb} kB after; ` +
        `answers ${JSON.stringify(answers)}`);
      assert.deepEqual(answers, { "HTTP/1.1 408 Request Timeout the request did not come whole within 5 s\n": 1000 });
      assert.ok(most.threads <= quiet.threads + 2, `threads from ${quiet.threads} up to ${most.threads}`);
      assert.ok(most.kb < quiet.kb + 32 * 1024, `memory from ${quiet.kb} kB up to ${most.kb} kB`);
      assert.equal((await f.getBytes(studio, "/api/state")).status, 200, "and it serves on");
    } finally {
      clearInterval(dripping);
      watch.stop();
    }
  });
});

test("a connection that sends nothing, or nothing more after its answer, is closed", async () => {
  await f.withStudio(async (studio) => {
    const [idle] = await connections(studio.port, 1, () => {});
    const used = await f.RawConnection.open(studio.port);
    await used.write(`GET /studio.css HTTP/1.1\r\nHost: 127.0.0.1:${studio.port}\r\n\r\n`);
    const answer = await used.answer();
    assert.equal(answer.status, 200);
    assert.match(answer.headers["keep-alive"], /^timeout=5\b/, "the answer says how long it stays open");
    await used.closed();
    assert.equal(used.buffer.length, 0, "closed without a word");
    await f.eventually(() => idle.closed);
    assert.equal(idle.got, "", "closed without a word");
  });
});

test(`past ${CONNECTIONS} connections a new one is refused at once; once one closes, another is taken`, { timeout: 120000 }, async () => {
  await f.withStudio(async (studio) => {
    await f.getJson(studio, "/api/state");
    const held = [];
    let refused = null;
    try {
      // All but a few at once, then one at a time until one is refused (the fetches before
      // left a few of their own open), well within the time an idle one is kept.
      held.push(...await connections(studio.port, CONNECTIONS - 16, () => {}));
      while (!refused && held.length <= CONNECTIONS) {
        const [c] = await connections(studio.port, 1, () => {});
        const outcome = await Promise.race([new Promise((r) => c.socket.once("close", () => r("closed"))),
          new Promise((r) => setTimeout(() => r("open"), 100))]);
        if (outcome === "closed") refused = c;
        else held.push(c);
      }
      assert.ok(refused, `${held.length} connections held, none refused`);
      assert.ok(held.length >= CONNECTIONS - 8 && held.length <= CONNECTIONS, `refused after ${held.length}`);
      assert.ok(held.every((c) => !c.closed), "refused while all the others were held");
      if (refused.got) assert.match(refused.got, /^HTTP\/1\.1 503 Service Unavailable\r\n[^]*\r\n\r\nthe studio has too many connections\n$/);
      held.pop().socket.destroy();
      const taken = await f.eventually(async () => {
        const c = await f.RawConnection.open(studio.port);
        await c.write(`GET /studio.css HTTP/1.1\r\nHost: 127.0.0.1:${studio.port}\r\n\r\n`);
        const a = await c.answer();
        c.destroy();
        return a && a.status === 200;
      }, 10000, 100);
      assert.ok(taken);
    } finally {
      for (const c of held) c.socket.destroy();
    }
  });
});

test("a chunked body of 200 MB is refused once past 1 MiB, the rest not read; the studio's memory stays as it was", { timeout: 120000 }, async () => {
  await f.withStudio(async (studio) => {
    await f.getJson(studio, "/api/state");
    const quiet = serverNow(studio);
    const watch = sampler(studio);
    const c = await f.RawConnection.open(studio.port);
    await c.write(`POST /api/change HTTP/1.1\r\nHost: 127.0.0.1:${studio.port}\r\nContent-Type: application/json\r\n` +
      "Transfer-Encoding: chunked\r\n\r\n");
    const chunk = Buffer.from("10000\r\n" + "0,".repeat(0x8000) + "\r\n");
    let sent = 0;
    const answered = c.answer();
    let answer = null;
    answered.then((a) => { answer = a || "closed"; });
    // As a client that reads while it writes: between writes its answers are read.
    while (!answer && sent < 200e6) {
      if (!(await c.write(chunk))) break;
      sent += chunk.length;
      await new Promise((r) => setImmediate(r));
    }
    const got = await answered;
    const most = watch.stop();
    console.log(`# ${(sent / 1048576).toFixed(1)} MiB sent; peak memory ${quiet.kb} kB before, ${most.kb} kB after`);
    assert.ok(got, "an answer before the close");
    assert.equal(got.status, 413);
    assert.equal(got.body.toString(), "the body is over 1 MiB\n");
    assert.ok(sent < 64 * 1048576, `${sent} bytes taken`);
    assert.ok(most.kb < quiet.kb + 16 * 1024, `memory from ${quiet.kb} kB up to ${most.kb} kB`);
    await c.closed();
    c.destroy();
    assert.equal((await f.getBytes(studio, "/api/state")).status, 200, "and it serves on");
  });
});
