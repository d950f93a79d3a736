/*
 * Supplies the pieces from which the tool entries are put together. Small builders return schemas
 * for recurring arguments such as points, areas, paging and brush strokes, and larger ones nest
 * them. Tool then joins a finished input schema with the shared result envelope and appends the
 * entry to the caller's vector. The builders keep no state, so each call yields a fresh schema,
 * and a change to one reaches every tool that uses it.
 */
#include "authoring/tool_fragments.h"

#include <utility>

namespace quorin::authoring::fragments {

// No separator is put between the two parts, so the second must bring its own leading space:
// "Lista." and " Leitura." give "Lista. Leitura.".
std::string Joined(std::string_view own, std::string_view sentence) {
    std::string text;
    text.reserve(own.size() + sentence.size());
    text.append(own);
    text.append(sentence);
    return text;
}

// The output schema is not a parameter: it is always the envelope, and `summary` becomes that
// envelope's description. The names are stored as given; nothing here checks that `operation`
// matches `name` or that the name is new to the list.
void Tool(std::vector<ToolSpec>& tools, const char* name, const char* operation, const char* title,
          ToolKind kind, std::string description, const Schema& input, std::string_view summary,
          bool answered_by_server) {
    ToolSpec spec;
    spec.name = name;
    spec.operation = operation;
    spec.title = title;
    spec.description = std::move(description);
    spec.kind = kind;
    spec.answered_by_server = answered_by_server;
    spec.input_schema = input.json;
    spec.output_schema = Envelope(summary).json;
    tools.push_back(std::move(spec));
}

// Only "ok" is marked required, because the one envelope describes success and failure alike. It
// is left open so that a tool can return members of its own beside these, and the error object is
// open for the same reason.
Schema Envelope(std::string_view summary) {
    return Schema::Object(summary)
        .Field("ok", Schema::Boolean("Verdadeiro no sucesso."), true)
        .Field("revision", Schema::Integer("Revisao do mundo em que a resposta foi calculada."))
        .Field("warnings", Schema::Array(Schema::String()))
        .Field("error",
               Schema::Object("Com ok falso: code (estavel), message, hint e details.").Open())
        .Open();
}

Schema EditorId() {
    return Schema::String(
               "Qual editor aberto recebe o pedido (editor_list mostra os ids). Omitido: o unico "
               "editor aberto; com mais de um, a ferramenta recusa com ambiguous_editor.")
        .MaxLength(64);
}

// The whole input of a tool that has no arguments of its own; being closed, it admits nothing but
// the optional editor id.
Schema EditorOnly() { return Schema::Object().Field("editor_id", EditorId()).Closed(); }

// Takes the object with the tool's own fields already in it, appends the fields shared by
// mutations and closes it, so the caller passes it still open. None of the shared fields is marked
// required: when base_revision is needed depends on what the request touches, which the schema
// leaves to the description.
Schema Mutation(Schema object) {
    object.Field("editor_id", EditorId())
        .Field("base_revision",
               Schema::Integer(
                   "A revisao que voce leu (world_info, objects_query...). Obrigatoria para "
                   "alterar ou excluir o que ja existe: se outro autor mudou o mesmo elemento "
                   "depois dela, nada e aplicado e o erro conflict lista o que mudou.")
                   .Min(0))
        .Field("request_id",
               Schema::String("Id seu para este pedido (1 a 64 caracteres A-Z a-z 0-9 _ . : -). "
                              "Repetir o mesmo request_id devolve o resultado guardado, sem "
                              "aplicar de novo.")
                   .MinLength(1)
                   .MaxLength(64))
        .Field("label", Schema::String("O rotulo no historico (Desfazer/Reverter). Padrao: uma "
                                       "descricao do que mudou.")
                            .MaxLength(80))
        .Field(
            "group",
            Schema::String("Junta varias transacoes de um mesmo plano no historico.").MaxLength(64))
        .Field("wait_ms", Schema::Integer("Quanto esperar se a pessoa estiver no meio de um gesto "
                                          "(0 a 30000; padrao 5000).")
                              .Min(0)
                              .Max(30000))
        .Closed();
    return object;
}

Schema Cursor() {
    return Schema::String("O `next_cursor` da pagina anterior; omitido, a primeira pagina.")
        .MaxLength(64);
}

// The schema enforces the range, while the default of 50 is stated only in the text, so a change
// to the default has to be made there too.
Schema Limit() { return Schema::Integer("Itens por pagina (1 a 200; padrao 50).").Min(1).Max(200); }

Schema Point2() {
    return Schema::Object()
        .Field("x", Schema::Number(), true)
        .Field("z", Schema::Number(), true)
        .Closed();
}

// Unlike Point2, no component is marked required, so a client may send just {"y": 2}. The
// description comes from the caller, which has to say what an omitted component means.
Schema Vec3(std::string_view description) {
    return Schema::Object(description)
        .Field("x", Schema::Number())
        .Field("y", Schema::Number())
        .Field("z", Schema::Number())
        .Closed();
}

// North is negative Z, so min_z is the northern edge: an area from 100 m north of the origin to 50
// m south of it has min_z -100 and max_z 50. The schema cannot express that each minimum lies
// below its maximum.
Schema Bounds(std::string_view description) {
    return Schema::Object(description)
        .Field("min_x", Schema::Number("Oeste, em metros."), true)
        .Field("min_z", Schema::Number("Norte (\u2212Z), em metros."), true)
        .Field("max_x", Schema::Number("Leste, em metros."), true)
        .Field("max_z", Schema::Number("Sul (+Z), em metros."), true)
        .Closed();
}

// All three members are required, since a centre without a radius selects nothing definite. A
// radius of 0 passes the schema.
Schema Near() {
    return Schema::Object(
               "Circulo em planta: so o que tem a posicao a ate `radius` metros de (x, z).")
        .Field("x", Schema::Number(), true)
        .Field("z", Schema::Number(), true)
        .Field("radius", Schema::Number("Metros.").Min(0).Max(20000), true)
        .Closed();
}

// Only the points are required. Three is the fewest that enclose an area, and the defaults for
// strength and feather are told to clients in the text, not set in the schema.
Schema Polygon() {
    return Schema::Object(
               "Preenche um poligono (3 a 256 pontos) com transicao de `feather` metros na borda.")
        .Field("points", Schema::Array(Point2()).MinItems(3).MaxItems(256), true)
        .Field("strength", Schema::Number("0 a 1 (padrao 1).").Min(0).Max(1))
        .Field("feather", Schema::Number("Metros (padrao 0).").Min(0).Max(512))
        .Field("erase", Schema::Boolean())
        .Closed();
}

// One stroke shape serves both sculpting and painting: position, radius, path, falloff and shape
// are common, and the flag picks the rest. The result is the array of strokes, not a single
// stroke.
Schema Strokes(bool sculpting) {
    Schema stroke = Schema::Object();
    stroke.Field("x", Schema::Number("Centro, metros."), true)
        .Field("z", Schema::Number("Centro, metros."), true)
        .Field("radius", Schema::Number("Metros (dentro do minimo e do maximo do mapa).").Min(0.25),
               true)
        .Field("path", Schema::Array(Point2(),
                                     "Pontos seguintes do traco: o pincel e carimbado ao longo do "
                                     "caminho, a cada quarto de raio.")
                           .MaxItems(256))
        .Field("falloff",
               Schema::String("Queda do pincel: smooth (padrao), linear, firm, constant.")
                   .Enum({"smooth", "linear", "firm", "constant"}))
        .Field("shape", Schema::String("Forma do pincel: circle (padrao), square, diamond, ring.")
                            .Enum({"circle", "square", "diamond", "ring"}));
    // A sculpting stroke must name its mode. A single strength range has to serve every mode, so
    // it runs to 500 for the modes that count metres; the 0 to 1 range of flatten and smooth
    // stands only in the description.
    if (sculpting) {
        stroke
            .Field("mode",
                   Schema::String("raise (sobe strength metros no centro), lower, flatten (puxa "
                                  "para target), set (fixa target), smooth, noise (amplitude "
                                  "strength metros).")
                       .Enum({"raise", "lower", "flatten", "set", "smooth", "noise"}),
                   true)
            .Field("strength",
                   Schema::Number("raise/lower/noise: metros no centro; flatten/smooth: 0 a 1.")
                       .Min(0)
                       .Max(500))
            .Field("target", Schema::Number("flatten/set: altura alvo, metros absolutos."));
    } else {
        // Painting has no mode, and its strength is a fraction, so here the schema itself can hold
        // it to 0 to 1.
        stroke.Field("strength", Schema::Number("0 a 1 (padrao 1).").Min(0).Max(1))
            .Field("erase", Schema::Boolean("Apaga em vez de pintar."));
    }
    // Closed only after the branch, so that the fields of the chosen kind are part of the object
    // and those of the other kind are refused.
    stroke.Closed();
    return Schema::Array(stroke, "Tracos, aplicados em ordem (1 a 256).").MinItems(1).MaxItems(256);
}

}  // namespace quorin::authoring::fragments
