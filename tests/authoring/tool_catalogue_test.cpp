/*
 * Checks the list of tools that Tools() hands out: names, order, kinds, texts, the JSON schemas of
 * arguments and results, and the limits those schemas put on real argument strings. Several tests
 * walk the whole list and pin counts, so adding, removing or moving a tool means updating numbers
 * here on purpose. The schema tests descend through the nodes with ExpectWellFormed and compare
 * key order with Keys. The table test sends JSON text through Parse, then through Validate with
 * the tool's input schema, and compares the path and reason that come back word for word.
 */
#include "authoring/tool_catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "authoring/tool_schema.h"

namespace quorin::authoring {
namespace {

using core::Json;

// The expectation is not fatal because gtest's ASSERT macros need a void function. Text that does
// not parse marks the test failed, with the text and the parser's message, and the caller goes on
// with whatever value holds.
Json Parse(const std::string& text) {
    Json value;
    std::string error;
    EXPECT_TRUE(core::ParseJson(text, value, error)) << text << ": " << error;
    return value;
}

// Returns the names in stored order. Comparing the result with a vector therefore checks order as
// well as presence, which a set would not.
std::vector<std::string> Keys(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& member : object.members) keys.push_back(member.first);
    return keys;
}

// Every node of a schema uses only the keywords the checker reads, with the
// JSON types it expects, and every required name is a listed property.
void ExpectWellFormed(const Json& schema, const std::string& where) {
    // A keyword outside this set fails even when it is valid JSON Schema, because a limit the
    // checker does not read would be published without being enforced.
    static const std::set<std::string> known = {
        "type",     "description", "properties", "required",  "additionalProperties",
        "minimum",  "maximum",     "minLength",  "maxLength", "minItems",
        "maxItems", "enum",        "items"};
    static const std::set<std::string> types = {"object", "array",   "string",
                                                "number", "integer", "boolean"};
    // A failed ASSERT leaves this call and no more: the caller's loop goes on to the next sibling
    // or the next tool, so one run can report several broken nodes.
    ASSERT_EQ(schema.type, Json::TypeObject) << where;
    for (const auto& [key, value] : schema.members) {
        EXPECT_TRUE(known.count(key)) << where << " uses " << key;
    }
    ASSERT_EQ(schema.At("type").type, Json::TypeText) << where;
    EXPECT_TRUE(types.count(schema.At("type").text)) << where;
    if (schema.Has("description")) {
        EXPECT_FALSE(schema.At("description").text.empty()) << where;
    }
    // Bounds are checked for type alone. A limit written as text would fail here; whether a
    // minimum lies below its maximum is not compared.
    for (const char* bound :
         {"minimum", "maximum", "minLength", "maxLength", "minItems", "maxItems"}) {
        if (schema.Has(bound)) {
            EXPECT_EQ(schema.At(bound).type, Json::TypeNumber) << where;
        }
    }
    if (schema.Has("enum")) {
        ASSERT_EQ(schema.At("enum").type, Json::TypeArray) << where;
        // An empty enum refuses whatever is sent, as the checker's own tests show, so a field with
        // one could not be filled in.
        EXPECT_FALSE(schema.At("enum").items.empty()) << where;
        for (const Json& entry : schema.At("enum").items) {
            EXPECT_EQ(entry.type, Json::TypeText) << where;
        }
    }
    const std::string& type = schema.At("type").text;
    if (type == "object") {
        ASSERT_EQ(schema.At("properties").type, Json::TypeObject) << where;
        // A required name missing from properties would make a closed object impossible to
        // satisfy: leaving the name out is refused as missing, and sending it is refused as
        // unlisted.
        for (const Json& name : schema.At("required").items) {
            ASSERT_EQ(name.type, Json::TypeText) << where;
            EXPECT_TRUE(schema.At("properties").Has(name.text))
                << where << " requires " << name.text;
        }
        // Schema::Field appends the name again when the same required field is added twice, giving
        // lists such as ["x","x"]. insert reports false in second for the repeat, which is how it
        // is caught.
        std::set<std::string> seen;
        for (const Json& name : schema.At("required").items) {
            EXPECT_TRUE(seen.insert(name.text).second) << where << " repeats " << name.text;
        }
        // Object nodes have to state whether they are open or closed. The checker treats a missing
        // keyword as open, so an omission would let misspelt fields through unnoticed.
        EXPECT_EQ(schema.At("additionalProperties").type, Json::TypeBool) << where;
        // The path grows on the way down, for example terrain_sample.bounds.min_x, so a failure
        // names the exact node.
        for (const auto& [name, field] : schema.At("properties").members) {
            ExpectWellFormed(field, where + "." + name);
        }
    } else {
        EXPECT_FALSE(schema.Has("properties")) << where;
    }
    if (type == "array") {
        ASSERT_TRUE(schema.Has("items")) << where;
        // Array elements add [] instead of an index, since one schema serves the whole list: the
        // asset field of a new object is reported as objects_create.objects[].asset.
        ExpectWellFormed(schema.At("items"), where + "[]");
    } else {
        EXPECT_FALSE(schema.Has("items")) << where;
    }
}

TEST(ToolCatalogueTest, HoldsTheSeventyOneToolsOnceInOrder) {
    const std::vector<ToolSpec>& tools = Tools();
    // Both calls must give the same vector, not a copy: the lookup test compares the pointers from
    // FindTool with the addresses of elements in this list.
    EXPECT_EQ(&tools, &Tools());
    // Fatal, because the fixed positions 14 and 49 below would otherwise be read from a shorter
    // list.
    ASSERT_EQ(tools.size(), 71u);
    EXPECT_EQ(tools.front().name, "editor_list");
    // Positions count from zero, so this is the fifteenth tool. A few spots along the list reveal
    // a shift without spelling out all the names.
    EXPECT_EQ(tools[14].name, "objects_create");
    EXPECT_EQ(tools[49].name, "inspect_walk");
    EXPECT_EQ(tools.back().name, "batch_apply");

    std::set<std::string> names, operations;
    std::vector<std::string> families;
    int kinds[3] = {};
    for (const ToolSpec& tool : tools) {
        EXPECT_TRUE(names.insert(tool.name).second) << tool.name;
        EXPECT_TRUE(operations.insert(tool.operation).second) << tool.operation;
        // The operation is the tool name with its first underscore turned into a dot and later
        // ones kept: terrain_heightmap_import becomes terrain.heightmap_import.
        std::string dotted = tool.name;
        dotted[dotted.find('_')] = '.';
        EXPECT_EQ(tool.operation, dotted);
        std::string family = tool.operation.substr(0, tool.operation.find('.'));
        // A family is stored the first time it is met, so the vector records the order of first
        // appearance. Tools of a family that came back later in the list would add nothing.
        if (families.empty() ||
            std::find(families.begin(), families.end(), family) == families.end()) {
            families.push_back(family);
        }
        // The enum's value is used as an index, so kinds has one slot for each value from 0 to 2.
        // A new kind needs a larger array and a count below.
        kinds[static_cast<int>(tool.kind)]++;
        EXPECT_FALSE(tool.title.empty()) << tool.name;
        EXPECT_FALSE(tool.description.empty()) << tool.name;
    }
    // The three counts add up to the 71 tools, so giving one tool another kind changes two of
    // these numbers.
    EXPECT_EQ(kinds[0], 25);
    EXPECT_EQ(kinds[1], 38);
    EXPECT_EQ(kinds[2], 8);
    EXPECT_EQ(families, (std::vector<std::string>{
                            "editor", "world", "objects", "terrain", "water", "assets", "surface",
                            "vegetation", "roads", "regions", "scatter", "buildings", "doors",
                            "inspect", "cells", "quality", "history", "jobs", "batch"}));
}

// Arguments and results follow opposite rules: arguments are closed at the root, so a misspelt
// field is refused, while results are open, so a tool can add its own fields to the shared four.
TEST(ToolCatalogueTest, EverySchemaIsWellFormedAndTheResultIsTheOpenEnvelope) {
    for (const ToolSpec& tool : Tools()) {
        // Several expectations below carry no message of their own; the trace adds the tool's name
        // to their failures.
        SCOPED_TRACE(tool.name);
        ExpectWellFormed(tool.input_schema, tool.name);
        EXPECT_EQ(tool.input_schema.At("additionalProperties").boolean, false);
        EXPECT_FALSE(tool.input_schema.Has("description"));

        ExpectWellFormed(tool.output_schema, tool.name + " result");
        // Key order is part of the check: the schema is serialised in member order, so a different
        // order of builder calls would change the text.
        EXPECT_EQ(Keys(tool.output_schema),
                  (std::vector<std::string>{"type", "description", "properties", "required",
                                            "additionalProperties"}));
        // revision, warnings and error may be missing from a result; ok is the one field the
        // schema guarantees.
        EXPECT_EQ(core::WriteJson(tool.output_schema.At("required")), R"(["ok"])");
        // Fields that belong to one tool's result, such as saved or backup for world_save, are
        // named in the description and not in properties. They pass because the envelope is open.
        EXPECT_TRUE(tool.output_schema.At("additionalProperties").boolean);
        EXPECT_EQ(Keys(tool.output_schema.At("properties")),
                  (std::vector<std::string>{"ok", "revision", "warnings", "error"}));
    }
}

TEST(ToolCatalogueTest, OnlyEditorListIsAnsweredByTheServerAndEveryOtherToolNamesItsEditor) {
    int answered = 0;
    int with_mutation_fields = 0;
    const std::vector<std::string> tail = {"editor_id", "request_id", "label", "group", "wait_ms"};
    for (const ToolSpec& tool : Tools()) {
        const Json& properties = tool.input_schema.At("properties");
        // A tool answered by the server takes no arguments, so there is no editor_id to look for
        // and the rest of the loop is skipped.
        if (tool.answered_by_server) {
            ++answered;
            EXPECT_EQ(tool.name, "editor_list");
            EXPECT_EQ(tool.kind, ToolKind::Read);
            EXPECT_TRUE(properties.members.empty());
            continue;
        }
        // Stops the test at the first tool without the field, as the next line reads a limit from
        // inside it.
        ASSERT_TRUE(properties.Has("editor_id")) << tool.name;
        EXPECT_EQ(properties.At("editor_id").At("maxLength").number, 64) << tool.name;
        std::vector<std::string> keys = Keys(properties);
        // The size test comes first because keys.size() - 5 and keys.end() - 6 below both rely on
        // six entries. With keys x, editor_id, base_revision, request_id, label, group, wait_ms
        // the size is 7 and index 2 holds base_revision.
        if (keys.size() >= 6 && keys[keys.size() - 5] == "base_revision") {
            ++with_mutation_fields;
            EXPECT_NE(tool.kind, ToolKind::Read) << tool.name;
            EXPECT_EQ(std::vector<std::string>(keys.end() - 6, keys.end()),
                      (std::vector<std::string>{"editor_id", "base_revision", "request_id", "label",
                                                "group", "wait_ms"}));
        } else {
            // Catches a base_revision in another position, which would otherwise pass as a tool
            // without the mutation fields.
            EXPECT_FALSE(properties.Has("base_revision")) << tool.name;
        }
    }
    EXPECT_EQ(answered, 1);
    EXPECT_EQ(with_mutation_fields, 36);
}

// The two lookups take different spellings of the same tool: underscores for FindTool, a dot after
// the family for FindOperation. Neither accepts the other's form.
TEST(ToolCatalogueTest, LookupsMatchNamesAndOperationsExactly) {
    const ToolSpec* by_name = FindTool("editor_list");
    ASSERT_NE(by_name, nullptr);
    EXPECT_EQ(by_name, FindOperation("editor.list"));
    EXPECT_EQ(FindTool("editor.list"), nullptr);
    EXPECT_EQ(FindOperation("editor_list"), nullptr);
    // There is no case folding and no trimming: a name has to match exactly, and a miss gives a
    // null pointer.
    EXPECT_EQ(FindTool("Editor_list"), nullptr);
    EXPECT_EQ(FindTool("editor_list "), nullptr);
    EXPECT_EQ(FindTool(""), nullptr);
    const ToolSpec* heightmap = FindOperation("terrain.heightmap_import");
    ASSERT_NE(heightmap, nullptr);
    EXPECT_EQ(heightmap->name, "terrain_heightmap_import");
    // tool has to be a reference here. A copy would have its own address, and the comparisons with
    // &tool would fail.
    for (const ToolSpec& tool : Tools()) {
        EXPECT_EQ(FindTool(tool.name), &tool);
        EXPECT_EQ(FindOperation(tool.operation), &tool);
    }
}

TEST(ToolCatalogueTest, TextsAreTheOnesClientsRead) {
    const ToolSpec* list = FindTool("editor_list");
    EXPECT_EQ(list->title, "Editores abertos");
    EXPECT_EQ(list->output_schema.At("description").text,
              "editors: lista de {editor_id, pid, project, project_name, world, world_id, bridge, "
              "engine_version, started}.");

    const ToolSpec* create = FindTool("objects_create");
    EXPECT_EQ(create->title, "Criar objetos");
    // Begins with a space because it follows a tool's own text. The check below includes the end
    // of that text, which proves that the join has one space and keeps the full stop.
    const std::string sentence =
        " Uma transacao: se qualquer item for invalido, nada e aplicado e o erro diz qual.";
    EXPECT_TRUE(create->description.ends_with("com o objeto e a regra." + sentence));
    // The escapes spell an em dash in UTF-8, three bytes for one character, so the literal does
    // not depend on the encoding of the source file.
    EXPECT_NE(create->description.find("600 objetos \xE2\x80\x94 o que"), std::string::npos);
    EXPECT_FALSE(FindTool("objects_duplicate")->description.ends_with(sentence));

    // These count the descriptions that close with a shared sentence; one that has more text after
    // it is not counted. buildings_create, whose whole text is compared in the next test, is one
    // of the 14.
    int transactions = 0;
    int jobs = 0;
    const std::string job_sentence =
        " Roda como job: espera ate wait_ms e devolve o resultado, ou devolve job_id para "
        "jobs_get; ao aplicar, confere o que a pessoa mudou nos mesmos elementos enquanto "
        "calculava (conflict).";
    for (const ToolSpec& tool : Tools()) {
        if (tool.description.ends_with(sentence)) ++transactions;
        if (tool.description.ends_with(job_sentence)) ++jobs;
    }
    EXPECT_EQ(transactions, 14);
    EXPECT_EQ(jobs, 3);
    EXPECT_TRUE(FindTool("scatter_run")->description.ends_with(job_sentence));

    // bounds is a nested object with a description of its own, so the field and one of its members
    // are both checked. The sign in the second text is the three-byte minus character, not a
    // hyphen.
    const Json& bounds = FindTool("terrain_sample")->input_schema.At("properties").At("bounds");
    EXPECT_EQ(bounds.At("description").text, "Retangulo a amostrar.");
    EXPECT_EQ(bounds.At("properties").At("min_z").At("description").text,
              "Norte (\xE2\x88\x92Z), em metros.");
    // 34 counts bytes, not characters: the c with a cedilla takes two. The literal is split after
    // it because a hex escape swallows the hex digits that follow, and the "ad" of the next piece
    // would be read as part of it.
    EXPECT_EQ(FindTool("roads_list")->description.substr(0, 34),
              "As estradas do mapa com o tra\xC3\xA7"
              "ado");
    EXPECT_EQ(FindTool("world_save")->output_schema.At("description").text,
              "saved, file, backup, revision.");
    EXPECT_EQ(FindTool("assets_compose")->title, "Juntar objetos num asset composto");
    // The serialised form fixes the order of the choices too, which is the order the checker lists
    // them in when it refuses a value.
    EXPECT_EQ(core::WriteJson(FindTool("inspect_walk")->input_schema.At("properties").At("doors")),
              R"({"type":"string","enum":["interact","as_is","open","closed"]})");
    // Compares one field whole, keyword order included: type, description, then the two lengths.
    // The literals are broken after a space that belongs to the text.
    EXPECT_EQ(
        core::WriteJson(FindTool("history_redo")->input_schema.At("properties").At("request_id")),
        R"({"type":"string","description":"Id seu para este pedido (1 a 64 caracteres )"
        R"(A-Z a-z 0-9 _ . : -). Repetir o mesmo request_id devolve o resultado guardado, )"
        R"(sem aplicar de novo.","minLength":1,"maxLength":64})");
    // Both source lists are the same value.
    EXPECT_EQ(
        core::WriteJson(FindTool("assets_inspect")->input_schema.At("properties").At("files")),
        core::WriteJson(FindTool("assets_import")->input_schema.At("properties").At("files")));
}

// The building texts name a building's parameters by their own word; clients
// read them whole, so every byte counts.
TEST(ToolCatalogueTest, BuildingTextsAreWhole) {
    // Adjacent literals join with nothing between them, so the space at the end of a piece is part
    // of the text. Rewrapping these lines has to keep those spaces.
    EXPECT_EQ(FindTool("buildings_list")->description,
              "As construcoes do mapa com a especificacao (pegada, andares, vaos, paredes "
              "internas, escada, telhado), a raiz (com a altura y da base e floor_levels, a "
              "superficie de cada piso: o y de inspect_walk dentro da casa) e as pecas geradas.");
    EXPECT_EQ(FindTool("buildings_create")->description,
              "Cria uma casa em (x, z) com giro `yaw` (graus): a raiz (o marco do kit), a "
              "especificacao e as pecas geradas (gerador buildings-1) \xE2\x80\x94 lajes com o "
              "vao da escada, paredes cortadas nos vaos, paredes internas, escadas, folhas de "
              "porta ja funcionando e o telhado \xE2\x80\x94, e o relevo sob a pegada nivelado "
              "na altura da raiz. Recusa, com o motivo, uma escada que nao cabe ou um vao de "
              "porta que nao deixa passar quem anda. Precisa do kit (buildings_kit_install). Uma "
              "transacao: se qualquer item for invalido, nada e aplicado e o erro diz qual.");
    EXPECT_EQ(FindTool("buildings_update")->description,
              "Muda a especificacao (so os campos presentes) e regera: as pecas do gerar anterior "
              "saem e as novas entram, numa transacao. Um objeto da pessoa preso a uma peca "
              "impede (conflict). Exige base_revision.");
}

// One row of the argument table: the tool to look up, the JSON text to send and the outcome. path
// and reason are both null in passing rows and both set in failing ones.
struct Call {
    const char* tool;
    // JSON text, with one exception: the marker X in the objects_delete row is swapped for a
    // generated list before parsing.
    const char* args;
    const char* path;  // null: the arguments pass
    // Compared in full, numbers included, so changing a limit in a schema changes the text
    // expected here.
    const char* reason;
};

TEST(ToolCatalogueTest, ArgumentsAreCheckedAgainstEachToolsOwnLimits) {
    // Builds [1,2,...,256], the longest list objects_delete takes. The comma goes in front of a
    // number, except the first, so none is left before the bracket.
    const std::string items256 = [] {
        std::string s = "[";
        for (int i = 1; i <= 256; ++i) s += (i > 1 ? "," : "") + std::to_string(i);
        return s + "]";
    }();
    // Cuts off the closing bracket and adds one more entry, which puts the list just over the
    // limit.
    const std::string items257 = items256.substr(0, items256.size() - 1) + ",257]";
    const std::string long65(65, 'a');
    // Many rows sit at the edge of a limit: wait_ms 30001 against 30000, or seed 4294967295 (2^32
    // - 1) accepted and 4294967296 refused. Others show that similar fields differ by tool: an
    // empty ids list fails in objects_get and passes in regions_apply, and strength 2 passes in
    // terrain_sculpt and fails in surface_paint. Fields are not compared with each other:
    // terrain_sample bounds running from 5 to 1 get through, and that row fails later, at
    // fields[1].
    const std::vector<Call> calls = {
        {"editor_list", "{}", nullptr, nullptr},
        {"editor_list", R"({"editor_id":"a"})", "editor_id", "nao e um campo desta ferramenta"},
        {"world_info", R"({"editor_id":"a"})", nullptr, nullptr},
        {"world_info", R"({"x":1})", "x", "nao e um campo desta ferramenta"},
        {"world_summary", R"({"tile":15.9})", "tile", "deveria ser no minimo 16"},
        {"objects_get", R"({"ids":[]})", "ids", "deveria ter pelo menos 1 itens"},
        {"objects_get", R"({"ids":[0]})", "ids[0]", "deveria ser no minimo 1"},
        {"terrain_sample", "{}", "bounds", "e obrigatorio"},
        {"terrain_sample", R"({"bounds":{"min_x":0,"min_z":0,"max_x":1},"fields":[]})",
         "bounds.max_z", "e obrigatorio"},
        {"terrain_sample",
         R"({"bounds":{"min_x":5,"min_z":5,"max_x":1,"max_z":1},"fields":["height","heat"]})",
         "fields[1]", "deveria ser um de: height slope normal material water"},
        {"objects_create", R"({"objects":[{"asset":"a","x":1}]})", "objects[0].z", "e obrigatorio"},
        {"objects_create", R"({"objects":[{"asset":"a","x":1,"z":2,"rotation":3}]})",
         "objects[0].rotation", "nao e um campo desta ferramenta"},
        {"objects_create", R"({"objects":[{"asset":"a","x":1,"z":2,"tint":[1,1]}]})",
         "objects[0].tint", "deveria ter pelo menos 3 itens"},
        {"objects_create", R"({"objects":[{"asset":"a","x":1,"z":2,"tint_hex":"ffffff"}]})",
         "objects[0].tint_hex", "deveria ter pelo menos 7 caracteres"},
        {"objects_create", R"({"objects":[{"asset":"a","x":1,"z":2,"scale":0.05}]})",
         "objects[0].scale", "deveria ser no minimo 0.100000"},
        {"objects_update", R"({"updates":[{"id":3}],"base_revision":4})", nullptr, nullptr},
        {"objects_update", R"({"updates":[{"id":3,"rotate_by":{"pitch":1,"x":2}}]})",
         "updates[0].rotate_by.x", "nao e um campo desta ferramenta"},
        {"objects_delete", R"({"ids":X})", nullptr, nullptr},
        {"objects_create", R"({"objects":[],"request_id":""})", "objects",
         "deveria ter pelo menos 1 itens"},
        {"history_undo", R"({"request_id":""})", "request_id",
         "deveria ter pelo menos 1 caracteres"},
        {"history_undo", R"({"wait_ms":30001})", "wait_ms", "deveria ser no maximo 30000"},
        {"assets_import", R"({"files":["a.glb"],"select":[{"id":"x"}]})", "select[0].source",
         "e obrigatorio"},
        {"assets_import", R"({"files":["a.glb"],"options":{"hull_vertices":257}})",
         "options.hull_vertices", "deveria ser no maximo 256"},
        {"assets_compose", R"({"root":1,"collision":"circulo"})", "collision",
         "deveria ser um de: composta malha convexo caixa passagem"},
        {"terrain_generate", R"({"seed":4294967295})", nullptr, nullptr},
        {"terrain_generate", R"({"seed":4294967296})", "seed", "deveria ser no maximo 4294967295"},
        {"terrain_generate", R"({"seed":1.5})", "seed", "deveria ser um inteiro"},
        {"terrain_sculpt", R"({"strokes":[{"x":0,"z":0,"radius":1}]})", "strokes[0].mode",
         "e obrigatorio"},
        {"terrain_sculpt", R"({"strokes":[{"x":0,"z":0,"radius":0.2,"mode":"raise"}]})",
         "strokes[0].radius", "deveria ser no minimo 0.250000"},
        {"terrain_sculpt", R"({"strokes":[{"x":0,"z":0,"radius":1,"mode":"raise","strength":2}]})",
         nullptr, nullptr},
        {"surface_paint", R"({"layer":"0","strokes":[{"x":0,"z":0,"radius":1,"strength":2}]})",
         "strokes[0].strength", "deveria ser no maximo 1"},
        {"vegetation_paint",
         R"({"species":"a","strokes":[{"x":0,"z":0,"radius":1,"mode":"raise"}]})",
         "strokes[0].mode", "nao e um campo desta ferramenta"},
        {"surface_paint", R"({"layer":"a","polygon":{"points":[{"x":0,"z":0},{"x":1,"z":1}]}})",
         "polygon.points", "deveria ter pelo menos 3 itens"},
        {"terrain_heightmap_export", R"({"request_id":""})", nullptr, nullptr},
        {"terrain_heightmap_export", R"({"base_revision":1})", "base_revision",
         "nao e um campo desta ferramenta"},
        {"surface_layers", R"({"update":[{"index":4}]})", "update[0].index",
         "deveria ser no maximo 3"},
        {"surface_layers", R"({"create":[{"name":"a","color":[0,128,256]}]})", "create[0].color[2]",
         "deveria ser no maximo 255"},
        {"water_upsert", R"({"body":{"nodes":[{"x":0,"z":0,"level":1},{"x":1,"z":1}]}})",
         "body.nodes[0].width", "e obrigatorio"},
        {"water_upsert", R"({"waterfall":{"from":-1}})", "waterfall.from",
         "deveria ser no minimo 0"},
        {"world_configure", R"({"environment":{"haze":{"fixed_color":[1.2,0,0]}}})",
         "environment.haze.fixed_color[0]", "deveria ser no maximo 1"},
        {"world_configure", R"({"height_range":{"min":0}})", "height_range.max", "e obrigatorio"},
        {"world_save", R"({"label":"x"})", "label", "nao e um campo desta ferramenta"},
        {"roads_upsert", R"({"road":{}})", nullptr, nullptr},
        {"roads_upsert", R"({"road":{"bridges":[{"from":0,"to":0}]}})", "road.bridges[0].to",
         "deveria ser no minimo 1"},
        {"regions_apply", R"({"ids":[]})", nullptr, nullptr},
        {"regions_upsert", R"({"region":{"polygon":[{"x":0,"z":0},{"x":1,"z":0}]}})",
         "region.polygon", "deveria ter pelo menos 3 itens"},
        {"scatter_upsert",
         R"({"rule":{"exclusions":[[{"x":0,"z":0},{"x":1,"z":0},{"x":1,"z":1,"y":2}]]}})",
         "rule.exclusions[0][2].y", "nao e um campo desta ferramenta"},
        {"scatter_upsert", R"({"rule":{"assets":[{"asset":"a","weight":0}]}})",
         "rule.assets[0].weight", "deveria ser no minimo 0.001000"},
        {"buildings_create", R"({"x":0,"z":0,"openings":[{"floor":0,"wall":"up"}]})",
         "openings[0].wall", "deveria ser um de: north east south west"},
        {"buildings_update", R"({"id":1,"yaw":3})", "yaw", "nao e um campo desta ferramenta"},
        {"buildings_kit_install", R"({"kit":"x","request_id":"r","wait_ms":0})", nullptr, nullptr},
        {"doors_configure", R"({"object_id":1,"door":{"speed":14}})", "door.speed",
         "deveria ser no minimo 15"},
        {"inspect_capture", R"({"frame":{"ids":[]}})", "frame.ids",
         "deveria ter pelo menos 1 itens"},
        {"inspect_capture", R"({"shading":"shore","shore_channel":"mesh_depth","time":0})", nullptr,
         nullptr},
        {"inspect_probe", R"({"rays":[{"origin":{},"direction":{},"max_distance":0}]})",
         "rays[0].max_distance", "deveria ser no minimo 0.010000"},
        {"world_create", R"({"extent":{"min_x":-33,"min_z":0,"max_x":0,"max_z":0}})",
         "extent.min_x", "deveria ser no minimo -32"},
        {"cells_list", R"({"cursor":"abc"})", "cursor", "deveria ser um inteiro"},
        {"quality_set", R"({"profile":"personalizado"})", "profile",
         "deveria ser um de: desempenho equilibrado qualidade"},
        {"history_checkpoint", R"({"name":"a","wait_ms":0})", "wait_ms",
         "nao e um campo desta ferramenta"},
        {"history_list", R"({"author":"system"})", "author", "deveria ser um de: user agent"},
        {"jobs_cancel", R"({"job_id":0})", "job_id", "deveria ser no minimo 1"},
        {"batch_apply", R"({"ops":[{"tool":"objects_create","args":{"anything":[1]}}]})", nullptr,
         nullptr},
        {"batch_apply", R"({"ops":[{"tool":"a","args":{},"more":1}]})", "ops[0].more",
         "nao e um campo desta ferramenta"},
    };
    // A failed comparison does not stop the remaining rows. The messages carry the tool and the
    // arguments because the rows have no names.
    for (const Call& call : calls) {
        std::string args = call.args;
        // A row holds a const char* and cannot carry text built at run time, so the marker is
        // replaced here. X on its own is not valid JSON.
        if (args == R"({"ids":X})") args = R"({"ids":)" + items256 + "}";
        const ToolSpec* tool = FindTool(call.tool);
        // Fatal, since tool is dereferenced below; a misspelt tool name in the table ends the test
        // here.
        ASSERT_NE(tool, nullptr) << call.tool;
        std::string path, reason;
        const bool valid = Validate(tool->input_schema, Parse(args), path, reason);
        // A null path stands for success, and success must also leave path and reason empty, hence
        // the empty strings in the next two comparisons.
        EXPECT_EQ(valid, call.path == nullptr) << call.tool << " " << args;
        EXPECT_EQ(path, call.path ? call.path : "") << call.tool << " " << args;
        EXPECT_EQ(reason, call.reason ? call.reason : "") << call.tool << " " << args;
    }

    std::string path, reason;
    // The last three checks need text of a computed length, so they stand outside the table. They
    // can share path and reason because Validate overwrites both on each call.
    EXPECT_FALSE(Validate(FindTool("objects_delete")->input_schema,
                          Parse(R"({"ids":)" + items257 + "}"), path, reason));
    EXPECT_EQ(reason, "deveria ter no maximo 256 itens");
    // 261 characters against a limit of 260. The raw literal stops after the value's opening
    // quote, and the escaped quote with the brace closes it.
    EXPECT_FALSE(Validate(FindTool("world_open")->input_schema,
                          Parse(R"({"path":")" + std::string(261, 'm') + "\"}"), path, reason));
    EXPECT_EQ(reason, "deveria ter no maximo 260 caracteres");
    EXPECT_FALSE(Validate(FindTool("history_restore")->input_schema,
                          Parse(R"({"name":")" + long65 + "\"}"), path, reason));
    EXPECT_EQ(path, "name");
}

}  // namespace
}  // namespace quorin::authoring
