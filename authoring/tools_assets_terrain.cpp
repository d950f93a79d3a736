// The asset library (listing, outside files, import, recompiling, versions,
// composites) and the relief (sculpting, generating, heightmaps).

#include "authoring/tool_fragments.h"

namespace quorin::authoring::fragments {

namespace {

// The compile options of one library package, left open for the caller.
Schema AssetOptions(Schema object) {
    // Adds its fields after those the caller already put in the object, and marks none as
    // required. The object stays open because Mutation still has to append the common fields and
    // close it; used without that step, a misspelled name would pass unchecked. The nested
    // "options" object is closed here, since closing the outer one does not reach it. The defaults
    // named in the texts are text only: the schema carries no default keyword and the checker
    // never fills in a value.
    object
        .Field("class",
               Schema::String("objeto (padrao), detalhe, personagem ou textura: o orcamento de "
                              "partida.")
                   .Enum({"objeto", "detalhe", "personagem", "textura"}))
        .Field("metres", Schema::Number("O maior lado em metros (0: como veio).").Min(0).Max(500))
        .Field("collision",
               Schema::String("caixa (padrao), circulo, tronco, malha, convexo ou passagem.")
                   .Enum({"caixa", "circulo", "tronco", "malha", "convexo", "passagem"}))
        .Field("pivot",
               Schema::String("base (padrao): o centro da base da caixa do modelo vai para a "
                              "origem ao carregar. original: fica a origem do arquivo, para pecas "
                              "modulares de um kit encaixarem umas nas outras pelas posicoes do "
                              "autor.")
                   .Enum({"base", "original"}))
        .Field(
            "options",
            Schema::Object("Reducao pela pipeline; sem estes campos o modelo fica como veio.")
                .Field("target_triangles",
                       Schema::Integer("Orcamento de triangulos (0: nao simplifica).")
                           .Min(0)
                           .Max(10000000))
                .Field(
                    "max_texture_side",
                    Schema::Integer("Lado maximo das texturas (0: como vieram).").Min(0).Max(16384))
                .Field("keep_colors", Schema::Boolean())
                .Field("compute_missing_normals", Schema::Boolean())
                .Field("hull_vertices",
                       Schema::Integer("Vertices do casco convexo (0: sem casco).").Min(0).Max(256))
                .Closed());
    // The chain above changed the parameter in place, so it can be moved out here. Returning the
    // chain itself would copy the document, because Field returns a reference.
    return object;
}

// The outside files that assets_inspect reads and assets_import compiles.
Schema SourceList() {
    // The inner limits apply to one path and the outer ones to the list: an empty list fails at
    // "files", while a list holding one empty text fails at "files[0]". The chain ends in a
    // reference to a temporary, which is copied into the result before the temporary dies, so it
    // must not be kept as a reference. Where a file may lie is told to the caller in the text; the
    // schema itself checks just the count and the lengths.
    return Schema::Array(Schema::String().MinLength(1).MaxLength(1024),
                         "Arquivos ou pastas (GLB, glTF com o .bin e as texturas na mesma pasta, "
                         "OBJ com MTL, FBX, imagens, ZIP), absolutos ou relativos a raiz do "
                         "projeto. Precisam estar dentro do projeto, na pasta temporaria do "
                         "sistema ou numa pasta de mcp_permitidos do projeto.quorin.")
        .MinItems(1)
        .MaxItems(32);
}

}  // namespace

// Appends six entries, from assets_list to assets_compose, and the order of the calls is their
// order in the catalogue. The two reading tools add editor_id and close their objects themselves;
// the four jobs go through Mutation, which adds the common fields and closes the object for them.
// An entry that did neither would accept misspelled arguments in silence. The long texts are
// adjacent literals joined by the compiler, so each piece needs its own space at the break or two
// words run together.
void AddAssetTools(std::vector<ToolSpec>& tools) {
    // No field is required, so an empty object is a valid call. The lengths of `query` and
    // `category` count characters, not bytes, and an empty text passes both, since there is no
    // minimum.
    Tool(tools, "assets_list", "assets.list", "Biblioteca de assets", ToolKind::Read,
         "Os assets que o mundo pode usar, paginados: id, nome, categoria, se carregou, tamanho em "
         "metros, colisao, triangulos, o pivo (base: o centro da base da caixa na origem; "
         "original: a origem do arquivo) e a caixa em volta da origem (bounds_min, bounds_max). "
         "Pecas de kit com o pivo em base perderam a origem do autor: assets_reprocess com pivot "
         "original a devolve. So assets da biblioteca compilada entram em objetos; um arquivo "
         "externo precisa passar pela importacao primeiro.",
         Schema::Object()
             .Field("editor_id", EditorId())
             .Field("query", Schema::String("Trecho do id, nome ou categoria.").MaxLength(64))
             .Field("category",
                    Schema::String("Categoria exata (pasta da biblioteca).").MaxLength(128))
             .Field("cursor", Cursor())
             .Field("limit", Limit())
             .Closed(),
         "assets, total, next_cursor.");

    // Built once and copied into the two schemas below, so a list that fits assets_inspect also
    // fits assets_import. A change to the limits in SourceList reaches both tools.
    const Schema sources = SourceList();

    // First half of a two-step exchange: the `name` reported for a model here is what the caller
    // sends back as `source` inside `select` of assets_import. The third argument of the second
    // Field makes `files` required. As a reading tool it takes no base_revision or request_id, and
    // sending one is refused because the object is closed.
    Tool(tools, "assets_inspect", "assets.inspect", "Inspecionar arquivos externos", ToolKind::Read,
         "Le arquivos externos sem importar e relata cada modelo: formato, malhas, triangulos, "
         "vertices, materiais, texturas, tamanho nas unidades do arquivo (Y para cima), esqueleto "
         "e animacoes (skinning e recusado), avisos de unidade, e o que impede importar "
         "(dependencia fora da pasta da fonte, arquivo que nao abre). Uma pasta lista os modelos "
         "dela; um ZIP, os de dentro. O `name` de cada modelo e o que assets_import usa em "
         "select.",
         Schema::Object().Field("editor_id", EditorId()).Field("files", sources, true).Closed(),
         "models[] {name, kind, meshes, triangles, vertices, materials, textures, skinned, "
         "animations, size, notes, problems, importable}, ignored, axes, hint.");

    // One item of `select`. It is closed here because Mutation closes just the outermost object of
    // assets_import. If an item gives an `id` but no `source`, the call fails at
    // "select[0].source" with "e obrigatorio". The characters allowed in `id` are stated in the
    // text alone; the schema limits its length and nothing else, so a name with capitals gets past
    // this check.
    Schema selected =
        Schema::Object()
            .Field("source",
                   Schema::String("O name de assets_inspect.").MinLength(1).MaxLength(512), true)
            .Field("id",
                   Schema::String("Id do pacote ([a-z0-9_]); omitido, sai do nome.").MaxLength(64))
            .Field("name", Schema::String().MaxLength(64))
            .Closed();
    // The part of the arguments that belongs to importing alone. It is left open on purpose of the
    // calls that follow, which append more fields. Of these four, `files` is the required one;
    // `select` has an upper limit but no lower one, so an empty list passes the schema.
    Schema import =
        Schema::Object()
            .Field("files", sources, true)
            .Field("select", Schema::Array(selected).MaxItems(32))
            .Field("folder", Schema::String("Pasta da biblioteca ([a-z0-9_], padrao importados).")
                                 .MinLength(1)
                                 .MaxLength(48))
            .Field("replace", Schema::Boolean("Substitui o pacote do id escolhido, "
                                              "guardando a versao atual."));
    // The wrapping order sets the order clients see: files, select, folder and replace come first,
    // then the compile options, then the common fields. Mutation has to be outermost because it
    // closes the object. `import` is moved from here and must not be read afterwards. The job
    // behaviour is written into this text directly, so a change to JobSentence does not reach it.
    Tool(tools, "assets_import", "assets.import", "Importar assets", ToolKind::Job,
         "Compila modelos externos pela pipeline oficial (ImportModel, ProcessModel, CompileAsset) "
         "num estagio fora da biblioteca e, no ponto seguro, publica cada um em "
         "assets/biblioteca/<folder>/<id>/ com as fontes em fonte/ e registra no catalogo: dai em "
         "diante objects_create usa o id. Com varios modelos nas entradas, `select` escolhe quais "
         "(um pacote por modelo). `replace` substitui um pacote existente com o mesmo id: o atual "
         "fica guardado em <id>/versoes/<n>/ e as colocacoes passam a mostrar o novo. Cancelar "
         "antes da publicacao nao muda nada. Roda como job (wait_ms; jobs_get). Varios jobs "
         "convivem.",
         Mutation(AssetOptions(std::move(import))),
         "planned[]; ao terminar: packages[] {id, name, source, folder, replaced, version_saved, "
         "report {source_triangles, triangles, ...}, note, registered}, hint.");

    // Shares the compile options with assets_import, but leaving one out means something else:
    // there the stated default applies, here the value the package already has. The options
    // therefore have to stay optional in AssetOptions, and a default written into the shared
    // schema would be wrong for this tool. The `id` limit of 64 matches the one for a chosen id in
    // `select`, so an id accepted there can be named here.
    Tool(tools, "assets_reprocess", "assets.reprocess", "Recompilar asset", ToolKind::Job,
         "Recompila um pacote da biblioteca a partir das fontes que ele guardou (fonte/), com "
         "outros parametros (classe, tamanho, colisao, reducao); o pacote atual fica em "
         "versoes/<n>/. Sem os campos, valem os do pacote. Roda como job.",
         Mutation(AssetOptions(Schema::Object().Field(
             "id", Schema::String("O pacote.").MinLength(1).MaxLength(64), true))),
         "como assets_import.");

    // Takes no compile options because it brings back a stored version instead of compiling one.
    // Both fields are required, and missing names are reported before bad values: an empty `id`
    // with no `version` fails at "version". Numbering starts at 1, so 0 is refused with "deveria
    // ser no minimo 1". There is no upper limit, since the schema cannot know how many versions a
    // package has.
    Tool(tools, "assets_restore_version", "assets.restore_version", "Voltar versao de asset",
         ToolKind::Job,
         "Volta um pacote para uma versao guardada em versoes/<n>/; o atual vira uma versao nova "
         "antes, entao voltar e reversivel. As colocacoes (o mesmo id) passam a mostrar a versao "
         "restaurada. Recusado enquanto um job ainda vai publicar o mesmo id. Roda como job "
         "(wait_ms; jobs_get): copiar e ler a versao nao para o editor.",
         Mutation(Schema::Object()
                      .Field("id", Schema::String().MinLength(1).MaxLength(64), true)
                      .Field("version", Schema::Integer().Min(1), true)),
         "id, restored, version_saved, registered, hint.");

    // Does not use AssetOptions: `collision` has its own choices here, with "composta" as the
    // default and without "circulo" or "tronco", and there are no reduction fields. Just `root` is
    // required among these. The need for base_revision depends on `swap`, and a "required" list
    // cannot express a condition, so the rule stands in the text; as `swap` defaults to true, a
    // call that leaves it out needs the revision too. The result is described in two stages, what
    // is planned and what is there once the job ends.
    Tool(tools, "assets_compose", "assets.compose", "Juntar objetos num asset composto",
         ToolKind::Job,
         "Assa uma raiz e os descendentes dela num pacote novo da biblioteca, como o Merge Actors "
         "do Unreal: uma malha por material (texturas e materiais iguais entram uma vez), a "
         "colisao que as pecas tinham (composta: paredes, vaos de porta, janelas e escadas como "
         "eram) e o pivo na raiz. Com swap (padrao) o grupo vira um objeto so na cena, numa "
         "transacao: a raiz passa a mostrar o composto (mesmo id, escala 1) e as pecas assadas "
         "saem \u2014 conta 1 no orcamento de objetos da celula e desenha em poucas chamadas. "
         "Ficam objetos, presos ao composto e no mesmo lugar do mundo: portas, corpos fisicos, "
         "personagens, assets vivos ou com comportamento, instancias de distribuicao, pecas de "
         "estrada, arvores montadas e pacotes legados (.glb); `kept` diz quais e por que. Pecas "
         "ocultas nao entram na malha; pecas nao solidas nao entram na colisao. Uma construcao "
         "(buildings_*) cuja raiz vira composto deixa de ser regeravel (building_detached). "
         "history_undo volta as pecas; o pacote fica na biblioteca. Exige base_revision com swap. "
         "Roda como job.",
         Mutation(
             Schema::Object()
                 .Field("root",
                        Schema::Integer("O objeto raiz do grupo (ele e os descendentes).").Min(1),
                        true)
                 .Field("id", Schema::String("Id do pacote (a-z, 0-9, _); sem ele, sai do nome da "
                                             "raiz.")
                                  .MinLength(1)
                                  .MaxLength(48))
                 .Field("name", Schema::String("Nome do pacote; sem ele, o nome da raiz.")
                                    .MinLength(1)
                                    .MaxLength(64))
                 .Field("folder", Schema::String("Pasta da biblioteca (padrao compostos).")
                                      .MinLength(1)
                                      .MaxLength(48))
                 .Field("collision",
                        Schema::String("composta (padrao): a uniao das colisoes das pecas; malha: "
                                       "a malha junta simplificada; convexo; caixa; passagem.")
                            .Enum({"composta", "malha", "convexo", "caixa", "passagem"}))
                 .Field("swap", Schema::Boolean("Troca o grupo pelo composto na cena (padrao "
                                                "true); false so cria o pacote."))
                 .Field("replace", Schema::Boolean("Refaz um composto que ja existe com este id, "
                                                   "guardando a versao atual em versoes/<n>/."))),
         "planned {id, parts, kept, replaces, building_detached}; ao terminar: package {id, name, "
         "folder, replaced, version_saved, report {parts, meshes, materials, textures, triangles, "
         "vertices, collision_triangles, hull_vertices, notes}, registered}, kept[] {id, reason}, "
         "swapped, object, removed[], transaction, swap_error (quando nao trocou), hint.");
}

// Appends four entries, from terrain_sculpt to terrain_heightmap_export, in catalogue order.
// Sculpting and the heightmap import end their text with TransactionSentence, which starts with a
// space, so their own text must end without one. `falloff` appears in two of the tools with
// opposite directions, outward when generating and inward when importing, so the two descriptions
// cannot be merged into one shared field.
void AddTerrainTools(std::vector<ToolSpec>& tools) {
    // The two true values do different work: the one inside Strokes picks the sculpting form of
    // the brush, the other makes the field required. The map's height range is not in the schema
    // because it depends on the open world; the text sends the caller to world_info for it.
    Tool(tools, "terrain_sculpt", "terrain.sculpt", "Esculpir o relevo", ToolKind::Mutation,
         Joined("Aplica tracos de pincel ao relevo, como os pinceis do editor: raise/lower (metros "
                "no centro), flatten (puxa para target com strength 0-1), set (fixa target), "
                "smooth, noise. `path` carimba o pincel ao longo de um caminho. As alturas ficam "
                "dentro da faixa do mapa (world_info). Alterar relevo exige base_revision "
                "(conflito por area de amostras).",
                TransactionSentence),
         Mutation(Schema::Object().Field("strokes", Strokes(true), true)),
         "samples: a janela de amostras alterada; transaction.");

    // No field here is required: with none given, the texts promise the whole map with seed 1. By
    // the stated formula, base 10, amplitude 8 and a noise value of 0.5 give a height of 14 m. The
    // minimum of 1 for `scale` also keeps zero out of the division x/scale. The seed stops at
    // 4294967295, the largest unsigned 32-bit number, and that value itself passes. With bounds
    // from 0 to 100 and a falloff of 20, the change reaches from -20 to 120. The job text is
    // written out here, apart from JobSentence.
    Tool(
        tools, "terrain_generate", "terrain.generate", "Gerar relevo", ToolKind::Job,
        "Relevo procedural (ruido fBm, gerador fbm-1) numa area ou no mapa inteiro: altura = "
        "base + amplitude * ruido(x/scale, z/scale). mode add soma ao relevo atual; replace "
        "substitui. `falloff` e uma transicao PARA FORA da area: o relevo gerado vai diminuindo "
        "ate `falloff` metros alem de bounds (deixe bounds + falloff dentro da janela num mundo "
        "particionado). Mesma semente, parametros e versao dao o mesmo relevo. Roda como job: "
        "espera ate wait_ms (padrao 5000) e devolve o resultado, ou devolve job_id para "
        "jobs_get; ao aplicar, confere o que a pessoa mudou na mesma area enquanto calculava "
        "(conflict).",
        Mutation(Schema::Object()
                     .Field("bounds", Bounds("Area; omitida, o mapa inteiro."))
                     .Field("seed", Schema::Integer("Semente (padrao 1).").Min(0).Max(4294967295.0))
                     .Field("scale", Schema::Number("Comprimento de onda do maior detalhe, metros "
                                                    "(padrao 96).")
                                         .Min(1)
                                         .Max(20000))
                     .Field("amplitude", Schema::Number("Metros (padrao 8).").Min(0).Max(4000))
                     .Field("base", Schema::Number("Metros (padrao 0).").Min(-4000).Max(8000))
                     .Field("octaves", Schema::Integer("1 a 8 (padrao 4).").Min(1).Max(8))
                     .Field("mode",
                            Schema::String("add ou replace (padrao add).").Enum({"add", "replace"}))
                     .Field("falloff",
                            Schema::Number("Transicao para fora de bounds, metros (padrao 0).")
                                .Min(0)
                                .Max(4000))),
        "generator, samples; transaction.");

    // Just `file` is required. In replace mode with min_height 0 and max_height 100, black writes
    // 0 m and white 100 m; in add mode with -5 and 5, black lowers the ground by 5 m and white
    // raises it by 5 m. With bounds from 0 to 100 and a falloff of 20, the full effect is left
    // between 20 and 80. Repeated calls over a partitioned world need the same image_bounds, or
    // the picture would shift between windows. The checker looks at one member at a time, so it
    // does not compare bounds with image_bounds or min_height with max_height.
    Tool(tools, "terrain_heightmap_import", "terrain.heightmap_import", "Importar heightmap",
         ToolKind::Mutation,
         Joined("Escreve no relevo as alturas de uma imagem (PNG de 16 bits; JPG, BMP ou TGA de 8 "
                "bits). A imagem cobre image_bounds no mundo (padrao: o mapa inteiro, ou o mundo "
                "inteiro num mundo particionado): a coluna 0 e min_x e a linha 0 e min_z; preto e "
                "min_height, branco max_height (metros; padrao, a faixa do mapa). bounds limita a "
                "area escrita dentro da imagem. mode replace (padrao) troca a altura; add soma, e "
                "entao min_height e max_height sao os deslocamentos do preto e do branco. falloff "
                "(m) mistura com o relevo de antes perto da borda da area, PARA DENTRO dela. Num "
                "mundo particionado so a parte dentro da janela e escrita e remaining_cells lista "
                "as celulas da area que faltam: world_focus no centro de cada uma e chame de novo "
                "com o mesmo image_bounds \u2014 cada amostra le a imagem pela posicao no mundo, "
                "entao as janelas se encontram sem degrau. Exige base_revision.",
                TransactionSentence),
         Mutation(
             Schema::Object()
                 .Field("file",
                        Schema::String("A imagem: caminho absoluto ou relativo a raiz do projeto, "
                                       "dentro do projeto, da pasta temporaria do sistema ou de "
                                       "mcp_permitidos.")
                            .MinLength(1)
                            .MaxLength(1024),
                        true)
                 .Field("image_bounds", Bounds("O retangulo do mundo que a imagem cobre."))
                 .Field(
                     "bounds",
                     Bounds("A area escrita (dentro de image_bounds); omitida, a imagem inteira."))
                 .Field("min_height", Schema::Number("Metros do preto (padrao: o minimo do mapa).")
                                          .Min(-8000)
                                          .Max(8000))
                 .Field("max_height", Schema::Number("Metros do branco (padrao: o maximo do mapa).")
                                          .Min(-8000)
                                          .Max(8000))
                 .Field("mode", Schema::String("replace (padrao) ou add.").Enum({"replace", "add"}))
                 .Field("falloff",
                        Schema::Number("Transicao para dentro da area, metros (padrao 0).")
                            .Min(0)
                            .Max(4000))),
         "samples, image {width, height}, image_bounds, region, written, heights {min, max, "
         "mode}; num mundo particionado remaining_cells[] {cell, center_x, center_z}; "
         "transaction.");

    // Writes a file but changes nothing in the world, so it carries no
    // base_revision, label or group; its request_id may be empty.
    Tool(tools, "terrain_heightmap_export", "terrain.heightmap_export", "Exportar heightmap",
         ToolKind::Mutation,
         "Grava as alturas de uma area do relevo aberto num PNG de 16 bits: um pixel a cada "
         "`step` metros (padrao, a grade do relevo), coluna 0 em min_x e linha 0 em min_z; preto "
         "e min_height e branco max_height (padrao: os extremos da area). Nao muda o mundo. Num "
         "mundo particionado so a janela tem relevo carregado: a parte fora dela fica de fora e "
         "remaining_cells diz onde. O que volta (file, image_bounds, min_height, max_height) e o "
         "que terrain_heightmap_import precisa para devolver as mesmas alturas.",
         Schema::Object()
             .Field("editor_id", EditorId())
             .Field("file", Schema::String("Onde gravar (.png), dentro do projeto, da pasta "
                                           "temporaria ou de mcp_permitidos; omitido, "
                                           ".quorin/exportacoes do projeto.")
                                .MinLength(1)
                                .MaxLength(1024))
             .Field("bounds", Bounds("A area; omitida, o que esta aberto (o mapa, ou a janela)."))
             .Field("step", Schema::Number("Metros por pixel (padrao: a grade do relevo); a imagem "
                                           "vai ate 4096 pixels de lado.")
                                .Min(0.01)
                                .Max(1000))
             .Field("min_height", Schema::Number("Metros do preto.").Min(-8000).Max(8000))
             .Field("max_height", Schema::Number("Metros do branco.").Min(-8000).Max(8000))
             .Field("request_id", Schema::String().MaxLength(64))
             .Field("wait_ms", Schema::Integer().Min(0).Max(30000))
             .Closed(),
         "file, width, height, step, image_bounds, min_height, max_height, remaining_cells (mundo "
         "particionado), hint.");
}

}  // namespace quorin::authoring::fragments
