// What every suite that drives the real world editor needs around its steps:
// the programs it is given, a scratch folder with a fresh sample project, a
// private Xvfb, the editor started and waited for, the MCP client that talks
// to it through quorin_mcp, xdotool on its window, the editor's screen-probe
// file (QUORIN_SONDAS) read and waited on, pictures for the gallery, and the
// end of a run that leaves no process and no private folder behind.
//
// Two ways of playing the person live here. `probeScreen` aims in window
// pixels at the probes of a Map-shaped dump and holds every change over drawn
// frames; `desktopScreen` works on the whole display, with an object-shaped
// dump and a pointer that rests on the title bar. The suites differ in small
// ways that each of them needs (how a wait wiggles the pointer, whether a
// modifier gets a frame of its own); those are options, not copies.

import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { spawnEndingWithUs } from "./child_ending.mjs";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";

const here = path.dirname(fileURLToPath(import.meta.url));

// An instrumented editor on a loaded machine can take minutes over one call
// (a first edit of the sample took 13 s on an idle one): the calls get five
// minutes, so only an editor that stopped serving fails them.
export const callMs = 300000;

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The programs on the command line, resolved. A missing one ends the run with
// the usage line and exit code 2. With `gallery` the last argument is the
// gallery folder, made when absent.
export function suiteArguments(script, { gallery = true } = {}) {
  const names = ["<quorin_mcp>", "<quorin_studio>", "<quorin_sample_project>", "<amostra.json>"];
  if (gallery) names.push("<galeria>");
  const given = process.argv.slice(2, 2 + names.length);
  if (given.length < names.length || given.some((a) => !a)) {
    console.error(`uso: node ${script} ${names.join(" ")}`);
    process.exit(2);
  }
  const [mcp, studio, sample, description, pictures] = given.map((a) => path.resolve(a));
  if (gallery) fs.mkdirSync(pictures, { recursive: true });
  return { mcp, studio, sample, description, gallery: pictures };
}

// A wait that asks `check` every `every` ms until it answers something. A
// counted wait adds up its pauses, so a check that calls the editor makes it
// longer; a wall-clock one ends `ms` after it began whatever the checks cost.
export function waiter({ every = 100, wallClock = false } = {}) {
  return async function until(what, check, ms = 180000, pause = every) {
    if (wallClock) {
      for (const end = Date.now() + ms; Date.now() < end; ) {
        const v = await check();
        if (v) return v;
        await sleep(pause);
      }
    } else {
      for (let waited = 0; waited < ms; waited += pause) {
        const v = await check();
        if (v) return v;
        await sleep(pause);
      }
    }
    throw new Error(`esperou demais: ${what}`);
  };
}

// The run's scratch folder below QUORIN_TEST_TMP (the build tree's test-tmp
// otherwise), with a private MCP home in it.
export function scratchFolder(prefix) {
  const base = process.env.QUORIN_TEST_TMP || path.join(here, "..", "..", "..", "build", "test-tmp");
  fs.mkdirSync(base, { recursive: true });
  const scratch = fs.mkdtempSync(path.join(base, `${prefix}-`));
  const home = path.join(scratch, "h");
  fs.mkdirSync(home, { mode: 0o700 });
  return { scratch, home };
}

// A private runtime folder (XDG_RUNTIME_DIR) for editors that are killed: a
// killed editor leaves its socket and its geometry pages there, and `endRun`
// removes the folder whatever the outcome. Socket addresses are too short for
// the build tree, so it lives in the machine's temporary folder.
export function runtimeFolder(prefix) {
  const runtime = fs.mkdtempSync(path.join(os.tmpdir(), `${prefix}-`));
  fs.chmodSync(runtime, 0o700);
  return runtime;
}

// The editor's settings for the suites (tests/support/suite_graphics.settings,
// which the safety and recovery suites' projects open with too): the
// performance profile's values with the edge filter and the sun's shadows
// off and the decorative plants at a quarter, the least the profile allows,
// so a custom profile. Every step waits on frames, and a software rasteriser
// under the sanitizers draws this frame in about two thirds of the
// performance profile's time (the edge filter tone-maps up to nine taps a
// pixel; the grass cards are drawn over each other); no suite looks at
// either. A suite that needs a level sets it with quality_set.
export const suiteSettings = fs.readFileSync(path.join(here, "..", "..", "support", "suite_graphics.settings"), "utf8");

// The sample project, made anew in the scratch folder; a failed make ends the
// run with exit code 1. The editor opens it with `suiteSettings`.
export function makeSample(programs, scratch) {
  const project = path.join(scratch, "amostra");
  const made = spawnSync(programs.sample, [programs.description, project], { encoding: "utf8" });
  if (made.status !== 0) {
    console.error(made.stdout, made.stderr);
    process.exit(1);
  }
  fs.writeFileSync(path.join(project, "maps", "editor.graphics.settings"), suiteSettings);
  return project;
}

// The profile that makeSample's settings file chose, read back once the
// client is connected: the file is written here by hand, and an editor that
// stopped reading it would only draw slower frames, never fail a step.
export async function expectSuiteProfile(call) {
  const got = await call("quality_get", {});
  assert.equal(got.ok, true, JSON.stringify(got));
  const setting = (id) => ((got.settings || []).find((s) => s.id === id) || {}).value;
  assert.deepEqual(
    { profile: got.profile, matches: got.matches, antialiasing: setting("antialiasing"), shadow: setting("shadow_size") },
    { profile: "personalizado", matches: "personalizado", antialiasing: "desligado", shadow: "desligada" },
    `o editor nao abriu a amostra com o perfil das suites: ${JSON.stringify(got)}`);
}

// A private display: Xvfb picks a free number and writes it on fd 3. -r: no
// key repeats, so that a key held across slow frames is one press. The
// editor's window fills it and the processors draw every pixel of its view,
// so a suite asks for the smallest display its checks allow: 1280 x 800
// where the status messages they read may show cut with "…" (the bar
// shortens a long one below 1440 pixels; `showsSentence` accepts a cut
// start), 1440 x 900 where they need a whole one, the full size where they
// measure the window itself.
export async function privateDisplay(until, width = 1600, height = 1000) {
  const xvfb = spawnEndingWithUs("Xvfb", ["-displayfd", "3", "-screen", "0", `${width}x${height}x24`, "-nolisten", "tcp", "-r", "-noreset"], {
    stdio: ["ignore", "ignore", "ignore", "pipe"],
  });
  let number = "";
  xvfb.stdio[3].on("data", (d) => (number += d));
  await until("o Xvfb escolher o display", () => /\d+\n/.test(number), 30000);
  return { xvfb, display: `:${number.trim()}` };
}

// What the client, quorin_mcp and the editor share: the private MCP home, the
// calls' deadline and the display.
export function bridgeEnv(home, display, extra = {}) {
  return { ...process.env, QUORIN_MCP_HOME: home, QUORIN_MCP_PRAZO_MS: String(callMs), DISPLAY: display, ...extra };
}

// The editor's own variables on top of `env`: its probe file and software
// OpenGL. The display libraries' own leaks at exit (D-Bus, Mesa, fontconfig,
// X11, SDL) are not the editor's: an instrumented editor ends with them
// suppressed, as in the C++ suites that start it.
export function instrumentedEditorEnv(env, scratch, probesFile, extra = {}) {
  const suppressions = path.join(scratch, "lsan.txt");
  fs.writeFileSync(suppressions, ["libdbus-1.so", "swrast_dri.so", "libfontconfig.so", "libX11.so", "libSDL2",
    "libGLX_mesa.so", "libEGL_mesa.so"].map((l) => `leak:${l}\n`).join(""));
  return {
    ...env,
    ...extra,
    QUORIN_SONDAS: probesFile,
    LIBGL_ALWAYS_SOFTWARE: "1",
    LSAN_OPTIONS: `suppressions=${suppressions}`,
  };
}

// The file picker: zenity, first on the PATH given to the editor, answers with
// the path written in escolha.txt and notes every question in perguntas.txt;
// without a choice it is a cancel.
export function filePicker(scratch) {
  const bin = path.join(scratch, "bin");
  fs.mkdirSync(bin);
  const choice = path.join(scratch, "escolha.txt");
  const asked = path.join(scratch, "perguntas.txt");
  fs.writeFileSync(
    path.join(bin, "zenity"),
    `#!/bin/sh\necho "$@" >> '${asked}'\n[ -s '${choice}' ] || exit 1\ncat '${choice}'\n`,
    { mode: 0o755 },
  );
  return { bin, choice, asked };
}

// A box model of x by y by z as an OBJ file; `cuts` splits each face into a
// cuts x cuts grid, so a large count makes an import that runs for seconds.
export function writeBox(file, x, y, z, cuts = 1) {
  const lines = [];
  let count = 0;
  const face = (origin, u, v) => {
    const first = count + 1;
    for (let j = 0; j <= cuts; j++) {
      for (let i = 0; i <= cuts; i++) {
        const p = [0, 1, 2].map((k) => origin[k] + (u[k] * i) / cuts + (v[k] * j) / cuts);
        lines.push(`v ${p[0]} ${p[1]} ${p[2]}`);
        count++;
      }
    }
    const at = (i, j) => first + j * (cuts + 1) + i;
    for (let j = 0; j < cuts; j++) {
      for (let i = 0; i < cuts; i++) lines.push(`f ${at(i, j)} ${at(i + 1, j)} ${at(i + 1, j + 1)} ${at(i, j + 1)}`);
    }
  };
  // Outward faces: -z, +z, -y, +y, -x, +x.
  face([0, 0, 0], [0, y, 0], [x, 0, 0]);
  face([0, 0, z], [x, 0, 0], [0, y, 0]);
  face([0, 0, 0], [x, 0, 0], [0, 0, z]);
  face([0, y, 0], [0, 0, z], [x, 0, 0]);
  face([0, 0, 0], [0, 0, z], [0, y, 0]);
  face([x, 0, 0], [0, y, 0], [0, 0, z]);
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, lines.join("\n") + "\n");
  return file;
}

// ---- The editor. ----

// The editor started in `cwd`; what it says is kept for the failure's report.
// With `home` its record's file is known: it is named after the process id.
export function startEditor(program, { cwd, env, args = [], home }) {
  const child = spawnEndingWithUs(program, args, { cwd, env, stdio: ["ignore", "pipe", "pipe"] });
  const editor = { child, said: "" };
  child.stdout.on("data", (d) => (editor.said += d));
  child.stderr.on("data", (d) => (editor.said += d));
  editor.exited = new Promise((r) => child.once("exit", (code, signal) => r({ code, signal })));
  if (home) editor.file = path.join(home, "editors", `${child.pid}.json`);
  return editor;
}
// Waits for the editor's record (its bridge serves from then on); an editor
// that ends first fails the wait with what it said. With `read` the record is
// read and must name the editor's own process.
export async function published(until, editor, { read = true } = {}) {
  await until(`o registro do editor ${editor.child.pid}`, () => {
    if (editor.child.exitCode !== null) throw new Error(`o editor terminou:\n${editor.said}`);
    return fs.existsSync(editor.file);
  });
  if (!read) return undefined;
  editor.record = JSON.parse(fs.readFileSync(editor.file, "utf8"));
  assert.equal(editor.record.pid, editor.child.pid);
  return editor.record;
}
// The splash has the same process; the working window is the last one shown.
// Undefined while none is.
export function lastWindow(env, pid) {
  const r = spawnSync("xdotool", ["search", "--onlyvisible", "--pid", String(pid)], { env, encoding: "utf8" });
  const found = (r.stdout || "").trim().split("\n").filter(Boolean);
  return found[found.length - 1];
}

// xdotool on the suite's display. Checked, a failed command fails the step
// and its output is answered; unchecked, the whole result is. `timeout`
// bounds a command aimed at a window that has just gone.
export function xdotool(env, { checked = true, timeout } = {}) {
  return (args) => {
    const r = spawnSync("xdotool", args, { env, encoding: "utf8", timeout });
    if (!checked) return r;
    assert.equal(r.status, 0, `xdotool ${args.join(" ")}: ${r.stderr}`);
    return r.stdout;
  };
}
export function xdotoolPresent(env) {
  assert.ok(spawnSync("xdotool", ["version"], { env }).status === 0, "o xdotool falta");
}

// ---- The MCP client. ----

export async function connect(client, programs, env) {
  await client.connect(new StdioClientTransport({ command: programs.mcp, args: [], env, stderr: "ignore" }));
}
export function rawCall(client, name, args = {}) {
  return client.callTool({ name, arguments: args }, undefined, { timeout: callMs + 10000 });
}
// The answer's structured body; the text item always repeats it.
export function structured(r) {
  assert.deepEqual(JSON.parse(r.content[0].text), r.structuredContent);
  assert.equal(r.isError, !r.structuredContent.ok);
  return r.structuredContent;
}
export function caller(client) {
  return async (name, args = {}) => structured(await rawCall(client, name, args));
}
// Calls aimed at the editor `target()` answers by its id, so that a killed
// editor's record left behind never makes a call ambiguous.
export function aimedCaller(client, target) {
  const raw = (name, args = {}) => rawCall(client, name, { editor_id: target().record.editor_id, ...args });
  return { raw, call: async (name, args = {}) => structured(await raw(name, args)) };
}
export function aiClient(name = "ia") {
  return new Client({ name, version: "1.0.0" });
}

export async function step(name, body) {
  process.stdout.write(`- ${name} ... `);
  const started = Date.now();
  await body();
  process.stdout.write(`ok (${((Date.now() - started) / 1000).toFixed(1)} s)\n`);
}

// Root-mean-square difference (0..1) of two pictures inside a crop "WxH+X+Y".
export function difference(a, b, crop) {
  const r = spawnSync("compare", ["-metric", "RMSE", `${a}[${crop}]`, `${b}[${crop}]`, "null:"], { encoding: "utf8" });
  const m = /\(([0-9.e-]+)\)/.exec(r.stderr);
  assert.ok(m, `compare sem medida: ${r.stderr}`);
  return Number(m[1]);
}

// ---- Aiming in window pixels at a Map-shaped probe dump. ----

// The probe file: one item per line, fields split at tabs. Undefined before
// the first dump; with `needsMode` also while a dump lacks its mode line.
export function readProbeFile(file, { needsMode = false } = {}) {
  let text;
  try {
    text = fs.readFileSync(file, "utf8");
  } catch {
    return undefined;
  }
  const lines = text.split("\n").filter(Boolean).map((l) => l.split("\t"));
  const p = { frame: 0, anchors: [], bar: new Map(), probes: new Map(), mode: undefined };
  for (const f of lines) {
    if (f[0] === "quadro") p.frame = Number(f[1]);
    else if (f[0] === "janela") p.window = { w: Number(f[1]), h: Number(f[2]), scale: Number(f[3]) };
    else if (f[0] === "ancora") p.anchors.push({ name: f[1], index: Number(f[2]), x: +f[3], y: +f[4], w: +f[5], h: +f[6] });
    else if (f[0] === "barra") p.bar.set(Number(f[1]), { text: f[2], x: +f[3], y: +f[4], w: +f[5], h: +f[6] });
    else if (f[0] === "sonda") p.probes.set(f[1], { x: Number(f[2]), y: Number(f[3]) });
    else if (f[0] === "modo") p.mode = { mode: Number(f[1]), dirty: f[2] === "1", revision: Number(f[3]) };
  }
  return needsMode && !p.mode ? undefined : p;
}
export const shown = (point) => point && point.x >= 0 && point.y >= 0;

// Whether a status bar slot's text shows `sentence`: whole, or its start cut
// with "…" where the slot is narrower than the sentence. The room left to the
// message depends on the other readouts ("15 fps" takes a character more than
// "9 fps"), so a faster machine can cut a sentence a slower one shows whole.
export function showsSentence(text, sentence) {
  if (text.includes(sentence)) return true;
  if (!text.endsWith("…")) return false;
  const start = text.slice(0, -1).trimEnd();
  return start.length >= 24 && sentence.startsWith(start);
}

// How often a wait for frames looks at the probe file: a frame of a
// software-rendered editor lasts a quarter of a second or more, and every
// step waits on a few of them, so the look comes often enough to lose little
// of a frame; it reads only the file's first line, the frame's number.
const framePoll = 20;
// The number of the frame on file (its first line, "quadro"); undefined
// before the first dump, and with `needsMode` while the dump has no mode.
export function probeFileFrame(file, { needsMode = false } = {}) {
  let text;
  try {
    text = fs.readFileSync(file, "utf8");
  } catch {
    return undefined;
  }
  const first = text.slice(0, text.indexOf("\n")).split("\t");
  if (first[0] !== "quadro" || (needsMode && !text.includes("\nmodo\t"))) return undefined;
  return Number(first[1]);
}

// Pointer and keys. An instrumented editor drawing with software OpenGL runs
// at one or two frames a second, and a press released within one frame is no
// press: every change is held until the editor has drawn frames after it (a
// held button or key is activity, so it keeps drawing).
//
// Options:
// - `wiggleBack`: a wait moves the pointer one pixel aside and back to where
//   it rests, so it always ends exactly there, ready for a press; otherwise
//   it alternates between the two pixels.
// - `settleBeforePress`: a click waits two frames between the move and the
//   press; without, the pointer lands and the button goes down before the
//   same frame (a row or field tests the pointer's place in the frame that
//   sees the press).
// - `modifier`: "own-frame" holds a modifier a frame before its key,
//   "just-before" puts it down just before the key (the frame that sees the
//   key sees both), "chord" presses both in one xdotool call.
export function probeScreen({ env, probesFile, until, gallery, prefix, wiggleBack = false, settleBeforePress = true,
  modifier = "own-frame", needsMode = false }) {
  const s = { window: undefined };
  s.xdo = xdotool(env, { timeout: 30000 });
  const xdo = s.xdo;
  const moveTo = (x, y) => xdo(["mousemove", "--window", s.window, String(x), String(y)]);
  s.readProbes = () => readProbeFile(probesFile, { needsMode });
  // Waits for a dump the check accepts and returns it; the pointer is nudged
  // now and then, since an idle editor draws (and dumps) only on activity.
  s.probesUntil = (what, check, ms = 120000) => {
    let nudge = 0;
    return until(what, () => {
      const p = s.readProbes();
      if (p && check(p)) return p;
      if (s.window && ++nudge % 20 === 0) moveTo(4, 400 + (nudge % 40));
      return undefined;
    }, ms);
  };
  s.frameNow = () => probeFileFrame(probesFile, { needsMode }) ?? 0;
  // Waits for `count` more drawn frames; an idle editor draws only on
  // activity, so the pointer is wiggled by one pixel around `at` (when given)
  // every half second meanwhile.
  s.framesPass = async (count = 2, at) => {
    const from = s.frameNow();
    let wiggles = 0;
    let wiggled = Date.now();
    await until(`${count} quadros desenhados`, () => {
      if (s.frameNow() >= from + count) return true;
      if (at && Date.now() - wiggled >= 500) {
        wiggled = Date.now();
        if (wiggleBack) {
          moveTo(at.x + 1, at.y);
          moveTo(at.x, at.y);
        } else {
          moveTo(at.x + (++wiggles % 2), at.y);
        }
      }
      return false;
    }, 60000, framePoll);
  };
  s.move = (p) => moveTo(p.x, p.y);
  s.click = async (point, what, button = "1") => {
    assert.ok(shown(point), `${what} nao esta na tela`);
    moveTo(point.x, point.y);
    if (settleBeforePress) await s.framesPass(2, point);
    xdo(["mousedown", button]);
    await s.framesPass();
    xdo(["mouseup", button]);
    await s.framesPass(1, point);
  };
  s.press = async (key, mod) => {
    xdo(["windowfocus", "--sync", s.window]);
    if (mod && modifier === "chord") {
      xdo(["keydown", `${mod}+${key}`]);
      await s.framesPass();
      xdo(["keyup", `${mod}+${key}`]);
    } else {
      if (mod) {
        xdo(["keydown", mod]);
        if (modifier === "own-frame") await s.framesPass();
      }
      xdo(["keydown", key]);
      await s.framesPass();
      xdo(["keyup", key]);
      if (mod) xdo(["keyup", mod]);
    }
    await s.framesPass(1, { x: 4, y: 420 });
  };
  // Text arrives as text events, queued: no frame needs to see each key.
  s.type = async (text) => {
    xdo(["windowfocus", "--sync", s.window]);
    xdo(["type", "--delay", "120", text]);
    await s.framesPass(1, { x: 4, y: 420 });
  };
  // A picture of the window, kept in the gallery. Bounded: a picture of a
  // window that has just gone can wait for ever.
  s.picture = (name) => {
    const file = path.join(gallery, `${prefix}-${name}.png`);
    const r = spawnSync("import", ["-window", s.window, file], { env, encoding: "utf8", timeout: 30000 });
    assert.equal(r.status, 0, `import falhou: ${r.stderr}`);
    return file;
  };
  // The editor's working window, waited for together with the first dump:
  // the window can map after the record is published.
  s.attach = async (pid) => {
    await until("a janela do editor", () => {
      const found = lastWindow(env, pid);
      if (!found || !fs.existsSync(probesFile)) return false;
      s.window = found;
      return true;
    });
    return s.window;
  };
  // A failure's report: the error, the end of what the editor said, and a
  // picture of its window while it still runs.
  s.reportFailure = (e, editor) => {
    console.error(`\nFALHOU: ${e.stack || e}`);
    console.error(editor ? editor.said.slice(-4000) : "");
    if (s.window && editor && editor.child.exitCode === null) {
      try {
        s.picture("falha");
      } catch {}
    }
  };
  return s;
}

// ---- Playing the person on the whole display, with an object-shaped dump. ----

// Pictures of the whole display of `width` pixels a row; the pointer rests on
// the title bar, where it hovers no control and raises no tooltip.
export function desktopScreen({ env, display, probesFile, until, gallery, prefix, width }) {
  const s = { window: undefined, pictures: [] };
  const run = xdotool(env);
  s.xdo = (...args) => run(args);
  const xdo = s.xdo;
  // One picture of the whole display into the gallery.
  s.picture = (name) => {
    const file = path.join(gallery, `${prefix}-${name}.png`);
    const r = spawnSync("import", ["-display", display, "-window", "root", file], { encoding: "utf8" });
    assert.equal(r.status, 0, `import: ${r.stderr}`);
    assert.ok(fs.statSync(file).size > 10000, file);
    s.pictures.push(file);
    return file;
  };
  // The picture's pixels, 3 bytes a pixel, row by row.
  s.pixels = (file) => {
    const r = spawnSync("convert", [file, "-depth", "8", "rgb:-"], { maxBuffer: 64 << 20 });
    assert.equal(r.status, 0, `convert: ${r.stderr}`);
    return { data: r.stdout, width, at(x, y) { const i = 3 * (y * width + x); return [this.data[i], this.data[i + 1], this.data[i + 2]]; } };
  };
  s.near = (a, b, by = 24) => a.every((v, i) => Math.abs(v - b[i]) <= by);
  // The editor's latest probe file, parsed; null before its first frame.
  s.readProbes = () => {
    let text;
    try {
      text = fs.readFileSync(probesFile, "utf8");
    } catch {
      return null;
    }
    const out = { frame: -1, anchors: [], bar: [], probes: {}, mode: null, window: null };
    for (const line of text.split("\n")) {
      const f = line.split("\t");
      const n = (i) => Number(f[i]);
      if (f[0] === "quadro") out.frame = n(1);
      else if (f[0] === "janela") out.window = { width: n(1), height: n(2), scale: n(3) };
      else if (f[0] === "ancora") out.anchors.push({ name: f[1], index: n(2), x: n(3), y: n(4), w: n(5), h: n(6) });
      else if (f[0] === "barra") out.bar.push({ slot: n(1), text: f[2], x: n(3), y: n(4), w: n(5), h: n(6) });
      else if (f[0] === "sonda") out.probes[f[1]] = { x: n(2), y: n(3) };
      else if (f[0] === "modo") out.mode = { mode: n(1), dirty: n(2) === 1, revision: n(3) };
    }
    return out.frame >= 0 ? out : null;
  };
  s.barText = (p) => p.bar.map((b) => b.text).join(" | ");
  s.barSays = (p, sentence) => p.bar.some((b) => showsSentence(b.text, sentence));
  s.anchor = (p, name, index) => p.anchors.find((a) => a.name === name && (index === undefined || a.index === index));
  const resting = { x: 700, y: 14 };
  s.pointer = { ...resting };
  // Frames drawn after the one now on file: what is read then was drawn after
  // everything done before the call. An idle editor draws only when something
  // asks for a frame: the pointer is nudged by one pixel where it rests until
  // the frames have come.
  s.framesLater = async (count = 2) => {
    const now = (await until("o primeiro quadro das sondas", s.readProbes)).frame;
    let nudges = 0;
    let nudged = Date.now();
    return until(`${count} quadros depois do ${now}`, () => {
      if ((probeFileFrame(probesFile) ?? -1) >= now + count) {
        const p = s.readProbes();
        if (p && p.frame >= now + count) return p;
      }
      if (Date.now() - nudged >= 150) {
        nudged = Date.now();
        spawnSync("xdotool", ["mousemove", String(s.pointer.x + (++nudges % 2)), String(s.pointer.y)], { env });
      }
      return null;
    }, 180000, framePoll);
  };
  // The editor's working window; a search that finds nothing ends with
  // status 1.
  s.attach = async (pid) => {
    s.window = await until("a janela do editor", () => lastWindow(env, pid) || null, 60000, 200).catch(() => {
      throw new Error("a janela do editor nao apareceu");
    });
    return s.window;
  };
  // A key held over frames of its own: a press released within one frame is
  // no press, and a slow frame can last longer than any fixed wait.
  s.press = async (chord) => {
    xdo("windowfocus", "--sync", s.window);
    xdo("keydown", chord);
    await s.framesLater(2);
    xdo("keyup", chord);
    await s.framesLater(1);
  };
  // The pointer put at (x, y), rounded, and known to be there before the
  // next step. xdotool's --sync waits until the pointer leaves where it was,
  // up to 15 s, so a move to where it already rests (a frame wait's nudge
  // can leave it there) is not sent at all.
  s.moveTo = (x, y) => {
    s.pointer.x = Math.round(x);
    s.pointer.y = Math.round(y);
    const at = xdo("getmouselocation", "--shell");
    if (Number(/X=(-?\d+)/.exec(at)[1]) === s.pointer.x && Number(/Y=(-?\d+)/.exec(at)[1]) === s.pointer.y) return;
    xdo("mousemove", "--sync", String(s.pointer.x), String(s.pointer.y));
  };
  s.click = async (x, y) => {
    s.moveTo(x, y);
    await s.framesLater(2);
    xdo("mousedown", "1");
    await s.framesLater(2);
    xdo("mouseup", "1");
    await s.framesLater(2);
  };
  s.rest = async () => {
    s.moveTo(resting.x, resting.y);
    await s.framesLater(2);
  };
  // The window's place on the display: anchors are in window pixels.
  s.origin = () => {
    const g = xdo("getwindowgeometry", "--shell", s.window);
    return { x: Number(/X=(-?\d+)/.exec(g)[1]), y: Number(/Y=(-?\d+)/.exec(g)[1]) };
  };
  s.clickAnchor = async (a) => {
    const o = s.origin();
    await s.click(o.x + a.x + a.w / 2, o.y + a.y + a.h / 2);
  };
  // Text typed a few characters a frame: the editor keeps 16 typed characters
  // between two frames, and a slow frame lasts longer than 16 keys of the
  // typing's pace.
  s.typeSlowly = async (text) => {
    for (let i = 0; i < text.length; i += 6) {
      xdo("type", "--delay", "40", text.slice(i, i + 6));
      await s.framesLater(1);
    }
  };
  // The command palette (Ctrl+K): the query typed, its first row run with
  // Enter. The palette's rows are probes while it is open.
  s.paletteOpen = (p) => Object.keys(p.probes).some((k) => k.startsWith("TestPaletteRow/"));
  s.palette = async (query) => {
    assert.ok(!s.paletteOpen(await s.framesLater(1)), "a paleta ja estava aberta");
    await s.press("ctrl+k");
    await until("a paleta aberta", async () => s.paletteOpen(await s.framesLater(1)), 30000);
    await s.typeSlowly(query);
    await s.framesLater(3);
    assert.ok(s.paletteOpen(await s.framesLater(1)), `a paleta nao achou "${query}"`);
    await s.press("Return");
    await until("a paleta fechada", async () => !s.paletteOpen(await s.framesLater(1)), 30000);
  };
  // The gallery's pictures of this run, named once each.
  s.listPictures = () => {
    if (s.pictures.length) console.log(`galeria: ${[...new Set(s.pictures.map((f) => path.basename(f)))].join(", ")}`);
  };
  return s;
}

// A failure's report for a suite of several editors: the error, then what
// each editor said.
export function reportEditors(e, editors) {
  console.error(e);
  for (const editor of editors) console.error(`--- editor ${editor.pid ?? editor.child.pid}:\n${editor.said}`);
}

// ---- The end of a run. ----

// The clients closed and every editor still running ended: killed at once, or
// with `gently` asked to end (SIGTERM) and killed after a minute. Then
// `afterEditors` (keys a suite may have left down), the display, the private
// runtime folder whatever the outcome, and the scratch folder only after a
// pass: a failure's is kept for a look.
export async function endRun({ failed, scratch, clients = [], editors = [], gently = false, afterEditors, xvfb, runtime }) {
  for (const c of clients) await c.close().catch(() => {});
  for (const editor of editors) {
    if (!editor || editor.child.exitCode !== null || editor.child.signalCode !== null) continue;
    if (gently) {
      editor.child.kill("SIGTERM");
      const late = setTimeout(() => editor.child.kill("SIGKILL"), 60000);
      await editor.exited;
      clearTimeout(late);
    } else {
      editor.child.kill("SIGKILL");
      await editor.exited;
    }
  }
  if (afterEditors) afterEditors();
  if (xvfb) xvfb.kill("SIGTERM");
  if (runtime) fs.rmSync(runtime, { recursive: true, force: true });
  if (!failed) fs.rmSync(scratch, { recursive: true, force: true });
}

// Runs the steps and ends the process: a failure is told by `report` and
// ends it with exit code 1, after the run ended as `ending()` asks of
// `endRun` and `after` (when given) had its say; a pass says so with
// `passed` (when given) and exit code 0.
export async function runSteps(body, { report, ending, after, passed }) {
  let failed = false;
  try {
    await body();
  } catch (e) {
    failed = true;
    report(e);
  } finally {
    await endRun({ failed, ...ending() });
  }
  if (after) after();
  if (failed) process.exit(1);
  if (passed) passed();
  process.exit(0);
}

// ---- A whole run of one editor aimed at through its probes. ----

// The setting of a suite that plays the person on one editor's window: its
// programs, scratch folder and sample project, a private display of `width`
// by `height`, the editor's environment (`editorEnv` adds to it, given the
// scratch folder; with `picker` the zenity stand-in comes first on its
// PATH), the screen (`screen` holds its options) and the AI client;
// `screen.prefix` names the pictures when `prefix`, the scratch folder's
// name, should not. `run` starts the editor and connects the client (or,
// with `start` false, leaves both to the steps: `startEditor` and
// `connect`), runs the steps and ends the run.
export async function probeSuite(script, { prefix, width = 1600, height = 1000, wait = {}, screen: aim = {},
  editorArgs = [], editorEnv = () => ({}), picker = false }) {
  const programs = suiteArguments(script);
  const { scratch, home } = scratchFolder(prefix);
  const until = waiter(wait);
  const project = makeSample(programs, scratch);
  const map = path.join(project, "maps", "mundo.scene");
  const { xvfb, display } = await privateDisplay(until, width, height);
  const probesFile = path.join(scratch, "sondas.txt");
  const env = bridgeEnv(home, display);
  const s = { programs, scratch, home, until, project, map, probesFile, env, xvfb, editor: undefined };
  if (picker) s.picker = filePicker(scratch);
  s.editorEnv = instrumentedEditorEnv(env, scratch, probesFile, {
    ...(picker ? { PATH: `${s.picker.bin}:${process.env.PATH}` } : {}),
    ...editorEnv(scratch),
  });
  s.screen = probeScreen({ env, probesFile, until, gallery: programs.gallery, prefix, ...aim });
  s.client = aiClient();
  s.call = caller(s.client);
  // The editor, started anew on the same project and home; its window is
  // the screen's from then on.
  s.startEditor = async () => {
    fs.rmSync(probesFile, { force: true });
    s.screen.window = undefined;
    s.editor = startEditor(programs.studio, { cwd: project, env: s.editorEnv, args: editorArgs, home });
    await published(until, s.editor, { read: false });
    await s.screen.attach(s.editor.child.pid);
    return s.editor;
  };
  s.connect = () => connect(s.client, programs, env);
  s.run = (body, { start = true } = {}) => runSteps(async () => {
    xdotoolPresent(env);
    if (start) {
      await s.startEditor();
      await s.connect();
      await expectSuiteProfile(s.call);
    }
    await body();
  }, {
    report: (e) => s.screen.reportFailure(e, s.editor),
    ending: () => ({ scratch, clients: [s.client], editors: [s.editor], xvfb }),
  });
  return s;
}

// ---- A whole run of one editor played on the whole display. ----

// The setting of a suite that plays the person on the display of `width` by
// `height` with the editor's window filling it: its programs, scratch folder
// and sample project, one environment for the client, quorin_mcp and the
// editor (with `filePicker` the zenity stand-in first on its PATH), the
// screen and the AI client; `pictures` names the gallery's pictures. `run`
// starts the editor, connects the client, runs the steps and ends the run,
// the editor asked to end first.
export async function desktopSuite(script, { prefix, pictures = prefix, width = 1600, height = 1000, picker = false }) {
  const programs = suiteArguments(script);
  const { scratch, home } = scratchFolder(prefix);
  // A check that calls the editor can take a frame or more: the waits last
  // their time of the wall clock.
  const until = waiter({ every: 50, wallClock: true });
  const project = makeSample(programs, scratch);
  const { xvfb, display } = await privateDisplay(until, width, height);
  const probesFile = path.join(scratch, "sondas.txt");
  const s = { programs, scratch, home, until, project, probesFile, xvfb, editor: undefined };
  if (picker) s.picker = filePicker(scratch);
  s.env = bridgeEnv(home, display, {
    ...(picker ? { PATH: `${s.picker.bin}:${process.env.PATH}` } : {}),
    QUORIN_SONDAS: probesFile,
    // The editor's settings, caches and trash stay in the scratch folder.
    HOME: path.join(scratch, "casa"),
    XDG_CONFIG_HOME: path.join(scratch, "config"),
    XDG_DATA_HOME: path.join(scratch, "dados"),
    XDG_CACHE_HOME: path.join(scratch, "cache"),
    // Mesa's compiled shaders are the machine's, not the editor's: kept where
    // they were, so that a cold cache does not cost every run its compiles.
    MESA_SHADER_CACHE_DIR:
      process.env.MESA_SHADER_CACHE_DIR ||
      path.join(process.env.XDG_CACHE_HOME || path.join(os.homedir(), ".cache"), "mesa_shader_cache"),
  });
  fs.mkdirSync(s.env.HOME);
  s.screen = desktopScreen({ env: s.env, display, probesFile, until, gallery: programs.gallery, prefix: pictures, width });
  s.client = aiClient();
  s.call = caller(s.client);
  s.run = (body) => runSteps(async () => {
    s.editor = startEditor(programs.studio, { cwd: project, env: s.env, args: ["--mcp"], home });
    await published(until, s.editor, { read: false });
    await connect(s.client, programs, s.env);
    await expectSuiteProfile(s.call);
    await s.screen.attach(s.editor.child.pid);
    await body();
  }, {
    report: (e) => {
      console.error(e);
      if (s.editor) console.error(`--- editor:\n${s.editor.said}`);
    },
    ending: () => ({ scratch, clients: [s.client], editors: [s.editor], gently: true, xvfb }),
    after: () => s.screen.listPictures(),
    passed: () => console.log("1 passed, 0 failed"),
  });
  return s;
}
