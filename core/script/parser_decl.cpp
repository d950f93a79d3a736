// File structure: the "modulo" header and every declaration after it, the
// estado/visual/progresso blocks, behaviours and hooks.

#include "core/script/parser.h"
#include "core/script/parser_internal.h"

namespace quorin::core::script {

namespace {

// A phrase that may follow "ao". It must be in lower case with single spaces, because
// ParseDeclaration folds the words it reads and joins them that way before comparing. perObject
// marks the hooks accepted only inside a behaviour.
struct HookRow {
    const char* words;
    HookKind kind;
    bool perObject;
};

// The search stops at the first phrase that matches, so no row may consist of the opening words of
// another: a row "carregar" would hide "carregar mapa". The "a cada" hooks and "camera" have a
// syntax of their own and are recognised apart from this table.
constexpr HookRow kHooks[9] = {
    {"iniciar", HookKind::Iniciar, false},
    {"carregar mapa", HookKind::CarregarMapa, false},
    {"reiniciar mapa", HookKind::ReiniciarMapa, false},
    {"interromper", HookKind::Interromper, false},
    {"desenhar", HookKind::Desenhar, false},
    {"encerrar", HookKind::Encerrar, false},
    {"nascer", HookKind::Nascer, true},
    {"tocar", HookKind::Tocar, true},
    {"soltar", HookKind::Soltar, true},
};

// The counterpart of perObject: kinds refused inside a behaviour. Kinds in neither group, such as
// Desenhar and Encerrar, are accepted in both places.
bool ModuleOnly(HookKind kind) {
    return kind == HookKind::Iniciar || kind == HookKind::Interromper || kind == HookKind::Camera;
}

void ModuleOnlyError(Parser& parser, HookKind kind, Span span) {
    parser.Error(span,
                 std::string("\"") + HookName(kind) + "\" e do modulo, e nao de um comportamento",
                 "um exemplar tem: ao nascer, ao carregar mapa, ao reiniciar mapa, a cada tick, "
                 "a cada quadro, ao desenhar, ao tocar, ao soltar e ao encerrar");
}

}  // namespace

// The module has no closing "fim": after the header, declarations run to the end of the file.
// Without the header a single error is reported and nothing further is parsed, so the unit gains
// no declarations.
void Parser::ParseFile() {
    SkipLineEnds();
    if (Check(Tok::Modulo)) {
        unit.module.keywordSpan = Here();
        Advance();
        unit.module.nameSpan = Here();
        unit.module.name = ExpectName("o nome do modulo");
        EndOfLine();
        ParseDeclarations(unit.module, false);
        return;
    }
    std::string hint = Check(Tok::Comportamento) ? "um comportamento mora dentro de um modulo"
                                                 : LegacyHint(Current().text);
    Error(Here(), "um script comeca com \"modulo <Nome>\"", std::move(hint));
}

// The list is optional, and both a missing parenthesis and "()" leave params as it was. A trailing
// comma is an error, since a name is expected after each one.
void Parser::ParseParams(std::vector<Param>& params) {
    if (!Match(Tok::LParen)) return;
    if (Match(Tok::RParen)) return;
    for (;;) {
        Param param;
        param.span = Here();
        param.name = ExpectName("o nome do argumento");
        // A parameter without its colon is dropped, and the closing parenthesis is then checked at
        // the same token.
        if (!Expect(Tok::Colon, "\":\" e o tipo do argumento")) break;
        param.type = ParseType();
        param.span = Join(param.span, Here());
        params.push_back(std::move(param));
        if (!Match(Tok::Comma)) break;
    }
    Expect(Tok::RParen, "\")\"");
}

// Fills one section until the end of the file or, inside a behaviour, until its "fim", which is
// left for the caller's ExpectEnd. At module level a stray "fim" matches no declaration and is
// reported below.
void Parser::ParseDeclarations(Section& section, bool nested) {
    for (;;) {
        SkipLineEnds();
        if (Check(Tok::EndOfFile)) return;
        if (nested && Check(Tok::Fim)) return;
        std::uint64_t before = pos;
        ParseDeclaration(section, nested);
        // ParseDeclaration consumes nothing when no form matches. Skipping the line here reports
        // the unknown text and guarantees progress; without it the loop would see the same token
        // forever.
        if (pos == before) {
            const Token& token = Current();
            Error(Here(), std::string("esperava uma declaracao, e veio ") + Describe(token.kind),
                  token.kind == Tok::Name ? LegacyHint(token.text) : std::string());
            RecoverLine();
            if (Check(Tok::EndOfFile)) return;
        }
    }
}

// Common ending of the three hook syntaxes. The caller has set kind and span and consumed the
// hook's words, so the next token is the optional parameter list.
void Parser::ParseHookTail(Section& section, HookDecl hook) {
    ParseParams(hook.params);
    EndOfLine();
    hook.body = ParseBlock();
    ExpectEnd(HookName(hook.kind));
    // A repeated hook is reported but still stored, so a section can hold two hooks of one kind
    // once there are errors. The check covers this section only: a module and its behaviours may
    // each have their own "ao desenhar".
    for (const HookDecl& other : section.hooks) {
        if (other.kind == hook.kind) {
            Error(hook.span, std::string("este modulo ja tem um \"") + HookName(hook.kind) + "\"");
            break;
        }
    }
    section.hooks.push_back(std::move(hook));
}

// Reserved words are dispatched by the switch; forms that open with an ordinary name are told
// apart by lookahead after it. Returning with pos unchanged means that nothing matched, which
// ParseDeclarations turns into an error. A declaration in the wrong place is usually reported and
// then parsed anyway, so that its remaining lines do not cause errors of their own.
void Parser::ParseDeclaration(Section& section, bool nested) {
    Span keyword = Here();
    switch (Current().kind) {
        case Tok::Funcao:
        case Tok::Procedimento: {
            FunctionDecl function;
            function.isProcedure = Check(Tok::Procedimento);
            function.span = keyword;
            Advance();
            function.name =
                ExpectName(function.isProcedure ? "o nome do procedimento" : "o nome da funcao");
            ParseParams(function.params);
            if (!function.isProcedure) {
                // Without the result type the function is not recorded, and reading goes on from
                // the next line.
                if (!Expect(Tok::Colon, "\":\" e o tipo que a funcao devolve")) {
                    RecoverLine();
                    return;
                }
                function.result = ParseType();
            } else if (Check(Tok::Colon)) {
                Error(Here(), "um procedimento nao devolve valor",
                      "para devolver um valor, use \"funcao\"");
                Advance();
                // The type is read and its index discarded, so that the line end is found where
                // EndOfLine expects it.
                ParseType();
            }
            EndOfLine();
            function.body = ParseBlock();
            ExpectEnd(function.isProcedure ? "procedimento" : "funcao");
            unit.functions.push_back(std::move(function));
            // All functions live in one pool in the unit, and a section keeps only indices. The
            // index is taken after the push, and it stays valid when the pool grows or the section
            // is moved.
            section.functions.push_back(static_cast<std::int32_t>(unit.functions.size() - 1));
            return;
        }
        case Tok::Constante: {
            VarDecl constant;
            constant.span = keyword;
            Advance();
            constant.name = ExpectName("o nome da constante");
            // The type may be left out but the value may not: "constante LIMITE = 10" is accepted,
            // while "constante LIMITE: inteiro" is reported and dropped.
            if (Match(Tok::Colon)) constant.type = ParseType();
            if (!Expect(Tok::Assign, "\"=\" e o valor da constante")) {
                RecoverLine();
                return;
            }
            constant.value = ParseOr();
            EndOfLine();
            section.constants.push_back(std::move(constant));
            return;
        }
        case Tok::Registro: {
            RecordDecl record;
            record.span = keyword;
            Advance();
            if (nested) {
                Error(keyword,
                      "um registro vale para o arquivo inteiro e nao pode ficar dentro "
                      "de um comportamento");
            }
            record.name = ExpectName("o nome do registro");
            EndOfLine();
            for (;;) {
                SkipLineEnds();
                if (Check(Tok::Fim) || Check(Tok::EndOfFile)) break;
                // Both tokens are checked before either is consumed, so a line of another form
                // reaches the error branch whole. RecoverLine then consumes at least one token,
                // which keeps this loop moving.
                if (Check(Tok::Name) && Peek(1).kind == Tok::Colon) {
                    VarDecl field;
                    field.span = Here();
                    field.name = Current().text;
                    Advance();
                    Advance();
                    field.type = ParseType();
                    if (Match(Tok::Assign)) field.value = ParseOr();
                    EndOfLine();
                    record.fields.push_back(std::move(field));
                } else {
                    Error(Here(), "um registro so tem campos, na forma \"nome: tipo\"");
                    RecoverLine();
                }
            }
            ExpectEnd("registro");
            unit.records.push_back(std::move(record));
            return;
        }
        case Tok::Enumeracao: {
            EnumDecl decl;
            decl.span = keyword;
            Advance();
            if (nested) {
                Error(keyword,
                      "uma enumeracao vale para o arquivo inteiro e nao pode ficar "
                      "dentro de um comportamento");
            }
            decl.name = ExpectName("o nome da enumeracao");
            if (!Expect(Tok::Assign, "\"=\" e os nomes da enumeracao")) {
                RecoverLine();
                return;
            }
            // Names and spans are pushed in pairs, so index i means the same member in both
            // vectors. A missing name still adds an empty entry: "= sul, , norte" gives three
            // members, the second of them empty.
            do {
                decl.memberSpans.push_back(Here());
                decl.members.push_back(ExpectName("um nome da enumeracao"));
            } while (Match(Tok::Comma));
            EndOfLine();
            unit.enums.push_back(std::move(decl));
            return;
        }
        case Tok::Comportamento: {
            Advance();
            if (nested) {
                Error(keyword, "um comportamento nao fica dentro de outro");
                RecoverLine();
                return;
            }
            Section behaviour;
            behaviour.isBehaviour = true;
            behaviour.keywordSpan = keyword;
            behaviour.nameSpan = Here();
            behaviour.name = ExpectName("o nome do comportamento");
            EndOfLine();
            // This recursion goes one level deep at most, because a behaviour met with nested set
            // is refused above. The section is built in a local and moved into the unit once its
            // "fim" has been checked.
            ParseDeclarations(behaviour, true);
            ExpectEnd("comportamento");
            unit.behaviours.push_back(std::move(behaviour));
            return;
        }
        case Tok::Importar: {
            Advance();
            if (!Check(Tok::TextLit)) {
                Error(Here(), "depois de \"importar\" vem o nome do arquivo entre aspas",
                      "por exemplo: importar \"utilidades\"");
                RecoverLine();
                return;
            }
            if (nested) {
                Error(keyword,
                      "\"importar\" vale para o arquivo inteiro e nao pode ficar dentro "
                      "de um comportamento");
            }
            // imports and importSpans grow together, so the same index gives a file name and the
            // place it was written.
            unit.imports.push_back(Current().text);
            unit.importSpans.push_back(Here());
            Advance();
            EndOfLine();
            return;
        }
        case Tok::Estado:
        case Tok::Visual:
        case Tok::Progresso:
            ParseStateBlock(section);
            return;
        case Tok::Acao: {
            ActionDecl action;
            action.span = keyword;
            Advance();
            if (nested) {
                Error(keyword,
                      "uma acao vale para o jogo inteiro e nao pode ficar dentro de um "
                      "comportamento");
            }
            action.name = ExpectName("o nome da acao");
            // An action may have no default bindings, in which case the line ends right after its
            // name. Otherwise "=" introduces a comma-separated list, each entry being a source, a
            // name and an optional "negativo", as in "eixo_controle x negativo, tecla espaco".
            if (!Check(Tok::EndOfLine) && !Check(Tok::EndOfFile)) {
                if (!Expect(Tok::Assign, "\"=\" e as ligacoes padrao")) {
                    RecoverLine();
                    return;
                }
                do {
                    Binding binding;
                    binding.span = Here();
                    // The source is folded, so "Tecla" and "tecla" are equal, while the name after
                    // it keeps its spelling. An unknown source is reported but the binding is
                    // still read to its end, leaving the commas in step.
                    binding.source = FoldLower(ExpectName("a fonte da ligacao"));
                    if (binding.source != "tecla" && binding.source != "mouse" &&
                        binding.source != "controle" && binding.source != "eixo_controle") {
                        Error(binding.span, "\"" + binding.source + "\" nao e uma fonte de entrada",
                              "as fontes sao tecla, mouse, controle e eixo_controle");
                    }
                    binding.name = ExpectName("o nome da tecla, do botao ou do eixo");
                    if (CheckWord("negativo", 0)) {
                        Advance();
                        binding.negative = true;
                    }
                    binding.span = Join(binding.span, Here());
                    action.bindings.push_back(std::move(binding));
                } while (Match(Tok::Comma));
            }
            EndOfLine();
            unit.actions.push_back(std::move(action));
            return;
        }
        default:
            break;
    }

    // Read before any Advance, since Peek counts from the current token. The words tested from
    // here on are not reserved, and these two kinds keep them usable as variable names: "camera:
    // objeto" has a colon second, so it falls through to the variable form at the end.
    Tok second = Peek(1).kind;
    Tok third = Peek(2).kind;
    // The third token must fit as well, so "evento porta aberta" is not taken for an event. It
    // matches no later form either and is reported by ParseDeclarations.
    if (CheckWord("evento", 0) && second == Tok::Name &&
        (third == Tok::Colon || third == Tok::EndOfLine || third == Tok::EndOfFile)) {
        EventDecl event;
        event.span = keyword;
        Advance();
        if (nested) {
            Error(keyword,
                  "um evento vale para o jogo inteiro e nao pode ficar dentro de um "
                  "comportamento");
        }
        event.name = Current().text;
        Advance();
        if (Match(Tok::Colon)) event.type = ParseType();
        EndOfLine();
        unit.events.push_back(std::move(event));
        return;
    }
    if (CheckWord("parametro", 0) && second == Tok::Name) {
        VarDecl param;
        param.span = keyword;
        param.name = Peek(1).text;
        Advance();
        Advance();
        if (!Expect(Tok::Colon, "\":\" e o tipo do parametro")) {
            RecoverLine();
            return;
        }
        param.type = ParseType();
        if (Match(Tok::Assign)) param.value = ParseOr();
        EndOfLine();
        // Checked after the whole line has been read, so a misplaced parameter costs one error and
        // is still stored in the section.
        if (!nested) {
            Error(param.span, "\"parametro\" so existe dentro de um comportamento",
                  "num modulo, use \"constante\"");
        }
        section.params.push_back(std::move(param));
        return;
    }
    if (CheckWord("camera", 0) && (second == Tok::EndOfLine || second == Tok::EndOfFile)) {
        HookDecl hook;
        hook.kind = HookKind::Camera;
        hook.span = keyword;
        Advance();
        if (nested) ModuleOnlyError(*this, hook.kind, hook.span);
        ParseHookTail(section, std::move(hook));
        return;
    }
    // Both words are needed, so a variable may be called "a". The word that follows is consumed
    // even when it is unknown, and the error then covers the hook from its first word.
    if (CheckWord("a", 0) && CheckWord("cada", 1)) {
        HookDecl hook;
        hook.span = keyword;
        Advance();
        Advance();
        bool known = false;
        if (Check(Tok::Name)) {
            std::string word = FoldLower(Current().text);
            Advance();
            if (word == "tick") {
                hook.kind = HookKind::CadaTick;
                known = true;
            } else if (word == "quadro") {
                hook.kind = HookKind::CadaQuadro;
                known = true;
            }
        }
        if (!known) {
            Error(hook.span, "depois de \"a cada\" vem \"tick\" ou \"quadro\"");
            RecoverLine();
            return;
        }
        ParseHookTail(section, std::move(hook));
        return;
    }
    if (CheckWord("ao", 0) && second == Tok::Name) {
        HookDecl hook;
        hook.span = keyword;
        std::uint64_t start = pos;
        Advance();
        std::string words;
        const HookRow* row = nullptr;
        // Names are added one at a time until the phrase equals a row. For "ao carregar mapa" the
        // first round tries "carregar" and finds nothing, and the second tries "carregar mapa" and
        // stops, leaving any parameter list unread. A token that is not a name ends the search
        // without a match.
        while (Check(Tok::Name) && row == nullptr) {
            if (!words.empty()) words += ' ';
            words += FoldLower(Current().text);
            Advance();
            for (const HookRow& candidate : kHooks) {
                if (words == candidate.words) {
                    row = &candidate;
                    break;
                }
            }
        }
        if (row == nullptr) {
            pos = start;
            Error(hook.span, "\"ao " + words + "\" nao e um gancho conhecido",
                  "os ganchos sao: ao iniciar, ao carregar mapa, ao reiniciar mapa, ao "
                  "interromper, ao desenhar, ao encerrar, ao nascer, ao tocar, ao soltar, a cada "
                  "tick, a cada quadro e camera");
            RecoverLine();
            return;
        }
        hook.kind = row->kind;
        // Misplaced hooks are reported by the two checks here and still parsed, since their bodies
        // would otherwise be read as declarations.
        if (row->perObject && !nested) {
            Error(hook.span, std::string("\"") + HookName(hook.kind) +
                                 "\" so existe dentro de um comportamento");
        }
        if (ModuleOnly(hook.kind) && nested) ModuleOnlyError(*this, hook.kind, hook.span);
        ParseHookTail(section, std::move(hook));
        return;
    }
    // The last form, a plain variable. If this fails too, the function returns without consuming
    // anything, and the caller's position check depends on that.
    if (Check(Tok::Name) && second == Tok::Colon) {
        VarDecl variable;
        variable.span = keyword;
        variable.name = Current().text;
        Advance();
        Advance();
        variable.type = ParseType();
        if (Match(Tok::Assign)) variable.value = ParseOr();
        EndOfLine();
        section.variables.push_back(std::move(variable));
    }
}

// One routine serves the three blocks: the keyword selects the flag and the field list to fill,
// both inside the section passed in. A behaviour therefore has its own blocks, separate from the
// module's.
void Parser::ParseStateBlock(Section& section) {
    Tok kind = Current().kind;
    Span keyword = Here();
    Advance();
    const char* word = kind == Tok::Estado   ? "estado"
                       : kind == Tok::Visual ? "visual"
                                             : "progresso";
    bool* seen = kind == Tok::Estado   ? &section.hasState
                 : kind == Tok::Visual ? &section.hasVisual
                                       : &section.hasProgress;
    std::vector<VarDecl>* fields = kind == Tok::Estado   ? &section.state
                                   : kind == Tok::Visual ? &section.visual
                                                         : &section.progress;
    // A second block of the same kind is reported, and its fields are then appended to those of
    // the first.
    if (*seen) Error(keyword, std::string("este modulo ja tem um bloco \"") + word + "\"");
    *seen = true;
    if (kind == Tok::Progresso) {
        if (Check(Tok::TextLit)) {
            section.progressExtension = Current().text;
            Advance();
        } else {
            Error(Here(), "depois de \"progresso\" vem a extensao do arquivo, entre aspas",
                  "por exemplo: progresso \"farol\" grava mundo.farol ao lado do mapa");
        }
    }
    EndOfLine();
    for (;;) {
        SkipLineEnds();
        if (Check(Tok::Fim) || Check(Tok::EndOfFile)) break;
        VarDecl field;
        // Visibility is recognised only in front of a name and a colon, so "publico vida: inteiro"
        // marks the field vida, while "publico: logico" declares a field called publico. The
        // comparison does not fold case, unlike CheckWord.
        if (Check(Tok::Name) && (Current().text == "publico" || Current().text == "privado") &&
            Peek(1).kind == Tok::Name && Peek(2).kind == Tok::Colon) {
            if (kind != Tok::Estado) {
                Error(Here(), "so um campo do bloco \"estado\" pode ser " + Current().text,
                      "o visual e o progresso sao de quem joga; o que vai para a rede e o estado "
                      "que o servidor decide");
            }
            field.hasVisibility = true;
            field.isPrivate = Current().text == "privado";
            Advance();
        }
        if (Check(Tok::Name) && Peek(1).kind == Tok::Colon) {
            // Taken after any visibility word has been consumed, so the span starts at the field's
            // name.
            field.span = Here();
            field.name = Current().text;
            Advance();
            Advance();
            field.type = ParseType();
            if (Match(Tok::Assign)) field.value = ParseOr();
            EndOfLine();
            fields->push_back(std::move(field));
        } else {
            Error(Here(), std::string("um bloco \"") + word +
                              "\" so tem declaracoes, na forma \"nome: tipo\"");
            RecoverLine();
        }
    }
    ExpectEnd(word);
}

bool Parse(SourceFile file, Diagnostics& diagnostics, Unit& unit) {
    // The file must be in place before the parser runs, because Parser::Error reports positions
    // against unit.file. The parameter is moved from here and must not be read again.
    unit.file = std::move(file);
    std::vector<Token> tokens = Tokenize(unit.file, diagnostics, false);
    // Rough shares of nodes per token, so that the pools seldom grow.
    unit.exprs.reserve(unit.exprs.size() + tokens.size() / 2);
    // For 1600 tokens the three calls make room for 800 expressions, 200 statements and 100 types
    // beyond what the pools hold. These are only estimates, and a pool that needs more still
    // grows.
    unit.stmts.reserve(unit.stmts.size() + tokens.size() / 8);
    unit.types.reserve(unit.types.size() + tokens.size() / 16);
    Parser parser(diagnostics, unit, std::move(tokens));
    parser.ParseFile();
    // Errors from Tokenize count here as well, so a file with a bad character fails even when the
    // parser itself finds nothing wrong. The unit keeps whatever was parsed, and callers should
    // check the result before relying on it.
    return diagnostics.errors == 0;
}

}  // namespace quorin::core::script
