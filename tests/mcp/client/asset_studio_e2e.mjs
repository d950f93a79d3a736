// End-to-end run of the two windowed programs on one project: the asset
// studio compiles packages into the library while the world editor is open,
// and the official MCP client SDK reads the editor's library through
// quorin_mcp. Both programs run under one private Xvfb and are driven with
// xdotool.
//
//   node asset_studio_e2e.mjs <quorin_mcp> <quorin_studio> <quorin_asset_studio>
//                             <quorin_sample_project> <amostra.json>
//
// Every step asserts; the first failure ends the run with exit code 1.

import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { spawnEndingWithUs } from "./child_ending.mjs";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";

const [mcpArg, studioArg, assetStudioArg, sampleArg, descriptionArg] = process.argv.slice(2);
if (!mcpArg || !studioArg || !assetStudioArg || !sampleArg || !descriptionArg) {
  console.error(
    "uso: node asset_studio_e2e.mjs <quorin_mcp> <quorin_studio> <quorin_asset_studio> " +
      "<quorin_sample_project> <amostra.json>",
  );
  process.exit(2);
}
const here = path.dirname(fileURLToPath(import.meta.url));
const base = process.env.QUORIN_TEST_TMP || path.join(here, "..", "..", "..", "build", "test-tmp");
fs.mkdirSync(base, { recursive: true });
const scratch = fs.mkdtempSync(path.join(base, "assets-"));
const home = path.join(scratch, "h");
fs.mkdirSync(home, { mode: 0o700 });
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
// Asks `check` every `every` ms until it answers something, for `ms` ms of
// the wall clock (a check that calls the editor can take a frame or more).
async function until(what, check, ms = 180000, every = 50) {
  for (const end = Date.now() + ms; Date.now() < end; ) {
    const v = await check();
    if (v) return v;
    await sleep(every);
  }
  throw new Error(`esperou demais: ${what}`);
}

const project = path.join(scratch, "amostra");
const made = spawnSync(path.resolve(sampleArg), [path.resolve(descriptionArg), project], { encoding: "utf8" });
if (made.status !== 0) {
  console.error(made.stdout, made.stderr);
  process.exit(1);
}
const library = path.join(project, "assets", "biblioteca");

// A closed box of the given sides, as an OBJ file outside the project.
const sources = path.join(scratch, "fontes");
fs.mkdirSync(sources);
function writeBox(name, x, y, z) {
  const v = [];
  for (const [a, b, c] of [[0, 0, 0], [x, 0, 0], [x, y, 0], [0, y, 0], [0, 0, z], [x, 0, z], [x, y, z], [0, y, z]]) {
    v.push(`v ${a} ${b} ${c}`);
  }
  const faces = ["1 4 3 2", "5 6 7 8", "1 2 6 5", "2 3 7 6", "3 4 8 7", "4 1 5 8"].map((f) => `f ${f}`);
  const file = path.join(sources, `${name}.obj`);
  fs.writeFileSync(file, [...v, ...faces, ""].join("\n"));
  return file;
}

// A package is whole when its manifest reads as one and the bundle and kept
// source it names are on disk and not empty.
function packageWhole(folder) {
  const manifest = path.join(folder, "asset.quorin");
  if (!fs.existsSync(manifest)) return `sem manifesto em ${folder}`;
  // Manifests are written with CR LF line ends on every system.
  const text = fs.readFileSync(manifest, "utf8").replace(/\r\n/g, "\n");
  if (!text.startsWith("QUORIN_ASSET_1\n")) return `manifesto incompleto em ${folder}`;
  const value = (key) => (text.match(new RegExp(`^${key} = (.*)$`, "m")) || [])[1];
  const bundle = value("modelo");
  const source = value("fonte");
  if (!bundle || !(fs.statSync(path.join(folder, bundle), { throwIfNoEntry: false })?.size > 0)) {
    return `pacote sem modelo em ${folder}`;
  }
  if (!source || !(fs.statSync(path.join(folder, "fonte", source), { throwIfNoEntry: false })?.size > 0)) {
    return `pacote sem fonte em ${folder}`;
  }
  return "";
}

const xvfb = spawnEndingWithUs("Xvfb", ["-displayfd", "3", "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-r", "-noreset"], {
  stdio: ["ignore", "ignore", "ignore", "pipe"],
});
let displayNumber = "";
xvfb.stdio[3].on("data", (d) => (displayNumber += d));
await until("o Xvfb escolher o display", () => /\d+\n/.test(displayNumber), 30000);
const callMs = 300000;
const env = {
  ...process.env,
  QUORIN_MCP_HOME: home,
  QUORIN_MCP_PRAZO_MS: String(callMs),
  DISPLAY: `:${displayNumber.trim()}`,
  // The studio's settings and trash stay in the scratch folder.
  XDG_CONFIG_HOME: path.join(scratch, "config"),
  XDG_DATA_HOME: path.join(scratch, "dados"),
};

function xdotool(...args) {
  const r = spawnSync("xdotool", args, { env, encoding: "utf8" });
  return r.status === 0 ? r.stdout : null;
}
// The visible windows of a process (the splash and the working window share
// the title; any of them takes the keys).
const windowsOf = (pid) => (xdotool("search", "--onlyvisible", "--pid", String(pid)) || "").split("\n").filter(Boolean);
async function keys(window, chord) {
  xdotool("windowfocus", "--sync", window);
  xdotool("keydown", chord);
  await sleep(150);
  xdotool("keyup", chord);
  await sleep(150);
}

const programs = [];
function start(executable, args) {
  const child = spawnEndingWithUs(path.resolve(executable), args, { cwd: project, env, stdio: ["ignore", "pipe", "pipe"] });
  const run = { child, said: "", name: path.basename(executable) };
  child.stdout.on("data", (d) => (run.said += d));
  child.stderr.on("data", (d) => (run.said += d));
  run.exited = new Promise((r) => child.once("exit", (code, signal) => r({ code, signal })));
  programs.push(run);
  return run;
}
async function windowOf(run) {
  return until(`a janela de ${run.name}`, () => {
    if (run.child.exitCode !== null) throw new Error(`${run.name} terminou:\n${run.said}`);
    const found = windowsOf(run.child.pid);
    return found.length > 0 ? found[found.length - 1] : null;
  });
}
// The folder of package `id` with its manifest, at the library's top or in
// one of its folders (the studio offers the first folder of a library that
// has some); empty while there is none.
function packageFolder(id) {
  for (const folder of ["", ...fs.readdirSync(library)]) {
    const candidate = path.join(library, folder, id);
    if (fs.existsSync(path.join(candidate, "asset.quorin"))) return candidate;
  }
  return "";
}
// Presses Ctrl+B in the studio until the package's manifest is written: the
// first presses can come before the source's preview is ready.
async function compileInStudio(studio, id) {
  const folder = await until(
    `o pacote ${id} compilado pelo editor de assets`,
    async () => {
      if (studio.child.exitCode !== null) throw new Error(`o editor de assets terminou:\n${studio.said}`);
      if (packageFolder(id)) return packageFolder(id);
      await keys(await windowOf(studio), "ctrl+b");
      return packageFolder(id);
    },
    240000,
    500,
  );
  await until(`o pacote ${id} inteiro`, () => packageWhole(folder) === "", 30000);
  return folder;
}
async function endStudio(studio) {
  studio.child.kill("SIGTERM");
  const late = setTimeout(() => studio.child.kill("SIGKILL"), 60000);
  const end = await studio.exited;
  clearTimeout(late);
  return end;
}

const client = new Client({ name: "ia", version: "1.0.0" });
async function call(name, args = {}) {
  const r = await client.callTool({ name, arguments: args }, undefined, { timeout: callMs + 10000 });
  assert.deepEqual(JSON.parse(r.content[0].text), r.structuredContent);
  return r.structuredContent;
}
const listedIds = async () => (await call("assets_list", { limit: 200 })).assets.map((a) => a.id);
async function step(name, body) {
  process.stdout.write(`- ${name} ... `);
  await body();
  process.stdout.write("ok\n");
}

let failed = false;
try {
  const editor = start(studioArg, []);
  await until("o registro do editor", () => {
    if (editor.child.exitCode !== null) throw new Error(`o editor terminou:\n${editor.said}`);
    return fs.existsSync(path.join(home, "editors", `${editor.child.pid}.json`));
  });
  await client.connect(new StdioClientTransport({ command: path.resolve(mcpArg), args: [], env, stderr: "ignore" }));
  const editorWindow = await windowOf(editor);

  await step("o editor lista os 8 pacotes da amostra", async () => {
    const ids = await listedIds();
    assert.equal(ids.length, 8, JSON.stringify(ids));
    assert.ok(!ids.includes("caixa_de_ferramentas"));
  });

  await step("o editor de assets compila um pacote com o editor do mundo aberto", async () => {
    const studio = start(assetStudioArg, ["--source", writeBox("caixa_de_ferramentas", 2, 1, 3)]);
    await compileInStudio(studio, "caixa_de_ferramentas");
    assert.equal((await endStudio(studio)).code, 0, studio.said);
  });

  await step("o editor que volta a ter o foco rele a biblioteca e assets_list traz o pacote novo", async () => {
    // Nothing told the editor yet: its catalogue is the one it loaded.
    assert.ok(!(await listedIds()).includes("caixa_de_ferramentas"));
    const listed = await until(
      "o pacote novo em assets_list",
      async () => {
        xdotool("windowfocus", "--sync", editorWindow);
        return (await call("assets_list", { query: "caixa_de_ferramentas" })).assets.length === 1;
      },
      120000,
      1000,
    );
    assert.ok(listed);
    // Listed from its manifest; placing it loads it, and the list then has
    // its measures.
    const placed = await call("objects_create", { objects: [{ asset: "caixa_de_ferramentas", x: 3, z: 3 }] });
    assert.equal(placed.ok, true, JSON.stringify(placed));
    const found = await until(
      "o pacote novo carregado",
      async () => {
        const answer = await call("assets_list", { query: "caixa_de_ferramentas" });
        assert.ok(answer.assets, JSON.stringify(answer));
        return answer.assets[0].loaded ? answer.assets[0] : null;
      },
      120000,
      500,
    );
    // In the folder, with the collision and the sides the studio compiled.
    assert.equal(found.category, path.basename(path.dirname(packageFolder("caixa_de_ferramentas"))));
    assert.equal(found.kind, "object");
    assert.equal(found.collision, "caixa");
    assert.equal(found.triangles, 12);
    for (const [axis, side] of [["x", 2], ["y", 1], ["z", 3]]) {
      assert.ok(Math.abs(found.size[axis] - side) < 1e-3, JSON.stringify(found));
    }
    assert.equal((await listedIds()).length, 9);
  });

  await step("uma compilacao do editor de assets ao lado de assets_import deixa os dois pacotes inteiros", async () => {
    const entrada = path.join(project, "entrada");
    fs.mkdirSync(entrada);
    fs.copyFileSync(writeBox("tonel", 1, 2, 1), path.join(entrada, "tonel.obj"));
    const studio = start(assetStudioArg, ["--source", writeBox("bancada", 3, 1, 1)]);
    await windowOf(studio);
    // The import runs as a job in the editor while the studio compiles.
    const importing = call("assets_import", { files: ["entrada/tonel.obj"], select: [{ source: "tonel.obj", id: "tonel" }] });
    await compileInStudio(studio, "bancada");
    const imported = await importing;
    assert.equal(imported.ok, true, JSON.stringify(imported));
    assert.equal(imported.packages[0].registered, true, JSON.stringify(imported));
    assert.equal((await endStudio(studio)).code, 0, studio.said);
    const importedFolder = imported.packages[0].folder
      ? path.resolve(project, imported.packages[0].folder)
      : path.join(library, "importados", "tonel");
    assert.equal(packageWhole(importedFolder), "");
    assert.equal(packageWhole(packageFolder("bancada")), "");
    await until(
      "os dois pacotes em assets_list",
      async () => {
        xdotool("windowfocus", "--sync", editorWindow);
        const ids = await listedIds();
        return ids.includes("tonel") && ids.includes("bancada");
      },
      120000,
      1000,
    );
  });

  await step("o editor sai com 0", async () => {
    // The placement left the map edited: saved first, so the close asks nothing.
    const saved = await call("world_save", {});
    assert.equal(saved.saved, true, JSON.stringify(saved));
    editor.child.kill("SIGTERM");
    const end = await editor.exited;
    assert.equal(end.code, 0, editor.said);
  });
} catch (e) {
  failed = true;
  console.error(e);
  for (const run of programs) console.error(`--- ${run.name} ${run.child.pid}:\n${run.said}`);
} finally {
  await client.close();
  for (const run of programs) {
    if (run.child.exitCode === null && run.child.signalCode === null) {
      run.child.kill("SIGTERM");
      const late = setTimeout(() => run.child.kill("SIGKILL"), 60000);
      await run.exited;
      clearTimeout(late);
    }
  }
  xvfb.kill("SIGTERM");
  if (!failed) fs.rmSync(scratch, { recursive: true, force: true });
}
if (failed) process.exit(1);
console.log("1 passed, 0 failed");
