// The real world editor driven from outside as a person drives it: xdotool
// moves the pointer and presses keys on its window under a private Xvfb,
// aiming by the screen-probe file the editor rewrites after every drawn frame
// (QUORIN_SONDAS). Five interface scales picked in the Janela menu and
// seventeen window sizes leave the bars and panels as the start drew them. A
// menu opened by its title and one of its rows picked, the
// command palette (Ctrl K, typing, Enter) with its message in the status bar,
// the shortcut sheet (F1, Esc), then an AI edit made through quorin_mcp with
// the MCP client SDK shown in the authoring-history panel and undone by a
// click on its "Reverter" button, and the tool bar's save button writing the
// changed map. Then a palette row clicked runs its command; an object picked in
// the hierarchy is turned by a press-drag on the gizmo's Y disc (the MCP read
// shows the new yaw, one Ctrl Z restores it); and with an AI import job running
// and an AI edit held behind the person's open grab, the status bar's "Parar
// IA" answers both as cancelled. Every state is saved as a picture in the
// gallery folder.
//
//   node studio_probes_e2e.mjs <quorin_mcp> <quorin_studio> <quorin_sample_project> <amostra.json> <gallery>
//
// Every step asserts; the first failure ends the run with exit code 1.

import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { difference, probeSuite, shown, sleep, step, writeBox } from "./studio_harness.mjs";

const suite = await probeSuite("studio_probes_e2e.mjs", { prefix: "sondas", width: 1440, height: 900 });
const { until, project, map, call, screen } = suite;
const { xdo, readProbes, probesUntil, framesPass, click, press, type, picture } = screen;
let window;
const { gallery } = suite.programs;

await suite.run(async () => {
  window = screen.window;
  const { editor } = suite;
  const { child } = editor;
  let start;
  await step("o arquivo de sondas descreve a janela do editor", async () => {
    start = await probesUntil("as sondas do editor", (p) => p.window && shown(p.probes.get("TestToolbarSave")));
    assert.ok(start.window.w >= 1000 && start.window.h >= 600, JSON.stringify(start.window));
    assert.ok(start.bar.get(1).text.length > 0, "a barra de status nao nomeia o mapa");
    assert.equal(start.bar.get(2).text, "40 objetos");
    assert.equal(start.mode.dirty, false);
    for (const menu of [0, 1, 2, 3, 4, 5]) assert.ok(shown(start.probes.get(`TestMenuTitle/${menu}`)), `titulo ${menu}`);
    picture("inicio");
  });

  // Each scale change and each resize makes the viewport's render target
  // anew. The text around the viewport (title bar, menus, tool bar, the
  // panels) must come out as the fresh start drew it at the same scale and
  // size: nothing of those steps may reach the glyph atlases.
  await step("vinte passos de escala e de tamanho da janela deixam o texto como no inicio", async () => {
    const { w, h } = start.window;
    const centre = { x: Math.round(w / 2), y: Math.round(h / 2) };
    const rest = async () => {
      xdo(["mousemove", "--window", window, String(centre.x), String(centre.y)]);
      await framesPass(2, centre);
    };
    await rest();
    const before = picture("escala-antes");
    const pick = async (row, scale) => {
      await click(readProbes().probes.get("TestMenuTitle/2"), "o titulo Janela");
      const open = await probesUntil(`a linha ${row}`, (p) => shown(p.probes.get(`TestMenuItem/${row}`)));
      await click(open.probes.get(`TestMenuItem/${row}`), `a linha ${row}`);
      await probesUntil(`a escala ${scale}`, (p) => p.window.scale === scale && !p.probes.has(`TestMenuItem/${row}`));
    };
    await pick("Aumentar interface", 1.125);
    await pick("Aumentar interface", 1.25);
    await pick("Aumentar interface", 1.375);
    await pick("Diminuir interface", 1.25);
    await pick("Escala automática (DPI do monitor)", start.window.scale);
    const sizes = [[1500, 950], [1400, 900], [1300, 850], [1200, 800], [1100, 750], [1000, 650], [960, 600], [1600, 1000]];
    for (const [sw, sh] of [...sizes, ...sizes, [w, h]]) {
      xdo(["windowsize", window, String(sw), String(sh)]);
      await probesUntil(`a janela em ${sw}x${sh}`, (p) => p.window.w === sw && p.window.h === sh);
    }
    await rest();
    const after = picture("escala-depois");
    // The bars and both side columns; the viewport and the status bar (frame
    // rate, messages) are left out.
    for (const crop of [`${w}x88+0+0`, `260x${h - 140}+0+88`, `300x${h - 140}+${w - 300}+88`]) {
      const changed = difference(before, after, crop);
      assert.ok(changed < 0.002, `o texto mudou em ${crop} (${changed})`);
    }
  });

  await step("o titulo Editar abre o menu e a linha Historico de autoria abre o painel", async () => {
    await click(start.probes.get("TestMenuTitle/1"), "o titulo Editar");
    const open = await probesUntil("o menu Editar aberto", (p) => shown(p.probes.get("TestMenuItem/Histórico de autoria...")));
    picture("menu-editar");
    await click(open.probes.get("TestMenuItem/Histórico de autoria..."), "a linha Historico de autoria");
    // The menu closes and the panel's body is drawn in the drawer: with the
    // bridge on and no step yet it shows its empty text, no revert button.
    await probesUntil("o menu fechado", (p) => !p.probes.has("TestMenuItem/Histórico de autoria..."));
    const panel = picture("historico-vazio");
    assert.ok(difference(path.join(gallery, "sondas-inicio.png"), panel, "1440x300+0+560") > 0.01, "o painel nao apareceu");
  });

  // F1 opens the sheet over the middle of the window and Esc closes it; the
  // world under it keeps moving a little (plants in the wind), so closed
  // means far nearer the picture before than the open sheet was.
  async function sheetOpensAndCloses(name) {
    const before = picture(`${name}-antes`);
    await press("F1");
    const open = picture(`${name}-aberta`);
    const opened = difference(before, open, "900x500+270+200");
    assert.ok(opened > 0.1, `a folha de atalhos nao apareceu (${opened})`);
    await press("Escape");
    await framesPass(2, { x: 4, y: 420 });
    const closed = picture(`${name}-fechada`);
    const left = difference(before, closed, "900x500+270+200");
    assert.ok(left < opened / 4, `a folha de atalhos nao fechou (${left} contra ${opened})`);
  }
  await step("F1 abre a folha de atalhos e Esc a fecha", () => sheetOpensAndCloses("atalhos"));

  await step("Ctrl K abre a paleta, o texto filtra e Enter roda o comando; a barra mostra a mensagem", async () => {
    await press("k", "ctrl");
    await probesUntil("a paleta aberta", (p) => shown(p.probes.get("TestPaletteRow/0")));
    await type("Encaixe");
    await sleep(500);
    picture("paleta-encaixe");
    await press("Return");
    const after = await probesUntil("a mensagem do encaixe", (p) => {
      const m = p.bar.get(9);
      return !p.probes.has("TestPaletteRow/0") && m && m.text.startsWith("Encaixe desligado");
    });
    assert.ok(after.bar.get(9).w > 0);
    picture("paleta-rodou");
  });

  await step("depois da paleta as teclas seguem valendo: F1 abre e Esc fecha a folha", () =>
    sheetOpensAndCloses("atalhos-depois-da-paleta"));

  let target;
  let moved;
  await step("uma edicao da IA pelo quorin_mcp aparece no painel de historico com o seu botao Reverter", async () => {
    target = (await call("objects_query", { limit: 1 })).objects[0];
    const revision = (await call("world_info", {})).revision;
    moved = await call("objects_update", { updates: [{ id: target.id, x: target.local.x + 2 }], base_revision: revision });
    assert.equal(moved.changed, true, JSON.stringify(moved));
    // The panel names who made each step from the same record ("IA · ia 1.0.0").
    const h = await call("history_list", { limit: 1 });
    assert.equal(h.transactions[0].id, moved.transaction, JSON.stringify(h));
    assert.equal(h.transactions[0].author, "agent");
    assert.equal(h.transactions[0].client, "ia 1.0.0");
    const p = await probesUntil("o passo da IA no painel", (q) => shown(q.probes.get(`TestAuthoringRevert/${moved.transaction}`)));
    assert.equal(p.mode.dirty, true);
    assert.equal(p.mode.revision, moved.revision);
    picture("historico-passo-da-ia");
  });

  await step("um clique em Reverter desfaz a edicao; a leitura pelo MCP mostra o valor antigo", async () => {
    const p = readProbes();
    await click(p.probes.get(`TestAuthoringRevert/${moved.transaction}`), "o botao Reverter");
    const after = await probesUntil("o passo revertido", (q) => {
      const m = q.bar.get(9);
      return m && m.text.startsWith(`Passo #${moved.transaction} revertido`);
    });
    assert.ok(!shown(after.probes.get(`TestAuthoringRevert/${moved.transaction}`)), "o passo revertido ainda oferece Reverter");
    const back = (await call("objects_get", { ids: [target.id] })).objects[0];
    assert.equal(back.local.x, target.local.x);
    // The revert is the person's own step, made after the AI's.
    const h = await call("history_list", { limit: 1 });
    assert.equal(h.transactions[0].author, "user", JSON.stringify(h));
    assert.ok(h.transactions[0].id > moved.transaction);
    picture("historico-revertido");
  });

  await step("o botao salvar da barra de ferramentas grava o mapa alterado", async () => {
    const revision = (await call("world_info", {})).revision;
    const edit = await call("objects_update", { updates: [{ id: target.id, name: "marco salvo" }], base_revision: revision });
    assert.equal(edit.changed, true, JSON.stringify(edit));
    const dirty = await probesUntil("o mapa alterado", (q) => q.mode.dirty);
    const before = fs.readFileSync(map, "utf8");
    assert.ok(!before.includes("marco salvo"));
    await click(dirty.probes.get("TestToolbarSave"), "o botao salvar");
    const saved = await probesUntil("o mapa salvo", (q) => !q.mode.dirty && q.bar.get(0).text === start.bar.get(0).text);
    assert.equal(saved.bar.get(9).text, "Mapa salvo: mundo.scene.");
    assert.ok(fs.readFileSync(map, "utf8").includes("marco salvo"), "o mapa no disco nao tem a edicao");
    picture("salvo");
  });

  await step("um clique numa linha da paleta roda o comando dela", async () => {
    await press("k", "ctrl");
    await probesUntil("a paleta aberta", (p) => shown(p.probes.get("TestPaletteRow/0")));
    await type("Encaixe");
    // The rows follow the typed text a frame or two later.
    await framesPass(2, { x: 4, y: 420 });
    const open = await probesUntil("a linha do encaixe", (p) => shown(p.probes.get("TestPaletteRow/0")));
    picture("paleta-linha");
    await click(open.probes.get("TestPaletteRow/0"), "a primeira linha da paleta");
    // Snapping was turned off through the palette above; the row turns it back on.
    const after = await probesUntil("a mensagem do encaixe ligado", (p) => {
      const m = p.bar.get(9);
      return !p.probes.has("TestPaletteRow/0") && m && m.text.startsWith("Encaixe ligado");
    });
    assert.ok(after.bar.get(9).w > 0);
    picture("paleta-linha-rodou");
  });

  let turned;
  await step("um arraste no disco Y do gizmo gira o objeto; um Ctrl Z desfaz", async () => {
    // The object picked by its row in the hierarchy, the turn tool by its key.
    const listed = await probesUntil("uma linha da hierarquia", (p) =>
      [...p.probes].some(([n, at]) => n.startsWith("TestHierarchyRow/") && shown(at)));
    const [rowName, row] = [...listed.probes].find(([n, at]) => n.startsWith("TestHierarchyRow/") && shown(at));
    const id = Number(rowName.split("/")[1]);
    await click(row, "a linha da hierarquia");
    await probesUntil("o objeto selecionado", (p) => p.probes.has(`TestSelected/${id}`));
    await press("3");
    const gizmo = await probesUntil("o disco Y do gizmo de giro", (p) =>
      shown(p.probes.get("TestGizmoHandle/6")) && shown(p.probes.get("TestGizmoHandle/4")));
    picture("gizmo-giro");
    turned = (await call("objects_get", { ids: [id] })).objects[0];
    const disc = gizmo.probes.get("TestGizmoHandle/6");
    const centre = gizmo.probes.get("TestGizmoHandle/4");
    // Along the disc: across the line from the centre to the grab point.
    const across = { x: -(disc.y - centre.y), y: disc.x - centre.x };
    xdo(["mousemove", "--window", window, String(disc.x), String(disc.y)]);
    await framesPass(2, disc);
    xdo(["mousedown", "1"]);
    await framesPass();
    for (const share of [0.2, 0.4, 0.6, 0.8]) {
      const at = { x: Math.round(disc.x + across.x * share), y: Math.round(disc.y + across.y * share) };
      xdo(["mousemove", "--window", window, String(at.x), String(at.y)]);
      await framesPass();
    }
    const turning = await probesUntil("a leitura do giro", (p) => (p.bar.get(9) || { text: "" }).text.startsWith("Giro: "));
    picture("gizmo-girando");
    assert.ok(turning.probes.has("TestGesture/5"), "o arraste nao abriu o gesto de giro");
    xdo(["mouseup", "1"]);
    await probesUntil("o giro confirmado", (p) => !p.probes.has("TestGesture/5"));
    const after = (await call("objects_get", { ids: [id] })).objects[0];
    const delta = Math.abs(after.local.yaw - turned.local.yaw);
    assert.ok(delta > 5 && delta < 355, `o yaw nao mudou: ${turned.local.yaw} -> ${after.local.yaw}`);
    assert.equal(after.local.x, turned.local.x);
    assert.equal(after.local.z, turned.local.z);
    picture("gizmo-girado");
    await press("z", "ctrl");
    await until("o giro desfeito", async () =>
      (await call("objects_get", { ids: [id] })).objects[0].local.yaw === turned.local.yaw, 120000);
  });

  await step("Parar IA na barra de status responde cancelled ao job da IA e ao pedido retido pelo gesto", async () => {
    // A big model, so that its import is still running when the person's
    // gesture opens; from then on its commit waits for the gesture, so the
    // job is still unfinished when the button is clicked. The client waits
    // for the job as long as a wait may last; on a loaded machine that wait
    // can end (with the job's unfinished state) before the click lands, and
    // then only jobs_get tells the stop.
    writeBox(path.join(project, "entrada", "galpao.obj"), 8, 4, 6, 500);
    const before = (await call("jobs_list", {})).jobs.map((j) => j.job_id);
    const importing = call("assets_import", { files: ["entrada/galpao.obj"], wait_ms: 30000 });
    const job = await until("o job de importacao da IA", async () => {
      const mine = (await call("jobs_list", {})).jobs.filter((j) => !before.includes(j.job_id));
      return mine.length === 1 ? mine[0] : undefined;
    }, 60000);
    assert.ok(["queued", "running"].includes(job.state), JSON.stringify(job));
    // The button shows while the client waits for the job. The pointer rests
    // on it (outside the viewport, so the grab below moves nothing) while the
    // person grabs the selected object with G: an open gesture, which holds
    // every AI edit, and which a click outside the viewport leaves open. Few
    // frames from here to the click: the wait for the job is bounded.
    const busy = await probesUntil("o botao Parar IA", (p) => shown(p.probes.get("TestStopAi")));
    assert.ok(busy.bar.get(7).text.startsWith("IA: "), JSON.stringify(busy.bar.get(7)));
    const button = busy.probes.get("TestStopAi");
    xdo(["mousemove", "--window", window, String(button.x), String(button.y)]);
    xdo(["windowfocus", "--sync", window]);
    xdo(["keydown", "g"]);
    await probesUntil("o gesto de pegar e mover", (p) => p.probes.has("TestGesture/3"));
    xdo(["keyup", "g"]);
    let heldAnswer;
    const revision = (await call("world_info", {})).revision;
    const held = call("objects_update", { updates: [{ id: turned.id, name: "nome da IA" }], base_revision: revision, wait_ms: 30000 })
      .then((r) => (heldAnswer = r));
    // A read sent after the edit runs after the edit was tried and held.
    assert.equal((await call("world_info", {})).gesture_open, true);
    const running = (await call("jobs_get", { job_id: job.job_id })).job;
    assert.ok(["queued", "running", "applying"].includes(running.state), `o job terminou cedo demais: ${JSON.stringify(running)}`);
    assert.equal(heldAnswer, undefined, "o pedido da IA nao ficou retido pelo gesto");
    picture("parar-ia-antes");
    const aim = readProbes().probes.get("TestStopAi");
    assert.ok(shown(aim), "o botao Parar IA sumiu");
    xdo(["mousemove", "--window", window, String(aim.x), String(aim.y)]);
    await framesPass(1, aim);
    xdo(["mousedown", "1"]);
    await framesPass();
    xdo(["mouseup", "1"]);
    const [imported, edited] = await Promise.all([importing, held]);
    if (imported.ok) {
      // The wait for the job ran out in a frame before the click landed.
      assert.ok(["queued", "running", "applying"].includes(imported.state), JSON.stringify(imported));
      console.log("(a espera pelo job acabou antes do clique; o jobs_get diz o cancelamento) ");
    } else {
      assert.equal(imported.error.code, "cancelled", JSON.stringify(imported));
      assert.equal(imported.error.message, "A pessoa parou a IA; o job foi cancelado antes de aplicar.");
    }
    assert.equal(edited.ok, false, JSON.stringify(edited));
    assert.equal(edited.error.message, "A pessoa parou a IA antes deste pedido rodar.", JSON.stringify(edited));
    assert.equal(edited.error.code, "cancelled", JSON.stringify(edited));
    assert.equal((await call("jobs_get", { job_id: job.job_id })).job.state, "cancelled");
    const stopped = await probesUntil("a mensagem da IA parada", (p) =>
      (p.bar.get(9) || { text: "" }).text ===
        "A IA foi parada: o que ela tinha na fila foi recusado. Executar > Permitir IA a libera de novo.");
    picture("parar-ia-depois");
    assert.ok(stopped.probes.has("TestGesture/3"), "o clique em Parar IA fechou o gesto da pessoa");
    // Esc ends the grab where it began; nothing the AI asked for landed.
    await press("Escape");
    await probesUntil("o gesto fechado", (p) => !p.probes.has("TestGesture/3"));
    const object = (await call("objects_get", { ids: [turned.id] })).objects[0];
    assert.equal(object.name, turned.name);
    assert.equal(object.local.x, turned.local.x);
    assert.equal((await call("assets_list", { query: "galpao" })).assets.length, 0);
    // Reads go on; edits wait until the person allows the AI again, by the
    // same status bar item.
    const blocked = await call("objects_update", { updates: [{ id: turned.id, name: "nome da IA" }], base_revision: revision });
    assert.equal(blocked.ok, false, JSON.stringify(blocked));
    assert.equal(blocked.error.details.reason, "ai_stopped", JSON.stringify(blocked));
    const idle = await probesUntil("a IA bloqueada na barra", (p) => (p.bar.get(7) || { text: "" }).text === "IA: bloqueada");
    const item = idle.bar.get(7);
    await click({ x: Math.round(item.x + item.w / 2), y: Math.round(item.y + item.h / 2) }, "o item da IA");
    await probesUntil("a IA permitida de novo", (p) =>
      (p.bar.get(9) || { text: "" }).text === "A IA pode alterar o mapa de novo.");
    const now = (await call("world_info", {})).revision;
    const allowed = await call("objects_update", { updates: [{ id: turned.id, name: "nome da IA" }], base_revision: now });
    assert.equal(allowed.ok, true, JSON.stringify(allowed));
    assert.equal((await call("objects_get", { ids: [turned.id] })).objects[0].name, "nome da IA");
    picture("ia-permitida");
    // Saved, so that the editor ends without asking about the AI's edit.
    const dirty = await probesUntil("o mapa alterado pela IA", (q) => q.mode.dirty);
    await click(dirty.probes.get("TestToolbarSave"), "o botao salvar");
    await probesUntil("o mapa salvo", (q) => !q.mode.dirty);
    assert.ok(fs.readFileSync(map, "utf8").includes("nome da IA"), "o mapa no disco nao tem a edicao da IA");
  });

  child.kill("SIGTERM");
  const end = await editor.exited;
  assert.equal(end.code, 0, editor.said);
});
