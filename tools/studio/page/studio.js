// The studio's page: asks the studio for pictures of the frame and the view on screen (lossy JPEG
// while the view or the clock moves, the lossless PNG once it rests), shows the module's state,
// settings, slots, check and frame values, and sends the changes made on it.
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
let shownUrl = null;
let valuesFrame = -1;
let settingsProblem = "";           // a settings request refused, until the next one goes through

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

function pictureKey(lossless) {
  const size = pictureSize();
  return [frame, view.yaw.toFixed(2), view.pitch.toFixed(2), view.fov.toFixed(2), size.width, size.height,
    lossless ? "png" : "jpeg", state ? state.sequence : 0].join("/");
}

function pictureUrl(lossless) {
  const size = pictureSize();
  const q = new URLSearchParams({
    frame: String(frame), width: String(size.width), height: String(size.height),
    yaw: view.yaw.toFixed(2), pitch: view.pitch.toFixed(2), fov: view.fov.toFixed(2),
    format: lossless ? "png" : "jpeg",
  });
  return "/picture?" + q.toString();
}

// Asks for the picture the screen should show, one request at a time; the lossless one once the
// view and the clock have rested for a moment.
function requestPicture() {
  if (inFlight || !state) return;
  const resting = !playing && performance.now() - lastMove > 200;
  const key = pictureKey(resting);
  if (key === shownKey || (key === failed.key && performance.now() < failed.until)) return;
  inFlight = true;
  const asked = { frame, lossless: resting, url: pictureUrl(resting) };
  fetch(asked.url).then(async (r) => {
    if (!r.ok) throw new Error(await r.text());
    return r.blob();
  }).then((blob) => {
    const url = URL.createObjectURL(blob);
    return new Promise((resolve) => {
      sky.onload = () => {
        if (shownUrl) URL.revokeObjectURL(shownUrl);
        shownUrl = url;
        shownKey = key;
        // Pixel for pixel on the screen, as the module drew it: never scaled.
        const ratio = window.devicePixelRatio || 1;
        sky.style.width = `${sky.naturalWidth / ratio}px`;
        sky.style.height = `${sky.naturalHeight / ratio}px`;
        $("sky-error").hidden = true;
        resolve();
      };
      sky.onerror = () => resolve();
      sky.src = url;
    });
  }).catch((e) => {
    // Shown, and asked again in a second (the worker may be busy or starting anew).
    $("sky-error").textContent = String(e.message || e).trim();
    $("sky-error").hidden = false;
    failed = { key, until: performance.now() + 1000 };
  }).finally(() => {
    inFlight = false;
    if (!playing && asked.frame === frame && valuesFrame !== frame) loadValues();
    requestPicture();
  });
}

// After the view rests, the lossless picture.
setInterval(() => requestPicture(), 120);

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
  setSelect($("old-weather"), values.old);
  setSelect($("new-weather"), values.new);
  $("interp").value = values.interp;
  $("interp-text").textContent = Number(values.interp).toFixed(2);
  const region = Number(values.region);
  setSelect($("region"), region >= 0 && region < REGIONS.length ? REGIONS[region] : values.region);
  $("wind").value = values.wind;
  $("underwater").value = values.underwater;
  $("underwater-text").textContent = Number(values.underwater).toFixed(2);
  $("month").value = String(v.month);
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

for (const input of document.querySelectorAll("#state-form [data-event]")) {
  input.addEventListener("change", async () => {
    try {
      await post("/api/change", changeBody(input.dataset.event));
      valuesFrame = -1;
      shownKey = "";
      moved();
    } catch (e) {
      alert(e.message);
    }
  });
  input.addEventListener("input", () => {
    if (input.id === "interp") $("interp-text").textContent = Number(input.value).toFixed(2);
    if (input.id === "underwater") $("underwater-text").textContent = Number(input.value).toFixed(2);
  });
}

$("clear-changes").addEventListener("click", () => post("/api/changes/clear").catch((e) => alert(e.message)));
$("save-scenario").addEventListener("click", async () => {
  try {
    const r = await post("/api/scenario/save");
    $("scenario-saved").textContent = `Saved as ${r.path}; celestrova-sim --scenario plays it.`;
  } catch (e) {
    alert(e.message);
  }
});

// ---- Settings ----

function showSettings() {
  const rows = state.settings.map((s) => {
    const row = document.createElement("tr");
    if (s.changed) row.classList.add("changed");
    const input = document.createElement("input");
    input.value = s.value;
    input.setAttribute("aria-label", `${s.section} ${s.key}`);
    input.addEventListener("change", () =>
      settingsRequest("/api/settings", { section: s.section, key: s.key, value: input.value }));
    const value = document.createElement("td");
    value.append(input);
    const file = cell(s.file === null ? "not in the file: the default" : s.changed ? `file: ${s.file}` : "");
    file.className = "file";
    row.append(cell(`[${s.section}] ${s.key}`), value, file);
    return row;
  });
  $("settings").replaceChildren(...rows);
  $("settings-file").textContent = state.files.settings;
  $("save-settings").disabled = !state.settingsChanged;
  $("discard-settings").disabled = !state.settingsChanged;
  showSettingsProblem();
}

// Beside the settings: why the module was not restarted on them (the studio says so until a
// restart goes through), or why a request about them was refused.
function showSettingsProblem() {
  if (state && state.settingsError) settingsProblem = "";
  const text = (state && state.settingsError) || settingsProblem;
  $("settings-error").textContent = text;
  $("settings-error").hidden = !text;
}

async function settingsRequest(path, body) {
  try {
    await post(path, body);
    settingsProblem = "";
  } catch (e) {
    settingsProblem = e.message;
  }
  showSettingsProblem();
}

$("save-settings").addEventListener("click", () => settingsRequest("/api/settings/save"));
$("discard-settings").addEventListener("click", () => settingsRequest("/api/settings/discard"));

// ---- Slots and the check ----

function showSlots() {
  const findings = (state.check && state.check.findings) || [];
  const rows = state.slots.map((s) => {
    const row = document.createElement("tr");
    const what = document.createElement("td");
    if (s.texture) {
      const img = new Image();
      // Asked again after every change the studio saw: the file may have been rewritten.
      img.src = `/texture?name=${encodeURIComponent(s.texture)}&v=${state.sequence}`;
      img.alt = s.texture;
      what.append(img);
      row.append(cell(String(s.slot)), cell(s.weather), cell(s.texture), what);
    } else {
      const why = findings.filter((f) => (f.slots || []).includes(s.slot)).map((f) => f.text);
      const none = cell("none" + (why.length ? `: ${why.join("; ")}` : ""));
      none.className = "none";
      none.colSpan = 2;
      row.append(cell(String(s.slot)), cell(s.weather), none);
    }
    return row;
  });
  $("slots").replaceChildren(...rows);
}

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
  valuesFrame = -1;
  if (!playing) loadValues();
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

const events = new EventSource("/events");
events.addEventListener("state", () => loadState());
loadState();
