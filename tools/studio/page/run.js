// The run under the clock slider: the timeline of its events (/api/timeline) and the curves of the
// module's values over every frame (/api/curves), on the slider's own axis; the frame on screen
// marked across both, the values at it (or under the pointer) read out below them.
"use strict";

// The slider's thumb is this wide (studio.css): its centre runs from half of it to the width less
// half of it, and so do the marks and the curves.
const THUMB = 14;
const LANES = ["weather", "region", "wind", "underwater", "month", "clock", "preview", "page"];
const LANE_HEIGHT = 9;
const PASSES = [["stars", "stars"], ["old", "previous"], ["new", "next"]];
const PASS_COLOURS = { stars: "#b48cff", old: "#ff9f43", new: "#2ec4b6" };
// The curves' lanes, top to bottom: the weather passes' colour as a band of it, then the lines.
const BAND = 10;
const CURVE_LANES = [
  { name: "opacity", field: "alpha", height: 32, min: 0, max: 255 },
  { name: "turn", field: "rotation", height: 32, min: 0, max: 360 },
  { name: "fog", field: "fogdensity", height: 24, min: 0, max: null },
];

let marks = [];
let curves = null;   // {columns, frames, through, values: {name: Float32Array}}
let curvesWanted = false, curvesLoading = false;
let hoverFrame = -1;

function runFrames() { return state ? Math.max(1, state.run.frames) : 1; }

// The x of a frame in the run's box, and the frame at an x.
function frameX(f, width) {
  const last = Math.max(1, runFrames() - 1);
  return THUMB / 2 + (width - THUMB) * (f / last);
}
function xFrame(x, width) {
  const last = Math.max(1, runFrames() - 1);
  return Math.max(0, Math.min(last, Math.round((x - THUMB / 2) / Math.max(1, width - THUMB) * last)));
}

// ---- The timeline ----

let marksShown = "";

async function loadTimeline() {
  const r = await fetch("/api/timeline");
  if (!r.ok) return;
  const text = await r.text();
  // Drawn again only when they changed: a mark under the pointer stays where it is.
  if (text === marksShown) return;
  marksShown = text;
  marks = JSON.parse(text).marks;
  showTimeline();
}

// The page's own changes in a lane of theirs; the time skips with the clock's jumps.
function laneOf(m) { return m.page ? "page" : m.kind === "skip" ? "clock" : m.kind; }

function showTimeline() {
  const box = $("timeline");
  box.style.height = `${LANES.length * LANE_HEIGHT}px`;
  const width = box.clientWidth;
  box.replaceChildren(...marks.map((m) => {
    const lane = laneOf(m);
    const b = document.createElement("button");
    b.type = "button";
    b.className = `mark lane-${lane}`;
    b.style.left = `${frameX(m.frame, width)}px`;
    b.style.top = `${LANES.indexOf(lane) * LANE_HEIGHT}px`;
    b.setAttribute("aria-label", `${formatClock(clockAt(m.frame))} ${m.label}`);
    b.addEventListener("pointerenter", () => showTip(b, m));
    b.addEventListener("focus", () => showTip(b, m));
    b.addEventListener("pointerleave", hideTip);
    b.addEventListener("blur", hideTip);
    b.addEventListener("click", () => {
      if (playing) play(false);
      setFrame(nearby(m)[0].frame);
    });
    return b;
  }));
  showRunCursor();
}

// The marks of a lane that lie within a few pixels of a mark, itself among them, first to last:
// the dive's four lines a few seconds apart are one place on the timeline.
function nearby(m) {
  const width = $("timeline").clientWidth, x = frameX(m.frame, width);
  return marks.filter((o) => laneOf(o) === laneOf(m) && Math.abs(frameX(o.frame, width) - x) < 4)
    .sort((a, b) => a.frame - b.frame);
}

// Under the pointer: what the marks there are, each on a line; a click takes the clock to the first.
function showTip(button, m) {
  const tip = $("mark-tip");
  tip.textContent = nearby(m).map((o) => `${formatClock(clockAt(o.frame))} ${o.label}${o.page ? " (your change)" : ""}`).join("\n");
  tip.hidden = false;
  const run = $("run").getBoundingClientRect(), b = button.getBoundingClientRect();
  const x = b.left + b.width / 2 - run.left;
  // Kept inside the run's box, below the mark.
  tip.style.left = `${Math.max(0, Math.min(run.width - tip.offsetWidth, x - tip.offsetWidth / 2))}px`;
  tip.style.top = `${b.bottom - run.top + 4}px`;
}

function hideTip() { $("mark-tip").hidden = true; }

// ---- The curves ----

// Asks for the curves once now, and again while the scout is still playing them.
function loadCurves() {
  curvesWanted = true;
  if (curvesLoading) return;
  curvesLoading = true;
  curvesWanted = false;
  fetch("/api/curves").then(async (r) => {
    if (!r.ok) return;
    curves = readCurves(await r.arrayBuffer());
    drawCurves();
    showReadout();
  }).catch(() => {}).finally(() => {
    curvesLoading = false;
    if (curvesWanted) loadCurves();
    else if (curves && curves.through < curves.frames) setTimeout(loadCurves, 250);
  });
}

// The body: a JSON line padded to four bytes, then floats column after column.
function readCurves(buffer) {
  const bytes = new Uint8Array(buffer);
  const end = bytes.indexOf(10);
  const head = JSON.parse(new TextDecoder().decode(bytes.subarray(0, end)));
  const values = {};
  head.columns.forEach((c, i) => {
    values[c.name] = new Float32Array(buffer, end + 1 + i * head.through * 4, head.through);
  });
  return { ...head, values, formats: Object.fromEntries(head.columns.map((c) => [c.name, c.format])) };
}

function value(column, f) {
  if (!curves || f < 0 || f >= curves.through) return NaN;
  return curves.values[column][f];
}

// The weather passes' colour at a frame: the previous weather's, else the next's.
function skyColour(f) {
  for (const p of ["old", "new"]) {
    const r = value(`${p}_r`, f);
    if (!Number.isNaN(r)) return [r, value(`${p}_g`, f), value(`${p}_b`, f)];
  }
  return null;
}

function drawCurves() {
  const canvas = $("curves");
  const width = canvas.clientWidth;
  const height = BAND + CURVE_LANES.reduce((h, l) => h + l.height + 3, 0);
  canvas.style.height = `${height}px`;
  const ratio = window.devicePixelRatio || 1;
  canvas.width = Math.round(width * ratio);
  canvas.height = Math.round(height * ratio);
  const g = canvas.getContext("2d");
  g.setTransform(ratio, 0, 0, ratio, 0, 0);
  g.clearRect(0, 0, width, height);
  showRunCursor();
  if (!curves || width < THUMB + 2) return;
  const through = curves.through;
  // Each column of pixels spans the frames between its edges.
  const span = (x) => [xFrame(x, width), Math.min(through, xFrame(x + 1, width))];
  for (let x = Math.ceil(THUMB / 2); x < width - THUMB / 2; x++) {
    const [f] = span(x);
    const c = f < through ? skyColour(f) : null;
    if (!c) continue;
    g.fillStyle = `rgb(${c.map((v) => Math.round(255 * Math.max(0, Math.min(1, v)))).join(",")})`;
    g.fillRect(x, 0, 1, BAND);
  }
  let top = BAND + 3;
  for (const lane of CURVE_LANES) {
    let max = lane.max;
    if (max === null) {
      // Up to twice the most of nineteen frames in twenty: the dive's fog, many times the rest,
      // runs off the top rather than flattening the day's.
      const all = [];
      for (const [p] of PASSES) for (const v of curves.values[`${p}_${lane.field}`]) if (!Number.isNaN(v)) all.push(v);
      all.sort((a, b) => a - b);
      max = all.length ? 2 * all[Math.floor(all.length * 0.95)] : 0;
      if (!(max > 0)) max = 1;
    }
    g.fillStyle = "#1b1e24";
    g.fillRect(THUMB / 2, top, width - THUMB, lane.height);
    for (const [p] of PASSES) {
      const column = curves.values[`${p}_${lane.field}`];
      g.fillStyle = PASS_COLOURS[p];
      // Per column of pixels: the least and the most value of its frames, as a stroke.
      for (let x = Math.ceil(THUMB / 2); x < width - THUMB / 2; x++) {
        const [from, to] = span(x);
        let lo = Infinity, hi = -Infinity;
        for (let f = from; f < Math.max(from + 1, to) && f < through; f++) {
          const v = column[f];
          if (v < lo) lo = v;
          if (v > hi) hi = v;
        }
        if (lo > hi) continue;
        const y = (v) => top + lane.height - 1 - (lane.height - 2) * Math.min(1, (v - lane.min) / (max - lane.min));
        g.fillRect(x, y(hi), 1, Math.max(1, y(lo) - y(hi) + 1));
      }
    }
    g.fillStyle = "#9aa1ad";
    g.font = "10px system-ui, sans-serif";
    g.fillText(lane.max === null ? `${lane.name} (0 to ${max.toPrecision(2)})` : lane.name, THUMB / 2 + 3, top + 9);
    top += lane.height + 3;
  }
}

// ---- The frame on screen, the frame under the pointer and the values read out ----

// The layout read first, then written: one layout per call.
function showRunCursor() {
  const timeline = $("timeline"), canvas = $("curves");
  const width = timeline.clientWidth, top = timeline.offsetTop;
  const height = canvas.offsetTop + canvas.offsetHeight - top;
  const line = $("run-cursor");
  line.style.left = `${frameX(frame, width)}px`;
  line.style.top = `${top}px`;
  line.style.height = `${height}px`;
  const hover = $("run-hover");
  hover.hidden = hoverFrame < 0;
  if (hoverFrame >= 0) {
    hover.style.left = `${frameX(hoverFrame, width)}px`;
    hover.style.top = `${top}px`;
    hover.style.height = `${height}px`;
  }
  $("run").classList.toggle("hovering", hoverFrame >= 0);
}

// C's %d, %.Nf and %.Ng, as the trace writes its numbers (the halfway cases to the even digit).
function formatValue(v, format) {
  if (Number.isNaN(v)) return "—";
  const m = /^%\.?(\d*)([dfg])$/.exec(format || "%g");
  const digits = m && m[1] !== "" ? Number(m[1]) : 6;
  const kind = m ? m[2] : "g";
  if (kind === "d") return String(Math.trunc(v));
  const fixed = (x, d) => {
    const scaled = x * 10 ** d;
    if (Number.isInteger(scaled * 2) && !Number.isInteger(scaled)) {
      const down = Math.floor(scaled);
      return ((down % 2 === 0 ? down : down + 1) / 10 ** d).toFixed(d);
    }
    return x.toFixed(d);
  };
  if (kind === "f") return fixed(v, digits);
  if (v === 0) return "0";
  const p = Math.max(1, digits);
  const exponent = Math.floor(Math.log10(Math.abs(Number(v.toPrecision(p)))));
  if (exponent < -4 || exponent >= p) {
    const [mant, e] = v.toExponential(p - 1).split("e");
    const n = Number(e);
    return `${mant.includes(".") ? mant.replace(/\.?0+$/, "") : mant}e${n < 0 ? "-" : "+"}${String(Math.abs(n)).padStart(2, "0")}`;
  }
  const text = fixed(v, Math.max(0, p - 1 - exponent));
  return text.includes(".") ? text.replace(/\.?0+$/, "") : text;
}

function showReadout() {
  const f = hoverFrame >= 0 ? hoverFrame : frame;
  const table = $("readout");
  const shown = (column) => formatValue(value(column, f), curves && curves.formats[column]);
  const head = document.createElement("caption");
  head.textContent = !curves ? "the curves: waiting for the run to be played" :
    f >= curves.through ? `${formatClock(clockAt(f))}: not played yet` :
      `${formatClock(clockAt(f))} ${hoverFrame >= 0 ? "under the pointer" : "on screen"}`;
  const rows = [["opacity", "alpha"], ["turn", "rotation"], ["colour", null], ["fog", "fogdensity"]].map(([name, field]) => {
    const row = document.createElement("tr");
    const th = document.createElement("th");
    th.textContent = name;
    row.append(th);
    for (const [p, label] of PASSES) {
      const text = field ? shown(`${p}_${field}`) : ["r", "g", "b"].map((c) => shown(`${p}_${c}`)).join(" ");
      row.append(cell(`${label} ${text}`));
    }
    return row;
  });
  table.replaceChildren(head, ...rows);
}

(function pointing() {
  const run = $("run");
  const over = (e) => {
    const t = e.target;
    if (t.classList.contains("mark") || t === $("slider")) return;
    const r = $("curves").getBoundingClientRect();
    hoverFrame = xFrame(e.clientX - r.left, r.width);
    showRunCursor();
    showReadout();
  };
  for (const id of ["curves", "timeline"]) {
    $(id).addEventListener("pointermove", over);
    $(id).addEventListener("pointerleave", () => {
      hoverFrame = -1;
      showRunCursor();
      showReadout();
    });
    // A click on the curves or between the marks takes the clock to the frame read out under the
    // pointer (a click's own position is rounded to a whole pixel).
    $(id).addEventListener("click", (e) => {
      if (e.target.classList.contains("mark")) return;
      const r = $("curves").getBoundingClientRect();
      if (playing) play(false);
      setFrame(hoverFrame >= 0 ? hoverFrame : xFrame(e.clientX - r.left, r.width));
    });
  }
  window.addEventListener("resize", () => {
    showTimeline();
    drawCurves();
  });
})();

// After the frame on screen moved.
function runMoved() {
  showRunCursor();
  if (hoverFrame < 0) showReadout();
}
