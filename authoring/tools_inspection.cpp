// Looking at the world without changing it, opening and creating worlds, the
// window of cells of a partitioned world, and the graphics-quality profile.

#include "authoring/tool_fragments.h"

namespace quorin::authoring::fragments {

namespace {

// The walker's body, described by its defaults.
Schema WalkerBody(std::string_view description) {
    // All fields are optional and the schema fills in nothing; the default body is stated only in
    // the text each caller passes. inspect_walk and inspect_probe both use this shape, so the same
    // body can be tried standing at a point and walking a route. A step of 0 is valid. Each range
    // is checked alone, without relating step to height.
    return Schema::Object(description)
        .Field("radius", Schema::Number().Min(0.05).Max(5))
        .Field("height", Schema::Number().Min(0.2).Max(10))
        .Field("step", Schema::Number().Min(0).Max(2))
        .Closed();
}

// The last two fields of the mutations here, which keep no history step of
// their own and so take neither base_revision, label nor group.
Schema& RequestFields(Schema& object) {
    // Must come last, because it closes the object. It takes and returns a reference to the
    // caller's own object, and a temporary cannot bind to `Schema&`; that is why each mutation
    // below builds its schema in a named local first. The reference stays valid through the Tool
    // call because that local outlives it.
    return object.Field("request_id", Schema::String().MinLength(1).MaxLength(64))
        .Field("wait_ms", Schema::Integer().Min(0).Max(30000))
        .Closed();
}

}  // namespace

// Each nested schema is built just before the entry that uses it. The read entries close their own
// schemas or use EditorOnly, while the mutations leave theirs open and end them with
// RequestFields. A new mutation that called Closed() itself would be closed before its request
// fields were added.
void AddInspectionTools(std::vector<ToolSpec>& tools) {
    // `y` is optional because it is only needed to tell floors apart. The 1 m of slack is less
    // than half of a usual 2.8 m storey: y 2.8 accepts a floor from 1.8 to 3.8 and so cannot be
    // taken for the ground floor at 0.
    Schema waypoint = Schema::Object()
                          .Field("x", Schema::Number(), true)
                          .Field("y", Schema::Number("O piso esperado (1 m de folga)."))
                          .Field("z", Schema::Number(), true)
                          .Closed();
    // The walker goes straight from one waypoint to the next and does not look for a way round, so
    // the client has to place points at corners and doorways. The limits bound the work: 300
    // seconds at 60 steps a second is 18000 steps. With the defaults, 60 seconds at 3 m/s cover at
    // most 180 m; a route of 300 m needs about 100 seconds, so `max_seconds` must be raised or the
    // walk ends for lack of time.
    Tool(tools, "inspect_walk", "inspect.walk", "Andar pelo mundo", ToolKind::Read,
         "Simula quem anda (o controlador do jogo, com a colisao do mapa e as portas) de `from` "
         "pelos `waypoints` em linha reta, a 60 passos por segundo. doors: interact (padrao: abre "
         "as portas fechadas no caminho, como um jogador), as_is, open ou closed. Diz se chegou, "
         "onde parou e por que (porta_fechada, porta_trancada, degrau_alto, queda, bloqueio, "
         "tempo), o caminho e o que aconteceu com as portas. Nada muda no mapa.",
         Schema::Object()
             .Field("editor_id", EditorId())
             .Field("from",
                    Schema::Object("O ponto de partida; y (opcional) escolhe o piso dentro de uma "
                                   "casa.")
                        .Field("x", Schema::Number(), true)
                        .Field("y", Schema::Number())
                        .Field("z", Schema::Number(), true)
                        .Closed(),
                    true)
             .Field("waypoints", Schema::Array(waypoint).MinItems(1).MaxItems(32), true)
             .Field("doors", Schema::String().Enum({"interact", "as_is", "open", "closed"}))
             .Field("speed", Schema::Number("m/s (padrao 3).").Min(0.5).Max(12))
             .Field("max_seconds", Schema::Number("Padrao 60.").Min(1).Max(300))
             .Field("body", WalkerBody("O corpo (padrao: raio 0,3, altura 1,8, degrau 0,35)."))
             .Closed(),
         "reached, waypoints_reached, stopped_at, reason, seconds, distance, largest_step_up, "
         "door_events, path.");

    // `camera` and `frame` are both optional, and leaving out both gives the whole map in iso.
    // Inside `camera`, position and target are required, since neither means anything alone. `fov`
    // is vertical: 55 degrees at the default 960 by 540 is about 86 degrees across, so changing
    // the width alone changes how much is seen. `shore_channel` has meaning only with shading
    // shore, a link the schema does not express. To compare two captures of water, give both the
    // same `time`; otherwise the waves differ. Look at `complete` before trusting a picture taken
    // with wait_ms 0.
    Tool(
        tools, "inspect_capture", "inspect.capture", "Capturar imagem", ToolKind::Read,
        "Desenha o mundo por uma camera propria, fora da tela (a vista e a selecao da pessoa nao "
        "mudam), e devolve a imagem PNG e o caminho do arquivo gravado. A camera e explicita "
        "(camera: position, target, fov) ou enquadra objetos, um retangulo ou o mapa inteiro "
        "(frame: ids ou bounds, view iso/top/north/south/east/west, elevation em graus). A "
        "resposta traz a revisao desenhada e `complete`: verdadeiro so quando o desenho e do "
        "conteudo atual, sem relevo sendo refeito e sem pagina de geometria pendente; senao "
        "`pending` diz o que faltou. wait_ms 0 desenha o que ja esta publicado, sem esperar.",
        Schema::Object()
            .Field("editor_id", EditorId())
            .Field("camera",
                   Schema::Object("Camera explicita, em metros.")
                       .Field("position", Vec3("De onde olha."), true)
                       .Field("target", Vec3("Para onde olha."), true)
                       .Field("fov", Schema::Number("Campo de visao vertical em graus (10 a 120; "
                                                    "padrao 55).")
                                         .Min(10)
                                         .Max(120))
                       .Closed())
            .Field(
                "frame",
                Schema::Object("Enquadramento automatico; omitido junto com camera: o mapa "
                               "inteiro em iso.")
                    .Field("ids",
                           Schema::Array(Schema::Integer().Min(1),
                                         "Objetos a enquadrar, com os descendentes (a raiz de "
                                         "uma construcao enquadra a casa).")
                               .MinItems(1)
                               .MaxItems(200))
                    .Field("bounds", Bounds("Retangulo do chao a enquadrar."))
                    .Field("view", Schema::String("Direcao: iso (padrao, de sudeste), top, north, "
                                                  "south, east, west (de onde a camera olha).")
                                       .Enum({"iso", "top", "north", "south", "east", "west"}))
                    .Field("elevation",
                           Schema::Number("Graus acima do horizonte (5 a 89; padrao 35 em iso, "
                                          "89 em top, 25 nas outras).")
                               .Min(5)
                               .Max(89))
                    .Field("fov", Schema::Number("Graus (10 a 120; padrao 55).").Min(10).Max(120))
                    .Closed())
            .Field("width", Schema::Integer("Pixels (64 a 1920; padrao 960).").Min(64).Max(1920))
            .Field("height", Schema::Integer("Pixels (64 a 1080; padrao 540).").Min(64).Max(1080))
            .Field("wait_ms", Schema::Integer("Quanto esperar o desenho ficar completo (0 a 10000; "
                                              "padrao 3000).")
                                  .Min(0)
                                  .Max(10000))
            .Field("include_image", Schema::Boolean("Devolve a imagem na resposta (padrao: "
                                                    "verdadeiro); falso devolve so o arquivo."))
            .Field("shading",
                   Schema::String("A vista (padrao lit): unlit so a cor; wireframe; normals; "
                                  "light_only toda superficie em cinza 0,5, para ver so a luz; "
                                  "ambient so a luz rebatida (ceu, reflexo do ambiente, "
                                  "oclusao), sem sol nem nevoa; shore um canal da beira do mar "
                                  "(shore_channel), sem luz e sem a agua.")
                       .Enum({"lit", "unlit", "wireframe", "normals", "light_only", "ambient",
                              "shore"}))
            .Field("shore_channel",
                   Schema::String("Com shading shore (padrao wet): wet a areia molhada; film o "
                                  "filme d'agua; lace a renda da beira; reach o alcance cheio das "
                                  "ondas (2 m = branco); phase a fase da ondulacao no campo; "
                                  "slope a inclinacao da praia (10 % = branco); exposure a "
                                  "exposicao (vermelho: lagoa fechada); grid os texels do campo "
                                  "do litoral; mesh_depth a agua: a profundidade da malha contra "
                                  "a da cena (vermelho, malha mais funda).")
                       .Enum({"wet", "film", "lace", "reach", "phase", "slope", "exposure", "grid",
                              "mesh_depth"}))
            .Field("time",
                   Schema::Number("O relogio da agua e das ondas parado neste instante "
                                  "(segundos): duas capturas com o mesmo time veem a mesma onda. "
                                  "Omitido, o relogio do editor.")
                       .Min(0))
            .Closed(),
        "file, width, height, revision, rendered_revision, complete, pending, camera {position, "
        "target, fov}, profile, shading, stats {luminance, cb, cr, gpu_ms {passe: ms}}; a imagem "
        "vai num bloco image.");

    // The direction gives only the heading, and reach comes from `max_distance` in metres: a
    // direction of (0, -2, 0) with a limit of 10 looks 10 m down, not 20.
    Schema ray =
        Schema::Object()
            .Field("origin", Vec3("Metros."), true)
            .Field("direction", Vec3("Nao precisa ser unitaria."), true)
            .Field("max_distance", Schema::Number("Metros (padrao 1000).").Min(0.01).Max(20000))
            .Closed();
    // Without `from_y`, a point inside a house answers with the highest surface, which is the
    // roof. In a house with floors at 0 and 2.8, a from_y of 2 leaves out the upper floor and the
    // roof and finds the ground floor.
    Schema point = Schema::Object()
                       .Field("x", Schema::Number(), true)
                       .Field("z", Schema::Number(), true)
                       .Field("from_y", Schema::Number("So superficies ate esta altura (para achar "
                                                       "o piso sob um teto)."))
                       .Closed();
    // Both ends are full positions, heights included. From (0, 0, 0) to (3, 1, 4) is 5 m
    // horizontally and 1 m up, a grade of 20 percent.
    Schema measure = Schema::Object()
                         .Field("from", Vec3("Metros."), true)
                         .Field("to", Vec3("Metros."), true)
                         .Closed();
    // The three lists are optional and limited separately, so one call can carry up to 768
    // questions. `solid_only` concerns the rays alone. `body` matters to the points, where it
    // decides whether something is in the way of a walker; another body can give another answer
    // for the same point.
    Tool(tools, "inspect_probe", "inspect.probe", "Sondar o mundo", ToolKind::Read,
         "Perguntas geometricas ao mundo, ate 256 de cada tipo por chamada. rays: o primeiro "
         "acerto de um raio no relevo ou no colisor de um objeto (distancia, ponto, normal, id). "
         "points: o chao sob (x, z) \u2014 altura do relevo, inclinacao, material, a superficie "
         "mais alta onde se pisa (relevo ou objeto solido, abaixo de from_y), agua e "
         "profundidade, se da para ficar em pe e se o corpo de quem anda encosta em algo ali. "
         "measure: distancia, desnivel, inclinacao e linha de visada entre dois pontos.",
         Schema::Object()
             .Field("editor_id", EditorId())
             .Field("rays", Schema::Array(ray).MaxItems(256))
             .Field("points", Schema::Array(point).MaxItems(256))
             .Field("measure", Schema::Array(measure).MaxItems(256))
             .Field("solid_only",
                    Schema::Boolean("Raios so acertam objetos solidos (padrao: todos)."))
             .Field("body",
                    WalkerBody("O corpo de quem anda (padrao: raio 0,3, altura 1,8, degrau 0,35)."))
             .Closed(),
         "rays[] {hit, distance, point, normal, kind, object_id, by}, points[] {terrain_height, "
         "slope_degrees, surface_height, on_object, blocked, water, standable}, measure[] "
         "{distance, horizontal, vertical, grade_percent, line_of_sight, blocked_by}, body.");

    // A short list of issues is not proof that the map is sound: what was skipped is in
    // `not_checked`, including the cells outside the window of a partitioned world. `bounds`
    // narrows the objects looked at. Since errors come first, a cut at `max_issues` drops the
    // milder entries before the serious ones, and `truncated` tells that it happened. Doors and
    // flights of stairs are walked up to 64 of each.
    Tool(tools, "inspect_validate", "inspect.validate", "Validar o mundo", ToolKind::Read,
         "Relatorio do que impede ou atrapalha jogar o mapa: documento invalido, limite de "
         "objetos, assets ausentes, objetos fora do relevo, enterrados ou flutuando, solidos que "
         "se atravessam; e, andando com o controlador de quem anda (inspect_walk), portas que nao "
         "deixam passar quem as abre, sem colisao ou trancadas, e lances de escada que nao levam "
         "de um andar ao outro (ate 64 de cada). Num mundo particionado, a janela composta e as "
         "celulas dela: celula que nao carregou, bordas que nao batiam na composicao, celula perto "
         "dos 600 objetos; o resto do mundo fica em `not_checked` (world_focus e valide de novo). "
         "Erros primeiro. `checked` lista o que foi conferido e `not_checked` o que nao foi, com o "
         "motivo.",
         Schema::Object()
             .Field("editor_id", EditorId())
             .Field("bounds", Bounds("So objetos dentro deste retangulo."))
             .Field("max_issues", Schema::Integer("1 a 500 (padrao 200).").Min(1).Max(500))
             .Closed(),
         "playable, counts {errors, warnings, info, objects_examined, doors_walked, "
         "stair_flights_walked}, issues[] {severity, code, message, object_id, x, z}, truncated, "
         "checked, not_checked.");

    // Left without Closed() because RequestFields ends it below. The path counts from maps/, so a
    // file directly in that folder is given by its file name alone, without the folder.
    Schema open = Schema::Object()
                      .Field("editor_id", EditorId())
                      .Field("path",
                             Schema::String("Arquivo .scene relativo a maps/ do projeto.")
                                 .MinLength(1)
                                 .MaxLength(260),
                             true)
                      .Field("save_first", Schema::Boolean("Salva o mapa aberto antes de trocar "
                                                           "(padrao: falso)."));
    // Revisions start again in the map that opens, so a base_revision read from the map before
    // must not be reused. Jobs of the earlier map are cancelled by the switch; a client that needs
    // their results should wait for them first.
    Tool(tools, "world_open", "world.open", "Abrir outro mapa", ToolKind::Mutation,
         "Troca o mapa aberto no editor por outro .scene do projeto (path relativo a maps/). "
         "Nunca descarta alteracoes: com o mapa aberto sujo, recusa com unsaved_changes, a menos "
         "que save_first seja verdadeiro (salva antes, com copia de seguranca). Um path que nao "
         "existe volta com a lista dos mapas em details.maps. Cancela os jobs do mapa de antes; "
         "revisoes e historico recomecam no novo.",
         RequestFields(open), "opened, file, saved_before, world_id.");

    // The extent counts cells and includes both ends: min_x -2 and max_x 2 make 5 cells, or 1280 m
    // at 256 m each. The full range, -32 to 31, is 64 cells, or 16384 m. If an extent is given,
    // all four sides are required. The height ranges are shifted by 4 m against each other, so
    // even the highest min_height, 7996, leaves room for a max_height 4 m above it. These ranges
    // look at one field at a time and do not compare minimum with maximum.
    Schema create =
        Schema::Object()
            .Field("editor_id", EditorId())
            .Field("name", Schema::String().MinLength(1).MaxLength(64))
            .Field("extent", Schema::Object("Indices de celula, inclusivos.")
                                 .Field("min_x", Schema::Integer().Min(-32).Max(31), true)
                                 .Field("min_z", Schema::Integer().Min(-32).Max(31), true)
                                 .Field("max_x", Schema::Integer().Min(-32).Max(31), true)
                                 .Field("max_z", Schema::Integer().Min(-32).Max(31), true)
                                 .Closed())
            .Field("base_height", Schema::Number("Metros (padrao 0)."))
            .Field("min_height", Schema::Number().Min(-4000).Max(7996))
            .Field("max_height", Schema::Number().Min(-3996).Max(8000))
            .Field("open", Schema::Boolean())
            .Field("save_first", Schema::Boolean());
    // 257 samples at 1 m span 256 m, because there is one more sample than there are gaps.
    // Neighbouring cells therefore both hold the samples on their common edge, and the two copies
    // have to agree; the border mismatches reported by inspect_validate and cells_diagnostics are
    // about this. A new world starts without cells, as they come into being when edited.
    Tool(tools, "world_create", "world.create", "Criar mundo particionado", ToolKind::Mutation,
         "Cria um mundo particionado vazio em maps/<nome>.qrnworld: celulas de 256 m (257 "
         "amostras, 1 m), extensao em indices de celula (-32 a 31 em cada eixo; padrao 5 x 5 em "
         "volta da origem), altura base e faixa. Celulas nascem quando alguem edita. open (padrao "
         "verdadeiro) abre o mundo no editor pelo mesmo caminho do world_open (save_first para o "
         "aberto sujo).",
         RequestFields(create), "created, path, extent, world_id, opened.");

    // There is no extent or height range to choose here, unlike in world_create: the cells are
    // those needed to cover the map being converted.
    Schema convert = Schema::Object()
                         .Field("editor_id", EditorId())
                         .Field("name", Schema::String().MinLength(1).MaxLength(64))
                         .Field("open", Schema::Boolean())
                         .Field("save_first", Schema::Boolean());
    // Works on the map as it stands in the editor, unsaved changes included, and writes a new
    // world beside it. An object goes to the cell of its root, so a group that reaches across a
    // border stays together instead of being split. Resampling to 1 m can change the relief;
    // `source_step`, `max_height_error` and `lossless` let a client judge the loss before going on
    // with the new world.
    Tool(tools, "world_convert_legacy", "world.convert_legacy",
         "Converter mapa em mundo particionado", ToolKind::Mutation,
         "Converte o mapa .scene aberto (como esta no editor) num mundo particionado novo em "
         "maps/<mapa>.qrnworld: as celulas que cobrem a extensao, o relevo reamostrado na grade "
         "de 1 m, material, cobertura, objetos pela celula da raiz e o resto como features do "
         "mundo. O mapa original fica intacto. O relatorio diz celulas, objetos e a perda da "
         "reamostragem.",
         RequestFields(convert),
         "path, cells, objects, source_step, max_height_error, lossless, notes, original, "
         "opened.");

    // The order is by iz first and ix second, so cell (ix 3, iz -1) comes before (ix -2, iz 0).
    // The cursor here is a plain number from 0 up, declared in place and not through the Cursor()
    // helper that history_list uses.
    Tool(tools, "cells_list", "cells.list", "Celulas do mundo", ToolKind::Read,
         "As celulas do mundo particionado aberto, em ordem (iz, ix): no disco (revisao, bytes), "
         "na janela, suja, estado do streaming (absent, loading, ready, dirty, failed) e o erro de "
         "uma celula que falhou. window_only lista so a janela.",
         Schema::Object()
             .Field("editor_id", EditorId())
             .Field("window_only", Schema::Boolean())
             .Field("limit", Schema::Integer().Min(1).Max(200))
             .Field("cursor", Schema::Integer().Min(0))
             .Closed(),
         "extent, window, cells[], next_cursor.");

    // Gives figures for the streaming as a whole; to find which cell failed or is dirty,
    // cells_list has the state of each one.
    Tool(tools, "cells_diagnostics", "cells.diagnostics", "Diagnostico do streaming",
         ToolKind::Read,
         "Budgets do streaming (janela, anel, residentes, MiB, leituras) e o que esta acontecendo: "
         "residentes, carregando, falhas, sujas, leituras e composicoes feitas, o tempo da ultima "
         "leitura e da ultima composicao, bordas que nao batiam.",
         EditorOnly(), "budgets, now, totals, window.");

    // A point on the ground only: there is no height to give, as the window is made of whole
    // cells.
    Schema focus = Schema::Object()
                       .Field("editor_id", EditorId())
                       .Field("x", Schema::Number(), true)
                       .Field("z", Schema::Number(), true);
    // The other tools see only what is in the document, so this has to come before working on
    // objects or relief outside the present window. It leaves no step in the history, yet the
    // revision moves on: the `revision` in the answer, not an older one, is the base for the next
    // edit.
    Tool(tools, "world_focus", "world.focus", "Levar a janela ate um ponto", ToolKind::Mutation,
         "Num mundo particionado, leva a vista do editor e a janela de celulas ate (x, z), agora: "
         "o que estiver la passa a estar no documento (objetos, relevo) para as outras "
         "ferramentas. Sem passo de historico; revisoes seguem, a geracao nao muda.",
         RequestFields(focus), "window, moved, ready, revision.");

    // May report a fourth profile, personalizado, that quality_set does not accept; a client that
    // wants to put back what it read here must allow for that.
    Tool(tools, "quality_get", "quality.get", "Perfil de qualidade", ToolKind::Read,
         "O perfil de qualidade do editor (desempenho, equilibrado, qualidade ou personalizado), "
         "cada ajuste com o efeito e o custo, e o que custa agora: tempo de quadro e, num mundo "
         "particionado, celulas residentes e a ultima composicao. O perfil muda o desenho e o "
         "streaming; documento, celulas, colisao, portas, escadas e objetos sao os mesmos nos "
         "tres.",
         EditorOnly(),
         "profile, matches, settings[] {id, value, effect, cost}, measured, file, "
         "invariant.");

    // Only the three ready-made profiles can be asked for, as personalizado describes settings
    // that match none of them. `save` counts as true when left out, so a trial that should not
    // reach the settings file has to send false.
    Schema quality =
        Schema::Object()
            .Field("editor_id", EditorId())
            .Field("profile", Schema::String().Enum({"desempenho", "equilibrado", "qualidade"}),
                   true)
            .Field("save", Schema::Boolean());
    // Edits nothing in the world but can still make a base_revision stale: in a partitioned world
    // the window may go from 3 x 3 to 5 x 5 cells, from 768 m to 1280 m a side, and the new window
    // brings a new revision. In the other direction, objects in the outer cells leave the
    // document. The change lands on the next frame, so a client should check `window_recomposes`
    // and read the revision again before it edits.
    Tool(tools, "quality_set", "quality.set", "Trocar o perfil de qualidade", ToolKind::Mutation,
         "Troca o perfil do editor (desempenho, equilibrado ou qualidade) e grava em "
         "maps/editor.graphics.settings (save, padrao verdadeiro). A imagem (exposicao, curva, "
         "bloom) e o vsync ficam como a pessoa deixou. Nada no mundo e editado: num mapa a "
         "revisao fica; num mundo particionado a janela pode mudar de tamanho (3 x 3 ou 5 x 5) no "
         "quadro seguinte, uma troca de janela como a de world_focus (nova revisao, nenhuma "
         "celula suja, o historico o mesmo).",
         RequestFields(quality),
         "profile, matches, settings[], applied, file, document_changed; num mundo, window_cells "
         "e window_recomposes.");
}

}  // namespace quorin::authoring::fragments
