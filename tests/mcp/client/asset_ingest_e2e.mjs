// End-to-end run of the asset ingest: the official MCP client SDK drives
// quorin_mcp, which forwards every call to the authoring test host (a real
// World on a project folder with a compiled library). Outside models are
// inspected (a folder member linking out of the readable folders is left
// out), imported with select, replaced, followed with jobs_get, cancelled
// with jobs_cancel, asked again with the same request_id, restored to a kept
// version, reprocessed from their kept sources, and placed with objects_create.
// A placed group of them is then joined with assets_compose: the job publishes
// the composite and swaps the group for one object, history_undo brings the
// pieces back, and the compose's refusals, request_id replay, cancel and a
// group the person moves during the bake ("swap_error") are checked.
//
//   node asset_ingest_e2e.mjs <quorin_mcp> <quorin_authoring_test_host>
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
  console.error("uso: node asset_ingest_e2e.mjs <quorin_mcp> <quorin_authoring_test_host>");
  process.exit(2);
}
const here = path.dirname(fileURLToPath(import.meta.url));
const base = process.env.QUORIN_TEST_TMP || path.join(here, "..", "..", "..", "build", "test-tmp");
fs.mkdirSync(base, { recursive: true });
const scratch = fs.mkdtempSync(path.join(base, "ingestao-"));
const home = path.join(scratch, "h");
fs.mkdirSync(home, { mode: 0o700 });
const project = path.join(scratch, "projeto");
const env = { ...process.env, QUORIN_MCP_HOME: home, QUORIN_TEST_TMP: scratch };

// Sources: an OBJ with its material library and a texture in a sub-folder, a
// second OBJ, and (where links can be made) a member linking to a file
// outside every readable folder.
const png = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==",
  "base64",
);
const tetra = (side) =>
  `v 0 0 0\nv ${side} 0 0\nv 0 ${side} 0\nv 0 0 ${side}\nvt 0 0\nvt 1 0\nvt 0 1\n` +
  "f 1/1 3/3 2/2\nf 1/1 2/2 4/3\nf 1/1 4/2 3/3\nf 2/1 3/2 4/3\n";
const entrada = path.join(project, "entrada");
fs.mkdirSync(path.join(entrada, "tex"), { recursive: true });
fs.writeFileSync(path.join(entrada, "casa.obj"), "mtllib casa.mtl\nusemtl pele\n" + tetra(1));
fs.writeFileSync(path.join(entrada, "casa.mtl"), "newmtl pele\nKd 1 1 1\nmap_Kd tex/casa.png\n");
fs.writeFileSync(path.join(entrada, "tex", "casa.png"), png);
fs.writeFileSync(path.join(entrada, "mesa.obj"), tetra(2));
const outside = path.join(scratch, "fora");
fs.mkdirSync(outside);
fs.writeFileSync(path.join(outside, "fora.obj"), tetra(1));
// Under Wine a link made on the Linux side reads as the file it points to, so
// the Windows programs cannot tell it is one: the link is made only here.
let linked = !process.env.QUORIN_E2E_WINE;
if (linked) {
  try {
    fs.symlinkSync(path.join(outside, "fora.obj"), path.join(entrada, "fora.obj"));
  } catch {
    linked = false;
  }
}

const host = spawn(path.resolve(hostArg), ["--packages", "2", "--project", project], {
  env,
  stdio: ["pipe", "pipe", "inherit"],
});
let console_ = "";
host.stdout.on("data", (d) => (console_ += d));
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
async function until(what, check, ms = 120000) {
  for (let waited = 0; waited < ms; waited += 10) {
    const v = await check();
    if (v) return v;
    await sleep(10);
  }
  throw new Error(`esperou demais: ${what}`);
}
await until("o host ficar pronto", () => /pronto \S+ \d+\n/.test(console_));

const ia = new Client({ name: "ia", version: "1.0.0" });
await ia.connect(
  new StdioClientTransport({ command: path.resolve(mcpArg), args: [], env, stderr: "ignore" }),
);
async function call(name, args = {}) {
  const r = await ia.callTool({ name, arguments: args });
  assert.deepEqual(JSON.parse(r.content[0].text), r.structuredContent);
  assert.equal(r.isError, !r.structuredContent.ok);
  return r.structuredContent;
}
async function step(name, body) {
  process.stdout.write(`- ${name} ... `);
  await body();
  process.stdout.write("ok\n");
}
// Polls jobs_get until the job has ended; its job object.
async function ended(id) {
  return until(`o job ${id} terminar`, async () => {
    const got = await call("jobs_get", { job_id: id });
    assert.equal(got.ok, true, JSON.stringify(got));
    return ["done", "failed", "cancelled"].includes(got.job.state) ? got.job : null;
  });
}
const library = path.join(project, "assets", "biblioteca", "importados");
const composites = path.join(project, "assets", "biblioteca", "compostos");
async function person(line) {
  const mark = console_.length;
  host.stdin.write(line + "\n");
  const answer = await until(`resposta a ${line}`, () => {
    const m = /(ok|erro) [^\n]*\n/.exec(console_.slice(mark));
    return m && m[0];
  });
  assert.equal(answer.trim(), `ok ${line}`);
}
// A flat grid of n x n quads: a model heavy enough that its bake takes a while.
function grid(n) {
  let text = "";
  for (let z = 0; z <= n; ++z) for (let x = 0; x <= n; ++x) text += `v ${x / n} 0 ${z / n}\n`;
  for (let z = 0; z < n; ++z) {
    for (let x = 0; x < n; ++x) {
      const a = z * (n + 1) + x + 1;
      text += `f ${a} ${a + n + 1} ${a + 1}\nf ${a + 1} ${a + n + 1} ${a + n + 2}\n`;
    }
  }
  return text;
}
// Places a root named `name` at (x, 6) with `children` children of the same
// asset near it; their ids.
async function group(asset, name, children, x) {
  const objects = [{ asset, name, x, z: 6, ref: "raiz" }];
  for (let i = 0; i < children; ++i) objects.push({ asset, x: 1 + 0.5 * i, z: 1, parent_ref: "raiz" });
  const placed = await call("objects_create", { objects });
  assert.equal(placed.ok, true, JSON.stringify(placed));
  return placed.created.map((c) => c.id);
}
const revisionNow = async () => (await call("world_info", {})).revision;

let failed = false;
try {
  await step("assets_inspect lista os modelos e deixa de fora o que aponta para fora", async () => {
    const seen = await call("assets_inspect", { files: ["entrada"] });
    assert.equal(seen.ok, true, JSON.stringify(seen));
    assert.deepEqual(seen.models.map((m) => m.name), ["casa.obj", "mesa.obj"]);
    assert.equal(seen.models[0].importable, true);
    assert.equal(seen.models[0].triangles, 4);
    assert.deepEqual(seen.models[1].size, { x: 2, y: 2, z: 2 });
    assert.equal(
      seen.hint,
      "Varios modelos: assets_import com select escolhe quais compilar (um pacote por modelo).",
    );
    if (linked) {
      assert.equal(seen.ignored.length, 1);
      assert.match(seen.ignored[0], /^fora\.obj \(O caminho .* fica fora das pastas permitidas/);
    }
    const refused = await call("assets_inspect", { files: [path.join(outside, "fora.obj")] });
    assert.equal(refused.error.code, "invalid_argument");
    assert.match(refused.error.message, /fica fora das pastas permitidas/);
  });

  await step("assets_import com select compila, publica e registra", async () => {
    // The bridge answers a request that started a job when the job ends.
    const args = { files: ["entrada"], select: [{ source: "casa.obj", id: "casa" }], request_id: "r1" };
    const done = await call("assets_import", args);
    assert.equal(done.ok, true, JSON.stringify(done));
    assert.equal(done.job.state, "done", JSON.stringify(done));
    assert.equal(done.job.operation, "assets.import");
    const [made] = done.packages;
    assert.equal(made.id, "casa");
    assert.equal(made.source, "casa.obj");
    assert.equal(made.replaced, false);
    assert.equal(made.registered, true);
    assert.equal(made.report.triangles, 4);
    assert.ok(fs.existsSync(path.join(library, "casa", "fonte", "tex", "casa.png")));
    assert.ok(fs.existsSync(path.join(library, "casa", "fonte", "casa.mtl")));
    // The same request id names the same job, which is not run again.
    const again = await call("assets_import", args);
    assert.equal(again.ok, true, JSON.stringify(again));
    assert.equal(again.job.job_id, done.job.job_id);
    const listed = await call("jobs_get", { job_id: done.job.job_id });
    assert.equal(listed.job.state, "done");
    assert.equal(listed.job.result.packages[0].id, "casa");
  });

  await step("objects_create coloca o pacote importado", async () => {
    const placed = await call("objects_create", { objects: [{ asset: "casa", x: 1, z: 2 }] });
    assert.equal(placed.ok, true, JSON.stringify(placed));
    assert.equal(placed.created.length, 1);
  });

  await step("replace guarda o pacote atual como versao 1", async () => {
    fs.writeFileSync(path.join(entrada, "casa.obj"), "mtllib casa.mtl\nusemtl pele\n" + tetra(3));
    const done = await call("assets_import", {
      files: ["entrada/casa.obj"],
      select: [{ source: "casa.obj", id: "casa" }],
      replace: true,
    });
    assert.equal(done.ok, true, JSON.stringify(done));
    assert.equal(done.packages[0].replaced, true);
    assert.equal(done.packages[0].version_saved, 1);
    assert.ok(fs.existsSync(path.join(library, "casa", "versoes", "1", "asset.quorin")));
  });

  await step("jobs_cancel de uma importacao nao publica nada", async () => {
    // wait_ms 0: the answer comes at once with the job's state.
    const started = await call("assets_import", { files: ["entrada/mesa.obj"], wait_ms: 0 });
    assert.equal(started.ok, true, JSON.stringify(started));
    assert.equal(started.hint, "O job continua; consulte jobs_get com o job_id.");
    const cancel = await call("jobs_cancel", { job_id: started.job_id });
    assert.equal(cancel.ok, true, JSON.stringify(cancel));
    const job = await ended(started.job_id);
    if (cancel.cancelled) {
      assert.equal(job.state, "cancelled");
      assert.equal(fs.existsSync(path.join(library, "mesa")), false);
    } else {
      assert.equal(job.state, "done");  // it had ended before the cancel
    }
  });

  await step("assets_restore_version volta a versao 1 e guarda a atual", async () => {
    const missing = await call("assets_restore_version", { id: "casa", version: 9 });
    assert.deepEqual(missing.error, {
      code: "not_found",
      message: "O pacote casa nao tem a versao 9.",
      details: { versions: [1] },
    });
    const done = await call("assets_restore_version", { id: "casa", version: 1 });
    assert.equal(done.ok, true, JSON.stringify(done));
    assert.equal(done.job.state, "done", JSON.stringify(done));
    const { job, revision, ok, ...result } = done;
    assert.deepEqual(result, {
      id: "casa",
      restored: 1,
      version_saved: 2,
      registered: true,
      hint: "O pacote de antes da volta ficou na versao 2; as colocacoes mostram a versao restaurada.",
    });
    assert.equal(
      fs.readFileSync(path.join(library, "casa", "fonte", "casa.obj"), "utf8"),
      "mtllib casa.mtl\nusemtl pele\n" + tetra(1),
    );
  });

  await step("assets_reprocess recompila das fontes guardadas", async () => {
    const done = await call("assets_reprocess", { id: "casa", collision: "malha" });
    assert.equal(done.ok, true, JSON.stringify(done));
    assert.equal(done.job.operation, "assets.reprocess");
    assert.equal(done.packages[0].replaced, true);
    assert.equal(done.packages[0].version_saved, 3);
    const manifest = fs.readFileSync(path.join(library, "casa", "asset.quorin"), "utf8");
    assert.match(manifest, /colisao = malha/);
    const missing = await call("assets_reprocess", { id: "sumiu" });
    assert.equal(missing.error.code, "not_found");
  });

  await step("assets_compose junta o grupo num pacote e troca o grupo por um objeto", async () => {
    const ids = await group("casa", "Vila Nova", 2, -15);
    const args = { root: ids[0], base_revision: await revisionNow(), request_id: "c1" };
    const done = await call("assets_compose", args);
    assert.equal(done.ok, true, JSON.stringify(done));
    assert.equal(done.job.state, "done", JSON.stringify(done));
    assert.equal(done.job.operation, "assets.compose");
    assert.equal(done.package.id, "vila_nova");
    assert.equal(done.package.name, "Vila Nova");
    assert.equal(done.package.registered, true);
    assert.equal(done.package.report.parts, 3);
    assert.equal(done.package.report.triangles, 12);
    assert.equal(done.swapped, true);
    assert.equal(done.object, ids[0]);
    assert.deepEqual(done.removed, ids.slice(1));
    assert.equal(done.label, "Juntar 3 pecas em vila_nova");
    assert.match(fs.readFileSync(path.join(composites, "vila_nova", "asset.quorin"), "utf8"), /classe = composto/);
    const got = await call("objects_get", { ids });
    assert.equal(got.objects[0].asset, "vila_nova", JSON.stringify(got));
    // The same request id answers the same job, which does not run again.
    const again = await call("assets_compose", args);
    assert.equal(again.job.job_id, done.job.job_id);
    const followed = await call("jobs_get", { job_id: done.job.job_id });
    assert.equal(followed.job.result.swapped, true);

    // One undo brings the pieces back; the package stays in the library.
    const undo = await call("history_undo", {});
    assert.equal(undo.ok, true, JSON.stringify(undo));
    const back = await call("objects_get", { ids });
    assert.equal(back.objects.length, 3, JSON.stringify(back));
    assert.equal(back.objects[0].asset, "casa");
    assert.ok(fs.existsSync(path.join(composites, "vila_nova", "asset.quorin")));
    const listed = await call("assets_list", {});
    assert.ok(JSON.stringify(listed).includes('"vila_nova"'));
  });

  await step("assets_compose recusa revisao ausente, adiante e mudada por outro autor", async () => {
    const [root, child] = await group("casa", "Sobrado", 1, -5);
    const missing = await call("assets_compose", { root });
    assert.deepEqual(missing.error, {
      code: "invalid_argument",
      message: "base_revision e obrigatoria para trocar o grupo pelo composto (swap).",
      hint: "Leia com world_info ou objects_get e passe a revision que recebeu; com swap: false so o pacote e criado.",
      details: { field: "base_revision" },
    });
    const now = await revisionNow();
    const ahead = await call("assets_compose", { root, base_revision: now + 1 });
    assert.equal(ahead.error.message, `base_revision ${now + 1} e maior que a revisao atual (${now}).`);
    await person(`person move ${child} 2 2`);
    const conflict = await call("assets_compose", { root, base_revision: now });
    assert.equal(conflict.error.code, "conflict");
    assert.equal(conflict.error.message, `1 objeto(s) do grupo mudaram depois da revisao ${now} por outro autor; nada foi feito.`);
    assert.deepEqual(conflict.error.details.elements, [`objeto ${child}`]);
    const taken = await call("assets_compose", { root, swap: false, id: "casa" });
    assert.equal(taken.error.message, "Ja existe um pacote casa na biblioteca.");
    assert.equal(fs.existsSync(path.join(composites, "sobrado")), false);
  });

  fs.writeFileSync(path.join(entrada, "grade.obj"), grid(120));
  const heavy = await call("assets_import", { files: ["entrada/grade.obj"], select: [{ source: "grade.obj", id: "grade" }] });
  assert.equal(heavy.ok, true, JSON.stringify(heavy));

  await step("jobs_cancel durante o assado nao publica nem troca nada", async () => {
    const ids = await group("grade", "Campo", 5, 5);
    const started = await call("assets_compose", { root: ids[0], base_revision: await revisionNow(), wait_ms: 0 });
    assert.equal(started.ok, true, JSON.stringify(started));
    assert.equal(started.operation, "assets.compose", JSON.stringify(started));
    const cancel = await call("jobs_cancel", { job_id: started.job_id });
    assert.equal(cancel.ok, true, JSON.stringify(cancel));
    const job = await ended(started.job_id);
    if (cancel.cancelled) {
      assert.equal(job.state, "cancelled");
      assert.equal(fs.existsSync(path.join(composites, "campo")), false);
      assert.equal((await call("objects_get", { ids })).objects.length, 6);
    } else {
      assert.equal(job.state, "done");  // it had ended before the cancel
      process.stdout.write("(o job acabou antes do cancel) ");
    }
  });

  await step("o grupo mexido durante o assado fica como estava (swap_error)", async () => {
    const ids = await group("grade", "Pasto", 5, 15);
    const started = await call("assets_compose", { root: ids[0], base_revision: await revisionNow(), wait_ms: 0 });
    assert.equal(started.ok, true, JSON.stringify(started));
    await person(`person move ${ids[2]} 1 3`);
    const during = (await call("jobs_get", { job_id: started.job_id })).job.state;
    const job = await ended(started.job_id);
    assert.equal(job.state, "done", JSON.stringify(job));
    assert.equal(job.result.package.registered, true);
    if (during !== "done") {
      // The move landed before the finish: the package is in, the group stays.
      assert.equal(job.result.swapped, false);
      assert.match(job.result.swap_error, /mudou.*; o grupo ficou como estava$/);
      assert.equal((await call("objects_get", { ids })).objects.length, 6);
    } else {
      process.stdout.write("(o job acabou antes do movimento) ");
    }
    assert.ok(fs.existsSync(path.join(composites, job.result.package.id, "asset.quorin")));
  });
} catch (e) {
  failed = true;
  console.error(e);
}
await ia.close();
host.stdin.end();
await new Promise((r) => host.on("exit", r));
if (!failed) fs.rmSync(scratch, { recursive: true, force: true });
process.exit(failed ? 1 : 0);
