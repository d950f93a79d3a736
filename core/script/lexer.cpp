/*
 * Turns script text into a flat token list, reporting unreadable input to Diagnostics and carrying
 * on, so that a list always comes back and ends in EndOfLine and EndOfFile. Tokenize builds one
 * Lexer per file; its Run looks at the next byte and hands over to the reader for that kind of
 * token, which moves the shared position on, pushes a token and then fills in its text or number.
 * A shared bracket depth decides whether a newline counts. The lookups at the end answer from
 * fixed tables indexed by enumeration number, so the tables, the enumerations and the literal
 * bounds in the code have to change together.
 */
#include "core/script/lexer.h"

#include <cstring>

#include "core/script/number.h"

namespace quorin::core::script {

namespace {

// Position i here is token kind 26 + i, the number Name computes, so the order must follow Tok.
// The size 40 is repeated in that loop; a size larger than the list would leave null entries that
// the comparison there cannot take.
constexpr const char* kKeywords[40] = {
    "se",           "entao",     "senao",      "fim",        "enquanto", "para",
    "escolha",      "caso",      "pare",       "continue",   "retorne",  "funcao",
    "procedimento", "constante", "registro",   "enumeracao", "modulo",   "comportamento",
    "importar",     "estado",    "visual",     "progresso",  "acao",     "e",
    "ou",           "nao",       "verdadeiro", "falso",      "inteiro",  "real",
    "logico",       "texto",     "vetor2",     "vetor3",     "cor",      "objeto",
    "corpo",        "som",       "lista",      "dicionario",
};

// Indexed by the numeric value of Tok: 0 to 25 are the line, literal and punctuation kinds, 26 to
// 65 the keywords in the order of kKeywords. "se" sits at 26 in this table and at 0 in that one.
constexpr const char* kDescriptions[66] = {
    "o fim do arquivo",
    "o fim da linha",
    "um comentario",
    "um nome",
    "um inteiro",
    "um real",
    "um texto",
    "\"(\"",
    "\")\"",
    "\"[\"",
    "\"]\"",
    "\",\"",
    "\":\"",
    "\".\"",
    "\"=\"",
    "\"==\"",
    "\"!=\"",
    "\"<\"",
    "\"<=\"",
    "\">\"",
    "\">=\"",
    "\"+\"",
    "\"-\"",
    "\"*\"",
    "\"/\"",
    "\"%\"",
    "\"se\"",
    "\"entao\"",
    "\"senao\"",
    "\"fim\"",
    "\"enquanto\"",
    "\"para\"",
    "\"escolha\"",
    "\"caso\"",
    "\"pare\"",
    "\"continue\"",
    "\"retorne\"",
    "\"funcao\"",
    "\"procedimento\"",
    "\"constante\"",
    "\"registro\"",
    "\"enumeracao\"",
    "\"modulo\"",
    "\"comportamento\"",
    "\"importar\"",
    "\"estado\"",
    "\"visual\"",
    "\"progresso\"",
    "\"acao\"",
    "\"e\"",
    "\"ou\"",
    "\"nao\"",
    "\"verdadeiro\"",
    "\"falso\"",
    "\"inteiro\"",
    "\"real\"",
    "\"logico\"",
    "\"texto\"",
    "\"vetor2\"",
    "\"vetor3\"",
    "\"cor\"",
    "\"objeto\"",
    "\"corpo\"",
    "\"som\"",
    "\"lista\"",
    "\"dicionario\"",
};

struct LegacyRow {
    const char* word;
    const char* hint;
};

// Words that are not keywords, so they leave the lexer as plain names; the hint is looked up
// separately through LegacyHint. Each word must be spelled the way FoldLower gives it, or it will
// never match.
constexpr LegacyRow kLegacy[17] = {
    {"fimse", "termine o bloco com \"fim\""},
    {"fimenquanto", "termine o bloco com \"fim\""},
    {"fimpara", "termine o bloco com \"fim\""},
    {"fimfuncao", "termine o bloco com \"fim\""},
    {"fimprocedimento", "termine o bloco com \"fim\""},
    {"fimalgoritmo", "o arquivo ja e o programa; nao ha \"algoritmo\" nem \"fimalgoritmo\""},
    {"fimescolha", "termine o bloco com \"fim\""},
    {"fimregistro", "termine o bloco com \"fim\""},
    {"algoritmo", "o arquivo ja e o programa; comece com \"modulo <Nome>\""},
    {"inicio", "o arquivo ja e o programa; um gancho comeca com \"ao ...\" ou \"a cada ...\""},
    {"var", "declare onde precisar, com \"nome: tipo\""},
    {"escreval", "escreva(...) imprime uma linha"},
    {"leia", "um jogo nao le do console; quem le quem joga e \"entrada\""},
    {"caracter", "o tipo de texto se chama \"texto\""},
    {"logico_", "o tipo se chama \"logico\""},
    {"faca", "nao existe: a condicao termina no fim da linha"},
    {"entaose", "escreva \"senao se\" em duas palavras"},
};

// Indexed by HookKind. If HookCount grew without a name being added, the array would still compile
// and the new slot would hold null.
constexpr const char* kHookNames[HookCount] = {
    "ao iniciar",  "ao carregar mapa", "ao reiniciar mapa", "ao interromper",
    "a cada tick", "a cada quadro",    "ao desenhar",       "camera",
    "ao encerrar", "ao nascer",        "ao tocar",          "ao soltar",
};

constexpr std::int64_t kMaxInteger = 0x7FFFFFFFFFFFFFFFll;

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// Every byte from 0x80 up counts as part of a name, so multi-byte UTF-8 characters stay inside one
// word without being decoded. The parameter has to be unsigned for this test; a signed char would
// hold those bytes as negative values.
bool StartsName(unsigned char c) { return IsLetter(c) || c == '_' || c >= 0x80; }
bool ContinuesName(unsigned char c) { return StartsName(c) || IsDigit(c); }
// The carriage return is blank, so files with CRLF line ends give the same tokens as files with
// LF. The newline is left out because it can produce a token of its own.
bool IsBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The 99 for a byte that is no digit is above both bases in use, so the caller's single test
// "digit >= base" stops on foreign characters and on digits too large for the base.
int DigitValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 99;
}

// Takes one more digit unless that would pass 2^63 - 1.
bool Accumulate(std::int64_t& value, int digit, int base) {
    // The test is arranged so that nothing can overflow while testing. With value
    // 922337203685477580 in base 10, digit 7 passes and gives exactly 2^63 - 1, while digit 8
    // lowers the limit to 922337203685477579 and is refused. On refusal the value is left as it
    // was.
    if (value > (kMaxInteger - digit) / base) return false;
    value = value * base + digit;
    return true;
}

// Single-use reader over one file. Each reading method is entered with pos_ on the first byte of
// its token and leaves it just past the last one, having moved at least one byte, which is what
// keeps the loop in Run from standing still.
class Lexer {
public:
    Lexer(const SourceFile& file, Diagnostics& diagnostics, bool keepComments)
        : file_(file), text_(file.text), diagnostics_(diagnostics), keepComments_(keepComments) {}

    std::vector<Token> Run();

private:
    // Reading past the end gives 0, so lookahead needs no bounds check. A zero byte in the text
    // looks the same, which is why the end of the text is decided by Has and not by this value.
    unsigned char At(std::size_t i) const {
        return i < text_.size() ? static_cast<unsigned char>(text_[i]) : 0;
    }
    bool Has(std::size_t i) const { return i < text_.size(); }
    // Spans are byte offsets into the file text, with the end excluded, narrowed to 32 bits.
    Span SpanOf(std::size_t begin, std::size_t end) const {
        return {static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(end)};
    }
    void Error(std::size_t begin, std::size_t end, std::string message, std::string hint = {}) {
        diagnostics_.Add(file_, SpanOf(begin, end), std::move(message), std::move(hint));
    }
    // Sets only kind and span. The caller adds text or number through tokens_.back() straight
    // afterwards, so no other token may be pushed in between.
    void Push(Tok kind, std::size_t begin, std::size_t end) {
        Token token;
        token.kind = kind;
        token.span = SpanOf(begin, end);
        tokens_.push_back(std::move(token));
    }
    bool LastIsEndOfLine() const {
        return !tokens_.empty() && tokens_.back().kind == Tok::EndOfLine;
    }

    void Comment();
    void Name();
    void Number();
    void PrefixedNumber(int base, char letter);
    void TextLiteral();
    void Unknown();

    const SourceFile& file_;
    // Refers to the text inside the SourceFile, which must outlive the lexer. Tokens get their own
    // copies of the text.
    const std::string& text_;
    Diagnostics& diagnostics_;
    bool keepComments_;
    std::size_t pos_ = 0;
    // Count of open "(" and "[" together, never below zero. While it is above zero, newlines give
    // no token, so a bracketed list may run over several lines.
    std::int32_t depth_ = 0;
    std::vector<Token> tokens_;
};

std::vector<Token> Lexer::Run() {
    // Scripts average well over four bytes per token; one reservation saves
    // the repeated growth of a large list.
    tokens_.reserve(text_.size() / 4 + 2);
    for (;;) {
        while (Has(pos_) && IsBlank(At(pos_))) ++pos_;
        if (!Has(pos_)) {
            // The last statement gets its line end even when the file does not finish with a
            // newline or a bracket is still open. An empty file gives EndOfLine and then
            // EndOfFile.
            if (!LastIsEndOfLine()) Push(Tok::EndOfLine, pos_, pos_);
            Push(Tok::EndOfFile, pos_, pos_);
            // A member is not moved implicitly on return, so without std::move the whole list
            // would be copied. It leaves the lexer emptied, so Run is good for one call.
            return std::move(tokens_);
        }
        unsigned char c = At(pos_);
        std::size_t start = pos_;
        // Has to come before the operator switch, which would otherwise read "//" as two Slash
        // tokens.
        if (c == '/' && At(pos_ + 1) == '/') {
            Comment();
        } else if (c == '\n') {
            ++pos_;
            // Runs of blank lines collapse into one EndOfLine, since a second is not pushed
            // directly after the first. A newline at the very start of the file still gives one,
            // because no token precedes it.
            if (depth_ == 0 && !LastIsEndOfLine()) Push(Tok::EndOfLine, start, pos_);
        } else if (StartsName(c)) {
            Name();
        } else if (IsDigit(c)) {
            Number();
        } else if (c == '"') {
            TextLiteral();
        } else {
            unsigned char next = At(pos_ + 1);
            // EndOfFile serves as the mark for "no operator recognised", as this switch never
            // produces it as a real token. A lone "!" keeps the mark too and ends in Unknown.
            Tok kind = Tok::EndOfFile;
            std::size_t length = 1;
            switch (c) {
                case '(':
                    kind = Tok::LParen;
                    ++depth_;
                    break;
                case '[':
                    kind = Tok::LBracket;
                    ++depth_;
                    break;
                case ')':
                    kind = Tok::RParen;
                    // A closing bracket with no open one leaves the depth at zero; a negative
                    // depth would fail the "depth_ == 0" test and swallow the newlines after it.
                    if (depth_ > 0) --depth_;
                    break;
                case ']':
                    kind = Tok::RBracket;
                    if (depth_ > 0) --depth_;
                    break;
                case ',':
                    kind = Tok::Comma;
                    break;
                case ':':
                    kind = Tok::Colon;
                    break;
                case '.':
                    kind = Tok::Dot;
                    break;
                case '+':
                    kind = Tok::Plus;
                    break;
                case '-':
                    kind = Tok::Minus;
                    break;
                case '*':
                    kind = Tok::Star;
                    break;
                case '/':
                    kind = Tok::Slash;
                    break;
                case '%':
                    kind = Tok::Percent;
                    break;
                case '=':
                    if (next == '=') {
                        kind = Tok::Equal;
                        length = 2;
                    } else {
                        kind = Tok::Assign;
                    }
                    break;
                case '!':
                    if (next == '=') {
                        kind = Tok::NotEqual;
                        length = 2;
                    }
                    break;
                case '<':
                    if (next == '=') {
                        kind = Tok::LessEqual;
                        length = 2;
                    } else if (next == '-') {
                        // Reported, yet still delivered as Assign, so the statement keeps its
                        // shape. The two characters are taken together whenever they touch: "a<-1"
                        // lands here, while "a < -1" is a comparison with a negative number.
                        Error(pos_, pos_ + 2, "\"<-\" nao atribui nesta linguagem",
                              "use \"=\" para atribuir");
                        kind = Tok::Assign;
                        length = 2;
                    } else {
                        kind = Tok::Less;
                    }
                    break;
                case '>':
                    if (next == '=') {
                        kind = Tok::GreaterEqual;
                        length = 2;
                    } else {
                        kind = Tok::Greater;
                    }
                    break;
                default:
                    break;
            }
            if (kind == Tok::EndOfFile) {
                Unknown();
            } else {
                pos_ += length;
                Push(kind, start, pos_);
            }
        }
    }
}

// Stops before the newline, which Run then handles as usual. A comment alone on its line therefore
// adds nothing when comments are dropped. When kept, the token text includes the slashes but no
// trailing blanks, nor the carriage return of a CRLF line.
void Lexer::Comment() {
    std::size_t start = pos_;
    while (Has(pos_) && At(pos_) != '\n') ++pos_;
    if (!keepComments_) return;
    std::size_t end = pos_;
    while (end > start && IsBlank(At(end - 1))) --end;
    Push(Tok::Comment, start, end);
    tokens_.back().text = text_.substr(start, end - start);
}

// Keywords are matched on the folded spelling, but the token keeps the word as written, for
// keywords as well as for names.
void Lexer::Name() {
    std::size_t start = pos_;
    while (Has(pos_) && ContinuesName(At(pos_))) ++pos_;
    std::string word = text_.substr(start, pos_ - start);
    Tok kind = Tok::Name;
    std::string folded = FoldName(word);
    for (int i = 0; i < 40; ++i) {
        if (folded == kKeywords[i]) {
            // Relies on Tok numbering the keywords from 26 in table order: "se" at 0 becomes 26
            // and "dicionario" at 39 becomes 65.
            kind = static_cast<Tok>(26 + i);
            break;
        }
    }
    Push(kind, start, pos_);
    tokens_.back().text = std::move(word);
}

// Reads the digits after "0x" or "0b"; the letter serves only the error message. Reading ends at
// the first character that is no digit of the base, so "0b102" gives the integer 2 and then a
// separate integer 2. For "0xFF" the value goes 15, then 15 * 16 + 15 = 255.
void Lexer::PrefixedNumber(int base, char letter) {
    std::size_t start = pos_;
    pos_ += 2;
    std::size_t digitsStart = pos_;
    std::int64_t value = 0;
    bool overflow = false;
    while (Has(pos_)) {
        unsigned char c = At(pos_);
        if (c == '_') {
            ++pos_;
            continue;
        }
        int digit = DigitValue(c);
        if (digit >= base) break;
        // After an overflow the remaining digits are still consumed, so the whole literal stays
        // one token with one error instead of breaking into several.
        if (!overflow && !Accumulate(value, digit, base)) overflow = true;
        ++pos_;
    }
    Push(Tok::IntegerLit, start, pos_);
    if (pos_ == digitsStart) {
        Error(start, start + 2, std::string("faltam os digitos depois de \"0") + letter + "\"");
        value = 0;
    } else if (overflow) {
        Error(start, pos_, "este numero nao cabe num inteiro de 64 bits");
    }
    tokens_.back().integer = value;
}

// Collects the literal without its underscores, then converts it as a real if it had a fraction or
// an exponent, otherwise as an integer. "1_5.2e-3" is converted from "15.2e-3", and "1_000" from
// "1000".
void Lexer::Number() {
    std::size_t start = pos_;
    unsigned char next = At(pos_ + 1);
    if (At(pos_) == '0' && (next == 'x' || next == 'X')) return PrefixedNumber(16, 'x');
    if (At(pos_) == '0' && (next == 'b' || next == 'B')) return PrefixedNumber(2, 'b');
    std::string digits;
    bool real = false;
    auto takeDigits = [&] {
        while (Has(pos_) && (IsDigit(At(pos_)) || At(pos_) == '_')) {
            if (At(pos_) != '_') digits.push_back(static_cast<char>(At(pos_)));
            ++pos_;
        }
    };
    takeDigits();
    // The dot belongs to the number only when a digit follows directly; "3.x" gives an integer, a
    // Dot and a name.
    if (At(pos_) == '.' && Has(pos_ + 1) && IsDigit(At(pos_ + 1))) {
        digits.push_back('.');
        ++pos_;
        takeDigits();
        real = true;
    }
    unsigned char e = At(pos_);
    if (Has(pos_) && (e == 'e' || e == 'E')) {
        unsigned char after = At(pos_ + 1);
        bool withSign = (after == '+' || after == '-') && Has(pos_ + 2) && IsDigit(At(pos_ + 2));
        // The exponent is taken only if it has at least one digit, after an optional sign. In
        // "2em" the e is left alone, giving the integer 2 and the name "em"; "2e3" is a real even
        // without a dot.
        if ((Has(pos_ + 1) && IsDigit(after)) || withSign) {
            digits.push_back(static_cast<char>(e));
            ++pos_;
            if (withSign) {
                digits.push_back(static_cast<char>(after));
                ++pos_;
            }
            while (Has(pos_) && IsDigit(At(pos_))) {
                digits.push_back(static_cast<char>(At(pos_)));
                ++pos_;
            }
            real = true;
        }
    }
    if (real) {
        Push(Tok::RealLit, start, pos_);
        float value = 0.0f;
        if (!ParseRealDigits(digits, value)) Error(start, pos_, "este numero nao cabe num real");
        tokens_.back().real = value;
        return;
    }
    Push(Tok::IntegerLit, start, pos_);
    std::int64_t value = 0;
    // On overflow the token keeps the leading digits that fitted, and the break limits it to one
    // error. A minus sign is a token of its own, so the limit is 2^63 - 1 whether or not one
    // stands in front.
    for (char c : digits) {
        if (!Accumulate(value, c - '0', 10)) {
            Error(start, pos_, "este numero nao cabe num inteiro de 64 bits");
            break;
        }
    }
    tokens_.back().integer = value;
}

void Lexer::TextLiteral() {
    std::size_t start = pos_;
    ++pos_;
    std::string content;
    for (;;) {
        // A text cannot run past its line. The newline is covered by the error span but not
        // consumed, so Run still sees it and the following lines are read normally. What was
        // collected so far becomes the token's text.
        if (!Has(pos_) || At(pos_) == '\n') {
            std::size_t errorEnd = Has(pos_) ? pos_ + 1 : pos_;
            Error(start, errorEnd, "faltou fechar as aspas deste texto");
            Push(Tok::TextLit, start, pos_);
            tokens_.back().text = std::move(content);
            return;
        }
        unsigned char c = At(pos_);
        if (c == '"') {
            ++pos_;
            Push(Tok::TextLit, start, pos_);
            tokens_.back().text = std::move(content);
            return;
        }
        if (c != '\\') {
            content.push_back(static_cast<char>(c));
            ++pos_;
            continue;
        }
        if (!Has(pos_ + 1)) {
            ++pos_;
            continue;  // a final backslash adds nothing; the text then ends open
        }
        unsigned char escaped = At(pos_ + 1);
        switch (escaped) {
            case 'n':
                content.push_back('\n');
                break;
            case 'r':
                content.push_back('\r');
                break;
            case 't':
                content.push_back('\t');
                break;
            case '"':
                content.push_back('"');
                break;
            case '\\':
                content.push_back('\\');
                break;
            default: {
                // The message names the whole character, so that it stays valid
                // UTF-8 for editors that show it; the content takes the bytes as
                // they come.
                std::size_t charEnd = pos_ + 2;
                // Extends the reported character over its following bytes, up to pos_ + 5, which
                // allows four bytes after the backslash, the longest UTF-8 sequence.
                while (escaped >= 0x80 && Has(charEnd) && charEnd < pos_ + 5 &&
                       !StartsCharacter(At(charEnd))) {
                    ++charEnd;
                }
                std::string character = text_.substr(pos_ + 1, charEnd - pos_ - 1);
                Error(pos_, charEnd, "\"\\" + character + "\" nao e uma fuga conhecida",
                      "as fugas sao \\n, \\t, \\r, \\\" e \\\\");
                // Only the first byte is added here, and the step of two below passes the
                // backslash and that byte. Further bytes of the same character are picked up by
                // the next rounds as ordinary content.
                content.push_back(static_cast<char>(escaped));
                break;
            }
        }
        pos_ += 2;
    }
}

// Reports the character and steps over it, so reading goes on behind it.
void Lexer::Unknown() {
    std::size_t start = pos_;
    std::int32_t accented = 0;
    AccentedLetter(text_, pos_, accented);
    std::size_t end = pos_ + 1;
    if (accented == 2) {
        end = pos_ + 2;
    } else {
        while (Has(end) && end < pos_ + 4 && !StartsCharacter(At(end))) ++end;
    }
    pos_ = end;
    std::string message = "\"";
    message.append(text_, start, end - start);
    message += "\" nao e usado nesta linguagem";
    Error(start, end, std::move(message));
    // The character is replaced by a line end, which cuts the statement there. Unlike the one for
    // a newline, it is pushed inside brackets too, and even directly after another EndOfLine.
    Push(Tok::EndOfLine, start, end);
}

}  // namespace

std::vector<Token> Tokenize(const SourceFile& file, Diagnostics& diagnostics, bool keepComments) {
    Lexer lexer(file, diagnostics, keepComments);
    return lexer.Run();
}

const char* Describe(Tok kind) {
    auto index = static_cast<std::uint8_t>(kind);
    // The bound is the 26 fixed kinds plus the 40 keywords; a kind beyond the table gets a general
    // wording instead of a read past its end.
    return index < 66 ? kDescriptions[index] : "um simbolo";
}

bool IsTypeWord(Tok kind) {
    auto index = static_cast<std::uint8_t>(kind);
    // Covers "inteiro" (26 + 28 = 54) to "dicionario" (26 + 39 = 65), so the type words must stay
    // together at the end of kKeywords.
    return index >= 54 && index <= 65;
}

// Gives empty text when the word is not in the table, so callers can tell that there is no hint.
std::string LegacyHint(std::string_view word) {
    std::string folded = FoldLower(word);
    for (const LegacyRow& row : kLegacy) {
        if (folded == row.word) return row.hint;
    }
    return {};
}

const char* HookName(HookKind kind) {
    auto index = static_cast<std::uint8_t>(kind);
    return index < HookCount ? kHookNames[index] : "um gancho";
}

}  // namespace quorin::core::script
