#pragma once
// Tokens of the script language and the lexer that makes them, plus the small
// vocabulary functions that messages all over the front end use.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/script/diagnostics.h"
#include "core/script/source.h"

namespace quorin::core::script {

enum class Tok : std::uint8_t {
    EndOfFile = 0,
    EndOfLine = 1,
    Comment = 2,
    Name = 3,
    IntegerLit = 4,
    RealLit = 5,
    TextLit = 6,
    LParen = 7,
    RParen = 8,
    LBracket = 9,
    RBracket = 10,
    Comma = 11,
    Colon = 12,
    Dot = 13,
    Assign = 14,
    Equal = 15,
    NotEqual = 16,
    Less = 17,
    LessEqual = 18,
    Greater = 19,
    GreaterEqual = 20,
    Plus = 21,
    Minus = 22,
    Star = 23,
    Slash = 24,
    Percent = 25,
    // Keywords, in the order of the keyword table.
    Se = 26,
    Entao = 27,
    Senao = 28,
    Fim = 29,
    Enquanto = 30,
    Para = 31,
    Escolha = 32,
    Caso = 33,
    Pare = 34,
    Continue = 35,
    Retorne = 36,
    Funcao = 37,
    Procedimento = 38,
    Constante = 39,
    Registro = 40,
    Enumeracao = 41,
    Modulo = 42,
    Comportamento = 43,
    Importar = 44,
    Estado = 45,
    Visual = 46,
    Progresso = 47,
    Acao = 48,
    E = 49,
    Ou = 50,
    Nao = 51,
    Verdadeiro = 52,
    Falso = 53,
    // Type words.
    Inteiro = 54,
    Real = 55,
    Logico = 56,
    Texto = 57,
    Vetor2 = 58,
    Vetor3 = 59,
    Cor = 60,
    Objeto = 61,
    Corpo = 62,
    Som = 63,
    Lista = 64,
    Dicionario = 65,
};

// The hooks a script can declare (what each section may hold: the parser).
enum class HookKind : std::uint8_t {
    Iniciar = 0,
    CarregarMapa = 1,
    ReiniciarMapa = 2,
    Interromper = 3,
    CadaTick = 4,
    CadaQuadro = 5,
    Desenhar = 6,
    Camera = 7,
    Encerrar = 8,
    Nascer = 9,
    Tocar = 10,
    Soltar = 11,
};
inline constexpr int HookCount = 12;

struct Token {
    Tok kind = Tok::EndOfFile;
    Span span;
    // Names and keywords: the bytes as written; text literals: the content
    // after escapes; comments: "//" up to the last non-blank; else empty.
    std::string text;
    std::int64_t integer = 0;
    float real = 0.0f;
};

// The whole file as tokens, always ending with an end of line and the end of
// file. Never fails; problems go to `diagnostics`.
std::vector<Token> Tokenize(const SourceFile& file, Diagnostics& diagnostics, bool keepComments);

// Readable name of a token kind ("o fim da linha", "\"se\"", "um simbolo").
const char* Describe(Tok kind);
// True for the twelve type words (inteiro to dicionario).
bool IsTypeWord(Tok kind);
// Hint for a word of the Portuguese teaching pseudo-language; empty when none.
std::string LegacyHint(std::string_view word);
// "ao iniciar", "a cada tick", ...; "um gancho" outside the twelve hooks.
const char* HookName(HookKind kind);

}  // namespace quorin::core::script
