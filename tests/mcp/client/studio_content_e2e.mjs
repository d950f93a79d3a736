// The content panel and the look panels of the real world editor, seen from an
// AI client: the official MCP client SDK drives quorin_mcp, which forwards
// every call over the bridge to quorin_studio running on a fresh copy of the
// sample project under its own Xvfb, while xdotool plays the person at the
// same window (the command palette, F8, the content panel's Importar and an
// import card's Cancelar). The tile of a package imported by the AI shows
// the photo of its model, and a house is made right after the kit's install.
//
//   node studio_content_e2e.mjs <quorin_mcp> <quorin_studio> <quorin_sample_project>
//                               <amostra.json> <gallery folder>
//
// Where to click and what the status bar says come from the editor's screen
// probes (QUORIN_SONDAS): after every drawn frame the editor rewrites that file
// with its control anchors, status bar slots, probes and document revision.
// A picture of the display is kept in the gallery for each state.
//
// Every step asserts; the first failure ends the run with exit code 1.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { desktopSuite, step, writeBox } from "./studio_harness.mjs";

const suite = await desktopSuite("studio_content_e2e.mjs", { prefix: "conteudo", pictures: "mcp-conteudo", picker: true });
const { until, scratch, project, call, screen: desk } = suite;
const { picture, pixels, near, barText, anchor, framesLater } = desk;
const { choice, asked } = suite.picker;
const revisionNow = async () => (await call("world_info", {})).revision;

await suite.run(async () => {
  const { press, click, rest, origin, clickAnchor, palette } = desk;

  let revision;
  await step("o editor abre a amostra com os 8 pacotes, e as sondas dizem a mesma revisao", async () => {
    const w = await call("world_info", {});
    revision = w.revision;
    assert.equal((await call("assets_list", {})).assets.length, 8);
    const p = await framesLater(2);
    assert.equal(p.mode.revision, revision, JSON.stringify(p.mode));
    assert.equal(p.mode.dirty, false);
    // The window fills the display, so a picture's pixels are the window's.
    assert.deepEqual([p.window.width, p.window.height, p.window.scale], [1600, 1000, 1]);
    assert.deepEqual(origin(), { x: 0, y: 0 });
    picture("inicio");
  });

  await step("assets_import de um FIFO no projeto responde invalid_argument e o editor segue respondendo", async () => {
    // The call runs on the editor's main thread: a FIFO read there would
    // stop the window and every later call until something wrote into it.
    const fifo = path.join(project, "entrada", "canal.glb");
    fs.mkdirSync(path.dirname(fifo), { recursive: true });
    execFileSync("mkfifo", [fifo]);
    try {
      const refused = await call("assets_import", { files: ["entrada/canal.glb"] });
      assert.equal(refused.error?.code, "invalid_argument", JSON.stringify(refused));
      assert.match(refused.error.message, /canal\.glb nao e um arquivo comum nem uma pasta/);
      const p = await framesLater(2);
      assert.equal(p.mode.revision, revision, JSON.stringify(p.mode));
      assert.equal((await call("world_info", {})).revision, revision);
      assert.ok(fs.lstatSync(fifo).isFIFO());
    } finally {
      fs.rmSync(fifo, { force: true });
    }
  });

  await step("assets_compose junta um grupo num objeto do editor e history_undo devolve as pecas", async () => {
    const objects = [{ asset: "amostra_caixote", name: "Pilha", x: 4, z: 4, ref: "raiz" }];
    for (let i = 0; i < 2; i++) objects.push({ asset: "amostra_barril", x: 1 + 1.2 * i, z: 1, parent_ref: "raiz" });
    const placed = await call("objects_create", { objects, base_revision: revision });
    assert.equal(placed.ok, true, JSON.stringify(placed));
    const ids = placed.created.map((c) => c.id);
    revision = placed.revision;
    const done = await call("assets_compose", { root: ids[0], base_revision: revision });
    assert.equal(done.ok, true, JSON.stringify(done));
    assert.equal(done.job.state, "done", JSON.stringify(done));
    assert.equal(done.swapped, true, JSON.stringify(done));
    assert.equal(done.package.id, "pilha");
    assert.equal(done.package.registered, true);
    assert.deepEqual(done.removed.slice().sort(), ids.slice(1).sort());
    const after = await call("objects_get", { ids });
    assert.equal(after.objects.length, 1, JSON.stringify(after));
    assert.equal(after.objects[0].asset, "pilha");
    const composed = await revisionNow();
    assert.ok(composed > revision);
    const p = await framesLater(3);
    assert.equal(p.mode.revision, composed);
    picture("composto");
    const undo = await call("history_undo", {});
    assert.equal(undo.ok, true, JSON.stringify(undo));
    assert.equal(undo.undone.transaction, done.transaction, JSON.stringify(undo));
    const back = await call("objects_get", { ids });
    assert.equal(back.objects.length, 3, JSON.stringify(back));
    assert.equal(back.objects[0].asset, "amostra_caixote");
    // The package stays in the library.
    assert.equal((await call("assets_list", { query: "pilha" })).assets.length, 1);
    revision = undo.revision;
    const q = await framesLater(3);
    assert.equal(q.mode.revision, revision);
    picture("composto-desfeito");
  });

  await step("um request_id repetido nao acrescenta passo de desfazer", async () => {
    const [target] = (await call("objects_query", { limit: 1 })).objects;
    const steps = async () => (await call("history_list", { limit: 50 })).transactions.length;
    const before = await steps();
    const args = { updates: [{ id: target.id, name: "marco do conteudo" }], base_revision: revision, request_id: "conteudo-1" };
    const once = await call("objects_update", args);
    assert.equal(once.ok, true, JSON.stringify(once));
    revision = once.revision;
    assert.equal(await steps(), before + 1);
    const again = await call("objects_update", args);
    assert.equal(again.replayed, true, JSON.stringify(again));
    assert.equal(again.transaction, once.transaction);
    assert.equal(await revisionNow(), revision);
    assert.equal(await steps(), before + 1);
    // The one step the two calls made is undone by one undo.
    const undo = await call("history_undo", {});
    assert.equal(undo.undone.transaction, once.transaction);
    const back = (await call("objects_get", { ids: [target.id] })).objects[0];
    assert.equal(back.name, target.name);
    revision = undo.revision;
  });

  // The content drawer's band of the display: mostly the panel's grey while
  // the drawer is open over the view, the green ground while it is closed.
  const drawerGrey = (file) => {
    const img = pixels(file);
    let grey = 0;
    let all = 0;
    for (let y = 760; y < 930; y += 5) {
      for (let x = 320; x < 1240; x += 5) {
        const [r, g, b] = img.at(x, y);
        all++;
        if (Math.abs(r - g) < 10 && Math.abs(g - b) < 10 && r < 80) grey++;
      }
    }
    return grey / all;
  };
  let firstSight = null;
  await step("Ctrl+K abre o Conteudo, e assets_import entra no painel aberto", async () => {
    // "Conteúdo" in the palette flips the panel: asked until the drawer shows.
    for (let i = 0; i < 3 && drawerGrey(picture("conteudo")) < 0.5; i++) {
      await palette("conteudo");
      await rest();
    }
    assert.ok(drawerGrey(picture("conteudo")) > 0.5, "o painel Conteudo nao abriu");
    writeBox(path.join(project, "entrada", "bau.obj"), 1.5, 1, 1);
    const imported = await call("assets_import", { files: ["entrada/bau.obj"], select: [{ source: "bau.obj", id: "bau_da_ia", name: "Baú da IA" }] });
    assert.equal(imported.ok, true, JSON.stringify(imported));
    assert.equal(imported.job.state, "done", JSON.stringify(imported));
    assert.equal(imported.packages[0].id, "bau_da_ia");
    assert.equal(imported.packages[0].registered, true, JSON.stringify(imported));
    const seen = new Set();
    const p = await until("o aviso da biblioteca na barra de estado", async () => {
      const q = await framesLater(1);
      seen.add(barText(q));
      // The tile as it first shows, before its photo may have come.
      if (!firstSight && q.probes["TestAssetTile/bau_da_ia"]) {
        firstSight = { file: picture("importado-sem-foto"), tile: q.probes["TestAssetTile/bau_da_ia"] };
      }
      return barText(q).includes("Biblioteca atualizada automaticamente: 1 pacote novo.") ? q : null;
    }, 120000, 200).catch((e) => {
      picture("sem-aviso-da-biblioteca");
      throw new Error(`${e.message}; a barra disse: ${[...seen].join(" // ")}`);
    });
    assert.equal(p.mode.revision, revision, "o pacote novo nao e uma edicao do mapa");
    assert.equal((await call("assets_list", { query: "bau_da_ia" })).assets.length, 1);
  });

  // A tile of thumbnails of 96: its probe 48 in and 39 down; its picture
  // from 2 in, 92 wide and 70 high. Before its photo the picture is the
  // recessed placeholder with the kind icon in grey; the photo has the
  // raised grey behind the model, and the imported box, white, in the middle.
  const photoLook = (img, t) => {
    const x = Math.round(t.x - 48);
    const y = Math.round(t.y - 39.2);
    const corners = [[x + 6, y + 6], [x + 89, y + 6], [x + 6, y + 66], [x + 89, y + 66]].map((pt) => img.at(...pt));
    const middle = [[x + 48, y + 37], [x + 40, y + 37], [x + 56, y + 37], [x + 48, y + 30]].map((pt) => img.at(...pt));
    return {
      plain: corners.every((c) => near(c, [27, 27, 27], 6)) && middle.every((c) => Math.max(...c) <= 125),
      photo: corners.every((c) => near(c, [47, 47, 47], 10)) && middle.filter((c) => Math.min(...c) >= 150).length >= 3,
      corners,
      middle,
    };
  };
  await step("o ladrilho do pacote importado pela IA ganha a foto do modelo no lugar do ladrilho sem foto", async () => {
    const id = "bau_da_ia";
    const tileOf = (p) => p.probes[`TestAssetTile/${id}`];
    await rest();
    const p = await until("o ladrilho do pacote importado", async () => {
      const q = await framesLater(1);
      return tileOf(q) ? q : null;
    }, 60000, 200);
    let t = tileOf(p);
    const seen = [];
    if (!firstSight) firstSight = { file: picture("importado-sem-foto"), tile: t };
    const before = photoLook(pixels(firstSight.file), firstSight.tile);
    seen.push(before);
    const look = await until("a foto do pacote importado no ladrilho", async () => {
      const q = await framesLater(2);
      t = tileOf(q) || t;
      const l = photoLook(pixels(picture("importado-pela-ia")), t);
      seen.push(l);
      return l.photo ? l : null;
    }, 120000, 500).catch((e) => {
      throw new Error(`${e.message}: ${JSON.stringify(seen.slice(-2))}`);
    });
    // Against the tile as it first showed: the placeholder's pixels, or, when
    // the photo came within that frame, the placeholder's colours.
    const plain = before.plain ? before : { corners: [[27, 27, 27]], middle: [[111, 111, 111]] };
    assert.ok(look.corners.every((c) => !near(c, plain.corners[0], 8)), JSON.stringify([look, plain]));
    assert.ok(look.middle.some((c, i) => !near(c, plain.middle[Math.min(i, plain.middle.length - 1)], 30)), JSON.stringify([look, plain]));
    assert.equal(await revisionNow(), revision);
  });

  // The top row of the content drawer open over the view: the first row from
  // which the drawer's grey runs 40 rows down across the view's width.
  function drawerTop(img) {
    const greyRow = (y) => {
      let grey = 0;
      for (let x = 320; x < 1240; x += 4) {
        const [r, g, b] = img.at(x, y);
        if (Math.abs(r - g) < 10 && Math.abs(g - b) < 10 && r < 80) grey++;
      }
      return grey / 230 > 0.9;
    };
    for (let y = 400; y < 900; y++) {
      let run = 0;
      while (run < 40 && greyRow(y + run)) run++;
      if (run === 40) return y;
    }
    return -1;
  }
  await step("a importacao da pessoa pelo Conteudo, cancelada no cartao acima da gaveta, termina cancelada para jobs_get", async () => {
    // Three big models, so that the import is still running when the card
    // is clicked: a cancel ends it between two models, and on two cores one
    // model's import takes about as long as the steps up to the click. The
    // other two are links to the first: three names, one file on disk.
    const big = writeBox(path.join(scratch, "fora", "galpao.obj"), 8, 4, 6, 500);
    const models = [big];
    for (const name of ["galpao_leste.obj", "galpao_oeste.obj"]) {
      const link = path.join(scratch, "fora", name);
      fs.linkSync(big, link);
      models.push(link);
    }
    fs.writeFileSync(choice, models.join("\n") + "\n");
    await rest();
    const before = picture("antes-da-importacao");
    const top = drawerTop(pixels(before));
    assert.ok(top > 400, "o Conteudo nao esta aberto sobre a vista");
    const jobsBefore = (await call("jobs_list", {})).jobs.map((j) => j.job_id);
    // Importar: the header's first button, 8 in from the panel's left edge,
    // on the row 45 below the drawer's top. The picker's question tells
    // that the click found it.
    await click(8 + 30, top + 45);
    await rest();
    assert.ok(fs.existsSync(asked) && fs.readFileSync(asked, "utf8").includes("--file-selection"),
      "o botao Importar do Conteudo nao abriu o seletor de arquivos");
    await until("o aviso de importacao da pessoa", async () =>
      barText(await framesLater(1)).includes("Importando em segundo plano (3 arquivos): o andamento fica no canto da vista"), 60000, 200);
    const listed = await call("jobs_list", {});
    const mine = listed.jobs.filter((j) => !jobsBefore.includes(j.job_id));
    assert.equal(mine.length, 1, JSON.stringify(listed));
    const jobId = mine[0].job_id;
    assert.equal(mine[0].operation, "assets.import", JSON.stringify(mine[0]));
    // The card: the grey 320 x 86 box that the import put over the view, its
    // foot 38 above the drawer that is still open.
    await framesLater(2);
    const withCard = picture("cartao-de-importacao");
    const a = pixels(before);
    const b = pixels(withCard);
    assert.equal(drawerTop(b), top, "a gaveta do Conteudo fechou");
    const box = { left: 1600, top: 1000, right: -1, bottom: -1 };
    for (let y = 110; y < top; y++) {
      for (let x = 300; x < 1300; x++) {
        const [r, g, bl] = b.at(x, y);
        if (!(Math.abs(r - g) < 8 && Math.abs(g - bl) < 8 && r < 80)) continue;
        if (near(a.at(x, y), [r, g, bl], 12)) continue;
        box.left = Math.min(box.left, x);
        box.right = Math.max(box.right, x);
        box.top = Math.min(box.top, y);
        box.bottom = Math.max(box.bottom, y);
      }
    }
    const width = box.right - box.left + 1;
    const height = box.bottom - box.top + 1;
    assert.ok(width >= 318 && width <= 326 && height >= 84 && height <= 92,
      `o cartao nao aparece acima da gaveta aberta: ${JSON.stringify(box)}`);
    assert.ok(Math.abs(box.top + 86 + 38 - top) <= 4, `o cartao nao esta ao pe da vista visivel: ${JSON.stringify(box)} ${top}`);
    const running = (await call("jobs_get", { job_id: jobId })).job;
    assert.ok(["queued", "running"].includes(running.state), JSON.stringify(running));
    // Cancelar: right-aligned 8 from the card's right edge, 62 below its top, 20 high.
    await click(box.left + 320 - 8 - 24, box.top + 62 + 10);
    await rest();
    const job = await until("o fim do job cancelado", async () => {
      const j = (await call("jobs_get", { job_id: jobId })).job;
      return ["queued", "running", "applying"].includes(j.state) ? null : j;
    }, 120000, 200);
    assert.equal(job.state, "cancelled", JSON.stringify(job));
    await until("o aviso de importacao cancelada", async () =>
      barText(await framesLater(1)).includes("Importação cancelada: a biblioteca não mudou."), 60000, 200);
    assert.equal((await call("assets_list", { query: "galpao" })).assets.length, 0);
    assert.equal(await revisionNow(), revision);
    picture("importacao-cancelada");
  });

  const curve = (p) => [0, 1, 2].every((i) => anchor(p, "Curva", i));
  await step("world_configure aparece no painel Ambiente aberto, que nao devolve valores velhos", async () => {
    await palette("ambiente chuva");
    const p = await until("o painel Ambiente", async () => {
      const q = await framesLater(1);
      return q.mode.mode === 5 && anchor(q, "Modelo de luz", 1) ? q : null;
    }, 60000, 200);
    // The classic light of the sample has no tone curve row.
    assert.equal(curve(p), false);
    await rest();
    picture("ambiente-antes");
    const environment = { hour: 21, rain: 0.7, fog: 1.4, sun_temperature: 3500, lighting_model: "fisico", tone: "aces" };
    const set = await call("world_configure", { environment, base_revision: revision });
    assert.equal(set.ok, true, JSON.stringify(set));
    assert.equal(set.revision, revision + 1, JSON.stringify(set));
    revision = set.revision;
    // The physical light's rows appear in the open panel...
    await until("as linhas da luz fisica no painel", async () => {
      const r = await framesLater(1);
      return curve(r) ? r : null;
    }, 60000, 200);
    // ...and the frames drawn with it open commit nothing of their own.
    const later = await framesLater(6);
    assert.equal(later.mode.revision, revision);
    assert.ok(curve(later));
    assert.equal(await revisionNow(), revision);
    const h = await call("history_list", { limit: 1 });
    assert.equal(h.transactions[0].transaction, set.transaction, JSON.stringify(h));
    assert.equal(h.transactions[0].author, "agent", JSON.stringify(h));
    picture("ambiente-configurado-pela-ia");
  });

  await step("base_revision velha depois de um clique da pessoa no painel e recusada", async () => {
    const old = revision;
    const p = await framesLater(1);
    // "Clássica": the panel's own commit at the end of the frame.
    await clickAnchor(anchor(p, "Modelo de luz", 0));
    await rest();
    const now = await until("o passo do painel", async () => {
      const r = await revisionNow();
      return r > old ? r : null;
    }, 60000, 200);
    assert.equal(now, old + 1);
    const h = await call("history_list", { limit: 1 });
    assert.equal(h.transactions[0].author, "user", JSON.stringify(h));
    assert.equal(curve(await framesLater(2)), false);
    const stale = await call("world_configure", { environment: { lighting_model: "fisico" }, base_revision: old });
    assert.equal(stale.ok, false, JSON.stringify(stale));
    assert.equal(stale.error.code, "conflict", JSON.stringify(stale));
    assert.equal(stale.error.details.current, now, JSON.stringify(stale));
    // Nothing of the refused call reached the map or the panel.
    assert.equal(await revisionNow(), now);
    const after = await framesLater(3);
    assert.equal(after.mode.revision, now);
    assert.equal(curve(after), false);
    revision = now;
    picture("ambiente-clique-da-pessoa");
  });

  await step("quality_set com o F8 aberto: o dialogo mostra o perfil novo e nao o desfaz", async () => {
    // The suites' own profile matches no level, so the dialog would mark no
    // segment: a level first, not saved, as a person's earlier choice.
    const first = await call("quality_set", { profile: "desempenho", save: false });
    assert.equal(first.ok, true, JSON.stringify(first));
    const start = await call("quality_get", {});
    assert.equal(start.ok, true, JSON.stringify(start));
    await press("F8");
    await rest();
    await framesLater(3);
    // The level segments: the dialog is 680 wide, centred, its top 16 down in
    // a 1000-high window; the three segments share the 332 of the control
    // column right of the 300 label column, 76 to 104 down.
    const segment = (i) => [Math.round(784 + (332 * (i + 0.5)) / 3), 80];
    const level = { desempenho: 0, equilibrado: 1, qualidade: 2 };
    const was = pixels(picture("graficos-aberto"));
    assert.ok(start.profile in level, JSON.stringify(start));
    const chosen = was.at(...segment(level[start.profile]));
    const target = start.profile === "desempenho" ? "qualidade" : "desempenho";
    const plain = was.at(...segment(level[target]));
    assert.ok(!near(chosen, plain), `o segmento escolhido nao se distingue: ${chosen} ${plain}`);
    const set = await call("quality_set", { profile: target });
    assert.equal(set.ok, true, JSON.stringify(set));
    await framesLater(6);
    const got = await call("quality_get", {});
    assert.equal(got.profile, target, JSON.stringify(got));
    assert.equal(got.matches, target, JSON.stringify(got));
    // The editor started in the project folder names the file by its absolute path.
    assert.equal(got.file, path.join(fs.realpathSync(project), "maps", "editor.graphics.settings"));
    const shown = pixels(picture("graficos-perfil-da-ia"));
    assert.ok(near(shown.at(...segment(level[target])), chosen), "o dialogo nao mostra o perfil novo");
    assert.ok(near(shown.at(...segment(level[start.profile])), plain), "o dialogo ainda mostra o perfil antigo");
    assert.match(fs.readFileSync(path.join(project, "maps", "editor.graphics.settings"), "utf8"), new RegExp(target));
    assert.equal(await revisionNow(), revision);
    await press("Escape");
    await rest();
    picture("graficos-fechado");
    // The Esc that closed the dialog is spent there: the environment mode
    // the dialog was opened over stays.
    const after = await framesLater(3);
    assert.equal(after.mode.mode, 5, JSON.stringify(after.mode));
  });

  await step("buildings_kit_install e logo buildings_create: as pecas do kit ja estao no catalogo do editor", async () => {
    const kit = await call("buildings_kit_install", {});
    assert.equal(kit.ok, true, JSON.stringify(kit));
    assert.equal(kit.assets.length, 6, JSON.stringify(kit));
    assert.equal(kit.new_in_catalog, 6, JSON.stringify(kit));
    // No wait between the two calls: the house needs every piece's size now.
    const made = await call("buildings_create", { x: 0, z: 0 });
    assert.equal(made.ok, true, JSON.stringify(made));
    assert.ok(made.pieces > 0, JSON.stringify(made));
    const undo = await call("history_undo", {});
    assert.equal(undo.ok, true, JSON.stringify(undo));
    assert.equal(undo.undone.transaction, made.transaction, JSON.stringify(undo));
  });

  await step("o editor salva e sai com 0", async () => {
    const saved = await call("world_save", {});
    assert.equal(saved.saved, true, JSON.stringify(saved));
    suite.editor.child.kill("SIGTERM");
    const end = await suite.editor.exited;
    assert.equal(end.code, 0, suite.editor.said);
  });
});
