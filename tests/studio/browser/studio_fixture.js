// What the studio's suites share: a copy of the sample sky to change, a studio started on it as a
// user starts one (its first line read for the address) and stopped again in one place
// (withStudio), the batch simulator's preview of a clock time for comparison, a connection written
// byte for byte, and Debian's chromium driven by puppeteer-core.
//
// From the environment (set by CTest): STUDIO_SERVER (celestrova-studio), STUDIO_SIM
// (celestrova-sim), STUDIO_ASSETS (the sample data), STUDIO_EMULATOR (what runs the tree's
// programs when cross-built, e.g. "qemu-arm -L /usr/arm-linux-gnueabi"), CHROMIUM (else
// chromium on PATH).
"use strict";

const assert = require("node:assert/strict");
const { spawn, execFileSync } = require("node:child_process");
const fs = require("node:fs");
const net = require("node:net");
const os = require("node:os");
const path = require("node:path");
const readline = require("node:readline");

const SERVER = process.env.STUDIO_SERVER;
const SIM = process.env.STUDIO_SIM;
const ASSETS = process.env.STUDIO_ASSETS;
const EMULATOR = (process.env.STUDIO_EMULATOR || "").split(" ").filter(Boolean);
// Any fixed calendar time: the studio and the batch runs see the same one.
const CALENDAR_TIME = "1700000000";

function tempDir(prefix) {
  return fs.mkdtempSync(path.join(os.tmpdir(), prefix));
}

// A copy of the sample's files folder, settings folder and scenario.
function copySample() {
  const dir = tempDir("studio-test-");
  fs.cpSync(path.join(ASSETS, "files"), path.join(dir, "files"), { recursive: true });
  fs.cpSync(path.join(ASSETS, "settings"), path.join(dir, "settings"), { recursive: true });
  fs.mkdirSync(path.join(dir, "scenarios"));
  fs.copyFileSync(path.join(ASSETS, "scenarios/day.scn"), path.join(dir, "scenarios/day.scn"));
  return dir;
}

// Starts celestrova-studio on `dir` (a copy of the sample unless given) with `args`, its files
// folder `files` (dir's own unless given); resolves once it printed its first line, with its
// address. The worker of the cross-built tree runs under the emulator.
function startStudio({ dir = copySample(), args = [], env = {}, files = path.join(dir, "files") } = {}) {
  const all = ["--files", files, "--settings", path.join(dir, "settings"),
    "--scenario", path.join(dir, "scenarios/day.scn"), "--calendar-time", CALENDAR_TIME, ...args];
  const proc = spawn(SERVER, all, {
    cwd: dir,
    env: { ...process.env, ...env },
    stdio: ["ignore", "pipe", "pipe"],
  });
  const studio = { dir, proc, stderr: "", firstLine: null, exited: null };
  proc.stderr.on("data", (d) => { studio.stderr += d; });
  proc.on("exit", (code, signal) => { studio.exited = { code, signal }; });
  return new Promise((resolve, reject) => {
    const lines = readline.createInterface({ input: proc.stdout });
    const timer = setTimeout(() => reject(new Error("no first line from the studio\n" + studio.stderr)), 60000);
    lines.once("line", (line) => {
      clearTimeout(timer);
      studio.firstLine = line;
      const m = /^celestrova-studio: http:\/\/127\.0\.0\.1:(\d+)\/$/.exec(line);
      if (!m) return reject(new Error(`first line: ${line}`));
      studio.port = Number(m[1]);
      studio.url = `http://127.0.0.1:${studio.port}/`;
      lines.on("line", () => {});
      resolve(studio);
    });
    proc.once("exit", (code) => reject(new Error(`the studio exited with ${code}\n${studio.stderr}`)));
  });
}

// SIGTERM, as a user stops it; a studio that does not stop is killed and the test fails.
function stopStudio(studio) {
  if (!studio || studio.exited) return Promise.resolve();
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      studio.proc.kill("SIGKILL");
      reject(new Error(`the studio did not stop on SIGTERM\n${studio.stderr}`));
    }, 30000);
    studio.proc.once("exit", () => {
      clearTimeout(timer);
      resolve();
    });
    studio.proc.kill("SIGTERM");
  });
}

// `fn(studio)` on a studio started as startStudio starts one (`options` as it takes them), which
// is stopped afterwards whatever happened. Unless the test gives its own TMPDIR, the studio gets
// an empty one, and once `fn` is through, the studio must have ended with status 0 and taken
// every file of its own and of its workers away: a user's /tmp keeps nothing of a session.
async function withStudio(options, fn) {
  if (typeof options === "function") [options, fn] = [{}, options];
  const own = !(options.env && options.env.TMPDIR);
  const tmp = own ? tempDir("studio-tmp-") : null;
  if (own) options = { ...options, env: { ...options.env, TMPDIR: tmp } };
  try {
    const studio = await startStudio(options);
    let result;
    try {
      result = await fn(studio);
    } finally {
      await stopStudio(studio);
    }
    assert.deepEqual(studio.exited, { code: 0, signal: null }, `how the studio stopped\n${studio.stderr}`);
    if (own) assert.deepEqual(fs.readdirSync(tmp), [], "the studio's temporary files, left after it stopped");
    return result;
  } finally {
    if (own) fs.rmSync(tmp, { recursive: true, force: true, maxRetries: 5 });
  }
}

// The batch simulator's preview at `clock` (HH:MM) of `dir`'s sample copy at `size` (WxH),
// played from frame 0 with the studio's calendar time; resolves with the PNG file's path. (Run
// beside the test, not in its way: a test that waited for it without looking at its connections
// would find the one it kept open closed by the studio meanwhile.)
async function batchPreview(dir, clock, size, extra = []) {
  const out = tempDir("studio-batch-");
  const [h, m] = clock.split(":").map(Number);
  const frames = String((h * 60 + m) * 30 + 1);
  const args = ["--files", path.join(dir, "files"), "--settings", path.join(dir, "settings"),
    "--scenario", path.join(dir, "scenarios/day.scn"), "--calendar-time", CALENDAR_TIME, "--frames", frames,
    "--preview-times", clock, "--size", size, "--no-timelapse", "--out", out, ...extra];
  const command = [...EMULATOR, SIM];
  const sim = spawn(command[0], [...command.slice(1), ...args], { stdio: ["ignore", "ignore", "pipe"] });
  let stderr = "";
  sim.stderr.on("data", (d) => { stderr += d; });
  const status = await new Promise((resolve, reject) => {
    sim.once("error", reject);
    sim.once("close", resolve);
  });
  if (status !== 0) throw new Error(`celestrova-sim failed: ${stderr}`);
  return path.join(out, `preview-${clock.replace(":", "")}.png`);
}

function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || "").split(":")) {
    for (const name of ["chromium", "chromium-browser"]) {
      const p = path.join(dir, name);
      if (fs.existsSync(p)) return p;
    }
  }
  throw new Error("no chromium on PATH (or CHROMIUM)");
}

// Debian's chromium, headless, with a fresh profile; `hostRules` maps other names to this machine.
async function launchBrowser({ hostRules } = {}) {
  const puppeteer = require("puppeteer-core");
  const profile = tempDir("studio-chromium-");
  // (sRGB: a screenshot holds the pixels the page was given, not ones converted for a display.)
  const args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync", "--force-color-profile=srgb", `--user-data-dir=${profile}`];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  if (hostRules) args.push(`--host-resolver-rules=${hostRules}`);
  const browser = await puppeteer.launch({ executablePath: chromiumPath(), args, headless: true });
  // The profile goes once the browser has written its last files.
  browser.once("disconnected", () => setTimeout(() => fs.rmSync(profile, { recursive: true, force: true, maxRetries: 5 }), 200));
  return browser;
}

// Resolves when `check` returns something truthy, trying every `everyMs` for `withinMs`.
async function eventually(check, withinMs = 60000, everyMs = 100) {
  const until = Date.now() + withinMs;
  let last;
  for (;;) {
    try {
      last = await check();
      if (last) return last;
    } catch (e) {
      last = e;
    }
    if (Date.now() > until) throw new Error(`not within ${withinMs} ms: ${last instanceof Error ? last.message : last}`);
    await new Promise((r) => setTimeout(r, everyMs));
  }
}

async function getJson(studio, route) {
  const r = await fetch(studio.url + route.replace(/^\//, ""));
  if (!r.ok) throw new Error(`${route}: ${r.status} ${await r.text()}`);
  return r.json();
}

async function getBytes(studio, route, init) {
  const r = await fetch(studio.url + route.replace(/^\//, ""), init);
  return { status: r.status, type: r.headers.get("content-type"), body: Buffer.from(await r.arrayBuffer()) };
}

async function postJson(studio, route, body) {
  return fetch(studio.url + route.replace(/^\//, ""), {
    method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(body || {}),
  });
}

// A connection to the studio written byte for byte, its answers read as they come.
class RawConnection {
  static open(port) {
    return new Promise((resolve, reject) => {
      const socket = net.connect(port, "127.0.0.1", () => resolve(new RawConnection(socket)));
      socket.once("error", reject);
    });
  }

  constructor(socket) {
    this.socket = socket;
    this.buffer = Buffer.alloc(0);
    this.ended = false;
    this.error = null;
    this.waiting = null;
    const wake = () => { if (this.waiting) this.waiting(); };
    socket.on("data", (d) => { this.buffer = Buffer.concat([this.buffer, d]); wake(); });
    socket.on("end", () => { this.ended = true; wake(); });
    socket.on("error", (e) => { this.error = e; this.ended = true; wake(); });
    socket.on("close", () => { this.ended = true; wake(); });
  }

  // Resolves once written (or the connection broke: then false).
  write(data) {
    return new Promise((resolve) => {
      if (this.socket.destroyed) return resolve(false);
      this.socket.write(data, (e) => resolve(!e));
    });
  }

  // The next whole answer, { status, headers, body }, or null when the connection ends first.
  async answer() {
    for (;;) {
      const parsed = parseAnswer(this.buffer);
      if (parsed) {
        this.buffer = this.buffer.subarray(parsed.size);
        return parsed.answer;
      }
      if (this.ended) return null;
      await new Promise((r) => { this.waiting = r; });
      this.waiting = null;
    }
  }

  // Resolves once the studio has closed the connection (a reset counts).
  async closed() {
    while (!this.ended) {
      await new Promise((r) => { this.waiting = r; });
      this.waiting = null;
    }
  }

  destroy() {
    this.socket.destroy();
  }
}

// An HTTP answer at the start of `bytes`, if all of it is there: { answer, size }.
function parseAnswer(bytes) {
  const end = bytes.indexOf("\r\n\r\n");
  if (end < 0) return null;
  const lines = bytes.toString("latin1", 0, end).split("\r\n");
  const status = Number(/^HTTP\/1\.[01] (\d{3})/.exec(lines[0])[1]);
  const headers = {};
  for (const line of lines.slice(1)) {
    const colon = line.indexOf(":");
    headers[line.slice(0, colon).trim().toLowerCase()] = line.slice(colon + 1).trim();
  }
  let at = end + 4;
  if (status === 100) return { answer: { status, headers, body: Buffer.alloc(0) }, size: at };
  if (headers["transfer-encoding"] === "chunked") {
    const parts = [];
    for (;;) {
      const eol = bytes.indexOf("\r\n", at);
      if (eol < 0) return null;
      const size = parseInt(bytes.toString("latin1", at, eol), 16);
      if (bytes.length < eol + 2 + size + 2) return null;
      parts.push(bytes.subarray(eol + 2, eol + 2 + size));
      at = eol + 2 + size + 2;
      if (size === 0) return { answer: { status, headers, body: Buffer.concat(parts) }, size: at };
    }
  }
  const length = Number(headers["content-length"] || 0);
  if (bytes.length < at + length) return null;
  return { answer: { status, headers, body: bytes.subarray(at, at + length) }, size: at + length };
}

// The pids of a process and its descendants, and their summed proportional set size (kB).
function processTree(pid) {
  const out = execFileSync("ps", ["-e", "-o", "pid=,ppid="], { encoding: "utf8" });
  const children = new Map();
  for (const line of out.trim().split("\n")) {
    const [p, pp] = line.trim().split(/\s+/).map(Number);
    if (!children.has(pp)) children.set(pp, []);
    children.get(pp).push(p);
  }
  const all = [];
  const visit = (p) => { all.push(p); for (const c of children.get(p) || []) visit(c); };
  visit(pid);
  return all;
}

function memoryKb(pids) {
  let pss = 0;
  for (const p of pids) {
    try {
      const text = fs.readFileSync(`/proc/${p}/smaps_rollup`, "utf8");
      const m = /^Pss:\s+(\d+) kB/m.exec(text);
      if (m) pss += Number(m[1]);
    } catch (e) {
      // gone meanwhile
    }
  }
  return pss;
}

module.exports = {
  ASSETS, CALENDAR_TIME, copySample, startStudio, stopStudio, withStudio, batchPreview, launchBrowser, eventually,
  getJson, getBytes, postJson, RawConnection, processTree, memoryKb, tempDir,
};
