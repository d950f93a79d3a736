// The hierarchy and the details panel of the real world editor driven from
// outside as a person drives them: xdotool moves the pointer and presses keys
// on its window under a private Xvfb, aiming by the screen-probe file the
// editor rewrites after every drawn frame (QUORIN_SONDAS). Rows picked with
// clicks, Ctrl and Shift ranges, a double click and a typed name, a row
// dragged onto another (its world pose kept), numbers typed into the details
// panel (a height clamped, a yaw folded), each change one undo step; then an
// AI edit through quorin_mcp shown in both panels, and an AI call held while
// a details field is dragged. Then the eye and the lock of one row of three
// chosen act on all three; three rows carried together inside a row, before
// and after one and, with the search on, below the list, their world poses
// kept; a drop onto one's own grandchild refused; the scale lock (1, 2, 0,5)
// with X = 3 giving (3, 4, 1,5); a door leaf of 1,2 m ticked in the details
// with its hinge at -0,59; and walk mode (F4), where a wall stops the walker
// and E opens the door it then walks through. The document is read back
// through MCP and the saved map. Every state is saved as a picture in the
// gallery folder. The editor draws at the suites' own drawing profile
// (tests/support/suite_graphics.settings); the performance profile is chosen
// through MCP at the end.
//
//   node studio_hierarchy_e2e.mjs <quorin_mcp> <quorin_studio> <quorin_sample_project> <amostra.json> <gallery>
//
// Every step asserts; the first failure ends the run with exit code 1.

import assert from "node:assert/strict";
import fs from "node:fs";
import { difference, probeSuite, shown, sleep, step } from "./studio_harness.mjs";

// A click's pointer lands and its button goes down before the same frame: a
// row or field tests the pointer's place in the frame that sees the press.
// The modifier and the key go down together: the frame that sees the key
// sees the modifier held.
const suite = await probeSuite("studio_hierarchy_e2e.mjs", {
  prefix: "hierarquia", width: 1280, height: 800, screen: { settleBeforePress: false, modifier: "chord" },
});
const { until, map, call, screen } = suite;
const { xdo, readProbes, probesUntil, frameNow, framesPass, click, press, type, picture } = screen;
let window;


// ---- The hierarchy's rows as the dump lists them. ----
const rowsOf = (p) =>
  [...p.probes].filter(([k, v]) => k.startsWith("TestHierarchyRow/") && shown(v))
    .map(([k, v]) => ({ id: Number(k.slice(17)), x: v.x, y: v.y })).sort((a, b) => a.y - b.y);
const selectedOf = (p) =>
  [...p.probes.keys()].filter((k) => k.startsWith("TestHierarchySelected/")).map((k) => Number(k.slice(22))).sort((a, b) => a - b);
const sameIds = (a, b) => JSON.stringify([...a].sort((x, y) => x - y)) === JSON.stringify([...b].sort((x, y) => x - y));
const anchorOf = (p, name, index = -1) => p.anchors.find((a) => a.name === name && a.index === index);
const centre = (a) => ({ x: Math.round(a.x + a.w / 2), y: Math.round(a.y + a.h / 2) });
async function clickWith(point, modifier, what) {
  xdo(["keydown", modifier]);
  await click(point, what);
  xdo(["keyup", modifier]);
}
async function selectionBecomes(ids, what) {
  return probesUntil(what, (p) => sameIds(selectedOf(p), ids));
}
// Every object of the map as MCP reads it, in the order of their ids.
async function allObjects() {
  const all = [];
  for (let cursor; ; ) {
    const page = await call("objects_query", cursor ? { limit: 100, cursor } : { limit: 100 });
    assert.ok(page.ok, JSON.stringify(page));
    all.push(...page.objects);
    if (!page.next_cursor) break;
    cursor = page.next_cursor;
  }
  return all;
}
// The objects and the doors of the map: the document's text for undo checks.
async function sceneText() {
  const all = await allObjects();
  // A door's swing of the moment is the game's state, not the map's.
  const doors = (await call("doors_list", {})).doors.map(({ runtime, ...rest }) => rest);
  // An object's `rev` counts its edits, an undo among them: not its content.
  return JSON.stringify({ objects: all.map(({ rev, ...rest }) => rest), doors });
}
async function one(id) {
  return (await call("objects_get", { ids: [id] })).objects[0];
}
// One Ctrl+Z gives the text before, one Ctrl+Y the text after. MCP lists
// the objects by id, so the map's list order is read from the hierarchy's
// rows (siblings follow it) when `rows` gives them before and after.
const rowOrder = (p) => rowsOf(p).map((r) => r.id).join(" ");
async function undoRedo(before, after, what, rows) {
  const revision = readProbes().mode.revision;
  await press("z", "ctrl");
  await probesUntil(`${what} desfeito`, (p) => p.mode.revision !== revision && (!rows || rowOrder(p) === rows[0]));
  assert.ok((await sceneText()) === before, `um Ctrl+Z nao voltou ao texto de antes (${what})`);
  const undone = readProbes().mode.revision;
  await press("y", "ctrl");
  await probesUntil(`${what} refeito`, (p) => p.mode.revision !== undone && (!rows || rowOrder(p) === rows[1]));
  assert.ok((await sceneText()) === after, `um Ctrl+Y nao voltou ao texto de depois (${what})`);
}
// A press and its release, each held for one drawn frame, twice: the second
// press must reach the editor within its double-click time, so the frame
// counter is polled tightly rather than through framesPass.
async function doubleClick(point) {
  xdo(["mousemove", "--window", window, String(point.x), String(point.y)]);
  await framesPass(2, point);
  const held = async () => {
    const from = frameNow();
    await until("um quadro", () => frameNow() > from, 30000);
  };
  xdo(["mousedown", "1"]);
  await held();
  xdo(["mouseup", "1"]);
  await held();
  xdo(["mousedown", "1"]);
  await held();
  xdo(["mouseup", "1"]);
  await framesPass(1, point);
}
// A row or field pressed, carried in small steps (one frame each) and let go.
// A row's press within 0,4 s of a click on it is a double click's second
// press, which opens the name's field (and a Ctrl+Z then undoes typing, not
// the drop): on a quick machine the click that chose the row is that near.
async function drag(from, to, beforeRelease, steps = 5) {
  xdo(["mousemove", "--window", window, String(from.x), String(from.y)]);
  await framesPass(2, from);
  await sleep(450);
  xdo(["mousedown", "1"]);
  await framesPass();
  for (let i = 1; i <= steps; ++i) {
    const x = Math.round(from.x + ((to.x - from.x) * i) / steps);
    const y = Math.round(from.y + ((to.y - from.y) * i) / steps);
    xdo(["mousemove", "--window", window, String(x), String(y)]);
    await framesPass(1);
  }
  await framesPass(2);
  if (beforeRelease) await beforeRelease();
  xdo(["mouseup", "1"]);
  await framesPass(2, to);
}
const near = (a, b, what, tolerance = 1e-3) => assert.ok(Math.abs(a - b) <= tolerance, `${what}: ${a} contra ${b}`);
// The message line of the status bar, where every operation reports.
const message = (p) => (p.bar.get(9) || { text: "" }).text;
async function messageSays(start, what) {
  return probesUntil(what, (p) => message(p).startsWith(start));
}
// The rows of a multi-selection carried together by a press on one of them.
// Three steps are enough: the first passes the 4-pixel threshold, the drop
// target is taken at the last.
async function carryRows(fromId, to) {
  const from = rowsOf(readProbes()).find((r) => r.id === fromId);
  assert.ok(from, `a linha ${fromId} nao esta na tela`);
  assert.ok(shown(to), "o ponto de soltar nao esta na tela");
  await drag(from, to, undefined, 3);
}
async function chooseRange(first, last) {
  await click(rowsOf(readProbes()).find((r) => r.id === first), `a linha ${first}`);
  await selectionBecomes([first], `so a linha ${first}`);
  await clickWith(rowsOf(readProbes()).find((r) => r.id === last), "shift", `a linha ${last} com Shift`);
}
// Each moved object is where it was in the world.
async function posesKept(before, what) {
  const now = (await call("objects_get", { ids: before.map((o) => o.id) })).objects;
  for (const [i, o] of now.entries()) {
    for (const k of ["x", "y", "z"]) near(o.world[k], before[i].world[k], `${what}: ${o.id} no mundo em ${k}`, 2e-2);
  }
  return now;
}
// A details field by its anchor, the panel wheeled down and then up until
// the field is drawn whole (the anchor is recorded only then). A frame takes
// one wheel notch, the last of its events: one notch a frame.
let detailsPoint;
async function detailsField(anchor, index = -1) {
  let wheeled = false;
  for (let turn = 0; turn < 80; ++turn) {
    const p = readProbes();
    const found = anchorOf(p, anchor, index);
    // A notch sent late is taken by a later frame: the field must stay put
    // for two frames before it is clicked.
    if (found && !wheeled) return found;
    if (found) {
      await framesPass(2, detailsPoint);
      const again = anchorOf(readProbes(), anchor, index);
      if (again && again.y === found.y) return again;
      wheeled = false;
      continue;
    }
    wheeled = true;
    // Over the labels' column, found from a vector row's field (a wheel
    // over a field would not scroll), at the height of any field in sight.
    const vector = p.anchors.find((a) => ["Detalhes/Posição", "Detalhes/Rotação", "Detalhes/Escala"].includes(a.name));
    if (vector) detailsPoint = { x: Math.round(vector.x - 120), y: detailsPoint ? detailsPoint.y : 0 };
    // Between groups without fields the last height in the panel serves.
    const any = p.anchors.find((a) => a.name.startsWith("Detalhes/"));
    if (any && detailsPoint) detailsPoint.y = Math.round(any.y + any.h / 2);
    assert.ok(detailsPoint && detailsPoint.y > 0, "o painel de detalhes nao mostra campos");
    xdo(["mousemove", "--window", window, String(detailsPoint.x), String(detailsPoint.y)]);
    xdo(["click", turn < 40 ? "5" : "4"]);
    await framesPass(1);
  }
  throw new Error(`${anchor} nao apareceu no painel de detalhes`);
}

await suite.run(async () => {
  window = screen.window;
  const { editor } = suite;
  const { child } = editor;

  let rows;
  let start;
  let framePeriod;
  await step("a hierarquia lista as linhas visiveis com os seus pontos", async () => {
    start = await probesUntil("as linhas da hierarquia", (p) => rowsOf(p).length >= 9);
    rows = rowsOf(start).map((r) => r.id);
    for (const id of rows.slice(0, 6)) {
      for (const probe of ["Before", "After", "Eye", "Lock"]) {
        assert.ok(shown(start.probes.get(`TestHierarchy${probe}/${id}`)), `TestHierarchy${probe}/${id}`);
      }
    }
    assert.deepEqual(selectedOf(start), []);
    await framesPass(2, { x: 4, y: 420 });
    const t0 = Date.now();
    const f0 = frameNow();
    await framesPass(5, { x: 4, y: 420 });
    framePeriod = (Date.now() - t0) / (frameNow() - f0);
    console.log(`(${framePeriod.toFixed(0)} ms por quadro) `);
    picture("inicio");
  });

  const [a, b, c, d, e, f, g, h, i] = rows;
  await step("clique, Ctrl e Shift escolhem linhas e faixas", async () => {
    const at = (id) => rowsOf(readProbes()).find((r) => r.id === id);
    await click(at(a), "a primeira linha");
    await selectionBecomes([a], "so a primeira linha");
    await clickWith(at(c), "ctrl", "a terceira linha com Ctrl");
    await selectionBecomes([a, c], "a primeira e a terceira");
    await clickWith(at(a), "ctrl", "a primeira linha com Ctrl de novo");
    await selectionBecomes([c], "so a terceira");
    // A Ctrl click moves the range's anchor even when it takes a row out.
    await clickWith(at(c), "shift", "a terceira linha com Shift");
    await selectionBecomes([a, b, c], "a faixa da primeira a terceira");
    picture("faixa-shift");
    await click(at(d), "a quarta linha");
    await selectionBecomes([d], "so a quarta");
    await clickWith(at(e), "shift", "a quinta linha com Shift");
    await selectionBecomes([d, e], "a faixa da quarta a quinta");
    // Ctrl and Shift together add the range to what was chosen.
    await clickWith(at(a), "ctrl", "a primeira linha com Ctrl");
    xdo(["keydown", "ctrl"]);
    await clickWith(at(b), "shift", "a segunda linha com Ctrl e Shift");
    xdo(["keyup", "ctrl"]);
    await selectionBecomes([a, b, d, e], "a faixa somada");
    picture("faixa-somada");
  });

  await step("um clique duplo abre o nome na linha e o texto digitado o renomeia, num passo", async () => {
    const before = await sceneText();
    const old = await one(a);
    // The row's double click counts two presses within 0.4 s of wall clock,
    // and each press must be seen by a drawn frame: only an editor drawing
    // five frames a second or more can be double-clicked from outside. A
    // slower one (instrumented, software OpenGL) is renamed through the
    // row's context menu, which opens the same name field in the row.
    const row = rowsOf(readProbes()).find((r) => r.id === a);
    await click(row, "a primeira linha");
    await selectionBecomes([a], "so a primeira linha");
    if (framePeriod < 150) {
      await doubleClick(row);
      await probesUntil("o nome aberto pelo clique duplo", (p) => shown(p.probes.get(`TestHierarchyRenaming/${a}`)));
    } else {
      console.log(`(${framePeriod.toFixed(0)} ms por quadro: renomeia pelo menu da linha) `);
      await click(row, "a linha com o botao direito", "3");
      const menu = await probesUntil("o menu da linha", (p) => shown(p.probes.get("TestMenuItem/Renomear")));
      await click(menu.probes.get("TestMenuItem/Renomear"), "a linha Renomear");
      await probesUntil("o nome aberto na linha", (p) => shown(p.probes.get(`TestHierarchyRenaming/${a}`)));
    }
    picture("renomeando");
    // The field starts with the current name and the typing goes after it.
    await type(" portao norte");
    await press("Return");
    await probesUntil("o nome fechado", (p) => !p.probes.has(`TestHierarchyRenaming/${a}`) && p.mode.dirty);
    const now = await one(a);
    assert.equal(now.name, `${old.name} portao norte`, JSON.stringify(now));
    assert.notEqual(old.name, now.name);
    picture("renomeado");
    await undoRedo(before, await sceneText(), "o nome");
  });

  await step("uma linha arrastada sobre outra vira filha dela e guarda a pose no mundo", async () => {
    const before = await sceneText();
    const child0 = await one(c);
    const p = readProbes();
    const from = rowsOf(p).find((r) => r.id === c);
    const to = rowsOf(p).find((r) => r.id === b);
    await click(from, "a linha que vai ser arrastada");
    await selectionBecomes([c], "so a linha arrastada");
    await drag(from, to);
    const moved = await until("o pai novo", async () => {
      const o = await one(c);
      return o.parent === b ? o : undefined;
    }, 60000);
    for (const k of ["x", "y", "z"]) near(moved.world[k], child0.world[k], `a pose no mundo em ${k}`, 1e-2);
    await probesUntil("a linha filha desenhada", (q) => shown(q.probes.get(`TestHierarchyRow/${c}`)));
    picture("arrastada-para-dentro");
    await undoRedo(before, await sceneText(), "o arraste");
  });

  await step("numeros digitados no painel de detalhes: altura 20 guarda 15, giro 200 guarda -160", async () => {
    const p0 = readProbes();
    await click(rowsOf(p0).find((r) => r.id === d), "a quarta linha");
    await selectionBecomes([d], "so a quarta");
    const shownField = await probesUntil("os campos de posicao", (p) => anchorOf(p, "Detalhes/Posição", 1));
    picture("detalhes");
    // The details panel scrolls under the wheel until the field is whole.
    const field = async (anchor) => {
      for (let turn = 0; turn < 12; ++turn) {
        const found = anchorOf(readProbes(), anchor, 1);
        if (found) return found;
        const over = anchorOf(readProbes(), "Detalhes/Posição", 0) || shownField;
        // Over the labels' column: a wheel over a field would not scroll.
        xdo(["mousemove", "--window", window, String(over.x - 120), String(over.y)]);
        xdo(["click", "5"]);
        await framesPass(2);
      }
      throw new Error(`${anchor} nao apareceu no painel de detalhes`);
    };
    const typeInto = async (anchor, text) => {
      // A click on a field opens it for typing with its text chosen.
      await click(centre(await field(anchor)), `o campo ${anchor} Y`);
      await type(text);
      await press("Return");
    };
    let before = await sceneText();
    await typeInto("Detalhes/Posição", "20");
    const high = await until("a altura guardada", async () => {
      const o = await one(d);
      return Math.abs(o.local.y - 15) < 1e-3 ? o : undefined;
    }, 60000);
    assert.equal(high.local.y, 15);
    picture("altura-15");
    await undoRedo(before, await sceneText(), "a altura");
    before = await sceneText();
    await typeInto("Detalhes/Rotação", "200");
    const turned = await until("o giro guardado", async () => {
      const o = await one(d);
      return Math.abs(o.local.yaw + 160) < 1e-2 ? o : undefined;
    }, 60000);
    near(turned.local.yaw, -160, "o giro", 1e-2);
    picture("giro-menos-160");
    await undoRedo(before, await sceneText(), "o giro");
  });

  await step("uma edicao da IA aparece no painel de detalhes e na hierarquia no quadro seguinte", async () => {
    const p = readProbes();
    const field = anchorOf(p, "Detalhes/Posição", 0);
    const row = p.probes.get(`TestHierarchyRow/${d}`);
    assert.ok(field && shown(row));
    const before = picture("ia-antes");
    const o = await one(d);
    const base = (await call("world_info", {})).revision;
    const edit = await call("objects_update", { updates: [{ id: d, x: o.local.x + 3, name: "marco da ia" }], base_revision: base });
    assert.equal(edit.changed, true, JSON.stringify(edit));
    await probesUntil("a revisao da IA desenhada", (q) => q.mode.revision === edit.revision);
    await framesPass(1, { x: 4, y: 420 });
    const after = picture("ia-depois");
    const fieldCrop = `${field.w}x${field.h}+${field.x}+${field.y}`;
    const rowCrop = `200x20+${row.x - 100}+${row.y - 10}`;
    assert.ok(difference(before, after, fieldCrop) > 0.01, "o campo X nao mudou no painel");
    assert.ok(difference(before, after, rowCrop) > 0.01, "o nome nao mudou na hierarquia");
  });

  await step("uma chamada da IA espera enquanto um campo de detalhes e arrastado", async () => {
    const p = readProbes();
    const field = centre(anchorOf(p, "Detalhes/Posição", 0));
    const o = await one(d);
    let settled = false;
    let pending;
    await drag(field, { x: field.x + 60, y: field.y }, async () => {
      // Reads go on during the drag and tell that a gesture is open.
      const info = await call("world_info", {});
      assert.equal(info.gesture_open, true, JSON.stringify(info));
      // A mutation waits up to its wait_ms for the gesture to end.
      pending = call("objects_update", {
        updates: [{ id: e, name: "esperou o arraste" }], base_revision: info.revision, wait_ms: 30000,
      }).finally(() => (settled = true));
      await framesPass(4);
      assert.equal(settled, false, "a chamada da IA nao esperou o arraste");
      assert.notEqual((await one(e)).name, "esperou o arraste");
      picture("arrastando-campo");
    });
    const r = await pending;
    assert.equal(r.changed, true, JSON.stringify(r));
    const dragged = await one(d);
    assert.ok(dragged.local.x !== o.local.x, "o arraste nao mudou o X");
    const h = await call("history_list", { limit: 2 });
    assert.equal(h.transactions[0].author, "agent", JSON.stringify(h));
    assert.equal(h.transactions[1].author, "user", JSON.stringify(h));
    picture("depois-do-arraste");
  });

  await step("olho e cadeado em tres linhas escolhidas agem nas tres, cada clique um passo", async () => {
    const at = (id) => rowsOf(readProbes()).find((r) => r.id === id);
    const chosen = [a, e, f];
    await click(at(a), "a linha renomeada");
    await selectionBecomes([a], "so a linha renomeada");
    await clickWith(at(e), "ctrl", "a linha de quem esperou com Ctrl");
    await clickWith(at(f), "ctrl", "a sexta linha com Ctrl");
    const three = await selectionBecomes(chosen, "as tres linhas");
    let before = await sceneText();
    await click(three.probes.get(`TestHierarchyEye/${a}`), "o olho da linha renomeada");
    await until("as tres ocultas", async () => {
      const r = await call("objects_get", { ids: chosen });
      return r.objects.every((o) => o.visible === false);
    }, 60000);
    picture("olho-na-selecao");
    await undoRedo(before, await sceneText(), "o olho");
    before = await sceneText();
    await click(readProbes().probes.get(`TestHierarchyLock/${e}`), "o cadeado da outra linha");
    await until("as tres travadas", async () => {
      const r = await call("objects_get", { ids: chosen });
      return r.objects.every((o) => o.locked === true && o.visible === false);
    }, 60000);
    picture("cadeado-na-selecao");
    await undoRedo(before, await sceneText(), "o cadeado");
  });

  // Three loose rows carried together, four ways; `moved` are their objects.
  const moved = [g, h, i];
  assert.ok(moved.every((id) => id > 0), `faltam linhas: ${JSON.stringify(rows)}`);
  // The rows drawn once the move shows: `before` and `after` name the rows
  // that must come just before and after the three (0: none; undefined: any).
  const rowsAround = (what, before, after) => probesUntil(what, (p) => {
    const list = rowsOf(p).map((r) => r.id);
    const k = list.indexOf(g);
    return k >= 0 && moved.every((id, n) => list[k + n] === id) &&
      (before === undefined || (before === 0 ? k === 0 : list[k - 1] === before)) &&
      (after === 0 ? k + 3 === list.length : list[k + 3] === after);
  });
  await step("tres linhas arrastadas juntas para dentro de uma filha viram netas, no mesmo lugar", async () => {
    await chooseRange(g, i);
    const rowsBefore = rowOrder(await selectionBecomes(moved, "as tres linhas seguidas"));
    const before = await sceneText();
    const was = (await call("objects_get", { ids: moved })).objects;
    await carryRows(g, readProbes().probes.get(`TestHierarchyRow/${c}`));
    await until("as tres dentro da filha", async () =>
      (await call("objects_get", { ids: moved })).objects.every((o) => o.parent === c), 60000);
    await messageSays("3 objetos agora dentro de ", "a mensagem de dentro");
    await posesKept(was, "dentro");
    const drawn = await rowsAround("as netas desenhadas logo abaixo da filha", c, d);
    picture("tres-dentro");
    await undoRedo(before, await sceneText(), "o arraste para dentro", [rowsBefore, rowOrder(drawn)]);
  });

  await step("um arraste para dentro do proprio neto e recusado e nada muda", async () => {
    const at = (id) => rowsOf(readProbes()).find((r) => r.id === id);
    await click(at(b), "a linha do avo");
    await selectionBecomes([b], "so a linha do avo");
    const kept = await sceneText();
    await carryRows(b, readProbes().probes.get(`TestHierarchyRow/${g}`));
    await messageSays("Um objeto não pode ficar dentro de si mesmo nem de quem está dentro dele.", "a recusa do arraste");
    assert.ok((await sceneText()) === kept, "o arraste recusado mudou o mapa");
    picture("arraste-recusado");
  });

  await step("tres linhas soltas antes de uma raiz saem da filha, no mesmo lugar, num passo", async () => {
    await chooseRange(g, i);
    const rowsBefore = rowOrder(await selectionBecomes(moved, "as tres netas"));
    const before = await sceneText();
    const was = (await call("objects_get", { ids: moved })).objects;
    await carryRows(g, readProbes().probes.get(`TestHierarchyBefore/${d}`));
    await until("as tres soltas", async () =>
      (await call("objects_get", { ids: moved })).objects.every((o) => o.parent === 0), 60000);
    await posesKept(was, "antes");
    // Loose in the map now, just before the row they were dropped on.
    const drawn = await rowsAround("as tres desenhadas antes da raiz", c, d);
    picture("tres-antes");
    await undoRedo(before, await sceneText(), "o arraste para antes", [rowsBefore, rowOrder(drawn)]);
  });

  await step("tres linhas soltas depois de uma filha ficam irmas dela, no mesmo lugar, num passo", async () => {
    const rowsBefore = rowOrder(readProbes());
    const before = await sceneText();
    const was = (await call("objects_get", { ids: moved })).objects;
    await carryRows(g, readProbes().probes.get(`TestHierarchyAfter/${c}`));
    await until("as tres irmas da filha", async () =>
      (await call("objects_get", { ids: moved })).objects.every((o) => o.parent === b), 60000);
    await posesKept(was, "depois");
    const drawn = await rowsAround("as tres desenhadas depois da filha", c, d);
    picture("tres-depois");
    await undoRedo(before, await sceneText(), "o arraste para depois", [rowsBefore, rowOrder(drawn)]);
  });

  await step("com a busca, tres linhas soltas embaixo da lista voltam a raiz do mapa, num passo", async () => {
    await press("f", "ctrl");
    await type("caixote");
    // The typed text reaches the field a few letters a frame.
    await framesPass(3, { x: 4, y: 420 });
    const found = await probesUntil("a lista filtrada com a faixa vazia", (p) =>
      shown(p.probes.get("TestHierarchyBelow")) && moved.every((id) => shown(p.probes.get(`TestHierarchyRow/${id}`))));
    assert.ok(!found.probes.has(`TestHierarchyRow/${a}`), "a busca nao filtrou a lista");
    picture("busca-caixote");
    const rowsBefore = rowOrder(found);
    const before = await sceneText();
    const was = (await call("objects_get", { ids: moved })).objects;
    await carryRows(g, found.probes.get("TestHierarchyBelow"));
    await until("as tres na raiz", async () =>
      (await call("objects_get", { ids: moved })).objects.every((o) => o.parent === 0), 60000);
    await messageSays("3 objetos soltos no mapa, no mesmo lugar.", "a mensagem de soltar no mapa");
    await posesKept(was, "embaixo");
    // At the end of the map's list: the last rows of the filtered list.
    const drawn = await rowsAround("as tres desenhadas no fim da lista", undefined, 0);
    picture("tres-embaixo");
    await undoRedo(before, await sceneText(), "o arraste para baixo da lista", [rowsBefore, rowOrder(drawn)]);
  });

  await step("com o cadeado da escala, a escala (1, 2, 0,5) com X = 3 vira (3, 4, 1,5), num passo", async () => {
    const base = (await call("world_info", {})).revision;
    const set = await call("objects_update", { updates: [{ id: g, scale_xyz: { x: 1, y: 2, z: 0.5 } }], base_revision: base });
    assert.equal(set.changed, true, JSON.stringify(set));
    await click(rowsOf(readProbes()).find((r) => r.id === g), "a linha do caixote");
    await selectionBecomes([g], "so o caixote");
    const before = await sceneText();
    await click(centre(await detailsField("Detalhes/Escala", 0)), "o campo Escala X");
    await type("3");
    await press("Return");
    const scaled = await until("a escala proporcional", async () => {
      const o = await one(g);
      return Math.abs(o.local.scale.x - 3) < 1e-3 ? o : undefined;
    }, 60000);
    near(scaled.local.scale.y, 4, "a escala Y (6 fica em 4)");
    near(scaled.local.scale.z, 1.5, "a escala Z");
    picture("escala-proporcional");
    await undoRedo(before, await sceneText(), "a escala");
  });

  await step("a folha de porta de 1,2 m marcada nos detalhes tem a dobradica em -0,59, num passo", async () => {
    const base = (await call("world_info", {})).revision;
    const set = await call("objects_update", { updates: [{ id: h, scale_xyz: { x: 1.2, y: 2, z: 0.1 } }], base_revision: base });
    assert.equal(set.changed, true, JSON.stringify(set));
    await click(rowsOf(readProbes()).find((r) => r.id === h), "a linha da folha");
    await selectionBecomes([h], "so a folha");
    const before = await sceneText();
    await click(centre(await detailsField("Detalhes/Este objeto é a folha de uma porta")), "a caixa da porta");
    const door = await until("a porta feita", async () =>
      (await call("doors_list", {})).doors.find((x) => x.object_id === h && x.pivot_x !== undefined), 60000);
    near(door.pivot_x, -0.59, "a dobradica", 1e-4);
    assert.equal(door.open_angle, 90, JSON.stringify(door));
    picture("porta-feita");
    await undoRedo(before, await sceneText(), "a porta");
  });

  await step("andando (F4), a parede para quem anda e o E abre a porta por onde se passa; o mapa nao muda", async () => {
    // A wall of two crates stretched 2 m wide with the 1,2 m leaf between
    // them, and two crates that do not collide where the walks start: one
    // before the right wall, one before the door, within its reach.
    const [x0, z0] = [-5, -15];
    // The walls are the two other crates the search lists.
    const [left, right] = rowsOf(readProbes()).map((r) => r.id).filter((id) => !moved.includes(id));
    assert.ok(left && right, "a busca nao lista outros caixotes");
    const place = (id, x, z, scale, solid = true) => ({ id, x, z, y: 0, pitch: 0, yaw: 0, roll: 0, scale_xyz: scale, solid });
    const base = (await call("world_info", {})).revision;
    const built = await call("objects_update", {
      updates: [
        place(left, x0 - 1.6, z0, { x: 2, y: 2, z: 0.2 }),
        place(right, x0 + 1.6, z0, { x: 2, y: 2, z: 0.2 }),
        place(h, x0, z0, { x: 1.2, y: 2, z: 0.1 }),
        place(i, x0 + 1.6, z0 + 2, { x: 1, y: 1, z: 1 }, false),
        place(g, x0, z0 + 1.4, { x: 1, y: 1, z: 1 }, false),
      ],
      base_revision: base,
    });
    assert.equal(built.changed, true, JSON.stringify(built));
    const kept = await sceneText();
    const revision = built.revision;
    // Seen from above, orthographic: a metre is the same number of pixels
    // everywhere, +x to the right and +z down the screen.
    await press("KP_7");
    await press("KP_5");
    const viewport = (p) => p.probes.get(`TestObjectCentre/${left}`) && p.probes.get(`TestObjectCentre/${right}`);
    // From a start crate framed and a step back: the camera rides on the
    // walker's head, so where the crate was drawn is where the walker is.
    const walkFrom = async (marker) => {
      await click(rowsOf(readProbes()).find((r) => r.id === marker), `a linha do caixote ${marker}`);
      await selectionBecomes([marker], `so o caixote ${marker}`);
      const framed = await probesUntil("o caixote enquadrado", (p) => shown(p.probes.get(`TestObjectCentre/${marker}`)));
      const at = framed.probes.get(`TestObjectCentre/${marker}`);
      xdo(["mousemove", "--window", window, String(at.x), String(at.y)]);
      // One wheel notch a frame: three notches back, from 6 m to about 9 m.
      for (let notch = 0; notch < 3; ++notch) {
        xdo(["click", "5"]);
        await framesPass(1, at);
      }
      await framesPass(2, at);
      const start = await probesUntil("as paredes na vista", (p) => viewport(p) && shown(p.probes.get(`TestObjectCentre/${marker}`)));
      await press("F4");
      await messageSays("Andando: WASD anda para onde a câmera olha", "o modo andar");
      const l = start.probes.get(`TestObjectCentre/${left}`);
      const r = start.probes.get(`TestObjectCentre/${right}`);
      return { centre: start.probes.get(`TestObjectCentre/${marker}`), pixelsPerMetre: (r.x - l.x) / 3.2 };
    };
    const walkerAt = (from, marker, origin) => {
      const m = readProbes().probes.get(`TestObjectCentre/${marker}`);
      assert.ok(shown(m), `o caixote ${marker} saiu da vista`);
      return { x: origin.x + (from.centre.x - m.x) / from.pixelsPerMetre, z: origin.z + (from.centre.y - m.y) / from.pixelsPerMetre };
    };
    // W held until the walker has stood still for three frames, or `done`
    // says it has gone far enough, for at most `seconds`. The walker covers
    // 4 m a second however many frames that takes: a limit in frames ran out
    // before the wall where frames are short (about 30 ms on fifteen cores).
    const walkUntilStill = async (marker, seconds, done) => {
      xdo(["windowfocus", "--sync", window]);
      xdo(["keydown", "w"]);
      let last;
      let still = 0;
      const end = Date.now() + seconds * 1000;
      try {
        while (Date.now() < end && still < 3) {
          await framesPass(1);
          const m = readProbes().probes.get(`TestObjectCentre/${marker}`);
          still = last && m && m.x === last.x && m.y === last.y ? still + 1 : 0;
          last = m;
          if (done && done(m)) break;
        }
      } finally {
        xdo(["keyup", "w"]);
      }
      await framesPass(1, { x: 4, y: 420 });
      return still;
    };

    const first = await walkFrom(i);
    assert.ok(first.pixelsPerMetre > 20, JSON.stringify(first));
    const wallStart = (await one(i)).world;
    assert.ok((await walkUntilStill(i, 10)) >= 3, "quem anda nao parou");
    // Stopped by the wall's face (0,1 m before its middle) with its 0,3 m body.
    const stopped = walkerAt(first, i, wallStart);
    near(stopped.z, z0 + 0.4, "quem anda parou diante da parede", 0.2);
    near(stopped.x, x0 + 1.6, "quem anda foi reto", 0.2);
    picture("andando-parede");
    await press("Escape");
    await messageSays("Câmera em órbita.", "o fim do modo andar");

    const second = await walkFrom(g);
    const doorStart = (await one(g)).world;
    await press("e");
    const open = await until("a porta aberta", async () => {
      const d = (await call("doors_list", {})).doors.find((x) => x.object_id === h);
      return d && d.runtime && d.runtime.open && Math.abs(d.runtime.angle) > 80 ? d : undefined;
    }, 60000);
    assert.equal(open.runtime.open, true, JSON.stringify(open));
    picture("andando-porta-aberta");
    // Walked until past the wall, with the start crate still in sight: a
    // frame carries it at most 0,4 m, and a short frame less, so the number
    // of frames that takes depends on the machine; the limit is in seconds.
    const past = (m) => shown(m) && doorStart.z + (second.centre.y - m.y) / second.pixelsPerMetre < z0 - 0.5;
    await walkUntilStill(g, 15, past);
    const through = walkerAt(second, g, doorStart);
    assert.ok(through.z < z0 - 0.5, `quem anda nao passou pela porta: ${JSON.stringify(through)}`);
    picture("andando-depois-da-porta");
    await press("Escape");
    await messageSays("Câmera em órbita.", "o fim do modo andar");
    // Walking and the door's swing are the game's, not the map's.
    assert.equal(readProbes().mode.revision, revision);
    assert.ok((await sceneText()) === kept, "andar mudou o mapa");
  });

  await step("Ctrl S grava o mapa com as edicoes", async () => {
    await press("s", "ctrl");
    await probesUntil("o mapa salvo", (q) => !q.mode.dirty);
    const text = fs.readFileSync(map, "utf8");
    for (const name of ["portao norte", "marco da ia", "esperou o arraste"]) assert.ok(text.includes(name), name);
    // The carried objects as the map file keeps them: loose, at the pose MCP
    // reads (id, asset, "name", x y z, pitch yaw roll, scale, solid, shown,
    // locked, parent, ...).
    for (const o of (await call("objects_get", { ids: moved })).objects) {
      const line = text.split("\n").find((l) => l.startsWith(`${o.id} `));
      const m = /^\d+ \S+ "(?:[^"\\]|\\.)*" (.*)$/.exec(line || "");
      assert.ok(m, `a linha do objeto ${o.id} no mapa: ${line}`);
      const v = m[1].split(" ").map(Number);
      for (const [k, n] of [["x", 0], ["y", 1], ["z", 2]]) near(v[n], o.local[k], `${o.id} gravado em ${k}`, 1e-3);
      assert.equal(v[12], 0, `${o.id} gravado com pai ${v[12]}`);
    }
    // The doors' part: "DOORS <count>", then id, kind, pivot x, pivot z, ...
    const lines = text.split("\n");
    const door = lines.slice(lines.findIndex((l) => l.startsWith("DOORS "))).find((l) => l.startsWith(`${h} `));
    assert.ok(door, "a porta nao foi gravada");
    near(Number(door.split(" ")[2]), -0.59, `a dobradica gravada: ${door}`, 1e-4);
  });

  // Last, since every step above waits for frames and the suites' own
  // profile draws them cheaper: the performance profile, chosen by the AI,
  // answers and leaves the document as it was (not saved: the project's
  // settings stay).
  await step("quality_set no perfil de desempenho deixa o documento como estava", async () => {
    const q = await call("quality_set", { profile: "desempenho", save: false });
    assert.equal(q.ok, true, JSON.stringify(q));
    assert.equal(q.document_changed, false, JSON.stringify(q));
  });

  child.kill("SIGTERM");
  const end = await editor.exited;
  assert.equal(end.code, 0, editor.said);
});
