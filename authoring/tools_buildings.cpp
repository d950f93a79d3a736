// The building kit, procedural buildings and the doors of placed objects.

#include "authoring/tool_fragments.h"

namespace quorin::authoring::fragments {

namespace {

// The three structured parts of a building's description, made once and
// copied into each entry that takes a building description.
struct BuildingParts {
    // One hole in an outer wall, a door or a window. It is the element type of `openings`, so
    // every item of that array is held to this shape.
    Schema opening;
    // One straight inner wall with at most one door gap. It is the element type of `partitions`; a
    // wall with two doors has to be described as two segments.
    Schema partition;
    // A single object and not an array: one description covers the flights between all the floors
    // of a building.
    Schema stairs;
};

// Shared by the wall of an opening and the climbing direction of the stairs, so both accept the
// same four words. The words stand for axes (north is -Z, east is +X), and only the text passed
// for the opening spells that out.
Schema Direction(std::string_view description) {
    return Schema::String(description).Enum({"north", "east", "south", "west"});
}

// Returns the parts by value and keeps no static state, so the caller owns them and must hold them
// until the last entry that uses them is built.
BuildingParts MakeBuildingParts() {
    BuildingParts parts;
    // Only `floor` and `wall` are required: {"floor": 0, "wall": "north"} describes a door 1.0 m
    // wide and 2.1 m high. The offset counts from the middle of the wall, so on a house 10 m wide,
    // offset 2 in the north wall lies 2 m towards +x, 3 m from the corner. The number ranges are
    // shared by both kinds and cannot depend on `kind`, which is why the larger minimums for a
    // door stand in the text. `floor` counts from 0, so its maximum of 2 matches the three floors
    // a building may have.
    parts.opening =
        Schema::Object()
            .Field("floor", Schema::Integer("Andar, 0 o terreo.").Min(0).Max(2), true)
            .Field("wall", Direction("north (-Z), east (+X), south (+Z) ou west (-X)."), true)
            .Field("offset", Schema::Number("Do centro da parede, metros, ao longo dela (+x nas "
                                            "paredes norte e sul, +z nas outras)."))
            .Field("kind", Schema::String("door (padrao) ou window.").Enum({"door", "window"}))
            .Field("width",
                   Schema::Number("Metros (porta: pelo menos 0,8; padrao 1,0; janela: 1,2).")
                       .Min(0.4)
                       .Max(10))
            .Field("height",
                   Schema::Number("Metros (porta: pelo menos 2,0; padrao 2,1; janela: 1,0).")
                       .Min(0.4)
                       .Max(4))
            .Field("sill",
                   Schema::Number("Peitoril, metros (porta: 0; janela: padrao 1,0).").Min(0).Max(4))
            .Closed();
    // `axis` names the coordinate that stays fixed at `at`, not the direction the wall runs in.
    // With axis x, at 2, from -3 and to 3, the wall stands on x = 2 and runs 6 m along z. Swapping
    // the meaning would turn every inner wall by 90 degrees. The ranges say nothing about the
    // order of `from` and `to`.
    parts.partition =
        Schema::Object()
            .Field("floor", Schema::Integer().Min(0).Max(2), true)
            .Field("axis",
                   Schema::String("x: parede em x=at, ao longo de z; z: em z=at, ao longo de x.")
                       .Enum({"x", "z"}),
                   true)
            .Field("at", Schema::Number(), true)
            .Field("from", Schema::Number(), true)
            .Field("to", Schema::Number(), true)
            .Field("door_at", Schema::Number("Centro do vao de porta."))
            .Field("door_width", Schema::Number("0: sem vao.").Min(0).Max(5))
            .Closed();
    // No field is required, so an update can send `enabled` alone to take the stairs out. The
    // riser and tread in the text tell a client how much room to leave: a floor of 2.8 m with
    // risers of at most 0.20 m needs 14 of them, and at 0.28 m a tread that is close to 3.9 m of
    // run. `x` and `z` have no range here, since whether the stairs fit depends on the rest of the
    // house.
    parts.stairs =
        Schema::Object(
            "Escada reta de andar em andar (lances lado a lado); enabled false tira. "
            "Espelho de ate 0,20 m e piso de 0,28 m.")
            .Field("enabled", Schema::Boolean("Padrao verdadeiro."))
            .Field("x", Schema::Number("O pe da escada, metros no espaco da casa."))
            .Field("z", Schema::Number())
            .Field("direction", Direction("Para onde sobe."))
            .Field("width", Schema::Number("Metros (0,9 a 3; padrao 1).").Min(0.9).Max(3))
            .Closed();
    return parts;
}

// Appends the building-description fields, none required, leaving the object open.
Schema BuildingSpec(Schema object, const BuildingParts& parts) {
    // Field changes the object it is called on, so the result of the chain can be dropped and
    // `object` returned below. Nothing here may become required: buildings_update shares these
    // fields and sends only the ones that change. Defaults appear in the texts alone, and the
    // schema does not fill them in. Keep the limit of `floors` in step with the `floor` index of
    // openings and partitions, which ends at 2 because it counts from 0.
    object.Field("name", Schema::String().MaxLength(64))
        .Field("width", Schema::Number("Ao longo de x, metros (3 a 40).").Min(3).Max(40))
        .Field("depth", Schema::Number("Ao longo de z, metros (3 a 40).").Min(3).Max(40))
        .Field("floors", Schema::Integer("1 a 3.").Min(1).Max(3))
        .Field("floor_height",
               Schema::Number("Metros por andar (2,4 a 4; padrao 2,8).").Min(2.4).Max(4))
        .Field("wall",
               Schema::Number("Espessura, metros (0,1 a 0,5; padrao 0,2).").Min(0.1).Max(0.5))
        .Field("openings", Schema::Array(parts.opening).MaxItems(64))
        .Field("partitions", Schema::Array(parts.partition).MaxItems(32))
        .Field("stairs", parts.stairs)
        .Field("roof",
               Schema::String("gable (duas aguas, padrao) ou flat.").Enum({"gable", "flat"}))
        .Field("roof_height", Schema::Number("Metros (0 a 6; padrao 1,5).").Min(0).Max(6))
        .Field("kit", Schema::String("Prefixo das pecas (padrao quorin_kit).").MaxLength(48));
    return object;
}

}  // namespace

// The entries depend on each other at run time: the kit has to be installed before a building is
// created, and the ids for updating or deleting come from the building list. Changes to the
// document pass their fields through Mutation unclosed, while the kit entry writes out its own
// request fields.
void AddBuildingTools(std::vector<ToolSpec>& tools) {
    // Both buildings_create and buildings_update read these parts, so a limit changed in
    // MakeBuildingParts reaches the two entries together.
    const BuildingParts parts = MakeBuildingParts();

    // Closed by hand and without base_revision, because it compiles assets into the project
    // library instead of editing the open map. The 48-character limit on `kit` is the same as in
    // BuildingSpec, so a name accepted here can also be given to a building; change the two
    // together.
    Tool(tools, "buildings_kit_install", "buildings.kit_install", "Instalar o kit de construcao",
         ToolKind::Mutation,
         "Compila o kit de pecas de construcao (parede, piso, degrau, folha de porta, telhado e o "
         "marco da raiz) pela pipeline oficial na biblioteca do projeto "
         "(assets/biblioteca/<kit>/) e rele o catalogo. Precisa rodar uma vez por projeto antes "
         "de buildings_create; rodar de novo recompila no lugar.",
         Schema::Object()
             .Field("editor_id", EditorId())
             .Field("kit", Schema::String("Padrao quorin_kit.").MaxLength(48))
             .Field("request_id", Schema::String().MinLength(1).MaxLength(64))
             .Field("wait_ms", Schema::Integer().Min(0).Max(30000))
             .Closed(),
         "kit, assets, new_in_catalog, folder.");

    Tool(tools, "buildings_list", "buildings.list", "Construcoes", ToolKind::Read,
         "As construcoes do mapa com a especificacao (pegada, andares, vaos, paredes internas, "
         "escada, telhado), a raiz (com a altura y da base e floor_levels, a superficie de cada "
         "piso: o y de inspect_walk dentro da casa) e as pecas geradas.",
         EditorOnly(), "buildings[], max.");

    // Of the building's own fields, only the position is required here; BuildingSpec adds the
    // optional rest to the same object. The object must still be open when it reaches BuildingSpec
    // and Mutation, so it has no Closed().
    Tool(tools, "buildings_create", "buildings.create", "Criar construcao", ToolKind::Mutation,
         Joined("Cria uma casa em (x, z) com giro `yaw` (graus): a raiz (o marco do kit), a "
                "especificacao e as pecas geradas (gerador buildings-1) \u2014 lajes com o vao da "
                "escada, paredes cortadas nos vaos, paredes internas, escadas, folhas de porta ja "
                "funcionando e o telhado \u2014, e o relevo sob a pegada nivelado na altura da "
                "raiz. Recusa, com o motivo, uma escada que nao cabe ou um vao de porta que nao "
                "deixa passar quem anda. Precisa do kit (buildings_kit_install).",
                TransactionSentence),
         Mutation(BuildingSpec(Schema::Object()
                                   .Field("x", Schema::Number(), true)
                                   .Field("z", Schema::Number(), true)
                                   .Field("yaw", Schema::Number("Graus.")),
                               parts)),
         "building, pieces, foundation_samples, details; transaction.");

    // Takes an id where buildings_create takes x, z and yaw, so this entry has no field to move or
    // turn a house. The shape fields come from the same BuildingSpec and accept the same ranges as
    // on creation.
    Tool(
        tools, "buildings_update", "buildings.update", "Alterar construcao", ToolKind::Mutation,
        "Muda a especificacao (so os campos presentes) e regera: as pecas do gerar anterior saem "
        "e as novas entram, numa transacao. Um objeto da pessoa preso a uma peca impede "
        "(conflict). Exige base_revision.",
        Mutation(BuildingSpec(Schema::Object().Field("id", Schema::Integer().Min(1), true), parts)),
        "building, pieces, replaced, details; transaction.");

    // An empty `ids` is refused, and one call takes at most 32. `remove_pieces` declares no
    // default in the schema; the text alone tells a client that leaving it out counts as true.
    Tool(tools, "buildings_delete", "buildings.delete", "Excluir construcoes", ToolKind::Mutation,
         "Exclui construcoes com as pecas e a raiz (remove_pieces, padrao verdadeiro). Um objeto "
         "da pessoa preso a elas impede. O relevo nivelado fica.",
         Mutation(Schema::Object()
                      .Field("ids",
                             Schema::Array(Schema::Integer().Min(1)).MinItems(1).MaxItems(32), true)
                      .Field("remove_pieces", Schema::Boolean())),
         "deleted; transaction.");

    Tool(tools, "doors_list", "doors.list", "Portas", ToolKind::Read,
         "As portas do mapa: o objeto, a dobradica, o angulo de abrir, a velocidade, o alcance, "
         "fechar sozinha, trancada, e o estado agora (angulo, aberta).",
         EditorOnly(), "doors[].");

    // `door` is required but none of its fields are, which lets a client change one setting and
    // leave the others. The pivot is in the object's own space: a leaf 1 m wide, centred on its
    // origin, hinges at its edge with pivot_x 0.5 or -0.5. The angle range has both signs, so a
    // leaf can swing either way. Opening 90 degrees at speed 180 takes half a second, and the
    // slowest case allowed, 170 degrees at 15, a little over 11 seconds.
    Tool(tools, "doors_configure", "doors.configure", "Configurar porta", ToolKind::Mutation,
         "Faz de um objeto a folha de uma porta (ou muda a porta dele; remove verdadeiro tira). A "
         "folha gira em torno do eixo vertical em (pivot_x, pivot_z), metros no espaco do objeto, "
         "ate open_angle graus (-170 a 170), a speed graus/s; radius e o alcance da interacao; "
         "auto_close fecha sozinha depois de tantos segundos (0 nao fecha); locked recusa abrir. "
         "Exige base_revision.",
         Mutation(Schema::Object()
                      .Field("object_id", Schema::Integer().Min(1), true)
                      .Field("door",
                             Schema::Object("A porta; so os campos presentes mudam.")
                                 .Field("remove", Schema::Boolean("Tira a porta do objeto."))
                                 .Field("pivot_x", Schema::Number().Min(-100).Max(100))
                                 .Field("pivot_z", Schema::Number().Min(-100).Max(100))
                                 .Field("open_angle", Schema::Number().Min(-170).Max(170))
                                 .Field("speed", Schema::Number().Min(15).Max(720))
                                 .Field("start_open", Schema::Boolean())
                                 .Field("radius", Schema::Number().Min(0.5).Max(4))
                                 .Field("auto_close", Schema::Number().Min(0).Max(600))
                                 .Field("locked", Schema::Boolean())
                                 .Closed(),
                             true)),
         "door; transaction.");
}

}  // namespace quorin::authoring::fragments
