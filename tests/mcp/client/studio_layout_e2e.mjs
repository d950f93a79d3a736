// The water and layout tabs of the real world editor driven from outside as a
// person drives them: xdotool moves the pointer and holds the button on its
// window under a private Xvfb, aimed by the screen-probe file the editor
// rewrites after every drawn frame (QUORIN_SONDAS), in the top orthographic
// view, where a pixel is a fixed number of metres. A lake made by the water
// tab's "Novo lago" button, one of its vertices dragged a known pixel offset
// and found at the metres that offset measures, through water_list and in the
// saved map; one Ctrl+Z gives back the saved text of before and Ctrl+Y the
// one after; a press on an edge's middle inserts a vertex and is one Ctrl+Z;
// Delete over a vertex removes it, and over the triangle left is refused.
// An AI call made while the person holds a handle waits for the drag to end;
// the building kit installed by the layout tab's button into the project
// lets it make a house, seen by buildings_list and taken by one Ctrl+Z; the
// AI's road gets handles in the layout tab, and one of its nodes is dragged
// and undone the same way. The panel's own buttons then bake that road, make
// a region whose corner is dragged a known pixel offset to exact metres,
// raise its relief and apply it, make a scatter rule of the asset picked
// last, drag one of its corners, run it and, with its area cut, run it again;
// a waterfall is added on the water tab and its outlet put down by a click
// in the view. Each of these is one undo step: Ctrl+Z gives back the saved
// text of before and Ctrl+Y the one after, and roads_list, regions_list,
// scatter_list and water_list see what the panel made. Every state goes to
// the gallery folder.
//
//   node studio_layout_e2e.mjs <quorin_mcp> <quorin_studio> <quorin_sample_project> <amostra.json> <gallery>
//
// Every step asserts; the first failure ends the run with exit code 1.

import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { probeSuite, shown, showsSentence, step } from "./studio_harness.mjs";

const suite = await probeSuite("studio_layout_e2e.mjs", { prefix: "tracado", width: 1280, height: 800 });
const { until, project, map, call, screen } = suite;
const { xdo, readProbes, probesUntil, framesPass, move, click, press, picture } = screen;
let window;
// The asset last picked in the content panel is what a new scatter rule
// scatters: the editor reads that list from the project at start.
const scattered = "amostra_pedra";
fs.writeFileSync(path.join(project, "maps", "assets-recentes.settings"), `QUORIN_RECENT_1\n"${scattered}"\n`);

const status = (p) => (p.bar.get(9) || { text: "" }).text;
const says = (p, full) => showsSentence(status(p), full);
function anchorCentre(p, name) {
  const a = p.anchors.find((x) => x.name === name);
  return a && { x: Math.round(a.x + a.w / 2), y: Math.round(a.y + a.h / 2) };
}

// Presses the button on `from`, carries it to `to` in a few steps and waits
// there; `held` runs with the button still down, then it is released.
async function drag(from, to, what, held) {
  assert.ok(shown(from), `${what} nao esta na tela`);
  move(from);
  await framesPass(2);
  xdo(["mousedown", "1"]);
  await framesPass(2);
  move({ x: Math.round((from.x + to.x) / 2), y: Math.round((from.y + to.y) / 2) });
  await framesPass(1);
  move(to);
  await framesPass(2);
  if (held) await held();
  xdo(["mouseup", "1"]);
  await framesPass(1);
}
// A shortcut held until the document's revision moves (no key repeats on
// this display: holding is one press), and tried again if it landed on no
// frame; the dump after it is returned.
async function shortcut(key, what) {
  for (let attempt = 0; attempt < 3; ++attempt) {
    const from = readProbes().mode.revision;
    xdo(["windowfocus", "--sync", window]);
    xdo(["keydown", "ctrl"]);
    xdo(["keydown", key]);
    let after;
    try {
      after = await probesUntil(what, (p) => p.mode.revision !== from, 20000);
    } catch {}
    xdo(["keyup", key]);
    xdo(["keyup", "ctrl"]);
    if (after) {
      await framesPass(1);
      return readProbes();
    }
  }
  throw new Error(`Ctrl+${key} nao teve efeito: ${what}`);
}

// Saves by the tool bar's button when the map has changes and answers the map's text.
async function savedText() {
  let p = readProbes();
  if (p.mode.dirty) {
    await click(p.probes.get("TestToolbarSave"), "o botao salvar");
    p = await probesUntil("o mapa salvo", (q) => !q.mode.dirty);
  }
  return fs.readFileSync(map, "utf8");
}
async function chooseMode(label) {
  const p = readProbes();
  await click(p.probes.get("TestMenuTitle/3"), "o menu dos modos");
  const open = await probesUntil("o menu dos modos aberto", (q) => shown(q.probes.get(`TestMenuItem/${label}`)));
  await click(open.probes.get(`TestMenuItem/${label}`), `o modo ${label}`);
  await probesUntil(`o modo ${label}`, (q) => !q.probes.has(`TestMenuItem/${label}`));
}

// World (x, z) to window pixels in the top orthographic view: each screen
// axis follows one ground axis at a fixed scale, measured on the lake's handles.
let view;
function fitView(points, pixels) {
  const fit = (ws, ps) => {
    const n = ws.length;
    const mw = ws.reduce((a, b) => a + b, 0) / n, mp = ps.reduce((a, b) => a + b, 0) / n;
    let num = 0, den = 0;
    for (let i = 0; i < n; ++i) {
      num += (ws[i] - mw) * (ps[i] - mp);
      den += (ws[i] - mw) * (ws[i] - mw);
    }
    const s = num / den;
    return { s, o: mp - s * mw };
  };
  const fx = fit(points.map((p) => p.x), pixels.map((p) => p.x));
  const fz = fit(points.map((p) => p.z), pixels.map((p) => p.y));
  return {
    px: (w) => ({ x: fx.o + fx.s * w.x, y: fz.o + fz.s * w.z }),
    // Metres per pixel along x and along z.
    mx: 1 / fx.s, mz: 1 / fz.s,
  };
}
const near = (a, b, tolerance, what) =>
  assert.ok(Math.abs(a - b) <= tolerance, `${what}: ${a} longe de ${b} (tolerancia ${tolerance})`);
const within = (a, b, px = 1) => a && b && Math.abs(a.x - b.x) <= px && Math.abs(a.y - b.y) <= px;

// The tools panel scrolls under the wheel, turned over its labels' column
// (over a slider the wheel turns the slider), first down, then back up,
// until `found` answers what is wanted from a dump.
async function scrollPanelUntil(what, found) {
  let p = readProbes();
  const group = p.anchors.find((a) => a.name.startsWith("grupo:"));
  const at = { x: Math.round(group ? group.x + 30 * p.window.scale : 30), y: Math.round(0.62 * p.window.h) };
  for (let turn = 0; turn < 24; ++turn) {
    const v = found(p);
    if (v) return v;
    if (turn === 0) {
      move(at);
      await framesPass(1);
    }
    // A few notches a turn: frames are slow on a busy machine.
    xdo(["click", "--repeat", "3", "--delay", "20", turn < 8 ? "5" : "4"]);
    await framesPass(2);
    p = readProbes();
  }
  throw new Error(`${what} nao apareceu no painel`);
}
const reach = (name) => scrollPanelUntil(name, (q) => anchorCentre(q, name));

// The wheel over the viewport's middle backs the view off (or closes in)
// until every point `points` gives lies in that middle, clear of the bars.
async function zoomToFit(what, points) {
  let p = readProbes();
  const { w, h } = p.window;
  const fits = (q) => points(q).every((c) => shown(c) && c.x > 0.27 * w && c.x < 0.7 * w && c.y > 0.26 * h && c.y < 0.82 * h);
  const spread = (q) => {
    const xs = points(q).map((c) => (c ? c.x : 0));
    return Math.max(...xs) - Math.min(...xs);
  };
  const middle = { x: Math.round(0.485 * w), y: Math.round(0.54 * h) };
  let wheel = "5";
  for (let turn = 0; turn < 16 && !fits(p); ++turn) {
    const was = spread(p);
    move(middle);
    await framesPass(1);
    xdo(["click", wheel]);
    p = await probesUntil(`${what} depois da roda`, (q) => spread(q) !== was, 20000).catch(() => readProbes());
    if (spread(p) > was) wheel = wheel === "5" ? "4" : "5";
  }
  assert.ok(fits(p), `${what} nao coube na vista: ${JSON.stringify(points(p))}`);
  await framesPass(2);
  return readProbes();
}
const corners = (q) => [0, 1, 2, 3].map((i) => q.probes.get(`TestFeatureHandle/${i}`));
const middleOf = (points) => ({
  x: points.reduce((a, c) => a + c.x, 0) / points.length,
  y: points.reduce((a, c) => a + c.y, 0) / points.length,
});

const started = Date.now();
await suite.run(async () => {
  window = screen.window;
  const { editor } = suite;
  const { child } = editor;
  await probesUntil("as sondas do editor", (p) => p.window && shown(p.probes.get("TestToolbarSave")));

  let bodiesBefore;
  let lake;
  await step("o modo Agua, a vista de topo ortografica e Novo lago fazem um lago com alcas", async () => {
    bodiesBefore = (await call("water_list", {})).bodies;
    await chooseMode("Água");
    const water = await probesUntil("o botao Novo lago", (p) => anchorCentre(p, "Novo lago"));
    await click(water.probes.get("TestViewAxis/1"), "o eixo Y (vista de topo)");
    await press("KP_5");
    await probesUntil("a projecao ortografica", (p) => status(p).startsWith("Projeção ortográfica"));
    await click(anchorCentre(readProbes(), "Novo lago"), "o botao Novo lago");
    let p = await probesUntil("as alcas do lago", (q) => shown(q.probes.get("TestLakeHandle/0")) && shown(q.probes.get("TestLakeHandle/m0")));
    assert.ok(status(p).startsWith("Lago criado sob a câmera"), status(p));
    // The wheel backs the view off until the whole lake and room around it
    // fit in the viewport's middle, clear of its bars and badges.
    const corners = (q) => [0, 1, 2, 3].map((i) => q.probes.get(`TestLakeHandle/${i}`));
    const spread = (q) => Math.abs(corners(q)[2].x - corners(q)[0].x);
    const { w, h } = p.window;
    const fits = (q) => corners(q).every((c) => shown(c) && c.x > 0.27 * w && c.x < 0.7 * w && c.y > 0.26 * h && c.y < 0.82 * h);
    const middle = p.probes.get("TestLakeHandle/m0");
    const centre = { x: middle.x, y: p.probes.get("TestLakeHandle/m1").y };
    let wheel = "5";
    for (let turn = 0; turn < 16 && !fits(p); ++turn) {
      const was = spread(p);
      move(centre);
      await framesPass(1);
      xdo(["click", wheel]);
      p = await probesUntil("a vista depois da roda", (q) => spread(q) !== was, 20000).catch(() => readProbes());
      if (spread(p) > was) wheel = wheel === "5" ? "4" : "5";
    }
    assert.ok(fits(p), `o lago nao coube na vista: ${JSON.stringify(corners(p))}`);
    await framesPass(2);
    p = readProbes();
    const bodies = (await call("water_list", {})).bodies;
    assert.equal(bodies.length, bodiesBefore.length + 1, JSON.stringify(bodies));
    lake = bodies.find((b) => !bodiesBefore.some((o) => o.id === b.id));
    assert.equal(lake.kind, "lake", JSON.stringify(lake));
    const outline = lake.outline;
    const pixels = outline.map((_, i) => p.probes.get(`TestLakeHandle/${i}`));
    for (const [i, px] of pixels.entries()) assert.ok(shown(px), `o vertice ${i} fora da tela`);
    assert.ok(!p.probes.has(`TestLakeHandle/${outline.length}`));
    view = fitView(outline, pixels);
    // Orthographic from above: every handle within a pixel of the fitted axes.
    for (const [i, w] of outline.entries()) {
      const at = view.px(w);
      near(at.x, pixels[i].x, 1, `x do vertice ${i}`);
      near(at.y, pixels[i].y, 1, `y do vertice ${i}`);
    }
    assert.ok(Math.abs(view.mx) > 0.01 && Math.abs(view.mx) < 2, `metros por pixel: ${view.mx}`);
    near(Math.abs(view.mx), Math.abs(view.mz), Math.abs(view.mx) * 0.02, "a mesma escala nos dois eixos");
    picture("lago-criado");
  });

  let textBefore, textAfter, listAfter;
  await step("um vertice arrastado 40 e 24 pixels cai nos metros que esses pixels medem; water_list e o mapa salvo mostram", async () => {
    textBefore = await savedText();
    const p = readProbes();
    const from = p.probes.get("TestLakeHandle/0");
    const to = { x: from.x + 40, y: from.y + 24 };
    await drag(from, to, "o vertice 0", async () => picture("lago-arrastando"));
    const after = await probesUntil("o contorno alterado", (q) => status(q).startsWith("Contorno do lago alterado"));
    const moved = (await call("water_list", {})).bodies.find((b) => b.id === lake.id);
    const v = moved.outline[0];
    const expected = { x: lake.outline[0].x + 40 * view.mx, z: lake.outline[0].z + 24 * view.mz };
    // The handle probe is rounded to whole pixels: half a pixel each way.
    near(v.x, expected.x, Math.abs(view.mx) * 0.75, "x do vertice arrastado (m)");
    near(v.z, expected.z, Math.abs(view.mz) * 0.75, "z do vertice arrastado (m)");
    for (let i = 1; i < lake.outline.length; ++i) assert.deepEqual(moved.outline[i], lake.outline[i], `o vertice ${i} mudou`);
    const handle = after.probes.get("TestLakeHandle/0");
    near(handle.x, to.x, 1, "a alca seguiu o ponteiro em x");
    near(handle.y, to.y, 1, "a alca seguiu o ponteiro em y");
    console.log(`\n  (vertice em ${v.x.toFixed(3)}, ${v.z.toFixed(3)} m; esperado ${expected.x.toFixed(3)}, ${expected.z.toFixed(3)}; ${Math.abs(view.mx).toFixed(4)} m por pixel)`);
    textAfter = await savedText();
    assert.notEqual(textAfter, textBefore, "o mapa salvo nao mudou com o arraste");
    listAfter = (await call("water_list", {})).bodies;
    picture("lago-arrastado");
  });

  await step("um Ctrl+Z devolve o texto salvo de antes do arraste e Ctrl+Y o de depois", async () => {
    await shortcut("z", "o arraste desfeito");
    const back = (await call("water_list", {})).bodies.find((b) => b.id === lake.id);
    assert.deepEqual(back.outline, lake.outline);
    assert.equal(await savedText(), textBefore, "um Ctrl+Z nao devolveu o mapa de antes");
    picture("lago-desfeito");
    await shortcut("y", "o arraste refeito");
    assert.deepEqual((await call("water_list", {})).bodies, listAfter);
    assert.equal(await savedText(), textAfter, "Ctrl+Y nao devolveu o mapa de depois");
  });

  await step("apertar e arrastar o meio de uma aresta cria um vertice; um Ctrl+Z o tira", async () => {
    const count = listAfter.find((b) => b.id === lake.id).outline.length;
    const p = readProbes();
    const from = p.probes.get("TestLakeHandle/m1");
    await drag(from, { x: from.x + 18, y: from.y - 14 }, "o meio da aresta 1");
    const after = await probesUntil("o vertice novo", (q) =>
      shown(q.probes.get(`TestLakeHandle/${count}`)) && status(q).startsWith("Contorno do lago alterado"));
    const grown = (await call("water_list", {})).bodies.find((b) => b.id === lake.id);
    assert.equal(grown.outline.length, count + 1);
    assert.equal(after.mode.dirty, true);
    picture("lago-vertice-novo");
    await shortcut("z", "o vertice novo desfeito");
    assert.deepEqual((await call("water_list", {})).bodies, listAfter);
    assert.equal(await savedText(), textAfter, "um Ctrl+Z nao tirou o vertice inteiro");
  });

  await step("Delete sobre um vertice o apaga; sobre o triangulo que sobra e recusado com o seu texto; um Ctrl+Z volta", async () => {
    // Delete is read on the frame the pointer hovers the handle.
    async function deleteAt(handle) {
      const at = readProbes().probes.get(handle);
      assert.ok(shown(at), `${handle} nao esta na tela`);
      move(at);
      await framesPass(2);
      xdo(["windowfocus", "--sync", window]);
      xdo(["keydown", "Delete"]);
      await framesPass(2);
      xdo(["keyup", "Delete"]);
      await framesPass(1);
    }
    await deleteAt("TestLakeHandle/3");
    const triangle = await probesUntil("o vertice apagado", (q) => says(q, "Vértice apagado. Ctrl Z desfaz."));
    assert.ok(!triangle.probes.has("TestLakeHandle/3"));
    const three = (await call("water_list", {})).bodies.find((b) => b.id === lake.id);
    assert.equal(three.outline.length, 3);
    const revision = triangle.mode.revision;
    await deleteAt("TestLakeHandle/0");
    const refused = await probesUntil("a recusa", (q) =>
      says(q, "O lago precisa de pelo menos três vértices, sem cruzar o próprio contorno."));
    assert.equal(refused.mode.revision, revision, "a recusa mudou o documento");
    assert.deepEqual((await call("water_list", {})).bodies.find((b) => b.id === lake.id), three);
    assert.equal(refused.bar.get(2).text, "40 objetos", "o Delete apagou um objeto");
    picture("lago-triangulo-recusa");
    await shortcut("z", "o vertice apagado desfeito");
    assert.deepEqual((await call("water_list", {})).bodies, listAfter);
    assert.equal(await savedText(), textAfter, "um Ctrl+Z nao devolveu o vertice apagado");
  });

  let road;
  await step("uma chamada da IA durante o arraste de uma alca espera o arraste acabar", async () => {
    const p = readProbes();
    const from = p.probes.get("TestLakeHandle/2");
    // The road crosses the lake's middle, away from the dragged corner.
    const mid = { x: lake.outline.reduce((a, v) => a + v.x, 0) / 4, z: lake.outline.reduce((a, v) => a + v.z, 0) / 4 };
    const nodes = [-1, 0, 1].map((k) => ({ x: mid.x + k * 80 * Math.abs(view.mx), z: mid.z, width: 4 }));
    let answered = false;
    let made;
    await drag(from, { x: from.x - 30, y: from.y + 10 }, "o vertice 2", async () => {
      made = call("roads_upsert", { road: { name: "Via da IA", nodes }, wait_ms: 30000 }).then((r) => {
        answered = true;
        return r;
      });
      await framesPass(4);
      assert.equal(answered, false, "a IA editou no meio do arraste");
      const info = await call("world_info", {});
      assert.equal(info.gesture_open, true, JSON.stringify(info));
    });
    const reply = await made;
    assert.equal(reply.ok, true, JSON.stringify(reply));
    road = reply.road;
    // The person's drag is the step before the AI's.
    const h = await call("history_list", { limit: 2 });
    assert.equal(h.transactions[0].author, "agent", JSON.stringify(h));
    assert.equal(h.transactions[0].id, reply.transaction);
    assert.equal(h.transactions[1].author, "user", JSON.stringify(h));
    const lakeNow = (await call("water_list", {})).bodies.find((b) => b.id === lake.id);
    assert.notDeepEqual(lakeNow.outline[2], listAfter.find((b) => b.id === lake.id).outline[2]);
    picture("ia-esperou");
  });

  await step("o kit instalado pelo painel no projeto deixa fazer uma casa; buildings_list a ve e um Ctrl+Z a tira", async () => {
    await chooseMode("Traçado");
    const tab = await probesUntil("o botao do kit", (q) => anchorCentre(q, "Instalar o kit de construção"));
    await click(anchorCentre(tab, "Instalar o kit de construção"), "o botao do kit");
    const installed = await probesUntil("o kit instalado", (q) => status(q).startsWith("Kit instalado: "));
    assert.ok(status(installed).endsWith(" peças em assets/biblioteca/quorin_kit."), status(installed));
    assert.ok(fs.existsSync(path.join(project, "assets", "biblioteca", "quorin_kit")), "o kit nao foi para o projeto");
    const ready = await probesUntil("o botao Nova casa", (q) => anchorCentre(q, "Nova casa"), 60000);
    const before = (await call("buildings_list", {})).buildings;
    const textHouse = await savedText();
    await click(anchorCentre(ready, "Nova casa"), "o botao Nova casa");
    const made = await probesUntil("a casa feita", (q) => status(q).startsWith("Casa criada sob a câmera"));
    const after = (await call("buildings_list", {})).buildings;
    assert.equal(after.length, before.length + 1, JSON.stringify(after));
    assert.equal(after[after.length - 1].name, "Casa 1");
    assert.equal(made.mode.dirty, true);
    picture("casa-feita");
    await shortcut("z", "a casa desfeita");
    assert.deepEqual((await call("buildings_list", {})).buildings, before);
    assert.equal(await savedText(), textHouse, "um Ctrl+Z nao tirou a casa inteira");
  });

  await step("a estrada da IA ganha alcas no modo Tracado, nos pixels dos seus nos", async () => {
    const row = await probesUntil("a linha da estrada da IA", (q) => anchorCentre(q, "linha:Via da IA"));
    await click(anchorCentre(row, "linha:Via da IA"), "a linha da estrada");
    const p = await probesUntil("as alcas da estrada", (q) => shown(q.probes.get("TestFeatureHandle/2")));
    const listed = (await call("roads_list", {})).roads.find((r) => r.id === road.id);
    assert.equal(listed.nodes.length, 3);
    for (const [i, n] of listed.nodes.entries()) {
      const at = view.px(n), probe = p.probes.get(`TestFeatureHandle/${i}`);
      near(probe.x, at.x, 1.5, `x do no ${i}`);
      near(probe.y, at.y, 1.5, `y do no ${i}`);
    }
    assert.ok(shown(p.probes.get("TestFeatureHandle/m1")));
    assert.ok(!p.probes.has("TestFeatureHandle/3"));
    assert.ok(!p.probes.has("TestLakeHandle/0"), "as alcas do lago ficaram no modo Tracado");
    picture("estrada-da-ia");
  });

  await step("um no da estrada arrastado cai nos metros medidos; um Ctrl+Z o devolve", async () => {
    const before = (await call("roads_list", {})).roads;
    const textRoad = await savedText();
    const was = before.find((r) => r.id === road.id).nodes[1];
    const from = readProbes().probes.get("TestFeatureHandle/1");
    await drag(from, { x: from.x - 20, y: from.y + 30 }, "o no 1 da estrada");
    await probesUntil("o no no lugar novo", (q) => {
      const h = q.probes.get("TestFeatureHandle/1");
      return h && Math.abs(h.y - (from.y + 30)) <= 1;
    });
    const node = (await call("roads_list", {})).roads.find((r) => r.id === road.id).nodes[1];
    near(node.x, was.x - 20 * view.mx, Math.abs(view.mx) * 0.75, "x do no arrastado (m)");
    near(node.z, was.z + 30 * view.mz, Math.abs(view.mz) * 0.75, "z do no arrastado (m)");
    picture("estrada-arrastada");
    await shortcut("z", "o no da estrada desfeito");
    assert.deepEqual((await call("roads_list", {})).roads, before);
    assert.equal(await savedText(), textRoad, "um Ctrl+Z nao devolveu o mapa de antes do arraste do no");
  });

  // Drags point handle `index` of the selected road, region or scatter area
  // by `d` pixels and waits for its handle there and the status of the drag.
  async function dragFeaturePoint(index, d, what) {
    const from = readProbes().probes.get(`TestFeatureHandle/${index}`);
    const to = { x: from.x + d.x, y: from.y + d.y };
    await drag(from, to, what);
    await probesUntil(`${what} no lugar novo`, (q) =>
      says(q, "Área alterada. Ctrl Z desfaz.") && within(q.probes.get(`TestFeatureHandle/${index}`), to));
  }
  // An outline point moved by `d` pixels lands at the metres they measure.
  function movedBy(was, now, d, what) {
    near(now.x, was.x + d.x * view.mx, Math.abs(view.mx) * 0.75, `x ${what} (m)`);
    near(now.z, was.z + d.y * view.mz, Math.abs(view.mz) * 0.75, `z ${what} (m)`);
  }
  // One panel button pressed: the saved text of before, the status it
  // writes, the saved text of after; one Ctrl+Z gives back the first and
  // Ctrl+Y the second. Answers the status and the text of after.
  async function panelStep(button, statusStart, what) {
    const before = await savedText();
    const at = await reach(button);
    const revision = readProbes().mode.revision;
    await click(at, `o botao ${button}`);
    const done = await probesUntil(what, (q) => status(q).startsWith(statusStart) && q.mode.revision !== revision);
    // The status bar cuts a long sentence with "…" when its slot is narrow.
    assert.ok(status(done).endsWith(". Ctrl Z desfaz.") || status(done).endsWith("…"), status(done));
    const after = await savedText();
    assert.notEqual(after, before, `${button} nao mudou o mapa salvo`);
    return { status: status(done), before, after };
  }
  async function undoRedo(texts, what) {
    await shortcut("z", `${what} desfeito`);
    assert.equal(await savedText(), texts.before, `um Ctrl+Z nao devolveu o mapa de antes: ${what}`);
    await shortcut("y", `${what} refeito`);
    assert.equal(await savedText(), texts.after, `Ctrl+Y nao devolveu o mapa de depois: ${what}`);
  }

  await step("Assar no relevo do painel: um passo; Ctrl+Z devolve o texto salvo de antes e Ctrl+Y o de depois; roads_list", async () => {
    const roadsBefore = (await call("roads_list", {})).roads;
    const baked = await panelStep("Assar no relevo", "Estrada assada", "a estrada assada");
    picture("estrada-assada");
    assert.deepEqual((await call("roads_list", {})).roads.find((r) => r.id === road.id).nodes,
      roadsBefore.find((r) => r.id === road.id).nodes, "assar mexeu nos nos");
    await undoRedo(baked, "a estrada assada");
  });

  let region;
  await step("Nova regiao faz um quadrado sob a camera com alcas nos pixels dos seus vertices; regions_list o ve", async () => {
    const before = (await call("regions_list", {})).regions;
    await click(await reach("Nova região"), "o botao Nova regiao");
    await probesUntil("a regiao criada", (q) =>
      status(q).startsWith("Região criada sob a câmera") && q.probes.has("TestFeatureHandle/3"));
    const p = await zoomToFit("a regiao", corners);
    const regions = (await call("regions_list", {})).regions;
    assert.equal(regions.length, before.length + 1, JSON.stringify(regions));
    region = regions.find((r) => !before.some((o) => o.id === r.id));
    assert.equal(region.polygon.length, 4, JSON.stringify(region));
    // A new region's defaults, its square a quarter of the 256 m map a side.
    assert.equal(region.name, "Região 1");
    assert.deepEqual([region.priority, region.transition, region.materials, region.plants, region.relief],
      [0, 8, [], [], { amplitude: 0, scale: 64, seed: 1, offset: 0 }], JSON.stringify(region));
    near(region.polygon[1].x - region.polygon[0].x, 64, 1e-3, "o lado x da regiao (m)");
    near(region.polygon[3].z - region.polygon[0].z, 64, 1e-3, "o lado z da regiao (m)");
    assert.ok(!p.probes.has("TestFeatureHandle/4"));
    // The view backed off: its scale is measured again on the region's corners.
    view = fitView(region.polygon, corners(p));
    for (const [i, v] of region.polygon.entries()) {
      const at = view.px(v);
      near(at.x, corners(p)[i].x, 1, `x do vertice ${i} da regiao`);
      near(at.y, corners(p)[i].y, 1, `y do vertice ${i} da regiao`);
    }
    picture("regiao-criada");
  });

  await step("um vertice da regiao arrastado 30 e 20 pixels cai nos metros medidos; um Ctrl+Z o devolve, Ctrl+Y o refaz", async () => {
    const before = await savedText();
    const p = readProbes();
    const from = p.probes.get("TestFeatureHandle/0");
    const c = middleOf(corners(p));
    // Inward, so that the square stays a valid outline.
    const d = { x: 30 * Math.sign(c.x - from.x), y: 20 * Math.sign(c.y - from.y) };
    await dragFeaturePoint(0, d, "o vertice 0 da regiao");
    const moved = (await call("regions_list", {})).regions.find((r) => r.id === region.id);
    movedBy(region.polygon[0], moved.polygon[0], d, "do vertice arrastado da regiao");
    for (let i = 1; i < 4; ++i) assert.deepEqual(moved.polygon[i], region.polygon[i], `o vertice ${i} da regiao mudou`);
    const after = await savedText();
    assert.notEqual(after, before);
    picture("regiao-arrastada");
    await shortcut("z", "o arraste da regiao desfeito");
    assert.deepEqual((await call("regions_list", {})).regions.find((r) => r.id === region.id).polygon, region.polygon);
    assert.equal(await savedText(), before, "um Ctrl+Z nao devolveu a regiao de antes do arraste");
    await shortcut("y", "o arraste da regiao refeito");
    assert.deepEqual((await call("regions_list", {})).regions.find((r) => r.id === region.id), moved);
    region = moved;
  });

  await step("o Relevo da regiao posto no seu controle e Aplicar do painel: um passo; Ctrl+Z devolve o texto de antes, Ctrl+Y o de depois", async () => {
    // The "Relevo" slider is the row under "Planta", in the same column; a
    // press a tenth along it asks for about 5 m of its 0 to 50.
    const plant = await scrollPanelUntil("o controle Planta", (q) => q.anchors.find((a) => a.name === "Planta"));
    const scale = readProbes().window.scale;
    const slider = plant.w - 86 * scale;
    await click({ x: Math.round(plant.x + 0.1 * slider), y: Math.round(plant.y + plant.h / 2 + 26 * scale) }, "o controle Relevo");
    const raised = await until("o relevo da regiao", async () => {
      const r = (await call("regions_list", {})).regions.find((x) => x.id === region.id);
      return r.relief.amplitude > 0 ? r : undefined;
    }, 30000);
    near(raised.relief.amplitude, 5, 1, "o relevo pedido (m)");
    const applied = await panelStep("Aplicar", "Região aplicada", "a regiao aplicada");
    picture("regiao-aplicada");
    await undoRedo(applied, "a regiao aplicada");
  });

  let rule;
  await step("Nova distribuicao do asset escolhido por ultimo faz uma regra com alcas; scatter_list a ve", async () => {
    const before = (await call("scatter_list", {})).rules;
    await click(await reach("Nova distribuição"), "o botao Nova distribuicao");
    await probesUntil("a distribuicao criada", (q) =>
      status(q).startsWith(`Distribuição de ${scattered} criada sob a câmera`) && q.probes.has("TestFeatureHandle/3"));
    const p = await probesUntil("as alcas da distribuicao", (q) => corners(q).every(shown));
    const rules = (await call("scatter_list", {})).rules;
    assert.equal(rules.length, before.length + 1, JSON.stringify(rules));
    rule = rules.find((r) => !before.some((o) => o.id === r.id));
    assert.deepEqual(rule.assets.map((a) => a.asset), [scattered]);
    assert.equal(rule.region, null);
    assert.deepEqual(rule.instances, { free: 0, adjusted: 0, removed: 0 });
    assert.deepEqual([rule.name, rule.density, rule.seed, rule.min_distance, rule.max_slope, rule.yaw, rule.scale, rule.solid],
      ["Distribuição 1", 0.5, 1, 2, 30, { min: 0, max: 360 }, { min: 1, max: 1 }, true], JSON.stringify(rule));
    // The same square as a new region, under the same camera.
    assert.deepEqual(rule.polygon, (await call("regions_list", {})).regions.find((r) => r.id === region.id).polygon
      .map((v, i) => (i === 0 ? rule.polygon[0] : v)));
    for (const [i, v] of rule.polygon.entries()) {
      const at = view.px(v);
      near(at.x, corners(p)[i].x, 1.5, `x do vertice ${i} da distribuicao`);
      near(at.y, corners(p)[i].y, 1.5, `y do vertice ${i} da distribuicao`);
    }
    picture("distribuicao-criada");
  });

  await step("um vertice da distribuicao arrastado 24 e 16 pixels cai nos metros medidos; um Ctrl+Z o devolve, Ctrl+Y o refaz", async () => {
    const before = await savedText();
    const p = readProbes();
    const from = p.probes.get("TestFeatureHandle/2");
    const c = middleOf(corners(p));
    const d = { x: 24 * Math.sign(c.x - from.x), y: 16 * Math.sign(c.y - from.y) };
    await dragFeaturePoint(2, d, "o vertice 2 da distribuicao");
    const moved = (await call("scatter_list", {})).rules.find((r) => r.id === rule.id);
    movedBy(rule.polygon[2], moved.polygon[2], d, "do vertice arrastado da distribuicao");
    for (const i of [0, 1, 3]) assert.deepEqual(moved.polygon[i], rule.polygon[i], `o vertice ${i} da distribuicao mudou`);
    const after = await savedText();
    assert.notEqual(after, before);
    picture("distribuicao-arrastada");
    await shortcut("z", "o arraste da distribuicao desfeito");
    assert.deepEqual((await call("scatter_list", {})).rules.find((r) => r.id === rule.id), rule);
    assert.equal(await savedText(), before, "um Ctrl+Z nao devolveu a distribuicao de antes do arraste");
    await shortcut("y", "o arraste da distribuicao refeito");
    assert.deepEqual((await call("scatter_list", {})).rules.find((r) => r.id === rule.id), moved);
    rule = moved;
  });

  const counts = (text) => {
    // The counts lead the sentence, so a status cut at its end keeps them.
    const m = /: (\d+) criado\(s\), (\d+) movido\(s\), (\d+) removido\(s\)(\. Ctrl Z desfaz\.$|[^]*…$)/.exec(text);
    assert.ok(m, text);
    return { created: Number(m[1]), updated: Number(m[2]), removed: Number(m[3]) };
  };
  const freeOf = async () => (await call("scatter_list", {})).rules.find((r) => r.id === rule.id).instances;
  let free;
  await step("Rodar do painel poe as instancias, que scatter_list conta; um passo, Ctrl+Z e Ctrl+Y", async () => {
    const ran = await panelStep("Rodar", "Distribuição rodada", "a distribuicao rodada");
    const n = counts(ran.status);
    assert.ok(n.created > 0, ran.status);
    assert.deepEqual(await freeOf(), { free: n.created, adjusted: 0, removed: 0 });
    picture("distribuicao-rodada");
    await shortcut("z", "a distribuicao rodada desfeita");
    assert.deepEqual(await freeOf(), { free: 0, adjusted: 0, removed: 0 });
    assert.equal(await savedText(), ran.before, "um Ctrl+Z nao tirou as instancias");
    await shortcut("y", "a distribuicao rodada refeita");
    assert.equal(await savedText(), ran.after, "Ctrl+Y nao devolveu as instancias");
    free = n.created;
  });

  await step("a area encolhida na vista e Rodar de novo regeram as instancias; um passo, Ctrl+Z e Ctrl+Y", async () => {
    const p = readProbes();
    const c = middleOf(corners(p));
    const from = p.probes.get("TestFeatureHandle/0");
    // Vertex 0 most of the way to the middle: a corner of the area goes.
    const d = { x: Math.round(0.7 * (c.x - from.x)), y: Math.round(0.7 * (c.y - from.y)) };
    await dragFeaturePoint(0, d, "o vertice 0 da distribuicao");
    const rerun = await panelStep("Rodar", "Distribuição rodada", "a distribuicao regerada");
    const n = counts(rerun.status);
    assert.ok(n.created + n.updated + n.removed > 0, rerun.status);
    assert.deepEqual(await freeOf(), { free: free + n.created - n.removed, adjusted: 0, removed: 0 });
    picture("distribuicao-regerada");
    await undoRedo(rerun, "a distribuicao regerada");
    assert.deepEqual(await freeOf(), { free: free + n.created - n.removed, adjusted: 0, removed: 0 });
  });

  await step("uma cachoeira adicionada no painel Agua e a saida posta por um clique na vista; water_list a ve; cada passo um Ctrl+Z", async () => {
    const textNone = await savedText();
    const fallsBefore = (await call("water_list", {})).waterfalls;
    await chooseMode("Água");
    const add = await scrollPanelUntil("o botao Adicionar cachoeira", (q) => {
      const a = q.probes.get("TestWaterfallAdd");
      return shown(a) && a;
    });
    await click(add, "o botao Adicionar cachoeira");
    await probesUntil("a cachoeira criada", (q) => status(q).startsWith("Cachoeira criada. Clique na borda do relevo"));
    const listed = (await call("water_list", {})).waterfalls;
    assert.equal(listed.length, fallsBefore.length + 1, JSON.stringify(listed));
    const fall = listed.find((f) => !fallsBefore.some((o) => o.id === f.id));
    // A new fall: on, free of links, 2 m wide, flow 1, foam 0.8, mist 0.5.
    assert.deepEqual([fall.enabled, fall.from, fall.to], [true, 0, 0], JSON.stringify(fall));
    for (const [key, value] of [["width", 2], ["flow", 1], ["foam", 0.8], ["mist", 0.5]]) near(fall[key], value, 1e-6, key);
    // A point inside the region's square (in sight), the farthest of a few
    // from the lake's vertices and edge middles, where a press would grab.
    const [, p1, p2, p3] = region.polygon;
    const half = Math.abs(p2.x - p3.x) / 2;
    const mid = { x: (p1.x + p3.x) / 2, z: (p1.z + p3.z) / 2 };
    const outline = (await call("water_list", {})).bodies.find((b) => b.id === lake.id).outline;
    const grips = outline.flatMap((v, i) => {
      const n = outline[(i + 1) % outline.length];
      return [v, { x: (v.x + n.x) / 2, z: (v.z + n.z) / 2 }];
    });
    const clearance = (w) => Math.min(...grips.map((g) => Math.hypot(g.x - w.x, g.z - w.z)));
    const target = [[0.7, 0.25], [0.25, 0.7], [-0.7, 0.25], [0.25, -0.7], [0.6, 0.6], [-0.6, 0.6]]
      .map(([a, b]) => ({ x: mid.x + a * half, z: mid.z + b * half }))
      .reduce((best, w) => (clearance(w) > clearance(best) ? w : best));
    assert.ok(clearance(target) > 16 * Math.abs(view.mx), `sem chao livre das alcas do lago: ${clearance(target)} m`);
    const at = view.px(target);
    const pixel = { x: Math.round(at.x), y: Math.round(at.y) };
    const revision = readProbes().mode.revision;
    // A press held still on that pixel: the outlet goes where the press is.
    move(pixel);
    await framesPass(2);
    xdo(["mousedown", "1"]);
    await framesPass(2);
    xdo(["mouseup", "1"]);
    await framesPass(1);
    const placed = await probesUntil("a saida posta", (q) => q.mode.revision !== revision &&
      says(q, "Saída posicionada. Ajuste a direção e a altura; Ctrl Z desfaz."));
    const now = (await call("water_list", {})).waterfalls.find((f) => f.id === fall.id);
    const expected = { x: target.x + (pixel.x - at.x) * view.mx, z: target.z + (pixel.y - at.y) * view.mz };
    console.log(`\n  (saida em ${now.position.x.toFixed(3)}, ${now.position.z.toFixed(3)} m; esperado ${expected.x.toFixed(3)}, ${expected.z.toFixed(3)})`);
    near(now.position.x, expected.x, Math.abs(view.mx) * 0.75, "x da saida (m)");
    near(now.position.z, expected.z, Math.abs(view.mz) * 0.75, "z da saida (m)");
    assert.ok(placed.mode.dirty);
    const textPlaced = await savedText();
    picture("cachoeira-posta");
    await shortcut("z", "a saida desfeita");
    assert.deepEqual((await call("water_list", {})).waterfalls.find((f) => f.id === fall.id), fall);
    await shortcut("z", "a cachoeira desfeita");
    assert.deepEqual((await call("water_list", {})).waterfalls, fallsBefore);
    assert.equal(await savedText(), textNone, "dois Ctrl+Z nao devolveram o mapa sem a cachoeira");
    await shortcut("y", "a cachoeira refeita");
    await shortcut("y", "a saida refeita");
    assert.equal(await savedText(), textPlaced, "dois Ctrl+Y nao devolveram a cachoeira posta");
  });

  child.kill("SIGTERM");
  const end = await editor.exited;
  assert.equal(end.code, 0, editor.said);
  console.log(`(${((Date.now() - started) / 1000).toFixed(1)} s no total)`);
});
