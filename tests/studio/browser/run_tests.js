// Runs one node:test file, all of it or the tests whose names match the patterns given, and
// fails when a pattern runs no test (a test renamed would otherwise drop out unseen).
//
//   node run_tests.js FILE [PATTERN...]
"use strict";

const { spawn } = require("node:child_process");

const [file, ...patterns] = process.argv.slice(2);
const args = ["--test", "--test-reporter=tap", ...patterns.map((p) => `--test-name-pattern=${p}`), file];
const child = spawn(process.execPath, args, { stdio: ["ignore", "pipe", "inherit"] });
const ran = [];
let pending = "";
child.stdout.on("data", (data) => {
  process.stdout.write(data);
  pending += data;
  const lines = pending.split("\n");
  pending = lines.pop();
  for (const line of lines) {
    // A top-level test's result: "ok 3 - its name" or "not ok 3 - its name", "# SKIP ..." when
    // left out by the patterns.
    const m = /^(?:not )?ok \d+ - (.*?)(?: # (SKIP|TODO)\b.*)?$/.exec(line);
    if (m && !m[2]) ran.push(m[1]);
  }
});
child.on("exit", (code, signal) => {
  const unmatched = patterns.filter((p) => !ran.some((name) => new RegExp(p).test(name)));
  for (const p of unmatched) console.error(`run_tests: no test of ${file} matches "${p}"`);
  if (ran.length === 0) console.error(`run_tests: no test of ${file} ran`);
  process.exit(signal ? 1 : code || (unmatched.length || ran.length === 0 ? 1 : 0));
});
