// The content panel of the real world editor on a library of some hundreds of
// packages, played by xdotool as a person would: a tile clicked and placed in
// the view and the placing undone, a placing given up with Esc, a double click
// that opens the asset viewer, tiles chosen with Ctrl and Shift, a tile
// dragged onto "Favoritos" and one onto a folder, a package sent to the trash
// from the selection bar, the broken package's tile, the performance readout
// (F3) shown and hidden, the terrain's debug colourings, and letters that are
// also the view's shortcuts typed into the panel's search, in the objects
// mode with an object chosen and in the terrain mode after the colourings:
// they only filter the tiles, and the map stays as it was. The official MCP
// client SDK reads the editor's world through quorin_mcp; quorin_studio runs
// on a fresh copy of the sample project, grown with copies of one of its
// packages, one broken package and an empty folder, under its own Xvfb.
//
//   node studio_library_e2e.mjs <quorin_mcp> <quorin_studio> <quorin_sample_project>
//                               <amostra.json> <gallery folder>
//
// Where to click comes from the editor's screen probes (QUORIN_SONDAS): after
// every drawn frame the editor rewrites that file with its control anchors,
// status bar slots, probes and document revision. A picture of the display is
// kept in the gallery for each state.
//
// Every step asserts; the first failure ends the run with exit code 1.

import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { desktopSuite, step } from "./studio_harness.mjs";

// A smaller screen than the other editor suites': the double click below
// needs two presses, each seen by a frame, within 0.4 s, and a smaller view
// is a cheaper frame for the software rasteriser.
const screen = { width: 1280, height: 800 };

const suite = await desktopSuite("studio_library_e2e.mjs", {
  prefix: "biblioteca", pictures: "mcp-biblioteca", width: screen.width, height: screen.height,
});
const { until, scratch, project, env, call, screen: desk } = suite;
const { xdo, picture, pixels, near, readProbes, barText, barSays, anchor, pointer, framesLater, moveTo } = desk;
const revisionNow = async () => (await call("world_info", {})).revision;
// The grown library: `copies` packages made from the sample's crate under new
// ids and names in a folder of their own, and one package whose manifest names
// a model that is not there.
const copies = 300;
const folder = "lote";
const crate = path.join(project, "assets", "biblioteca", "objetos", "amostra_caixote");
const manifest = fs.readFileSync(path.join(crate, "asset.quorin"), "utf8");
assert.match(manifest, /^id = amostra_caixote$/m);
assert.match(manifest, /^modelo = amostra_caixote\.qrnasset$/m);
const lotId = (i) => `lote_${String(i).padStart(3, "0")}`;
for (let i = 0; i < copies; i++) {
  const id = lotId(i);
  const into = path.join(project, "assets", "biblioteca", folder, id);
  fs.cpSync(crate, into, { recursive: true });
  fs.renameSync(path.join(into, "amostra_caixote.qrnasset"), path.join(into, `${id}.qrnasset`));
  fs.writeFileSync(
    path.join(into, "asset.quorin"),
    manifest
      .replace(/^id = .*$/m, `id = ${id}`)
      .replace(/^nome = .*$/m, `nome = Lote ${String(i).padStart(3, "0")}`)
      .replace(/^modelo = .*$/m, `modelo = ${id}.qrnasset`),
  );
}
// An empty folder of the library, where a tile is dragged.
const shelf = "guardados";
fs.mkdirSync(path.join(project, "assets", "biblioteca", shelf));
const broken = path.join(project, "assets", "biblioteca", folder, "lote_quebrado");
fs.mkdirSync(broken, { recursive: true });
fs.writeFileSync(
  path.join(broken, "asset.quorin"),
  manifest
    .replace(/^id = .*$/m, "id = lote_quebrado")
    .replace(/^nome = .*$/m, "nome = Lote quebrado")
    .replace(/^modelo = .*$/m, "modelo = faltando.qrnasset"),
);

const trash = path.join(scratch, "dados", "Trash");

await suite.run(async () => {
  const { window, press, click, rest, origin, palette } = desk;
  // The view's grid is rebuilt and drawn every frame. Its button is the first
  // of the view's action strip, 168 px in from the view's right edge at this
  // screen size; the double click hides the grid for its own frames.
  const toggleGrid = () => click(803, 138);
  // The probes of the content panel, read from one dump.
  const tiles = (p) => Object.fromEntries(Object.entries(p.probes)
    .filter(([k]) => k.startsWith("TestAssetTile/")).map(([k, v]) => [k.slice(14), v]));
  const chosen = (p) => Object.keys(p.probes).filter((k) => k.startsWith("TestAssetSelected/")).map((k) => k.slice(18));
  const row = (p, name) => p.probes[`TestLibraryFolderRow/${name}`];
  const sorted = (ids) => ids.slice().sort();

  let revision;
  await step(`o editor abre a amostra com ${copies} copias e um pacote quebrado na biblioteca`, async () => {
    revision = await revisionNow();
    // Page by page: a library this big does not come in one answer.
    const listed = { assets: [] };
    for (let cursor; ; ) {
      const page = await call("assets_list", cursor ? { category: folder, cursor } : { category: folder });
      assert.equal(page.ok, true, JSON.stringify(page));
      listed.assets.push(...page.assets);
      listed.total = page.total;
      if (!page.next_cursor) break;
      cursor = page.next_cursor;
    }
    const ids = new Set(listed.assets.map((a) => a.id));
    for (let i = 0; i < copies; i++) assert.ok(ids.has(lotId(i)), `${lotId(i)} nao esta na biblioteca`);
    const lot = listed.assets.filter((a) => a.id.startsWith("lote_") && a.id !== "lote_quebrado");
    assert.equal(lot.length, copies, JSON.stringify(listed.total));
    const bad = listed.assets.find((a) => a.id === "lote_quebrado");
    // The broken package is listed, its model not loaded.
    assert.ok(bad, "o pacote quebrado nao esta na lista");
    assert.equal(bad.available, false, JSON.stringify(bad));
    assert.equal(bad.loaded, false, JSON.stringify(bad));
    assert.equal(listed.total, copies + 1);
    assert.equal(listed.assets.length, copies + 1);
    const p = await framesLater(2);
    assert.equal(p.mode.revision, revision);
    assert.deepEqual([p.window.width, p.window.height, p.window.scale], [screen.width, screen.height, 1]);
    assert.deepEqual(origin(), { x: 0, y: 0 });
    picture("inicio");
  });

  // The content drawer open on the lot's folder, its first tiles in sight:
  // "Conteúdo" in the palette flips the drawer (a click in the view closes
  // an unpinned one), a click on the folder's row shows its packages.
  const lotShown = (q) => {
    const shown = Object.keys(tiles(q));
    return shown.length >= 8 && shown.includes(lotId(0)) && shown.every((id) => id.startsWith("lote_"));
  };
  async function openLot() {
    let p = await framesLater(1);
    for (let i = 0; i < 3 && !row(p, "Favoritos"); i++) {
      await palette("conteudo");
      await rest();
      p = await framesLater(2);
    }
    assert.ok(row(p, "Favoritos"), `o painel Conteudo nao abriu: ${Object.keys(p.probes).join(" ")}`);
    if (lotShown(p)) return p;
    const lot = Object.keys(p.probes).find((k) => k.startsWith("TestLibraryFolderRow/") && k.endsWith(folder));
    assert.ok(lot, `a pasta ${folder} nao esta na coluna: ${Object.keys(p.probes).filter((k) => k.includes("Folder")).join(" ")}`);
    await click(p.probes[lot].x, p.probes[lot].y);
    await rest();
    return until("as pecas do lote nos ladrilhos", async () => {
      const q = await framesLater(1);
      return lotShown(q) ? q : null;
    }, 60000, 200);
  }
  await step("Ctrl+K \"conteudo\" abre o painel, e a pasta do lote mostra as suas pecas", async () => {
    const p = await openLot();
    assert.ok(row(p, "Todos") && row(p, "Recentes"));
    // Hundreds of packages do not all fit: only the tiles in sight have probes.
    const shown = Object.keys(tiles(p));
    assert.ok(shown.length < copies, `${shown.length} ladrilhos visiveis`);
    assert.ok(!shown.includes(lotId(copies - 1)), shown.join(" "));
    picture("lote");
  });

  await step("um clique num ladrilho e outro na vista poem a peca, e um Ctrl+Z a tira", async () => {
    const id = lotId(0);
    const count = async () => (await call("objects_query", { asset: id, limit: 1 })).total;
    assert.equal(await count(), 0);
    const p = await openLot();
    const t = tiles(p)[id];
    await click(t.x, t.y);
    await rest();
    const q = await framesLater(2);
    assert.deepEqual(chosen(q), [id]);
    // The ground in the view above the drawer.
    await click(800, 300);
    await rest();
    await until("a peca posta no mapa", async () => (await count()) === 1, 60000, 200);
    // Placing loads the copy's model; the broken package still has none.
    const [mine] = (await call("assets_list", { query: id })).assets;
    assert.equal(mine.loaded, true, JSON.stringify(mine));
    assert.ok(mine.size.x > 0 && mine.size.y > 0, JSON.stringify(mine));
    const [still] = (await call("assets_list", { query: "lote_quebrado" })).assets;
    assert.equal(still.loaded, false, JSON.stringify(still));
    const placed = await revisionNow();
    assert.ok(placed > revision);
    await press("Escape");
    await rest();
    await framesLater(3);
    assert.equal(await count(), 1, "o Esc depois de por a peca mudou o mapa");
    picture("posto");
    await press("ctrl+z");
    await rest();
    await until("a peca tirada pelo Ctrl+Z", async () => (await count()) === 0, 60000, 200);
    revision = await revisionNow();
    picture("posto-desfeito");
  });

  const placingText = "Clique no terreno para colocar. Q/E giram, +/- alteram o tamanho.";
  // Esc, again while an open drawer takes it first, until the placing ends.
  async function cancelPlacing() {
    const done = /Operação cancelada\.|Colocação cancelada\./;
    for (let i = 0; i < 3; i++) {
      await press("Escape");
      if (done.test(barText(await framesLater(2)))) return;
    }
    assert.fail(`o Esc nao desistiu da colocacao: ${barText(await framesLater(1))}`);
  }
  await step("Esc depois do clique num ladrilho desiste da colocacao: o clique na vista nao poe nada", async () => {
    const id = lotId(2);
    const count = async () => (await call("objects_query", { asset: id, limit: 1 })).total;
    const p = await openLot();
    await click(tiles(p)[id].x, tiles(p)[id].y);
    await rest();
    // The model loads first; the preview follows the pointer once it is in.
    await until("a previa da colocacao", async () => barSays(await framesLater(1), placingText), 60000, 200);
    moveTo(800, 300);
    await framesLater(3);
    picture("esperando-colocar");
    // The first Esc collapses the unpinned drawer; the preview stays.
    await press("Escape");
    const q = await framesLater(2);
    assert.ok(!row(q, "Favoritos"), "o primeiro Esc nao recolheu a gaveta do Conteudo");
    assert.ok(barSays(q, placingText), barText(q));
    await cancelPlacing();
    picture("esc-desistiu");
    await click(800, 300);
    await rest();
    await framesLater(3);
    assert.equal(await count(), 0, "o clique na vista depois do Esc pos a peca");
    assert.equal(await revisionNow(), revision, "o Esc e o clique na vista mudaram o mapa");
  });

  // The next frame drawn after the one on file, looked for at once: the
  // press and the release of a click each need a frame of their own.
  async function nextFrame() {
    const now = readProbes().frame;
    let nudge = 0;
    return until(`o quadro depois do ${now}`, () => {
      const p = readProbes();
      if (p && p.frame > now) return { p, at: Date.now() };
      if (++nudge % 40 === 0) {
        spawnSync("xdotool", ["mousemove", String(pointer.x + ((nudge / 40) % 2)), String(pointer.y)], { env });
      }
      return null;
    }, 60000, 5);
  }
  const viewerOpen = (p) => Boolean(anchor(p, "Visualizador/Fechar"));
  await step("um duplo clique num ladrilho abre o visualizador, e o Esc o fecha sem mudar o mapa", async () => {
    // The copy placed before has its model in memory.
    const id = lotId(0);
    await toggleGrid();
    const p = await openLot();
    const t = tiles(p)[id];
    moveTo(t.x, t.y);
    await framesLater(2);
    xdo("mousedown", "1");
    await nextFrame();
    xdo("mouseup", "1");
    const first = await nextFrame();
    xdo("mousedown", "1");
    await nextFrame();
    xdo("mouseup", "1");
    const second = await nextFrame();
    // The editor times a click by the frame that takes its release: the two
    // frames came this far apart, give or take one poll.
    const gap = second.at - first.at;
    await rest();
    const opened = await framesLater(2);
    if (!viewerOpen(opened)) {
      // Clicks too far apart for a double click are two picks: the preview
      // of the second one is up, and the viewer stays closed. Slow frames
      // (an instrumented editor on a busy machine) put them there.
      console.log(`(quadros lentos demais para o duplo clique: ${gap} ms entre os cliques) `);
      assert.ok(gap > 300, `dois cliques a ${gap} ms nao abriram o visualizador`);
      assert.ok(barSays(opened, placingText), barText(opened));
      await cancelPlacing();
      await rest();
      await toggleGrid();
      assert.equal(await revisionNow(), revision);
      return;
    }
    console.log(`(duplo clique: ${gap} ms entre os cliques) `);
    assert.ok(barSays(opened, "Visualizador: arraste para girar"), barText(opened));
    for (const name of ["Visualizador/Anterior", "Visualizador/Próximo", "Visualizador/Colocar no mapa", "Visualizador/Malha"]) {
      assert.ok(anchor(opened, name), `${name} nao esta no visualizador aberto`);
    }
    picture("visualizador");
    await press("Escape");
    await rest();
    const closed = await until("o visualizador fechado", async () => {
      const q = await framesLater(1);
      return viewerOpen(q) ? null : q;
    }, 30000, 200);
    // The viewer gave up the first click's placing: a click in the view puts nothing.
    await click(800, 300);
    await rest();
    await framesLater(2);
    assert.equal((await call("objects_query", { asset: id, limit: 1 })).total, 0);
    assert.equal(await revisionNow(), revision);
    assert.ok(!viewerOpen(closed));
    picture("visualizador-fechado");
    await toggleGrid();
  });

  await step("Ctrl+clique escolhe ladrilhos soltos e Shift+clique uma faixa", async () => {
    const p = await openLot();
    const t = tiles(p);
    const [a, b, c, d] = [lotId(1), lotId(3), lotId(5), lotId(4)];
    for (const id of [a, b, c]) assert.ok(t[id], `sem ladrilho de ${id}`);
    xdo("windowfocus", "--sync", window);
    xdo("keydown", "ctrl");
    await framesLater(2);
    await click(t[a].x, t[a].y);
    await click(t[b].x, t[b].y);
    xdo("keyup", "ctrl");
    await rest();
    let q = await framesLater(2);
    assert.deepEqual(chosen(q), [a, b]);
    picture("ctrl-clique");
    // From the last Ctrl-clicked tile to the Shift-clicked one.
    xdo("keydown", "shift");
    await framesLater(2);
    await click(t[c].x, t[c].y);
    xdo("keyup", "shift");
    await rest();
    q = await framesLater(2);
    assert.deepEqual(sorted(chosen(q)), sorted([b, d, c]));
    picture("shift-clique");
    assert.equal(await revisionNow(), revision, "escolher ladrilhos mudou o mapa");
  });

  // A press on `from`, a move in steps, each one drawn, so that the drag
  // starts and the row under `to` takes it, a picture before the release.
  async function drag(from, to, name) {
    assert.ok(from && to, `arrasto sem ponto: ${JSON.stringify([from, to])}`);
    moveTo(from.x, from.y);
    await framesLater(2);
    xdo("mousedown", "1");
    await framesLater(2);
    for (let k = 1; k <= 6; k++) {
      moveTo(from.x + ((to.x - from.x) * k) / 6, from.y + ((to.y - from.y) * k) / 6);
      await framesLater(2);
    }
    picture(name);
    xdo("mouseup", "1");
    await framesLater(2);
    await rest();
  }

  await step("um ladrilho arrastado para \"Favoritos\" entra no arquivo dos favoritos", async () => {
    const file = path.join(project, "maps", "assets-favoritos.settings");
    const id = lotId(7);
    const before = fs.existsSync(file) ? fs.readFileSync(file, "utf8") : "";
    assert.ok(!before.includes(id));
    const p = await openLot();
    await drag(tiles(p)[id], row(p, "Favoritos"), "arrasto-sobre-favoritos");
    const after = await until("o arquivo dos favoritos com a peca", () => {
      const text = fs.existsSync(file) ? fs.readFileSync(file, "utf8") : "";
      return text.includes(id) ? text : null;
    }, 60000, 200);
    assert.ok(barSays(await framesLater(1), "1 asset nos favoritos."), "a barra de estado nao disse o favorito");
    assert.equal(await revisionNow(), revision, "favoritar mudou o mapa");
    // The Favoritos folder lists it.
    const q = await framesLater(1);
    await click(row(q, "Favoritos").x, row(q, "Favoritos").y);
    await rest();
    await until("a peca na pasta Favoritos", async () => {
      const shown = Object.keys(tiles(await framesLater(1)));
      return shown.includes(id) ? shown : null;
    }, 60000, 200);
    picture("favoritos");
  });

  await step(`um ladrilho arrastado para a pasta ${shelf} leva o pacote para ela no disco e no painel`, async () => {
    const id = lotId(8);
    const from = path.join(project, "assets", "biblioteca", folder, id);
    const to = path.join(project, "assets", "biblioteca", shelf, id);
    assert.ok(fs.existsSync(path.join(from, "asset.quorin")));
    const p = await openLot();
    await drag(tiles(p)[id], row(p, shelf), "arrasto-sobre-pasta");
    await until("o pacote na pasta nova, no disco", () =>
      fs.existsSync(path.join(to, "asset.quorin")) && !fs.existsSync(from), 60000, 200);
    assert.ok(fs.existsSync(path.join(to, `${id}.qrnasset`)), fs.readdirSync(to).join(" "));
    await until("o aviso da mudanca", async () => barSays(await framesLater(1), `1 asset em ${shelf}.`), 30000, 200);
    assert.equal(await revisionNow(), revision, "mudar o pacote de pasta mudou o mapa");
    // The id stays, now filed under the new folder.
    const [moved] = (await call("assets_list", { query: id })).assets;
    assert.equal(moved && moved.category, shelf, JSON.stringify(moved));
    const q = await framesLater(1);
    assert.ok(!Object.keys(tiles(q)).includes(id), "o pacote ficou entre os do lote");
    await click(row(q, shelf).x, row(q, shelf).y);
    await rest();
    const shown = await until(`a peca na pasta ${shelf}`, async () => {
      const t = Object.keys(tiles(await framesLater(1)));
      return t.includes(id) ? t : null;
    }, 60000, 200);
    assert.deepEqual(shown, [id]);
    picture("pasta-guardados");
  });

  await step("Lixeira na barra da selecao, confirmada, manda o pacote para a lixeira da pasta de dados", async () => {
    const id = lotId(9);
    const from = path.join(project, "assets", "biblioteca", folder, id);
    assert.ok(fs.existsSync(path.join(from, "asset.quorin")));
    const p = await openLot();
    // A Ctrl+click makes a set of one, and the selection bar shows.
    xdo("windowfocus", "--sync", window);
    xdo("keydown", "ctrl");
    await framesLater(2);
    await click(tiles(p)[id].x, tiles(p)[id].y);
    xdo("keyup", "ctrl");
    await rest();
    const q = await until("a barra da selecao", async () => {
      const r = await framesLater(1);
      return r.probes.TestAssetRecycle ? r : null;
    }, 30000, 200);
    assert.deepEqual(chosen(q), [id]);
    const arm = /Clique em Confirmar para mandar 1 asset para a Lixeira do (Linux|Windows)\./;
    const gone = /1 asset foi para a Lixeira do (Linux|Windows)\./;
    // The first click arms the button: its label grows leftwards from the
    // same right end, so the point stays on it. Without a second click
    // within 4 s it goes back to "Lixeira".
    const idle = q.probes.TestAssetRecycle;
    await click(idle.x, idle.y);
    const armed = await until("o primeiro clique da Lixeira", async () => {
      const r = await framesLater(1);
      return arm.test(barText(r)) ? r : null;
    }, 30000, 100);
    assert.ok(armed.probes.TestAssetRecycle && armed.probes.TestAssetRecycle.x < idle.x, JSON.stringify(armed.probes.TestAssetRecycle));
    picture("lixeira-armada");
    await until("a Lixeira desarmada depois de 4 s", async () => {
      const r = await framesLater(1);
      return r.probes.TestAssetRecycle && r.probes.TestAssetRecycle.x === idle.x ? r : null;
    }, 30000, 200);
    assert.ok(fs.existsSync(path.join(from, "asset.quorin")), "o botao desarmado mandou o pacote");
    // Then two clicks in a row, each press and release in a frame of its
    // own, so that the second comes within the 4 s; made again when slow
    // frames let it come too late and only arm the button anew.
    for (let attempt = 0; attempt < 3 && !gone.test(barText(await framesLater(1))); attempt++) {
      for (let k = 0; k < 2; k++) {
        xdo("mousedown", "1");
        await nextFrame();
        xdo("mouseup", "1");
        await nextFrame();
      }
    }
    await rest();
    await until("o aviso da Lixeira", async () => gone.test(barText(await framesLater(1))), 30000, 200);
    // The package left the library folder for the trash of the data folder,
    // with the record that can put it back.
    assert.ok(!fs.existsSync(from), `${from} ficou`);
    assert.ok(fs.existsSync(path.join(trash, "files", id, "asset.quorin")),
      `${id} nao esta em ${trash}: ${fs.existsSync(trash) ? fs.readdirSync(path.join(trash, "files")).join(" ") : "sem lixeira"}`);
    const info = fs.readFileSync(path.join(trash, "info", `${id}.trashinfo`), "utf8");
    assert.match(info, /^\[Trash Info\]\nPath=.*\nDeletionDate=\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\n$/, info);
    assert.ok(info.includes(`Path=${from}\n`), info);
    const real = path.join(os.homedir(), ".local", "share", "Trash", "info", `${id}.trashinfo`);
    assert.ok(!fs.existsSync(real) || !fs.readFileSync(real, "utf8").includes(scratch), "a lixeira de verdade recebeu o pacote");
    assert.equal((await call("assets_list", { query: id })).assets.length, 0);
    const after = await framesLater(2);
    assert.ok(!Object.keys(tiles(after)).includes(id), "o ladrilho do pacote ficou no painel");
    assert.ok(!after.probes.TestAssetRecycle, "a barra da selecao ficou");
    assert.equal(await revisionNow(), revision, "mandar para a Lixeira mudou o mapa");
    picture("lixeira");
  });

  // Thumbnails of 96: the tile is 96 wide and 98 high, its probe 48 in and
  // 39 down, its picture 70 high from 2 in; the unavailable badge is a
  // circle of 8 at 13 in and 61 down with the error mark in red.
  const tileCorner = (t) => ({ x: Math.round(t.x - 48), y: Math.round(t.y - 39.2) });
  const redAround = (img, x, y) => {
    let red = 0;
    for (let dy = -7; dy <= 7; dy++) for (let dx = -7; dx <= 7; dx++) if (near(img.at(x + dx, y + dy), [228, 93, 93], 40)) red++;
    return red;
  };
  await step("o ladrilho do pacote quebrado mostra o selo vermelho de indisponivel e nenhuma foto", async () => {
    const p = await openLot();
    const first = tiles(p)[lotId(0)];
    moveTo(first.x, first.y);
    await framesLater(1);
    // The wheel over the tiles, until the lot's last package is in sight.
    await until("o ladrilho do pacote quebrado", async () => {
      xdo("click", "--repeat", "12", "--delay", "20", "5");
      return tiles(await framesLater(2)).lote_quebrado;
    }, 120000, 100);
    await rest();
    // Listed and not yet tried, the package counts as ready; the badge comes
    // once the load its photo asked for has failed.
    let q, img, b, badRed = 0;
    await until("o selo vermelho no pacote quebrado", async () => {
      q = await framesLater(2);
      const bad = tiles(q).lote_quebrado;
      assert.ok(bad, "o ladrilho do pacote quebrado saiu da vista");
      img = pixels(picture("quebrado"));
      b = tileCorner(bad);
      badRed = redAround(img, b.x + 13, b.y + 61);
      return badRed >= 8;
    }, 90000, 1000).catch((e) => {
      throw new Error(`${e.message}: ${badRed} ${JSON.stringify(img && img.at(b.x + 13, b.y + 61))}`);
    });
    // No photo: the picture's corner is the recessed placeholder.
    assert.ok(near(img.at(b.x + 6, b.y + 6), [27, 27, 27], 8), JSON.stringify(img.at(b.x + 6, b.y + 6)));
    // The tiles of packages that load have no badge at the same place.
    const others = Object.entries(tiles(q)).filter(([k]) => k !== "lote_quebrado");
    assert.ok(others.length > 0);
    for (const [k, t] of others.slice(-4)) {
      const c = tileCorner(t);
      assert.equal(redAround(img, c.x + 13, c.y + 61), 0, `${k} tem selo vermelho`);
    }
    assert.equal(await revisionNow(), revision);
  });

  // The content panel's search field, typed into as a person does: the
  // pointer into the field, a click, then one key at a time, each held over
  // frames of its own, the first one right after the release. Its place comes
  // from the header's anchors: it ends 4 before the filter button, which
  // stands 64 left of the thumbnail-size slider, on the slider's row, and it
  // is never narrower than 160 (the header's one-row form, with the folder
  // column).
  function searchField(p) {
    const slider = anchor(p, "Conteúdo/Tamanho das miniaturas");
    assert.ok(slider, `o controle do tamanho das miniaturas nao tem ancora: ${p.anchors.map((a) => a.name).join(" | ")}`);
    const k = p.window.scale;
    const o = origin();
    return { x: Math.round(o.x + slider.x - (68 + 80) * k), y: Math.round(o.y + slider.y + slider.h / 2) };
  }
  const selectedIds = (p) => Object.keys(p.probes).filter((k) => k.startsWith("TestSelected/")).map((k) => k.slice(13));
  const gestureOf = (p) => Object.keys(p.probes).filter((k) => k.startsWith("TestGesture/")).join(" ");
  // Keys that are also the view's shortcuts in some mode, typed into the
  // search: the first word finds only the broken package among the lot's,
  // the rest matches nothing.
  const findsBroken = ["q", "u", "e", "b", "r", "a", "d", "o"];
  const findsNothing = ["Delete", "g", "h", "t", "f", "w", "s", "bracketright", "1"];
  async function typeIntoSearch(expectMode, why) {
    const p = await openLot();
    const before = { revision: await revisionNow(), selected: selectedIds(p), gesture: gestureOf(p) };
    assert.equal(p.mode.mode, expectMode, why);
    assert.equal(p.mode.revision, before.revision);
    const at = searchField(p);
    moveTo(at.x, at.y);
    await framesLater(2);
    xdo("mousedown", "1");
    await framesLater(2);
    xdo("mouseup", "1");
    for (const key of findsBroken) await press(key);
    const found = await until("a busca com o pacote quebrado", async () => {
      const q = await framesLater(1);
      const shown = Object.keys(tiles(q));
      return shown.length === 1 && shown[0] === "lote_quebrado" ? q : null;
    }, 30000, 200).catch(async (e) => {
      const q = await framesLater(1);
      throw new Error(`${e.message} (${why}): ladrilhos ${Object.keys(tiles(q)).join(" ")}; modo ${q.mode.mode}; ` +
        `revisao ${before.revision} -> ${await revisionNow()}; selecao ${selectedIds(q).join(" ")}; ${barText(q)}`);
    });
    assert.equal(found.mode.mode, expectMode, `${why}: as letras mudaram o modo`);
    for (const key of findsNothing) await press(key);
    const none = await until("a busca sem nenhum pacote", async () => {
      const q = await framesLater(1);
      return Object.keys(tiles(q)).length === 0 ? q : null;
    }, 30000, 200);
    // Still typing in the field: the panel and its lot are there, the view's
    // mode, selection and gesture as they were, the map untouched.
    assert.ok(row(none, "Favoritos"), `${why}: a gaveta do Conteudo fechou`);
    assert.equal(none.mode.mode, expectMode, `${why}: as letras mudaram o modo`);
    assert.deepEqual(selectedIds(none), before.selected, `${why}: as letras mudaram a selecao`);
    assert.equal(gestureOf(none), before.gesture, `${why}: as letras comecaram um gesto na vista`);
    assert.equal(none.mode.revision, before.revision, `${why}: as letras mudaram o mapa`);
    assert.equal(await revisionNow(), before.revision, `${why}: as letras mudaram o mapa`);
    picture(`busca-${expectMode}`);
    // The field emptied with its own keys; the lot comes back.
    for (let i = 0; i < findsBroken.length + findsNothing.length; i++) await press("BackSpace");
    await until("o lote de volta na busca vazia", async () => lotShown(await framesLater(1)), 30000, 200);
    assert.equal(await revisionNow(), before.revision, `${why}: apagar a busca mudou o mapa`);
    return before;
  }

  // The share of dark panel pixels inside the readout's place: the view's
  // top left corner, 8 in and 36 down, 360 wide (the window's layout is fixed
  // by the display's size). The ground there is green and its plants sway,
  // so a whole-picture difference tells nothing.
  function readoutShare(file) {
    const img = pixels(file);
    let dark = 0;
    let all = 0;
    for (let y = 180; y < 560; y += 4) {
      for (let x = 300; x < 620; x += 4) {
        const [r, g, b] = img.at(x, y);
        all++;
        if (Math.abs(r - g) < 14 && Math.abs(g - b) < 14 && r < 70) dark++;
      }
    }
    return dark / all;
  }
  await step("F3 mostra o painel Desempenho no canto da vista e F3 de novo o esconde", async () => {
    await rest();
    await framesLater(3);
    const before = readoutShare(picture("f3-antes"));
    assert.ok(before < 0.2, `o canto da vista ja estava escuro: ${before}`);
    await press("F3");
    await rest();
    await framesLater(3);
    const shown = readoutShare(picture("f3-aberto"));
    assert.ok(shown > 0.7, `o painel Desempenho nao apareceu: ${shown}`);
    await press("F3");
    await rest();
    await framesLater(3);
    const hidden = readoutShare(picture("f3-fechado"));
    assert.ok(hidden < 0.2, `o painel Desempenho ficou: ${hidden}`);
    assert.equal(await revisionNow(), revision);
  });

  await step("letras que sao atalhos da vista, digitadas na busca do Conteudo com um objeto escolhido, so filtram os pacotes", async () => {
    // The drawer out of the way, an object of the map chosen in the view.
    let p = await framesLater(1);
    for (let i = 0; i < 3 && row(p, "Favoritos"); i++) {
      await press("Escape");
      p = await framesLater(2);
    }
    assert.ok(!row(p, "Favoritos"), "a gaveta do Conteudo nao recolheu");
    const candidates = Object.entries(p.probes)
      .filter(([k, v]) => k.startsWith("TestObjectCentre/") && v.x > 300 && v.x < 1100 && v.y > 160 && v.y < 520);
    assert.ok(candidates.length > 0, "nenhum objeto do mapa na vista");
    let chosenNow = [];
    for (const [, v] of candidates.slice(0, 4)) {
      await click(v.x, v.y);
      await rest();
      chosenNow = selectedIds(await framesLater(2));
      if (chosenNow.length) break;
    }
    assert.ok(chosenNow.length > 0, "o clique num objeto da vista nao o escolheu");
    assert.equal(await revisionNow(), revision, "escolher um objeto mudou o mapa");
    const before = await typeIntoSearch(0, "no modo objetos");
    assert.deepEqual(before.selected, chosenNow, "abrir o Conteudo mudou a selecao");
    // The drawer closed and the choice let go with Esc, as they were.
    p = await framesLater(1);
    for (let i = 0; i < 4 && (row(p, "Favoritos") || selectedIds(p).length); i++) {
      await press("Escape");
      p = await framesLater(2);
    }
    assert.equal(selectedIds(p).length, 0, "o Esc nao largou o objeto");
    assert.equal(await revisionNow(), revision);
  });

  await step("as cores de depuracao do terreno (\"colorir\") mudam as cores do chao, e \"Relevo sem cores\" as devolve", async () => {
    await palette("terreno");
    await rest();
    const p = await until("o modo Terreno", async () => {
      const q = await framesLater(1);
      return q.mode.mode === 1 && q.probes.TestTerrainCentre ? q : null;
    }, 60000, 200);
    const centre = p.probes.TestTerrainCentre;
    assert.ok(centre.x >= 0, "o centro do terreno nao esta na vista");
    // Points of ground around the heightfield's centre, above the drawer.
    const points = [];
    for (const dx of [-120, 0, 120]) for (const dy of [-60, 0, 40]) points.push([Math.round(centre.x + dx), Math.round(centre.y + dy)]);
    await framesLater(3);
    const plain = pixels(picture("terreno-sem-cores"));
    const colours = {};
    const told = {
      altura: "Chão colorido por altura: azul no mais baixo, branco no mais alto.",
      inclinacao: "Chão colorido por inclinação: verde plano, vermelho a partir de 60°.",
      pesos: "Chão colorido pelos pesos: cada camada numa cor, cinza onde o chão está nu.",
    };
    for (const [query, name] of [["colorir por altura", "altura"], ["colorir por inclinacao", "inclinacao"], ["colorir pelos pesos", "pesos"]]) {
      await palette(query);
      await rest();
      await until(`o aviso de "${query}"`, async () => barSays(await framesLater(1), told[name]), 60000, 200);
      await framesLater(2);
      const img = pixels(picture(`terreno-${name}`));
      colours[name] = points.map((pt) => img.at(...pt));
      const moved = points.filter((pt, i) => !near(plain.at(...pt), colours[name][i], 30)).length;
      assert.ok(moved >= points.length / 2, `"${query}" nao mudou o chao: ${moved}/${points.length} ${JSON.stringify(colours[name])}`);
    }
    const differ = (a, b) => points.filter((_, i) => !near(colours[a][i], colours[b][i], 30)).length;
    assert.ok(differ("altura", "inclinacao") >= 1 || differ("altura", "pesos") >= 1, JSON.stringify(colours));
    await palette("relevo sem cores");
    await rest();
    await framesLater(4);
    const back = pixels(picture("terreno-de-volta"));
    // The plants sway in the wind: a point or two may show another blade.
    const same = points.filter((pt) => near(back.at(...pt), plain.at(...pt), 30)).length;
    assert.ok(same >= points.length - 2, `o chao nao voltou as cores de antes: ${same}/${points.length}`);
    assert.equal(await revisionNow(), revision, "as cores de depuracao mudaram o mapa");
  });

  await step("depois das cores de depuracao do terreno, as mesmas letras na busca do Conteudo so filtram os pacotes", async () => {
    await typeIntoSearch(1, "no modo Terreno depois das cores");
    const p = await framesLater(1);
    assert.ok(!p.probes.TestTerrainStroke, "as letras abriram um traco no terreno");
  });

  await step("o editor sai com 0", async () => {
    // Last, since every step above waits for frames and the suites' own
    // profile draws them cheaper: the performance profile chosen by the AI
    // leaves the document as it was (not saved: the project's settings stay).
    const before = await revisionNow();
    const q = await call("quality_set", { profile: "desempenho", save: false });
    assert.equal(q.ok, true, JSON.stringify(q));
    assert.equal(q.document_changed, false, JSON.stringify(q));
    assert.equal(await revisionNow(), before);
    suite.editor.child.kill("SIGTERM");
    const end = await suite.editor.exited;
    assert.equal(end.code, 0, suite.editor.said);
  });
});
