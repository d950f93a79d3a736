// The real world editor keeps its map safe: killed (SIGKILL) at random
// instants around a save, asked through quorin_mcp by the MCP client SDK or
// pressed with Ctrl+S on its window, it leaves the map file holding the text
// from before that save or the one after it, every backup copy whole, and no
// leftover listed; and world_open on a map with unsaved changes refuses, or
// with save_first saves, opens the other map and republishes its record.
//
//   node studio_safety_e2e.mjs <quorin_mcp> <quorin_studio> <quorin_sample_project> <amostra.json>
//
// The kill instants come from a seed printed at the start; QUORIN_E2E_SEED set
// to that number replays the same instants. Every step asserts; the first
// failure ends the run with exit code 1.

import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import {
  aiClient, aimedCaller, bridgeEnv, connect, lastWindow, makeSample, privateDisplay, published, reportEditors,
  runSteps, runtimeFolder, scratchFolder, sleep, startEditor as launchEditor, step, suiteArguments, waiter, xdotool,
} from "./studio_harness.mjs";

const programs = suiteArguments("studio_safety_e2e.mjs", { gallery: false });

const seed = process.env.QUORIN_E2E_SEED ? Number(process.env.QUORIN_E2E_SEED) : Math.floor(Math.random() * 2 ** 31);
assert.ok(Number.isInteger(seed) && seed >= 0, `QUORIN_E2E_SEED invalida: ${process.env.QUORIN_E2E_SEED}`);
console.log(`semente ${seed} (QUORIN_E2E_SEED=${seed} repete os instantes)`);
// mulberry32: small, and the same sequence on every node.
let state = seed >>> 0;
function random() {
  state = (state + 0x6d2b79f5) >>> 0;
  let t = state;
  t = Math.imul(t ^ (t >>> 15), t | 1);
  t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
  return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
}
const between = (low, high) => Math.round(low + random() * (high - low));

// Each loop ends the editor this many times; every round starts an
// instrumented editor, which dominates the run's time.
const killRounds = 6;

const { scratch, home } = scratchFolder("seguranca");
// A killed editor leaves its socket and its geometry pages in its private
// temporary folder; this run's editors get one of their own, removed at the
// end whatever the outcome, so the kills leave nothing behind on the machine.
const runtime = runtimeFolder("qrn-seg");
const until = waiter({ every: 50 });

const project = makeSample(programs, scratch);
const maps = path.join(project, "maps");
const map = path.join(maps, "mundo.scene");
const other = path.join(maps, "outro.scene");
// The second map is the sample's own, copied before any editor starts.
fs.copyFileSync(map, other);
const copies = path.join(maps, "copias", "mundo");

const { xvfb, display } = await privateDisplay(until, 1280, 800);
const env = bridgeEnv(home, display, { XDG_RUNTIME_DIR: runtime });
const xdo = xdotool(env, { checked: false });

const editors = [];
function startEditor() {
  const editor = launchEditor(programs.studio, { cwd: project, env, home });
  editors.push(editor);
  return editor;
}
async function killEditor(editor) {
  editor.child.kill("SIGKILL");
  const end = await editor.exited;
  assert.equal(end.signal, "SIGKILL", editor.said);
}
// Only an editor without unsaved changes is told to end: with changes it
// would ask the person first.
async function stopEditor(editor) {
  editor.child.kill("SIGTERM");
  const end = await editor.exited;
  assert.equal(end.code, 0, editor.said);
  assert.equal(fs.existsSync(editor.file), false, "o editor fechou e deixou o seu registro");
}

const client = aiClient("seguranca");
let current; // the editor every call goes to
const { raw, call } = aimedCaller(client, () => current);

const read = (file) => fs.readFileSync(file);
const same = (a, b) => Buffer.compare(a, b) === 0;
// The map's texts by the x of the moved object: texts[k] holds x0 + k.
const texts = [];
const textIndex = (bytes) => texts.findIndex((t) => same(t, bytes));
let target; // the object that every edit moves
let x0;

const seenLeftovers = new Set();

// A copy name: 24 characters for a backup copy, 36 for a shelved recovery copy.
function copyName(name) {
  return /^\d{8}-\d{6}-\d{2}(-recuperacao)?\.scene$/.test(name);
}
// A durable write's temporary file of `file`: the file's name, the writing
// process's number and ".tmp" ("mundo.scene.4242.tmp").
function temporaryOf(name, file) {
  return name.startsWith(`${file}.`) && /^\d+(-\d+)?\.tmp$/.test(name.slice(file.length + 1));
}
// The temporaries of mundo.scene beside it.
const mapTemporaries = () => fs.readdirSync(maps).filter((n) => temporaryOf(n, "mundo.scene"));
// What the maps folder and the backup folder hold. A kill inside a durable
// write may leave its temporary file beside the target; it is never a map nor
// a copy name, so nothing lists it, and the next write of the same target
// removes it, its writer being dead. Anything else is a stray.
function checkFolders(where, { afterKill }) {
  // Beside the maps: their backup and recovery folders, the editor's list of
  // recent maps, its settings (the graphics ones written with the sample) and
  // the name of the map it opened last.
  const written = ["mundo.scene", "outro.scene", "recentes.settings", "editor.settings",
    "editor.graphics.settings", "active.txt"];
  for (const name of fs.readdirSync(maps)) {
    if (written.includes(name) || name === "copias" || name === "recuperacao") continue;
    assert.ok(afterKill && written.some((a) => temporaryOf(name, a)),
      `${where}: sobra na pasta dos mapas: ${name}`);
  }
  if (fs.existsSync(path.join(maps, "copias"))) {
    for (const name of fs.readdirSync(path.join(maps, "copias"))) {
      assert.ok(["mundo", "outro"].includes(name), `${where}: sobra em copias: ${name}`);
    }
  }
  const listed = [];
  const leftovers = [];
  if (fs.existsSync(copies)) {
    for (const name of fs.readdirSync(copies)) {
      const file = path.join(copies, name);
      assert.ok(fs.statSync(file).isFile(), `${where}: ${name} em copias/mundo nao e um arquivo`);
      if (copyName(name)) {
        listed.push(name);
        assert.notEqual(textIndex(read(file)), -1, `${where}: a copia ${name} nao e um mapa inteiro visto`);
      } else {
        // A copy's name is never written again, so its temporary file stays
        // until the next save's sweep of the copies.
        const copy = name.replace(/\.\d+(-\d+)?\.tmp$/, "");
        assert.ok((afterKill || seenLeftovers.has(name)) && copy !== name && copyName(copy),
          `${where}: sobra em copias/mundo: ${name}`);
        leftovers.push(name);
      }
    }
  }
  // A kill between a new copy and the trimming leaves one over the ten; the
  // next copy trims it.
  assert.ok(listed.length <= 11, `${where}: ${listed.length} copias`);
  return { listed: listed.sort().reverse(), leftovers };
}
// The kill rounds: each starts an editor on the map as it was left, reads the
// moved object back (the editor itself loaded the file), edits it to the next
// of the three texts and saves; `save` starts the save, kills the editor at
// its instant and tells whether the save was known to be complete first.
async function killLoop(label, save) {
  const outcomes = [];
  for (let round = 0; round < killRounds; round++) {
    const before = read(map);
    const now = textIndex(before);
    assert.notEqual(now, -1, `${label} ${round}: o mapa nao e um dos textos`);
    const next = (now + 1) % texts.length;
    const started = Date.now();
    const editor = startEditor();
    await published(until, editor);
    const ready = Date.now();
    current = editor;
    const loaded = (await call("objects_get", { ids: [target.id] })).objects[0];
    assert.equal(loaded.local.x, x0 + now, `${label} ${round}: o editor leu outro mapa`);
    const { revision } = await call("world_info", {});
    const moved = await call("objects_update", { updates: [{ id: target.id, x: x0 + next }], base_revision: revision });
    assert.equal(moved.changed, true, JSON.stringify(moved));
    const edited = Date.now();
    const { done, instant } = await save(editor, round, texts[next]);
    if (editor.child.exitCode === null) await killEditor(editor);
    const after = read(map);
    const found = textIndex(after);
    const where = `${label} ${round} (${instant})`;
    assert.ok(found === now || found === next, `${where}: o mapa ficou com ${after.length} bytes que nao sao o texto de antes nem o de depois`);
    if (done) assert.equal(found, next, `${where}: o save respondeu, mas o mapa e o de antes`);
    const { leftovers } = checkFolders(where, { afterKill: true });
    for (const l of leftovers) seenLeftovers.add(l);
    outcomes.push(found === next ? "novo" : "antigo");
    const seconds = (from, to) => ((to - from) / 1000).toFixed(1);
    console.log(`${round === 0 ? "\n" : ""}  ${where}: ${outcomes[outcomes.length - 1]} (registro ${seconds(started, ready)} s,` +
      ` edicao ${seconds(ready, edited)} s, total ${seconds(started, Date.now())} s)`);
  }
  return outcomes;
}

await runSteps(async () => {
  assert.equal(xdo(["version"]).status, 0, "o xdotool falta");
  let saveMs = 0; // one save's answer, start to end
  let keyMs = 0; // from Ctrl+S pressed to the new map on disk

  // Brings the editor's window forward and presses Ctrl+S as a person does:
  // Ctrl down a few frames before S (both in one idle frame were seen as S
  // alone), and S held over frames of its own (a press released within one
  // frame is no press). Returns when S goes down; the caller lets them up.
  async function pressSave(editor) {
    const window = lastWindow(env, editor.child.pid);
    assert.ok(window, "a janela do editor nao apareceu");
    xdo(["windowfocus", "--sync", window]);
    xdo(["keydown", "ctrl"]);
    await sleep(400);
    xdo(["keydown", "s"]);
  }
  function releaseSave() {
    xdo(["keyup", "s"]);
    xdo(["keyup", "ctrl"]);
  }
  // Pressed again only while the map has not changed in 20 s, so a slow
  // frame cannot make a second save. Returns the time from the press that
  // saved to the new map on disk.
  async function saveByKeys(editor, saved) {
    for (let press = 0; press < 4; press++) {
      await pressSave(editor);
      const pressed = Date.now();
      await sleep(800);
      releaseSave();
      for (let i = 0; i < 100; i++) {
        if (saved(read(map))) return Date.now() - pressed;
        await sleep(200);
      }
    }
    throw new Error("Ctrl+S nao gravou o mapa");
  }

  await step("o editor grava os tres textos do mapa, pelo MCP e por Ctrl+S, e volta ao original byte a byte", async () => {
    const editor = startEditor();
    await published(until, editor);
    current = editor;
    await connect(client, programs, env);
    const names = (await client.listTools()).tools.map((t) => t.name);
    for (const n of ["objects_query", "objects_get", "objects_update", "world_info", "world_save", "world_open"]) {
      assert.ok(names.includes(n), `a ferramenta ${n} falta em listTools`);
    }
    target = (await call("objects_query", { limit: 1 })).objects[0];
    x0 = target.local.x;
    texts.push(read(map));
    const edit = async (k) => {
      const { revision } = await call("world_info", {});
      const moved = await call("objects_update", { updates: [{ id: target.id, x: x0 + k }], base_revision: revision });
      assert.equal(moved.changed, true, JSON.stringify(moved));
    };
    await edit(1);
    let started = Date.now();
    const saved = await call("world_save", {});
    saveMs = Date.now() - started;
    assert.equal(saved.saved, true, JSON.stringify(saved));
    assert.equal(saved.backup, true);
    assert.equal(path.resolve(saved.file), map);
    texts.push(read(map));
    assert.equal(textIndex(texts[1]), 1, "a edicao nao mudou o texto do mapa");
    let { listed } = checkFolders("primeiro save", { afterKill: false });
    assert.equal(listed.length, 1);
    assert.ok(same(read(path.join(copies, listed[0])), texts[0]), "a copia nao guarda o mapa de antes do save");

    await edit(2);
    keyMs = await saveByKeys(editor, (bytes) => !same(bytes, texts[1]));
    texts.push(read(map));
    assert.equal(textIndex(texts[2]), 2, "o texto gravado por Ctrl+S repete outro");
    const loaded = (await call("objects_get", { ids: [target.id] })).objects[0];
    assert.equal(loaded.local.x, x0 + 2);

    await edit(0);
    started = Date.now();
    assert.equal((await call("world_save", {})).saved, true);
    saveMs = Math.max(saveMs, Date.now() - started);
    assert.ok(same(read(map), texts[0]), "o objeto de volta ao lugar nao deu o texto original");
    ({ listed } = checkFolders("terceiro save", { afterKill: false }));
    assert.equal(listed.length, 3);
    assert.deepEqual(listed.map((n) => textIndex(read(path.join(copies, n)))), [2, 1, 0]);
    await stopEditor(editor);
    console.log(`  (um save pelo MCP: ${saveMs} ms; Ctrl+S ate o disco: ate ${keyMs} ms)`);
  });

  await step(`world_save pelo MCP com o editor morto em ${killRounds} instantes`, async () => {
    const outcomes = await killLoop("MCP", async (editor, round) => {
      // Three windows in turn: just before the call, while it is in flight,
      // shortly after its answer.
      const window = round % 3;
      const pending = raw("world_save", {});
      let done = false;
      let instant;
      if (window === 0) {
        instant = "ao enviar a chamada";
        await killEditor(editor);
      } else if (window === 1) {
        const delay = between(0, saveMs + 200);
        instant = `${delay} ms depois da chamada`;
        await sleep(delay);
        await killEditor(editor);
      } else {
        const answer = await pending;
        assert.equal(answer.structuredContent.saved, true, JSON.stringify(answer.structuredContent));
        done = true;
        // The save that answered removed any temporary file a killed one left.
        assert.deepEqual(mapTemporaries(), [], "o save terminou e deixou um temporario de mundo.scene");
        const delay = between(0, 300);
        instant = `${delay} ms depois da resposta`;
        await sleep(delay);
        await killEditor(editor);
      }
      // A call cut by the kill is answered, not left waiting for its deadline.
      const answer = await Promise.race([pending, sleep(60000).then(() => undefined)]);
      assert.ok(answer, `${instant}: a chamada interrompida ficou sem resposta`);
      const body = answer.structuredContent;
      if (body.ok) {
        assert.equal(body.saved, true, JSON.stringify(body));
        done = true;
      } else {
        assert.equal(body.error.code, "editor_disconnected", JSON.stringify(body));
      }
      return { done, instant };
    });
    assert.ok(outcomes.includes("novo"));
  });

  await step(`Ctrl+S com o editor morto em ${killRounds} instantes`, async () => {
    const outcomes = await killLoop("Ctrl+S", async (editor, round, next) => {
      if (round % 2 === 1) {
        // After the save, so some rounds must find the new text.
        await saveByKeys(editor, (bytes) => same(bytes, next));
        assert.deepEqual(mapTemporaries(), [], "o save terminou e deixou um temporario de mundo.scene");
        const delay = between(0, 300);
        await sleep(delay);
        await killEditor(editor);
        return { done: true, instant: `${delay} ms depois do mapa novo no disco` };
      }
      const delay = between(0, Math.max(keyMs, 400));
      await pressSave(editor);
      await sleep(delay);
      await killEditor(editor);
      releaseSave();
      return { done: false, instant: `${delay} ms depois de Ctrl+S` };
    });
    assert.ok(outcomes.includes("novo"));
  });

  await step("world_open no mapa sujo da unsaved_changes; com save_first salva, abre o outro e republica o registro", async () => {
    const editor = startEditor();
    const record = await published(until, editor);
    current = editor;
    assert.equal(record.world_id, "map:mundo.scene");
    const now = textIndex(read(map));
    assert.notEqual(now, -1);
    const next = (now + 1) % texts.length;
    assert.equal((await call("objects_get", { ids: [target.id] })).objects[0].local.x, x0 + now,
      "o editor leu outro mapa");

    // No map is listed but the maps, their copies and recovery files; never a
    // temporary file.
    const missing = await call("world_open", { path: "nada.scene" });
    assert.equal(missing.error.code, "not_found", JSON.stringify(missing));
    const listed = missing.error.details.maps;
    assert.ok(listed.includes("mundo.scene") && listed.includes("outro.scene"), JSON.stringify(listed));
    for (const m of listed) {
      assert.ok(!m.endsWith(".tmp"), `um temporario listado entre os mapas: ${m}`);
      if (m.startsWith("copias/")) assert.ok(copyName(path.basename(m)), `listado em copias: ${m}`);
    }

    const { revision } = await call("world_info", {});
    const moved = await call("objects_update", { updates: [{ id: target.id, x: x0 + next }], base_revision: revision });
    assert.equal(moved.changed, true);
    const { listed: copiesBefore } = checkFolders("antes do world_open", { afterKill: false });
    const refused = await call("world_open", { path: "outro.scene" });
    assert.equal(refused.error.code, "unsaved_changes", JSON.stringify(refused));
    assert.equal(refused.error.message, "O mapa aberto tem alteracoes nao salvas; world_open nao as descarta.");
    assert.equal(refused.error.hint, "Passe save_first: true para salvar antes de trocar, ou peca a pessoa que decida no editor.");
    assert.equal(path.resolve(project, refused.error.details.file), map);
    assert.equal(textIndex(read(map)), now, "a recusa mudou o mapa");
    assert.deepEqual(checkFolders("depois da recusa", { afterKill: false }).listed, copiesBefore);
    assert.equal((await call("objects_get", { ids: [target.id] })).objects[0].local.x, x0 + next,
      "a recusa descartou a edicao");
    assert.equal(JSON.parse(fs.readFileSync(editor.file, "utf8")).world_id, "map:mundo.scene");

    const opened = await call("world_open", { path: "outro.scene", save_first: true });
    assert.equal(opened.ok, true, JSON.stringify(opened));
    assert.equal(opened.opened, true);
    assert.equal(opened.saved_before, true);
    assert.equal(opened.world_id, "map:outro.scene");
    assert.equal(path.resolve(opened.file), other);
    assert.equal(textIndex(read(map)), next, "save_first nao gravou o mapa sujo");
    // The content from before the save is kept as the newest copy: a new one,
    // unless the newest copy already held exactly those bytes.
    const { listed: copiesAfter } = checkFolders("depois do save_first", { afterKill: false });
    assert.ok(same(read(path.join(copies, copiesAfter[0])), texts[now]), "a copia nao guarda o mapa de antes");
    const hadIt = copiesBefore.length > 0 && same(read(path.join(copies, copiesBefore[0])), texts[now]);
    if (!hadIt) {
      assert.ok(!copiesBefore.includes(copiesAfter[0]), "save_first nao fez a copia de seguranca");
      // One more, or the ten newest once more were made than are kept.
      assert.equal(copiesAfter.length, Math.min(10, copiesBefore.length + 1));
    }
    assert.ok(same(read(other), texts[0]), "abrir o outro mapa mudou o arquivo dele");

    // The record names the map now open, republished by the editor's frame.
    const republished = await until("o registro republicado com o outro mapa", () => {
      const r = JSON.parse(fs.readFileSync(editor.file, "utf8"));
      return r.world_id === "map:outro.scene" && r;
    }, 60000);
    assert.equal(path.resolve(project, republished.world), other);
    for (const k of ["editor_id", "pid", "pipe", "token", "bridge", "started", "project"]) {
      assert.equal(republished[k], record[k], `o registro republicado mudou ${k}`);
    }
    const listedEditors = JSON.parse((await client.callTool({ name: "editor_list", arguments: {} })).content[0].text);
    assert.deepEqual(listedEditors.editors.map((e) => [e.editor_id, e.world_id]), [[record.editor_id, "map:outro.scene"]]);
    const fresh = (await call("objects_get", { ids: [target.id] })).objects[0];
    assert.equal(fresh.local.x, x0, "o editor nao mostra o outro mapa");
    await stopEditor(editor);
  });

  await step("sob um limite de tamanho de arquivo menor que o mapa, world_save responde io_failed, o editor segue e os mapas no disco ficam como estavam", async () => {
    const maps = [map, other].map((file) => ({ file, bytes: read(file) }));
    const limit = Math.floor(Math.min(...maps.map((m) => m.bytes.length)) / 2);
    // prlimit sets the limit and becomes the editor, which ignores SIGXFSZ:
    // a write past the limit fails instead of ending the process.
    const editor = launchEditor("prlimit", { cwd: project, env, home, args: [`--fsize=${limit}`, programs.studio] });
    editors.push(editor);
    await published(until, editor);
    current = editor;
    const { revision } = await call("world_info", {});
    const one = (await call("objects_query", { limit: 1 })).objects[0];
    const moved = await call("objects_update", { updates: [{ id: one.id, x: one.local.x + 3 }], base_revision: revision });
    assert.equal(moved.changed, true, JSON.stringify(moved));
    const failed = await call("world_save", {});
    assert.equal(failed.error?.code, "io_failed", JSON.stringify(failed));
    assert.equal(editor.child.exitCode, null, `o editor terminou:\n${editor.said}`);
    assert.equal((await call("objects_get", { ids: [one.id] })).objects[0].local.x, one.local.x + 3,
      "a edicao se perdeu");
    for (const m of maps) assert.ok(same(read(m.file), m.bytes), `${m.file} mudou`);
    await killEditor(editor);
  });

  await step("dois editores no mesmo mapa salvando ao mesmo tempo deixam sempre o texto inteiro de um deles, e o save que gravaria por cima do que o outro salvou depois da leitura e recusado com conflict; o SIGTERM dos dois juntos deixa os ajustes inteiros", async () => {
    const pair = [startEditor(), startEditor()];
    for (const e of pair) await published(until, e);
    const file = path.resolve(project, pair[0].record.world);
    assert.equal(path.resolve(project, pair[1].record.world), file, "os dois editores abriram mapas diferentes");
    const callers = pair.map((e) => aimedCaller(client, () => e).call);
    const one = (await callers[0]("objects_query", { limit: 1 })).objects[0];
    const place = (k, turn) => one.local.x + 10 * (k + 1) + turn;
    const moveTo = async (k, x) => {
      const { revision } = await callers[k]("world_info", {});
      const moved = await callers[k]("objects_update", { updates: [{ id: one.id, x }], base_revision: revision });
      assert.equal(moved.changed, true, JSON.stringify(moved));
    };
    // Each editor reads the map again before its change, as a person who
    // saw the other's save would: only what it read is its to replace.
    const reload = async (k) => {
      const opened = await callers[k]("world_open", { path: path.relative(maps, file) });
      assert.equal(opened.opened, true, JSON.stringify(opened));
    };
    const undo = async (k) => {
      const undone = await callers[k]("history_undo", {});
      assert.equal(undone.ok, true, JSON.stringify(undone));
    };
    // The second editor's save after the first's, without reading the map
    // again: refused, and the file keeps the first's work.
    await moveTo(0, place(0, 2));
    assert.equal((await callers[0]("world_save", {})).saved, true);
    const firsts = read(file);
    await moveTo(1, place(1, 2));
    const stale = await callers[1]("world_save", {});
    assert.equal(stale.error?.code, "conflict", JSON.stringify(stale));
    assert.ok(same(read(file), firsts), "o save recusado gravou o mapa");
    await undo(1);
    // Each editor's two texts, each saved alone first: own[k][turn].
    const own = [[], []];
    for (const turn of [0, 1]) {
      for (const k of [0, 1]) {
        await reload(k);
        await moveTo(k, place(k, turn));
        const saved = await callers[k]("world_save", {});
        assert.equal(saved.saved, true, JSON.stringify(saved));
        own[k][turn] = read(file);
      }
    }
    const temporaries = () => fs.readdirSync(path.dirname(file)).filter((n) => temporaryOf(n, path.basename(file)));
    const rounds = 12;
    for (let round = 0; round < rounds; round++) {
      const turn = round % 2;
      for (const k of [0, 1]) {
        await reload(k);
        await moveTo(k, place(k, turn));
      }
      // Both saves asked at once, over the file both just read: in the same
      // instant both may write the map (and a copy of it), or the later finds
      // the earlier's text and is refused.
      const saved = await Promise.all(callers.map((c) => c("world_save", {})));
      const wrote = saved.map((s) => s.saved === true);
      for (const s of saved) {
        assert.ok(s.saved === true || s.error?.code === "conflict", `rodada ${round}: ${JSON.stringify(s)}`);
      }
      assert.ok(wrote.includes(true), `rodada ${round}: nenhum dos dois salvou: ${JSON.stringify(saved)}`);
      const now = read(file);
      assert.ok([0, 1].some((k) => wrote[k] && same(now, own[k][turn])),
        `rodada ${round}: o mapa ficou com ${now.length} bytes que nao sao o texto inteiro de quem salvou`);
      assert.deepEqual(temporaries(), [], `rodada ${round}: um temporario ficou ao lado do mapa`);
      // A refused editor keeps its change unsaved; it is taken back for the next round.
      for (const k of [0, 1]) if (!wrote[k]) await undo(k);
    }
    // A logout ends every program at once; with nothing unsaved each editor
    // ends at the signal and writes its settings as it goes.
    for (const e of pair) e.child.kill("SIGTERM");
    for (const e of pair) {
      const end = await e.exited;
      assert.equal(end.code, 0, e.said);
    }
    const settings = fs.readFileSync(path.join(maps, "editor.settings"), "latin1");
    assert.match(settings, /^[0-9.]+\r\n[01]\r\n[\s\S]*\r\nabertura [01]\r\n$/, `editor.settings nao esta inteiro:\n${settings}`);
    checkFolders("depois dos dois editores", { afterKill: false });
  });

  if (seenLeftovers.size > 0) {
    console.log(`  (temporarios de copias interrompidas, nunca listados: ${[...seenLeftovers].join(", ")})`);
  }
}, {
  report: (e) => {
    reportEditors(e, editors);
    console.error(`semente ${seed}`);
  },
  ending: () => ({ scratch, clients: [client], editors, afterEditors: releaseKeys, xvfb, runtime }),
  passed: () => console.log("1 passed, 0 failed"),
});
function releaseKeys() {
  xdo(["keyup", "s"]);
  xdo(["keyup", "ctrl"]);
}
