#pragma once
// The table of host functions, values, records and enumerations that scripts
// are compiled against, and the one table the engine ships (WorldApi). Pure
// data: texts are static strings; host ids link compiled code to the world.

#include <cstdint>
#include <vector>

namespace quorin::core::script {

// Hook mask meaning "anywhere"; bit n is HookKind n, bit 31 atualizar_mapa.
inline constexpr std::uint32_t AnyHook = 0xFFFFFFFFu;
inline constexpr std::uint32_t AtualizarMapaOnly = 0x80000000u;

// A function parameter or a record field; `defaultText` "" means required.
struct ApiParam {
    const char* name = "";
    const char* type = "";
    const char* defaultText = "";
};

struct ApiRecord {
    const char* name = "";
    std::vector<ApiParam> fields;
};

struct ApiEnum {
    const char* name = "";
    std::vector<const char*> values;
};

struct ApiFunction {
    std::uint32_t id = 0;
    const char* name = "";    // "space.function"
    const char* result = "";  // "" for no result
    std::vector<ApiParam> params;
    std::uint32_t hooks = AnyHook;
    std::uint8_t writes = 0;  // 1 when the call changes the world
};

// A value read from a name space without parentheses (mapa.largura).
struct ApiNamespaceField {
    std::uint32_t id = 0;
    std::uint32_t tag = 0;
    const char* space = "";
    const char* name = "";
    const char* type = "";
    std::uint32_t hooks = AnyHook;
};

// A field read from a world handle (objeto.x, corpo.posicao).
struct ApiValueField {
    std::uint32_t id = 0;
    std::uint32_t kind = 0;  // 9 objeto, 10 corpo
    const char* name = "";
    const char* type = "";
    std::uint32_t hooks = AnyHook;
};

struct Api {
    std::vector<ApiRecord> records;
    std::vector<ApiEnum> enums;
    std::uint32_t inputReadings[4] = {0, 0, 0, 0};  // apertado, pressionado, solto, valor
    std::uint32_t inputHooks = 48;
    std::uint32_t sendId = 0;
    std::uint32_t sendHooks = 32;
    std::vector<ApiFunction> functions;
    std::vector<ApiNamespaceField> spaceFields;
    std::vector<ApiValueField> valueFields;
};

}  // namespace quorin::core::script

namespace quorin::core {

// The world table: built once on first use (thread-safe), read-only afterwards.
const script::Api& WorldApi();

}  // namespace quorin::core
