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
import fs from "node:fs";
import { probeSuite, shown, step } from "./studio_harness.mjs";

const suite = await probeSuite("studio_physics_e2e.mjs", { prefix: "fisica", width: 1280, height: 800, editorArgs: ["--executar", "fisica"] });
const { until, map, call, screen } = suite;
const { xdo, readProbes, probesUntil, framesPass, click, press, picture } = screen;
let window;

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
await suite.run(async () => {
  window = screen.window;
  const { editor } = suite;
  const { child } = editor;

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
  const end = await editor.exited;
  assert.equal(end.code, 0, editor.said);
});
