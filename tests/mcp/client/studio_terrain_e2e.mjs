// The terrain mode of the real world editor driven from outside as a person
// drives it: xdotool presses T, holds the left button over the ground for a
// Raise stroke and presses Ctrl Z and Ctrl Y under a private Xvfb, aiming by
// the screen-probe file the editor rewrites after every drawn frame
// (QUORIN_SONDAS). The ground is read back through quorin_mcp with the MCP
// client SDK (terrain_sample). A terrain_sculpt sent while the person's stroke
// is open waits for it, and the two become two undo steps. The ramp is
// dragged from one ground point to another and the map water placed by a
// click, each one undo step read back through terrain_sample and water_list;
// a brush preset is saved through its menu under a typed name. A heightmap is
// dropped on the window by an XDND drag source of our own (xdnd_drop.py over
// python3-xlib, since xdotool cannot drop files). Then a material ZIP made
// with the `zip` command and a plant GLB made with glTF-Transform's command
// line are imported through the file picker (a zenity stand-in on PATH
// answers with the chosen file), each undone and redone, checked on the saved
// map text. Last, the editor is started again on the same project, home and
// settings folders, and its presets menu lists and applies the saved preset.
// Every state is saved as a picture in the gallery folder.
//
//   node studio_terrain_e2e.mjs <quorin_mcp> <quorin_studio> <quorin_sample_project> <amostra.json> <gallery>
//
// Every step asserts; the first failure ends the run with exit code 1.

import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { expectSuiteProfile, probeSuite, shown, showsSentence, step } from "./studio_harness.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
// Only a dump with its mode line is read. The pointer's waits and presses
// below are this suite's own: they wiggle it where it rests.
const suite = await probeSuite("studio_terrain_e2e.mjs", {
  prefix: "terreno", width: 1280, height: 800, wait: { wallClock: true },
  screen: { prefix: "mcp-terreno", needsMode: true }, editorArgs: ["--mcp"], picker: true,
  editorEnv: (scratch) => ({
    // The editor's settings and trash stay in the scratch folder.
    XDG_CONFIG_HOME: path.join(scratch, "config"),
    XDG_DATA_HOME: path.join(scratch, "dados"),
  }),
});
const { until, scratch, project, map, env, call, screen } = suite;
const { xdo, readProbes, frameNow, picture } = screen;
const { choice, asked } = suite.picker;

// ---- The files the person picks. ----
const sources = path.join(scratch, "fontes");
fs.mkdirSync(sources);
// A material in the form the stores hand out: colour, normal and roughness
// maps of one name, packed by the `zip` command.
for (const [name, colour] of [["rocha_diff", "#8a7a66"], ["rocha_nor_gl", "#8080ff"], ["rocha_rough", "#b0b0b0"]]) {
  const r = spawnSync("convert", ["-size", "64x64", `xc:${colour}`, "-depth", "8", path.join(sources, `${name}.png`)], { encoding: "utf8" });
  assert.equal(r.status, 0, `convert: ${r.stderr}`);
}
const materialZip = path.join(sources, "rocha.zip");
{
  const r = spawnSync("zip", ["-j", "-q", materialZip, ...["rocha_diff", "rocha_nor_gl", "rocha_rough"].map((n) => path.join(sources, `${n}.png`))], { encoding: "utf8" });
  assert.equal(r.status, 0, `zip: ${r.stderr}`);
}
// A plant mesh: a small upright cross of two quads written as a glTF JSON
// file with its buffer inline and without indices, which glTF-Transform's
// command line welds into an indexed binary glTF, as an artist's tool chain
// hands one out.
const plantGltf = path.join(sources, "moita.gltf");
{
  const positions = new Float32Array([
    -0.5, 0, 0, 0.5, 0, 0, 0.5, 1, 0, -0.5, 0, 0, 0.5, 1, 0, -0.5, 1, 0,
    0, 0, -0.5, 0, 0, 0.5, 0, 1, 0.5, 0, 0, -0.5, 0, 1, 0.5, 0, 1, -0.5,
  ]);
  const normals = new Float32Array(36);
  for (let v = 0; v < 12; v++) normals[v * 3 + (v < 6 ? 2 : 0)] = 1;
  const data = Buffer.concat([Buffer.from(positions.buffer), Buffer.from(normals.buffer)]);
  fs.writeFileSync(plantGltf, JSON.stringify({
    asset: { version: "2.0", generator: "studio_terrain_e2e" },
    scene: 0,
    scenes: [{ nodes: [0] }],
    nodes: [{ mesh: 0, name: "moita" }],
    meshes: [{ name: "moita", primitives: [{ attributes: { POSITION: 0, NORMAL: 1 }, material: 0 }] }],
    materials: [{ name: "folha", pbrMetallicRoughness: { baseColorFactor: [0.2, 0.55, 0.2, 1], metallicFactor: 0 } }],
    buffers: [{ byteLength: data.length, uri: `data:application/octet-stream;base64,${data.toString("base64")}` }],
    bufferViews: [
      { buffer: 0, byteOffset: 0, byteLength: positions.byteLength },
      { buffer: 0, byteOffset: positions.byteLength, byteLength: normals.byteLength },
    ],
    accessors: [
      { bufferView: 0, componentType: 5126, count: 12, type: "VEC3", min: [-0.5, 0, -0.5], max: [0.5, 1, 0.5] },
      { bufferView: 1, componentType: 5126, count: 12, type: "VEC3" },
    ],
  }));
}
const plantGlb = path.join(sources, "moita.glb");
{
  const cli = path.join(here, "node_modules", "@gltf-transform", "cli", "bin", "cli.js");
  const r = spawnSync(process.execPath, [cli, "weld", plantGltf, plantGlb], { encoding: "utf8" });
  assert.equal(r.status, 0, `gltf-transform: ${r.stdout}${r.stderr}`);
  const glb = fs.readFileSync(plantGlb);
  assert.equal(glb.readUInt32LE(0), 0x46546c67, "o gltf-transform nao escreveu um GLB");
  const json = JSON.parse(glb.subarray(20, 20 + glb.readUInt32LE(12)).toString("utf8"));
  // Welded: the twelve corners became eight indexed vertices.
  assert.equal(json.accessors[json.meshes[0].primitives[0].attributes.POSITION].count, 8);
  assert.ok(json.meshes[0].primitives[0].indices !== undefined, "a malha soldada nao tem indices");
}
// A heightmap as a painter saves one: a grey ramp, white on the top row and
// black on the bottom one, dropped on the window in the Relevo tab.
const heightmapPng = path.join(sources, "relevo.png");
{
  const r = spawnSync("convert", ["-size", "64x64", "gradient:white-black", "-colorspace", "Gray", "-depth", "16", heightmapPng], { encoding: "utf8" });
  assert.equal(r.status, 0, `convert: ${r.stderr}`);
}


const statusText = (p) => (p.bar.get(9) || { text: "" }).text;
const says = (p, sentence) => showsSentence(statusText(p), sentence);

// The pointer's resting place: the window's left edge, over no control. An
// idle editor draws (and dumps) only on activity, so waits wiggle it there;
// a wait during a drag wiggles it where the drag is instead.
let window;
let rest = { x: 4, y: 420 };
let wiggles = 0;
function wiggle() {
  xdo(["mousemove", "--window", window, String(rest.x + (++wiggles % 2)), String(rest.y)]);
}
async function probesUntil(what, check, ms = 120000) {
  let nudge = 0;
  return until(what, () => {
    const p = readProbes();
    if (p && check(p)) return p;
    if (window && ++nudge % 4 === 0) wiggle();
    return undefined;
  }, ms);
}
// Waits for `count` more drawn frames: an instrumented editor drawing with
// software OpenGL runs at one or two frames a second, and a press released
// within one frame is no press.
async function framesPass(count = 2) {
  const from = frameNow();
  await probesUntil(`${count} quadros desenhados`, (p) => p.frame >= from + count, 60000);
}
async function click(point, what) {
  assert.ok(shown(point), `${what} nao esta na tela`);
  rest = { x: point.x, y: point.y };
  xdo(["mousemove", "--window", window, String(point.x), String(point.y)]);
  await framesPass(2);
  xdo(["mousedown", "1"]);
  await framesPass();
  xdo(["mouseup", "1"]);
  await framesPass(1);
  rest = { x: 4, y: 420 };
  xdo(["mousemove", "--window", window, String(rest.x), String(rest.y)]);
}
// The chord goes down in one xdotool call (the modifier first) and is held
// for two drawn frames: the frame that ends after the call may have read its
// input before it, the next one has not.
async function press(key, modifier, settle = true) {
  const chord = modifier ? `${modifier}+${key}` : key;
  xdo(["windowfocus", "--sync", window]);
  xdo(["keydown", chord]);
  await framesPass(2);
  xdo(["keyup", chord]);
  if (settle) await framesPass(1);
}
// A key that acts on the document (Ctrl Z, Ctrl Y, Ctrl S): pressed, and
// pressed again only when no frame after it shows its effect, since a press
// can land late on a slow editor.
async function pressUntil(what, key, modifier, done) {
  for (let attempt = 0; attempt < 3; attempt++) {
    await press(key, modifier, false);
    try {
      return await probesUntil(what, done, attempt < 2 ? 20000 : 90000);
    } catch {}
  }
  throw new Error(`esperou demais: ${what}`);
}

// The ground around (x, z), one sample a metre over 25 x 25 m.
async function ground(x, z) {
  const r = await call("terrain_sample", { bounds: { min_x: x - 12, min_z: z - 12, max_x: x + 12, max_z: z + 12 }, step: 1 });
  assert.equal(r.ok, true, JSON.stringify(r));
  assert.equal(r.columns, 25);
  assert.equal(r.rows, 25);
  return r.height;
}
const middle = 12 * 25 + 12;
// Both brush places in one read: the ground from (-12, -12) to (52, 42), one
// sample a metre; `around` cuts the 25 x 25 m around a place out of it.
async function bothPlaces() {
  const r = await call("terrain_sample", { bounds: { min_x: -12, min_z: -12, max_x: 52, max_z: 42 }, step: 1 });
  assert.equal(r.ok, true, JSON.stringify(r));
  assert.equal(r.columns, 65);
  assert.equal(r.rows, 55);
  const around = (x, z) => {
    const out = [];
    for (let row = z; row < z + 25; row++) out.push(...r.height.slice(row * 65 + x, row * 65 + x + 25));
    return out;
  };
  return { here: around(0, 0), far: around(40, 30) };
}
// The map's text once saved: by Ctrl S as the person saves, or through
// world_save, which makes no history step and costs no key press.
async function saved(what, byKeys = false) {
  if (byKeys) {
    const before = fs.statSync(map).mtimeMs;
    await pressUntil(`o mapa salvo (${what})`, "s", "ctrl", (p) => !p.mode.dirty && fs.statSync(map).mtimeMs !== before);
  } else {
    const r = await call("world_save", {});
    assert.equal(r.ok, true, `${what}: ${JSON.stringify(r)}`);
  }
  return fs.readFileSync(map, "utf8");
}
// Opens a terrain tab through the Modo menu (menu 3) by its mode name.
async function openTab(name, mode) {
  const p = await probesUntil("o titulo do menu Modo", (q) => shown(q.probes.get("TestMenuTitle/3")));
  await click(p.probes.get("TestMenuTitle/3"), "o titulo Modo");
  const open = await probesUntil("o menu Modo aberto", (q) => shown(q.probes.get(`TestMenuItem/${name}`)));
  await click(open.probes.get(`TestMenuItem/${name}`), `a linha ${name}`);
  return probesUntil(`a aba ${name}`, (q) => q.mode.mode === mode && !q.probes.has(`TestMenuItem/${name}`));
}

// The editor, started once for the session and once more, on the same
// project, home and settings folders, for what must outlive a restart.
let editor;
let child;
async function startEditor() {
  window = undefined;
  editor = await suite.startEditor();
  child = editor.child;
  window = screen.window;
}
await suite.run(async () => {
  await startEditor();
  await suite.connect();
  await expectSuiteProfile(call);

  let centre;
  await step("T abre o modo terreno na aba Relevo e o centro do chao aparece na vista", async () => {
    await probesUntil("as sondas do editor", (p) => p.window && shown(p.probes.get("TestToolbarSave")));
    const p = await pressUntil("o modo terreno", "t", undefined, (q) => q.mode.mode === 1 && shown(q.probes.get("TestTerrainCentre")));
    assert.ok(statusText(p).startsWith("Terreno:"), statusText(p));
    // The tab probe answers no point: the tabs are chosen by the Modo menu
    // and the panel's mode box.
    for (let tab = 0; tab < 5; tab++) assert.ok(!shown(p.probes.get(`TestTerrainTab/${tab}`)));
    centre = p.probes.get("TestTerrainCentre");
    picture("relevo");
  });

  // A drag over the ground: the button held down over frames of its own, the
  // pointer moving a few pixels around the point, then released.
  async function holdStroke(at, frames, during) {
    rest = { x: at.x, y: at.y };
    xdo(["mousemove", "--window", window, String(at.x), String(at.y)]);
    await framesPass(2);
    xdo(["mousedown", "1"]);
    const open = await probesUntil("o traco aberto", (p) => shown(p.probes.get("TestTerrainStroke")), 60000);
    if (during) await during(open);
    for (let i = 0; i < frames; i++) {
      xdo(["mousemove", "--window", window, String(at.x + (i % 3) - 1), String(at.y + ((i + 1) % 3) - 1)]);
      await framesPass(1);
    }
    xdo(["mouseup", "1"]);
    const closed = await probesUntil("o traco fechado", (p) => !p.probes.has("TestTerrainStroke"), 60000);
    rest = { x: 4, y: 420 };
    xdo(["mousemove", "--window", window, String(rest.x), String(rest.y)]);
    return closed;
  }

  let before, raised;
  await step("um traco de Elevar pelo xdotool ergue o chao sob o pincel num so passo", async () => {
    before = await ground(0, 0);
    const h0 = await call("history_list", { limit: 1 });
    await holdStroke(centre, 4);
    raised = await ground(0, 0);
    assert.ok(raised[middle] > before[middle] + 0.01, `o centro nao subiu: ${before[middle]} -> ${raised[middle]}`);
    console.log(`(centro ${before[middle].toFixed(2)} -> ${raised[middle].toFixed(2)} m) `);
    // Far from the brush (12 m away, the default brush is 4 m) nothing moved.
    assert.equal(raised[0], before[0]);
    for (let i = 0; i < before.length; i++) assert.ok(raised[i] >= before[i] - 1e-6, `a amostra ${i} desceu`);
    const h = await call("history_list", { limit: 2 });
    assert.equal(h.transactions[0].author, "user", JSON.stringify(h));
    assert.ok(h.transactions[0].id > (h0.transactions[0] || { id: 0 }).id);
    picture("traco-elevar");
  });

  await step("Ctrl Z devolve as amostras de antes e Ctrl Y as de depois", async () => {
    let r = readProbes().mode.revision;
    await pressUntil("o traco desfeito", "z", "ctrl", (p) => p.mode.revision !== r);
    assert.deepEqual(await ground(0, 0), before);
    picture("traco-desfeito");
    r = readProbes().mode.revision;
    await pressUntil("o traco refeito", "y", "ctrl", (p) => p.mode.revision !== r);
    assert.deepEqual(await ground(0, 0), raised);
    picture("traco-refeito");
  });

  await step("terrain_sculpt enviado durante um traco espera por ele; traco e edicao da IA sao dois passos", async () => {
    const far = { x: 40, z: 30 };
    const start = await bothPlaces();
    const farBefore = start.far;
    const hereBefore = start.here;
    // The first stroke raised the ground under the old aim: aim anew.
    const aim = (await probesUntil("o centro do chao", (q) => shown(q.probes.get("TestTerrainCentre")))).probes.get("TestTerrainCentre");
    const h0 = (await call("history_list", { limit: 1 })).transactions[0];
    let answer;
    let answeredAt = 0;
    let releasedAt = 0;
    await holdStroke(aim, 4, async () => {
      // The AI reads while the person draws, then asks on that revision.
      const info = await call("world_info", {});
      assert.equal(info.gesture_open, true);
      call("terrain_sculpt", {
        base_revision: info.revision,
        strokes: [{ x: far.x, z: far.z, radius: 6, mode: "raise", strength: 3 }],
        wait_ms: 30000,
        label: "morro da IA",
      }).then((v) => {
        answer = v;
        answeredAt = Date.now();
      }, (e) => {
        answer = { ok: false, error: String(e) };
        answeredAt = Date.now();
      });
      // The call reaches the editor and is held there while the button is down.
      await framesPass(2);
      assert.equal(answer, undefined, `a IA nao esperou o traco: ${JSON.stringify(answer)}`);
    });
    releasedAt = Date.now();
    await until("a resposta do terrain_sculpt", () => answer, 60000);
    assert.equal(answer.ok, true, JSON.stringify(answer));
    assert.ok(answeredAt >= releasedAt - 1000, "a IA respondeu antes de o traco acabar");
    const h = (await call("history_list", { limit: 3 })).transactions;
    assert.equal(h[0].author, "agent", JSON.stringify(h));
    assert.equal(h[0].id, answer.transaction);
    assert.equal(h[1].author, "user", JSON.stringify(h));
    assert.ok(h[1].id > h0.id, JSON.stringify(h));
    const end = await bothPlaces();
    const farAfter = end.far;
    const hereAfter = end.here;
    assert.ok(farAfter[middle] > farBefore[middle] + 0.01, "a IA nao ergueu o morro");
    // The ground under this brush can already stand at the map's top height
    // after the first stroke: the stroke is told by the ground around it.
    const sum = (a) => a.reduce((t, v) => t + v, 0);
    assert.ok(sum(hereAfter) > sum(hereBefore) + 0.01,
      `o traco nao ergueu o chao: centro ${hereBefore[middle]} -> ${hereAfter[middle]}`);
    picture("traco-e-ia");

    let r = readProbes().mode.revision;
    await pressUntil("a edicao da IA desfeita", "z", "ctrl", (p) => p.mode.revision !== r);
    assert.deepEqual(await bothPlaces(), { here: hereAfter, far: farBefore });
    r = readProbes().mode.revision;
    await pressUntil("o traco desfeito", "z", "ctrl", (p) => p.mode.revision !== r);
    assert.deepEqual(await bothPlaces(), { here: hereBefore, far: farBefore });
    picture("traco-e-ia-desfeitos");
    r = readProbes().mode.revision;
    await pressUntil("o traco refeito", "y", "ctrl", (p) => p.mode.revision !== r);
    assert.deepEqual(await bothPlaces(), { here: hereAfter, far: farBefore });
    r = readProbes().mode.revision;
    await pressUntil("a edicao da IA refeita", "y", "ctrl", (p) => p.mode.revision !== r);
    assert.deepEqual(await bothPlaces(), { here: hereAfter, far: farAfter });
  });

  // ---- The relief tab's gestures and presets. ----
  // The ground from (-40, -40) to (40, 40), one sample a metre: 81 rows
  // along z of 81 samples along x, the map's centre at row 40, column 40.
  async function wideGround() {
    const r = await call("terrain_sample", { bounds: { min_x: -40, min_z: -40, max_x: 40, max_z: 40 }, step: 1 });
    assert.equal(r.ok, true, JSON.stringify(r));
    assert.equal(r.columns, 81);
    assert.equal(r.rows, 81);
    return r.height;
  }
  const latest = async () => (await call("history_list", { limit: 2 })).transactions;
  // Exactly one step of the person's on top of the history that was there.
  async function oneUserStep(before, what) {
    const h = await latest();
    assert.equal(h[0].author, "user", `${what}: ${JSON.stringify(h)}`);
    assert.ok(h[0].id > before.id, `${what}: nenhum passo novo (${JSON.stringify(h)})`);
    assert.equal(h[1].id, before.id, `${what}: mais de um passo (${JSON.stringify(h)})`);
  }
  // A relief tool by its key: its rows in the panel tell it is chosen.
  async function chooseTool(key, what, chosen) {
    await pressUntil(`a ferramenta ${what}`, key, undefined, chosen);
  }
  // A key that must undo or redo one step: the revision moves.
  async function undoRedo(what, key) {
    const r = readProbes().mode.revision;
    await pressUntil(what, key, "ctrl", (p) => p.mode.revision !== r);
  }
  // The readout of an open ramp, whose end the slot may cut.
  const rampReadout = /^Rampa: (\d+\.\d\d) m, desnível (-?\d+\.\d\d) m \((\d+)°\)\./;
  const readoutSaid = (p) => {
    const m = statusText(p).match(rampReadout);
    return m && says(p, `${m[0]} Solte para aplicar; Esc cancela.`);
  };

  await step("Rampa (tecla 7): o arrasto le a rampa, ao soltar liga as duas alturas num so passo; Ctrl Z e Ctrl Y", async () => {
    // The ramp shows no strength row, the other relief tools do.
    await chooseTool("7", "Rampa", (p) => p.probes.has("TestTerrainRow/200") && !p.probes.has("TestTerrainRow/201"));
    const before = await wideGround();
    const h0 = (await latest())[0];
    const from = (await probesUntil("o centro do chao", (q) => shown(q.probes.get("TestTerrainCentre")))).probes.get("TestTerrainCentre");
    const to = { x: Math.round(from.x + 150), y: Math.round(from.y + 40) };
    rest = { x: from.x, y: from.y };
    xdo(["mousemove", "--window", window, String(from.x), String(from.y)]);
    await framesPass(2);
    xdo(["mousedown", "1"]);
    await probesUntil("a rampa aberta", readoutSaid, 60000);
    for (let i = 1; i <= 4; i++) {
      rest = { x: Math.round(from.x + ((to.x - from.x) * i) / 4), y: Math.round(from.y + ((to.y - from.y) * i) / 4) };
      xdo(["mousemove", "--window", window, String(rest.x), String(rest.y)]);
      await framesPass(1);
    }
    await framesPass(2);
    const heldProbes = readProbes();
    const held = statusText(heldProbes);
    assert.ok(readoutSaid(heldProbes), `a leitura da rampa sumiu: ${held}`);
    const [, lengthText, riseText, angleText] = held.match(rampReadout);
    const length = Number(lengthText);
    const rise = Number(riseText);
    // The angle is that of the rise over the length, to the whole degree
    // (from the shown hundredths, so a degree either way).
    const angle = (Math.atan2(Math.abs(rise), Math.max(0.001, length)) * 180) / Math.PI;
    assert.ok(Math.abs(Number(angleText) - angle) <= 1, `${held}: ${angle.toFixed(1)} graus`);
    assert.ok(length > 4, `a rampa ficou curta demais: ${held}`);
    // Nothing changes while the button is held.
    assert.deepEqual(await wideGround(), before, "a rampa mudou o chao antes de soltar");
    picture("rampa-arrastando");
    xdo(["mouseup", "1"]);
    const done = await probesUntil("a rampa aplicada", (p) => !rampReadout.test(statusText(p)), 60000);
    rest = { x: 4, y: 420 };
    xdo(["mousemove", "--window", window, String(rest.x), String(rest.y)]);
    const applied = statusText(done).match(/^Rampa de (\d+\.\d\d) m aplicada\. Ctrl Z desfaz\.$/);
    assert.ok(applied, statusText(done));
    // The pointer may have moved a little in the frame of the release.
    assert.ok(Math.abs(Number(applied[1]) - length) < 1.5, `${held} / ${statusText(done)}`);
    console.log(`(rampa de ${applied[1]} m, desnivel ${riseText} m) `);
    await oneUserStep(h0, "a rampa");
    const after = await wideGround();
    // The band runs from the start (the pointer's hit on the hill, within a
    // few metres of the map's centre) over the ramp's length, 4 m (the brush
    // radius) to each side: samples beyond stay; the band's samples move
    // towards heights between those of the two ends.
    let nearLow = Infinity;
    let nearHigh = -Infinity;
    for (let row = 37; row <= 43; row++) {
      for (let col = 37; col <= 43; col++) {
        nearLow = Math.min(nearLow, before[row * 81 + col]);
        nearHigh = Math.max(nearHigh, before[row * 81 + col]);
      }
    }
    const lo = nearLow + Math.min(0, rise) - 0.05;
    const hi = nearHigh + Math.max(0, rise) + 0.05;
    let changed = 0;
    let reach = 0;
    for (let row = 0; row < 81; row++) {
      for (let col = 0; col < 81; col++) {
        const i = row * 81 + col;
        if (after[i] === before[i]) continue;
        changed++;
        const d = Math.hypot(col - 40, row - 40);
        reach = Math.max(reach, d);
        assert.ok(d <= length + 4 + 3, `a amostra (${col - 40}, ${row - 40}) fora da rampa mudou`);
        assert.ok(after[i] >= Math.min(before[i], lo) - 1e-3 && after[i] <= Math.max(before[i], hi) + 1e-3,
          `a amostra (${col - 40}, ${row - 40}) foi de ${before[i]} para ${after[i]}, fora de ${lo}..${hi}`);
      }
    }
    assert.ok(changed > 20, `a rampa mudou so ${changed} amostras`);
    assert.ok(reach >= length * 0.75, `a rampa nao chegou ao fim do arrasto (${reach} de ${length} m)`);
    picture("rampa-aplicada");
    await undoRedo("a rampa desfeita", "z");
    assert.deepEqual(await wideGround(), before);
    await undoRedo("a rampa refeita", "y");
    assert.deepEqual(await wideGround(), after);
  });

  const presetsFile = path.join(project, "maps", "brushes.settings");
  await step("um preset de pincel salvo pelo menu de presets com o nome digitado vai para brushes.settings", async () => {
    // The ramp one step wider: 4 m and a quarter make 5 m.
    await press("bracketright");
    const revision = readProbes().mode.revision;
    const h0 = (await latest())[0];
    const box = await probesUntil("a caixa de presets", (q) => shown(q.probes.get("TestTerrainRow/912")));
    await click(box.probes.get("TestTerrainRow/912"), "a caixa de presets");
    const save = "TestMenuItem/Salvar ajustes atuais como preset...";
    const menu = await probesUntil("o menu de presets", (q) => shown(q.probes.get(save)));
    assert.ok(!menu.probes.has("TestMenuItem/Rampa larga"));
    picture("presets-menu");
    await click(menu.probes.get(save), "Salvar ajustes atuais como preset...");
    await probesUntil("o campo do nome do preset", (q) =>
      says(q, "Nome do preset: Enter salva, Esc desiste. Um nome que já existe é atualizado."));
    xdo(["windowfocus", "--sync", window]);
    xdo(["type", "--delay", "120", "Rampa larga"]);
    await framesPass(2);
    picture("preset-nome");
    const saved = await pressUntil("o preset salvo", "Return", undefined, (q) => statusText(q).startsWith("Preset salvo"));
    assert.ok(says(saved, "Preset salvo: Rampa larga (Rampa, 5.00 m)."), statusText(saved));
    assert.equal(fs.readFileSync(presetsFile, "utf8"), 'QUORIN_BRUSHES_2\n"Rampa larga" 6 0 0 5 0.5 2 0.7 0 35\n');
    // Presets are the editor's, not the map's: no step, the same revision.
    assert.equal((await latest())[0].id, h0.id);
    assert.equal(readProbes().mode.revision, revision);
  });

  await step("Colocar agua (tecla 0): um clique poe a agua do mapa 30 cm acima do chao, num so passo; Ctrl Z a tira", async () => {
    // Placing the water has no size row, only its hint.
    await chooseTool("0", "Colocar água", (p) => !p.probes.has("TestTerrainRow/200") && !p.probes.has("TestTerrainRow/912"));
    const mapWater = async () => {
      const r = await call("water_list", {});
      assert.equal(r.ok, true, JSON.stringify(r));
      const w = r.bodies.find((b) => b.covers_map);
      return w && { id: w.id, enabled: w.enabled, level: w.level };
    };
    const before = await mapWater();
    const h0 = (await latest())[0];
    const aim = (await probesUntil("o centro do chao", (q) => shown(q.probes.get("TestTerrainCentre")))).probes.get("TestTerrainCentre");
    // The pointer's hit lies on the hill within a few metres of the centre.
    const near = (await ground(0, 0)).filter((_, i) => Math.abs((i % 25) - 12) <= 3 && Math.abs(Math.floor(i / 25) - 12) <= 3);
    const groundLow = Math.min(...near);
    const groundHigh = Math.max(...near);
    await click(aim, "o chao no centro");
    const placedAt = /^Água do mapa colocada em (-?\d+\.\d\d) m\./;
    const done = await probesUntil("a agua colocada", (q) => {
      const m = statusText(q).match(placedAt);
      return m && says(q, `${m[0]} Use Cavar água para abrir o leito. Ctrl Z desfaz.`);
    }, 60000);
    const level = Number(statusText(done).match(placedAt)[1]);
    const after = await mapWater();
    assert.ok(after && after.enabled, JSON.stringify(after));
    assert.equal(after.level.toFixed(2), level.toFixed(2));
    // 30 cm over the clicked ground.
    assert.ok(level - 0.3 >= groundLow - 0.01 && level - 0.3 <= groundHigh + 0.01,
      `agua a ${level} m sobre o chao de ${groundLow} a ${groundHigh} m`);
    console.log(`(agua ${before ? before.level.toFixed(2) : "nenhuma"} -> ${level.toFixed(2)} m) `);
    await oneUserStep(h0, "a agua");
    picture("agua-colocada");
    // Undone, and left undone: every change of the water renews the terrain,
    // which an instrumented editor rebuilds over seconds, and a map under
    // water draws slowly; the steps that follow need no water.
    await undoRedo("a agua desfeita", "z");
    assert.deepEqual(await mapWater(), before);
  });

  await step("um heightmap solto na janela (XDND) na aba Relevo troca o relevo num so passo; Ctrl Z o desfaz", async () => {
    const before = await ground(0, 0);
    const h0 = (await latest())[0];
    const at = (await probesUntil("o centro do chao", (q) => shown(q.probes.get("TestTerrainCentre")))).probes.get("TestTerrainCentre");
    const r = spawnSync("/usr/bin/python3", [path.join(here, "xdnd_drop.py"), window, String(Math.round(at.x)), String(Math.round(at.y)), heightmapPng],
      { env, encoding: "utf8", timeout: 90000 });
    assert.equal(r.status, 0, `xdnd_drop: ${r.stdout}${r.stderr}`);
    const done = await probesUntil("o heightmap aplicado", (q) => statusText(q).startsWith("Heightmap aplicado"), 60000);
    assert.ok(says(done, "Heightmap aplicado: preto a 0.00 m, branco a 30.00 m. Ctrl Z desfaz."), statusText(done));
    await oneUserStep(h0, "o heightmap");
    const after = await ground(0, 0);
    // The image's rows run along z, white first: every row of the ground is
    // level across x, and the ground falls from row to row.
    for (let row = 0; row < 25; row++) {
      for (let col = 1; col < 25; col++) {
        assert.ok(Math.abs(after[row * 25 + col] - after[row * 25]) < 1e-3, `a linha ${row} nao e plana`);
      }
      if (row > 0) assert.ok(after[row * 25] <= after[(row - 1) * 25] + 1e-3, `a linha ${row} sobe`);
    }
    // 24 m of a 256 m map whose image spans 30 m of height.
    const fall = after[0] - after[24 * 25];
    assert.ok(fall > 2 && fall < 4, `o relevo cai ${fall} m em 24 m`);
    assert.ok(after[middle] > 13 && after[middle] < 17, `o centro ficou a ${after[middle]} m`);
    picture("heightmap-solto");
    await undoRedo("o heightmap desfeito", "z");
    assert.deepEqual(await ground(0, 0), before);
  });

  // An import through the picker: the chosen file written for the stand-in,
  // a click on the panel's button, then one undo gives the saved map of
  // before and one redo the saved map of after.
  async function importByPicker(buttonId, file, what, accepted, byKeys) {
    const p = await probesUntil(`o botao ${what}`, (q) => shown(q.probes.get(`TestTerrainRow/${buttonId}`)));
    const beforeText = await saved(`antes de ${what}`, byKeys);
    fs.writeFileSync(choice, file);
    const questions = fs.existsSync(asked) ? fs.readFileSync(asked, "utf8") : "";
    const r = readProbes().mode.revision;
    await click(p.probes.get(`TestTerrainRow/${buttonId}`), `o botao ${what}`);
    const done = await probesUntil(`${what} importado`, (q) => q.mode.revision !== r);
    fs.writeFileSync(choice, "");
    assert.ok(fs.readFileSync(asked, "utf8").length > questions.length, "o seletor nao foi perguntado");
    const afterText = await saved(`depois de ${what}`);
    assert.notEqual(afterText, beforeText);
    accepted(afterText, beforeText, statusText(done));
    let q = readProbes().mode.revision;
    await pressUntil(`${what} desfeito`, "z", "ctrl", (s) => s.mode.revision !== q);
    assert.equal(await saved(`${what} desfeito`), beforeText);
    q = readProbes().mode.revision;
    await pressUntil(`${what} refeito`, "y", "ctrl", (s) => s.mode.revision !== q);
    assert.equal(await saved(`${what} refeito`), afterText);
  }

  await step("um ZIP de material feito com zip entra pelo seletor na camada escolhida; Ctrl Z e Ctrl Y", async () => {
    await openTab("Materiais", 2);
    picture("materiais");
    await importByPicker(911, materialZip, "o material", (after, before, status) => {
      assert.match(status, /Material importado \(\d mapas\)/, status);
      const names = (t) => (t.match(/[^\s"]*\.(png|jpg|tga|bmp)/g) || []).length;
      assert.ok(names(after) > names(before), "o mapa salvo nao cita os mapas importados");
    }, true);
    const ask = fs.readFileSync(asked, "utf8");
    assert.match(ask, /ZIP do material/);
    picture("material-importado");
  });

  await step("uma planta GLB entra pelo seletor como planta nova; Ctrl Z e Ctrl Y", async () => {
    await openTab("Vegetação", 3);
    picture("plantas");
    await importByPicker(910, plantGlb, "a planta", (after, before, status) => {
      const glbs = (t) => (t.match(/planta_[0-9a-f]+\.glb/g) || []).length;
      assert.ok(glbs(after) > glbs(before), `o mapa salvo nao cita a malha nova (${status})`);
      assert.ok(status.startsWith("Planta criada com"), status);
      assert.ok(after.includes("Moita"), "a planta nova nao tem o nome do arquivo");
    });
    assert.match(fs.readFileSync(asked, "utf8"), /modelo \.glb da planta/);
    picture("planta-importada");
  });

  // A drawing profile chosen and saved through the editor for the second
  // start, which opens with it; the document does not change. Only now,
  // since every press above waits on frames and the suites' own profile
  // draws them cheaper.
  {
    const q = await call("quality_set", { profile: "desempenho", save: true });
    assert.equal(q.ok, true, JSON.stringify(q));
    assert.equal(q.document_changed, false, JSON.stringify(q));
  }
  child.kill("SIGTERM");
  const end = await editor.exited;
  assert.equal(end.code, 0, editor.said);

  await step("o editor reiniciado no mesmo projeto lista o preset salvo no menu e o aplica", async () => {
    await startEditor();
    await probesUntil("as sondas do editor", (p) => p.window && shown(p.probes.get("TestToolbarSave")));
    const p = await pressUntil("o modo terreno", "t", undefined, (q) => q.mode.mode === 1 && shown(q.probes.get("TestTerrainRow/912")));
    // A fresh brush: Elevar, with its strength row.
    assert.ok(p.probes.has("TestTerrainRow/201"));
    await click(p.probes.get("TestTerrainRow/912"), "a caixa de presets");
    const menu = await probesUntil("o menu de presets", (q) => shown(q.probes.get("TestMenuItem/Rampa larga")));
    picture("presets-reiniciado");
    await click(menu.probes.get("TestMenuItem/Rampa larga"), "o preset Rampa larga");
    const applied = await probesUntil("o preset aplicado", (q) => statusText(q).startsWith("Preset Rampa larga"));
    assert.ok(says(applied, "Preset Rampa larga: Rampa, 5.00 m."), statusText(applied));
    await probesUntil("a Rampa escolhida", (q) => q.probes.has("TestTerrainRow/200") && !q.probes.has("TestTerrainRow/201"));
    picture("preset-aplicado");
    assert.equal(fs.readFileSync(presetsFile, "utf8"), 'QUORIN_BRUSHES_2\n"Rampa larga" 6 0 0 5 0.5 2 0.7 0 35\n');
  });
  child.kill("SIGTERM");
  const second = await editor.exited;
  assert.equal(second.code, 0, editor.said);
}, { start: false });
