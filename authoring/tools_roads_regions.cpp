// Roads, regions (biomes) and scatter rules: for each, list, create or
// change, delete, and run the generator as a job.

#include "authoring/tool_fragments.h"

namespace quorin::authoring::fragments {

namespace {

// The upper bound is 2^32 - 1, the largest unsigned 32-bit value. It is written as a
// floating-point literal, and a double holds it exactly. Roads, region relief and scatter rules
// share this range.
Schema Seed() { return Schema::Integer().Min(0).Max(4294967295.0); }

// No top-level field is required, not even `nodes`, because the same schema serves creation and
// partial change. What a new road must have therefore can't be enforced here; the limits apply
// only to fields that are present.
Schema Road() {
    // Each node needs a position in plan. Leaving `height` out lets the road's `fit` decide the
    // bed level there; giving it pins the bed to an absolute height, not an offset from the
    // ground.
    Schema node = Schema::Object()
                      .Field("x", Schema::Number(), true)
                      .Field("z", Schema::Number(), true)
                      .Field("width", Schema::Number("Metros (padrao 6).").Min(1).Max(40))
                      .Field("height", Schema::Number("Altura fixa do leito, metros absolutos."))
                      .Closed();
    // Node numbers start at 0 and road ids at 1. For example, {node 0, road 3, other_node 4} joins
    // this road's first node to the fifth node of road 3.
    Schema junction = Schema::Object()
                          .Field("node", Schema::Integer().Min(0), true)
                          .Field("road", Schema::Integer().Min(1), true)
                          .Field("other_node", Schema::Integer().Min(0), true)
                          .Closed();
    // `to` starts at 1 because the shortest span runs from node 0 to node 1. That `to` comes after
    // `from` is a relation between two fields, which these limits don't express. `asset` has no
    // minimum length, as an empty one is a valid choice: the terrain under the span is left alone
    // and no piece is named. A deck of 0 is read as "join the ends", not as a height of zero.
    Schema bridge =
        Schema::Object()
            .Field("from", Schema::Integer().Min(0), true)
            .Field("to", Schema::Integer().Min(1), true)
            .Field("asset",
                   Schema::String("Asset da peca (vazio: so nao mexe no relevo).").MaxLength(96))
            .Field("deck", Schema::Number("Altura do tabuleiro; 0 liga as pontas."))
            .Closed();
    // With the defaults, a 6 m bed and 1 m of shoulder on each side make a strip 8 m wide, the
    // part clear_plants empties; the embankment starts beyond it. max_grade is a percentage and
    // counts only with fit ramp: 12 allows a 6 m climb over 50 m.
    return Schema::Object()
        .Field("id", Schema::Integer("Omitido: estrada nova.").Min(1))
        .Field("name", Schema::String().MaxLength(64))
        .Field("nodes", Schema::Array(node).MinItems(2).MaxItems(256))
        .Field("profile", Schema::String("flat (padrao) ou crowned.").Enum({"flat", "crowned"}))
        .Field("fit", Schema::String("follow (padrao) ou ramp.").Enum({"follow", "ramp"}))
        .Field(
            "shoulder",
            Schema::Number("Acostamento de cada lado, metros (0 a 10; padrao 1).").Min(0).Max(10))
        .Field("embankment",
               Schema::Number("Talude, a transicao ate o relevo, metros (0 a 50; padrao 4).")
                   .Min(0)
                   .Max(50))
        .Field("max_grade",
               Schema::Number("Inclinacao maxima em % com fit ramp (1 a 40; padrao 12).")
                   .Min(1)
                   .Max(40))
        .Field("layer",
               Schema::String("Camada de material do leito (nome ou indice); vazio: nenhuma.")
                   .MaxLength(64))
        .Field("clear_plants", Schema::Boolean("Tira as plantas do leito e do acostamento (padrao: "
                                               "verdadeiro)."))
        .Field("junctions", Schema::Array(junction,
                                          "O no `node` desta estrada encosta no no `other_node` da "
                                          "estrada `road`.")
                                .MaxItems(16))
        .Field("bridges", Schema::Array(bridge).MaxItems(8))
        .Field("seed", Seed())
        .Closed();
}

// Takes the polygon schema from the caller, so region outlines and scatter areas keep the same
// point limits. As with roads, nothing at the top level is required, since an update sends only
// what changes.
Schema Region(const Schema& polygon) {
    // `layer` is a string even when it holds an index, so that one field accepts either form; an
    // index has to be sent as text.
    Schema material = Schema::Object()
                          .Field("layer", Schema::String("Nome ou indice.").MaxLength(64), true)
                          .Field("weight", Schema::Number().Min(0).Max(1))
                          .Closed();
    // Same name-or-index rule as for materials. `cover` is a fraction from 0 to 1, not a
    // percentage.
    Schema plant = Schema::Object()
                       .Field("species", Schema::String("Nome ou indice.").MaxLength(64), true)
                       .Field("cover", Schema::Number().Min(0).Max(1))
                       .Closed();
    // The weight is 0 at the border and reaches 1 only `transition` metres inside. With the
    // default 8, a strip 12 m wide has no point more than 6 m from its edge, so it never gets full
    // weight; 0 gives a hard edge. Priorities may be negative so that a region can rank below the
    // default 0. In relief, `amplitude` can't be negative but `offset` can, which is how a region
    // lowers the ground.
    return Schema::Object()
        .Field("id", Schema::Integer("Omitido: regiao nova.").Min(1))
        .Field("name", Schema::String().MaxLength(64))
        .Field("polygon", polygon)
        .Field("priority", Schema::Integer("-1000 a 1000 (padrao 0).").Min(-1000).Max(1000))
        .Field("transition", Schema::Number("Metros para dentro da borda em que o peso sobe de 0 a "
                                            "1 (0 a 200; padrao 8).")
                                 .Min(0)
                                 .Max(200))
        .Field("materials", Schema::Array(material).MaxItems(4))
        .Field("plants", Schema::Array(plant).MaxItems(32))
        .Field("relief", Schema::Object("Ruido somado ao relevo: amplitude (m), escala (m), "
                                        "semente, deslocamento (m).")
                             .Field("amplitude", Schema::Number().Min(0).Max(200))
                             .Field("scale", Schema::Number().Min(4).Max(2048))
                             .Field("seed", Seed())
                             .Field("offset", Schema::Number().Min(-200).Max(200))
                             .Closed())
        .Closed();
}

// The same polygon schema serves as the rule's area and as each exclusion zone. Neither `region`
// nor `polygon` is required here, because an update may touch neither.
Schema Rule(const Schema& polygon) {
    // Weights are relative shares, not fractions of 1: weights 3 and 1 favour the first asset
    // three to one. The minimum stays above zero, so an asset is dropped by taking it off the
    // list, not by a weight of 0.
    Schema asset = Schema::Object()
                       .Field("asset", Schema::String().MinLength(1).MaxLength(96), true)
                       .Field("weight", Schema::Number("Padrao 1.").Min(0.001).Max(1000))
                       .Closed();
    // Density and spacing limit each other. A density of 1 over 50 x 50 m asks for 25 instances
    // before the filters, but at the default spacing of 2 m even the tightest packing holds only
    // about 29 per 100 m2, so a density of 50 needs a smaller min_distance. max_slope is in
    // degrees, while terrain_sample gives rise per metre: 30 degrees is about 0.58. Yaw limits go
    // below zero so that a range can cross it, such as -30 to 30.
    return Schema::Object()
        .Field("id", Schema::Integer("Omitido: regra nova.").Min(1))
        .Field("name", Schema::String().MaxLength(64))
        .Field("region", Schema::Integer("Id da regiao que da a area.").Min(0))
        .Field("polygon", polygon)
        .Field("assets", Schema::Array(asset).MinItems(1).MaxItems(16))
        .Field("density", Schema::Number("Por 100 m2 (0,001 a 50; padrao 1).").Min(0.001).Max(50))
        .Field("seed", Seed())
        .Field("min_distance",
               Schema::Number("Metros entre instancias (0 a 100; padrao 2).").Min(0).Max(100))
        .Field("max_slope", Schema::Number("Graus (0 a 90; padrao 30).").Min(0).Max(90))
        .Field("min_height", Schema::Number())
        .Field("max_height", Schema::Number())
        .Field("water_distance", Schema::Number("Metros da agua (0 a 500).").Min(0).Max(500))
        .Field("road_distance",
               Schema::Number("Metros da borda das estradas (0 a 500).").Min(0).Max(500))
        .Field("exclusions", Schema::Array(polygon, "Zonas sem instancias (ate 8).").MaxItems(8))
        .Field("align_normal",
               Schema::Number("0 em pe, 1 deitado na normal do chao.").Min(0).Max(1))
        .Field("yaw", Schema::Object("Faixa de giro em graus.")
                          .Field("min", Schema::Number().Min(-720).Max(720))
                          .Field("max", Schema::Number().Min(-720).Max(720))
                          .Closed())
        .Field("scale", Schema::Object("Faixa de escala (0,1 a 4).")
                            .Field("min", Schema::Number().Min(0.1).Max(4))
                            .Field("max", Schema::Number().Min(0.1).Max(4))
                            .Closed())
        .Field("solid", Schema::Boolean("As instancias colidem (padrao: verdadeiro)."))
        .Closed();
}

}  // namespace

// Adds twelve entries, four per family: a Read list, two Mutation entries that store or delete
// parameters, and a Job that acts on the map. The usual order is upsert, then the job, because an
// upsert alone leaves terrain, plants and instances as they were.
void AddRoadRegionScatterTools(std::vector<ToolSpec>& tools) {
    // Shared by several entries; each entry keeps its own copy.
    const Schema ids =
        Schema::Array(Schema::Integer().Min(1), "Ids (1 a 64).").MinItems(1).MaxItems(64);
    // Three points are the fewest that enclose an area. That they lie inside the terrain is said
    // only in the text, since the schema sees just the number of points and their form.
    const Schema polygon =
        Schema::Array(Point2(), "Poligono em planta, 3 a 64 pontos dentro do relevo.")
            .MinItems(3)
            .MaxItems(64);

    // Gives the road ids that upsert, delete, bake and junctions refer to, along with the pieces
    // left by the last bake.
    Tool(tools, "roads_list", "roads.list", "Estradas", ToolKind::Read,
         "As estradas do mapa com o tra\u00e7ado (nos com largura e altura fixa), perfil, "
         "acostamento, talude, camada, encaixe, inclinacao maxima, juncoes, pontes, as pecas que o "
         "ultimo bake criou e o comprimento.",
         EditorOnly(), "roads[], max.");

    // Bridges and junctions refer to nodes by position in the list, so inserting or removing a
    // node changes which node a number means; check them whenever `nodes` changes.
    Tool(tools, "roads_upsert", "roads.upsert", "Criar ou alterar estrada", ToolKind::Mutation,
         "Cria uma estrada (sem `id`) ou altera uma existente (com `id`; so os campos presentes "
         "mudam, e base_revision e obrigatoria). Muda so os parametros: o relevo muda com "
         "roads_bake. Nos: 2 a 256, largura 1 a 40 m; `height` fixa a altura do leito naquele no. "
         "Perfil flat ou crowned (abaulado); encaixe follow (suaviza o relevo ao longo do eixo) ou "
         "ramp (limita a inclinacao a max_grade %). Pontes: intervalo de nos [from, to] com um "
         "asset posto ao longo do trecho; deck 0 liga as alturas das pontas.",
         Mutation(Schema::Object().Field("road", Road(), true)),
         "road (como em roads_list), created; transaction.");

    // Deleting a road doesn't bring the old ground back: that takes a history_revert of the bake.
    // If an object is attached to a bridge piece, the call ends in a conflict, so detach it first
    // or pass remove_pieces false to keep the pieces.
    Tool(tools, "roads_delete", "roads.delete", "Excluir estradas", ToolKind::Mutation,
         "Exclui estradas (as juncoes para elas saem junto). remove_pieces (padrao verdadeiro) "
         "apaga tambem as pecas de ponte que o bake criou; um objeto preso a uma peca impede "
         "(conflict). O relevo ja assado fica: history_revert do bake desfaz.",
         Mutation(
             Schema::Object().Field("ids", ids, true).Field("remove_pieces", Schema::Boolean())),
         "deleted, pieces_removed; transaction.");

    // Takes one road per job. Bridge pieces of the previous bake are replaced, but its terrain
    // stays: move a road 50 m and bake again, and both corridors are flattened. The result repeats
    // only for the same relief, and a first bake has already changed it. To move a road cleanly,
    // revert the old bake before running the new one.
    Tool(tools, "roads_bake", "roads.bake", "Assar estrada", ToolKind::Job,
         Joined("Aplica a estrada ao mapa (gerador roads-1): leito no eixo (seguindo o relevo "
                "suavizado ou em rampa), acostamento, talude ate o relevo, material do leito, "
                "plantas tiradas e as pecas das pontes (as do bake anterior sao substituidas). A "
                "mesma estrada sobre o mesmo relevo da o mesmo resultado. Nao desfaz o bake "
                "anterior: mover o tra\u00e7ado e assar de novo aplaina o corredor novo.",
                JobSentence),
         Mutation(Schema::Object().Field("id", Schema::Integer("A estrada.").Min(1), true)),
         "generator, samples, created, removed, details; transaction.");

    // Supplies the ids for upsert, delete, apply and the `region` field of a scatter rule.
    Tool(tools, "regions_list", "regions.list", "Regioes", ToolKind::Read,
         "As regioes/biomas do mapa: poligono, prioridade, transicao, regras de material (camada "
         "e peso), de plantas (especie e cobertura) e de relevo.",
         EditorOnly(), "regions[], max.");

    // Overlaps share out a total weight of 1. If the region of highest priority weighs 0.6 at a
    // point, 0.4 is left, and a next region at full weight there gets that 0.4. Equal priorities
    // are settled by the lower id, so the outcome is fixed.
    Tool(tools, "regions_upsert", "regions.upsert", "Criar ou alterar regiao", ToolKind::Mutation,
         "Cria uma regiao (sem `id`) ou altera uma (com `id`; so os campos presentes mudam, "
         "base_revision obrigatoria). Muda so os parametros: o mapa muda com regions_apply. Onde "
         "regioes se sobrepoem, a de maior prioridade (e menor id no empate) leva o peso da sua "
         "transicao e o resto vai as proximas.",
         Mutation(Schema::Object().Field("region", Region(polygon), true)),
         "region, created; transaction.");

    // Scatter rules that take their area from a region block its deletion; delete those rules or
    // give them another area first.
    Tool(tools, "regions_delete", "regions.delete", "Excluir regioes", ToolKind::Mutation,
         "Exclui regioes. Recusa se uma regra de distribuicao usa a regiao como area. O que a "
         "regiao ja aplicou continua no mapa.",
         Mutation(Schema::Object().Field("ids", ids, true)), "deleted; transaction.");

    // Repeating this job is not neutral for relief: a region with an offset of 5 m, applied twice,
    // raises its full-weight ground by 10 m. Pass relief false when only materials or plants need
    // refreshing. The job has its own `ids` schema, optional and without a minimum count, because
    // leaving it out means all regions.
    Tool(tools, "regions_apply", "regions.apply", "Aplicar regioes", ToolKind::Job,
         Joined("Aplica as regioes pedidas (todas, sem `ids`) ao material, as plantas e ao relevo "
                "(gerador regions-1). Cada amostra combina todas as regioes que a contem, pela "
                "prioridade: o resultado nao depende da ordem de criacao. Material e plantas sao "
                "alvos (aplicar de novo so muda a faixa de transicao); o relevo e somado, entao "
                "desligue `relief` para reaplicar so material ou plantas.",
                JobSentence),
         Mutation(Schema::Object()
                      .Field("ids", Schema::Array(Schema::Integer().Min(1)).MaxItems(64))
                      .Field("material", Schema::Boolean("Padrao verdadeiro."))
                      .Field("plants", Schema::Boolean("Padrao verdadeiro."))
                      .Field("relief", Schema::Boolean("Padrao verdadeiro."))),
         "generator, samples, details; transaction.");

    // The three instance states explain what a later run will do: free ones follow the rule,
    // adjusted ones are left alone and removed ones don't return.
    Tool(tools, "scatter_list", "scatter.list", "Regras de distribuicao", ToolKind::Read,
         "As regras de distribuicao procedural: area (regiao ou poligono), assets com peso, "
         "densidade, semente, filtros e quantas instancias estao livres, ajustadas (a pessoa "
         "mexeu: o gerador nao toca) ou removidas (a pessoa apagou: nao volta).",
         EditorOnly(), "rules[], max.");

    // A rule has one area at a time: sending `polygon` to a rule that used a region drops the
    // region, and the reverse. Existing instances stay put until scatter_run.
    Tool(tools, "scatter_upsert", "scatter.upsert", "Criar ou alterar regra de distribuicao",
         ToolKind::Mutation,
         "Cria uma regra (sem `id`) ou altera uma (com `id`; so os campos presentes mudam, "
         "base_revision obrigatoria). Muda so os parametros: as instancias mudam com scatter_run. "
         "Area: `region` (id) ou `polygon`; passar um tira o outro. Densidade em instancias por "
         "100 m2.",
         Mutation(Schema::Object().Field("rule", Rule(polygon), true)),
         "rule, created; transaction.");

    // Instances a person has adjusted outlive the rule as ordinary objects even when
    // remove_instances is true; only free ones are deleted.
    Tool(tools, "scatter_delete", "scatter.delete", "Excluir regras de distribuicao",
         ToolKind::Mutation,
         "Exclui regras. remove_instances (padrao verdadeiro) apaga as instancias livres; as "
         "ajustadas pela pessoa ficam como objetos comuns.",
         Mutation(
             Schema::Object().Field("ids", ids, true).Field("remove_instances", Schema::Boolean())),
         "deleted, instances_removed; transaction.");

    // Runs one rule per job. The seed drives the jitter of the candidate grid, so the same rule on
    // the same map repeats its layout and a new seed gives another. Since water, roads, slope and
    // height are filters, run it after roads_bake or regions_apply; otherwise instances reflect
    // the earlier ground.
    Tool(tools, "scatter_run", "scatter.run", "Rodar distribuicao", ToolKind::Job,
         Joined("Gera ou atualiza as instancias da regra (gerador scatter-1): candidatos numa "
                "grade com tremor pela semente, filtros de area, exclusao, declividade, altitude, "
                "agua e estradas, e o espacamento minimo. Instancias livres acompanham a regra; "
                "ajustadas e removidas pela pessoa nunca sao tocadas nem recriadas. A mesma regra "
                "sobre o mesmo mapa da o mesmo resultado.",
                JobSentence),
         Mutation(Schema::Object().Field("id", Schema::Integer("A regra.").Min(1), true)),
         "generator, created, updated, removed, kept, details; transaction.");
}

}  // namespace quorin::authoring::fragments
