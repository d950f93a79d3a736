// Editors, reading the open world, and placed objects.

#include "authoring/tool_fragments.h"

namespace quorin::authoring::fragments {

namespace {

// The fields of one placed object, left open for the caller's own fields.
// Only a new object must name its asset and its x and z.
Schema ObjectFields(Schema object, bool creating) {
    // Passing `creating` as the last argument makes asset, x and z required on create and optional
    // on update. Lower bounds leave room for the special values: parent 0 makes a root,
    // draw_distance 0 means no limit, and color_variation -1 falls back to the asset's own
    // variation. y carries no Min or Max because its meaning changes with y_mode and with root or
    // child, so one fixed range would reject valid heights. tint_hex is held to exactly 7
    // characters, the # plus six digits.
    object
        .Field(
            "asset",
            Schema::String("Id do asset da biblioteca (assets_list).").MinLength(1).MaxLength(96),
            creating)
        .Field("name", Schema::String("Nome da instancia.").MaxLength(64))
        .Field("x", Schema::Number("Metros. Raiz: posicao no mundo; filho: no espaco do pai."),
               creating)
        .Field("z", Schema::Number("Metros. Raiz: posicao no mundo; filho: no espaco do pai."),
               creating)
        .Field("y", Schema::Number("Metros. Raiz: altura sobre o chao (y_mode ground_offset) ou "
                                   "absoluta (absolute); filho: no espaco do pai."))
        .Field("y_mode", Schema::String("ground_offset (padrao) ou absolute, so para raizes.")
                             .Enum({"ground_offset", "absolute"}))
        .Field("pitch", Schema::Number("Graus, em X."))
        .Field("yaw", Schema::Number("Graus, em Y (positivo gira +Z para +X)."))
        .Field("roll", Schema::Number("Graus, em Z."))
        .Field("scale", Schema::Number("Escala uniforme (0,1 a 4).").Min(0.1).Max(4))
        .Field("scale_xyz", Vec3("Escala por eixo (0,1 a 4)."))
        .Field("parent", Schema::Integer("Id do pai; 0 torna raiz.").Min(0))
        .Field("visible", Schema::Boolean())
        .Field("locked", Schema::Boolean("Travado: o editor (e a IA) nao o mudam mais."))
        .Field("solid", Schema::Boolean("Colide com quem anda."))
        .Field("draw_distance",
               Schema::Number("Distancia maxima de desenho em metros, da camera a caixa do "
                              "objeto; 0 (padrao) e sem limite.")
                   .Min(0)
                   .Max(5000))
        .Field(
            "cast_shadow",
            Schema::Boolean("Projeta sombra (padrao: verdadeiro). A chuva continua batendo nele."))
        .Field("tint",
               Schema::Array(Schema::Number().Min(0).Max(2),
                             "Tinta da copia: multiplicador linear [r, g, b] de 0 a 2 sobre "
                             "a cor do asset; [1, 1, 1] (padrao) e a cor dele. Nao quebra "
                             "a instanciacao.")
                   .MinItems(3)
                   .MaxItems(3))
        .Field("tint_hex",
               Schema::String("A tinta como cor sRGB \"#rrggbb\" (#ffffff = 1): a mesma "
                              "tinta de tint, escolhida como cor.")
                   .MinLength(7)
                   .MaxLength(7))
        .Field(
            "color_variation",
            Schema::Number("Quanto o valor da cor varia entre copias, sorteado pelo id (0 a 0,5; "
                           "o matiz varia junto); -1 (padrao) usa a variacao do asset "
                           "(variacao_cor e variacao_matiz no asset.quorin).")
                .Min(-1)
                .Max(0.5))
        .Field("body", Schema::String("Corpo fisico: none, dynamic ou kinematic.")
                           .Enum({"none", "dynamic", "kinematic"}))
        .Field("mass", Schema::Number("kg.").Min(0.001).Max(100000))
        .Field("friction", Schema::Number().Min(0).Max(10))
        .Field("restitution", Schema::Number().Min(0).Max(1));
    // Returned without Closed() so that both callers can append their own fields; each of them
    // closes the schema as its last step.
    return object;
}

// Shared by delete and duplicate, with the same 256 cap that create and update put on their lists.
// Ids start at 1 because 0 is taken: as a parent it means "root". An empty list is rejected by
// MinItems.
Schema ObjectIds() { return Schema::Array(Schema::Integer().Min(1)).MinItems(1).MaxItems(256); }

}  // namespace

// Appends eight entries, all ToolKind::Read, so none of them takes a base_revision. Each Tool call
// gives the underscore name, the dotted name, a title, the kind, the description, the input schema
// and a text on what comes back. The wording matters as much as the schema, since it carries rules
// the schema can't express.
void AddWorldReadingTools(std::vector<ToolSpec>& tools) {
    // The one entry here with the extra final `true` and with no editor_id in its schema: it is
    // how a caller finds the editor_id that the other tools take, and its text says it works with
    // no editor open.
    Tool(tools, "editor_list", "editor.list", "Editores abertos", ToolKind::Read,
         "Lista os editores de mundo da QUORIN abertos nesta maquina com a ponte de IA ligada: "
         "editor_id, processo, projeto, mundo aberto e versao. Use antes de qualquer outra "
         "ferramenta quando houver duvida sobre o destino. Nao precisa de editor aberto.",
         Schema::Object().Closed(),
         "editors: lista de {editor_id, pid, project, project_name, world, world_id, bridge, "
         "engine_version, started}.",
         true);

    // Meant to be read once, before planning, because its limits and axis rules explain the
    // numbers used elsewhere: north is -Z, so a growing z goes south.
    Tool(tools, "world_capabilities", "world.capabilities", "Capacidades e limites", ToolKind::Read,
         "O contrato do editor escolhido: versoes (protocolo, ponte, formato de cena), unidades e "
         "eixos (metros; +Y cima, +X leste, \u2212Z norte; angulos em graus; ordem de rotacao), "
         "limites de dados (objetos, corpos d'agua, camadas, especies, escala, profundidade de "
         "hierarquia, amostras e pagina), tipos de mundo suportados e as familias de ferramentas "
         "disponiveis nesta versao. Leia uma vez por sessao.",
         EditorOnly(), "versions, units, axes, rotation, limits, world_kinds, families.");

    // Read this before changing anything: the revision it gives is the base_revision that
    // objects_update and objects_delete demand.
    Tool(tools, "world_info", "world.info", "Mundo aberto", ToolKind::Read,
         "O mundo aberto no editor: world_id, projeto, arquivo, tipo (monolitico), extensao e "
         "resolucao do relevo, faixa de altura, contagens, revisao atual, se ha alteracoes nao "
         "salvas, se ha gesto manual em andamento e se a IA esta permitida. A `revision` devolvida "
         "e a base para as ferramentas que alteram o mundo.",
         EditorOnly(),
         "world_id, project, file, kind, name, terrain {width, depth, resolution, step_x, step_z, "
         "min_height, max_height}, counts, dirty, gesture_open, ai_allowed.");

    // The cap of 256 tiles decides how much ground one tile size can cover. At the default 128 m,
    // 16 x 16 tiles span 2048 x 2048 m; at the 16 m minimum they span only 256 x 256 m, so a
    // larger world needs a larger `tile`.
    Tool(tools, "world_summary", "world.summary", "Resumo do mundo", ToolKind::Read,
         "Resumo compacto para planejar sem ler o mundo inteiro: objetos por asset, limites "
         "(bounds) do conteudo, assets referenciados que nao estao na biblioteca, estatistica do "
         "relevo e uma grade de densidade de objetos em ladrilhos de `tile` metros (ate 256 "
         "ladrilhos).",
         Schema::Object()
             .Field("editor_id", EditorId())
             .Field("tile", Schema::Number("Lado do ladrilho da grade de densidade, em metros (16 "
                                           "a 2048; padrao 128).")
                                .Min(16)
                                .Max(2048))
             .Closed(),
         "objects_by_asset, content_bounds, missing_assets, terrain {min, max, mean}, density "
         "{tile, origin_x, origin_z, columns, rows, counts}.");

    // `bounds` tests the world position, while the x and z in the reply are local. A child at
    // local x 2 under an unrotated, unscaled root at x 100 is therefore matched at 102. Leaving
    // `parent` out lists objects at every level, whereas 0 keeps only roots, hence Min(0) here.
    // `total` counts all matches, not just the page, and a reply without next_cursor is the last
    // page.
    Tool(tools, "objects_query", "objects.query", "Consultar objetos", ToolKind::Read,
         "Objetos colocados no mundo, paginados e filtrados (area, circulo, asset, nome, pai). "
         "Cada objeto traz id, asset, nome, pai, a transformacao local (x, y, z; y de uma raiz e "
         "altura sobre o chao; angulos pitch/yaw/roll em graus; escala por eixo), a posicao no "
         "mundo, a caixa envolvente no mundo e os estados (visivel, travado, solido, corpo). "
         "Ordenado por id.",
         Schema::Object()
             .Field("editor_id", EditorId())
             .Field("bounds", Bounds("So objetos com a posicao no mundo dentro deste retangulo."))
             .Field("near", Near())
             .Field("asset",
                    Schema::String("Id exato do asset, ou prefixo terminado em '*'.").MaxLength(96))
             .Field("name",
                    Schema::String("Trecho do nome, sem diferenciar maiusculas.").MaxLength(64))
             .Field(
                 "parent",
                 Schema::Integer("Somente filhos diretos deste objeto; 0 = somente raizes.").Min(0))
             .Field("include_hidden",
                    Schema::Boolean("Inclui objetos ocultos (padrao: verdadeiro)."))
             .Field("cursor", Cursor())
             .Field("limit", Limit())
             .Closed(),
         "objects: lista; total: quantos passam no filtro; next_cursor quando ha mais.");

    // Unknown ids come back in `missing` instead of failing the call. The cap is 200, below the
    // 256 of the mutations, so reading back a full batch of 256 takes two calls. It has its own
    // inline list for that reason and doesn't use ObjectIds().
    Tool(tools, "objects_get", "objects.get", "Ler objetos por id", ToolKind::Read,
         "Os objetos pedidos, com os mesmos campos de objects_query mais filhos e juntas. Ids que "
         "nao existem voltam em `missing`.",
         Schema::Object()
             .Field("editor_id", EditorId())
             .Field("ids",
                    Schema::Array(Schema::Integer().Min(1), "Ids de objeto (1 a 200).")
                        .MinItems(1)
                        .MaxItems(200),
                    true)
             .Closed(),
         "objects, missing.");

    // `bounds` is required, because the cost grows with area over step squared. The 16,384 point
    // cap equals 128 x 128, so at the finest step of 0.25 m one call covers a square of about 32
    // m. The default step aims at 64 x 64, or 4,096 points, a quarter of the cap. MaxItems(5)
    // matches the five names in the enum; a new field name needs both changed.
    Tool(tools, "terrain_sample", "terrain.sample", "Amostrar o relevo", ToolKind::Read,
         "Amostra o chao numa grade regular dentro de `bounds`, de `step` em `step` metros (ate "
         "16.384 pontos). Linhas de norte para sul (z crescente), colunas de oeste para leste. "
         "Campos: height (m), slope (subida por metro), normal, material (peso de cada camada) e "
         "water (nivel e id do corpo, ou nulo). Fora do relevo o ponto vem com status 'outside'.",
         Schema::Object()
             .Field("editor_id", EditorId())
             .Field("bounds", Bounds("Retangulo a amostrar."), true)
             .Field("step", Schema::Number("Espacamento em metros (0,25 a 512; padrao: o que cabe "
                                           "em 64 \u00d7 64).")
                                .Min(0.25)
                                .Max(512))
             .Field("fields", Schema::Array(Schema::String().Enum(
                                                {"height", "slope", "normal", "material", "water"}),
                                            "Padrao: height.")
                                  .MaxItems(5))
             .Closed(),
         "columns, rows, origin_x, origin_z, step, height[], slope[], normal[], material[], "
         "water[], layers (nomes das camadas).");

    // There is no filter or paging here, so the reply holds the whole list. Its ids let a caller
    // look up the body that terrain_sample reports under `water`.
    Tool(tools, "water_list", "water.list", "Corpos d'agua", ToolKind::Read,
         "Os corpos d'agua (agua do mapa, lagos com contorno, rios com nos, mar) e as cachoeiras, "
         "com id, nome, tipo, nivel, geometria e ligacoes.",
         EditorOnly(), "bodies, waterfalls, limits.");
}

// Create and update build separate item schemas from ObjectFields, so a field added there reaches
// both tools. The objects given to Mutation are left open and without editor_id, unlike the read
// tools, which add it and close the schema themselves.
void AddObjectTools(std::vector<ToolSpec>& tools) {
    // `true` makes asset, x and z required, since a new object has no earlier values to fall back
    // on.
    Schema created = ObjectFields(Schema::Object(), true);
    // New objects have no id until the call succeeds, so links inside one request go by name: one
    // item with ref "house" and another with parent_ref "house" become parent and child. `parent`
    // is for an object that already has an id. The chain edits `created` in place, which is why
    // its result isn't assigned.
    created.Field("ref", Schema::String("Nome local deste objeto no pedido.").MaxLength(64))
        .Field("parent_ref",
               Schema::String("O `ref` de outro objeto deste pedido, como pai.").MaxLength(64))
        .Closed();
    // The height range for roots, -0.5 to 15 m, and the cell rules live in the text because they
    // depend on the hierarchy and the kind of world, which a per-field limit can't see. With 600
    // objects per cell, two full calls of 256 fit in an empty cell (512) and a third doesn't
    // (768). A child at x 3 under a root scaled by 2 ends up 6 m from it.
    Tool(tools, "objects_create", "objects.create", "Criar objetos", ToolKind::Mutation,
         Joined("Coloca objetos da biblioteca no mundo (1 a 256). Cada um: asset, x, z e, "
                "opcionalmente, y (altura sobre o chao por padrao), pitch/yaw/roll em graus, "
                "escala, pai, estados e corpo fisico. `ref` da um nome local a um objeto do mesmo "
                "pedido, e `parent_ref` usa esse nome como pai: da para montar uma hierarquia "
                "inteira numa chamada. Regras: numa raiz, y e a altura sobre o chao, de -0,5 a 15 "
                "m (uma peca mais funda entra como filha); num filho, x/y/z sao no espaco do pai, "
                "e a escala e o giro do pai multiplicam essa posicao; uma raiz invisivel esconde "
                "os filhos. Num mundo particionado cada objeto vai para a celula da sua raiz (256 "
                "m, ver cells_list): os filhos precisam cair dentro dela, e cada celula aceita ate "
                "600 objetos \u2014 o que nao couber e recusado na hora, com o objeto e a regra.",
                TransactionSentence),
         Mutation(Schema::Object().Field("objects",
                                         Schema::Array(created).MinItems(1).MaxItems(256), true)),
         "created: [{id, ref}]; objects: os objetos criados, como em objects_get; transaction.");

    // The only required field of an update item; everything added below is optional.
    Schema update = Schema::Object().Field("id", Schema::Integer().Min(1), true);
    // `false` lifts the requirement on asset, x and z, without which a change of yaw alone would
    // have to resend all three. The schema is moved in and the result assigned back, so `update`
    // is usable again afterwards.
    update = ObjectFields(std::move(update), false);
    // The plain fields set a value and these two add to it: on an object with yaw 90, yaw 15 gives
    // 15 but rotate_by yaw 15 gives 105. move_by works in local space, so for a child it follows
    // the parent's axes. The nested rotate_by object is closed separately, since closing the outer
    // one is a different step.
    update.Field("if_rev", Schema::Integer("O `rev` que voce leu deste objeto.").Min(0))
        .Field("move_by", Vec3("Soma a posicao local, metros."))
        .Field("rotate_by", Schema::Object("Soma aos angulos, graus.")
                                .Field("pitch", Schema::Number())
                                .Field("yaw", Schema::Number())
                                .Field("roll", Schema::Number())
                                .Closed())
        .Closed();
    // Two checks guard against stale edits: base_revision for the call and the optional if_rev for
    // a single object. A field left out keeps its value, so going back to a default means sending
    // it, such as tint [1, 1, 1], draw_distance 0 or parent 0.
    Tool(tools, "objects_update", "objects.update", "Alterar objetos", ToolKind::Mutation,
         Joined("Muda objetos existentes (1 a 256): so os campos presentes mudam. `move_by` e "
                "`rotate_by` somam a posicao e aos angulos atuais. `if_rev` confere a revisao do "
                "objeto. Objetos travados sao recusados (locked). Exige base_revision.",
                TransactionSentence),
         Mutation(Schema::Object().Field("updates", Schema::Array(update).MinItems(1).MaxItems(256),
                                         true)),
         "objects: os objetos depois da mudanca; transaction.");

    // `deleted` can be longer than `ids`: one root with three children gives four ids. The cap of
    // 256 applies to the ids asked for, not to the descendants that go with them.
    Tool(tools, "objects_delete", "objects.delete", "Excluir objetos", ToolKind::Mutation,
         Joined("Exclui objetos e os descendentes deles (as juntas que ficam sem corpo saem "
                "junto). Objetos travados sao recusados. Exige base_revision.",
                TransactionSentence),
         Mutation(Schema::Object().Field("ids", ObjectIds(), true)),
         "deleted: ids excluidos (inclui descendentes); transaction.");

    // `offset` is in world metres, unlike move_by, which is local. The default of 2 m in X keeps
    // copies from landing exactly on their sources. The {from, id} pairs let the caller tell which
    // copy came from which object.
    Tool(tools, "objects_duplicate", "objects.duplicate", "Duplicar objetos", ToolKind::Mutation,
         "Copia objetos com a hierarquia e as juntas, deslocados por `offset` (metros, no mundo).",
         Mutation(Schema::Object()
                      .Field("ids", ObjectIds(), true)
                      .Field("offset", Vec3("Deslocamento das copias (padrao: 2 m em X)."))),
         "copies: [{from, id}]; transaction.");
}

}  // namespace quorin::authoring::fragments
