// Material layers and their painting, plant species and their painting,
// water bodies and waterfalls, the map's own settings and saving.

#include "authoring/tool_fragments.h"

namespace quorin::authoring::fragments {

namespace {

// Builds the argument schemas of the terrain, plant, water and world tools and registers each tool
// in a vector owned by the caller. The helpers in the unnamed namespace return schema pieces, and
// AddSurfaceWaterTools nests them under named arguments and wraps the editing tools in Mutation.
// Limits sit next to the field they bound, so a count and its matching index range are written in
// different places and have to change together. The layer and species builders serve both creation
// and update through one flag. Nothing here runs a tool: the functions describe input and hold no
// state between calls.
Schema ThreeNumbers(double low, double high, std::string_view description) {
    return Schema::Array(Schema::Number().Min(low).Max(high), description).MinItems(3).MaxItems(3);
}

// One material layer; an update names its layer by index and may leave out
// the name.
Schema LayerItem(bool update) {
    // Kept in a variable rather than one chain because the index field is added conditionally.
    // Field changes the object it is called on, which is why its result can be dropped here and
    // the same item returned at the end.
    Schema item = Schema::Object();
    // The range 0 to 3 pairs with the limit of four layers in surface_layers; raising one without
    // the other leaves layers that no update can name. A create item does not declare the field at
    // all.
    if (update) item.Field("index", Schema::Integer().Min(0).Max(3), true);
    // The third argument marks a field as required, so the name is mandatory on creation and
    // optional on update. The remaining fields are optional in both forms, which lets an update
    // carry a single change, such as index 2 with a new scale and nothing more. A colour, when
    // given, has exactly three integers from 0 to 255.
    item.Field("name", Schema::String().MinLength(1).MaxLength(24), !update)
        .Field("role", Schema::String().Enum({"painted", "base", "slope", "shore"}))
        .Field("color", Schema::Array(Schema::Integer().Min(0).Max(255), update ? "" : "[r, g, b]")
                            .MinItems(3)
                            .MaxItems(3))
        .Field("scale", Schema::Number().Min(0.25).Max(8))
        .Field("maps", Schema::Object()
                           .Field("color", Schema::String())
                           .Field("normal", Schema::String())
                           .Field("roughness", Schema::String())
                           .Field("occlusion", Schema::String())
                           .Closed())
        .Closed();
    return item;
}

// One plant species; an update names its species by index and may leave out
// the name.
Schema SpeciesItem(bool update) {
    // Built in the same way as a layer item: the object starts empty, gains the index for updates,
    // then takes the fields the two forms share.
    Schema item = Schema::Object();
    // Zero-based, so 31 is the last of the 32 species that vegetation_species allows. The two
    // numbers have to move together.
    if (update) item.Field("index", Schema::Integer().Min(0).Max(31), true);
    // Required on creation only, through the negated flag. The sheet and the model are both
    // optional and the schema does not link them, so a rule about choosing between them cannot be
    // read from here. The 24-character name limit is repeated by the species argument of
    // vegetation_paint.
    item.Field("name", Schema::String().MinLength(1).MaxLength(24), !update)
        .Field("sheet", Schema::String().MaxLength(96))
        .Field("model", Schema::String().MaxLength(96))
        .Field("choice", Schema::Integer().Min(0).Max(64))
        .Field("size", Schema::Number().Min(0.1).Max(8))
        .Field("margin", Schema::Boolean(update ? "" : "Nasce na beira d'agua."))
        .Field("density", Schema::Number().Min(0).Max(2))
        .Field("spin", Schema::Number().Min(0).Max(360))
        .Field("size_variation", Schema::Number().Min(0).Max(0.95))
        .Field("brightness_variation", Schema::Number().Min(0).Max(0.5))
        .Field("hue_variation", Schema::Number().Min(0).Max(1))
        .Closed();
    return item;
}

// One shape for creating and altering a body, so no top-level field is required: an alteration can
// send an id and the one value that changes. River nodes are stricter, because a node is given
// whole or not at all.
Schema WaterBody() {
    // All four values are required in a node. An alteration therefore cannot patch the width of
    // one node; the array has to carry complete nodes.
    Schema node = Schema::Object()
                      .Field("x", Schema::Number(), true)
                      .Field("z", Schema::Number(), true)
                      .Field("width", Schema::Number().Min(0.5).Max(64), true)
                      .Field("level", Schema::Number(), true)
                      .Closed();
    // The kind does not affect which fields are required: the schema does not state that a lake
    // needs an outline or a river its nodes. Ids start at 1, which leaves 0 free for the automatic
    // choice in a waterfall. The swell direction runs from 0 to 360, while the wind direction of
    // the environment runs from -180 to 180, so 270 is in range here and out of range there.
    return Schema::Object()
        .Field("id", Schema::Integer().Min(1))
        .Field("kind", Schema::String().Enum({"lake", "river", "sea", "map"}))
        .Field("name", Schema::String().MinLength(1).MaxLength(48))
        .Field("enabled", Schema::Boolean())
        .Field("level", Schema::Number("Metros absolutos."))
        .Field("outline", Schema::Array(Point2()).MinItems(3).MaxItems(64))
        .Field("nodes", Schema::Array(node).MinItems(2).MaxItems(64))
        .Field("flow", Schema::Number("Rio: m/s.").Min(0).Max(10))
        .Field("material", Schema::Object()
                               .Field("style", Schema::Integer().Min(0).Max(3))
                               .Field("clarity", Schema::Number().Min(0.2).Max(6))
                               .Field("waves", Schema::Number().Min(0).Max(2))
                               .Field("speed", Schema::Number().Min(0).Max(3))
                               .Field("foam", Schema::Number().Min(0).Max(1))
                               .Field("texture_scale", Schema::Number().Min(0.1).Max(32))
                               .Closed())
        .Field("swell", Schema::Object()
                            .Field("height", Schema::Number().Min(0).Max(4))
                            .Field("period", Schema::Number().Min(3).Max(16))
                            .Field("direction", Schema::Number().Min(0).Max(360))
                            .Closed())
        .Closed();
}

// Like a water body, it has no required field, so the same shape fits a new waterfall and a
// partial change to an existing one.
Schema Waterfall() {
    // The lower bounds differ on purpose of meaning: the id starts at 1, while from and to accept
    // 0 as the automatic link. With from 0 and to 3, the source is automatic and the destination
    // is body 3.
    return Schema::Object()
        .Field("id", Schema::Integer().Min(1))
        .Field("enabled", Schema::Boolean())
        .Field("x", Schema::Number())
        .Field("y", Schema::Number("Altura da saida, metros absolutos."))
        .Field("z", Schema::Number())
        .Field("yaw", Schema::Number("Graus: para onde a agua cai."))
        .Field("width", Schema::Number().Min(0.25).Max(24))
        .Field("flow", Schema::Number().Min(0).Max(4))
        .Field("foam", Schema::Number().Min(0).Max(1))
        .Field("mist", Schema::Number().Min(0).Max(1))
        .Field("from", Schema::Integer().Min(0))
        .Field("to", Schema::Integer().Min(0))
        .Closed();
}

// No field is required at either level, in keeping with world_configure, where an absent field
// leaves its setting unchanged. A default filled in for an absent field would break that.
Schema Environment() {
    // A nested object of its own, attached below as the last field. The switches matter when
    // present: legacy set to true goes back to the old fog, while another field turns the air on,
    // so sending a density is already a change of mode. The fixed colour is undone by sky_color
    // set to true, not by a special triple.
    Schema haze =
        Schema::Object(
            "O ar (perspectiva aerea, com a cor do ceu): legacy verdadeiro volta a "
            "nevoa de sempre (na luz classica); qualquer outro campo liga o ar. A luz "
            "fisica usa o ar sempre.")
            .Field("legacy", Schema::Boolean())
            .Field("density", Schema::Number("Multiplica a densidade do ar (0 a 3).").Min(0).Max(3))
            .Field("aerial", Schema::Number("O azulado da distancia (0 a 1).").Min(0).Max(1))
            .Field("sun_scatter",
                   Schema::Number("O brilho do ar em volta do sol (0 a 1).").Min(0).Max(1))
            .Field("fixed_color", ThreeNumbers(0, 1,
                                               "Uma cor fixa [r, g, b] linear no lugar da do "
                                               "ceu."))
            .Field("sky_color",
                   Schema::Boolean("Verdadeiro volta a cor do ar a do ceu daquela direcao."))
            .Closed();
    // The two triples use different ranges. The haze colour stays within 0 to 1, while
    // ground_bounce reaches down to -1 so that [-1, -1, -1] can ask for the automatic value;
    // tightening its lower bound to 0 would make that reset impossible to send. Exposure is in EV,
    // so a step of 1 doubles or halves the light.
    return Schema::Object()
        .Field("hour", Schema::Number().Min(0).Max(24))
        .Field("sun_intensity", Schema::Number().Min(0).Max(2))
        .Field("sun_direction", Schema::Number().Min(-180).Max(180))
        .Field("atmosphere", Schema::Number().Min(0).Max(1))
        .Field("fog", Schema::Number().Min(0).Max(3))
        .Field("fog_height", Schema::Number().Min(10).Max(400))
        .Field("rain", Schema::Number().Min(0).Max(1))
        .Field("moon_phase", Schema::Number().Min(0).Max(1))
        .Field("thunder", Schema::Boolean())
        .Field("wind_strength", Schema::Number().Min(0).Max(3))
        .Field("wind_direction", Schema::Number().Min(-180).Max(180))
        .Field("sun_temperature", Schema::Number().Min(1500).Max(15000))
        .Field("ambient_light", Schema::Number().Min(0).Max(2))
        .Field("skybox", Schema::String().MaxLength(96))
        .Field("skybox_rotation", Schema::Number().Min(-180).Max(180))
        .Field("skybox_exposure", Schema::Number().Min(0.25).Max(4))
        .Field("lighting_model",
               Schema::String("A luz do mapa: classico (a de sempre) ou fisico (tudo em luz linear "
                              "pelo mesmo BRDF, o sol em kelvin linear, a sombra sem sol, o ceu "
                              "iluminando pelo panorama, a curva e a exposicao do mapa). Grava a "
                              "cena 37.")
                   .Enum({"classico", "fisico"}))
        .Field("exposure_ev",
               Schema::Number("Exposicao do mapa na luz fisica, em EV; a da pessoa soma.")
                   .Min(-4)
                   .Max(4))
        .Field("tone", Schema::String("A curva do mapa na luz fisica (padrao agx, a do Blender).")
                           .Enum({"neutro", "aces", "agx"}))
        .Field("ground_bounce",
               ThreeNumbers(-1, 1,
                            "O albedo linear [r, g, b] do chao que rebate a luz do ceu e do sol "
                            "na luz fisica; [-1, -1, -1] volta ao automatico (a media das "
                            "camadas)."))
        .Field(
            "ao_strength",
            Schema::Number("Forca da oclusao em tela (0 a 2), quando ela existir.").Min(0).Max(2))
        .Field("ao_radius",
               Schema::Number("Raio da oclusao em tela em metros (0,25 a 4).").Min(0.25).Max(4))
        .Field("haze", haze)
        .Closed();
}

}  // namespace

// Registers eight tools in the vector it is given. Each call passes the tool name, the dotted
// operation name, a title, the kind, a description, the argument schema and a text on what comes
// back. The descriptions repeat limits that the schemas enforce, so a changed number usually has
// to be changed in both.
void AddSurfaceWaterTools(std::vector<ToolSpec>& tools) {
    // Neither array is required, and one call may carry both. The cap of 4 applies to each array
    // separately: four creations plus four updates fit the schema, and whether the terrain has
    // room for them depends on its current layers, which a schema cannot see.
    Tool(tools, "surface_layers", "surface.layers", "Camadas de material", ToolKind::Mutation,
         Joined("Cria ou altera camadas de material do relevo (ate 4). Uma camada tem nome, papel "
                "(painted: so onde pintada; base: cobre o chao; slope: encostas; shore: beira "
                "d'agua), cor RGB usada sem textura, escala de repeticao (0,25 a 8 m) e mapas em "
                "assets/terrain.",
                TransactionSentence),
         Mutation(Schema::Object()
                      .Field("create", Schema::Array(LayerItem(false)).MaxItems(4))
                      .Field("update", Schema::Array(LayerItem(true)).MaxItems(4))),
         "layers: as camadas depois; transaction.");

    // The layer is a string even when it is an index, so "2" is valid where the number 2 is not.
    // It is the one required field declared here; strokes and polygon are separate optional ways
    // to give the area. Its limit of 24 characters equals that of the layer name, and has to grow
    // with it or a longer name could not be used here.
    Tool(tools, "surface_paint", "surface.paint", "Pintar material", ToolKind::Mutation,
         Joined("Pinta uma camada de material por tracos de pincel ou preenchendo um poligono. "
                "`layer` e o indice ou o nome da camada (surface_layers).",
                TransactionSentence),
         Mutation(Schema::Object()
                      .Field("layer",
                             Schema::String("Nome da camada, ou o indice escrito como numero "
                                            "(\"0\" a \"3\").")
                                 .MinLength(1)
                                 .MaxLength(24),
                             true)
                      .Field("strokes", Strokes(false))
                      .Field("polygon", Polygon())),
         "changed, label; transaction (o pincel nao conta amostras).");

    // Follows surface_layers, with 32 entries per array. The cap again counts each array by
    // itself, and an update entry picks its species through an index from 0 to 31.
    Tool(tools, "vegetation_species", "vegetation.species", "Especies de vegetacao",
         ToolKind::Mutation,
         Joined("Cria ou altera especies de planta do relevo (ate 32): folha de recortes (`sheet`) "
                "ou malha (`model`, um .glb ou .gltf), tamanho, variacoes e densidade. `sheet` e "
                "`model` sao nomes de arquivo em assets/terrain do projeto, nao ids de asset da "
                "biblioteca: um arquivo que nao esta la e recusado com a lista dos que estao. Uma "
                "especie nasce sem cobertura: pinte com vegetation_paint.",
                TransactionSentence),
         Mutation(Schema::Object()
                      .Field("create", Schema::Array(SpeciesItem(false)).MaxItems(32))
                      .Field("update", Schema::Array(SpeciesItem(true)).MaxItems(32))),
         "species; transaction.");

    // Takes a name or an index in text form, within the length a species name may have. As in
    // surface_paint, the area comes from optional strokes or an optional polygon.
    Tool(tools, "vegetation_paint", "vegetation.paint", "Pintar vegetacao", ToolKind::Mutation,
         Joined("Pinta a cobertura de uma especie por tracos ou poligono. `species` e o nome ou o "
                "indice escrito como numero.",
                TransactionSentence),
         Mutation(Schema::Object()
                      .Field("species", Schema::String().MinLength(1).MaxLength(24), true)
                      .Field("strokes", Strokes(false))
                      .Field("polygon", Polygon())),
         "changed, label; transaction (o pincel nao conta amostras).");

    // The argument that is present tells a body from a waterfall, and the id inside it tells an
    // alteration from a creation. Both arguments are optional, so the schema itself does not
    // demand that one of them is sent.
    Tool(tools, "water_upsert", "water.upsert", "Criar ou alterar agua", ToolKind::Mutation,
         Joined("Cria (sem id) ou altera (com id) um corpo d'agua ou uma cachoeira. Corpo: kind "
                "lake (contorno de 3 a 64 pontos), river (2 a 64 nos com largura e nivel), sea "
                "(um por mapa, com ondas) ou map (lago sem contorno, cobre o mapa). Cachoeira: "
                "posicao da saida, direcao, largura, vazao, e os corpos de origem e destino "
                "(from/to, 0 = automatico).",
                TransactionSentence),
         Mutation(Schema::Object().Field("body", WaterBody()).Field("waterfall", Waterfall())),
         "body ou waterfall: como em water_list; transaction.");

    // The list is required and has from 1 to 64 ids, so an empty deletion does not fit the schema.
    // The ids come without saying whether they belong to bodies or waterfalls.
    Tool(tools, "water_delete", "water.delete", "Excluir agua", ToolKind::Mutation,
         Joined("Exclui corpos d'agua ou cachoeiras por id; as cachoeiras ligadas a um corpo "
                "excluido ficam automaticas. Exige base_revision.",
                TransactionSentence),
         Mutation(Schema::Object().Field(
             "ids", Schema::Array(Schema::Integer().Min(1)).MinItems(1).MaxItems(64), true)),
         "deleted; transaction.");

    // The height range has to give both ends: a minimum of 500 without a maximum does not fit.
    // Each end is bounded separately, from -4000 to 8000, and their order is not expressed in the
    // schema. In the physics, position iterations may be 0, while at least one velocity iteration
    // is needed.
    Tool(tools, "world_configure", "world.configure", "Configurar o mundo", ToolKind::Mutation,
         Joined("Muda o nome do mapa, a faixa de altura do relevo (aparando alturas fora dela), o "
                "ambiente (hora, sol, atmosfera, nevoa, chuva, vento, temperatura, luz ambiente, "
                "ceu) e a fisica do mundo. So os campos presentes mudam. Exige base_revision.",
                TransactionSentence),
         Mutation(Schema::Object()
                      .Field("name", Schema::String().MinLength(1).MaxLength(64))
                      .Field("height_range",
                             Schema::Object()
                                 .Field("min", Schema::Number().Min(-4000).Max(8000), true)
                                 .Field("max", Schema::Number().Min(-4000).Max(8000), true)
                                 .Closed())
                      .Field("environment", Environment())
                      .Field("physics",
                             Schema::Object()
                                 .Field("gravity", Schema::Number().Min(0).Max(100))
                                 .Field("velocity_iterations", Schema::Integer().Min(1).Max(64))
                                 .Field("position_iterations", Schema::Integer().Min(0).Max(16))
                                 .Field("sleep_speed", Schema::Number().Min(0).Max(10))
                                 .Closed())),
         "o que mudou; transaction.");

    // Saving is not an edit: no history step, so no base_revision, label or group.
    Tool(tools, "world_save", "world.save", "Salvar o mundo", ToolKind::Mutation,
         "Salva o mapa aberto no arquivo dele, com a copia de seguranca do editor (Projeto > "
         "Copias de seguranca). Nao cria transacao no historico.",
         Schema::Object()
             .Field("editor_id", EditorId())
             .Field("request_id", Schema::String().MinLength(1).MaxLength(64))
             .Field("wait_ms", Schema::Integer().Min(0).Max(30000))
             .Closed(),
         "saved, file, backup, revision.");
}

}  // namespace quorin::authoring::fragments
