#pragma once
// The compiled program: functions of 64-bit instruction words, constant pools,
// globals, records, enumerations, actions, events, behaviours and the type
// table, with the SHA-256 digest that identifies it in snapshots and state.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/script/ast.h"
#include "core/script/source.h"
#include "core/script/types.h"

namespace quorin::core::script {

// A native function number, the operand c of CallNative; several natives
// share one script name and differ by operand types (NativeName in natives.h).
enum class Native : std::uint16_t {
    Escreva = 0,
    Texto,
    Inteiro,
    Real,
    InteiroDeTexto,
    RealDeTexto,
    Formatar,
    TamanhoTexto,
    ContemTexto,
    Dividir,
    TamanhoLista,
    ContemLista,
    ListaAdicionar,
    ListaInserir,
    ListaRemover,
    ListaRemoverValor,
    ListaLimpar,
    ListaPosicaoDe,
    ListaOrdenar,
    ListaInverter,
    CopiarLista,
    ListaVersao,
    TamanhoDicionario,
    ContemDicionario,
    DicionarioDefinir,
    DicionarioObter,
    DicionarioRemover,
    DicionarioLimpar,
    DicionarioChaves,
    DicionarioValores,
    CopiarDicionario,
    CopiarRegistro,
    AbsInteiro,
    AbsReal,
    Piso,
    Teto,
    Arredondar,
    Raiz,
    Potencia,
    Exp,
    Log,
    Seno,
    Cosseno,
    Tangente,
    ArcoSeno,
    ArcoCosseno,
    ArcoTangente,
    ArcoTangente2,
    MaiorInteiro,
    MaiorReal,
    MenorInteiro,
    MenorReal,
    LimitarInteiro,
    LimitarReal,
    InterpolarReal,
    InterpolarVetor2,
    InterpolarVetor3,
    InterpolarCor,
    Distancia2,
    Distancia3,
    DistanciaPlana,
    Normalizar2,
    Normalizar3,
    Comprimento2,
    Comprimento3,
    Aleatorio,
    AleatorioInteiro,
    AleatorioReal,
};
inline constexpr int NativeCount = 68;

enum class Op : std::uint8_t {
    PushInt = 0,
    PushReal,
    PushBool,
    PushText,
    PushNothing,
    PushEnum,
    PushHandle,
    MakeVector,
    Pop,
    Dup,
    Dup2,
    LoadLocal,
    StoreLocal,
    LoadGlobal,
    StoreGlobal,
    FieldGet,
    FieldSet,
    ListGet,
    ListSet,
    DictGet,
    DictSet,
    VecGet,
    VecSet,
    MakeList,
    MakeDict,
    MakeRecord,
    NewRecord,
    NewList,
    NewDict,
    AddInt,
    SubInt,
    MulInt,
    DivInt,
    ModInt,
    NegInt,
    AddReal,
    SubReal,
    MulReal,
    DivReal,
    NegReal,
    AddVec,
    SubVec,
    NegVec,
    ScaleVec,
    DivVec,
    ConcatText,
    Not,
    Compare,
    Jump,
    JumpIfFalse,
    JumpIfTrue,
    JumpIfFalseKeep,
    JumpIfTrueKeep,
    Call,
    CallNative,
    Return,
    ReturnValue,
    Raise,
    ForEachGuard,
    CallHost,
};
inline constexpr int OpCount = 60;

// One 64-bit word: op in the lowest byte, then a, b (16 bits) and c (32 bits).
struct Instruction {
    Op op = Op::PushInt;
    std::uint8_t a = 0;
    std::uint16_t b = 0;
    std::uint32_t c = 0;
};
static_assert(sizeof(Instruction) == 8, "an instruction is one 64-bit word");

struct Function {
    std::string name;
    std::int32_t params = 0;  // arguments pushed by the caller, hidden instance included
    std::int32_t locals = 0;  // frame slots, parameters included
    std::int32_t result = 1;  // result type id; 1 (nada) for procedures and hooks
    std::vector<Instruction> code;
    std::vector<std::uint32_t> offsets;  // source offset of each instruction
    std::int32_t file = 0;               // index into Program::files
};

enum class GlobalCategory : std::uint8_t {
    Constante = 0,
    Estado = 1,
    Visual = 2,
    Progresso = 3,
    DerivadoDoMapa = 4,
};

enum class ReservedFunction : std::uint8_t {
    RelevoBase = 0,
    AjustarMaterial = 1,
    PodeFicar = 2,
    AlturaDoCorpo = 3,
    AtualizarMapa = 4,
    FocoDoJogador = 5,
};
inline constexpr int ReservedCount = 6;

struct GlobalInfo {
    std::string name;
    std::int32_t type = 0;
    GlobalCategory category = GlobalCategory::Constante;
    bool published = false;
};

struct RecordInfo {
    std::string name;
    std::vector<std::string> fieldNames;
    std::vector<std::int32_t> fieldTypes;
    std::int32_t unused = -1;  // built as -1 for every record; nothing reads it
};

struct EnumInfo {
    std::string name;
    std::vector<std::string> values;
};

struct ActionInfo {
    std::string name;
    std::vector<Binding> bindings;
};

// An event and its three hidden globals "evento.<nome>.n", ".v" and ".visto".
struct EventInfo {
    std::string name;
    std::int32_t type = 0;
    std::int32_t countGlobal = -1;
    std::int32_t valueGlobal = -1;
    std::int32_t seenGlobal = -1;
};

struct BehaviourInfo {
    std::string name;
    std::vector<std::string> fieldNames;
    std::vector<std::int32_t> fieldTypes;
    std::vector<GlobalCategory> fieldCategories;
    std::vector<std::uint8_t> published;  // one flag per field
    std::vector<std::uint8_t> private_;   // one flag per field
    std::int32_t owner = -1;
    std::int32_t paramCount = 0;
    std::int32_t firstState = 0;
    std::int32_t stateCount = 0;
    std::int32_t record = -1;
    std::array<std::int32_t, HookCount> hooks;
    std::int32_t initialiser = -1;

    BehaviourInfo() { hooks.fill(-1); }
};

struct Program {
    Program();

    // True when some function calls `native` through CallNative.
    bool Calls(Native native) const;

    std::string module;
    std::vector<SourceFile> files;
    std::vector<Function> functions;
    std::vector<GlobalInfo> globals;
    std::vector<RecordInfo> records;
    std::vector<EnumInfo> enums;
    std::vector<ActionInfo> actions;
    std::vector<EventInfo> events;
    std::vector<BehaviourInfo> behaviours;
    std::vector<std::int64_t> integers;
    std::vector<std::string> texts;
    std::array<std::int32_t, HookCount> hooks;
    std::array<std::int32_t, ReservedCount> reserved;
    std::int32_t initialiser = -1;
    std::string progressExtension;
    TypeTable types;
    std::array<std::uint8_t, 32> digest{};
};

const char* OpName(Op op);
const char* CategoryName(GlobalCategory category);
const char* ReservedName(ReservedFunction function);

// The canonical little-endian serialisation that DigestOf hashes.
std::vector<std::uint8_t> DigestBytes(const Program& program);
// SHA-256 of DigestBytes; comments, spacing and file names do not change it.
std::array<std::uint8_t, 32> DigestOf(const Program& program);

}  // namespace quorin::core::script
