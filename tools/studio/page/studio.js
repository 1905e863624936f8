// The studio's page: asks the studio for pictures of the frame and the view on screen (lossy JPEG
// while the view or the clock moves, the lossless PNG once it rests), and for the same picture as
// it was before the page's changes when it is compared; shows the module's state, slots, check and
// frame values, and sends the changes made on it. The run's timeline and curves are run.js's, the
// settings settings.js's.
"use strict";

const $ = (id) => document.getElementById(id);
const sky = $("sky");
const slider = $("slider");

const REGIONS = ["countryside", "la", "sf", "vegas", "desert"];
const MONTHS = ["January", "February", "March", "April", "May", "June", "July", "August", "September",
  "October", "November", "December"];

let state = null;                   // /api/state
let limits = null;                  // the studio's limits (state.limits), taken at its first state
let view = null;                    // yaw, pitch and field of view, from the preview's once the limits are in
let frame = 0;                      // the frame on screen
let playing = false;
let playFrom = 0, playClock = 0;    // for the play loop: frame and time it started from
let lastMove = 0;                   // when the view or the clock last moved
let inFlight = false;
let shownKey = "";                  // what the picture on screen shows
let failed = { key: "", until: 0 };  // a picture refused: asked again after a moment
let valuesFrame = -1;
let settingsProblem = "";           // a settings request refused, until the next one goes through
let comparing = false;              // the picture before the page's changes held on screen
let beforeInFlight = false, beforeKey = "";
let shownLossless = false, beforeLossless = false;  // whether the pictures on screen are the PNGs

// ---- Pictures ----

// The batch preview's view, as the studio gives it.
function previewView() {
  const p = limits.picture;
  return { yaw: p.yaw.default, pitch: p.pitch.default, fov: p.fov.default };
}

const clamp = (value, limit) => Math.max(limit.min, Math.min(limit.max, value));

// As wide as the box on screen, within the widths the studio gives the page.
function pictureSize() {
  const box = $("sky-box");
  const ratio = window.devicePixelRatio || 1;
  let width = Math.round(box.clientWidth * ratio);
  width = Math.max(limits.page.narrowest, Math.min(playing ? limits.page.playing : limits.page.widest, width));
  width -= width % 16;
  return { width, height: Math.round(width * 9 / 16) };
}

function pictureUrl(lossless, before) {
  const size = pictureSize();
  const q = new URLSearchParams({
    frame: String(frame), width: String(size.width), height: String(size.height),
    yaw: view.yaw.toFixed(2), pitch: view.pitch.toFixed(2), fov: view.fov.toFixed(2),
    format: lossless ? "png" : "jpeg",
  });
  if (before) q.set("before", "1");
  return "/picture?" + q.toString();
}

// What a picture shows: what was asked, with the page's changes as they were.
function pictureKey(url) { return `${url}#${state ? state.sequence : 0}`; }

const objectUrls = new Map();       // the picture each image shows, freed when the next one is on screen

// Fetches a picture into an image, pixel for pixel; resolves with its URL once it is on screen, or
// with null when it would not decode; fails with the studio's text when the studio refuses it.
function fetchPicture(img, url) {
  return fetch(url).then(async (r) => {
    if (!r.ok) throw new Error(await r.text());
    return r.blob();
  }).then((blob) => new Promise((resolve) => {
    const objectUrl = URL.createObjectURL(blob);
    img.onload = () => {
      if (objectUrls.has(img)) URL.revokeObjectURL(objectUrls.get(img));
      objectUrls.set(img, objectUrl);
      unscaled(img);
      resolve(objectUrl);
    };
    img.onerror = () => resolve(null);
    img.src = objectUrl;
  }));
}

function resting() { return !playing && performance.now() - lastMove > 200; }

// Asks for the picture the screen should show, one request at a time; the lossless one once the
// view and the clock have rested for a moment.
function requestPicture() {
  requestBefore();
  if (inFlight || !state) return;
  const lossless = resting();
  const url = pictureUrl(lossless);
  const key = pictureKey(url);
  if (key === shownKey || (key === failed.key && performance.now() < failed.until)) return;
  inFlight = true;
  const askedFrame = frame;
  fetchPicture(sky, url).then((shown) => {
    if (!shown) return;
    shownKey = key;
    shownLossless = lossless;
    $("sky-error").hidden = true;
    showPictureKind();
  }).catch((e) => {
    // Shown, and asked again in a second (the worker may be busy or starting anew).
    $("sky-error").textContent = String(e.message || e).trim();
    $("sky-error").hidden = false;
    failed = { key, until: performance.now() + 1000 };
  }).finally(() => {
    inFlight = false;
    if (!playing && askedFrame === frame && valuesFrame !== frame) loadValues();
    requestPicture();
  });
}

// Pixel for pixel on the screen, as the module drew it: never scaled.
function unscaled(img) {
  const ratio = window.devicePixelRatio || 1;
  img.style.width = `${img.naturalWidth / ratio}px`;
  img.style.height = `${img.naturalHeight / ratio}px`;
}

// After the view rests, the lossless picture.
setInterval(() => requestPicture(), 120);

// ---- Compare: the picture before the page's changes, held on screen or beside the one now ----

function hasChanges() { return !!state && (state.settingsChanged || state.changes.length > 0); }

function requestBefore() {
  const wanted = state && view && (comparing || $("split").checked) && hasChanges();
  if (!wanted || beforeInFlight) return;
  const lossless = resting();
  const url = pictureUrl(lossless, true);
  const key = pictureKey(url);
  if (key === beforeKey) return;
  beforeInFlight = true;
  fetchPicture($("sky-before"), url).then((shown) => {
    if (!shown) return;
    beforeKey = key;
    beforeLossless = lossless;
    showCompare();
  }).catch((e) => {
    $("compare-text").textContent = String(e.message || e).trim();
  }).finally(() => {
    beforeInFlight = false;
    requestBefore();
  });
}

// The before picture over the whole box while held, over its left half when split.
function showCompare() {
  const img = $("sky-before");
  const changes = hasChanges();
  const split = $("split").checked && changes;
  const shown = changes && (comparing || split) && beforeKey !== "";
  img.hidden = !shown;
  img.classList.toggle("half", split && !comparing);
  $("split-line").hidden = !(shown && split && !comparing);
  $("compare").disabled = !changes;
  $("split").disabled = !changes;
  $("compare").classList.toggle("held", comparing);
  $("compare-text").textContent = !changes ? "nothing changed on the page yet" :
    comparing ? "before the changes" : split ? "before the changes | now" : "";
  showPictureKind();
}

function compare(on) {
  if (comparing === on) return;
  comparing = on;
  requestBefore();
  showCompare();
}

(function comparingControls() {
  const button = $("compare");
  button.addEventListener("pointerdown", (e) => {
    button.setPointerCapture(e.pointerId);
    compare(true);
  });
  for (const ev of ["pointerup", "pointercancel", "lostpointercapture"]) button.addEventListener(ev, () => compare(false));
  $("split").addEventListener("change", () => {
    requestBefore();
    showCompare();
  });
  document.addEventListener("keyup", (e) => { if (e.key === "b" || e.key === "B") compare(false); });
  window.addEventListener("blur", () => compare(false));
})();

// Whether the picture on screen is the lossless one, as the batch preview writes it.
function showPictureKind() {
  const before = !$("sky-before").hidden;
  const lossless = shownLossless && (!before || beforeLossless);
  $("picture-kind").textContent = !shownKey ? "" : lossless ? "lossless" : "JPEG while it moves";
}

function moved() {
  lastMove = performance.now();
  showView();
  requestPicture();
}

// ---- The view: drag to look around, the wheel for the field of view ----

function showView() {
  if (!view) return;
  $("view-text").textContent = `yaw ${view.yaw.toFixed(1)}°, pitch ${view.pitch.toFixed(1)}°, field of view ${view.fov.toFixed(1)}°`;
}

(function dragging() {
  const box = $("sky-box");
  let from = null;
  box.addEventListener("pointerdown", (e) => {
    if (!view) return;
    from = { x: e.clientX, y: e.clientY, yaw: view.yaw, pitch: view.pitch };
    box.setPointerCapture(e.pointerId);
    box.classList.add("dragging");
  });
  box.addEventListener("pointermove", (e) => {
    if (!from) return;
    // Degrees a pixel: the field of view over the picture's height on screen.
    const perPixel = view.fov / Math.max(1, sky.clientHeight || box.clientHeight);
    let yaw = from.yaw - (e.clientX - from.x) * perPixel;
    yaw = ((yaw + 180) % 360 + 360) % 360 - 180;
    view.yaw = yaw;
    view.pitch = clamp(from.pitch + (e.clientY - from.y) * perPixel, limits.picture.pitch);
    moved();
  });
  const end = () => { from = null; box.classList.remove("dragging"); };
  box.addEventListener("pointerup", end);
  box.addEventListener("pointercancel", end);
  box.addEventListener("wheel", (e) => {
    e.preventDefault();
    if (!view) return;
    view.fov = clamp(view.fov * Math.exp(e.deltaY * 0.001), limits.picture.fov);
    moved();
  }, { passive: false });
  $("view-reset").addEventListener("click", () => {
    if (!view) return;
    view = previewView();
    moved();
  });
})();

// ---- The clock ----

function clockAt(f) {
  // The clock runs on a frame's time from its last jump (a clock event or a time skip).
  const jumps = state ? state.run.clock : [];
  let base = [0, 0];
  for (const j of jumps) { if (j[0] <= f) base = j; else break; }
  const minutes = base[1] + (f - base[0]) / (state ? state.run.fps : 30);
  return minutes;
}

function formatClock(minutes) {
  const day = Math.floor(minutes / 1440);
  const total = Math.floor((minutes - day * 1440) * 60 + 1e-6);
  const pad = (n) => String(n).padStart(2, "0");
  const text = `${pad(Math.floor(total / 3600))}:${pad(Math.floor(total / 60) % 60)}:${pad(total % 60)}`;
  return day > 0 ? `${text} (day ${day + 1})` : text;
}

function setFrame(f, fromSlider) {
  const last = state ? state.run.frames - 1 : 0;
  frame = Math.max(0, Math.min(last, Math.round(f)));
  if (!fromSlider) slider.value = String(frame);
  $("clock-text").textContent = formatClock(clockAt(frame));
  runMoved();
  moved();
}

slider.addEventListener("input", () => setFrame(Number(slider.value), true));

function play(on) {
  playing = on;
  $("play").textContent = on ? "Pause" : "Play";
  if (on) {
    if (frame >= state.run.frames - 1) setFrame(0);
    playFrom = frame;
    playClock = performance.now();
    requestAnimationFrame(tick);
  } else {
    lastMove = performance.now();
    loadValues();
  }
}

function tick(now) {
  if (!playing) return;
  const speed = Number($("speed").value);  // frames a second
  const f = playFrom + (now - playClock) / 1000 * speed;
  if (f >= state.run.frames - 1) {
    setFrame(state.run.frames - 1);
    play(false);
    return;
  }
  if (Math.floor(f) !== frame) setFrame(Math.floor(f));
  requestAnimationFrame(tick);
}

$("speed").addEventListener("change", () => { if (playing) { playFrom = frame; playClock = performance.now(); } });
$("play").addEventListener("click", () => play(!playing));

document.addEventListener("keydown", (e) => {
  const t = e.target;
  const typing = t && (t.tagName === "SELECT" || (t.tagName === "INPUT" && t.type !== "range"));
  if (typing || !state) return;
  const minute = state.run.fps;
  const steps = { ArrowLeft: -minute, ArrowRight: minute, ArrowDown: -10 * minute, ArrowUp: 10 * minute };
  if (e.key === " ") {
    e.preventDefault();
    play(!playing);
  } else if ((e.key === "b" || e.key === "B") && !e.repeat) {
    compare(true);
  } else if (e.key in steps) {
    e.preventDefault();
    if (playing) play(false);
    setFrame(frame + steps[e.key]);
  }
});

// ---- The state at this moment, and changes to it ----

function fill(select, items) {
  select.replaceChildren(...items.map(([value, text]) => new Option(text, value)));
}

function setSelect(select, value) {
  if (![...select.options].some((o) => o.value === String(value))) select.add(new Option(`type ${value}`, value));
  select.value = String(value);
}

async function loadValues() {
  const asked = frame;
  const r = await fetch(`/api/frame?frame=${asked}`);
  if (!r.ok || asked !== frame) return;
  const v = await r.json();
  valuesFrame = asked;
  const values = Object.fromEntries(v.values);
  $("frame-caption").textContent = v.caption;
  $("values").replaceChildren(...v.values.map(([k, val]) => {
    const row = document.createElement("tr");
    row.append(cell(k), cell(val === "" ? "—" : val));
    return row;
  }));
  // A control being changed keeps what is being put into it.
  const editing = document.activeElement;
  const put = (id, set) => { if ($(id) !== editing) set($(id)); };
  put("old-weather", (e) => setSelect(e, values.old));
  put("new-weather", (e) => setSelect(e, values.new));
  put("interp", (e) => {
    e.value = values.interp;
    $("interp-text").textContent = Number(values.interp).toFixed(2);
  });
  const region = Number(values.region);
  put("region", (e) => setSelect(e, region >= 0 && region < REGIONS.length ? REGIONS[region] : values.region));
  put("wind", (e) => { e.value = values.wind; });
  put("underwater", (e) => {
    e.value = values.underwater;
    $("underwater-text").textContent = Number(values.underwater).toFixed(2);
  });
  put("month", (e) => { e.value = String(v.month); });
}

function cell(text) {
  const td = document.createElement("td");
  td.textContent = text;
  return td;
}

async function post(path, body) {
  const r = await fetch(path, {
    method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(body || {}),
  });
  const text = await r.text();
  if (!r.ok) throw new Error(text.trim());
  return JSON.parse(text);
}

function changeBody(event) {
  const body = { frame, event };
  if (event === "weather") {
    body.old = Number($("old-weather").value);
    body.new = Number($("new-weather").value);
    body.interp = Number($("interp").value);
  } else if (event === "region") {
    const v = $("region").value;
    body.value = REGIONS.includes(v) ? v : Number(v);
  } else {
    body.value = Number($(event).value);
  }
  return body;
}

// A refused change says why beside its control, until the control changes again.
function refuse(control, text) {
  const label = control.closest("label") || control.parentElement;
  let p = label.querySelector(".refusal");
  if (!p) {
    p = document.createElement("span");
    p.className = "refusal";
    p.setAttribute("role", "alert");
    label.append(p);
  }
  p.textContent = text;
  p.hidden = !text;
}

function refuseScenario(text) {
  $("scenario-refusal").textContent = text;
  $("scenario-refusal").hidden = !text;
}

for (const input of document.querySelectorAll("#state-form [data-event]")) {
  input.addEventListener("change", async () => {
    try {
      await post("/api/change", changeBody(input.dataset.event));
      refuse(input, "");
      valuesFrame = -1;
      shownKey = "";
      moved();
    } catch (e) {
      refuse(input, e.message);
    }
  });
  input.addEventListener("input", () => {
    if (input.id === "interp") $("interp-text").textContent = Number(input.value).toFixed(2);
    if (input.id === "underwater") $("underwater-text").textContent = Number(input.value).toFixed(2);
  });
}

$("clear-changes").addEventListener("click", async () => {
  try {
    await post("/api/changes/clear");
    refuseScenario("");
  } catch (e) {
    refuseScenario(e.message);
  }
});
$("save-scenario").addEventListener("click", async () => {
  try {
    const r = await post("/api/scenario/save");
    refuseScenario("");
    $("scenario-saved").textContent = `Saved as ${r.path}; celestrova-sim --scenario plays it.`;
  } catch (e) {
    $("scenario-saved").textContent = "";
    refuseScenario(e.message);
  }
});

// ---- Slots and the check ----

// A cell of a name that may break after its underscores (EXTRASUNNY_ / COUNTRYSIDE).
function name(text) {
  const td = document.createElement("td");
  text.split(/(?<=_)/).forEach((part, i) => {
    if (i) td.append(document.createElement("wbr"));
    td.append(part);
  });
  return td;
}

// 2796244 as "2,796,244".
function grouped(n) {
  return String(n).replace(/\B(?=(\d{3})+(?!\d))/g, ",");
}

// Each slot's texture as the database the worker plays stores it, and its thumbnail from there.
function showSlots() {
  const findings = (state.check && state.check.findings) || [];
  const head = document.createElement("tr");
  for (const name of ["Slot", "Weather", "Texture", "Stored as", "Size", "Bytes", ""]) {
    head.append(Object.assign(document.createElement("th"), { textContent: name }));
  }
  const rows = state.slots.map((s) => {
    const row = document.createElement("tr");
    row.append(cell(String(s.slot)), name(s.weather));
    const t = s.stored;
    if (s.texture && t) {
      const size = document.createElement("td");
      for (const part of [`${t.width}×${t.height},`, " ", `${t.levels} level${t.levels === 1 ? "" : "s"}`]) {
        size.append(part === " " ? part : Object.assign(document.createElement("span"), { textContent: part }));
      }
      row.append(name(s.texture), cell(t.encoding), size, cell(grouped(t.bytes)));
      const what = document.createElement("td");
      if (t.thumbnail) {
        const img = new Image();
        // Asked again after every change the studio saw: the database may have been built again.
        img.src = `/texture?name=${encodeURIComponent(s.texture)}&v=${state.sequence}`;
        img.alt = s.texture;
        what.append(img);
      }
      row.append(what);
    } else if (s.texture) {
      const none = cell(`${s.texture}: not in the database`);
      none.className = "none";
      none.colSpan = 5;
      row.append(none);
    } else {
      const why = findings.filter((f) => (f.slots || []).includes(s.slot)).map((f) => f.text);
      const none = cell("none" + (why.length ? `: ${why.join("; ")}` : ""));
      none.className = "none";
      none.colSpan = 5;
      row.append(none);
    }
    return row;
  });
  const thead = document.createElement("thead");
  thead.append(head);
  const body = document.createElement("tbody");
  body.append(...rows);
  $("slots").replaceChildren(thead, body);
  const sky = state.sky;
  $("sky-database").textContent = sky.built ?
    `Built by the studio from the PNGs into ${sky.database}: ${sky.last}.` :
    `The sky folder's own database, played as it is: ${sky.database}.`;
  $("sky-refusal").hidden = !sky.refused;
  $("sky-refusal").textContent = sky.refused ? `The PNGs were not built: ${sky.refused}; the database before is played.` : "";
}

$("export-pack").addEventListener("click", async () => {
  const said = $("pack-said");
  said.textContent = "exporting…";
  said.className = "note";
  try {
    const r = await post("/api/pack/export");
    said.textContent = `Exported to ${r.path}: players copy its texdb/ into the game's files folder.`;
  } catch (e) {
    said.textContent = `Not exported: ${e.message}`;
    said.className = "refusal";
  }
});

function showCheck() {
  const c = state.check || {};
  const list = $("findings");
  if (c.error) {
    $("check-summary").textContent = "(could not run)";
    list.replaceChildren(Object.assign(document.createElement("li"), { textContent: c.error, className: "error" }));
    return;
  }
  const findings = c.findings || [];
  $("check-summary").textContent = c.running ? "(checking…)" :
    c.errors === 0 ? "(no problems)" : `(${c.errors} problem${c.errors === 1 ? "" : "s"})`;
  list.replaceChildren(...findings.map((f) => {
    const li = document.createElement("li");
    li.className = f.kind;
    const kind = Object.assign(document.createElement("span"), { className: `kind ${f.kind}`, textContent: f.kind });
    const where = Object.assign(document.createElement("span"), {
      className: "where", textContent: f.line ? `${f.file}:${f.line}` : f.file,
    });
    li.append(kind, ": ", f.text, " ", where);
    return li;
  }));
}

// ---- The worker ----

function showWorker() {
  const w = state.worker;
  const badge = $("worker-state");
  badge.textContent = w.state === "running" ? `module running (worker ${w.pid})` : "module not running";
  badge.className = `badge ${w.state}`;
  const last = w.failures[0];
  const recent = last && (w.state !== "running" || Date.now() / 1000 - last.when < 600);
  $("problem").hidden = !recent;
  if (recent) {
    $("problem-what").textContent = `The worker ${last.what}${last.request ? ` (on ${last.request})` : ""}` +
      (w.state === "running" ? "; a new one took over." : ".");
    $("problem-lines").textContent = last.stderr.join("\n");
  }
}

$("restart").addEventListener("click", () => settingsRequest("/api/restart"));

// ---- Everything, again whenever the studio says something changed ----

async function loadState() {
  const r = await fetch("/api/state");
  if (!r.ok) return;
  const first = !state;
  state = await r.json();
  $("sky-folder").textContent = state.files.sky;
  slider.max = String(Math.max(0, state.run.frames - 1));
  if (first) {
    takeLimits(state.limits);
    const names = state.slots.map((s) => [String(s.slot), `${s.slot} ${s.weather}`]);
    fill($("old-weather"), names);
    fill($("new-weather"), names);
    fill($("month"), MONTHS.map((m, i) => [String(i + 1), m]));
    setFrame(Number(slider.value));
  }
  $("changes").replaceChildren(...state.changes.map((c) => Object.assign(document.createElement("li"), { textContent: c.line })));
  showSettings();
  showSlots();
  showCheck();
  showWorker();
  showCompare();
  valuesFrame = -1;
  if (!playing) loadValues();
  // The events and the curves may have changed (the pictures' keys hold the state's sequence).
  loadTimeline();
  loadCurves();
  requestPicture();
}

// The studio's limits: the view starts as the batch preview's, the inputs take the values the
// studio takes.
function takeLimits(given) {
  limits = given;
  view = previewView();
  showView();
  const change = limits.change;
  for (const [id, limit] of [["interp", change.interp], ["wind", change.wind], ["underwater", change.underwater]]) {
    $(id).min = String(limit.min);
    $(id).max = String(limit.max);
  }
}

// Once every script of the page is in (run.js and settings.js come after this one).
const events = new EventSource("/events");
events.addEventListener("state", () => loadState());
window.addEventListener("DOMContentLoaded", () => loadState());
