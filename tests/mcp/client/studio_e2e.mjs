// End-to-end run of the real world editor: the official MCP client SDK drives
// quorin_mcp, which forwards every call over the bridge to quorin_studio
// running on a fresh copy of the sample project under its own Xvfb.
//
//   node studio_e2e.mjs <quorin_mcp> <quorin_studio> <quorin_sample_project> <amostra.json>
//
// With QUORIN_E2E_WINE set the three programs are the Windows build, started
// through Wine by the wrappers given in their place, on the run's display.
//
// Every step asserts; the first failure ends the run with exit code 1.

import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import {
  aiClient, bridgeEnv, connect, lastWindow, makeSample, privateDisplay, rawCall, reportEditors, runSteps, scratchFolder, sleep,
  startEditor as launchEditor, step, structured, suiteArguments, waiter,
} from "./studio_harness.mjs";

const programs = suiteArguments("studio_e2e.mjs", { gallery: false });
const { scratch, home } = scratchFolder("estudio");
const wine = Boolean(process.env.QUORIN_E2E_WINE);
const until = waiter({ every: 50 });

// The sample project, made anew in the scratch folder.
const project = makeSample(programs, scratch);

// A private display. Under Wine the run's own display instead (the suite
// runs alone on it): Wine's desktop process stays on the display of the
// program that started it, and an editor on another display ended its close
// on an X error (BadWindow) with exit code 1.
let xvfb;
let display = process.env.DISPLAY;
if (wine) {
  assert.ok(display, "o Wine precisa do display da execucao (DISPLAY)");
} else {
  ({ xvfb, display } = await privateDisplay(until, 1280, 800));
}
const env = bridgeEnv(home, display);

const editors = [];
function startEditor(folder) {
  const editor = launchEditor(programs.studio, { cwd: folder, env });
  editor.folder = folder;
  editors.push(editor);
  return editor;
}
const editorsFolder = path.join(home, "editors");
// The record is named after the editor's own process id. Under Wine that is
// the Windows process id, which node never sees: the editor's record is the
// one that no editor started before it has claimed (each starts only once the
// previous one has published), and its name must still be the pid it holds.
function recordPath(editor) {
  if (editor.file) return editor.file;
  if (!wine) return path.join(editorsFolder, `${editor.child.pid}.json`);
  if (!fs.existsSync(editorsFolder)) return undefined;
  const claimed = editors.map((e) => e.file).filter(Boolean);
  const fresh = fs.readdirSync(editorsFolder).filter((n) => n.endsWith(".json"))
    .map((n) => path.join(editorsFolder, n)).filter((f) => !claimed.includes(f));
  assert.ok(fresh.length <= 1, `registros novos demais: ${fresh.join(", ")}`);
  return fresh[0];
}
async function published(editor) {
  const file = await until(`o registro do editor ${editor.child.pid}`, () => {
    if (editor.child.exitCode !== null) throw new Error(`o editor terminou:\n${editor.said}`);
    const f = recordPath(editor);
    return f && fs.existsSync(f) && f;
  });
  editor.record = JSON.parse(fs.readFileSync(file, "utf8"));
  assert.equal(path.basename(file), `${editor.record.pid}.json`);
  editor.file = file;
  // The pid the editor reports for itself.
  editor.pid = wine ? editor.record.pid : editor.child.pid;
  return editor.record;
}
async function stopEditor(editor) {
  if (!wine) {
    editor.child.kill("SIGTERM");
    return editor.exited;
  }
  // Wine ends a process on SIGTERM at once, record left behind; a Windows
  // program is asked to close through its windows, as taskkill without /f
  // does. Its look-up of the process failed once for an editor already
  // serving, so a refused request is made again.
  let asked;
  for (let attempt = 0; attempt < 20 && editor.child.exitCode === null; attempt++) {
    asked = spawnSync("wine", ["taskkill", "/pid", String(editor.pid)], { env, encoding: "utf8" });
    if (asked.status === 0) break;
    await sleep(500);
  }
  assert.ok(editor.child.exitCode !== null || asked.status === 0, `o taskkill falhou: ${asked.stdout}${asked.stderr}`);
  return editor.exited;
}

const client = aiClient();
const outra = aiClient("outra");
// The answer's structured body; the text item always repeats it.
const call = async (name, args = {}, by = client) => structured(await rawCall(by, name, args));
const code = (body) => body.error && body.error.code;

await runSteps(async () => {
  const first = startEditor(project);
  const record = await published(first);
  for (const c of [client, outra]) await connect(c, programs, env);
  let revision = 0;

  await step("editor_list mostra o editor aberto na amostra", async () => {
    const listed = await call("editor_list", {});
    assert.equal(listed.editors.length, 1);
    const [e] = listed.editors;
    assert.equal(e.editor_id, record.editor_id);
    assert.equal(e.world_id, "map:mundo.scene");
    assert.equal(e.pid, first.pid);
    assert.ok(!JSON.stringify(listed).includes(record.token));
    assert.equal(record.pipe, `quorin-editor-${record.editor_id}`);
    assert.match(record.token, /^[0-9a-f]{32}$/);
  });

  await step("uma leitura devolve os 40 objetos e os 8 pacotes da amostra", async () => {
    const q = await call("objects_query", { limit: 100 });
    assert.equal(q.total, 40);
    assert.equal(q.objects.length, 40);
    revision = q.revision;
    const a = await call("assets_list", {});
    assert.equal(a.assets.length, 8);
    const w = await call("world_info", {});
    assert.equal(w.revision, revision);
  });

  let target;
  await step("uma edicao muda o objeto e history_undo o devolve", async () => {
    target = (await call("objects_query", { limit: 1 })).objects[0];
    const moved = await call("objects_update", { updates: [{ id: target.id, x: target.local.x + 2 }], base_revision: revision });
    assert.deepEqual(moved.updated, [target.id]);
    assert.equal(moved.changed, true);
    assert.equal(moved.revision, revision + 1);
    const after = (await call("objects_get", { ids: [target.id] })).objects[0];
    assert.equal(after.local.x, target.local.x + 2);
    const undo = await call("history_undo", {});
    assert.equal(undo.undone.transaction, moved.transaction);
    const back = (await call("objects_get", { ids: [target.id] })).objects[0];
    assert.deepEqual(back.world, target.world);
    revision = undo.revision;
  });

  await step("base_revision velha sobre o que outro cliente mudou e recusada sem mudar nada", async () => {
    const old = revision;
    const moved = await call("objects_update", { updates: [{ id: target.id, z: 1 }], base_revision: old }, outra);
    revision = moved.revision;
    const stale = await call("objects_update", { updates: [{ id: target.id, z: 2 }], base_revision: old });
    assert.equal(code(stale), "conflict");
    assert.equal(stale.error.details.current, revision);
    assert.equal(stale.error.details.conflicts[0].by.client, "outra 1.0.0");
    assert.equal((await call("objects_get", { ids: [target.id] })).objects[0].local.z, 1);
    const ahead = await call("objects_update", { updates: [{ id: target.id, z: 3 }], base_revision: revision + 1 });
    assert.equal(ahead.error.message, `base_revision ${revision + 1} e maior que a revisao atual (${revision}).`);
    assert.equal((await call("world_info", {})).revision, revision);
  });

  await step("um request_id repetido repete a resposta sem aplicar de novo", async () => {
    const args = { updates: [{ id: target.id, name: "marco" }], base_revision: revision, request_id: "r1" };
    const once = await call("objects_update", args);
    revision = once.revision;
    const again = await call("objects_update", args);
    assert.equal(again.replayed, true, JSON.stringify([once, again]));
    assert.equal(again.transaction, once.transaction);
    assert.equal(again.revision, revision);
    assert.equal((await call("world_info", {})).revision, revision);
    const other = await call("objects_update", { ...args, updates: [{ id: target.id, name: "outro" }] });
    assert.equal(other.error.message, "Este request_id ja foi usado com outros argumentos.");
  });

  await step("Ctrl+Z da pessoa desfaz a edicao da IA; a IA le a revisao nova e o passo da pessoa", async () => {
    const xdo = (args) => spawnSync("xdotool", args, { env, encoding: "utf8" });
    assert.equal(xdo(["version"]).status, 0, "o xdotool falta");
    const before = (await call("objects_get", { ids: [target.id] })).objects[0];
    const moved = await call("objects_update", { updates: [{ id: target.id, x: before.local.x + 3 }], base_revision: revision });
    assert.equal(moved.revision, revision + 1, JSON.stringify(moved));
    revision = moved.revision;
    // The splash carries the same process; the working window is the one
    // still shown once the bridge is published. Wine marks its windows with
    // the Linux process id, the one node started.
    const window = lastWindow(env, first.child.pid);
    assert.ok(window, "a janela do editor nao apareceu");
    // Down and up in frames of their own (a press released within one frame is
    // no press); pressed again only while the revision has not moved in 20 s,
    // so a slow frame cannot turn into a second undo.
    let now = revision;
    for (let press = 0; press < 4 && now === revision; press++) {
      xdo(["windowfocus", "--sync", window]);
      xdo(["keydown", "ctrl"]);
      xdo(["keydown", "z"]);
      await sleep(800);
      xdo(["keyup", "z"]);
      xdo(["keyup", "ctrl"]);
      for (let i = 0; i < 100 && now === revision; i++) {
        await sleep(200);
        now = (await call("world_info", {})).revision;
      }
    }
    assert.equal(now, revision + 1);
    const back = (await call("objects_get", { ids: [target.id] })).objects[0];
    assert.equal(back.local.x, before.local.x);
    const h = await call("history_list", { limit: 1 });
    const [undone] = h.transactions;
    assert.equal(undone.kind, "undo", JSON.stringify(h));
    assert.equal(undone.author, "user");
    assert.equal(undone.revision_after, now);
    assert.ok(undone.label.startsWith("Desfazer"), undone.label);
    assert.equal(h.redo.author, "agent");
    assert.equal(h.redo.client, "ia 1.0.0");
    assert.equal(h.redo.transaction, moved.transaction);
    revision = now;
  });

  await step("terrain_generate alem de wait_ms; jobs_get acompanha ate o fim", async () => {
    // The wait is looked at once a frame; a frame slower than the job (an
    // instrumented build on a loaded machine) sees it done, so the job is
    // asked again until one answer comes past its wait.
    let late;
    for (let attempt = 0; attempt < 4 && !late; ++attempt) {
      const r = await call("terrain_generate", { seed: 6 + attempt, octaves: 8, base_revision: revision, wait_ms: 0 });
      assert.equal(r.ok, true, JSON.stringify(r));
      if (r.job && r.job.state === "done") {
        assert.equal(r.revision, revision + 1);
        assert.deepEqual((await call("jobs_get", { job_id: r.job.job_id })).job.state, "done");
        revision = r.revision;
        continue;
      }
      late = r;
    }
    if (!late) {
      console.log("(cada quadro do editor durou mais que o job: a resposta tardia nao foi vista) ");
      return;
    }
    assert.ok(["queued", "running", "applying"].includes(late.state), JSON.stringify(late));
    assert.equal(late.hint, "O job continua; consulte jobs_get com o job_id.");
    assert.equal(late.operation, "terrain.generate");
    assert.ok(!("result" in late) && !("error" in late));
    let job;
    for (let i = 0; i < 12000; i++) {
      job = (await call("jobs_get", { job_id: late.job_id })).job;
      if (!["queued", "running", "applying"].includes(job.state)) break;
      await sleep(20);
    }
    assert.equal(job.state, "done", JSON.stringify(job));
    assert.equal(job.result.generator, "fbm-1");
    assert.equal(job.result.samples, 257 * 257);
    assert.equal(job.result.changed, true);
    const now = await call("world_info", {});
    assert.equal(now.revision, revision + 1);
    revision = now.revision;
  });

  await step("inspect_capture devolve a imagem igual ao arquivo que gravou", async () => {
    const raw = await rawCall(client, "inspect_capture", { width: 320, height: 200 });
    const shot = raw.structuredContent;
    assert.equal(shot.ok, true, JSON.stringify(shot));
    assert.deepEqual([shot.width, shot.height], [320, 200]);
    let file = shot.images[0].file;
    // The editor names the file in its own form, "\\" separators included.
    if (wine) file = spawnSync("winepath", ["-u", file], { env, encoding: "utf8" }).stdout.trim();
    assert.ok(file.startsWith(path.join(home, "captures")), file);
    const image = raw.content.find((c) => c.type === "image");
    assert.equal(image.mimeType, "image/png");
    const bytes = fs.readFileSync(file);
    assert.ok(bytes.length > 1000);
    assert.equal(image.data, bytes.toString("base64"));
  });

  const second = startEditor(project);
  await step("dois editores: sem editor_id e ambiguo; cada um responde com o seu", async () => {
    const other = await published(second);
    assert.notEqual(other.editor_id, record.editor_id);
    assert.notEqual(other.token, record.token);
    const listed = await call("editor_list", {});
    assert.deepEqual(listed.editors.map((e) => e.editor_id).sort(), [record.editor_id, other.editor_id].sort());
    assert.equal(code(await call("world_info", {})), "ambiguous_editor");
    assert.equal((await call("world_info", { editor_id: record.editor_id })).revision, revision);
    const fresh = await call("world_info", { editor_id: other.editor_id });
    assert.equal(fresh.ok, true);
    assert.notEqual(fresh.revision, revision);
  });

  await step("o editor que fecha tira o seu registro", async () => {
    const end = await stopEditor(second);
    assert.equal(end.code, 0, second.said);
    assert.equal(fs.existsSync(recordPath(second)), false);
    assert.deepEqual((await call("editor_list", {})).editors.map((e) => e.editor_id), [record.editor_id]);
  });

  await step("um token errado e recusado pelo editor", async () => {
    const file = recordPath(first);
    const kept = fs.readFileSync(file, "utf8");
    fs.writeFileSync(file, JSON.stringify({ ...record, token: "0".repeat(32) }) + "\n", { mode: 0o600 });
    const r = await call("world_info", {});
    assert.equal(code(r), "protocol_mismatch", JSON.stringify(r));
    assert.equal(r.error.message, "Token da ponte invalido.");
    assert.equal(r.error.hint, "Use o quorin_mcp da mesma instalacao do editor.");
    fs.writeFileSync(file, kept, { mode: 0o600 });
    const again = await call("world_info", {});
    assert.equal(again.revision, revision, JSON.stringify(again));
  });

  await step("ao fechar, o editor sai com 0 e tira o seu registro", async () => {
    // The map was edited: a close with unsaved changes asks the person first,
    // so the client saves it before the editor is told to end.
    const saved = await call("world_save", {});
    assert.equal(saved.saved, true, JSON.stringify(saved));
    const end = await stopEditor(first);
    assert.equal(end.code, 0, first.said);
    assert.equal(fs.existsSync(recordPath(first)), false);
    assert.deepEqual(fs.readdirSync(path.join(home, "editors")).filter((f) => f.endsWith(".json")), []);
  });
}, {
  report: (e) => reportEditors(e, editors),
  ending: () => ({ scratch, clients: [client, outra], editors, gently: true, xvfb }),
  passed: () => console.log("1 passed, 0 failed"),
});
