// The settings panel: each key with what it does, its kind, default and the values that make
// sense, a control of its kind (a switch, or a slider with a box), back to its default, what the
// file holds where the page changed it, and what the module makes of a value it would read
// otherwise than it is written. A refused change says why in the key's own row.
"use strict";

const refusals = new Map();  // "section/key": {text, value}: the studio's refusal, until the next change of it

function settingId(s) { return `${s.section}/${s.key}`; }

// A slider's step for a number's range: about two hundred steps, a round number.
function sliderStep(note) {
  if (note.kind === "whole number") return 1;
  const raw = (note.max - note.min) / 200;
  const ten = 10 ** Math.floor(Math.log10(raw));
  return [1, 2, 5, 10].map((k) => k * ten).find((s) => s >= raw);
}

// A number as the module writes a float (six places), for a value set with the slider.
function numberText(note, v) {
  return note.kind === "whole number" ? String(Math.round(v)) : Number(v).toFixed(6);
}

let settingsShown = "";

function showSettings() {
  // Drawn again only when something in them changed: a box being typed in stays as it is.
  const shown = JSON.stringify([state.settings, [...refusals]]);
  if (shown !== settingsShown) {
    settingsShown = shown;
    $("settings").replaceChildren(...state.settings.map((s) => settingRow(s)));
  }
  $("settings-file").textContent = state.files.settings;
  $("save-settings").disabled = !state.settingsChanged;
  $("discard-settings").disabled = !state.settingsChanged;
  $("default-settings").disabled = state.settings.every((s) => !s.note || s.value === s.note.default);
  showSettingsProblem();
}

// A key's row: its name, then what it does, its control, its facts and what the studio said of it.
function settingRow(s) {
  const row = document.createElement("tr");
  row.className = "setting";
  if (s.changed) row.classList.add("changed");
  const label = `[${s.section}] ${s.key}`;
  const name = document.createElement("th");
  name.scope = "row";
  name.textContent = label;
  const td = document.createElement("td");
  row.append(name, td);
  const note = s.note;
  if (s.changed) td.append(span("changed-mark", s.file === null ? "changed; not in the file" : `changed; the file has ${s.file}`));
  if (!note) {
    td.append(span("line", "a key of the module's without a note"));
    return row;
  }
  td.append(span("line", note.line));
  const control = document.createElement("div");
  control.className = "setting-control";
  const send = (value, anyway) => settingChange(s, value, anyway);
  if (note.kind === "switch") {
    const wrap = document.createElement("label");
    wrap.className = "switch";
    const box = document.createElement("input");
    box.type = "checkbox";
    box.setAttribute("role", "switch");
    box.setAttribute("aria-label", label);
    box.checked = s.reading.value !== 0;
    box.addEventListener("change", () => send(box.checked ? "1" : "0"));
    wrap.append(box, span("track", ""), span("switch-state", box.checked ? "on" : "off"));
    control.append(wrap);
  } else {
    const slider = document.createElement("input");
    slider.type = "range";
    slider.min = String(note.min);
    slider.max = String(note.max);
    slider.step = String(sliderStep(note));
    slider.value = String(Math.max(note.min, Math.min(note.max, s.reading.value)));
    slider.setAttribute("aria-label", `${label}, from ${note.min} to ${note.max}`);
    const box = document.createElement("input");
    box.type = "text";
    box.inputMode = "decimal";
    box.className = "box";
    box.value = s.value;
    box.setAttribute("aria-label", label);
    slider.addEventListener("input", () => { box.value = numberText(note, slider.value); });
    slider.addEventListener("change", () => send(numberText(note, slider.value)));
    box.addEventListener("change", () => send(box.value.trim()));
    control.append(box, slider);
  }
  const back = document.createElement("button");
  back.type = "button";
  back.className = "to-default";
  back.textContent = `Default ${note.defaultText}`;
  back.title = `Back to the default, ${note.default}`;
  back.disabled = s.value === note.default;
  back.addEventListener("click", () => send(note.default));
  control.append(back);
  td.append(control);
  const range = note.kind === "switch" ? "on or off" : `makes sense from ${note.min} to ${note.max}`;
  td.append(span("facts", `${note.kind}, default ${note.defaultText}, ${range}`));
  // What the module makes of the value it read, and a change the studio refused.
  const refused = refusals.get(settingId(s));
  if (refused) {
    const p = span("setting-problem", refused.text);
    p.setAttribute("role", "alert");
    if (refused.anyway) {
      const take = document.createElement("button");
      take.type = "button";
      take.textContent = "Use it anyway";
      take.addEventListener("click", () => send(refused.value, true));
      p.append(" ", take);
    }
    td.append(p);
    row.classList.add("refused");
  } else if (s.reading.problem) {
    td.append(span("setting-problem", `"${s.value}" ${s.reading.problem}`));
    row.classList.add("misread");
  }
  return row;
}

function span(className, text) {
  const e = document.createElement("span");
  e.className = className;
  e.textContent = text;
  return e;
}

async function settingChange(s, value, anyway) {
  const id = settingId(s);
  try {
    await post("/api/settings", { section: s.section, key: s.key, value, ...(anyway ? { anyway: true } : {}) });
    refusals.delete(id);
    settingsProblem = "";
  } catch (e) {
    // A value refused for what the module would make of it may be taken anyway.
    const text = e.message;
    if (/^value: /.test(text)) refusals.set(id, { text: text.replace(/^value: /, ""), value, anyway: true });
    else if (/^key: /.test(text)) refusals.set(id, { text: text.replace(/^key: /, ""), value, anyway: false });
    else settingsProblem = text;
  }
  if (state) showSettings();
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
    refusals.clear();
  } catch (e) {
    settingsProblem = e.message;
  }
  if (state) showSettings();
}

$("save-settings").addEventListener("click", () => settingsRequest("/api/settings/save"));
$("discard-settings").addEventListener("click", () => settingsRequest("/api/settings/discard"));
$("default-settings").addEventListener("click", () => settingsRequest("/api/settings/defaults"));
