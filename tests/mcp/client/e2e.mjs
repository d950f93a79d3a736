// End-to-end run of quorin_mcp with the official MCP client SDK and the
// inspector's command-line mode, against the stand-in world editor.
//
//   node e2e.mjs <quorin_mcp> <quorin_stand_in_editor>
//
// Every step asserts; the first failure ends the run with exit code 1.

import assert from "node:assert/strict";
import { spawn, execFile } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import {
  SUPPORTED_PROTOCOL_VERSIONS,
  InitializeResultSchema,
} from "@modelcontextprotocol/sdk/types.js";
import { AjvJsonSchemaValidator } from "@modelcontextprotocol/sdk/validation/ajv";

const [mcpArg, standInArg] = process.argv.slice(2);
if (!mcpArg || !standInArg) {
  console.error("uso: node e2e.mjs <quorin_mcp> <quorin_stand_in_editor>");
  process.exit(2);
}
const mcpProgram = path.resolve(mcpArg);
const standInProgram = path.resolve(standInArg);
const here = path.dirname(fileURLToPath(import.meta.url));
const OLDER = ["2025-11-25", "2025-06-18", "2025-03-26"];

// A private scratch area for the MCP home. The sockets stay in the user's own
// private runtime folder: socket addresses are too short for the build tree.
const base = process.env.QUORIN_TEST_TMP || path.join(here, "..", "..", "..", "build", "test-tmp");
const scratch = fs.mkdtempSync(path.join(base, "e2e-"));
const home = path.join(scratch, "h");
fs.mkdirSync(home, { mode: 0o700 });
const env = { ...process.env, QUORIN_MCP_HOME: home };

const editors = [];
function startEditor(args, trace) {
  return new Promise((resolve, reject) => {
    const child = spawn(standInProgram, [...args, "--trace", trace], {
      env,
      stdio: ["pipe", "pipe", "inherit"],
    });
    editors.push(child);
    let out = "";
    child.stdout.on("data", (d) => {
      out += d;
      const m = /pronto (\S+)\n/.exec(out);
      if (m) resolve({ child, id: m[1], trace });
    });
    child.on("exit", (code) => reject(new Error(`o editor substituto saiu com ${code}`)));
  });
}
// The record file of a stand-in editor, found by its id: the file is named
// after the editor's own process id, which is not the id node sees when the
// editor runs under Wine.
function recordFile(editor) {
  const dir = path.join(home, "editors");
  for (const name of fs.readdirSync(dir).filter((n) => n.endsWith(".json"))) {
    const file = path.join(dir, name);
    if (JSON.parse(fs.readFileSync(file, "utf8")).editor_id === editor.id) return file;
  }
  throw new Error(`registro de ${editor.id} ausente`);
}
async function stopEditor(editor) {
  const gone = new Promise((r) => editor.child.once("exit", r));
  editor.child.stdin.end();
  await gone;
}

function transport(extraEnv = {}) {
  return new StdioClientTransport({
    command: mcpProgram,
    args: [],
    env: { ...env, ...extraEnv },
    stderr: "ignore",
  });
}
async function connect(extraEnv) {
  const client = new Client({ name: "quorin-e2e", version: "1.0.0" });
  await client.connect(transport(extraEnv));
  return client;
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
async function until(what, check, ms = 5000) {
  for (let waited = 0; waited < ms; waited += 20) {
    const v = check();
    if (v) return v;
    await sleep(20);
  }
  throw new Error(`esperou demais: ${what}`);
}
const traceLines = (file) =>
  fs.existsSync(file) ? fs.readFileSync(file, "utf8").split("\n").filter(Boolean).map((l) => JSON.parse(l)) : [];

async function step(name, body) {
  process.stdout.write(`- ${name} ... `);
  await body();
  process.stdout.write("ok\n");
}

try {
  await step("initialize com cada versao que o SDK fala", async () => {
    for (const version of SUPPORTED_PROTOCOL_VERSIONS) {
      const t = transport();
      const answers = [];
      t.onmessage = (m) => answers.push(m);
      await t.start();
      await t.send({
        jsonrpc: "2.0",
        id: 1,
        method: "initialize",
        params: { protocolVersion: version, capabilities: {}, clientInfo: { name: "e2e", version: "1" } },
      });
      await until("resposta do initialize", () => answers.length > 0);
      const result = InitializeResultSchema.parse(answers[0].result);
      const served = OLDER.includes(version) ? version : "2025-11-25";
      assert.equal(result.protocolVersion, served, `pedido ${version}`);
      assert.equal(result.serverInfo.name, "quorin-mcp");
      assert.ok(SUPPORTED_PROTOCOL_VERSIONS.includes(result.protocolVersion));
      await t.close();
    }
  });

  const client = await connect();
  await step("o cliente do SDK negocia e faz ping", async () => {
    assert.equal(client.getServerVersion().name, "quorin-mcp");
    await client.ping();
  });

  await step("lista as 71 ferramentas com esquemas aceitos pelo SDK", async () => {
    const { tools } = await client.listTools();
    assert.equal(tools.length, 71);
    const ajv = new AjvJsonSchemaValidator();
    for (const tool of tools) {
      assert.equal(tool.inputSchema.type, "object", tool.name);
      ajv.getValidator(tool.inputSchema);
      if (tool.outputSchema) ajv.getValidator(tool.outputSchema);
    }
    assert.ok(tools.some((t) => t.name === "editor_list"));
  });

  await step("chamada sem editor aberto da no_editor", async () => {
    const r = await client.callTool({ name: "world_info", arguments: {} });
    assert.equal(r.isError, true);
    assert.deepEqual(r.structuredContent, {
      ok: false,
      error: {
        code: "no_editor",
        message: "Nenhum editor de mundo da QUORIN aberto com a ponte de IA.",
        hint: "Abra o editor (quorin_studio) no projeto e confira Executar > Permitir IA.",
      },
    });
    assert.deepEqual(JSON.parse(r.content[0].text), r.structuredContent);
  });

  await step("argumentos invalidos dao o caminho e o motivo do verificador", async () => {
    const r = await client.callTool({ name: "objects_get", arguments: { ids: "x" } });
    assert.equal(r.isError, true);
    const e = r.structuredContent.error;
    assert.equal(e.code, "invalid_argument");
    assert.ok(e.details.field.startsWith("ids"), e.details.field);
    assert.ok(e.details.reason.length > 0);
    assert.equal(e.message, `Argumento invalido em ${e.details.field}: ${e.details.reason}`);
    assert.equal(e.hint, "Confira o inputSchema de objects_get.");
  });

  const answering = await startEditor([], path.join(scratch, "a.trace"));
  await step("chamada encaminhada ao editor substituto volta com o resultado", async () => {
    const list = await client.callTool({ name: "editor_list", arguments: {} });
    assert.equal(list.isError, false);
    assert.deepEqual(list.structuredContent.editors.map((e) => e.editor_id), [answering.id]);
    assert.ok(!JSON.stringify(list).includes("token"));

    const r = await client.callTool({ name: "world_info", arguments: {} });
    assert.equal(r.isError, false);
    assert.deepEqual(r.structuredContent, {
      ok: true,
      revision: 7,
      op: "world.info",
      args: {},
      client: "quorin-e2e 1.0.0",
      deadline_ms: 120000,
    });
    const again = await client.callTool({ name: "world_summary", arguments: { editor_id: answering.id } });
    assert.equal(again.structuredContent.op, "world.summary");
    assert.deepEqual(again.structuredContent.args, {}, "editor_id is not forwarded");

    const capture = await client.callTool({ name: "inspect_capture", arguments: {} });
    assert.equal(capture.isError, false);
    assert.equal(capture.content.length, 2);
    assert.equal(capture.content[1].type, "image");
    assert.equal(capture.content[1].mimeType, "image/png");
    assert.ok(capture.content[1].data.startsWith("iVBOR"));
    assert.deepEqual(capture.structuredContent.images, [{ mime: "image/png", width: 1 }]);
    assert.ok(!capture.content[0].text.includes("iVBOR"), "the text item never holds image data");

    const record = JSON.parse(fs.readFileSync(recordFile(answering), "utf8"));
    // Under Wine the file's rights are an access list that the Linux mode
    // bits only approximate.
    if (!process.env.QUORIN_E2E_WINE) assert.equal((fs.statSync(recordFile(answering)).mode & 0o777), 0o600);
    const lines = traceLines(answering.trace);
    assert.deepEqual(lines[0], { id: 0, op: "hello", token: record.token, bridge: "quorin-bridge/1" });
    assert.equal(lines[1].op, "world.info");
    assert.equal(lines[2].op, "world.summary", "the second call reuses the connection: no new hello");
    assert.equal(lines.filter((l) => l.op === "hello").length, 1);
  });

  const second = await startEditor([], path.join(scratch, "b.trace"));
  await step("dois editores: sem editor_id e ambiguo", async () => {
    const r = await client.callTool({ name: "world_info", arguments: {} });
    assert.equal(r.structuredContent.error.code, "ambiguous_editor");
    assert.equal(r.structuredContent.error.message, "Ha 2 editores abertos.");
    const chosen = await client.callTool({ name: "world_info", arguments: { editor_id: second.id } });
    assert.equal(chosen.isError, false);
  });
  await stopEditor(second);
  await stopEditor(answering);

  const silent = await startEditor(["--mode", "silent"], path.join(scratch, "s.trace"));
  await step("editor que nunca responde: prazo", async () => {
    const quick = await connect({ QUORIN_MCP_PRAZO_MS: "800" });
    const started = Date.now();
    const r = await quick.callTool({ name: "world_info", arguments: {} });
    assert.ok(Date.now() - started >= 700);
    assert.equal(r.isError, true);
    assert.equal(r.structuredContent.error.code, "timeout");
    assert.equal(r.structuredContent.error.message, "O editor nao respondeu a world_info a tempo.");
    await quick.close();
  });

  await step("cancelamento chega ao editor e a chamada nao e respondida", async () => {
    const before = traceLines(silent.trace).length;
    const abort = new AbortController();
    const call = client.callTool({ name: "world_summary", arguments: {} }, undefined, { signal: abort.signal });
    await until("pedido no editor", () => traceLines(silent.trace).some((l) => l.op === "world.summary"));
    const request = traceLines(silent.trace).find((l) => l.op === "world.summary");
    abort.abort("o cliente desistiu");
    await assert.rejects(call);
    const cancel = await until("linha de cancelamento", () =>
      traceLines(silent.trace).slice(before).find((l) => l.op === "cancel"));
    assert.equal(cancel.target, request.id);
    assert.equal(typeof cancel.token, "string");
    await client.ping();
    const logs = fs.readdirSync(path.join(home, "logs"));
    assert.ok(logs.some((f) => fs.readFileSync(path.join(home, "logs", f), "utf8")
      .includes("cancelado pelo cliente: world_summary")));
  });
  await stopEditor(silent);

  await step("o editor fecha com uma chamada pendente: editor_disconnected", async () => {
    const slow = await startEditor(["--mode", "slow", "--delay-ms", "60000"], path.join(scratch, "d.trace"));
    const call = client.callTool({ name: "world_info", arguments: {} });
    await until("pedido no editor", () => traceLines(slow.trace).some((l) => l.op === "world.info"));
    await stopEditor(slow);
    const r = await call;
    assert.equal(r.structuredContent.error.code, "editor_disconnected");
  });
  await step("editor que recusa o token: a chamada termina com editor_disconnected", async () => {
    const strict = await startEditor([], path.join(scratch, "t.trace"));
    const file = recordFile(strict);
    const record = JSON.parse(fs.readFileSync(file, "utf8"));
    fs.writeFileSync(file, JSON.stringify({ ...record, token: "0".repeat(32) }) + "\n", { mode: 0o600 });
    const r = await client.callTool({ name: "world_info", arguments: {} });
    assert.equal(r.isError, true);
    assert.equal(r.structuredContent.error.code, "editor_disconnected");
    assert.equal(r.structuredContent.error.message, `A conexao com o editor ${strict.id} caiu antes da resposta.`);
    const lines = traceLines(strict.trace);
    assert.equal(lines[0].op, "hello");
    await stopEditor(strict);
  });
  await client.close();

  await step("inspector em modo linha de comando lista as ferramentas", async () => {
    const cliDir = path.join(here, "node_modules", "@modelcontextprotocol", "inspector-cli", "build");
    const out = await new Promise((resolve, reject) => {
      // The inspector finds its own package.json relative to the working folder.
      execFile(process.execPath, [path.join(cliDir, "cli.js"), "--cli", mcpProgram, "--method", "tools/list"],
        { cwd: cliDir, env, maxBuffer: 64 * 1024 * 1024 },
        (err, stdout) => {
          if (!err) return resolve(stdout);
          // Under Wine the server's standard error is kept beside its wrapper.
          const kept = mcpProgram.replace(/_wine\.sh$/, "_wine.stderr");
          if (kept !== mcpProgram && fs.existsSync(kept)) {
            err.message += `\n--- ${kept} (fim):\n${fs.readFileSync(kept, "utf8").slice(-4000)}`;
          }
          reject(err);
        });
    });
    const listed = JSON.parse(out);
    assert.equal(listed.tools.length, 71);
  });

  console.log("e2e: tudo certo");
} catch (err) {
  console.error("\ne2e: FALHOU:", err);
  process.exitCode = 1;
} finally {
  for (const e of editors) if (e.exitCode === null) e.kill("SIGTERM");
  if (process.exitCode !== 1) fs.rmSync(scratch, { recursive: true, force: true });
}
