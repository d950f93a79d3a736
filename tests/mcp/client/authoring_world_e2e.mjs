// End-to-end run of a partitioned world: the official MCP client SDK drives
// quorin_mcp, which forwards every call to the authoring test host; the host
// opens the world the client creates through a world session. A house made
// from the building kit is walked through its door, validated (its door and
// stairs walked) and captured in every view.
//
//   node authoring_world_e2e.mjs <quorin_mcp> <quorin_authoring_test_host>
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
  console.error("uso: node authoring_world_e2e.mjs <quorin_mcp> <quorin_authoring_test_host>");
  process.exit(2);
}
const here = path.dirname(fileURLToPath(import.meta.url));
const base = process.env.QUORIN_TEST_TMP || path.join(here, "..", "..", "..", "build", "test-tmp");
fs.mkdirSync(base, { recursive: true });
const scratch = fs.mkdtempSync(path.join(base, "mundo-"));
const home = path.join(scratch, "h");
fs.mkdirSync(home, { mode: 0o700 });
const env = { ...process.env, QUORIN_MCP_HOME: home, QUORIN_TEST_TMP: scratch };

const host = spawn(path.resolve(hostArg), ["--objects", "2", "--packages", "2"], {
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
// A line for the host's person; resolves with its answer ("ok ..." or "erro ...").
async function person(line) {
  const mark = console_.length;
  host.stdin.write(line + "\n");
  const answer = await until(`resposta a ${line}`, () => {
    const m = /(ok|erro) [^\n]*\n/.exec(console_.slice(mark));
    return m && m[0];
  });
  return answer.trim();
}

const client = new Client({ name: "ia", version: "1.0.0" });
await client.connect(
  new StdioClientTransport({ command: path.resolve(mcpArg), args: [], env, stderr: "ignore" }),
);
async function call(name, args = {}) {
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
  await step("world_convert_legacy converte o mapa aberto sem tocar nele", async () => {
    const c = await call("world_convert_legacy", { open: false });
    assert.equal(c.path, "mundo.qrnworld");
    assert.equal(c.opened, false);
    assert.ok(c.original.endsWith("mundo.scene (intacto)"));
  });

  await step("world_create cria e abre um mundo de 3 x 3 celulas", async () => {
    const w = await call("world_create", {
      name: "Vale", extent: { min_x: -1, min_z: -1, max_x: 1, max_z: 1 },
    });
    assert.equal(w.created, true);
    assert.equal(w.path, "vale.qrnworld");
    assert.equal(w.extent.metres, "768 x 768");
    assert.equal(w.opened, true);
  });

  let id = 0;
  await step("cells_list e uma edicao que cruza a borda entre celulas", async () => {
    const before = await call("cells_list", {});
    assert.equal(before.cells.length, 9);
    assert.equal(before.next_cursor, null);
    assert.equal(before.window.cells, 3);
    const c = await call("objects_create", { objects: [{ asset: "peca_0", x: 120, z: 10 }] });
    id = c.created[0].id;
    const move = { updates: [{ id, x: 140 }], base_revision: c.revision, request_id: "cruzar" };
    const u = await call("objects_update", move);
    assert.equal(u.changed, true, JSON.stringify(u));
    const again = await call("objects_update", move);
    assert.equal(again.replayed, true);
    const after = await call("cells_list", { window_only: true });
    const dirty = after.cells.filter((c) => c.dirty).map((c) => c.cell);
    assert.deepEqual(dirty, ["0_0", "1_0"]);
    assert.equal(after.cells.find((c) => c.cell === "1_0").state, "dirty");
  });

  await step("history_undo e history_redo pela janela", async () => {
    const undo = await call("history_undo", {});
    assert.equal(undo.ok, true);
    let g = await call("objects_get", { ids: [id] });
    assert.equal(g.objects[0].local.x, 120);
    await call("history_redo", {});
    g = await call("objects_get", { ids: [id] });
    assert.equal(g.objects[0].local.x, 140);
  });

  await step("world_focus fica na janela e recusa fora do mundo", async () => {
    const f = await call("world_focus", { x: 10, z: 10 });
    assert.equal(f.moved, false);
    assert.equal(f.ready, true);
    const out = await call("world_focus", { x: 400, z: 0 });
    assert.equal(code(out), "invalid_argument");
    assert.equal(out.error.hint, "O mundo vai de x -384 a 384 e de z -384 a 384.");
    const d = await call("cells_diagnostics", {});
    assert.equal(d.window.cells, 3);
  });

  await step("inspect_probe, inspect_walk e inspect_validate no mundo", async () => {
    const p = await call("inspect_probe", { points: [{ x: 0, z: 0 }] });
    assert.equal(p.points.length, 1);
    const w = await call("inspect_walk", { from: { x: -50, z: -50 }, waypoints: [{ x: -40, z: -50 }] });
    assert.equal(w.reached, true);
    assert.equal(w.reason, null);
    const v = await call("inspect_validate", {});
    assert.ok(v.checked.includes("celulas"));
    assert.ok(v.not_checked.some((n) => n.check === "fora_da_janela"));
  });

  let root = 0;
  await step("uma casa gerada: kit, buildings_create e inspect_walk pela porta", async () => {
    const kit = await call("buildings_kit_install", {});
    assert.equal(kit.ok, true, JSON.stringify(kit));
    const made = await call("buildings_create", {
      x: -60, z: 60, width: 8, depth: 8, floors: 2,
      openings: [{ floor: 0, wall: "south" }],
      stairs: { x: 0, z: 2, direction: "north", width: 1 },
    });
    assert.equal(made.ok, true, JSON.stringify(made));
    root = made.building.root;
    // From the street, through the south door, past the foot of the stairs.
    const w = await call("inspect_walk", {
      from: { x: -60, z: 68 }, waypoints: [{ x: -60, z: 62.5 }, { x: -57.5, z: 61 }],
    });
    assert.equal(w.reached, true, JSON.stringify(w));
    assert.equal(w.waypoints_reached, 2);
    assert.ok(w.door_events.length >= 1, JSON.stringify(w.door_events));
    const shut = await call("inspect_walk", {
      from: { x: -60, z: 68 }, waypoints: [{ x: -60, z: 62.5 }], doors: "closed",
    });
    assert.equal(shut.reached, false);
    assert.equal(shut.reason, "porta_fechada");
  });

  await step("inspect_validate anda pela porta e sobe e desce a escada da casa", async () => {
    const v = await call("inspect_validate", { bounds: { min_x: -70, min_z: 50, max_x: -50, max_z: 70 } });
    assert.equal(v.counts.doors_walked, 1);
    assert.equal(v.counts.stair_flights_walked, 1);
    const walked = v.issues.filter((i) => ["door_impassable", "stairs_unwalkable"].includes(i.code));
    assert.deepEqual(walked, []);
    assert.ok(v.checked.includes("escadas"));
  });

  await step("inspect_capture enquadra a casa em cada vista", async () => {
    await person("capture on");
    // Where the camera stands from the house's centre, by view: the sign of
    // each step in x and z (0: level with it).
    const views = { iso: [1, 1], top: [0, 1], north: [0, -1], south: [0, 1], east: [1, 0], west: [-1, 0] };
    const sign = (v) => (Math.abs(v) < 1e-3 ? 0 : Math.sign(v));
    for (const [view, [sx, sz]] of Object.entries(views)) {
      const shot = await call("inspect_capture", { frame: { ids: [root], view }, include_image: false });
      assert.equal(shot.ok, true, JSON.stringify(shot));
      assert.equal(shot.complete, true);
      const { position: p, target: t } = shot.camera;
      assert.ok(Math.abs(t.x + 60) < 1 && Math.abs(t.z - 60) < 1, `${view}: ${JSON.stringify(t)}`);
      assert.deepEqual([sign(p.x - t.x), sign(p.z - t.z)], [sx, sz], `${view}: ${JSON.stringify(shot.camera)}`);
      assert.ok(p.y > t.y, view);
      if (view === "top") assert.ok(p.y - t.y > 50 * Math.abs(p.z - t.z), JSON.stringify(shot.camera));
      if (view === "iso") assert.ok(Math.abs((p.x - t.x) - (p.z - t.z)) < 1e-3);
    }
    await person("capture off");
  });

  await step("base_revision adiante ou velha demais e recusada; quality_set sem renderizador", async () => {
    const ahead = await call("objects_update", { updates: [{ id, x: 150 }], base_revision: 1000000 });
    assert.equal(code(ahead), "invalid_argument");
    // The world opened anew: revisions from before it are older than the history.
    const stale = await call("objects_update", { updates: [{ id, x: 150 }], base_revision: 1 });
    assert.equal(code(stale), "stale_revision", JSON.stringify(stale));
    const q = await call("quality_set", { profile: "equilibrado" });
    assert.equal(code(q), "unsupported");
    assert.equal(q.error.message, "Sem editor com renderizador.");
    const again = await call("world_convert_legacy", {});
    assert.equal(code(again), "invalid_argument");
    assert.equal(again.error.message, "O aberto ja e um mundo particionado.");
  });

  await step("o desfazer de um relevo de outra janela espera o world_focus ate la", async () => {
    // The open world holds the unsaved house: world.open keeps it.
    const w = await call("world_create", { name: "Serra" });
    assert.equal(w.opened, false);
    assert.equal(w.open_error.code, "unsaved_changes", JSON.stringify(w.open_error));
    assert.equal(w.extent.metres, "1280 x 1280");
    const o = await call("world_open", { path: w.path, save_first: true });
    assert.equal(o.opened, true, JSON.stringify(o));
    assert.equal(o.saved_before, true, JSON.stringify(o));
    const height = async () =>
      (await call("inspect_probe", { points: [{ x: -300, z: 0 }] })).points[0].terrain_height;
    const before = await height();
    const { revision } = await call("cells_list", { limit: 1 });
    const s = await call("terrain_sculpt", {
      strokes: [{ x: -300, z: 0, radius: 6, mode: "set", target: 20 }], base_revision: revision,
    });
    assert.equal(s.ok, true, JSON.stringify(s));
    assert.equal(await height(), 20);
    const away = await call("world_focus", { x: 512, z: 0 });
    assert.equal(away.moved, true);
    assert.equal(away.window.x0, 0);
    assert.equal(await person("person undo"), "erro person undo: nada a desfazer");
    const back = await call("world_focus", { x: 0, z: 0 });
    assert.equal(back.moved, true);
    assert.equal(await person("person undo"), "ok person undo");
    assert.equal(await height(), before);
    const listed = await call("cells_list", { window_only: true });
    assert.ok(listed.cells.some((c) => c.cell === "-1_0" && c.dirty));
  });

  await step("o 601o objeto de uma celula e recusado e nada muda", async () => {
    // Cell -1_-1 of this world holds x and z from -384 to -128.
    const at = (i) => ({ asset: "peca_0", x: -300 + 3 * (i % 25), z: -300 + 3 * Math.floor(i / 25) });
    for (let first = 0; first < 600; first += 200) {
      const batch = Array.from({ length: 200 }, (_, k) => at(first + k));
      const c = await call("objects_create", { objects: batch });
      assert.equal(c.ok, true, JSON.stringify(c.error));
    }
    const { revision } = await call("cells_list", { limit: 1 });
    const over = await call("objects_create", { objects: [at(600)] });
    assert.equal(code(over), "invalid_argument");
    assert.ok(over.error.message.startsWith("A alteracao nao cabe nas celulas do mundo: "), over.error.message);
    assert.ok(over.error.message.includes("-1_-1"), over.error.message);
    assert.equal((await call("cells_list", { limit: 1 })).revision, revision);
    const v = await call("inspect_validate", { bounds: { min_x: -384, min_z: -384, max_x: -128, max_z: -128 } });
    assert.ok(v.issues.some((i) => i.code === "cell_near_object_limit" && i.message.includes("600 de 600")));
  });
} catch (error) {
  failed = true;
  console.error(`\nFALHOU: ${error.stack || error}`);
} finally {
  await client.close().catch(() => {});
  host.stdin.end();
  await new Promise((r) => host.once("exit", r));
}
process.exit(failed ? 1 : 0);
