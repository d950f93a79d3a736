// Parser cursor, error reporting, line recovery and the type grammar.

#include "core/script/number.h"
#include "core/script/parser.h"
#include "core/script/parser_internal.h"

namespace quorin::core::script {

// Stepping over a line end clears silent, so errors muted by Enter are reported again from the
// next line on. The position never moves past the last token.
void Parser::Advance() {
    if (Current().kind == Tok::EndOfLine) silent = false;
    if (pos + 1 < tokens.size()) ++pos;
}

bool Parser::Match(Tok kind) {
    if (!Check(kind)) return false;
    Advance();
    return true;
}

// Words such as "de" and "evento" reach the parser as ordinary names and get their meaning from
// their place. Only the token's text is folded, so callers must pass `word` in lower case.
bool Parser::CheckWord(const char* word, std::uint64_t offset) const {
    const Token& token = Peek(offset);
    return token.kind == Tok::Name && FoldLower(token.text) == word;
}

void Parser::Error(Span span, std::string message, std::string hint) {
    if (silent || diagnostics.Full()) return;
    diagnostics.Add(unit.file, span, std::move(message), std::move(hint));
}

void Parser::SkipLineEnds() {
    while (Check(Tok::EndOfLine)) Advance();
}

void Parser::RecoverLine() {
    while (!Check(Tok::EndOfLine) && !Check(Tok::EndOfFile)) Advance();
    if (Check(Tok::EndOfLine)) Advance();
}

// A line end is consumed; the end of the file and, in an inline body, "senao" or "fim" also end
// the line but are left for the caller. Anything else is reported and the rest of the line
// dropped, so parsing resumes at a line start.
void Parser::EndOfLine() {
    if (Check(Tok::EndOfLine)) {
        Advance();
        return;
    }
    if (Check(Tok::EndOfFile)) return;
    if (inlineBody && (Check(Tok::Senao) || Check(Tok::Fim))) return;
    const Token& token = Current();
    Error(Here(), std::string("esperava o fim da linha, e veio ") + Describe(token.kind),
          token.kind == Tok::Name ? LegacyHint(token.text) : std::string());
    RecoverLine();
}

// When "fim" is missing nothing is consumed, so the caller goes on from the token that stood in
// its place.
void Parser::ExpectEnd(const std::string& what) {
    if (Check(Tok::Fim)) {
        Advance();
        EndOfLine();
        return;
    }
    std::string hint;
    if (Check(Tok::Name)) hint = LegacyHint(Current().text);
    if (hint.empty()) hint = "o bloco de \"" + what + "\" precisa terminar com \"fim\"";
    Error(Here(), "faltou \"fim\" para fechar " + what, std::move(hint));
}

bool Parser::Expect(Tok kind, const std::string& what) {
    if (Match(kind)) return true;
    const Token& token = Current();
    Error(Here(), "esperava " + what + ", e veio " + Describe(token.kind),
          token.kind == Tok::Name ? LegacyHint(token.text) : std::string());
    return false;
}

// On failure the token stays where it is and the result is empty, so callers that carry on build a
// node without a name.
std::string Parser::ExpectName(const std::string& what) {
    if (Check(Tok::Name)) {
        std::string text = Current().text;
        Advance();
        return text;
    }
    // The range below relies on the numeric order of Tok: moving its entries changes which tokens
    // get the reserved-word hint.
    auto kind = static_cast<std::uint8_t>(Current().kind);
    Error(Here(), "esperava " + what + ", e veio " + Describe(Current().kind),
          kind >= 26 && kind <= 65 ? "esta e uma palavra reservada da linguagem" : "");
    return {};
}

// Success must be paired with Leave. Failure leaves depth unchanged, so the caller must return
// without calling Leave.
bool Parser::Enter() {
    if (depth < MaxNesting) {
        ++depth;
        return true;
    }
    Error(Here(),
          "isto esta aninhado fundo demais: o limite e de " + IntegerToText(MaxNesting) + " niveis",
          "divida em partes menores, com variaveis ou funcoes");
    // Set after the report, because Error drops messages while silent. The skip halts before the
    // line end, so the outer levels unwind quietly until Advance steps over it.
    silent = true;
    while (!Check(Tok::EndOfLine) && !Check(Tok::EndOfFile)) Advance();
    return false;
}

// Children are appended before their parent: in an empty pool "lista de lista de inteiro" puts the
// innermost type at 0 and returns 2. The node stays local until then because nested calls grow
// unit.types and may move its elements. Failed parses append a node too, so the returned index is
// always valid.
std::int32_t Parser::ParseType() {
    TypeRef node;
    node.span = Here();
    if (!Enter()) {
        unit.types.push_back(std::move(node));
        return static_cast<std::int32_t>(unit.types.size() - 1);
    }
    if (Check(Tok::Lista)) {
        Advance();
        if (CheckWord("de", 0)) {
            Advance();
        } else {
            Error(Here(), "depois de \"lista\" vem \"de\" e o tipo dos elementos",
                  "por exemplo: lista de inteiro");
        }
        node.kind = Tok::Lista;
        node.first = ParseType();
        node.span = Join(node.span, unit.types[static_cast<std::size_t>(node.first)].span);
    } else if (Check(Tok::Dicionario)) {
        Advance();
        if (CheckWord("de", 0)) {
            Advance();
        } else {
            Error(
                Here(),
                "depois de \"dicionario\" vem \"de\", o tipo da chave, \"para\" e o tipo do valor",
                "por exemplo: dicionario de texto para inteiro");
        }
        node.kind = Tok::Dicionario;
        // For a dictionary, second is the key type and first the value type.
        node.second = ParseType();
        if (Check(Tok::Para)) {
            Advance();
        } else {
            Error(Here(), "depois do tipo da chave vem \"para\" e o tipo do valor");
        }
        node.first = ParseType();
        node.span = Join(node.span, unit.types[static_cast<std::size_t>(node.first)].span);
    } else if (IsTypeWord(Current().kind)) {
        node.kind = Current().kind;
        Advance();
    } else if (Check(Tok::Name)) {
        node.kind = Tok::Name;
        node.name = Current().text;
        Advance();
    } else {
        Error(Here(), std::string("esperava um tipo, e veio ") + Describe(Current().kind),
              "os tipos sao inteiro, real, logico, texto, vetor2, vetor3, cor, objeto, corpo, "
              "som, lista de ... e dicionario de ... para ...");
    }
    Leave();
    unit.types.push_back(std::move(node));
    return static_cast<std::int32_t>(unit.types.size() - 1);
}

bool ParseTypeText(std::string_view text, Unit& unit, Diagnostics& diagnostics,
                   std::int32_t& type) {
    SourceFile api("<api>", std::string(text));
    // Counted before the lexer runs, so that a stray character in the text
    // also refuses it instead of passing as a valid type.
    std::size_t before = diagnostics.items.size();
    std::vector<Token> tokens = Tokenize(api, diagnostics, false);
    // Error reports against unit.file, so the type's text takes its place while the parser runs
    // and the caller's file is put back afterwards.
    SourceFile own = std::move(unit.file);
    unit.file = api;
    bool accepted = false;
    {
        Parser parser(diagnostics, unit, std::move(tokens));
        parser.SkipLineEnds();
        type = parser.ParseType();
        bool clean = diagnostics.items.size() == before;
        parser.SkipLineEnds();
        accepted = clean && parser.Check(Tok::EndOfFile);
    }
    unit.file = std::move(own);
    // Text such as "inteiro inteiro" raises no error while parsing but leaves a token unread, so
    // the refusal needs a message of its own.
    if (!accepted && diagnostics.errors == 0) {
        diagnostics.Add(api, {0, static_cast<std::uint32_t>(text.size())},
                        std::string("\"").append(text) + "\" nao e um tipo desta linguagem",
                        "defeito na tabela da API do host, e nao no script");
    }
    return accepted;
}

}  // namespace quorin::core::script
