// End-to-end run of the authoring jobs, the world reads and the file
// operations: the official MCP client SDK drives quorin_mcp, which forwards
// every call to the authoring test host (a real World on a project folder,
// its map a 1025 x 1025 painted terrain, so a generation takes long enough to
// be caught while it runs). The person's gesture holds a finished job before
// its merge, which is how the cases below meet it in "applying".
//
//   node authoring_jobs_e2e.mjs <quorin_mcp> <quorin_authoring_test_host>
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
  console.error("uso: node authoring_jobs_e2e.mjs <quorin_mcp> <quorin_authoring_test_host>");
  process.exit(2);
}
const here = path.dirname(fileURLToPath(import.meta.url));
const base = process.env.QUORIN_TEST_TMP || path.join(here, "..", "..", "..", "build", "test-tmp");
fs.mkdirSync(base, { recursive: true });
const scratch = fs.mkdtempSync(path.join(base, "jobs-"));
const home = path.join(scratch, "h");
fs.mkdirSync(home, { mode: 0o700 });
const env = { ...process.env, QUORIN_MCP_HOME: home, QUORIN_TEST_TMP: scratch };

const host = spawn(path.resolve(hostArg), ["--objects", "4", "--packages", "3", "--samples", "1025"], {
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

const ia = new Client({ name: "ia", version: "1.0.0" });
await ia.connect(
  new StdioClientTransport({ command: path.resolve(mcpArg), args: [], env, stderr: "ignore" }),
);
// The answer's structured body; the text item always repeats it.
async function call(name, args = {}) {
  const r = await ia.callTool({ name, arguments: args });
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
  let revision = (await call("world_info", {})).revision;

  // Generators run as jobs: answered within wait_ms or late with their state.
  const jobKeys = ["job_id", "operation", "state", "progress", "phase", "seconds"];
  async function jobState(id, want) {
    for (let i = 0; i < 6000; i++) {
      const g = await call("jobs_get", { job_id: id });
      if (g.job.state === want) return g.job;
      await sleep(10);
    }
    throw new Error(`job ${id} nao chegou a ${want}`);
  }
  // Starts a job answered at once (wait_ms 0) and holds its merge with the
  // person's gesture, so it waits in "applying".
  async function heldJob(args) {
    const r = await call("terrain_generate", { ...args, wait_ms: 0 });
    assert.equal(r.ok, true);
    await person("gesture on");
    await jobState(r.job_id, "applying");
    return r.job_id;
  }

  await step("terrain_generate termina dentro de wait_ms e responde com job", async () => {
    const r = await call("terrain_generate", { seed: 5, amplitude: 3, mode: "replace", base_revision: revision, wait_ms: 30000 });
    assert.deepEqual(Object.keys(r), ["ok", "revision", "generator", "samples", "changed", "transaction", "label", "job"]);
    assert.equal(r.generator, "fbm-1");
    assert.equal(r.samples, 1025 * 1025);
    assert.equal(r.changed, true);
    assert.deepEqual(Object.keys(r.job), [...jobKeys, "result"]);
    assert.equal(r.job.state, "done");
    assert.equal(r.job.progress, 1);
    assert.equal(r.job.result.samples, r.samples);
    assert.equal(r.revision, revision + 1);
    revision = r.revision;
  });

  await step("um job alem de wait_ms responde com o estado e a dica; jobs_get segue", async () => {
    const r = await call("terrain_generate", { seed: 6, octaves: 8, base_revision: revision, wait_ms: 0 });
    assert.equal(r.ok, true);
    assert.ok(["queued", "running", "applying"].includes(r.state), r.state);
    assert.equal(r.hint, "O job continua; consulte jobs_get com o job_id.");
    assert.equal(r.operation, "terrain.generate");
    assert.ok(!("result" in r) && !("error" in r));
    const done = await jobState(r.job_id, "done");
    assert.equal(done.result.generator, "fbm-1");
    assert.equal(done.result.changed, true);
    const list = await call("jobs_list", {});
    assert.equal(list.jobs[0].job_id, r.job_id);
    assert.equal(list.active, 0);
    revision = (await call("world_info", {})).revision;
  });

  await step("jobs_cancel na fila, rodando e aplicando; o documento nao muda", async () => {
    const r = await call("terrain_generate", { seed: 7, octaves: 8, base_revision: revision, wait_ms: 0 });
    const c = await call("jobs_cancel", { job_id: r.job_id });
    if (c.job.state === "cancelled") {
      assert.equal(c.cancelled, true);
      assert.equal(c.job.error, null);
    } else {
      assert.equal(c.cancelled, false, "so um job que ja acabou recusa o cancelamento");
    }
    const held = await heldJob({ seed: 8, base_revision: revision });
    const cancelled = await call("jobs_cancel", { job_id: held });
    assert.deepEqual([cancelled.cancelled, cancelled.job.state], [true, "cancelled"]);
    await person("gesture off");
    const after = await jobState(held, "cancelled");
    assert.deepEqual(after.error, { code: "cancelled", message: "O job foi cancelado antes de aplicar; nada mudou." });
    const again = await call("jobs_cancel", { job_id: held });
    assert.equal(again.cancelled, false);
    assert.deepEqual(await call("jobs_cancel", { job_id: 999 }),
      { ok: false, error: { code: "not_found", message: "Nenhum job com id 999." } });
    revision = (await call("world_info", {})).revision;
  });

  await step("a pessoa muda as mesmas amostras durante o job: conflict com elements", async () => {
    const held = await heldJob({ seed: 9, base_revision: revision });
    await person("person relief 1");
    await person("gesture off");
    const failedJob = await jobState(held, "failed");
    assert.equal(failedJob.error.code, "conflict");
    assert.equal(failedJob.error.details.elements.length, 1);
    assert.equal(failedJob.error.details.conflicts.length, 1);
    revision = (await call("world_info", {})).revision;
  });

  await step("a pessoa muda outros elementos durante o job: ficam os dois", async () => {
    const held = await heldJob({ seed: 10, base_revision: revision });
    await person("person move 1 3 4");
    await person("gesture off");
    const done = await jobState(held, "done");
    assert.equal(done.result.changed, true);
    const o = (await call("objects_get", { ids: [1] })).objects[0];
    assert.deepEqual([o.local.x, o.local.z], [3, 4]);
    revision = (await call("world_info", {})).revision;
  });

  await step("a IA parada antes da fusao cancela o job", async () => {
    const held = await heldJob({ seed: 11, base_revision: revision });
    await person("ai off");
    await person("gesture off");
    const stopped = await jobState(held, "cancelled");
    assert.equal(stopped.error.message, "A pessoa parou a IA antes de o job ser aplicado; nada mudou.");
    await person("ai on");
    assert.equal((await call("world_info", {})).revision, revision);
  });

  await step("parar a IA no editor recusa o pedido que esperava o job e cancela o job", async () => {
    // The job starts, then the person's gesture holds its merge.
    const before = (await call("jobs_list", {})).jobs[0].job_id;
    const pending = call("terrain_generate", { seed: 12, octaves: 8, base_revision: revision, wait_ms: 30000 });
    const newJob = async (state) => {
      for (let i = 0; i < 6000; i++) {
        const job = (await call("jobs_list", {})).jobs.find((j) => j.job_id > before && (!state || j.state === state));
        if (job) return job;
        await sleep(10);
      }
      throw new Error(`o job novo nao chegou a ${state}`);
    };
    await newJob();
    await person("gesture on");
    const job = await newJob("applying");
    await person("stop");
    assert.deepEqual(await pending, { ok: false,
      error: { code: "cancelled", message: "A pessoa parou a IA; o job foi cancelado antes de aplicar." } });
    assert.equal((await jobState(job.job_id, "cancelled")).state, "cancelled");
    await person("gesture off");
    const refused = await call("objects_create", { objects: [{ asset: "peca_0", x: 1, z: 1 }] });
    assert.deepEqual([code(refused), refused.error.details.reason], ["editor_busy", "ai_stopped"]);
    await person("ai on");
    assert.equal((await call("world_info", {})).revision, revision);
  });

  await step("um quinto job e recusado; um request_id repetido e o mesmo job", async () => {
    await person("gesture on");
    const calls = [];
    for (let i = 0; i < 5; i++) {
      calls.push(call("terrain_generate", { seed: 20 + i, octaves: 8, base_revision: revision, wait_ms: 20000 }));
    }
    await sleep(300);
    await person("gesture off");
    const answers = await Promise.all(calls);
    const refused = answers.filter((a) => code(a) === "limit_exceeded");
    assert.equal(refused.length, 1);
    assert.equal(refused[0].error.message, "Ja ha 4 jobs em andamento.");
    revision = (await call("world_info", {})).revision;
    const first = await call("terrain_generate", { seed: 30, base_revision: revision, request_id: "gerar-1", wait_ms: 20000 });
    const before = (await call("jobs_list", {})).jobs.length;
    const second = await call("terrain_generate", { seed: 30, base_revision: revision, request_id: "gerar-1", wait_ms: 20000 });
    assert.equal(second.job.job_id, first.job.job_id);
    assert.equal((await call("jobs_list", {})).jobs.length, before);
    revision = (await call("world_info", {})).revision;
  });

  await step("leituras do mundo: contrato, o que esta aberto, resumo, amostras e agua", async () => {
    const caps = await call("world_capabilities", {});
    assert.equal(caps.versions.bridge, "quorin-bridge/1");
    assert.equal(caps.limits.scale_min, 0.10000000149011612);
    assert.equal(caps.families.filter((f) => f === "world").length, 1);
    const info = await call("world_info", {});
    assert.deepEqual(Object.keys(info), ["ok", "revision", "world_id", "kind", "name", "project", "file",
      "terrain", "counts", "dirty", "gesture_open", "ai_allowed"]);
    assert.equal(info.world_id, "map:mundo.scene");
    assert.equal(info.kind, "monolithic");
    assert.equal(info.terrain.filled, true);
    assert.equal(info.counts.objects, 4);
    const summary = await call("world_summary", { tile: 16 });
    assert.equal(summary.objects, 4);
    assert.deepEqual([summary.density.tile, summary.density.columns, summary.density.rows], [32, 16, 16]);
    assert.deepEqual(summary.objects_by_asset, [
      { asset: "peca_0", count: 2 }, { asset: "peca_1", count: 1 }, { asset: "peca_2", count: 1 }]);
    assert.deepEqual(summary.missing_assets, []);
    const sample = await call("terrain_sample", { bounds: { min_x: 0, min_z: 0, max_x: 10, max_z: 10 }, step: 3, fields: ["height", "material"] });
    assert.deepEqual([sample.columns, sample.rows, sample.height.length], [4, 4, 16]);
    assert.equal(sample.layers.length, sample.material[0].length);
    const many = await call("terrain_sample", { bounds: { min_x: 0, min_z: 0, max_x: 40, max_z: 40 }, step: 0.25 });
    assert.deepEqual(many.error.details, { samples: 25921, max: 16384 });
    const water = await call("water_list", {});
    assert.deepEqual(water, { ok: true, revision: info.revision, bodies: [], waterfalls: [], limits: { water_bodies: 16, waterfalls: 16 } });
  });

  await step("inspect_capture com imagem, e a recusa sem GPU", async () => {
    const none = await call("inspect_capture", {});
    assert.deepEqual(none.error, { code: "unsupported", message: "Este editor nao desenha (sem GPU): inspect_capture nao esta disponivel aqui." });
    await person("capture on");
    const shot = await call("inspect_capture", { width: 320, height: 200, shading: "normals" });
    assert.equal(shot.shading, "normals");
    assert.deepEqual([shot.width, shot.height, shot.complete], [320, 200, true]);
    assert.deepEqual(Object.keys(shot.images[0]), ["mime", "file", "revision", "complete"]);
    const raw = await ia.callTool({ name: "inspect_capture", arguments: { width: 64, height: 64 } });
    assert.deepEqual(raw.content[1], { type: "image", data: "iVBORw0KGgo=", mimeType: "image/png" });
    const bare = await call("inspect_capture", { include_image: false });
    assert.ok(!("images" in bare));
    await person("capture off");
  });

  await step("world_save e a falha do host; world_open com recusas, not_found, alteracoes e save_first", async () => {
    const saved = await call("world_save", {});
    assert.equal(saved.saved, true);
    assert.ok(saved.file.endsWith("mundo.scene"));
    await person("save fail");
    const failedSave = await call("world_save", {});
    assert.equal(failedSave.error.code, "io_failed");
    assert.equal(failedSave.error.message, "O mapa nao foi salvo: o editor recusou o salvamento");
    assert.ok(failedSave.error.details.file.endsWith("mundo.scene"));
    await person("save ok");
    for (const p of ["../fora.scene", "/tmp/x.scene", "vale.txt"]) {
      const r = await call("world_open", { path: p });
      assert.equal(r.error.code, "invalid_argument", p);
      assert.equal(r.error.hint, 'Exemplo: "vale.scene" ou "campos.qrnworld".');
    }
    const missing = await call("world_open", { path: "nada.scene" });
    assert.equal(missing.error.code, "not_found");
    assert.deepEqual(missing.error.details.maps, ["mundo.scene"]);
    await call("objects_update", { updates: [{ id: 2, x: 1 }], base_revision: (await call("world_info", {})).revision });
    const dirty = await call("world_open", { path: "mundo.scene" });
    assert.equal(dirty.error.code, "unsaved_changes");
    // A generation of the whole 1025 x 1025 relief is still running when the
    // open comes: the open cancels it before asking the host.
    const running = await call("terrain_generate", { seed: 40, octaves: 8, base_revision: (await call("world_info", {})).revision, wait_ms: 0 });
    const opened = await call("world_open", { path: "mundo.scene", save_first: true });
    assert.equal(opened.opened, true, JSON.stringify(opened));
    assert.equal(opened.saved_before, true);
    assert.equal(opened.world_id, "map:mundo.scene");
    const job = (await call("jobs_get", { job_id: running.job_id })).job;
    assert.equal(job.state, "cancelled");
    assert.equal(job.error.code, "cancelled");
    assert.deepEqual((await call("history_list", {})).transactions, []);
  });
} catch (e) {
  failed = true;
  console.error(e);
} finally {
  await ia.close();
  host.stdin.end();
  await new Promise((r) => (host.exitCode !== null ? r() : host.once("exit", r)));
  fs.rmSync(scratch, { recursive: true, force: true });
}
if (failed) process.exit(1);
console.log("1 passed, 0 failed");
