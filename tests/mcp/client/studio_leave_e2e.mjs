// The real world editor's leave question, with the AI at work meanwhile: asked
// to end with unsaved changes it asks the person first; while the question is
// open an AI mutation from the MCP client SDK through quorin_mcp is answered
// "editor_busy" once its wait_ms has passed and leaves the map as it was;
// Enter with the map's file unwritable shows the save's error inside the
// question, which stays open; Enter again, with the file writable, saves and
// closes, and a new editor reads the person's edit back, not the AI's.
//
//   node studio_leave_e2e.mjs <quorin_mcp> <quorin_studio> <quorin_sample_project> <amostra.json> <gallery>
//
// The editor writes its screen-probe dump (QUORIN_SONDAS) after every drawn
// frame: where the question's buttons are and what the status line says. The
// pictures of the question land in <gallery>. Every step asserts; the first
// failure ends the run with exit code 1.

import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import {
  aiClient, aimedCaller, bridgeEnv, connect, lastWindow, makeSample, privateDisplay, published, reportEditors,
  runSteps, scratchFolder, sleep, startEditor as launchEditor, step, suiteArguments, waiter, xdotool,
} from "./studio_harness.mjs";

const programs = suiteArguments("studio_leave_e2e.mjs");
const { gallery } = programs;
const { scratch, home } = scratchFolder("saida");
const until = waiter();

const project = makeSample(programs, scratch);
const maps = path.join(project, "maps");
const map = path.join(maps, "mundo.scene");
const copies = path.join(maps, "copias", "mundo");
const probesFile = path.join(scratch, "sondas.txt");

const width = 1280;
const height = 800;
const { xvfb, display } = await privateDisplay(until, width, height);
const env = bridgeEnv(home, display);
const xdo = xdotool(env, { checked: false });

const editors = [];
function startEditor() {
  fs.rmSync(probesFile, { force: true });
  const editor = launchEditor(programs.studio, { cwd: project, env: { ...env, QUORIN_SONDAS: probesFile }, home });
  editors.push(editor);
  return editor;
}

// The last drawn frame's probes: the prompt's buttons and the status line.
function probes() {
  const out = { frame: -1, probes: {}, bar: {}, dirty: false };
  let text = "";
  try {
    text = fs.readFileSync(probesFile, "utf8");
  } catch {
    return out;
  }
  for (const line of text.split("\n")) {
    const f = line.split("\t");
    if (f[0] === "quadro") out.frame = Number(f[1]);
    else if (f[0] === "sonda" && f.length >= 4) out.probes[f[1]] = { x: Number(f[2]), y: Number(f[3]) };
    else if (f[0] === "barra" && f.length >= 3) out.bar[Number(f[1])] = f[2];
    else if (f[0] === "modo" && f.length >= 3) out.dirty = f[2] === "1";
  }
  return out;
}
const promptButtons = (p) => [0, 1, 2].map((i) => p.probes[`TestPromptButton/${i}`]).filter(Boolean);
// The status bar shortens a long message with an ellipsis.
function showsMessage(shown, message) {
  if (shown === message) return true;
  if (!shown || !shown.endsWith("\u2026")) return false;
  const start = shown.slice(0, -1);
  return start.length >= 12 && message.startsWith(start);
}

// The screen's pixels, 8-bit RGB, row by row.
function screenPixels() {
  const shot = spawnSync("import", ["-window", "root", "-depth", "8", "rgb:-"], { env, maxBuffer: 64 << 20 });
  assert.equal(shot.status, 0, String(shot.stderr));
  assert.equal(shot.stdout.length, width * height * 3, "a captura da tela nao tem o tamanho da tela");
  return shot.stdout;
}
// Pixels of the theme's error colour (228, 93, 93) in the question, above its
// buttons: the frame and icon of the error box. The dimmed canvas around the
// dialog holds none of that colour.
function errorPixels(pixels, buttons) {
  const left = Math.max(0, buttons[0].x - 600);
  const right = Math.min(width, buttons[buttons.length - 1].x + 120);
  const top = Math.max(0, buttons[0].y - 400);
  let count = 0;
  for (let y = top; y < buttons[0].y - 14; y++) {
    for (let x = left; x < right; x++) {
      const i = (y * width + x) * 3;
      if (Math.abs(pixels[i] - 228) < 24 && Math.abs(pixels[i + 1] - 93) < 24 && Math.abs(pixels[i + 2] - 93) < 24) count++;
    }
  }
  return count;
}
function picture(name) {
  const shot = spawnSync("import", ["-window", "root", path.join(gallery, name)], { env });
  assert.equal(shot.status, 0, String(shot.stderr));
}

// Return held over frames of its own (a press released within one frame is
// no press), pressed again until `done` holds: on a loaded machine a press
// can land late or be lost.
async function pressUntil(editor, key, done, what, seconds = 120) {
  const deadline = Date.now() + seconds * 1000;
  while (Date.now() < deadline) {
    const window = lastWindow(env, editor.child.pid);
    assert.ok(window, "a janela do editor nao apareceu");
    xdo(["windowfocus", "--sync", window]);
    xdo(["keydown", key]);
    await sleep(800);
    xdo(["keyup", key]);
    for (let i = 0; i < 40; i++) {
      if (done()) return;
      await sleep(100);
    }
  }
  throw new Error(`${key} nao teve efeito: ${what}`);
}

const client = aiClient("pergunta");
let current;
const { call } = aimedCaller(client, () => current);
const read = (file) => fs.readFileSync(file);
const same = (a, b) => Buffer.compare(a, b) === 0;

const busyMessage = "A pessoa esta no meio de um gesto no editor (pincelada, arraste, renomear ou uma pergunta aberta).";
const busyHint = "Espere alguns segundos e repita; use wait_ms para esperar mais.";
// What the durable write says when it cannot create the map's temporary file.
const saveFailed = "Falha ao salvar: não foi possível gravar mundo.scene (disco cheio ou pasta sem permissão). " +
  "Suas alterações continuam no editor.";

await runSteps(async () => {
  assert.equal(xdo(["version"]).status, 0, "o xdotool falta");
  const original = read(map);
  let blocker; // where the editor's durable write puts the map's temporary file
  let editor;
  let target;
  let x0;

  await step("com alteracoes nao salvas, o pedido de fechar abre a pergunta e o editor continua", async () => {
    editor = startEditor();
    await published(until, editor);
    current = editor;
    await connect(client, programs, env);
    target = (await call("objects_query", { limit: 1 })).objects[0];
    x0 = target.local.x;
    const { revision } = await call("world_info", {});
    const moved = await call("objects_update", { updates: [{ id: target.id, x: x0 + 1 }], base_revision: revision });
    assert.equal(moved.changed, true, JSON.stringify(moved));
    const info = await call("world_info", {});
    assert.equal(info.dirty, true);
    assert.equal(info.gesture_open, false);
    await until("um quadro desenhado com o mapa alterado", () => probes().dirty, 60000);
    // What a session manager sends; with changes the editor asks first.
    editor.child.kill("SIGTERM");
    await until("a pergunta com os tres botoes", () => promptButtons(probes()).length === 3, 60000);
    assert.equal(editor.child.exitCode, null, `o editor fechou sem perguntar:\n${editor.said}`);
    assert.equal((await call("world_info", {})).gesture_open, true, "a pergunta aberta nao conta como gesto");
    assert.ok(same(read(map), original), "a pergunta mudou o mapa");
  });

  await step("com a pergunta aberta, uma mutacao da IA responde editor_busy depois do seu wait_ms", async () => {
    const { revision } = await call("world_info", {});
    for (const waitMs of [1500, 0]) {
      const started = Date.now();
      const body = await call("objects_update", { updates: [{ id: target.id, x: x0 + 2 }], wait_ms: waitMs });
      const took = Date.now() - started;
      assert.equal(body.ok, false, JSON.stringify(body));
      assert.equal(body.error.code, "editor_busy", JSON.stringify(body));
      assert.equal(body.error.message, busyMessage);
      assert.equal(body.error.hint, busyHint);
      assert.deepEqual(body.error.details, { reason: "gesture_open" });
      // Held for its wait, frame after frame; never answered before it.
      if (waitMs > 0) assert.ok(took >= waitMs, `editor_busy depois de ${took} ms, antes do wait_ms ${waitMs}`);
      console.log(`\n  (wait_ms ${waitMs}: editor_busy em ${took} ms)`);
    }
    const info = await call("world_info", {});
    assert.equal(info.revision, revision, "a mutacao recusada mudou a revisao");
    assert.equal(info.dirty, true);
    assert.equal((await call("objects_get", { ids: [target.id] })).objects[0].local.x, x0 + 1,
      "a mutacao recusada moveu o objeto");
    assert.ok(same(read(map), original), "a mutacao recusada gravou o mapa");
    assert.equal(editor.child.exitCode, null);
  });

  await step("Enter com o arquivo do mapa impossivel de gravar mostra o erro dentro da pergunta", async () => {
    // Root writes through any permission: a folder in the place of the
    // map's temporary file (the map's name, the editor's process number and
    // ".tmp") makes the durable write fail, and a file inside keeps the
    // failed write from removing it.
    blocker = `${map}.${editor.child.pid}.tmp`;
    fs.mkdirSync(blocker);
    fs.writeFileSync(path.join(blocker, "ocupado"), "x");
    const asked = probes();
    const buttons = promptButtons(asked);
    picture("pergunta-fechar-ia.png");
    const before = errorPixels(screenPixels(), buttons);
    assert.ok(before < 40, `${before} pixels da cor de erro na pergunta antes do erro`);
    await pressUntil(editor, "Return", () => showsMessage(probes().bar[9], saveFailed), "o save que falha");
    // The question stays, taller by the error box: its buttons moved down.
    const shown = await until("a pergunta de novo desenhada com o erro", () => {
      const p = probes();
      const b = promptButtons(p);
      return b.length === 3 && b[0].y > buttons[0].y && p;
    }, 30000);
    const after = errorPixels(screenPixels(), promptButtons(shown));
    assert.ok(after > 200, `so ${after} pixels da cor de erro: a pergunta nao mostra o erro`);
    picture("pergunta-fechar-erro.png");
    assert.equal(editor.child.exitCode, null, `o editor fechou depois do save que falhou:\n${editor.said}`);
    const info = await call("world_info", {});
    assert.equal(info.dirty, true);
    assert.equal(info.gesture_open, true);
    assert.ok(same(read(map), original), "o save que falhou mudou o mapa");
    console.log(`\n  (pixels da cor de erro na pergunta: ${before} antes, ${after} depois)`);
  });

  await step("Enter com o arquivo gravavel salva e fecha; outro editor le a edicao da pessoa, nao a da IA", async () => {
    fs.rmSync(blocker, { recursive: true });
    await pressUntil(editor, "Return", () => editor.child.exitCode !== null, "o save que fecha");
    const end = await editor.exited;
    assert.equal(end.code, 0, editor.said);
    assert.equal(fs.existsSync(editor.file), false, "o editor fechou e deixou o seu registro");
    const left = fs.readdirSync(path.dirname(map)).filter((n) => n.startsWith("mundo.scene.") && n.endsWith(".tmp"));
    assert.deepEqual(left, [], "o save deixou um temporario de mundo.scene");
    assert.ok(!same(read(map), original), "Enter nao gravou o mapa");
    // The copy keeps the file from before the save.
    const kept = fs.readdirSync(copies).filter((n) => n.endsWith(".scene"));
    assert.ok(kept.some((n) => same(read(path.join(copies, n)), original)), "nenhuma copia guarda o mapa de antes");

    const again = startEditor();
    await published(until, again);
    current = again;
    const loaded = (await call("objects_get", { ids: [target.id] })).objects[0];
    assert.equal(loaded.local.x, x0 + 1, "o mapa gravado nao tem a edicao da pessoa");
    assert.equal((await call("world_info", {})).dirty, false);
    again.child.kill("SIGTERM");
    const stopped = await again.exited;
    assert.equal(stopped.code, 0, again.said);
  });
}, {
  report: (e) => reportEditors(e, editors),
  ending: () => ({ scratch, clients: [client], editors, afterEditors: () => xdo(["keyup", "Return"]), xvfb }),
  passed: () => console.log("1 passed, 0 failed"),
});
