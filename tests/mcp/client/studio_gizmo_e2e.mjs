// The world editor's object tools driven from outside as a person drives
// them: xdotool presses, moves and releases the pointer on its window under a
// private Xvfb, aiming by the screen-probe file (QUORIN_SONDAS) that lists
// each object's centre, the gizmo's handles and the metres per pixel. In a
// top orthographic view: the X arrow dragged 100 pixels with 1 m snapping and
// with Control inverting it, the Y ring turned a quarter, Esc cancelling a
// drag, a box selection in its three modes (alone, Shift adding, Ctrl taking
// out) and a duplicate placed with a click; after each edit
// one Ctrl+Z gives back the saved map text of before and one Ctrl+Y the text
// of after. Then an AI edit sent through quorin_mcp while the person drags
// waits for the drag's commit, and one on the dragged object with the
// revision from before the drag is refused as a conflict. Then the scale
// frame pulled to twice the size and on until it stops at 4, a stretch handle
// changing one axis only, G grabbing the object along the ground (Esc puts it
// back without a step, a click sets it down as one), Ctrl C and Ctrl V of a
// parent with its child and a hinge between them (new ids, the same hierarchy,
// the joint on the new ids), and from the front a tilt ring changing only the
// pitch or the roll, each undone and redone. Every state is kept as a picture
// in the gallery folder.
//
//   node studio_gizmo_e2e.mjs <quorin_mcp> <quorin_studio> <quorin_sample_project> <amostra.json> <gallery>
//
// Every step asserts; the first failure ends the run with exit code 1.

import assert from "node:assert/strict";
import fs from "node:fs";
import { probeSuite, shown, step } from "./studio_harness.mjs";

// A wait ends with the pointer exactly where it rests, ready for a press; the
// modifier goes down just before its key: the frame that sees the key sees
// both, and the editor at a frame a second makes every frame count.
const suite = await probeSuite("studio_gizmo_e2e.mjs", {
  prefix: "gizmo", width: 1440, height: 900, screen: { wiggleBack: true, modifier: "just-before" },
});
const { map, call, screen } = suite;
const { xdo, readProbes, probesUntil, framesPass, click, press, picture } = screen;
let window;
// A parent with a child and a hinge between them, written into the sample map
// before the editor opens it (no AI tool makes joints): "Poste 2" (20) hangs
// from "Poste 1" (19) at its own place, with a dynamic body, hinged to its
// kinematic parent by joint 42; the next free id moves past the joint.
const pairParent = 19, pairChild = 20, pairJoint = 42;
{
  const lines = fs.readFileSync(map, "utf8").split("\n");
  assert.equal(lines[1], "42 40", "o mapa da amostra mudou de forma");
  lines[1] = "43 40";
  // x y z pitch yaw roll sx sy sz solid visible locked parent body, after the name.
  const fields = (id, change) => {
    const row = lines.findIndex((l) => l.startsWith(`${id} amostra_poste "`));
    assert.ok(row > 0, `o poste ${id} da amostra sumiu`);
    const name = lines[row].indexOf('"', lines[row].indexOf('"') + 1);
    const after = lines[row].slice(name + 2).split(" ");
    change(after);
    lines[row] = `${lines[row].slice(0, name + 2)}${after.join(" ")}`;
  };
  let parentAt;
  fields(pairParent, (f) => {
    parentAt = [Number(f[0]), Number(f[2])];
    f[13] = "2";
  });
  fields(pairChild, (f) => {
    assert.equal(f[4], "0", "o poste filho da amostra esta girado");
    f[0] = String(Number(f[0]) - parentAt[0]);
    f[2] = String(Number(f[2]) - parentAt[1]);
    f[12] = String(pairParent);
    f[13] = "1";
  });
  const joints = lines.indexOf("JOINTS 0");
  assert.ok(joints > 0, "o mapa da amostra tem juntas");
  lines.splice(joints, 1, "JOINTS 1", `${pairJoint} 1 ${pairChild} ${pairParent} 0 0.5 0 0 1 0 0 0 0 0 0 0 0`);
  fs.writeFileSync(map, lines.join("\n"));
}
// The joint lines of a map text.
function jointLines(text) {
  const lines = text.split("\n");
  const at = lines.findIndex((l) => l.startsWith("JOINTS "));
  return lines.slice(at + 1, at + 1 + Number(lines[at].split(" ")[1]));
}


const probe = (p, name) => p.probes.get(name);
function centres(p) {
  const m = new Map();
  for (const [k, v] of p.probes) if (k.startsWith("TestObjectCentre/")) m.set(Number(k.slice(17)), v);
  return m;
}
const selectedIds = (p) => [...p.probes.keys()].filter((k) => k.startsWith("TestSelected/")).map((k) => Number(k.slice(13)));
function gestureOf(p) {
  for (const k of p.probes.keys()) if (k.startsWith("TestGesture/")) return Number(k.slice(12));
  return undefined;
}
const near = (a, b, eps, what) => assert.ok(Math.abs(a - b) <= eps, `${what}: ${a} contra ${b} (tolerancia ${eps})`);
const plus = (p, dx, dy) => ({ x: Math.round(p.x + dx), y: Math.round(p.y + dy) });
const objectNow = async (id) => (await call("objects_get", { ids: [id] })).objects[0];

// Holds the primary button from `from` along `points`, one drawn frame per
// point; `held` runs with the button still down, `ctrl` keeps Control held
// from after the press to after the release.
async function drag(from, points, { ctrl = false, modifier = "", held } = {}) {
  xdo(["mousemove", "--window", window, String(from.x), String(from.y)]);
  await framesPass(2, from);
  // A modifier that chooses what the press does is held before it, seen by
  // a frame of its own.
  if (modifier) {
    xdo(["keydown", modifier]);
    await framesPass(1, from);
  }
  // The press goes down exactly at `from`, seen by a frame; an editor that
  // drew these moves before the count began is kept drawing by the wiggle.
  xdo(["mousemove", "--window", window, String(from.x - 1), String(from.y)]);
  xdo(["mousemove", "--window", window, String(from.x), String(from.y)]);
  await framesPass(1, from);
  xdo(["mousedown", "1"]);
  await framesPass(2);
  if (ctrl) {
    xdo(["keydown", "ctrl"]);
    await framesPass();
  }
  for (const q of points) {
    xdo(["mousemove", "--window", window, String(q.x), String(q.y)]);
    await framesPass(1);
  }
  await framesPass(2);
  if (held) await held();
  // Nothing is held after the release: the wiggle keeps the editor drawing.
  const last = points.length > 0 ? points[points.length - 1] : from;
  xdo(["mouseup", "1"]);
  await framesPass(2, last);
  if (ctrl) {
    xdo(["keyup", "ctrl"]);
    await framesPass(1, last);
  }
  if (modifier) {
    xdo(["keyup", modifier]);
    await framesPass(1, last);
  }
}
// The document's text: Ctrl+S, then the map file once the editor says clean.
async function sceneText() {
  await press("s", "ctrl");
  await probesUntil("o mapa salvo", (q) => !q.mode.dirty && gestureOf(q) === 0);
  return fs.readFileSync(map, "utf8");
}
// One Ctrl+Z gives the text before the edit, one Ctrl+Y the text after.
async function undoRedo(before, after) {
  for (const [key, want, what] of [["z", before, "desfazer"], ["y", after, "refazer"]]) {
    const revision = readProbes().mode.revision;
    await press(key, "ctrl");
    await probesUntil(`o ${what}`, (q) => q.mode.revision !== revision);
    assert.ok((await sceneText()) === want, `o ${what} nao deu o texto do mapa esperado`);
  }
}
async function committed(revision, what) {
  return probesUntil(what, (q) => gestureOf(q) === 0 && q.mode.revision !== revision);
}

await suite.run(async () => {
  window = screen.window;
  const { editor } = suite;
  const { child } = editor;
  await probesUntil("as sondas do editor", (p) => p.window && shown(p.probes.get("TestToolbarSave")));

  await step("Num 7 escolhe a vista de topo e Num 5 a projecao ortografica", async () => {
    await press("KP_7");
    await press("KP_5");
    const p = await probesUntil("a vista ortografica", (q) => (q.bar.get(9) || { text: "" }).text.startsWith("Projeção ortográfica"));
    // From above the view gizmo's Y points at the viewer: its tip sits in the
    // middle, X to its right, Z below.
    const x = probe(p, "TestViewAxis/0"), y = probe(p, "TestViewAxis/1"), z = probe(p, "TestViewAxis/2");
    assert.ok(x.x > y.x + 15 && Math.abs(x.y - y.y) <= 2, JSON.stringify({ x, y }));
    assert.ok(z.y > y.y + 15 && Math.abs(z.x - y.x) <= 2, JSON.stringify({ z, y }));
    picture("topo");
    // The wheel backs away until several objects are in view.
    const middle = { x: Math.round(p.window.w / 2), y: Math.round(p.window.h / 2) };
    xdo(["mousemove", "--window", window, String(middle.x), String(middle.y)]);
    await framesPass(2, middle);
    for (let notch = 0; notch < 16 && centres(readProbes()).size < 8; ++notch) {
      xdo(["click", "5"]);
      await framesPass(2, middle);
    }
    assert.ok(centres(readProbes()).size >= 8, `a vista de topo mostra poucos objetos: ${centres(readProbes()).size}`);
    picture("topo-afastado");
  });

  // The object nearest the middle of the view whose neighbours stand far
  // enough for its gizmo to be grabbed alone.
  let target;
  let before;
  await step("um clique no centro projetado de um objeto o seleciona e mostra o gizmo de mover", async () => {
    const p = readProbes();
    const all = [...centres(p)];
    const middle = { x: p.window.w / 2, y: p.window.h / 2 };
    const room = ([id, c]) => Math.min(...all.filter(([o]) => o !== id).map(([, d]) => Math.hypot(d.x - c.x, d.y - c.y)));
    const candidates = all.filter((e) => room(e) > 100).sort(([, a], [, b]) =>
      Math.hypot(a.x - middle.x, a.y - middle.y) - Math.hypot(b.x - middle.x, b.y - middle.y));
    assert.ok(candidates.length > 0, `nenhum objeto isolado na vista: ${JSON.stringify(all)}`);
    target = candidates[0][0];
    before = await sceneText();
    await click(candidates[0][1], `o objeto ${target}`);
    const s = await probesUntil("o objeto selecionado", (q) => shown(probe(q, "TestGizmoHandle/1")));
    assert.deepEqual(selectedIds(s), [target]);
    assert.equal(s.bar.get(9).text, "Objeto selecionado. Arraste para mover; G pega, Q/E giram, F aproxima.");
    picture("selecionado");
  });

  let metres; // metres per pixel at the gizmo, from the point 100 m out along x
  let x1;
  await step("com encaixe de 1 m, arrastar a seta X 100 pixels leva x ao metro inteiro mais perto", async () => {
    await click(readProbes().probes.get("TestMenuTitle/8"), "o passo da grade");
    const menu = await probesUntil("o menu da grade", (q) => shown(probe(q, "TestMenuItem/1 m")));
    await click(probe(menu, "TestMenuItem/1 m"), "a linha 1 m");
    const p = await probesUntil("o menu fechado", (q) => !q.probes.has("TestMenuItem/1 m") && shown(probe(q, "TestGizmoHandle/1")));
    const c = probe(p, "TestGizmoHandle/4"), east = probe(p, "TestGizmoMetres/0"), south = probe(p, "TestGizmoMetres/2");
    assert.ok(Math.abs(east.y - c.y) <= 1 && east.x - c.x > 300, JSON.stringify({ c, east }));
    assert.ok(Math.abs(south.x - c.x) <= 1 && south.y - c.y > 300, JSON.stringify({ c, south }));
    metres = 100 / (east.x - c.x);
    const start = await objectNow(target);
    const arrow = probe(p, "TestGizmoHandle/1");
    await drag(arrow, [25, 50, 75, 100].map((d) => plus(arrow, d, 0)), {
      held: async () => {
        const q = readProbes();
        assert.equal(gestureOf(q), 4, "a seta X nao abriu o movimento por eixo");
        picture("seta-x-arrastando");
      },
    });
    await committed(p.mode.revision, "o movimento confirmado");
    const moved = await objectNow(target);
    x1 = moved.local.x;
    near(x1, Math.round(start.local.x + 100 * metres), 1e-4, "x com encaixe");
    near(moved.local.z, start.local.z, 1e-4, "z com encaixe");
    assert.equal(readProbes().bar.get(9).text, "Objeto movido. Ctrl Z desfaz.");
    picture("seta-x-encaixada");
    const after = await sceneText();
    assert.notEqual(after, before);
    await undoRedo(before, after);
    before = after;
  });

  await step("com Ctrl segurado o encaixe se inverte: x anda exatamente 100 pixels em metros", async () => {
    const p = readProbes();
    const arrow = probe(p, "TestGizmoHandle/1");
    await drag(arrow, [25, 50, 75, 100].map((d) => plus(arrow, d, 0)), { ctrl: true });
    await committed(p.mode.revision, "o movimento sem encaixe");
    const moved = await objectNow(target);
    near(moved.local.x, x1 + 100 * metres, 0.005, "x sem encaixe");
    assert.ok(Math.abs(moved.local.x - Math.round(moved.local.x)) > 0.01, `x caiu num metro inteiro: ${moved.local.x}`);
    picture("seta-x-livre");
    const after = await sceneText();
    await undoRedo(before, after);
    before = after;
  });

  await step("Esc durante o arrasto da seta devolve o objeto e nao faz passo", async () => {
    const p = readProbes();
    const start = await objectNow(target);
    const arrow = probe(p, "TestGizmoHandle/1");
    await drag(arrow, [30, 60].map((d) => plus(arrow, d, 0)), {
      held: async () => {
        assert.equal(gestureOf(readProbes()), 4);
        await press("Escape");
        await probesUntil("o arrasto cancelado", (q) => gestureOf(q) === 0);
      },
    });
    const q = await probesUntil("a mensagem do cancelamento", (r) => r.bar.get(9).text === "Cancelado: os objetos voltaram a como estavam.");
    assert.equal(q.mode.revision, p.mode.revision);
    assert.deepEqual((await objectNow(target)).local, start.local);
    picture("esc-cancelou");
    assert.ok((await sceneText()) === before, "o Esc mudou o mapa");
  });

  await step("com o anel Y e passo de 15 graus, um quarto de volta soma 90 graus ao giro", async () => {
    await press("3");
    const p = await probesUntil("o gizmo de girar", (q) => shown(probe(q, "TestGizmoHandle/6")) && (q.bar.get(9) || { text: "" }).text !== "");
    const c = probe(p, "TestGizmoHandle/4"), r0 = probe(p, "TestGizmoHandle/6");
    const a0 = Math.atan2(r0.y - c.y, r0.x - c.x), radius = Math.hypot(r0.x - c.x, r0.y - c.y);
    const start = await objectNow(target);
    const points = [1, 2, 3, 4, 5, 6].map((k) => {
      const a = a0 - (k * Math.PI) / 12;
      return plus(c, radius * Math.cos(a), radius * Math.sin(a));
    });
    await drag(r0, points, {
      held: async () => {
        const q = readProbes();
        assert.equal(gestureOf(q), 5, "o anel Y nao abriu o giro");
        assert.equal(q.bar.get(9).text, "Giro: 90°. Solte para confirmar, Esc cancela.");
        picture("anel-y-girando");
      },
    });
    await committed(p.mode.revision, "o giro confirmado");
    const turned = await objectNow(target);
    const added = (((turned.local.yaw - start.local.yaw) % 360) + 540) % 360 - 180;
    near(added, 90, 1e-3, "giro somado em graus");
    assert.deepEqual([turned.local.x, turned.local.z], [start.local.x, start.local.z]);
    picture("anel-y-girado");
    const after = await sceneText();
    await undoRedo(before, after);
    before = after;
    await press("2");
  });

  await step("uma caixa arrastada do chao vazio seleciona os objetos cujo centro cai nela; com Shift soma, com Ctrl tira", async () => {
    const p = readProbes();
    const all = [...centres(p)];
    const t = centres(p).get(target);
    const others = all.filter(([id]) => id !== target)
      .sort(([, a], [, b]) => Math.hypot(a.x - t.x, a.y - t.y) - Math.hypot(b.x - t.x, b.y - t.y));
    assert.ok(others.length > 0);
    const n = others[0][1];
    const box = { left: Math.min(t.x, n.x) - 45, top: Math.min(t.y, n.y) - 45, right: Math.max(t.x, n.x) + 45, bottom: Math.max(t.y, n.y) + 45 };
    // The press must land on bare ground: a corner far from every centre.
    const corners = [[box.left, box.top, box.right, box.bottom], [box.right, box.bottom, box.left, box.top],
      [box.right, box.top, box.left, box.bottom], [box.left, box.bottom, box.right, box.top]];
    const clear = corners.find(([x, y]) => all.every(([, c]) => Math.hypot(c.x - x, c.y - y) > 50));
    assert.ok(clear, "nenhum canto da caixa fica longe dos objetos");
    const from = { x: clear[0], y: clear[1] }, to = { x: clear[2], y: clear[3] };
    const inside = all.filter(([, c]) => c.x >= box.left && c.x < box.right && c.y >= box.top && c.y < box.bottom).map(([id]) => id);
    assert.ok(inside.length >= 2, JSON.stringify(inside));
    const steps = [1, 2, 3, 4].map((k) => plus(from, ((to.x - from.x) * k) / 4, ((to.y - from.y) * k) / 4));
    await drag(from, steps, {
      held: async () => {
        assert.equal(gestureOf(readProbes()), 8, "a pressao no chao nao abriu a caixa");
        picture("caixa-arrastando");
      },
    });
    const q = await probesUntil("a selecao da caixa", (r) => gestureOf(r) === 0 && selectedIds(r).length >= 2);
    assert.deepEqual(selectedIds(q).sort((a, b) => a - b), inside.sort((a, b) => a - b));
    assert.equal(q.bar.get(9).text, `${inside.length} objetos selecionados.`);
    assert.equal(q.mode.revision, p.mode.revision, "a caixa mudou o documento");
    picture("caixa-selecionou");

    // With Shift the same box adds what it holds to the selection; with Ctrl
    // it takes that out. The object kept apart is the one farthest from the
    // box, so its gizmo lies nowhere near the box's corner.
    const middle = { x: (box.left + box.right) / 2, y: (box.top + box.bottom) / 2 };
    const apart = all.filter(([id]) => !inside.includes(id))
      .sort(([, a], [, b]) => Math.hypot(b.x - middle.x, b.y - middle.y) - Math.hypot(a.x - middle.x, a.y - middle.y));
    assert.ok(apart.length > 0, "todos os objetos caem na caixa");
    const kept = apart[0][0];
    await selectAlone(kept);
    await drag(from, steps, { modifier: "shift" });
    const added = await probesUntil("a caixa com Shift somar",
      (r) => gestureOf(r) === 0 && selectedIds(r).length === inside.length + 1);
    assert.deepEqual(selectedIds(added).sort((a, b) => a - b), [kept, ...inside].sort((a, b) => a - b));
    assert.equal(added.bar.get(9).text, `${inside.length + 1} objetos selecionados.`);
    picture("caixa-shift-somou");
    await drag(from, steps, { modifier: "ctrl" });
    const taken = await probesUntil("a caixa com Ctrl tirar",
      (r) => gestureOf(r) === 0 && selectedIds(r).length === 1);
    assert.deepEqual(selectedIds(taken), [kept]);
    assert.equal(taken.bar.get(9).text, `${inside.length} objetos saíram da seleção.`);
    assert.equal(taken.mode.revision, p.mode.revision, "as caixas mudaram o documento");
    picture("caixa-ctrl-tirou");
  });

  // Tab empties the selection, so that the gizmo of a group cannot take the
  // click meant for one of its objects.
  async function selectAlone(id) {
    await press("Tab");
    let p = await probesUntil("nada selecionado", (q) => selectedIds(q).length === 0);
    await click(centres(p).get(id), `o objeto ${id}`);
    return probesUntil("so o objeto selecionado", (q) => selectedIds(q).length === 1 && selectedIds(q)[0] === id && gestureOf(q) === 0);
  }

  await step("Ctrl D duplica o objeto com o seu filho e um clique no chao os coloca; desfazer e refazer", async () => {
    // The AI makes the nearest object a child of the target first.
    const seen = readProbes();
    const tc = centres(seen).get(target);
    const offspring = [...centres(seen)].filter(([id]) => id !== target)
      .sort(([, a], [, b]) => Math.hypot(a.x - tc.x, a.y - tc.y) - Math.hypot(b.x - tc.x, b.y - tc.y))[0][0];
    const revision = (await call("world_info", {})).revision;
    const parented = await call("objects_update", { updates: [{ id: offspring, parent: target }], base_revision: revision });
    assert.equal(parented.changed, true, JSON.stringify(parented));
    await probesUntil("o filho no editor", (q) => q.mode.revision === parented.revision);
    before = await sceneText();
    let p = await selectAlone(target);
    const count = (q) => q.bar.get(2).text;
    assert.equal(count(p), "40 objetos");
    await press("d", "ctrl");
    await probesUntil("a previa da duplicata", (q) => q.bar.get(9).text === "Duplicar 2 objetos: clique no terreno para confirmar. Esc cancela.");
    // Bare ground below the object, away from every centre.
    const all = [...centres(p)];
    const t = centres(p).get(target);
    const spot = [[0, 150], [0, -150], [150, 0], [-150, 0]].map(([dx, dy]) => plus(t, dx, dy))
      .find((s) => all.every(([, c]) => Math.hypot(c.x - s.x, c.y - s.y) > 90));
    assert.ok(spot, "nenhum chao livre perto do objeto");
    xdo(["mousemove", "--window", window, String(spot.x), String(spot.y)]);
    await framesPass(3, spot);
    picture("duplicata-previa");
    await click(spot, "o chao livre");
    const q = await probesUntil("a duplicata colocada", (r) => count(r) === "42 objetos");
    const original = await objectNow(target);
    // Only the new parent is selected; the new child hangs from it.
    const made = selectedIds(q);
    assert.equal(made.length, 1, JSON.stringify(made));
    assert.ok(made[0] > 40, JSON.stringify(made));
    const copy = await objectNow(made[0]);
    assert.equal(copy.asset, original.asset);
    assert.equal(copy.parent, 0);
    assert.ok(Math.hypot(copy.local.x - original.local.x, copy.local.z - original.local.z) > 3, "a duplicata ficou no lugar do original");
    const children = (await call("objects_query", { parent: made[0] })).objects;
    assert.equal(children.length, 1, JSON.stringify(children));
    const oldChild = await objectNow(offspring);
    assert.equal(children[0].asset, oldChild.asset);
    assert.ok(children[0].id !== offspring);
    for (const k of ["x", "y", "z", "yaw"]) near(children[0].local[k], oldChild.local[k], 1e-3, `local ${k} do filho copiado`);
    picture("duplicata-colocada");
    const after = await sceneText();
    await undoRedo(before, after);
    before = after;
  });

  await step("uma edicao da IA enviada durante um arrasto espera o fim dele; a do mesmo objeto com a revisao de antes da conflito", async () => {
    const p = await selectAlone(target);
    const revision = (await call("world_info", {})).revision;
    assert.equal(revision, p.mode.revision);
    const other = [...centres(p).keys()].find((id) => id !== target);
    const arrow = probe(p, "TestGizmoHandle/1");
    let aside, same;
    const settled = {};
    const note = (name) => [(v) => (settled[name] = v), (e) => (settled[name] = `erro: ${e.message}`)];
    await drag(arrow, [40, 80].map((d) => plus(arrow, d, 0)), {
      held: async () => {
        assert.equal(gestureOf(readProbes()), 4);
        // Reads still answer at once, and tell that the person is in a gesture.
        assert.equal((await call("world_info", {})).gesture_open, true);
        // Held for as long as wait_ms allows; with none allowed, refused at once.
        const hold = { base_revision: revision, wait_ms: 30000 };
        aside = call("objects_update", { updates: [{ id: other, name: "nome da IA" }], ...hold });
        same = call("objects_update", { updates: [{ id: target, name: "nome da IA" }], ...hold });
        aside.then(...note("aside"));
        same.then(...note("same"));
        const busy = await call("objects_update", { updates: [{ id: other, name: "sem espera" }], base_revision: revision, wait_ms: 0 });
        assert.equal(busy.ok, false, JSON.stringify(busy));
        assert.equal(busy.error.code, "editor_busy", JSON.stringify(busy));
        assert.equal(busy.error.details.reason, "gesture_open", JSON.stringify(busy));
        await framesPass(3);
        assert.deepEqual(settled, {}, `um pedido da IA nao esperou o arrasto: ${JSON.stringify(settled)}`);
        assert.equal(readProbes().mode.revision, revision);
        picture("ia-esperando");
      },
    });
    const [a, b] = await Promise.all([aside, same]);
    const history = await call("history_list", { limit: 2 });
    assert.equal(a.changed, true, JSON.stringify(a));
    assert.equal(history.transactions[0].id, a.transaction, JSON.stringify(history));
    assert.equal(history.transactions[1].author, "user", JSON.stringify(history));
    assert.equal(b.ok, false, JSON.stringify(b));
    assert.equal(b.error.code, "conflict", JSON.stringify(b));
    assert.equal((await objectNow(other)).name, "nome da IA");
    const moved = await objectNow(target);
    assert.notEqual(moved.name, "nome da IA");
    await probesUntil("o passo da IA no editor", (q) => q.mode.revision === a.revision);
    picture("ia-depois");
    // Saved, so that the editor ends without asking about unsaved changes.
    before = await sceneText();
    assert.ok(before.includes("nome da IA"), "o mapa salvo nao tem a edicao da IA");
  });

  // ---- The scale gizmo, grab, copy and paste, and a tilt from the front. ----
  const decimal = (v) => v.toFixed(2).replace(".", ",");
  const inView = (q) => q.x > 300 && q.x < 1250 && q.y > 150 && q.y < 920;
  // Bare ground about `distance` pixels from `from`, away from every centre.
  function bareGround(p, from, distance) {
    const all = [...centres(p)];
    const spots = [[0, 1], [0, -1], [1, 0], [-1, 0], [1, 1], [-1, -1], [1, -1], [-1, 1]]
      .map(([dx, dy]) => plus(from, (dx * distance) / Math.hypot(dx, dy), (dy * distance) / Math.hypot(dx, dy)))
      .filter((s) => inView(s) && all.every(([, c]) => Math.hypot(c.x - s.x, c.y - s.y) > 90));
    assert.ok(spots.length > 0, `nenhum chao livre perto de ${JSON.stringify(from)}`);
    return spots[0];
  }

  await step("o quadro de escalar dobra o tamanho e, puxado alem, para em 4 vezes", async () => {
    await selectAlone(target);
    await press("4");
    const p = await probesUntil("o gizmo de escalar", (q) => shown(probe(q, "TestGizmoHandle/8")) && gestureOf(q) === 0);
    const start = await objectNow(target);
    assert.deepEqual(start.local.scale, { x: 1, y: 1, z: 1 });
    assert.ok(start.children.length > 0, JSON.stringify(start));
    const hanging = await Promise.all(start.children.map(objectNow));
    const c = probe(p, "TestGizmoHandle/4"), corner = probe(p, "TestGizmoHandle/8");
    // The size goes by the pointer's distance from the centre, in any
    // direction: the drag heads for the middle of the window, where there is room.
    const d0 = Math.hypot(corner.x - c.x, corner.y - c.y);
    const toMiddle = Math.hypot(p.window.w / 2 - c.x, p.window.h / 2 - c.y);
    const out = (k) => plus(c, ((p.window.w / 2 - c.x) / toMiddle) * d0 * k, ((p.window.h / 2 - c.y) / toMiddle) * d0 * k);
    assert.ok(inView(out(5)), `sem espaco para puxar o quadro: ${JSON.stringify({ c, corner })}`);
    await drag(corner, [1.25, 1.5, 1.75, 2].map(out), {
      held: async () => {
        let q = readProbes();
        assert.equal(gestureOf(q), 6, "o quadro nao abriu a escala");
        assert.equal(q.bar.get(9).text, "Tamanho: 2,00 ×. Solte para confirmar, Esc cancela.");
        picture("escala-dobro");
        const far = out(5);
        xdo(["mousemove", "--window", window, String(far.x), String(far.y)]);
        await framesPass(1);
        q = await probesUntil("a escala no limite", (r) => r.bar.get(9).text.startsWith("Tamanho: 4,00 ×"));
        assert.equal(q.bar.get(9).text, "Tamanho: 4,00 ×. Solte para confirmar, Esc cancela.");
        assert.equal(q.mode.revision, p.mode.revision, "a previa da escala fez um passo");
        picture("escala-limite");
      },
    });
    await committed(p.mode.revision, "a escala confirmada");
    assert.equal(readProbes().bar.get(9).text, "Objeto redimensionado. Ctrl Z desfaz.");
    const scaled = await objectNow(target);
    for (const k of ["x", "y", "z"]) near(scaled.local.scale[k], 4, 1e-3, `escala ${k}`);
    for (const k of ["x", "z", "yaw"]) near(scaled.local[k], start.local[k], 1e-4, `${k} na escala`);
    // The child hangs from the resized parent: it keeps its own values, and
    // its place in the world lies four times as far from the parent.
    for (const was of hanging) {
      const now = await objectNow(was.id);
      assert.deepEqual(now.local, was.local, `o filho ${was.id} mudou`);
      for (const k of ["x", "y", "z"]) {
        near(now.world[k] - scaled.world[k], 4 * (was.world[k] - start.world[k]), 0.05, `o filho ${was.id} em ${k} no mundo`);
      }
    }
    picture("escala-confirmada");
    const after = await sceneText();
    await undoRedo(before, after);
    before = after;
  });

  await step("a alca de esticar X muda so a escala desse eixo", async () => {
    const p = readProbes();
    const start = await objectNow(target);
    const c = probe(p, "TestGizmoHandle/4"), handle = probe(p, "TestGizmoHandle/9");
    assert.ok(shown(handle), "a alca X nao esta na tela");
    // Halfway back towards the centre: half of 4 on that axis.
    const back = (k) => plus(c, (handle.x - c.x) * k, (handle.y - c.y) * k);
    let readout;
    await drag(handle, [0.9, 0.75, 0.6, 0.5].map(back), {
      held: async () => {
        const q = readProbes();
        assert.equal(gestureOf(q), 7, "a alca nao abriu o esticar");
        readout = /^Escala em X: (\d+,\d\d) ×\. Solte para confirmar, Esc cancela\.$/.exec(q.bar.get(9).text);
        assert.ok(readout, q.bar.get(9).text);
        picture("esticar-x");
      },
    });
    await committed(p.mode.revision, "o esticar confirmado");
    assert.equal(readProbes().bar.get(9).text, "Objeto redimensionado. Ctrl Z desfaz.");
    const stretched = await objectNow(target);
    const s = stretched.local.scale;
    near(s.x, 2, 0.1 + 1e-4, "escala x esticada");
    near(s.x * 10, Math.round(s.x * 10), 1e-3, "escala x no passo de 0,1");
    assert.equal(readout[1], decimal(s.x), "o que a barra mostrou nao e o que ficou");
    near(s.y, start.local.scale.y, 1e-5, "escala y");
    near(s.z, start.local.scale.z, 1e-5, "escala z");
    for (const k of ["x", "z", "pitch", "yaw", "roll"]) near(stretched.local[k], start.local[k], 1e-4, `${k} no esticar`);
    picture("esticado-x");
    const after = await sceneText();
    await undoRedo(before, after);
    before = after;
  });

  await step("G pega o objeto, que segue o ponteiro no chao; Esc o devolve sem passo; um clique confirma num passo so", async () => {
    await press("2");
    const p = await probesUntil("o gizmo de mover", (q) => shown(probe(q, "TestGizmoHandle/1")) && gestureOf(q) === 0);
    const start = await objectNow(target);
    const c = probe(p, "TestGizmoHandle/4"), seen = probe(p, `TestSelected/${target}`);
    const spot = bareGround(p, c, 160);
    const follows = (q) => {
      const s = probe(q, `TestSelected/${target}`);
      const slack = 0.75 / metres + 2; // the 1 m snapping and the pixel rounding
      return s && Math.abs(s.x - seen.x - (spot.x - c.x)) <= slack && Math.abs(s.y - seen.y - (spot.y - c.y)) <= slack;
    };
    for (const end of ["Escape", "click"]) {
      await press("g");
      let q = await probesUntil("o gesto de pegar", (r) => gestureOf(r) === 3);
      assert.equal(q.bar.get(9).text, "Mover: clique no terreno para confirmar. Esc cancela.");
      xdo(["mousemove", "--window", window, String(spot.x), String(spot.y)]);
      await framesPass(2, spot);
      q = await probesUntil("o objeto seguindo o ponteiro", follows);
      assert.equal(gestureOf(q), 3);
      assert.equal(q.mode.revision, p.mode.revision, "pegar fez um passo antes do clique");
      if (end === "Escape") {
        picture("pegar-seguindo");
        await press("Escape");
        q = await probesUntil("o pegar cancelado", (r) => gestureOf(r) === 0 && r.bar.get(9).text === "Cancelado: os objetos voltaram a como estavam.");
        assert.equal(q.mode.revision, p.mode.revision);
        assert.deepEqual((await objectNow(target)).local, start.local);
        picture("pegar-esc");
        assert.ok((await sceneText()) === before, "o Esc do pegar mudou o mapa");
      } else {
        await click(spot, "o chao livre");
        q = await committed(p.mode.revision, "o pegar confirmado");
        assert.equal(q.bar.get(9).text, "Objeto movido. Ctrl Z desfaz.");
        assert.deepEqual(selectedIds(q), [target]);
      }
    }
    const moved = await objectNow(target);
    for (const [k, pixels] of [["x", spot.x - c.x], ["z", spot.y - c.y]]) {
      near(moved.local[k], Math.round(moved.local[k]), 1e-3, `${k} pego no metro inteiro`);
      near(moved.local[k], start.local[k] + pixels * metres, 1, `${k} sob o ponteiro`);
    }
    picture("pegar-confirmado");
    const after = await sceneText();
    await undoRedo(before, after);
    before = after;
  });

  await step("Ctrl C e Ctrl V de um pai com filho e junta: ids novos, a mesma hierarquia e a junta nos ids novos; um passo so", async () => {
    let p = await selectAlone(pairParent);
    const parent = await objectNow(pairParent), kid = await objectNow(pairChild);
    assert.deepEqual(parent.children, [pairChild]);
    assert.deepEqual(kid.joints, [pairJoint]);
    const count = (q) => Number(/^(\d+) objetos$/.exec(q.bar.get(2).text)[1]);
    const objectsBefore = count(p);
    await press("c", "ctrl");
    await probesUntil("a copia", (q) => q.bar.get(9).text === "2 objetos copiados. Ctrl V cola onde clicar; Ctrl Shift V, no mesmo lugar.");
    await press("v", "ctrl");
    p = await probesUntil("a previa da colagem", (q) => q.bar.get(9).text === "Colar 2 objetos: clique no terreno para confirmar. Esc cancela.");
    const spot = bareGround(p, centres(p).get(pairParent), 150);
    xdo(["mousemove", "--window", window, String(spot.x), String(spot.y)]);
    await framesPass(3, spot);
    picture("colar-previa");
    await click(spot, "o chao livre");
    const q = await probesUntil("a colagem colocada", (r) => count(r) === objectsBefore + 2);
    assert.equal(q.bar.get(9).text, "2 objetos colocados. Ctrl Z desfaz. 1 junta veio junto.");
    const made = selectedIds(q);
    assert.equal(made.length, 1, JSON.stringify(made));
    const root = await objectNow(made[0]);
    assert.ok(![pairParent, pairChild].includes(root.id), JSON.stringify(root));
    assert.equal(root.parent, 0);
    assert.equal(root.asset, parent.asset);
    assert.equal(root.body, parent.body);
    for (const k of ["y", "pitch", "yaw", "roll"]) near(root.local[k], parent.local[k], 1e-3, `${k} do pai colado`);
    assert.deepEqual(root.local.scale, parent.local.scale);
    assert.equal(root.children.length, 1, JSON.stringify(root));
    const copy = await objectNow(root.children[0]);
    assert.ok(![pairParent, pairChild].includes(copy.id), JSON.stringify(copy));
    assert.equal(copy.parent, root.id);
    assert.equal(copy.asset, kid.asset);
    for (const k of ["x", "y", "z", "yaw"]) near(copy.local[k], kid.local[k], 1e-3, `local ${k} do filho colado`);
    assert.equal(copy.joints.length, 1, JSON.stringify(copy));
    assert.ok(copy.joints[0] !== pairJoint);
    assert.deepEqual(root.joints, copy.joints);
    assert.deepEqual((await objectNow(pairChild)).joints, [pairJoint], "a junta de origem mudou");
    picture("colar-colocado");
    const after = await sceneText();
    // In the map: the old joint as it was, and beside it the same joint on the new ids.
    const old = jointLines(before), now = jointLines(after);
    assert.equal(now.length, old.length + 1, JSON.stringify(now));
    const source = old.find((l) => l.startsWith(`${pairJoint} `)).split(" ");
    assert.ok(now.includes(source.join(" ")), JSON.stringify(now));
    const pasted = now.find((l) => l.startsWith(`${copy.joints[0]} `));
    assert.ok(pasted, JSON.stringify(now));
    assert.deepEqual(pasted.split(" "), [String(copy.joints[0]), source[1], String(copy.id), String(root.id), ...source.slice(4)]);
    await undoRedo(before, after);
    before = after;
  });

  await step("de frente (Num 1), o anel que encara a vista inclina o objeto: so a arfagem ou a rolagem muda", async () => {
    await selectAlone(target);
    await press("3");
    await press("KP_1");
    // From the front the view gizmo's Y points up and one level axis at the
    // viewer: its tip sits in the middle, Y above it, the other level axis beside it.
    const facingOf = (q) => {
      const tips = [0, 1, 2].map((a) => probe(q, `TestViewAxis/${a}`));
      return [0, 2].find((f) => {
        const F = tips[f], G = tips[2 - f], Y = tips[1];
        return Math.abs(Y.x - F.x) <= 2 && F.y - Y.y > 15 && Math.abs(G.y - F.y) <= 2 && Math.abs(G.x - F.x) > 15;
      });
    };
    const p = await probesUntil("a vista de frente", (q) => facingOf(q) !== undefined && shown(probe(q, "TestGizmoHandle/5")));
    const facing = facingOf(p);
    const ring = facing === 0 ? 5 : 7, letter = facing === 0 ? "X" : "Z";
    picture("frente");
    const start = await objectNow(target);
    const c = probe(p, "TestGizmoHandle/4"), r0 = probe(p, `TestGizmoHandle/${ring}`);
    assert.ok(inView(c), `o objeto nao esta na vista de frente: ${JSON.stringify(c)}`);
    const a0 = Math.atan2(r0.y - c.y, r0.x - c.x), radius = Math.hypot(r0.x - c.x, r0.y - c.y);
    const points = [1, 2, 3, 4, 5, 6].map((k) => {
      const a = a0 - (k * Math.PI) / 24;
      return plus(c, radius * Math.cos(a), radius * Math.sin(a));
    });
    await drag(r0, points, {
      held: async () => {
        const q = readProbes();
        assert.equal(gestureOf(q), 5, `o anel ${letter} nao abriu a inclinacao`);
        assert.match(q.bar.get(9).text, new RegExp(`^Inclinação em ${letter}: -?45°\\. Solte para confirmar, Esc cancela\\.$`));
        picture("inclinar");
      },
    });
    await committed(p.mode.revision, "a inclinacao confirmada");
    assert.equal(readProbes().bar.get(9).text, "Objeto girado. Ctrl Z desfaz.");
    const tilted = await objectNow(target);
    // The object stands turned by a whole quarter (the Y ring above), so a
    // tilt about a level world axis is a tilt about one of its own level axes.
    const offQuarter = (((start.local.yaw % 90) + 90) % 90);
    near(Math.min(offQuarter, 90 - offQuarter), 0, 1e-3, "o giro do objeto em quartos de volta");
    const turn = (k) => ((((tilted.local[k] - start.local[k]) % 360) + 540) % 360) - 180;
    const changed = ["pitch", "roll"].filter((k) => Math.abs(turn(k)) > 1e-3);
    assert.equal(changed.length, 1, `inclinar mudou ${JSON.stringify({ start: start.local, tilted: tilted.local })}`);
    near(Math.abs(turn(changed[0])), 45, 1e-3, `${changed[0]} inclinado`);
    near(turn("yaw"), 0, 1e-3, "giro na inclinacao");
    for (const k of ["x", "y", "z"]) {
      near(tilted.local[k], start.local[k], 1e-4, `${k} na inclinacao`);
      near(tilted.local.scale[k], start.local.scale[k], 1e-4, `escala ${k} na inclinacao`);
    }
    picture("inclinado");
    const after = await sceneText();
    await undoRedo(before, after);
  });

  // Last, since every drag above waits for frames and the suites' own
  // profile draws them cheaper: choosing the performance profile answers and
  // leaves the document as it was (not saved: the project's settings stay).
  const quality = await call("quality_set", { profile: "desempenho", save: false });
  assert.equal(quality.ok, true, JSON.stringify(quality));
  assert.equal(quality.document_changed, false, JSON.stringify(quality));

  child.kill("SIGTERM");
  const end = await editor.exited;
  assert.equal(end.code, 0, editor.said);
});
