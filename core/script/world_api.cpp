// The world function table. The ids are the contract with the world host and
// must not change.

#include "core/script/world_api.h"

namespace quorin::core {

namespace {

using script::AnyHook;
using script::Api;
using script::ApiFunction;
using script::ApiParam;

// Masks with one bit each: bit n stands for HookKind n, so 16 is bit 4 and 32, 64 and 128 are bits
// 5, 6 and 7. Renumbering the hook kinds without changing these values would silently move the
// places where a function may be called.
constexpr std::uint32_t Tick = 16;
constexpr std::uint32_t Frame = 32;
constexpr std::uint32_t Draw = 64;
constexpr std::uint32_t Camera = 128;
// 99 is 64 + 32 + 2 + 1, that is bits 6, 5, 1 and 0. Bit 4 is absent, so functions with this mask
// are not offered in the tick; som.emitir and som.emitir_em, which take a key first, carry Tick
// instead.
constexpr std::uint32_t SoundHooks =
    99;  // ao iniciar, ao carregar mapa, a cada quadro, ao desenhar
// 240 is 16 + 32 + 64 + 128, the same as Tick, Frame, Draw and Camera combined.
constexpr std::uint32_t PresenceHooks = 240;  // a cada tick, a cada quadro, ao desenhar, camera
// 224 is PresenceHooks without the 16 of Tick: a tick may ask sessao.presente, but may not read
// sessao.papel or sessao.jogador.
constexpr std::uint32_t SessionHooks = 224;   // a cada quadro, ao desenhar, camera
// Script source text, like the other defaults in the table, and not a colour value.
constexpr const char* White = "cor(255.0, 255.0, 255.0, 255.0)";

// Keeps `name` and `result` as bare pointers, so both must outlive the table; string literals do.
// Only the parameter list is owned, moved in from the by-value argument.
ApiFunction Fn(std::uint32_t id, const char* name, std::vector<ApiParam> params, const char* result,
               std::uint32_t hooks, std::uint8_t writes) {
    ApiFunction f;
    f.id = id;
    f.name = name;
    f.result = result;
    f.params = std::move(params);
    f.hooks = hooks;
    f.writes = writes;
    return f;
}

std::vector<ApiParam> SoundTail(std::vector<ApiParam> head) {
    head.push_back({"volume", "real", "1.0"});
    head.push_back({"altura", "real", "1.0"});
    head.push_back({"categoria", "Categoria", "EFEITOS"});
    head.push_back({"prioridade", "inteiro", "0"});
    head.push_back({"repetir", "logico", "falso"});
    return head;
}

// Fills the whole table in one go. Functions and fields are tied to the host by explicit ids, but
// records and enumerations have none and are known by their position in the list.
Api Build() {
    Api api;
    // The position of a record is its identity: Acerto is 2, Contato 3, Andarilho 4 and camera 5,
    // and the host code repeats these numbers as constants. Add new records at the end, because
    // one inserted earlier would make the host build the wrong type. Field order is just as
    // binding, since the host fills and reads fields by index; Andarilho, for example, has raio at
    // index 3.
    api.records = {
        {"Chao",
         {{"acertou", "logico", "falso"},
          {"ponto", "vetor3", ""},
          {"normal", "vetor3", ""},
          {"material", "inteiro", "0"},
          {"objeto", "objeto", "nenhum_objeto"}}},
        {"Agua",
         {{"existe", "logico", "falso"},
          {"nivel", "real", "0.0"},
          {"profundidade", "real", "0.0"}}},
        {"Acerto",
         {{"acertou", "logico", "falso"},
          {"distancia", "real", "0.0"},
          {"ponto", "vetor3", ""},
          {"normal", "vetor3", ""},
          {"corpo", "corpo", "nenhum_corpo"},
          {"objeto", "objeto", "nenhum_objeto"}}},
        {"Contato",
         {{"tipo", "TipoContato", ""},
          {"a", "corpo", "nenhum_corpo"},
          {"b", "corpo", "nenhum_corpo"},
          {"ponto", "vetor3", ""},
          {"normal", "vetor3", ""}}},
        {"Andarilho",
         {{"pes", "vetor3", ""},
          {"queda", "real", "0.0"},
          {"no_chao", "logico", "falso"},
          {"raio", "real", "0.3"},
          {"altura", "real", "1.8"},
          {"degrau", "real", "0.35"},
          {"salto", "real", "6.5"}}},
        {"camera",
         {{"posicao", "vetor3", ""},
          {"alvo", "vetor3", ""},
          {"cima", "vetor3", "vetor3(0.0, 1.0, 0.0)"},
          {"abertura", "real", "60.0"}}},
    };
    // TipoContato must stay first, as the host builds its values with enumeration index 0. The
    // order of its three names has to follow the numbers of the physics contact events, which are
    // passed on without translation.
    api.enums = {
        {"TipoContato", {"COMECOU", "SEGUE", "TERMINOU"}},
        {"Categoria", {"EFEITOS", "AMBIENTE", "MUSICA", "INTERFACE"}},
    };
    // Entries with a final 1 change the world and are limited to the tick or, for mapa.criar, to
    // atualizar_mapa. An empty result text means the call returns nothing. fisica.andar is marked
    // 0 and hands back the moved walker as a new record, so a script has to keep the result to see
    // the movement.
    api.functions = {
        Fn(5, "mapa.objeto", {{"id", "inteiro", ""}}, "objeto", AnyHook, 0),
        Fn(6, "mapa.altura", {{"x", "real", ""}, {"z", "real", ""}}, "real", AnyHook, 0),
        Fn(7, "mapa.chao", {{"x", "real", ""}, {"z", "real", ""}}, "Chao", AnyHook, 0),
        Fn(8, "mapa.agua_em", {{"x", "real", ""}, {"z", "real", ""}}, "Agua", AnyHook, 0),
        Fn(9, "mapa.dentro", {{"x", "real", ""}, {"z", "real", ""}}, "logico", AnyHook, 0),
        Fn(200, "fisica.corpo_de", {{"objeto", "objeto", ""}}, "corpo", AnyHook, 0),
        Fn(206, "fisica.impulso", {{"corpo", "corpo", ""}, {"impulso", "vetor3", ""}}, "", Tick, 1),
        Fn(207, "fisica.impulso_em",
           {{"corpo", "corpo", ""}, {"impulso", "vetor3", ""}, {"ponto", "vetor3", ""}}, "", Tick,
           1),
        Fn(208, "fisica.forca", {{"corpo", "corpo", ""}, {"forca", "vetor3", ""}}, "", Tick, 1),
        Fn(209, "fisica.torque", {{"corpo", "corpo", ""}, {"torque", "vetor3", ""}}, "", Tick, 1),
        Fn(210, "fisica.velocidade", {{"corpo", "corpo", ""}, {"velocidade", "vetor3", ""}}, "",
           Tick, 1),
        Fn(211, "fisica.teleportar", {{"corpo", "corpo", ""}, {"posicao", "vetor3", ""}}, "", Tick,
           1),
        Fn(212, "fisica.acordar", {{"corpo", "corpo", ""}}, "", Tick, 1),
        Fn(213, "fisica.reiniciar", {}, "", Tick, 1),
        Fn(214, "fisica.raio",
           {{"de", "vetor3", ""}, {"direcao", "vetor3", ""}, {"distancia", "real", ""}},
           "lista de Acerto", AnyHook, 0),
        Fn(215, "fisica.eventos", {}, "lista de Contato", Tick, 0),
        Fn(216, "fisica.andar",
           {{"quem", "Andarilho", ""},
            {"direcao", "vetor2", ""},
            {"velocidade", "real", ""},
            {"pular", "logico", "falso"}},
           "Andarilho", Tick, 0),
        Fn(800, "portas.interagir", {{"pes", "vetor3", ""}, {"frente", "vetor3", ""}}, "logico",
           Tick, 1),
        Fn(801, "portas.abrir", {{"porta", "objeto", ""}}, "logico", Tick, 1),
        Fn(802, "portas.fechar", {{"porta", "objeto", ""}}, "logico", Tick, 1),
        Fn(803, "portas.aberta", {{"porta", "objeto", ""}}, "logico", AnyHook, 0),
        Fn(300, "som.tocar", SoundTail({{"nome", "texto", ""}}), "som", SoundHooks, 0),
        Fn(301, "som.tocar_em", SoundTail({{"nome", "texto", ""}, {"posicao", "vetor3", ""}}),
           "som", SoundHooks, 0),
        Fn(302, "som.emitir", SoundTail({{"chave", "inteiro", ""}, {"nome", "texto", ""}}), "som",
           Tick, 0),
        Fn(303, "som.emitir_em",
           SoundTail({{"chave", "inteiro", ""}, {"nome", "texto", ""}, {"posicao", "vetor3", ""}}),
           "som", Tick, 0),
        Fn(304, "som.parar", {{"voz", "som", ""}}, "", Frame, 0),
        Fn(305, "som.tocando", {{"voz", "som", ""}}, "logico", Frame, 0),
        Fn(306, "som.volume", {{"voz", "som", ""}, {"volume", "real", ""}}, "", Frame, 0),
        Fn(307, "som.mover", {{"voz", "som", ""}, {"posicao", "vetor3", ""}}, "", Frame, 0),
        Fn(400, "desenhar.modelo",
           {{"asset", "texto", ""},
            {"em", "vetor3", ""},
            {"giro_y", "real", "0.0"},
            {"escala", "real", "1.0"}},
           "", Draw, 0),
        Fn(401, "desenhar.caixa",
           {{"em", "vetor3", ""}, {"tamanho", "vetor3", ""}, {"cor", "cor", White}}, "", Draw, 0),
        Fn(402, "desenhar.esfera",
           {{"em", "vetor3", ""}, {"raio", "real", ""}, {"cor", "cor", White}}, "", Draw, 0),
        Fn(403, "desenhar.linha",
           {{"de", "vetor3", ""}, {"ate", "vetor3", ""}, {"cor", "cor", White}}, "", Draw, 0),
        Fn(500, "camera.orbita",
           {{"centro", "vetor3", ""},
            {"raio", "real", ""},
            {"altura", "real", ""},
            {"angulo", "real", ""}},
           "camera", Camera, 0),
        Fn(501, "camera.atras",
           {{"alvo", "objeto", ""}, {"distancia", "real", ""}, {"altura", "real", ""}}, "camera",
           Camera, 0),
        Fn(502, "camera.livre", {{"de", "vetor3", ""}, {"para", "vetor3", ""}}, "camera", Camera,
           0),
        Fn(14, "mapa.criar", {{"asset", "texto", ""}, {"x", "real", ""}, {"z", "real", ""}},
           "objeto", script::AtualizarMapaOnly, 1),
        Fn(902, "sessao.presente", {{"jogador", "inteiro", ""}}, "logico", PresenceHooks, 0),
    };
    // The columns are id, tag, name space, field, type and hooks. Both mapa spaces carry tag 1,
    // while projeto and sessao carry 0.
    api.spaceFields = {
        {1, 1, "mapa", "nome", "texto", AnyHook},
        {2, 1, "mapa", "largura", "real", AnyHook},
        {3, 1, "mapa", "profundidade", "real", AnyHook},
        {4, 1, "mapa", "objetos", "lista de objeto", AnyHook},
        {10, 1, "mapa.ambiente", "hora", "real", AnyHook},
        {11, 1, "mapa.ambiente", "chuva", "real", AnyHook},
        {12, 1, "mapa.ambiente", "vento", "real", AnyHook},
        {13, 1, "mapa.ambiente", "noite", "logico", AnyHook},
        {600, 0, "projeto", "nome", "texto", AnyHook},
        {601, 0, "projeto", "pasta", "texto", AnyHook},
        {900, 0, "sessao", "papel", "texto", SessionHooks},
        {901, 0, "sessao", "jogador", "inteiro", SessionHooks},
    };
    // The second column picks the handle type, so "existe" can appear twice, as 108 for objeto and
    // 205 for corpo. Ids 201 to 205 go through the same host dispatch as the fisica functions, so
    // a field must not reuse a function's id.
    api.valueFields = {
        {100, 9, "id", "inteiro", AnyHook},
        {101, 9, "asset", "texto", AnyHook},
        {102, 9, "nome", "texto", AnyHook},
        {103, 9, "x", "real", AnyHook},
        {104, 9, "y", "real", AnyHook},
        {105, 9, "z", "real", AnyHook},
        {106, 9, "giro_y", "real", AnyHook},
        {107, 9, "visivel", "logico", AnyHook},
        {108, 9, "existe", "logico", AnyHook},
        {201, 10, "posicao", "vetor3", AnyHook},
        {202, 10, "velocidade", "vetor3", AnyHook},
        {203, 10, "girando", "logico", AnyHook},
        {204, 10, "dormindo", "logico", AnyHook},
        {205, 10, "existe", "logico", AnyHook},
    };
    api.inputReadings[0] = 700;
    api.inputReadings[1] = 701;
    api.inputReadings[2] = 702;
    api.inputReadings[3] = 703;
    // 48 is 16 + 32: input can be read in the tick and in the frame hook.
    api.inputHooks = 48;
    api.sendId = 704;
    // 32 is the frame bit alone, so sending is not offered in the tick.
    api.sendHooks = 32;
    return api;
}

}  // namespace

// The reference stays good for the rest of the run, so callers can hold it instead of copying the
// lists.
const script::Api& WorldApi() {
    static const script::Api table = Build();
    return table;
}

}  // namespace quorin::core
