// End-to-end run of the authoring service's world edits: the official MCP
// client SDK drives quorin_mcp, which forwards every call to the authoring
// test host (a real World on a project folder, its default map given height
// samples). Every change is compared whole, then undone with history_undo,
// and the map's digest (the host's "digest" line) shows the world as before.
// Heightmaps go in and out as real files made and read by ImageMagick and
// checked by pngcheck.
//
//   node authoring_edits_e2e.mjs <quorin_mcp> <quorin_authoring_test_host>
//
// Every step asserts; the first failure ends the run with exit code 1.

import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";

const [mcpArg, hostArg] = process.argv.slice(2);
if (!mcpArg || !hostArg) {
  console.error("uso: node authoring_edits_e2e.mjs <quorin_mcp> <quorin_authoring_test_host>");
  process.exit(2);
}
for (const tool of ["convert", "pngcheck"]) {
  if (spawnSync(tool, ["-version"]).error) {
    console.error(`falta ${tool} (imagemagick, pngcheck): rode scripts/setup.sh`);
    process.exit(1);
  }
}
const here = path.dirname(fileURLToPath(import.meta.url));
const base = process.env.QUORIN_TEST_TMP || path.join(here, "..", "..", "..", "build", "test-tmp");
fs.mkdirSync(base, { recursive: true });
const scratch = fs.mkdtempSync(path.join(base, "edicoes-"));
const home = path.join(scratch, "h");
fs.mkdirSync(home, { mode: 0o700 });
const project = path.join(scratch, "projeto");
const env = { ...process.env, QUORIN_MCP_HOME: home, QUORIN_TEST_TMP: scratch };

// Two boxes (ids 1 and 2), a pair of dynamic objects (3 and 4) joined by
// joint 5 and held to the world by joint 6, on the default 88 m map flat at 0.
const host = spawn(
  path.resolve(hostArg),
  ["--objects", "2", "--packages", "2", "--project", project, "--flat", "0", "--joined", "1"],
  { env, stdio: ["pipe", "pipe", "inherit"] },
);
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
// A change that applied: its body without the numbers that only count.
function applied(body, result, label) {
  assert.deepEqual(body, { ok: true, revision: body.revision, ...result, changed: true,
    transaction: body.transaction, label });
}
// Takes the last step back and shows the map as it was.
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

// ImageMagick: a file made from an expression, and the samples it reads back
// as 16 bits (8-bit files widened x 257), rows turned the way the file says
// (its TGA files say their first row is the bottom one).
function magick(...args) {
  const r = spawnSync("convert", args, { cwd: project });
  assert.equal(r.status, 0, `convert ${args.join(" ")}: ${r.stderr}`);
  return r.stdout;
}
function samplesOf(file) {
  const raw = magick(file, "-auto-orient", "-depth", "16", "-endian", "MSB", "gray:-");
  const out = [];
  for (let i = 0; i + 1 < raw.length; i += 2) out.push(raw.readUInt16BE(i));
  return out;
}
const whole = { min_x: -44, min_z: -44, max_x: 44, max_z: 44 };

let failed = false;
try {
  revision = (await call("objects_query", { limit: 1 })).revision;
  const start = await digest();

  await step("uma subarvore com neto travado so sai depois de destravado", async () => {
    const empty = await digest();
    const made = await call("objects_create", {
      objects: [
        { asset: "peca_0", x: 5, z: 5, ref: "a" },
        { asset: "peca_1", x: 0, z: 0, y: 1, parent_ref: "a", ref: "b" },
        { asset: "peca_0", x: 0, z: 0, y: 1, parent_ref: "b" },
      ],
    });
    const [a, b, c] = made.created.map((o) => o.id);
    const created = await digest();
    assert.equal((await call("objects_update", based({ updates: [{ id: c, locked: true }] }))).changed, true);
    const locked = await digest();
    assert.deepEqual(await call("objects_delete", based({ ids: [a] })), {
      ok: false,
      error: {
        code: "locked",
        message: `O objeto ${c} esta travado (ou e descendente de um que sera excluido).`,
        hint: "So a pessoa destrava um objeto.",
        details: { id: c },
      },
    });
    assert.equal(await digest(), locked);
    // The lock was this client's own step: undoing it unlocks.
    await undoTo(created);
    applied(await call("objects_delete", based({ ids: [b, a] })), { deleted: [a, b, c] }, "Excluir 3 objetos");
    assert.deepEqual((await call("objects_get", { ids: [a] })).missing, [a]);
    await undoTo(created);
    const back = await call("objects_get", { ids: [a, c] });
    assert.deepEqual(back.missing, []);
    assert.deepEqual(back.objects[0].children, [b]);
    await undoTo(empty);
  });

  await step("duplicatas levam as juntas, remapeadas", async () => {
    const before = await digest();
    const pair = await call("objects_duplicate", { ids: [4, 3], offset: { x: 0, z: 6 } });
    const first = pair.copies[0].id;
    applied(pair, { copies: [{ from: 3, id: first }, { from: 4, id: first + 1 }] }, "Criar 2 objetos e juntas");
    const copies = await call("objects_get", { ids: [first, first + 1] });
    assert.deepEqual(copies.objects.map((o) => o.world.z), [-4, -4]);
    // The hinge joins the two copies; the anchor holds the first to the world.
    assert.deepEqual(copies.objects[0].joints, [first + 2, first + 3]);
    assert.deepEqual(copies.objects[1].joints, [first + 2]);
    await undoTo(before);
    // Only the second object: its copy takes no joint (they start at the first).
    const one = await call("objects_duplicate", { ids: [4] });
    applied(one, { copies: [{ from: 4, id: one.copies[0].id }] }, "Criar 1 objeto");
    await undoTo(before);
    assert.deepEqual((await call("objects_duplicate", { ids: [99] })).error,
      { code: "not_found", message: "O objeto 99 nao existe.", details: { id: 99 } });
  });

  await step("esculpir nos limites de raio do mapa padrao", async () => {
    const before = await digest();
    const sculpt = await call("terrain_sculpt", based({ strokes: [
      { x: 0, z: 0, radius: 1, mode: "raise", strength: 2 },
      { x: 10, z: 0, radius: 44, mode: "noise", strength: 1, shape: "ring", path: [{ x: 20, z: 10 }] },
    ] }));
    applied(sculpt, {}, "Relevo");
    await undoTo(before);
    for (const radius of [0.99, 44.01]) {
      assert.deepEqual(await call("terrain_sculpt", based({ strokes: [
        { x: 0, z: 0, radius: 2, mode: "raise" }, { x: 0, z: 0, radius, mode: "raise" },
      ] })), {
        ok: false,
        error: {
          code: "invalid_argument",
          message: "Raio fora do que este mapa permite (1.000000 a 44.000000 m).",
          details: { field: "strokes[1].radius", min: 1, max: 44 },
        },
      });
    }
    assert.equal(await digest(), before);
  });

  await step("pintar e apagar material e vegetacao", async () => {
    const before = await digest();
    // The first paint makes the weights of every sample: the whole relief changes.
    applied(await call("surface_paint", based({ layer: "2", strokes: [{ x: 0, z: 0, radius: 6 }] })), {},
      "Parametros do relevo e relevo");
    const painted = await digest();
    applied(await call("surface_paint", based({ layer: "2",
      strokes: [{ x: 0, z: 0, radius: 6, erase: true }],
      polygon: { points: [{ x: 10, z: 10 }, { x: 20, z: 10 }, { x: 15, z: 20 }], feather: 2, erase: true } })),
    {}, "Relevo");
    await undoTo(painted);
    await undoTo(before);
    assert.deepEqual((await call("vegetation_paint", based({ species: "capim", strokes: [{ x: 0, z: 0, radius: 2 }] }))).error, {
      code: "invalid_argument", message: "Especie capim nao existe.", hint: "Crie com vegetation_species.",
      details: { field: "species" },
    });
  });

  await step("camadas, especies, corpos d'agua e cachoeiras param no limite", async () => {
    const before = await digest();
    assert.deepEqual(await call("surface_layers", { create: [{ name: "neve" }] }), {
      ok: false,
      error: { code: "limit_exceeded", message: "O relevo ja tem as 4 camadas que os pesos por vertice comportam." },
    });
    const many = Array.from({ length: 32 }, (_, i) => ({ name: `especie ${i}` }));
    const species = await call("vegetation_species", { create: many });
    applied(species, { species: many.map((s) => ({ name: s.name, sheet: "", model: "" })) }, "Parametros do relevo");
    assert.deepEqual((await call("vegetation_species", { create: [{ name: "mais uma" }] })).error,
      { code: "limit_exceeded", message: "O relevo ja tem as 32 especies permitidas." });
    await undoTo(before);
    const lakes = Array.from({ length: 16 }, (_, i) => ({ tool: "water_upsert", args: { body: {
      kind: "lake", outline: [{ x: -40 + 5 * i, z: 0 }, { x: -38 + 5 * i, z: 0 }, { x: -39 + 5 * i, z: 2 }] } } }));
    const falls = Array.from({ length: 16 }, (_, i) => ({ tool: "water_upsert", args: { waterfall: { x: i, z: 3 } } }));
    const batch = await call("batch_apply", { ops: [...lakes, ...falls] });
    assert.equal(batch.results.length, 32);
    assert.equal(batch.label, "Agua e cachoeiras");
    assert.deepEqual((await call("water_upsert", { body: { kind: "sea" } })).error,
      { code: "limit_exceeded", message: "O mapa ja tem 16 corpos d'agua." });
    assert.deepEqual((await call("water_upsert", { waterfall: {} })).error,
      { code: "limit_exceeded", message: "O mapa ja tem 16 cachoeiras." });
    await undoTo(before);
  });

  await step("arquivos de especie fora de assets/terrain sao recusados com a lista", async () => {
    const folder = path.join(project, "assets", "terrain");
    fs.mkdirSync(folder, { recursive: true });
    for (const name of ["pinho.glb", "Carvalho.gltf", "capim.png", "notas.txt"]) fs.writeFileSync(path.join(folder, name), "x");
    assert.deepEqual((await call("vegetation_species", { create: [{ name: "a", model: "pinheiro_da_biblioteca" }] })).error, {
      code: "invalid_argument",
      message: "O modelo \"pinheiro_da_biblioteca\" nao e um arquivo .glb ou .gltf em assets/terrain do projeto: a especie nao desenharia nada.",
      hint: "Em assets/terrain: Carvalho.gltf, pinho.glb. Um id de asset da biblioteca nao serve: a especie le o arquivo de assets/terrain.",
      details: { field: "create[0].model" },
    });
    assert.deepEqual((await call("vegetation_species", { create: [{ name: "a", sheet: "capim.png" }, { name: "b", sheet: "../capim.png" }] })).error.details,
      { field: "create[1].sheet" });
    const before = await digest();
    const made = await call("vegetation_species", { create: [{ name: "pinho", model: "pinho.glb", sheet: "capim.png" }] });
    applied(made, { species: [{ name: "pinho", sheet: "capim.png", model: "pinho.glb" }] }, "Parametros do relevo");
    applied(await call("vegetation_paint", based({ species: "pinho", polygon: { points: [{ x: 0, z: 0 }, { x: 9, z: 0 }, { x: 0, z: 9 }] } })), {},
      "Parametros do relevo e relevo");
    assert.equal((await call("history_undo", {})).ok, true);
    await undoTo(before);
  });

  await step("agua de cada tipo, alterada e excluida", async () => {
    const before = await digest();
    const lake = await call("water_upsert", { body: { kind: "lake", name: "Lagoa", level: -1,
      outline: [{ x: -20, z: -20 }, { x: -10, z: -20 }, { x: -15, z: -12 }] } });
    const lakeId = lake.body.id;
    applied(lake, { body: { id: lakeId, name: "Lagoa", kind: "lake", enabled: true, level: -1, covers_map: false,
      outline: [{ x: -20, z: -20 }, { x: -10, z: -20 }, { x: -15, z: -12 }],
      material: { style: 0, clarity: Math.fround(1.4), waves: 0.5, speed: 1, foam: Math.fround(0.6) } } }, "Agua");
    const river = await call("water_upsert", { body: { kind: "river", flow: 2,
      nodes: [{ x: 0, z: -30, width: 4, level: 0 }, { x: 0, z: -10, width: 6, level: -0.5 }] } });
    assert.equal(river.body.kind, "river");
    assert.equal(river.body.flow, 2);
    const sea = await call("water_upsert", { body: { kind: "sea", level: -3, swell: { height: 1.5 } } });
    assert.equal(sea.body.swell.height, 1.5);
    const map = await call("water_upsert", based({ body: { id: lakeId, kind: "map" } }));
    assert.equal(map.error.code, "invalid_argument");  // a second body over the whole map
    const fall = await call("water_upsert", { waterfall: { x: 5, y: 3, z: 5, yaw: 90, from: lakeId } });
    assert.equal(fall.waterfall.yaw, 90);
    const removed = await call("water_delete", based({ ids: [lakeId] }));
    applied(removed, { deleted: [lakeId] }, "Agua e cachoeiras");
    for (let i = 0; i < 5; ++i) await call("history_undo", {});
    assert.equal(await digest(), before);
  });

  const exported = (name) => path.join(project, ...name.split("/"));
  await step("uma faixa de altura apara as amostras", async () => {
    const before = await digest();
    applied(await call("terrain_sculpt", based({ strokes: [{ x: 0, z: 0, radius: 8, mode: "set", target: 20 }] })), {}, "Relevo");
    const raised = await digest();
    applied(await call("world_configure", based({ height_range: { min: -2, max: 5 }, name: "Baixo" })), {}, "Nome, parametros do relevo e relevo");
    fs.mkdirSync(exported("saida"), { recursive: true });
    const out = await call("terrain_heightmap_export", { file: "saida/faixa.png", min_height: -2, max_height: 5,
      step: 4, bounds: { min_x: -8, min_z: -8, max_x: 8, max_z: 8 } });
    assert.equal(out.width, 5);
    assert.equal(Math.max(...samplesOf(exported("saida/faixa.png"))), 65535);
    await undoTo(raised);
    await undoTo(before);
  });

  await step("esculpir, pintar e agua num lote so", async () => {
    const before = await digest();
    const batch = await call("batch_apply", based({ ops: [
      { tool: "terrain_sculpt", args: { strokes: [{ x: 5, z: 5, radius: 4, mode: "raise" }] } },
      { tool: "surface_paint", args: { layer: "0", polygon: { points: [{ x: 0, z: 0 }, { x: 8, z: 0 }, { x: 8, z: 8 }] } } },
      { tool: "water_upsert", args: { body: { kind: "lake", outline: [{ x: 20, z: 20 }, { x: 25, z: 20 }, { x: 22, z: 25 }] } } },
    ] }));
    assert.deepEqual(batch.results.map((r) => r.tool), ["terrain_sculpt", "surface_paint", "water_upsert"]);
    assert.equal(batch.label, "Agua, parametros do relevo e relevo");
    const h = await call("history_list", { limit: 1 });
    assert.equal(h.transactions[0].id, batch.transaction);
    await undoTo(before);
  });

  await step("heightmaps do ImageMagick entram como ele os le", async () => {
    fs.mkdirSync(exported("mapas"), { recursive: true });
    const pattern = ["-size", "45x45", "xc:", "-fx", "((i*7+j*13)%45)/44"];
    const files = [
      ["mapas/g16.png", ["-colorspace", "Gray", "-depth", "16", "-define", "png:color-type=0", "-define", "png:bit-depth=16"], 0],
      ["mapas/g8.png", ["-colorspace", "Gray", "-depth", "8", "-define", "png:color-type=0"], 0],
      ["mapas/g8.bmp", ["-colorspace", "Gray", "-depth", "8", "-type", "Grayscale"], 0],
      ["mapas/g8.tga", ["-colorspace", "Gray", "-depth", "8", "-type", "Grayscale", "-compress", "None"], 0],
      ["mapas/g8.jpg", ["-colorspace", "Gray", "-depth", "8", "-quality", "95"], 257],
    ];
    const before = await digest();
    for (const [name, options, tolerance] of files) {
      magick(...pattern, ...options, exported(name));
      const wanted = samplesOf(exported(name));
      const imported = await call("terrain_heightmap_import", based({ file: name, image_bounds: whole, min_height: -12, max_height: 30 }));
      applied(imported, {
        samples: 177 * 177, image: { width: 45, height: 45 }, image_bounds: whole, region: whole, written: whole,
        heights: { min: -12, max: 30, mode: "replace" },
      }, "Relevo");
      const out = await call("terrain_heightmap_export", { file: "mapas/saida.png", bounds: whole, step: 2, min_height: -12, max_height: 30 });
      assert.deepEqual(out, { ok: true, revision, file: out.file, width: 45, height: 45, step: 2, image_bounds: whole,
        min_height: -12, max_height: 30,
        hint: "terrain_heightmap_import com este file, image_bounds, min_height e max_height devolve estas alturas." });
      assert.equal(spawnSync("pngcheck", ["-q", exported("mapas/saida.png")]).status, 0, name);
      const got = samplesOf(exported("mapas/saida.png"));
      assert.equal(got.length, wanted.length);
      for (let i = 0; i < got.length; ++i) {
        assert.ok(Math.abs(got[i] - wanted[i]) <= tolerance, `${name} pixel ${i}: ${got[i]} e ${wanted[i]}`);
      }
      await undoTo(before);
    }
  });

  await step("exportar e importar de volta devolve as alturas a um passo de 16 bits", async () => {
    const before = await digest();
    applied(await call("terrain_sculpt", based({ strokes: [
      { x: -10, z: 5, radius: 20, mode: "noise", strength: 6 },
      { x: 15, z: -5, radius: 12, mode: "raise", strength: 7, path: [{ x: 30, z: 20 }] },
    ] })), {}, "Relevo");
    const sculpted = await digest();
    const first = await call("terrain_heightmap_export", { file: "mapas/ida.png" });
    assert.equal(first.width, 177);
    const back = await call("terrain_heightmap_import", based({ file: "mapas/ida.png",
      image_bounds: first.image_bounds, min_height: first.min_height, max_height: first.max_height }));
    assert.equal(back.samples, 177 * 177);
    const second = await call("terrain_heightmap_export", { file: "mapas/volta.png",
      min_height: first.min_height, max_height: first.max_height });
    const a = samplesOf(exported("mapas/ida.png"));
    const b = samplesOf(exported("mapas/volta.png"));
    assert.equal(second.width, 177);
    for (let i = 0; i < a.length; ++i) assert.ok(Math.abs(a[i] - b[i]) <= 1, `amostra ${i}: ${a[i]} e ${b[i]}`);
    await undoTo(sculpted);
    await undoTo(before);
  });

  await step("uma gravacao que falha deixa o arquivo anterior", async () => {
    const out = await call("terrain_heightmap_export", { file: "mapas/fica.png", min_height: -1, max_height: 1 });
    assert.equal(out.ok, true);
    const kept = fs.readFileSync(exported("mapas/fica.png"));
    // A folder where the host's durable write puts the temporary file (the
    // name, the writing process's number and ".tmp") makes the write fail.
    fs.mkdirSync(exported(`mapas/fica.png.${host.pid}.tmp`));
    const failed = await call("terrain_heightmap_export", { file: "mapas/fica.png", min_height: -2, max_height: 2 });
    assert.equal(failed.error.code, "io_failed");
    assert.ok(failed.error.message.startsWith("O PNG nao foi gravado: "), failed.error.message);
    assert.deepEqual(fs.readFileSync(exported("mapas/fica.png")), kept);
    assert.deepEqual((await call("terrain_heightmap_export", { file: "mapas/a.PNG" })).error,
      { code: "invalid_argument", message: "file precisa terminar em .png (16 bits)." });
  });

  assert.equal(await digest(), start);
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
