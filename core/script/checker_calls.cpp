// Calls: script functions, natives, list and dictionary methods, input
// commands, event emissions and conversions by type word. World functions go
// to the host binding.

#include "core/script/compiler_internal.h"
#include "core/script/number.h"

namespace quorin::core::script {

namespace {

// Compiles calls and returns the type of their result, with 0 standing for a call that failed.
// CompileCall sorts them by callee: a script function, a native, a command or event, a world
// function or a method. Arguments are compiled first, leaving their values on the stack and their
// code offsets in starts; Fits and ShareReal then try to bring them to the wanted type before the
// instruction is emitted. CompileConstruct does the same for conversions written with a type word.
// Because the code is emitted along the way, the order of the compile and Emit calls is the order
// in which the script runs.
struct RealNative {
    const char* name;
    Native native;
    std::size_t count;
};

// Natives that take one or two reals and give a real, so one loop in CompileNativeCall serves them
// all. The names must be in the form FoldName gives, since they are compared with the folded name.
// The count is both the number of arguments demanded and, through it, the number sent with the
// call.
constexpr RealNative kReals[] = {
    {"piso", Native::Piso, 1},
    {"teto", Native::Teto, 1},
    {"arredondar", Native::Arredondar, 1},
    {"raiz", Native::Raiz, 1},
    {"exp", Native::Exp, 1},
    {"log", Native::Log, 1},
    {"seno", Native::Seno, 1},
    {"cosseno", Native::Cosseno, 1},
    {"tangente", Native::Tangente, 1},
    {"arco_seno", Native::ArcoSeno, 1},
    {"arco_cosseno", Native::ArcoCosseno, 1},
    {"arco_tangente", Native::ArcoTangente, 1},
    {"potencia", Native::Potencia, 2},
    {"arco_tangente2", Native::ArcoTangente2, 2},
};

std::uint32_t N(Native native) { return static_cast<std::uint32_t>(native); }

}  // namespace

// True means there is nothing to object to. An empty label marks an argument passed by position;
// the first one with text is reported and ends the check.
bool Compiler::RejectLabels(const Expr& call, const std::string& name) {
    for (const std::string& label : call.labels) {
        if (label.empty()) continue;
        Error(call.span, "\"" + name + "\" nao tem argumentos com nome",
              "passe os valores na ordem");
        return false;
    }
    return true;
}

// Fills starts with one offset more than there are arguments, so starts[i] and starts[i + 1]
// enclose the code of argument i. If two arguments begin at 10 and 12 and end at 15, starts is 10,
// 12, 15. The types come back in the same order as call.items, which lets the callers use one
// index for both.
std::vector<std::int32_t> Compiler::CompileArguments(const Expr& call,
                                                     std::vector<std::size_t>& starts) {
    std::vector<std::int32_t> out;
    starts.clear();
    for (std::int32_t item : call.items) {
        starts.push_back(Here());
        std::int32_t type = CompileExpr(item);
        const TypeInfo& info = program.types.At(type);
        if (info.kind == Kind::Space) {
            Error(ExprAt(item).span,
                  "\"" + info.name + "\" e um agrupamento da API do mundo, e nao um valor",
                  ApiHint(info.name));
            // The entry is kept as 0 and not skipped, so the later arguments stay aligned with
            // their types and offsets.
            type = 0;
        }
        out.push_back(type);
    }
    starts.push_back(Here());
    return out;
}

// The order of the tests decides what a name means. A script function is looked up before the
// natives, so one that shares a native's name wins. The forms for commands and events are tried
// before the object is compiled, since they emit code of their own; anything that does not match
// them is treated as an ordinary method call.
std::int32_t Compiler::CompileCall(const Expr& call) {
    const Expr& callee = ExprAt(call.left);
    std::vector<std::size_t> starts;
    if (callee.kind == ExprKind::Name && call.left >= 0) {
        std::string folded = FoldName(callee.text);
        std::int32_t entry = FindFunction(folded, behaviour);
        if (entry >= 0) return CompileUserCall(call, entry, callee.text);
        if (!RejectLabels(call, callee.text)) return 0;
        std::vector<std::int32_t> argTypes = CompileArguments(call, starts);
        // A 0 among the types ends the call with no further message and is passed on as the
        // result, which keeps one bad argument from causing a chain of errors around it.
        for (std::int32_t t : argTypes) {
            if (t == 0) return 0;
        }
        return CompileNativeCall(call, folded, callee.text, argTypes, starts);
    }
    if (callee.kind == ExprKind::Field && call.left >= 0) {
        std::string method = FoldName(callee.text);
        const Expr& object = ExprAt(callee.left);
        if (method == "enviar" && HasInput() && api->sendId != 0 &&
            object.kind == ExprKind::Field) {
            const Expr* root = InputRoot(object.left);
            if (root != nullptr) return CompileCommand(call, object, *root);
        }
        if (method == "emitir" && EventsReachable() && object.kind == ExprKind::Field) {
            const Expr& base = ExprAt(object.left);
            if (base.kind == ExprKind::Name && FoldName(base.text) == "eventos") {
                return CompileEmit(call, object);
            }
        }
        // The object goes on the stack before the arguments, which is where the method's native
        // expects it.
        std::int32_t objectType = CompileExpr(callee.left);
        if (objectType == 0) return 0;
        const TypeInfo& info = program.types.At(objectType);
        if (info.kind == Kind::Space) {
            // The name is copied before the host call is compiled, so it no longer depends on the
            // entry in the type table. Labels are not rejected on this path; the call is handed on
            // whole.
            std::string space = info.name;
            return CompileHostCall(call, space, method);
        }
        if (!RejectLabels(call, callee.text)) return 0;
        std::vector<std::int32_t> argTypes = CompileArguments(call, starts);
        for (std::int32_t t : argTypes) {
            if (t == 0) return 0;
        }
        return CompileMethodCall(call, objectType, method, callee.text, argTypes, starts);
    }
    Error(call.span, "isto nao e uma funcao", "");
    return 0;
}

// Checks the arguments against the declared parameters and emits the call. After a wrong count or
// a wrong type it still returns the declared result type, so the expression around the call can go
// on being checked.
std::int32_t Compiler::CompileUserCall(const Expr& call, std::int32_t entryIndex,
                                       const std::string& written) {
    if (!RejectLabels(call, written)) return 0;
    const FunctionEntry& entry = functions[static_cast<std::size_t>(entryIndex)];
    if (entry.params.size() != call.items.size()) {
        Error(call.span,
              "\"" + written + "\" espera " +
                  IntegerToText(static_cast<std::int64_t>(entry.params.size())) +
                  " argumento(s) e recebeu " +
                  IntegerToText(static_cast<std::int64_t>(call.items.size())),
              "");
        // The arguments are compiled only for the errors they may hold; no call is emitted after
        // them.
        for (std::int32_t item : call.items) CompileExpr(item);
        return entry.result;
    }
    // A function that belongs to a behaviour takes the object in the caller's slot 0 as a hidden
    // first argument, so it must be pushed before the written ones.
    if (entry.behaviour >= 0) Emit(Op::LoadLocal, 0, 0, 0, call.span);
    for (std::size_t i = 0; i < call.items.size(); ++i) {
        std::int32_t want = entry.params[i];
        std::int32_t got = CompileValue(call.items[i], want);
        if (got != 0 && want != 0 && got != want) {
            Error(ExprAt(call.items[i]).span,
                  "o argumento " + IntegerToText(static_cast<std::int64_t>(i + 1)) + " de \"" +
                      written + "\" e " + program.types.Name(want) + ", e veio " +
                      program.types.Name(got),
                  "");
        }
    }
    // The hidden argument counts as well: 2 written arguments to a behaviour's function travel as
    // 3, and 255 written ones make 256 and are refused.
    std::size_t count = call.items.size() + (entry.behaviour >= 0 ? 1 : 0);
    if (count > 255) {
        // The argument count travels in eight bits.
        Error(call.span, "\"" + written + "\" recebe argumentos demais: o limite e de 255", "");
        return entry.result;
    }
    Emit(Op::Call, static_cast<std::uint8_t>(count), 0, static_cast<std::uint32_t>(entry.index),
         call.span);
    return entry.result;
}

// Finds the native by its folded name, checks the form and picks the variant for the argument
// types. The values are already on the stack, so what remains is to fit them and emit one
// instruction. In each condition the count is tested before t is indexed, since t may be empty.
// The list t is not const because fitting an argument can change its type, so types are read again
// after Fits or ShareReal.
std::int32_t Compiler::CompileNativeCall(const Expr& call, const std::string& folded,
                                         const std::string& written, std::vector<std::int32_t>& t,
                                         const std::vector<std::size_t>& starts) {
    const std::size_t n = t.size();
    auto refuse = [&](const std::string& form) {
        Error(call.span, "\"" + written + "\" se escreve " + form, "");
        return 0;
    };
    auto emit = [&](Native native, std::int32_t type) {
        Emit(Op::CallNative, static_cast<std::uint8_t>(n), 0, N(native), call.span);
        return type;
    };
    auto kind = [&](std::size_t i) { return program.types.At(t[i]).kind; };
    auto isVector = [&](std::size_t i) {
        Kind k = kind(i);
        return k == Kind::Vetor2 || k == Kind::Vetor3 || k == Kind::Cor;
    };

    if (folded == "escreva") {
        if (n != 1 || t[0] != 5) return refuse("escreva(um texto)");
        return emit(Native::Escreva, 1);
    }
    if (folded == "inteiro_de_texto") {
        if (n != 2 || t[0] != 5 || t[1] != 2) return refuse("inteiro_de_texto(texto, padrao)");
        return emit(Native::InteiroDeTexto, 2);
    }
    if (folded == "real_de_texto") {
        if (n != 2 || t[0] != 5) return refuse("real_de_texto(texto, padrao)");
        // When the default does not fit, type 0 ends the call in silence and any other type gets
        // the message about the form. The same pattern serves contem below.
        if (!Fits(call, t, starts, 1, 3)) {
            return t[1] == 0 ? 0 : refuse("real_de_texto(texto, padrao)");
        }
        return emit(Native::RealDeTexto, 3);
    }
    if (folded == "formatar") {
        if (n == 0 || t[0] != 5) return refuse("formatar(modelo, valores...)");
        // The count has to fit in the eight bits that emit casts it to: the model text and 254
        // values make 255.
        if (n > 255) return refuse("formatar com ate 254 valores");
        return emit(Native::Formatar, 5);
    }
    if (folded == "tamanho") {
        if (n == 1 && t[0] == 5) return emit(Native::TamanhoTexto, 2);
        if (n == 1 && kind(0) == Kind::Lista) return emit(Native::TamanhoLista, 2);
        if (n == 1 && kind(0) == Kind::Dicionario) return emit(Native::TamanhoDicionario, 2);
        return refuse("tamanho(texto, lista ou dicionario)");
    }
    if (folded == "contem") {
        if (n != 2) return refuse("contem(onde, o que)");
        // The first argument decides the meaning: a list is searched for an element, a dictionary
        // for a key, and a text for another text.
        const TypeInfo& where = program.types.At(t[0]);
        if (where.kind == Kind::Lista) {
            if (!Fits(call, t, starts, 1, where.element)) {
                return t[1] == 0 ? 0 : refuse("contem(lista, um elemento dela)");
            }
            return emit(Native::ContemLista, 4);
        }
        if (where.kind == Kind::Dicionario) {
            if (!Fits(call, t, starts, 1, where.key)) {
                return t[1] == 0 ? 0 : refuse("contem(dicionario, uma chave dele)");
            }
            return emit(Native::ContemDicionario, 4);
        }
        if (where.kind == Kind::Texto) {
            if (t[1] != 5) return refuse("contem(texto, texto)");
            return emit(Native::ContemTexto, 4);
        }
        return refuse("contem(texto, lista ou dicionario, o que)");
    }
    if (folded == "dividir") {
        if (n != 2 || t[0] != 5 || t[1] != 5) return refuse("dividir(texto, separador)");
        // The result is a list of texts, so its type is asked of the type table with 5 as the
        // element.
        return emit(Native::Dividir, program.types.List(5));
    }
    if (folded == "copiar") {
        if (n == 1 && kind(0) == Kind::Lista) return emit(Native::CopiarLista, t[0]);
        if (n == 1 && kind(0) == Kind::Dicionario) return emit(Native::CopiarDicionario, t[0]);
        if (n == 1 && kind(0) == Kind::Record) return emit(Native::CopiarRegistro, t[0]);
        return refuse("copiar(lista, dicionario ou registro)");
    }
    if (folded == "abs") {
        if (n == 1 && t[0] == 2) return emit(Native::AbsInteiro, 2);
        if (n == 1 && t[0] == 3) return emit(Native::AbsReal, 3);
        return refuse("abs(um numero)");
    }
    for (const RealNative& row : kReals) {
        if (folded != row.name) continue;
        if (n != row.count) return refuse(row.count == 1 ? "com um real" : "com dois reais");
        // All arguments are fitted first and judged in a second pass. The second pass stops at the
        // first one that is still not a real, and only an integer gets the hint to write
        // real(...).
        for (std::size_t i = 0; i < n; ++i) Fits(call, t, starts, i, 3);
        for (std::size_t i = 0; i < n; ++i) {
            if (t[i] == 3) continue;
            if (t[i] == 0) return 0;
            Error(ExprAt(call.items[i]).span,
                  "\"" + written + "\" trabalha com real, e este e " + program.types.Name(t[i]),
                  t[i] == 2 ? "escreva real(...)" : "");
            return 0;
        }
        return emit(row.native, 3);
    }
    if (folded == "maior" || folded == "menor") {
        bool larger = folded == "maior";
        if (n != 2) return refuse("com dois valores do mesmo tipo");
        // Lets a mix of integer and real settle on real where it can. Two values of type 2 pick
        // the integer variant and two of type 3 the real one; any other pair is refused.
        ShareReal(call, t, starts);
        if (t[0] == 0 || t[1] == 0) return 0;
        if (t[0] == 2 && t[1] == 2) {
            return emit(larger ? Native::MaiorInteiro : Native::MenorInteiro, 2);
        }
        if (t[0] == 3 && t[1] == 3) return emit(larger ? Native::MaiorReal : Native::MenorReal, 3);
        // Two texts have equal types but no variant, so the message asks for numbers; an integer
        // beside a text is told that the types must match.
        return refuse(t[0] == t[1] ? "com dois inteiros ou dois reais"
                                   : "com dois valores do mesmo tipo");
    }
    if (folded == "limitar") {
        if (n != 3) return refuse("limitar(valor, minimo, maximo)");
        ShareReal(call, t, starts);
        if (t[0] == 0 || t[1] == 0 || t[2] == 0) return 0;
        if (t[0] == 2 && t[1] == 2 && t[2] == 2) return emit(Native::LimitarInteiro, 2);
        if (t[0] == 3 && t[1] == 3 && t[2] == 3) return emit(Native::LimitarReal, 3);
        return refuse(t[0] == t[1] && t[1] == t[2] ? "limitar com inteiros ou com reais"
                                                   : "limitar(valor, minimo, maximo)");
    }
    if (folded == "interpolar") {
        if (n != 3) return refuse("interpolar(de, ate, fracao)");
        Fits(call, t, starts, 2, 3);
        // Plain numbers are brought to real, while vectors and colours are left alone. In
        // interpolar(0, 10, 0.5) no end is a real, but the first is an integer, so both ends are
        // offered to Fits before the types are compared.
        if (t[0] == 3 || t[1] == 3 || kind(0) == Kind::Inteiro) {
            Fits(call, t, starts, 0, 3);
            Fits(call, t, starts, 1, 3);
        }
        if (t[0] == 0 || t[1] == 0 || t[2] == 0) return 0;
        if (t[0] != t[1] || t[2] != 3) return refuse("interpolar(de, ate, fracao)");
        switch (kind(0)) {
            case Kind::Real:
                return emit(Native::InterpolarReal, t[0]);
            case Kind::Vetor2:
                return emit(Native::InterpolarVetor2, t[0]);
            case Kind::Vetor3:
                return emit(Native::InterpolarVetor3, t[0]);
            case Kind::Cor:
                return emit(Native::InterpolarCor, t[0]);
            default:
                return refuse("interpolar entre reais, vetores ou cores");
        }
    }
    if (folded == "distancia") {
        // The types are compared first, so checking that argument 0 is a vector settles it for
        // both.
        if (n != 2 || t[0] != t[1] || !isVector(0)) return refuse("com dois vetores do mesmo tipo");
        return emit(kind(0) == Kind::Vetor3 ? Native::Distancia3 : Native::Distancia2, 3);
    }
    if (folded == "distancia_plana") {
        if (n != 2 || t[0] != t[1] || !isVector(0)) return refuse("com dois vetores do mesmo tipo");
        return emit(Native::DistanciaPlana, 3);
    }
    if (folded == "comprimento") {
        if (n != 1 || !isVector(0)) return refuse("comprimento(um vetor)");
        return emit(kind(0) == Kind::Vetor3 ? Native::Comprimento3 : Native::Comprimento2, 3);
    }
    if (folded == "normalizar") {
        if (n != 1 || !isVector(0)) return refuse("normalizar(um vetor)");
        return emit(kind(0) == Kind::Vetor3 ? Native::Normalizar3 : Native::Normalizar2, t[0]);
    }
    if (folded == "aleatorio" || folded == "aleatorio_real") {
        // Asked before the form is checked, so a draw in the wrong place gets this message even if
        // its arguments are wrong as well.
        if (!permits.random) {
            Error(call.span, "\"" + written + "\" so pode ser chamada dentro de \"a cada tick\"",
                  "o sorteio muda o estado do gerador, e isso decide os ticks seguintes");
            return 0;
        }
        if (folded == "aleatorio") {
            // The same name gives two types: without arguments the result is a real, with two
            // integers it is an integer.
            if (n == 0) return emit(Native::Aleatorio, 3);
            if (n == 2 && t[0] == 2 && t[1] == 2) return emit(Native::AleatorioInteiro, 2);
            return refuse("aleatorio() ou aleatorio(de, ate) com inteiros");
        }
        if (n != 2) return refuse("aleatorio_real(de, ate)");
        Fits(call, t, starts, 0, 3);
        Fits(call, t, starts, 1, 3);
        if (t[0] == 0 || t[1] == 0) return 0;
        if (t[0] != 3 || t[1] != 3) return refuse("aleatorio_real(de, ate)");
        return emit(Native::AleatorioReal, 3);
    }
    Error(call.span, "\"" + written + "\" nao foi declarada", LegacyHint(written));
    return 0;
}

// Called with the object already on the stack under its arguments, hence the 1 + n in emit:
// adicionar(x) sends 2. Methods called for their effect give type 1. As with the natives, a
// refused form gives 0.
std::int32_t Compiler::CompileMethodCall(const Expr& call, std::int32_t objectType,
                                         const std::string& folded, const std::string& written,
                                         std::vector<std::int32_t>& t,
                                         const std::vector<std::size_t>& starts) {
    // A copy, because program.types.List is called further down while this function still works
    // from the type's fields.
    const TypeInfo info = program.types.At(objectType);
    const std::size_t n = t.size();
    auto refuse = [&](const std::string& form) {
        Error(call.span, "\"" + written + "\" se escreve " + form, "");
        return 0;
    };
    auto emit = [&](Native native, std::int32_t type) {
        Emit(Op::CallNative, static_cast<std::uint8_t>(1 + n), 0, N(native), call.span);
        return type;
    };
    auto fits = [&](std::size_t i, std::int32_t want) { return Fits(call, t, starts, i, want); };
    if (info.kind == Kind::Lista) {
        std::int32_t e = info.element;
        if (folded == "adicionar") {
            if (n != 1 || !fits(0, e)) return refuse("adicionar(um elemento da lista)");
            return emit(Native::ListaAdicionar, 1);
        }
        if (folded == "inserir") {
            if (n != 2 || t[0] != 2 || !fits(1, e)) return refuse("inserir(posicao, elemento)");
            return emit(Native::ListaInserir, 1);
        }
        if (folded == "remover") {
            // Takes a position, so the argument must be an integer whatever the list holds;
            // remover_valor takes an element and gives type 4, as contem does.
            if (n != 1 || t[0] != 2) return refuse("remover(posicao)");
            return emit(Native::ListaRemover, 1);
        }
        if (folded == "remover_valor") {
            if (n != 1 || !fits(0, e)) return refuse("remover_valor(um elemento)");
            return emit(Native::ListaRemoverValor, 4);
        }
        if (folded == "limpar") {
            if (n != 0) return refuse("limpar()");
            return emit(Native::ListaLimpar, 1);
        }
        if (folded == "tamanho") {
            if (n != 0) return refuse("tamanho()");
            return emit(Native::TamanhoLista, 2);
        }
        if (folded == "posicao_de") {
            if (n != 1 || !fits(0, e)) return refuse("posicao_de(um elemento)");
            return emit(Native::ListaPosicaoDe, 2);
        }
        if (folded == "ordenar") {
            if (n != 0) return refuse("ordenar()");
            // Checked at compile time from the element type, so no sort is emitted for elements
            // that have no order.
            if (!program.types.Ordered(e)) {
                Error(call.span, "nao da para ordenar uma lista de " + program.types.Name(e),
                      "so listas de inteiro, real e texto tem ordem");
                return 0;
            }
            return emit(Native::ListaOrdenar, 1);
        }
        if (folded == "inverter") {
            if (n != 0) return refuse("inverter()");
            return emit(Native::ListaInverter, 1);
        }
        Error(call.span, "uma lista nao tem \"" + written + "\"",
              "ela tem adicionar, inserir, remover, remover_valor, limpar, tamanho, posicao_de, "
              "ordenar e inverter");
        return 0;
    }
    if (info.kind == Kind::Dicionario) {
        std::int32_t k = info.key;
        std::int32_t v = info.element;
        if (folded == "definir") {
            if (n != 2 || !fits(0, k) || !fits(1, v)) return refuse("definir(chave, valor)");
            return emit(Native::DicionarioDefinir, 1);
        }
        if (folded == "obter") {
            // The default has to fit the element type, which makes v the right result type whether
            // or not the key is found.
            if (n != 2 || !fits(0, k) || !fits(1, v)) return refuse("obter(chave, padrao)");
            return emit(Native::DicionarioObter, v);
        }
        if (folded == "remover") {
            if (n != 1 || !fits(0, k)) return refuse("remover(chave)");
            return emit(Native::DicionarioRemover, 4);
        }
        if (folded == "limpar") {
            if (n != 0) return refuse("limpar()");
            return emit(Native::DicionarioLimpar, 1);
        }
        if (folded == "tamanho") {
            if (n != 0) return refuse("tamanho()");
            return emit(Native::TamanhoDicionario, 2);
        }
        if (folded == "chaves") {
            if (n != 0) return refuse("chaves()");
            return emit(Native::DicionarioChaves, program.types.List(k));
        }
        if (folded == "valores") {
            if (n != 0) return refuse("valores()");
            return emit(Native::DicionarioValores, program.types.List(v));
        }
        Error(call.span, "um dicionario nao tem \"" + written + "\"",
              "ele tem definir, obter, remover, limpar, tamanho, chaves e valores");
        return 0;
    }
    Error(call.span, program.types.Name(objectType) + " nao tem metodos", "");
    return 0;
}

// Handles a type word used as a call, with expr.op telling which one. The arguments are compiled
// before the switch, so a conversion that changes nothing emits nothing and simply leaves its
// argument as the result.
std::int32_t Compiler::CompileConstruct(const Expr& expr) {
    if (!RejectLabels(expr, "esta conversao")) return 0;
    std::vector<std::size_t> starts;
    std::vector<std::int32_t> t = CompileArguments(expr, starts);
    for (std::int32_t type : t) {
        if (type == 0) return 0;
    }
    const std::size_t n = t.size();
    auto refuse = [&](const std::string& form) {
        Error(expr.span, "esta conversao se escreve " + form, "");
        return 0;
    };
    switch (expr.op) {
        case Tok::Inteiro:
            if (n == 1 && t[0] == 2) return 2;
            if (n == 1 && t[0] == 3) {
                Emit(Op::CallNative, 1, 0, N(Native::Inteiro), expr.span);
                return 2;
            }
            // A text is not converted here; the message sends the writer to the native that also
            // takes a default for text that is not a number.
            return refuse(n == 1 && t[0] == 5 ? "inteiro_de_texto(texto, padrao)"
                                              : "inteiro(um real)");
        case Tok::Real:
            if (n == 1 && t[0] == 3) return 3;
            if (n == 1 && t[0] == 2) {
                Emit(Op::CallNative, 1, 0, N(Native::Real), expr.span);
                return 3;
            }
            return refuse(n == 1 && t[0] == 5 ? "real_de_texto(texto, padrao)"
                                              : "real(um inteiro)");
        case Tok::Texto:
            if (n != 1) return refuse("texto(um valor)");
            // A text is already its own result. Any other type goes through the native, with type
            // 0 ruled out above.
            if (t[0] != 5) Emit(Op::CallNative, 1, 0, N(Native::Texto), expr.span);
            return 5;
        case Tok::Vetor2:
        case Tok::Vetor3:
        case Tok::Cor: {
            for (std::size_t i = 0; i < n; ++i) Fits(expr, t, starts, i, 3);
            std::size_t count = n;
            // With three values the fourth is pushed as a constant after them, so count becomes 4
            // while n stays 3. The loop below runs to n because the constant has no entry in t or
            // expr.items.
            if (expr.op == Tok::Cor && n == 3) {
                Emit(Op::PushReal, 0, 0, 0x437f0000u, expr.span);
                count = 4;
            }
            std::size_t wanted = expr.op == Tok::Vetor2 ? 2 : expr.op == Tok::Vetor3 ? 3 : 4;
            // Judged after the constant is added: cor with 3 or 4 values arrives at 4 and passes,
            // while cor with 2 stays at 2 and is refused.
            if (count != wanted) {
                return refuse(expr.op == Tok::Vetor2   ? "vetor2(x, z)"
                              : expr.op == Tok::Vetor3 ? "vetor3(x, y, z)"
                                                       : "cor(r, g, b) ou cor(r, g, b, a)");
            }
            for (std::size_t i = 0; i < n; ++i) {
                if (t[i] == 3) continue;
                if (t[i] == 0) return 0;
                Error(ExprAt(expr.items[i]).span,
                      "cada valor aqui e um real, e este e " + program.types.Name(t[i]),
                      t[i] == 2 ? "escreva real(...) ou ponha um ponto no numero" : "");
                return 0;
            }
            Emit(Op::MakeVector, static_cast<std::uint8_t>(count), 0, 0, expr.span);
            return expr.op == Tok::Vetor2 ? 6 : expr.op == Tok::Vetor3 ? 7 : 8;
        }
        default:
            Error(expr.span, "este tipo nao se constroi assim", "");
            return 0;
    }
}

// Compiles entrada.<action>.enviar(value) into a host call with two arguments, the action's name
// and a real. It emits nothing until the root, the hook, the action and the argument count have
// been accepted. Inner is the field that names the action and root is the start of the chain.
std::int32_t Compiler::CompileCommand(const Expr& call, const Expr& inner, const Expr& root) {
    std::string name = "entrada." + inner.text + ".enviar";
    // A root written as a call carries a player number, and a command can only come from this
    // script's own player.
    if (root.kind == ExprKind::Call) {
        Error(root.span, "um comando sai da entrada deste jogador, e nao da de outro",
              "escreva \"" + name + "(...)\", sem numero de jogador");
        return 0;
    }
    if (!CheckHooks(api->sendHooks, call.span, name, false)) return 0;
    std::string folded = FoldName(inner.text);
    const ActionInfo* action = nullptr;
    for (const ActionInfo& info : program.actions) {
        // Both names are folded before they are compared, and the first match is taken.
        if (FoldName(info.name) == folded) {
            action = &info;
            break;
        }
    }
    if (action == nullptr) {
        Error(inner.span, "este script nao declara a acao \"" + inner.text + "\"",
              "um comando e uma acao sem ligacao: declare com \"acao " + inner.text + "\"");
        return 0;
    }
    if (!action->bindings.empty()) {
        Error(inner.span,
              "\"" + inner.text +
                  "\" tem ligacao de dispositivo, e so uma acao sem ligacao e um comando",
              "declare o comando a parte: \"acao " + inner.text + "_comando\"");
        return 0;
    }
    bool labelled = false;
    for (const std::string& label : call.labels) labelled = labelled || !label.empty();
    if (call.items.size() != 1 || labelled) {
        Error(call.span, "\"enviar\" recebe o valor do comando, um real",
              "por exemplo: " + name + "(3.0)");
        // No host call follows; the arguments are compiled so that mistakes inside them are
        // reported along with the wrong form.
        for (std::int32_t item : call.items) CompileExpr(item);
        return 0;
    }
    // The name goes first and the value second, and the 2 in CallHost below counts this pair.
    Emit(Op::PushText, 0, 0, TextIndex(inner.text), inner.span);
    std::int32_t got = CompileValue(call.items[0], 3);
    if (got != 0 && got != 3) {
        Error(ExprAt(call.items[0]).span,
              "o valor de um comando e um real, e veio " + program.types.Name(got), "");
        return 0;
    }
    if (got == 0) return 0;
    Emit(Op::CallHost, 2, 0, api->sendId, call.span);
    return 1;
}

// Turns an emission into plain writes to two globals of the event, a counter and a value, with no
// call at all. There is one value slot, so two emissions in a row raise the counter by 2 and leave
// only the later value.
std::int32_t Compiler::CompileEmit(const Expr& call, const Expr& inner) {
    const EventInfo* found = FindEvent(inner);
    if (found == nullptr) return 0;
    // Copied, so the pointer from FindEvent is not relied on after the argument has been compiled.
    const EventInfo event = *found;
    std::string name = "eventos." + event.name + ".emitir";
    if (!CheckHooks(1u << 4, call.span, name, true)) return 0;
    bool labelled = false;
    for (const std::string& label : call.labels) labelled = labelled || !label.empty();
    if (call.items.size() != 1 || labelled) {
        Error(call.span,
              "\"emitir\" recebe o valor do evento (" + program.types.Name(event.type) + ")",
              "por exemplo: " + name + "(...)");
        for (std::int32_t item : call.items) CompileExpr(item);
        return 0;
    }
    auto counter = static_cast<std::uint32_t>(event.countGlobal);
    // Load, push 1, add, store: a counter at 4 becomes 5. This comes before the argument's code,
    // so an argument that reads the counter sees the raised number.
    Emit(Op::LoadGlobal, 0, 0, counter, call.span);
    EmitInt(1, call.span);
    Emit(Op::AddInt, 0, 0, 0, call.span);
    Emit(Op::StoreGlobal, 0, 0, counter, call.span);
    std::int32_t got = CompileValue(call.items[0], event.type);
    if (got != 0 && got != event.type) {
        Error(ExprAt(call.items[0]).span,
              "o valor de \"" + inner.text + "\" e " + program.types.Name(event.type) +
                  ", e veio " + program.types.Name(got),
              "");
        return 0;
    }
    if (got == 0) return 0;
    // Takes the value that the argument left on the stack, so the emission itself leaves nothing
    // behind, and type 1 is returned.
    Emit(Op::StoreGlobal, 0, 0, static_cast<std::uint32_t>(event.valueGlobal), call.span);
    return 1;
}

}  // namespace quorin::core::script
