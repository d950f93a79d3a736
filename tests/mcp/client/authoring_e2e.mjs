// End-to-end run of the authoring service: the official MCP client SDK drives
// quorin_mcp, which forwards every call over the bridge to the authoring test
// host (a real World with its runtime, compiled packages and the service). The
// person's gesture, permission and edits come from the host's standard input.
//
//   node authoring_e2e.mjs <quorin_mcp> <quorin_authoring_test_host>
//
// Every step asserts; the first failure ends the run with exit code 1.

import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";

const [mcpArg, hostArg] = process.argv.slice(2);
if (!mcpArg || !hostArg) {
  console.error("uso: node authoring_e2e.mjs <quorin_mcp> <quorin_authoring_test_host>");
  process.exit(2);
}
const here = path.dirname(fileURLToPath(import.meta.url));
const base = process.env.QUORIN_TEST_TMP || path.join(here, "..", "..", "..", "build", "test-tmp");
fs.mkdirSync(base, { recursive: true });
const scratch = fs.mkdtempSync(path.join(base, "autoria-"));
const home = path.join(scratch, "h");
fs.mkdirSync(home, { mode: 0o700 });
const env = { ...process.env, QUORIN_MCP_HOME: home, QUORIN_TEST_TMP: scratch };

// The host, with its console: every line is answered "ok <line>" once applied.
const host = spawn(path.resolve(hostArg), ["--objects", "4", "--packages", "3"], {
  env,
  stdio: ["pipe", "pipe", "inherit"],
});
let console_ = "";
host.stdout.on("data", (d) => (console_ += d));
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
async function until(what, check, ms = 60000) {
  for (let waited = 0; waited < ms; waited += 10) {
    const v = check();
    if (v) return v;
    await sleep(10);
  }
  throw new Error(`esperou demais: ${what}`);
}
await until("o host ficar pronto", () => /pronto \S+ \d+\n/.test(console_));
async function person(line) {
  const mark = console_.length;
  host.stdin.write(line + "\n");
  const answer = await until(`resposta a ${line}`, () => {
    const m = /(ok|erro) [^\n]*\n/.exec(console_.slice(mark));
    return m && m[0];
  });
  assert.equal(answer.trim(), `ok ${line}`);
}

function transport() {
  return new StdioClientTransport({ command: path.resolve(mcpArg), args: [], env, stderr: "ignore" });
}
async function connect(name) {
  const client = new Client({ name, version: "1.0.0" });
  await client.connect(transport());
  return client;
}
const ia = await connect("ia");
const outra = await connect("outra");
// The answer's structured body; the text item always repeats it.
async function call(client, name, args = {}) {
  const r = await client.callTool({ name, arguments: args });
  assert.deepEqual(JSON.parse(r.content[0].text), r.structuredContent);
  assert.equal(r.isError, !r.structuredContent.ok);
  return r.structuredContent;
}
const code = (body) => body.error && body.error.code;
async function step(name, body) {
  process.stdout.write(`- ${name} ... `);
  await body();
  process.stdout.write("ok\n");
}

let failed = false;
try {
  let revision = 0;
  await step("consultas devolvem os corpos inteiros com a revisao", async () => {
    const q = await call(ia, "objects_query", { limit: 2 });
    assert.deepEqual(Object.keys(q), ["ok", "revision", "objects", "total", "next_cursor"]);
    assert.equal(q.total, 4);
    assert.equal(q.next_cursor, "a:2");
    assert.deepEqual(Object.keys(q.objects[0]), [
      "id", "rev", "asset", "name", "parent", "local", "world", "bounds", "visible", "locked",
      "solid", "body", "asset_available",
    ]);
    revision = q.revision;
    const g = await call(ia, "objects_get", { ids: [1, 99] });
    assert.deepEqual(g.missing, [99]);
    assert.deepEqual(g.objects[0].children, []);
    const a = await call(ia, "assets_list", {});
    assert.deepEqual(a.assets.map((x) => x.id), ["peca_0", "peca_1", "peca_2"]);
    assert.equal(a.assets[0].triangles, 12);
    const h = await call(ia, "history_list", {});
    assert.deepEqual(h, {
      ok: true, revision, transactions: [], checkpoints: [], oldest_revision: revision, history_bytes: 0,
    });
  });

  await step("um lote e um passo; um item que falha nao deixa nada", async () => {
    const b = await call(ia, "batch_apply", {
      ops: [
        { tool: "objects_create", args: { objects: [{ asset: "peca_0", x: 1, z: 1, ref: "base" }] } },
        { tool: "objects_create", args: { objects: [{ asset: "peca_1", x: 0, z: 0, y: 1, parent_ref: "base" }] } },
      ],
      label: "Torre",
    });
    assert.equal(b.revision, revision + 1);
    assert.deepEqual(Object.keys(b), ["ok", "revision", "results", "changed", "transaction", "label"]);
    assert.equal(b.label, "Torre");
    revision = b.revision;
    const h = await call(ia, "history_list", {});
    assert.equal(h.transactions.length, 1);
    assert.equal(h.transactions[0].id, b.transaction);
    assert.deepEqual(h.transactions[0].touched, ["objeto 5", "objeto 6"]);
    assert.deepEqual(h.undo, { author: "agent", client: "ia 1.0.0", label: "Torre", transaction: b.transaction });

    const bad = await call(ia, "batch_apply", {
      ops: [
        { tool: "objects_create", args: { objects: [{ asset: "peca_0", x: 2, z: 2 }] } },
        { tool: "objects_create", args: { objects: [{ asset: "nenhum", x: 2, z: 2 }] } },
      ],
    });
    assert.deepEqual(bad.error, {
      code: "not_found",
      message: "Item 1 (objects_create): O asset nenhum nao esta na biblioteca.",
      hint: "Veja assets_list; um arquivo externo precisa ser importado antes.",
      details: { field: "objects[0].asset", asset: "nenhum", item: 1, tool: "objects_create" },
    });
    assert.equal((await call(ia, "objects_query", {})).revision, revision);
    const same = await call(ia, "objects_update", { updates: [{ id: 5, x: 1 }], base_revision: revision });
    assert.deepEqual(same, { ok: true, revision, updated: [5], changed: false });
  });

  await step("request_id repete a resposta, por cliente, e roda de novo depois de falhar", async () => {
    const args = { updates: [{ id: 1, name: "um" }], base_revision: revision, request_id: "r1" };
    const first = await call(ia, "objects_update", args);
    revision = first.revision;
    const again = await call(ia, "objects_update", { ...args, wait_ms: 1000 });
    assert.equal(again.replayed, true);
    assert.equal(again.transaction, first.transaction);
    assert.equal(again.revision, revision);
    const other = await call(ia, "objects_update", { ...args, updates: [{ id: 1, name: "dois" }] });
    assert.equal(other.error.message, "Este request_id ja foi usado com outros argumentos.");
    const theirs = await call(outra, "objects_update", { ...args, base_revision: revision, updates: [{ id: 2, name: "x" }] });
    assert.equal(theirs.replayed, undefined);
    revision = theirs.revision;
    const failing = { updates: [{ id: 3, name: "tres" }], base_revision: revision + 5, request_id: "r2" };
    assert.equal(code(await call(ia, "objects_update", failing)), "invalid_argument");
    const rerun = await call(ia, "objects_update", { ...failing, base_revision: revision });
    assert.equal(rerun.changed, true);
    revision = rerun.revision;
  });

  await step("base_revision adiante, velha e em conflito", async () => {
    const ahead = await call(ia, "objects_update", { updates: [{ id: 4, x: 2 }], base_revision: revision + 1 });
    assert.equal(ahead.error.message, `base_revision ${revision + 1} e maior que a revisao atual (${revision}).`);
    const base = revision;
    await person("person move 4 3 3");
    const withPerson = await call(ia, "objects_update", { updates: [{ id: 4, x: 5 }], base_revision: base });
    assert.equal(code(withPerson), "conflict");
    assert.deepEqual(withPerson.error.details.conflicts[0].by, { author: "user" });
    assert.equal(withPerson.error.details.conflicts[0].element, "objeto 4");
    const now = (await call(ia, "objects_query", { limit: 1 })).revision;
    const moved = await call(outra, "objects_update", { updates: [{ id: 4, x: 6 }], base_revision: now });
    const withClient = await call(ia, "objects_update", { updates: [{ id: 4, x: 7 }], base_revision: now });
    assert.equal(code(withClient), "conflict");
    assert.equal(withClient.error.details.conflicts[0].by.client, "outra 1.0.0");
    assert.equal(withClient.error.details.current, moved.revision);
    await person("person jump 4 0 0");
    const after = (await call(ia, "objects_query", { limit: 1 })).revision;
    const stale = await call(ia, "objects_update", { updates: [{ id: 4, x: 8 }], base_revision: after - 1 });
    assert.equal(code(stale), "stale_revision");
    assert.deepEqual(stale.error.details, { oldest: after, current: after });
    revision = after;
  });

  await step("um rascunho invalido nao muda nada", async () => {
    const r = await call(ia, "objects_create", { objects: [{ asset: "peca_0", x: 500, z: 0 }] });
    assert.equal(code(r), "invalid_argument");
    assert.ok(r.error.message.startsWith("A alteracao deixaria o mapa invalido: "));
    assert.ok(r.error.message.endsWith(". Nada foi aplicado."));
    assert.equal((await call(ia, "objects_query", {})).revision, revision);
  });

  await step("desfazer e refazer so o proprio; reverter em cadeia; ponto e volta", async () => {
    const made = await call(ia, "objects_create", { objects: [{ asset: "peca_2", x: -3, z: 3 }] });
    const id = made.created[0].id;
    assert.equal(code(await call(outra, "history_undo", {})), "conflict");
    const undo = await call(ia, "history_undo", {});
    assert.equal(undo.undone.transaction, made.transaction);
    const h = await call(ia, "history_list", { limit: 1 });
    assert.equal(h.transactions[0].kind, "undo");
    assert.equal(h.transactions[0].client, "ia 1.0.0");
    assert.equal(h.transactions[0].id, undo.transaction);
    assert.equal(code(await call(outra, "history_redo", {})), "conflict");
    await call(ia, "history_redo", {});
    // The person undoes the client's step: redoing it stays the client's.
    await person("person undo");
    const notMine = await call(outra, "history_redo", {});
    assert.equal(notMine.error.message, "O passo a refazer nao e seu (agent: Criar 1 objeto).");
    assert.equal((await call(ia, "history_redo", {})).redone.client, "ia 1.0.0");

    const cp = await call(ia, "history_checkpoint", { name: "antes" });
    assert.equal(cp.checkpoint.name, "antes");
    // The objects as they stand, without the revisions that every step moves.
    const scene = async () => {
      const { objects } = await call(ia, "objects_query", { limit: 200 });
      return objects.map(({ revision: _, ...rest }) => rest);
    };
    const atMark = await scene();
    const second = await call(ia, "objects_create", { objects: [{ asset: "peca_0", x: 4, z: -4 }] });
    const q = await call(ia, "objects_query", { limit: 1 });
    const move = await call(outra, "objects_update", {
      updates: [{ id: second.created[0].id, x: 5 }], base_revision: q.revision,
    });
    const blocked = await call(ia, "history_revert", { transaction: second.transaction });
    assert.equal(code(blocked), "conflict");
    assert.deepEqual(blocked.error.details.elements, [`objeto ${second.created[0].id}`]);
    await call(outra, "history_revert", { transaction: move.transaction });
    const reverted = await call(ia, "history_revert", { transaction: second.transaction });
    assert.deepEqual(reverted.reverted, { transaction: second.transaction, label: "Criar 1 objeto" });
    const twice = await call(ia, "history_revert", { transaction: second.transaction });
    assert.equal(twice.error.message, `A transacao ${second.transaction} ja foi revertida pela ${reverted.transaction}.`);
    await call(ia, "history_revert", { transaction: reverted.transaction });
    const restored = await call(ia, "history_restore", { name: "antes" });
    assert.equal(restored.changed, true);
    assert.ok(restored.reverted.length >= 1);
    const list = await call(ia, "objects_get", { ids: [id, second.created[0].id] });
    assert.deepEqual(list.missing, [second.created[0].id]);
    assert.deepEqual(await scene(), atMark);
    // Back to the same point again: the first restore left nothing to take back.
    const again = await call(ia, "history_restore", { name: "antes" });
    assert.deepEqual(again.reverted, []);
    assert.equal(again.changed, false);
    assert.equal(again.revision, restored.revision);
    assert.deepEqual(await scene(), atMark);
    const nothing = await call(outra, "history_restore", { name: "antes" });
    assert.equal(code(nothing), "conflict");
    revision = (await call(ia, "objects_query", { limit: 1 })).revision;
  });

  await step("com a IA parada so as leituras passam", async () => {
    await person("ai off");
    const r = await call(ia, "objects_update", { updates: [{ id: 1, x: 0 }], base_revision: revision });
    assert.deepEqual(r.error.details, { reason: "ai_stopped" });
    assert.equal(r.error.message, "A pessoa parou a IA neste editor.");
    assert.equal((await call(ia, "objects_get", { ids: [1] })).ok, true);
    await person("ai on");
  });

  await step("um gesto segura o pedido ate wait_ms e depois o solta", async () => {
    await person("gesture on");
    const started = Date.now();
    const busy = await call(ia, "objects_update", { updates: [{ id: 1, x: 0.5 }], base_revision: revision, wait_ms: 300 });
    assert.equal(code(busy), "editor_busy");
    assert.deepEqual(busy.error.details, { reason: "gesture_open" });
    assert.ok(Date.now() - started >= 300);
    const held = call(ia, "objects_update", { updates: [{ id: 1, x: 0.5 }], base_revision: revision, wait_ms: 20000 });
    await sleep(200);
    await person("gesture off");
    const done = await held;
    assert.equal(done.changed, true);
    assert.equal(done.revision, revision + 1);
  });

  await step("dois editores publicam dois registros com pipes e tokens seus; o que fecha tira o seu", async () => {
    const records = () => fs.readdirSync(path.join(home, "editors")).filter((f) => f.endsWith(".json"))
      .map((f) => [f, JSON.parse(fs.readFileSync(path.join(home, "editors", f), "utf8"))]);
    const first = records();
    assert.equal(first.length, 1);
    const second = spawn(path.resolve(hostArg), ["--objects", "1", "--packages", "1"], {
      env, stdio: ["pipe", "pipe", "inherit"],
    });
    let said = "";
    second.stdout.on("data", (d) => (said += d));
    const id = (await until("o segundo host ficar pronto", () => /pronto (\S+) \d+\n/.exec(said)))[1];
    const both = records();
    assert.equal(both.length, 2);
    const [a, b] = both.map(([, r]) => r);
    assert.deepEqual(both.map(([f, r]) => f), both.map(([, r]) => `${r.pid}.json`));
    assert.notEqual(a.pipe, b.pipe);
    assert.notEqual(a.token, b.token);
    assert.ok(both.every(([, r]) => r.pipe === `quorin-editor-${r.editor_id}` && /^[0-9a-f]{32}$/.test(r.token)));
    assert.ok(both.every(([, r]) => r.bridge === "quorin-bridge/1" && r.world_id === "map:mundo.scene"));
    const listed = await call(ia, "editor_list", {});
    assert.equal(listed.editors.length, 2);
    assert.equal(code(await call(ia, "world_info", {})), "ambiguous_editor");
    assert.equal((await call(ia, "world_info", { editor_id: id })).ok, true);
    second.stdin.end();
    await new Promise((r) => (second.exitCode !== null ? r() : second.once("exit", r)));
    assert.deepEqual(records().map(([f]) => f), first.map(([f]) => f));
  });
} catch (e) {
  failed = true;
  console.error(e);
} finally {
  await ia.close();
  await outra.close();
  host.stdin.end();
  await new Promise((r) => (host.exitCode !== null ? r() : host.once("exit", r)));
  fs.rmSync(scratch, { recursive: true, force: true });
}
if (failed) process.exit(1);
console.log("1 passed, 0 failed");
