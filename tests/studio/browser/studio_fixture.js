// What the studio's suites share: a copy of the sample sky to change, a studio started on it as a
// user starts one (its first line read for the address), the batch simulator's preview of a clock
// time for comparison, and Debian's chromium driven by puppeteer-core.
//
// From the environment (set by CTest): STUDIO_SERVER (celestrova-studio), STUDIO_SIM
// (celestrova-sim), STUDIO_ASSETS (the sample data), STUDIO_EMULATOR (what runs the tree's
// programs when cross-built, e.g. "qemu-arm -L /usr/arm-linux-gnueabi"), CHROMIUM (else
// chromium on PATH).
"use strict";

const { spawn, spawnSync, execFileSync } = require("node:child_process");
const fs = require("node:fs");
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

// Starts celestrova-studio on `dir` (a copy of the sample unless given) with `args`; resolves
// once it printed its first line, with its address. The worker of the cross-built tree runs
// under the emulator.
function startStudio({ dir = copySample(), args = [], env = {} } = {}) {
  const all = ["--files", path.join(dir, "files"), "--settings", path.join(dir, "settings"),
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

function stopStudio(studio) {
  if (!studio || studio.exited) return Promise.resolve();
  return new Promise((resolve) => {
    studio.proc.once("exit", () => resolve());
    studio.proc.kill("SIGTERM");
  });
}

// The batch simulator's preview at `clock` (HH:MM) of `dir`'s sample copy at `size` (WxH),
// played from frame 0 with the studio's calendar time; the PNG file's path.
function batchPreview(dir, clock, size, extra = []) {
  const out = tempDir("studio-batch-");
  const [h, m] = clock.split(":").map(Number);
  const frames = String((h * 60 + m) * 30 + 1);
  const args = ["--files", path.join(dir, "files"), "--settings", path.join(dir, "settings"),
    "--scenario", path.join(dir, "scenarios/day.scn"), "--calendar-time", CALENDAR_TIME, "--frames", frames,
    "--preview-times", clock, "--size", size, "--no-timelapse", "--out", out, ...extra];
  const command = [...EMULATOR, SIM];
  const r = spawnSync(command[0], [...command.slice(1), ...args], { encoding: "utf8" });
  if (r.status !== 0) throw new Error(`celestrova-sim failed: ${r.stderr}`);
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
  const args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync", `--user-data-dir=${profile}`];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  if (hostRules) args.push(`--host-resolver-rules=${hostRules}`);
  const browser = await puppeteer.launch({ executablePath: chromiumPath(), args, headless: true });
  // The profile goes once the browser has written its last files.
  browser.once("disconnected", () => setTimeout(() => fs.rmSync(profile, { recursive: true, force: true, maxRetries: 5 }), 200));
  return browser;
}

// Resolves when `check` returns something truthy, trying every `everyMs` for `withinMs`.
async function eventually(check, withinMs = 10000, everyMs = 100) {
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

async function postJson(studio, route, body) {
  return fetch(studio.url + route.replace(/^\//, ""), {
    method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(body || {}),
  });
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
  ASSETS, CALENDAR_TIME, copySample, startStudio, stopStudio, batchPreview, launchBrowser, eventually, getJson,
  postJson, processTree, memoryKb, tempDir,
};
