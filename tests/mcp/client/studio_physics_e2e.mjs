// The physics mode's joints in the real world editor with the AI editing at
// the same time, driven from outside as a person drives it: xdotool presses
// and drags on the editor's window under a private Xvfb, aimed by the
// screen-probe file (QUORIN_SONDAS), while the MCP client SDK talks to the
// editor through quorin_mcp. The sample map gets a dynamic crate with a hinge
// to the world. A press-drag on the hinge's arrow moves its anchor while the
// AI changes the world's physics (world_configure): both land, neither takes
// the other away. A second drag is open when the AI deletes the crate: the
// deletion waits for the drag's end (or answers editor_busy), and the joint
// leaves the panel with its crate. Undoing the AI's two steps (history_undo)
// and the person's one (Ctrl Z) gives back the map's physics and joints as
// they were on disk. Every state is saved as a picture in the gallery.
//
//   node studio_physics_e2e.mjs <quorin_mcp> <quorin_studio> <quorin_sample_project> <amostra.json> <gallery>
//
// Every step asserts; the first failure ends the run with exit code 1.

import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { spawnEndingWithUs } from "./child_ending.mjs";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";

const [mcpArg, studioArg, sampleArg, descriptionArg, galleryArg] = process.argv.slice(2);
if (!mcpArg || !studioArg || !sampleArg || !descriptionArg || !galleryArg) {
  console.error("uso: node studio_physics_e2e.mjs <quorin_mcp> <quorin_studio> <quorin_sample_project> <amostra.json> <galeria>");
  process.exit(2);
}
const here = path.dirname(fileURLToPath(import.meta.url));
const base = process.env.QUORIN_TEST_TMP || path.join(here, "..", "..", "..", "build", "test-tmp");
fs.mkdirSync(base, { recursive: true });
const scratch = fs.mkdtempSync(path.join(base, "fisica-"));
const home = path.join(scratch, "h");
fs.mkdirSync(home, { mode: 0o700 });
const gallery = path.resolve(galleryArg);
fs.mkdirSync(gallery, { recursive: true });
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
async function until(what, check, ms = 180000) {
  for (let waited = 0; waited < ms; waited += 100) {
    const v = await check();
    if (v) return v;
    await sleep(100);
  }
  throw new Error(`esperou demais: ${what}`);
}

const project = path.join(scratch, "amostra");
const made = spawnSync(path.resolve(sampleArg), [path.resolve(descriptionArg), project], { encoding: "utf8" });
if (made.status !== 0) {
  console.error(made.stdout, made.stderr);
  process.exit(1);
}
const map = path.join(project, "maps", "mundo.scene");

const xvfb = spawnEndingWithUs("Xvfb", ["-displayfd", "3", "-screen", "0", "1600x1000x24", "-nolisten", "tcp", "-r"], {
  stdio: ["ignore", "ignore", "ignore", "pipe"],
});
let displayNumber = "";
xvfb.stdio[3].on("data", (d) => (displayNumber += d));
await until("o Xvfb escolher o display", () => /\d+\n/.test(displayNumber), 30000);
const callMs = 300000;
const probesFile = path.join(scratch, "sondas.txt");
const env = {
  ...process.env,
  QUORIN_MCP_HOME: home,
  QUORIN_MCP_PRAZO_MS: String(callMs),
  DISPLAY: `:${displayNumber.trim()}`,
};
// The display libraries' own leaks at exit (D-Bus, Mesa, fontconfig, X11,
// SDL) are not the editor's: an instrumented editor ends with them suppressed,
// as in the C++ suites that start it.
const suppressions = path.join(scratch, "lsan.txt");
fs.writeFileSync(suppressions, ["libdbus-1.so", "swrast_dri.so", "libfontconfig.so", "libX11.so", "libSDL2",
  "libGLX_mesa.so", "libEGL_mesa.so"].map((l) => `leak:${l}\n`).join(""));
const editorEnv = {
  ...env,
  QUORIN_SONDAS: probesFile,
  LIBGL_ALWAYS_SOFTWARE: "1",
  LSAN_OPTIONS: `suppressions=${suppressions}`,
};
const xdo = (args) => {
  const r = spawnSync("xdotool", args, { env, encoding: "utf8", timeout: 30000 });
  assert.equal(r.status, 0, `xdotool ${args.join(" ")}: ${r.stderr}`);
  return r.stdout;
};

// ---- The probe file: one item per line, fields split at tabs. ----
function readProbes() {
  let text;
  try {
    text = fs.readFileSync(probesFile, "utf8");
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
  return p;
}
// Waits for a dump the check accepts and returns it; the pointer is nudged now
// and then, since an idle editor draws (and dumps) only on activity.
let window;
async function probesUntil(what, check, ms = 120000) {
  let nudge = 0;
  return until(what, () => {
    const p = readProbes();
    if (p && check(p)) return p;
    if (window && ++nudge % 20 === 0) xdo(["mousemove", "--window", window, "4", String(400 + (nudge % 40))]);
    return undefined;
  }, ms);
}
const shown = (point) => point && point.x >= 0 && point.y >= 0;

// ---- Pointer and keys. An instrumented editor drawing with software OpenGL
// runs at one or two frames a second, and a press released within one frame
// is no press: every change is held until the editor has drawn two frames
// after it (a held button or key is activity, so it keeps drawing). ----
const frameNow = () => (readProbes() || { frame: 0 }).frame;
// Waits for `count` more drawn frames; an idle editor draws only on activity,
// so the pointer is wiggled by one pixel around `at` (when given) meanwhile.
async function framesPass(count = 2, at) {
  const from = frameNow();
  let wiggle = 0;
  await until(`${count} quadros desenhados`, () => {
    if (frameNow() >= from + count) return true;
    if (at && ++wiggle % 5 === 0) {
      xdo(["mousemove", "--window", window, String(at.x + ((wiggle / 5) % 2)), String(at.y)]);
    }
    return false;
  }, 60000);
}
async function click(point, what) {
  assert.ok(shown(point), `${what} nao esta na tela`);
  xdo(["mousemove", "--window", window, String(point.x), String(point.y)]);
  await framesPass(2, point);
  xdo(["mousedown", "1"]);
  await framesPass();
  xdo(["mouseup", "1"]);
  await framesPass(1, point);
}
async function press(key, modifier) {
  xdo(["windowfocus", "--sync", window]);
  if (modifier) {
    xdo(["keydown", modifier]);
    await framesPass();
  }
  xdo(["keydown", key]);
  await framesPass();
  xdo(["keyup", key]);
  if (modifier) xdo(["keyup", modifier]);
  await framesPass(1, { x: 4, y: 420 });
}
// Text arrives as text events, queued: no frame needs to see each key.
async function type(text) {
  xdo(["windowfocus", "--sync", window]);
  xdo(["type", "--delay", "120", text]);
  await framesPass(1, { x: 4, y: 420 });
}

// ---- Pictures of the window, kept in the gallery. ----
function picture(name) {
  const file = path.join(gallery, `fisica-${name}.png`);
  // Bounded: a picture of a window that has just gone can wait for ever.
  const r = spawnSync("import", ["-window", window, file], { env, encoding: "utf8", timeout: 30000 });
  assert.equal(r.status, 0, `import falhou: ${r.stderr}`);
  return file;
}
const client = new Client({ name: "ia", version: "1.0.0" });
async function call(name, args = {}) {
  const r = await client.callTool({ name, arguments: args }, undefined, { timeout: callMs + 10000 });
  assert.deepEqual(JSON.parse(r.content[0].text), r.structuredContent);
  assert.equal(r.isError, !r.structuredContent.ok);
  return r.structuredContent;
}
async function step(name, body) {
  process.stdout.write(`- ${name} ... `);
  const began = Date.now();
  await body();
  process.stdout.write(`ok (${Math.round((Date.now() - began) / 1000)} s)\n`);
}


// The crate and its hinge, written into the sample map before the editor
// opens it: object 8 ("Caixote 1") gets a dynamic body, joint 42 hinges it to
// the world about its Y axis, and the next free id moves past the joint.
const crate = 8;
const joint = 42;
{
  const lines = fs.readFileSync(map, "utf8").split("\n");
  assert.equal(lines[1], "42 40", "o mapa da amostra mudou de forma");
  lines[1] = "43 40";
  const row = lines.findIndex((l) => l.startsWith(`${crate} amostra_caixote "`));
  assert.ok(row > 0, "o caixote da amostra sumiu");
  const name = lines[row].indexOf('"', lines[row].indexOf('"') + 1);
  const after = lines[row].slice(name + 2).split(" ");
  after[13] = "1"; // x y z pitch yaw roll sx sy sz solid visible locked parent body
  lines[row] = `${lines[row].slice(0, name + 2)}${after.join(" ")}`;
  const joints = lines.indexOf("JOINTS 0");
  assert.ok(joints > 0, "o mapa da amostra tem juntas");
  lines.splice(joints, 1, "JOINTS 1", `${joint} 1 ${crate} 0 0 0.5 0 0 1 0 0 0 0 0 0 0 0`);
  fs.writeFileSync(map, lines.join("\n"));
}
// What the physics and joints look like in a map file.
function physicsOf(text) {
  const lines = text.split("\n");
  const physics = lines.find((l) => l.startsWith("PHYSICS "));
  const at = lines.findIndex((l) => l.startsWith("JOINTS "));
  const count = Number(lines[at].split(" ")[1]);
  return { physics, joints: lines.slice(at, at + 1 + count) };
}
let original;
const jointLine = (j) => j.joints.find((l) => l.startsWith(`${joint} `));

let failed = false;
const child = spawnEndingWithUs(path.resolve(studioArg), ["--executar", "fisica"], { cwd: project, env: editorEnv, stdio: ["ignore", "pipe", "pipe"] });
let said = "";
child.stdout.on("data", (d) => (said += d));
child.stderr.on("data", (d) => (said += d));
const exited = new Promise((r) => child.once("exit", (code, signal) => r({ code, signal })));
const anchorOf = (p, name) => {
  const a = p.anchors.find((x) => x.name === name);
  return a && { x: Math.round(a.x + a.w / 2), y: Math.round(a.y + a.h / 2) };
};
const inWindow = (p, point) => shown(point) && point.x < p.window.w && point.y < p.window.h;
// The map on disk after the editor saved it, for its physics and joints.
async function savedPhysics() {
  const saved = await call("world_save", {});
  assert.equal(saved.ok, true, JSON.stringify(saved));
  return physicsOf(fs.readFileSync(map, "utf8"));
}
const jointGesture = (p) => p.probes.has("TestGesture/9");
// Presses the joint's X arrow and drags it a little along itself; returns
// once the editor shows the open joint gesture.
async function grabArrow() {
  const p = await probesUntil("as setas da junta na vista", (q) =>
    inWindow(q, q.probes.get("TestJointHandle/0")) && inWindow(q, q.probes.get("TestJointAnchor")));
  const handle = p.probes.get("TestJointHandle/0");
  const anchor = p.probes.get("TestJointAnchor");
  xdo(["mousemove", "--window", window, String(handle.x), String(handle.y)]);
  await framesPass(2, handle);
  xdo(["mousedown", "1"]);
  await framesPass();
  for (const share of [0.25, 0.5, 0.75]) {
    const at = { x: Math.round(handle.x + (handle.x - anchor.x) * share), y: Math.round(handle.y + (handle.y - anchor.y) * share) };
    xdo(["mousemove", "--window", window, String(at.x), String(at.y)]);
    await framesPass();
  }
  return probesUntil("o gesto da junta aberto", jointGesture);
}
try {
  assert.ok(spawnSync("xdotool", ["version"], { env }).status === 0, "o xdotool falta");
  const record = path.join(home, "editors", `${child.pid}.json`);
  await until("o registro do editor", () => {
    if (child.exitCode !== null) throw new Error(`o editor terminou:\n${said}`);
    return fs.existsSync(record);
  });
  await client.connect(new StdioClientTransport({ command: path.resolve(mcpArg), args: [], env, stderr: "ignore" }));
  await until("a janela do editor", () => {
    const r = spawnSync("xdotool", ["search", "--onlyvisible", "--pid", String(child.pid)], { env, encoding: "utf8" });
    const windows = r.stdout.trim().split("\n").filter(Boolean);
    if (windows.length === 0 || !fs.existsSync(probesFile)) return false;
    window = windows[windows.length - 1];
    return true;
  });

  await step("o painel de fisica lista a junta do caixote; um clique nela mostra as setas na vista", async () => {
    const panel = await probesUntil("a linha da junta no painel", (p) => p.window && shown(anchorOf(p, `junta:${joint}`)));
    assert.ok(shown(anchorOf(panel, `corpo:${crate}`)), "o caixote nao aparece entre os corpos do mapa");
    // The map as the editor writes it, before anyone edits it.
    original = await savedPhysics();
    assert.equal(original.joints.length, 2, JSON.stringify(original));
    await click(anchorOf(panel, `junta:${joint}`), "a linha da junta");
    await probesUntil("o caixote selecionado pela junta", (p) => p.probes.has(`TestSelected/${crate}`));
    // F frames the selection, so the crate and its arrows stand in the view.
    await press("f");
    await probesUntil("as setas da junta", (p) => inWindow(p, p.probes.get("TestJointHandle/0")));
    picture("junta-escolhida");
  });

  let dragged;
  await step("com o arraste da ancora aberto, world_configure muda a fisica; os dois ficam no mapa", async () => {
    const before = (await call("world_info", {})).revision;
    await grabArrow();
    let answer;
    const configuring = call("world_configure", { physics: { gravity: 12 }, base_revision: before, wait_ms: 30000 })
      .then((r) => (answer = r));
    await until("o gesto aberto para a IA", async () => answer !== undefined || (await call("world_info", {})).gesture_open === true, 60000);
    picture("junta-arrastando");
    const duringDrag = answer !== undefined;
    xdo(["mouseup", "1"]);
    await probesUntil("o gesto da junta fechado", (p) => !jointGesture(p));
    await configuring;
    console.log(`\n  (world_configure respondeu ${duringDrag ? "durante" : "depois d"}o arraste)`);
    assert.equal(answer.ok, true, JSON.stringify(answer));
    dragged = await savedPhysics();
    assert.ok(dragged.physics.startsWith("PHYSICS 12 "), dragged.physics);
    assert.notEqual(jointLine(dragged), jointLine(original), "a ancora da junta nao mudou");
    // Only the anchor moved: the hinge still joins the crate to the world about Y.
    const [id, type, a, b] = jointLine(dragged).split(" ");
    assert.deepEqual([id, type, a, b], [String(joint), "1", String(crate), "0"]);
    picture("junta-arrastada");
  });

  let deleted;
  await step("objects_delete do caixote durante outro arraste espera o fim dele; a junta sai do painel", async () => {
    const revision = (await call("world_info", {})).revision;
    await grabArrow();
    let answer;
    const deleting = call("objects_delete", { ids: [crate], base_revision: revision, wait_ms: 30000 }).then((r) => (answer = r));
    await until("o gesto aberto para a IA", async () => answer !== undefined || (await call("world_info", {})).gesture_open === true, 60000);
    await framesPass(2);
    if (answer !== undefined) {
      // Refused while the person drags, never landed under the drag.
      assert.equal(answer.ok, false, `a exclusao nao esperou o arraste: ${JSON.stringify(answer)}`);
      assert.equal(answer.error.code, "editor_busy", JSON.stringify(answer));
    }
    assert.ok(readProbes().probes.has("TestGesture/9"), "o arraste fechou sozinho");
    assert.ok(shown(anchorOf(readProbes(), `junta:${joint}`)), "a junta saiu do painel durante o arraste");
    picture("junta-exclusao-esperando");
    // Esc ends the drag where it began.
    await press("Escape");
    xdo(["mouseup", "1"]);
    await probesUntil("o gesto da junta fechado", (p) => !jointGesture(p));
    await deleting;
    console.log(`\n  (objects_delete ${answer.ok ? "esperou o fim do arraste" : "respondeu editor_busy"})`);
    deleted = answer.ok ? answer : await call("objects_delete", { ids: [crate], base_revision: (await call("world_info", {})).revision });
    assert.equal(deleted.ok, true, JSON.stringify(deleted));
    assert.ok(deleted.deleted.includes(crate), JSON.stringify(deleted));
    await probesUntil("a junta fora do painel", (p) => !p.anchors.some((a) => a.name === `junta:${joint}`) && !p.probes.has("TestJointHandle/0"));
    assert.equal((await savedPhysics()).joints[0], "JOINTS 0");
    picture("junta-excluida");
  });

  await step("history_undo dos dois passos da IA e um Ctrl Z devolvem a fisica e a junta do mapa", async () => {
    const undone = await call("history_undo", {});
    assert.equal(undone.ok, true, JSON.stringify(undone));
    await probesUntil("a junta de volta ao painel", (p) => shown(anchorOf(p, `junta:${joint}`)));
    assert.deepEqual(await savedPhysics(), dragged);
    const again = await call("history_undo", {});
    assert.equal(again.ok, true, JSON.stringify(again));
    const physicsBack = await savedPhysics();
    assert.equal(physicsBack.physics, original.physics);
    assert.deepEqual(physicsBack.joints, dragged.joints);
    // The anchor's drag was the person's: their own undo takes it back.
    await press("z", "ctrl");
    await until("a ancora de volta", async () => jointLine(await savedPhysics()) === jointLine(original), 120000);
    assert.deepEqual(await savedPhysics(), original);
    picture("mapa-restaurado");
  });

  child.kill("SIGTERM");
  const end = await exited;
  assert.equal(end.code, 0, said);
} catch (e) {
  failed = true;
  console.error(`\nFALHOU: ${e.stack || e}`);
  console.error(said.slice(-4000));
  if (window && child.exitCode === null) {
    try {
      picture("falha");
    } catch {}
  }
} finally {
  await client.close().catch(() => {});
  if (child.exitCode === null) child.kill("SIGKILL");
  xvfb.kill();
}
if (!failed) fs.rmSync(scratch, { recursive: true, force: true });
process.exit(failed ? 1 : 0);
