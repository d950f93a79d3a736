// End-to-end run of the AI edits of roads, regions, scatter rules, buildings
// and doors: the official MCP client SDK drives quorin_mcp, which forwards
// every call to the authoring test host (a real World on a project folder
// with three compiled packages, its map a 257 x 257 painted terrain of 512 m
// and one object, id 1). After each change, the undo (or the revert of a
// bake) gives back the map the reads showed before, to the byte of its text.
//
//   node authoring_features_e2e.mjs <quorin_mcp> <quorin_authoring_test_host>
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
  console.error("uso: node authoring_features_e2e.mjs <quorin_mcp> <quorin_authoring_test_host>");
  process.exit(2);
}
const here = path.dirname(fileURLToPath(import.meta.url));
const base = process.env.QUORIN_TEST_TMP || path.join(here, "..", "..", "..", "build", "test-tmp");
fs.mkdirSync(base, { recursive: true });
const scratch = fs.mkdtempSync(path.join(base, "feicoes-"));
const home = path.join(scratch, "h");
fs.mkdirSync(home, { mode: 0o700 });
const project = path.join(scratch, "projeto");
const env = { ...process.env, QUORIN_MCP_HOME: home, QUORIN_TEST_TMP: scratch };

const host = spawn(
  path.resolve(hostArg),
  ["--objects", "1", "--packages", "3", "--samples", "257", "--project", project],
  { env, stdio: ["pipe", "pipe", "inherit"] },
);
let console_ = "";
host.stdout.on("data", (d) => (console_ += d));
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
async function until(what, check, ms = 60000) {
  for (let waited = 0; waited < ms; waited += 10) {
    const v = await check();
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
// The SHA-256 of the map's scene text, from the host's console.
async function digest() {
  const mark = console_.length;
  host.stdin.write("digest\n");
  return (await until("o digest", () => /digest (\w+)\n/.exec(console_.slice(mark))))[1];
}

const ia = new Client({ name: "ia", version: "1.0.0" });
await ia.connect(
  new StdioClientTransport({ command: path.resolve(mcpArg), args: [], env, stderr: "ignore" }),
);
let revision = 0;
// The answer's structured body; the text item always repeats it.
async function call(name, args = {}) {
  const r = await ia.callTool({ name, arguments: args });
  assert.deepEqual(JSON.parse(r.content[0].text), r.structuredContent);
  assert.equal(r.isError, !r.structuredContent.ok);
  if (r.structuredContent.revision !== undefined) revision = r.structuredContent.revision;
  return r.structuredContent;
}
const based = (args) => ({ ...args, base_revision: revision });
// A change that applied: its whole body, bar the numbers that only count.
function applied(body, result, label) {
  assert.deepEqual(body, { ok: true, revision: body.revision, ...result, changed: true,
    transaction: body.transaction, label });
}
// A job's final answer: the change applied and the job that made it.
function appliedJob(body, result, label) {
  const { job, ...rest } = body;
  applied(rest, result, label);
  assert.equal(job.state, "done");
  assert.equal(job.result.generator, result.generator);
}
async function undoTo(before) {
  const undo = await call("history_undo", {});
  assert.equal(undo.ok, true, JSON.stringify(undo));
  assert.equal(await digest(), before);
}
async function step(name, body) {
  process.stdout.write(`- ${name} ... `);
  await body();
  process.stdout.write("ok\n");
}
// Every read the edits below change, as a client sees them (without the
// revisions, which only count).
async function reads() {
  const out = {};
  for (const tool of ["objects_query", "roads_list", "regions_list", "scatter_list",
    "buildings_list", "doors_list"]) {
    const body = await call(tool, tool === "objects_query" ? { limit: 200 } : {});
    assert.equal(body.ok, true, JSON.stringify(body));
    delete body.revision;
    // An object's "rev" is the revision that last touched it: an undo is such
    // a revision, so it moves on while the object comes back as it was.
    if (body.objects) body.objects = body.objects.map(({ rev: _, ...o }) => o);
    out[tool] = body;
  }
  const sample = await call("terrain_sample", {
    bounds: { min_x: -128, min_z: -128, max_x: 128, max_z: 128 }, step: 4, fields: ["height", "material"],
  });
  assert.equal(sample.ok, true, JSON.stringify(sample));
  delete sample.revision;
  out.terrain_sample = sample;
  return out;
}
const wait = { wait_ms: 30000 };

let failed = false;
try {
  revision = (await call("world_info", {})).revision;
  const start = await digest();
  const startReads = await reads();

  await step("estrada: parametros, assar como job, revert e lista", async () => {
    const nodes = [
      { x: -90, z: 10, width: 6 }, { x: -30, z: 10, width: 6 },
      { x: 30, z: 10, width: 6, height: 4 }, { x: 90, z: 10, width: 6 },
    ];
    const made = await call("roads_upsert", { road: { name: "Via", nodes,
      bridges: [{ from: 1, to: 2, asset: "peca_0", deck: 5 }] } });
    const id = made.road.id;
    const view = {
      id, name: "Via",
      nodes: nodes.map((n) => ({ x: n.x, z: n.z, width: n.width, height: n.height ?? null })),
      length: 180, profile: "flat", fit: "follow", shoulder: 1, embankment: 4, max_grade: 12,
      layer: null, clear_plants: true, junctions: [],
      bridges: [{ from: 1, to: 2, asset: "peca_0", deck: 5 }], pieces: [], seed: 1, generator: 1,
    };
    applied(made, { road: view, created: true,
      hint: "O traçado mudou so os parametros: roads_bake aplica ao relevo." }, "Estrada");
    const planned = await reads();

    assert.deepEqual(await call("roads_bake", { id }), {
      ok: false,
      error: {
        code: "invalid_argument", message: "base_revision e obrigatoria para roads_bake.",
        hint: "Leia com world_info e passe a revision que recebeu.", details: { field: "base_revision" },
      },
    });
    assert.deepEqual((await call("jobs_list", {})).jobs, []);

    const baked = await call("roads_bake", based({ id, ...wait }));
    assert.equal(baked.ok, true, JSON.stringify(baked));
    assert.ok(baked.samples > 0 && baked.created > 0, JSON.stringify(baked));
    appliedJob(baked, { generator: "roads-1", samples: baked.samples, created: baked.created,
      updated: 0, removed: 0, kept: 0, details: baked.details },
    `Criar ${baked.created} objetos, estrada e relevo`);
    assert.ok(baked.details.startsWith("comprimento 180"), baked.details);
    const list = await call("roads_list", {});
    assert.equal(list.roads[0].pieces.length, baked.created);
    assert.deepEqual(list, { ok: true, revision, roads: [{ ...view, pieces: list.roads[0].pieces }],
      max: 64 });
    // The bake's own transaction reverted: the relief and the pieces go back
    // as the reads show them (the id counter keeps going); undoing the revert
    // brings the bake back for the next step.
    const bakedMap = await digest();
    const reverted = await call("history_revert", { transaction: baked.transaction });
    assert.equal(reverted.ok, true, JSON.stringify(reverted));
    assert.deepEqual(await reads(), planned);
    await undoTo(bakedMap);
  });

  await step("excluir estrada: filho numa peca de ponte, depois sem as pecas", async () => {
    const road = (await call("roads_list", {})).roads[0];
    const piece = road.pieces[0];
    const bare = await digest();
    const child = await call("objects_create", { objects: [{ asset: "peca_1", x: 0, z: 0, y: 1, parent: piece }] });
    const childId = child.created[0].id;
    const hung = await digest();
    assert.deepEqual(await call("roads_delete", based({ ids: [road.id] })), {
      ok: false,
      error: {
        code: "conflict",
        message: `O objeto ${childId} esta preso ao objeto gerado ${piece}; solte-o antes.`,
        details: { object_id: childId, parent: piece },
      },
    });
    assert.equal(await digest(), hung);
    const kept = await call("roads_delete", based({ ids: [road.id], remove_pieces: false }));
    applied(kept, { deleted: [road.id], pieces_removed: 0 }, "Estrada");
    assert.deepEqual((await call("roads_list", {})).roads, []);
    assert.deepEqual((await call("objects_get", { ids: [piece, childId] })).missing, []);
    await undoTo(hung);
    await undoTo(bare);
    // The bake, then the road itself: the map as it started.
    assert.equal((await call("history_undo", {})).ok, true);
    await undoTo(start);
    assert.deepEqual(await reads(), startReads);
  });

  await step("regioes: aplicar sem relevo, excluir recusado por uma regra", async () => {
    const before = await digest();
    const beforeReads = await reads();
    const polygon = [{ x: -60, z: -60 }, { x: 60, z: -60 }, { x: 60, z: 60 }, { x: -60, z: 60 }];
    const made = await call("regions_upsert", { region: { polygon, materials: [{ layer: "2" }],
      relief: { amplitude: 3 } } });
    const id = made.region.id;
    applied(made, {
      region: { id, name: "Regiao 1", polygon, priority: 0, transition: 8,
        materials: [{ layer: "Rocha", weight: 1 }], plants: [],
        relief: { amplitude: 3, scale: 64, seed: 1, offset: 0 }, generator: 1 },
      created: true,
      hint: "So os parametros mudaram: regions_apply aplica ao relevo, material e plantas.",
    }, "Regiao");
    const planned = await digest();
    const h0 = (await reads()).terrain_sample;
    const applyBody = await call("regions_apply", based({ relief: false, ...wait }));
    assert.equal(applyBody.ok, true, JSON.stringify(applyBody));
    appliedJob(applyBody, { generator: "regions-1", samples: applyBody.samples, created: 0, updated: 0,
      removed: 0, kept: 0, details: applyBody.details }, "Relevo");
    assert.ok(applyBody.samples > 0);
    // "relief" false: every height stays, the material moves towards the rock.
    const h1 = (await reads()).terrain_sample;
    assert.equal(h1.height.length, 65 * 65);
    assert.deepEqual(h1.height, h0.height);
    assert.notDeepEqual(h1.material, h0.material);
    const applied_ = await digest();

    const rule = await call("scatter_upsert", { rule: { region: id, assets: [{ asset: "peca_2" }] } });
    assert.equal(rule.ok, true, JSON.stringify(rule));
    assert.deepEqual(await call("regions_delete", based({ ids: [id] })), {
      ok: false,
      error: {
        code: "invalid_argument",
        message: `A regra de distribuicao ${rule.rule.id} usa a regiao ${id}.`,
        hint: "Troque a area da regra (scatter_upsert com polygon) ou exclua a regra antes.",
        details: { region: id, scatter_rule: rule.rule.id },
      },
    });
    await undoTo(applied_);
    const deleted = await call("regions_delete", based({ ids: [id] }));
    applied(deleted, { deleted: [id],
      hint: "O que a regiao ja aplicou continua no relevo; history_revert da aplicacao desfaz." },
    "Regiao");
    await undoTo(applied_);
    await undoTo(planned);
    await undoTo(before);
    assert.deepEqual(await reads(), beforeReads);
  });

  await step("distribuicao: rodar duas vezes, a pessoa move uma, excluir a mantem", async () => {
    const before = await digest();
    const made = await call("scatter_upsert", { rule: { assets: [{ asset: "peca_1" }], density: 4,
      polygon: [{ x: 100, z: 100 }, { x: 130, z: 100 }, { x: 130, z: 130 }, { x: 100, z: 130 }] } });
    const id = made.rule.id;
    const planned = await digest();
    const first = await call("scatter_run", based({ id, ...wait }));
    assert.equal(first.ok, true, JSON.stringify(first));
    assert.ok(first.created > 1, JSON.stringify(first));
    appliedJob(first, { generator: "scatter-1", samples: 0, created: first.created, updated: 0,
      removed: 0, kept: 0, details: first.details },
    `Criar ${first.created} objetos e distribuicao`);
    const ran = await digest();
    const second = await call("scatter_run", based({ id, ...wait }));
    assert.equal(second.ok, true, JSON.stringify(second));
    assert.equal(second.created, 0);
    assert.equal(second.kept, first.created);
    assert.equal(second.changed, false);
    const rules = await call("scatter_list", {});
    assert.deepEqual(rules.rules[0].instances, { free: first.created, adjusted: 0, removed: 0 });

    const placed = (await call("objects_query", { limit: 200 })).objects.filter((o) => o.asset === "peca_1");
    assert.equal(placed.length, first.created);
    const moved = placed[0].id;
    await person(`person move ${moved} 115 115`);
    const movedMap = await digest();
    const deleted = await call("scatter_delete", based({ ids: [id] }));
    applied(deleted, { deleted: [id], instances_removed: first.created - 1 },
      `Excluir ${first.created - 1} objetos e distribuicao`);
    assert.deepEqual((await call("objects_get", { ids: [moved] })).missing, []);
    assert.deepEqual((await call("scatter_list", {})).rules, []);
    await undoTo(movedMap);
    await person("person undo");
    assert.equal(await digest(), ran);
    await undoTo(planned);
    await undoTo(before);
  });

  await step("construcoes: kit, criar, alterar, excluir com e sem a raiz", async () => {
    const before = await digest();
    const kit = await call("buildings_kit_install", {});
    assert.equal(kit.ok, true, JSON.stringify(kit));
    const made = await call("buildings_create", { x: -120, z: -120, yaw: 90, floors: 2 });
    assert.equal(made.ok, true, JSON.stringify(made));
    const b = made.building;
    assert.equal(b.name, "Casa 1");
    assert.equal(b.root, b.id + 1);
    assert.equal(b.floor_levels.length, 2);
    applied(made, { building: b, created: true, generator: "buildings-1", pieces: b.pieces.length,
      replaced: 0, foundation_samples: made.foundation_samples, details: made.details },
    `Criar ${b.pieces.length + 1} objetos, construcao e relevo`);
    const created = await digest();
    const updated = await call("buildings_update", based({ id: b.id, floors: 1, roof: "flat" }));
    assert.equal(updated.ok, true, JSON.stringify(updated));
    assert.equal(updated.replaced, b.pieces.length);
    assert.equal(updated.created, false);
    assert.deepEqual((await call("buildings_list", {})).buildings, [updated.building]);
    await undoTo(created);

    const keepRoot = await call("buildings_delete", based({ ids: [b.id], remove_pieces: false }));
    applied(keepRoot, { deleted: [b.id] }, `Excluir ${b.pieces.length} objetos e construcao`);
    assert.deepEqual((await call("objects_get", { ids: [b.root] })).missing, []);
    assert.deepEqual((await call("buildings_list", {})).buildings, []);
    await undoTo(created);
    const all = await call("buildings_delete", based({ ids: [b.id] }));
    applied(all, { deleted: [b.id] }, `Excluir ${b.pieces.length + 1} objetos e construcao`);
    assert.deepEqual((await call("objects_get", { ids: [b.root] })).missing, [b.root]);
    await undoTo(created);
    await undoTo(before);
  });

  await step("portas: configurar e listar com o estado vivo", async () => {
    const before = await digest();
    const door = await call("doors_configure", based({ object_id: 1, door: { speed: 200 } }));
    const view = { object_id: 1, name: "objeto 1", asset: "peca_0", pivot_x: 0, pivot_z: 0,
      open_angle: 90, speed: 200, start_open: false, radius: 1.5, auto_close: 0, locked: false };
    applied(door, { door: view }, "Alterar 1 objeto");
    // The door system has not followed the map yet: no live state.
    assert.deepEqual((await call("doors_list", {})).doors, [view]);
    await person("doors sync");
    assert.deepEqual((await call("doors_list", {})).doors,
      [{ ...view, runtime: { angle: 0, open: false, locked: false } }]);
    await undoTo(before);
  });

  assert.equal(await digest(), start);
  assert.deepEqual(await reads(), startReads);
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
