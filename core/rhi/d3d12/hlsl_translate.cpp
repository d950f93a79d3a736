/*
 * Turns a GLSL vertex and fragment text into the HLSL of one program. Translate runs one
 * Translator per stage: Run lexes the text and walks its global scope, handing declarations to
 * Declaration and bodies to Expression, which recurses through Call for nested calls. The
 * translated text is returned, while inputs, outputs, samplers and flags gather in the Translator.
 * Both runs must end before Translate numbers the samplers and writes the structs and entry
 * functions, since those need the lists of both stages. Errors gather in one shared set and do not
 * stop the translation.
 */
#include "core/rhi/d3d12/hlsl_translate.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <map>
#include <unordered_set>

#include "core/rhi/default_program.h"

namespace quorin::core::rhi::hlsl {

namespace {

// Texts for shader model 5.0 and 5.1 alike, in the HLSL that the weakest
// compiler the backend meets (vkd3d's, behind Wine's d3dcompiler_47) also
// takes: no register spaces, no unbounded or indexed resource arrays, no
// helper the text does not call. Each sampler of the program is one texture
// and one sampler object at register t<unit> and s<unit>, which the draws fill
// from one descriptor table each.
// Uniform matrices are read as rows from the 16 floats the backend uploads
// in OpenGL's order; the text says so itself, since vkd3d's compiler ignores
// the compile flag that says it.
constexpr const char* kMatrixProduct =
    "#pragma pack_matrix(row_major)\n"
    "#define MUL(a,b) mul(b,a)\n";
// GLSL's mod rounds the quotient down, where HLSL's fmod cuts it towards zero: mod(-1,3) is
// -1-3*floor(-1/3) = 2, and fmod gives -1. The overloads cover a scalar and a vector divisor.
constexpr const char* kModulo =
    "float quorin_mod(float x,float y){return x-y*floor(x/y);}\n"
    "float2 quorin_mod(float2 x,float y){return x-y*floor(x/y);}\n"
    "float3 quorin_mod(float3 x,float y){return x-y*floor(x/y);}\n"
    "float4 quorin_mod(float4 x,float y){return x-y*floor(x/y);}\n"
    "float2 quorin_mod(float2 x,float2 y){return x-y*floor(x/y);}\n"
    "float3 quorin_mod(float3 x,float3 y){return x-y*floor(x/y);}\n"
    "float4 quorin_mod(float4 x,float4 y){return x-y*floor(x/y);}\n";
// HLSL has no inverse of its own. The 3x3 form takes the cross products of the rows as the columns
// of the result and divides by the determinant, dot(m[0],r0). It holds whether the rows are read
// as GLSL rows or columns, because the inverse of a transpose is the transpose of the inverse.
constexpr const char* kInverse =
    "float2x2 quorin_inverse(float2x2 m){return "
    "float2x2(m[1][1],-m[0][1],-m[1][0],m[0][0])/(m[0][0]*m[1][1]-m[0][1]*m[1][0]);}\n"
    "float3x3 quorin_inverse(float3x3 m){float3 "
    "r0=cross(m[1],m[2]),r1=cross(m[2],m[0]),r2=cross(m[0],m[1]);return "
    "float3x3(r0.x,r1.x,r2.x,r0.y,r1.y,r2.y,r0.z,r1.z,r2.z)/dot(m[0],r0);}\n";
// quorin_depth.x picks the depth convention, and both entry functions must agree on it: the vertex
// one writes z by it and the pixel one undoes it for gl_FragCoord. The y and z components matter
// only when x is 2.
constexpr const char* kDrawConstants =
    "cbuffer QuorinDraw : register(b1) { float4 quorin_depth; };\n";

// Helpers that take a unit number instead of a sampler: a GLSL function
// with a sampler2D parameter gets its unit as an int. Each is written only
// when the text calls it; the unit is a constant once the compiler has
// inlined the caller, so the chain of units folds to one read.
struct UnitHelper {
    const char* name;       // called as name + "("
    const char* head;       // the function up to its "{"
    const char* read;       // one unit's read, "@" standing for the unit's objects
    const char* otherwise;  // after the last unit
};
// The reads return at once when their unit matches, except the size helper's: it fills w and h and
// falls through to the final return, so an unknown unit gives 0,0. Load and GetDimensions take no
// sampler object, hence no "@S" there.
constexpr UnitHelper kUnitHelpers[] = {
    {"quorin_texture", "float4 quorin_texture(int unit,float2 uv){", "return @I.Sample(@S,uv);",
     "return float4(0.0,0.0,0.0,0.0);}"},
    {"quorin_texture_bias", "float4 quorin_texture_bias(int unit,float2 uv,float bias){",
     "return @I.SampleBias(@S,uv,bias);", "return float4(0.0,0.0,0.0,0.0);}"},
    {"quorin_texture_lod", "float4 quorin_texture_lod(int unit,float2 uv,float lod){",
     "return @I.SampleLevel(@S,uv,lod);", "return float4(0.0,0.0,0.0,0.0);}"},
    {"quorin_texture_lod_offset",
     "float4 quorin_texture_lod_offset(int unit,float2 uv,float lod,int2 offset){",
     "return @I.SampleLevel(@S,uv,lod,offset);", "return float4(0.0,0.0,0.0,0.0);}"},
    {"quorin_texture_grad", "float4 quorin_texture_grad(int unit,float2 uv,float2 gx,float2 gy){",
     "return @I.SampleGrad(@S,uv,gx,gy);", "return float4(0.0,0.0,0.0,0.0);}"},
    {"quorin_texel_fetch", "float4 quorin_texel_fetch(int unit,int2 p,int lod){",
     "return @I.Load(int3(p,lod));", "return float4(0.0,0.0,0.0,0.0);}"},
    {"quorin_texture_size", "int2 quorin_texture_size(int unit,int lod){uint w=0,h=0,levels=0;",
     "@I.GetDimensions(uint(lod),w,h,levels);", "return int2(int(w),int(h));}"},
};

// Runs after the translated main, when gl_Position is final. Negating y puts OpenGL's bottom row
// first in the target. OpenGL's z runs from -w to w: the last branch maps that to 0..w, the one
// for 1 to w..0 (reversed). For 2, z is the constant quorin_depth.y, so the stored depth is y/w
// and falls with distance.
constexpr const char* kVertexMain =
    "    QuorinVaryings quorin_output;\n"
    "    quorin_output.quorin_position=gl_Position;\n"
    "    quorin_output.quorin_position.y=-quorin_output.quorin_position.y;\n"
    "    if(quorin_depth.x==2.0) quorin_output.quorin_position.z=quorin_depth.y;\n"
    "    else if(quorin_depth.x==1.0) "
    "quorin_output.quorin_position.z=(quorin_output.quorin_position.w-quorin_output.quorin_"
    "position.z)*0.5;\n"
    "    else "
    "quorin_output.quorin_position.z=(quorin_output.quorin_position.z+quorin_output.quorin_"
    "position.w)*0.5;\n";

constexpr const char* kPixelMain =
    ") : SV_Target {\n"
    "    gl_FragCoord=float4(quorin_input.quorin_position.xyz,1.0/"
    "quorin_input.quorin_position.w);\n"
    "    if(quorin_depth.x==2.0) "
    "gl_FragCoord.z=quorin_depth.z/(quorin_depth.z-quorin_depth.y)*(1.0-gl_FragCoord.z);\n"
    "    else if(quorin_depth.x==1.0) gl_FragCoord.z=1.0-gl_FragCoord.z;\n";

// Longer operators stand before their own beginnings, because Lex takes the first match: "<<="
// would otherwise split into "<<" and "=". Keeping "==" whole also matters to Run, which looks for
// a lone "=" to tell a variable from a function.
constexpr const char* kPairs[] = {"<<=", ">>=", "++", "--", "+=", "-=", "*=", "/=", "%=", "&=",
                                  "|=",  "^=",  "==", "!=", "<=", ">=", "&&", "||", "<<", ">>"};

// The word lists that steer the translation. `types` keeps the listed order for callers of Types,
// and `typeMap` holds the same pairs for lookup by name.
struct Tables {
    std::vector<TypeEntry> types;
    std::map<std::string, std::string, std::less<>> typeMap;
    std::unordered_set<std::string> reserved;
    std::unordered_set<std::string> keywords;
    std::map<std::string, std::string, std::less<>> builtins;
    std::map<std::string, std::string, std::less<>> compares;
    std::unordered_set<std::string> qualifiers;
};

// Built on the first call and constant afterwards, so both stages share it and references into it
// stay valid for the rest of the run. The language makes the first call safe to race.
const Tables& Lookup() {
    static const Tables tables = [] {
        Tables t;
        // sampler2D becomes int because a sampler travels through the translated functions as its
        // unit number. Types spelled alike in both languages, such as float, are left out and pass
        // through MapType unchanged.
        t.types = {
            {"vec2", "float2"}, {"vec3", "float3"}, {"vec4", "float4"},   {"ivec2", "int2"},
            {"ivec3", "int3"},  {"ivec4", "int4"},  {"mat2", "float2x2"}, {"mat4", "float4x4"},
            {"uvec2", "uint2"}, {"uvec3", "uint3"}, {"uvec4", "uint4"},   {"bvec2", "bool2"},
            {"bvec3", "bool3"}, {"bvec4", "bool4"}, {"mat3", "float3x3"}, {"sampler2D", "int"}};
        for (const TypeEntry& e : t.types) t.typeMap.emplace(e.glsl, e.hlsl);
        // Words that HLSL keeps for itself but a GLSL text may use as names; MapName gives them a
        // trailing underscore.
        t.reserved = {"sample",          "line",          "point",      "triangle",
                      "lineadj",         "triangleadj",   "linear",     "centroid",
                      "nointerpolation", "noperspective", "snorm",      "unorm",
                      "vector",          "matrix",        "half",       "double",
                      "dword",           "string",        "pass",       "technique",
                      "compile",         "register",      "packoffset", "shared",
                      "groupshared",     "extern",        "precise",    "export",
                      "inline",          "cbuffer",       "tbuffer",    "sampler",
                      "Texture2D",       "SamplerState",  "row_major",  "column_major",
                      "static",          "typedef",       "volatile",   "interface",
                      "class",           "namespace",     "texture"};
        // Words that a "(" may follow without being a call. Expression copies them and translates
        // the parenthesis after them as ordinary text.
        t.keywords = {"if", "for", "while", "switch", "return", "else", "do"};
        // Functions that keep their arguments and change only their name. Those whose form depends
        // on the stage or on the number of arguments, such as texture and atan, are decided in
        // Call before this table is asked.
        t.builtins = {{"mix", "lerp"},
                      {"fract", "frac"},
                      {"dFdx", "ddx"},
                      {"dFdy", "ddy"},
                      {"inversesqrt", "rsqrt"},
                      {"mod", "quorin_mod"},
                      {"inverse", "quorin_inverse"},
                      {"textureLod", "quorin_texture_lod"},
                      {"textureGrad", "quorin_texture_grad"},
                      {"textureLodOffset", "quorin_texture_lod_offset"},
                      {"texelFetch", "quorin_texel_fetch"},
                      {"textureSize", "quorin_texture_size"}};
        // GLSL compares vectors by function and HLSL by operator: lessThan(a,b) becomes ((a)<(b)),
        // which also gives a vector of bools.
        t.compares = {{"lessThan", "<"},          {"lessThanEqual", "<="}, {"greaterThan", ">"},
                      {"greaterThanEqual", ">="}, {"equal", "=="},         {"notEqual", "!="}};
        // Words that open a global declaration. Run uses them to send the text up to the next
        // outer ";" to Declaration without looking for a function first.
        t.qualifiers = {"in",     "out",           "uniform",   "layout", "flat",
                        "smooth", "noperspective", "invariant", "const",  "centroid"};
        return t;
    }();
    return tables;
}

// Plain ASCII tests that do not depend on the locale. A byte outside ASCII passes none of the
// three, so Lex makes it a symbol of its own.
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// With `from` at or past the end the result is empty, so a call with one argument simply has no
// rest.
std::string JoinArguments(const std::vector<std::string>& args, std::size_t from) {
    std::string out;
    for (std::size_t i = from; i < args.size(); ++i) {
        if (i > from) out += ',';
        out += args[i];
    }
    return out;
}

// The search resumes behind the inserted text, so a `to` that contains `from` is not replaced
// again. `from` must not be empty: an empty one is found everywhere and the loop would not end.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    std::size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
}

// Call writes these names and Prefix declares them, so both must pass the sampler's name as
// MapName left it. The plain name stays free for the int that holds the unit.
std::string ImageOf(const std::string& sampler) { return "quorin_image_" + sampler; }
std::string SamplerOf(const std::string& sampler) { return "quorin_sampler_" + sampler; }

// One unit's read of a helper: "@I" and "@S" become the unit's objects.
std::string UnitRead(const char* pattern, const std::string& sampler) {
    std::string out = pattern;
    ReplaceAll(out, "@I", ImageOf(sampler));
    ReplaceAll(out, "@S", SamplerOf(sampler));
    return out;
}

// What a stage's text needs ahead of its body: the matrix product, the
// helpers the body calls, the draw constants and the program's texture and
// sampler objects.
std::string Prefix(const std::string& body, const std::vector<std::string>& samplers) {
    // The "(" is part of the search, so quorin_texture is not taken as called when the text holds
    // only quorin_texture_lod(.
    const auto calls = [&](const char* name) {
        return body.find(std::string(name) + "(") != std::string::npos;
    };
    // Each part is written ahead of what uses it: the macro and plain functions, then the texture
    // objects, then the helpers that name those objects. MUL swaps its operands because the
    // matrices are read as rows, so GLSL's M*v becomes mul(v,M).
    std::string out = kMatrixProduct;
    if (calls("quorin_mod")) out += kModulo;
    if (calls("quorin_inverse")) out += kInverse;
    out += kDrawConstants;
    // The position in `samplers` is the unit and both register numbers. Each stage gets the
    // program's full list, even samplers it does not read, so a unit means the same texture in
    // both.
    for (std::size_t u = 0; u < samplers.size(); ++u) {
        const std::string unit = std::to_string(u);
        out += "Texture2D " + ImageOf(samplers[u]) + " : register(t" + unit + ");\n";
        out += "SamplerState " + SamplerOf(samplers[u]) + " : register(s" + unit + ");\n";
    }
    for (const UnitHelper& helper : kUnitHelpers) {
        if (!calls(helper.name)) continue;
        out += helper.head;
        // For samplers a and b this chains if(unit==0) with a read of a and if(unit==1) with a
        // read of b, and the helper's last text answers for any other unit.
        for (std::size_t u = 0; u < samplers.size(); ++u)
            out += "if(unit==" + std::to_string(u) + ")" + UnitRead(helper.read, samplers[u]);
        out += std::string(helper.otherwise) + "\n";
    }
    return out;
}

}  // namespace

const char* DefaultVertexText() { return kDefaultVertexText; }
const char* DefaultFragmentText() { return kDefaultFragmentText; }

// Cuts the text into tokens without losing a character: joined again they give the input. Kinds
// are 0 for names, 1 for numbers, 2 for symbols, 3 for blanks, 4 for comments and 5 for
// preprocessor lines. Each round takes at least one character, so malformed text still comes to an
// end.
std::vector<Token> Lex(std::string_view text) {
    std::vector<Token> tokens;
    const std::size_t n = text.size();
    bool lineStart = true;
    std::size_t i = 0;
    while (i < n) {
        const char c = text[i];
        std::size_t end = i + 1;
        std::int32_t kind = 2;
        // A "#" opens a directive only when nothing but blanks stands before it on its line. The
        // token takes in lines continued by a backslash and its own line feed, so `lineStart` may
        // stay true after it.
        if (c == '#' && lineStart) {
            kind = 5;
            end = i;
            while (end < n) {
                if (text[end] == '\\' && end + 1 < n && text[end + 1] == '\n') {
                    end += 2;
                    continue;
                }
                if (text[end++] == '\n') break;
            }
        } else if (IsBlank(c)) {
            kind = 3;
            end = i;
            bool feed = false;
            while (end < n && IsBlank(text[end])) feed |= text[end++] == '\n';
            if (feed) lineStart = true;
        } else if (c == '/' && i + 1 < n && text[i + 1] == '/') {
            // The line feed is left to the next token of blanks, which is what sets `lineStart`
            // again.
            kind = 4;
            end = text.find('\n', i);
            if (end == std::string_view::npos) end = n;
        } else if (c == '/' && i + 1 < n && text[i + 1] == '*') {
            kind = 4;
            end = text.find("*/", i + 2);
            // A comment that is not closed runs to the end of the text.
            end = end == std::string_view::npos ? n : end + 2;
        } else if (IsLetter(c) || c == '_') {
            kind = 0;
            while (end < n && (IsLetter(text[end]) || IsDigit(text[end]) || text[end] == '_'))
                ++end;
        } else if (IsDigit(c) || (c == '.' && i + 1 < n && IsDigit(text[i + 1]))) {
            kind = 1;
            // In a hexadecimal number "e" is a digit and not an exponent: 1e+2 is one token, but
            // 0x1e+2 must stay three.
            const bool hex = c == '0' && i + 1 < n && (text[i + 1] == 'x' || text[i + 1] == 'X');
            while (end < n) {
                const char d = text[end];
                if (IsLetter(d) || IsDigit(d) || d == '.') {
                    ++end;
                } else if ((d == '+' || d == '-') && !hex &&
                           (text[end - 1] == 'e' || text[end - 1] == 'E')) {
                    ++end;
                } else {
                    break;
                }
            }
        } else {
            for (const char* op : kPairs) {
                const std::size_t len = std::strlen(op);
                if (text.substr(i, len) == op) {
                    end = i + len;
                    break;
                }
            }
        }
        // Blanks and directives leave the mark alone; any other token means that a later "#" on
        // this line is no directive.
        if (kind != 3 && kind != 5) lineStart = false;
        tokens.push_back({kind, std::string(text.substr(i, end - i))});
        i = end;
    }
    return tokens;
}

const std::vector<TypeEntry>& Types() { return Lookup().types; }

// An unknown word comes back as it is, so callers may pass any token, even punctuation.
std::string MapType(const std::string& name) {
    const auto& map = Lookup().typeMap;
    const auto it = map.find(name);
    return it == map.end() ? name : it->second;
}

// Turns `line` into `line_`. Declarations and uses must both go through here, or the two spellings
// part.
std::string MapName(const std::string& name) {
    return Lookup().reserved.count(name) != 0 ? name + "_" : name;
}

// Writes one #endif for each opening line in text made by Conditions. "#if" also matches #ifdef
// and #ifndef but not #else or #elif, so "#ifdef A" followed by "#else" needs and gets a single
// one.
std::string Close(const std::string& conditions) {
    std::string out;
    for (std::size_t at = conditions.find("#if"); at != std::string::npos;
         at = conditions.find("#if", at + 3))
        out += "#endif\n";
    return out;
}

std::string Member(const StageVariable& variable) {
    std::string out;
    if (!variable.interpolation.empty()) out += variable.interpolation + " ";
    // HLSL reads digits at the end of a semantic as its index. The added underscore keeps a name
    // such as uv2 whole, as uv2_ with index 0.
    out += MapType(variable.type) + " " + MapName(variable.name) + " : " + variable.name + "_;\n";
    return out;
}

// The set drops repeated messages, and without a set the message is discarded.
void Translator::AddError(std::string message) {
    if (errors != nullptr) errors->insert(std::move(message));
}

// An index past the last token answers false, so callers may probe ahead without a check. Only
// one-character tokens count, which keeps "==" from passing as "=".
bool Translator::IsSymbol(std::size_t index, char c) const {
    return index < tokens.size() && tokens[index].kind == 2 && tokens[index].text.size() == 1 &&
           tokens[index].text[0] == c;
}

// Returns `end` when only blanks and comments are left. `end` must not exceed the number of
// tokens, since it is the sole bound; directives count as significant.
std::size_t Translator::NextSignificant(std::size_t from, std::size_t end) const {
    while (from < end && (tokens[from].kind == 3 || tokens[from].kind == 4)) ++from;
    return from;
}

// Gives the directives open at this point, outermost first, as lines that can be repeated around
// another piece of text. A directive that ended the text lacks its line feed and gets one, or the
// next line would join it.
std::string Translator::Conditions() const {
    std::string out;
    for (const auto& entry : conditionStack) {
        for (const std::string& line : entry) {
            out += line;
            if (line.empty() || line.back() != '\n') out += '\n';
        }
    }
    return out;
}

// `open` is the index of the opening bracket; the result is the index of its partner, or the token
// count plus an error when there is none. Ranges are half open and split at outer commas:
// f(a,g(b,c)) gives two, because the inner comma lies at depth 2.
std::size_t Translator::Arguments(std::size_t open,
                                  std::vector<std::pair<std::size_t, std::size_t>>& ranges) {
    int depth = 0;
    std::size_t start = open + 1;
    for (std::size_t k = open; k < tokens.size(); ++k) {
        const Token& t = tokens[k];
        if (t.kind != 2 || t.text.size() != 1) continue;
        const char c = t.text[0];
        if (c == '(' || c == '[' || c == '{') {
            ++depth;
        } else if (c == ')' || c == ']' || c == '}') {
            if (depth == 1) {
                // An empty last range is not recorded, so f() has no arguments instead of one
                // blank one.
                if (NextSignificant(start, k) < k) ranges.emplace_back(start, k);
                return k;
            }
            --depth;
        } else if (c == ',' && depth == 1) {
            ranges.emplace_back(start, k);
            start = k + 1;
        }
    }
    AddError("parenteses sem fechar");
    return tokens.size();
}

// Names a sampler only when the range is a single identifier that this stage has declared as a
// uniform sampler. Anything else gives an empty text, which Call takes as a sign to use a helper.
// The comparison uses the mapped name because `samplers` stores mapped names.
std::string Translator::SamplerIn(std::pair<std::size_t, std::size_t> range) const {
    const std::size_t at = NextSignificant(range.first, range.second);
    if (at >= range.second || tokens[at].kind != 0 ||
        NextSignificant(at + 1, range.second) < range.second) {
        return {};
    }
    const std::string mapped = MapName(tokens[at].text);
    return std::find(samplers.begin(), samplers.end(), mapped) != samplers.end() ? mapped
                                                                                 : std::string();
}

// Translates one call whose "(" is at `open` and sets `next` to the token after its ")". Arguments
// are translated first, through Expression, so nested calls are finished text by the time the
// outer form is chosen. The checks run from special to general, and a user's function is the last
// case.
std::string Translator::Call(const std::string& name, std::size_t open, std::size_t& next) {
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    const std::size_t close = Arguments(open, ranges);
    next = close < tokens.size() ? close + 1 : tokens.size();
    std::vector<std::string> args;
    args.reserve(ranges.size());
    for (const auto& [first, end] : ranges) args.push_back(Expression(first, end));
    const std::string all = JoinArguments(args, 0);
    const Tables& t = Lookup();

    if (const auto type = t.typeMap.find(name); type != t.typeMap.end()) {
        // HLSL constructors want every component, but a cast spreads a scalar: vec3(0.5) becomes
        // ((float3)(0.5)). The outer parentheses let a swizzle after it apply to the cast value
        // and not just to the operand.
        if (args.size() == 1) return "((" + type->second + ")(" + args[0] + "))";
        return type->second + "(" + all + ")";
    }
    // A sampler of the stage read by name becomes a call on its objects;
    // anything else (a sampler2D parameter holds its unit) goes through the
    // helper that picks the unit.
    const std::string sampler = ranges.empty() ? std::string() : SamplerIn(ranges[0]);
    // Writes a method call on the sampler's texture object. Load reads texels by integer position
    // and takes no sampler object; the other methods get it as first argument.
    const auto read = [&](const char* method, const std::string& tail) {
        std::string out = ImageOf(sampler) + "." + method + "(";
        if (std::string_view(method) != "Load") out += SamplerOf(sampler) + ",";
        return out + tail + ")";
    };
    const std::string rest = JoinArguments(args, 1);
    if (name == "texture") {
        if (!sampler.empty()) {
            // A vertex shader has no screen derivatives to choose a mip level from, so the level
            // is given as 0. The helper path below does the same for a sampler held in a
            // parameter.
            if (stage == 0) return read("SampleLevel", rest + ",0");
            return read(args.size() == 3 ? "SampleBias" : "Sample", rest);
        }
        if (stage == 0) return "quorin_texture_lod(" + all + ",0)";
        if (args.size() == 3) return "quorin_texture_bias(" + all + ")";
        return "quorin_texture(" + all + ")";
    }
    // textureSize is not handled here even for a known sampler: GetDimensions answers through
    // output parameters and cannot stand inside an expression, so the table below sends it to its
    // helper.
    if (!sampler.empty()) {
        if (name == "textureLod" || name == "textureLodOffset") return read("SampleLevel", rest);
        if (name == "textureGrad") return read("SampleGrad", rest);
        if (name == "texelFetch" && args.size() == 3)
            return read("Load", "int3(" + args[1] + "," + args[2] + ")");
    }
    // With one argument atan keeps its name in HLSL and falls through to the last line; with two
    // it is a different function there.
    if (name == "atan" && args.size() == 2) return "atan2(" + args[0] + "," + args[1] + ")";
    if (const auto builtin = t.builtins.find(name); builtin != t.builtins.end())
        return builtin->second + "(" + all + ")";
    if (const auto compare = t.compares.find(name); compare != t.compares.end() && args.size() == 2)
        return "((" + args[0] + ")" + compare->second + "(" + args[1] + "))";
    return MapName(name) + "(" + all + ")";
}

// Translates the tokens from `first` up to but not including `end`. Names are mapped and calls
// handed to Call; symbols, numbers, blanks, comments and directives are copied as they stand, so
// the layout of a body mostly survives.
std::string Translator::Expression(std::size_t first, std::size_t end) {
    std::string out;
    end = std::min(end, tokens.size());
    const Tables& t = Lookup();
    std::size_t i = first;
    while (i < end) {
        const Token& token = tokens[i];
        if (token.kind != 0) {
            out += token.text;
            ++i;
            continue;
        }
        const std::size_t open = NextSignificant(i + 1, end);
        // NextSignificant may return `end`, where a "(" belonging to the caller's text can stand;
        // the second test keeps the call inside the range.
        if (IsSymbol(open, '(') && open < end && t.keywords.count(token.text) == 0) {
            std::size_t next = open + 1;
            out += Call(token.text, open, next);
            i = next;
            continue;
        }
        // Noted so that Translate adds the front-face parameter to the pixel entry only for texts
        // that read it.
        if (token.text == "gl_FrontFacing") usesFrontFacing = true;
        out += MapName(MapType(token.text));
        ++i;
    }
    return out;
}

// Takes one global declaration without its ";" and returns its HLSL, ";" included. Stage inputs
// and outputs, samplers and the invariant mark are recorded on the way, for Translate to use after
// the run.
std::string Translator::Declaration(std::size_t first, std::size_t end) {
    std::vector<std::size_t> sig;
    for (std::size_t k = first; k < end && k < tokens.size(); ++k)
        if (tokens[k].kind != 3 && tokens[k].kind != 4) sig.push_back(k);
    if (sig.empty()) {
        AddError("declaracao vazia");
        return {};
    }
    std::string storage;
    std::string interpolation;
    std::int32_t location = -1;
    bool invariantMark = false;
    std::size_t j = 0;
    // Qualifiers are read in any order until the first word that is none, which is the type.
    // Precision words, smooth and centroid are passed over without a trace.
    while (j < sig.size()) {
        const std::string& word = tokens[sig[j]].text;
        if (tokens[sig[j]].kind != 0) break;
        if (word == "in" || word == "out" || word == "const" || word == "uniform") {
            storage = word;
        } else if (word == "flat") {
            interpolation = "nointerpolation";
        } else if (word == "noperspective") {
            interpolation = "noperspective";
        } else if (word == "smooth" || word == "centroid" || word == "lowp" || word == "mediump" ||
                   word == "highp") {
        } else if (word == "invariant") {
            invariantMark = true;
        } else if (word == "layout") {
            // Keeps the last number before the ")": layout(location = 3) gives 3. The number must
            // be a plain decimal to its last character, so 2u is reported and leaves the location
            // at -1, the same value as without a layout.
            const Token* number = nullptr;
            while (j + 1 < sig.size() && !IsSymbol(sig[j + 1], ')')) {
                ++j;
                if (tokens[sig[j]].kind == 1) number = &tokens[sig[j]];
            }
            if (j + 1 < sig.size()) ++j;  // the ")"
            if (number != nullptr) {
                std::int32_t value = 0;
                const char* b = number->text.data();
                const char* e = b + number->text.size();
                const auto [ptr, ec] = std::from_chars(b, e, value);
                if (ec == std::errc() && ptr == e) {
                    location = value;
                } else {
                    location = -1;
                    AddError("local de layout invalido: " + number->text);
                }
            }
        } else {
            break;
        }
        ++j;
    }
    // A bare `invariant gl_Position;` only redeclares a name, so it yields no text and sets the
    // flag that makes Translate write `precise`. With in or out beside it, the declaration goes on
    // as usual.
    if (invariantMark && storage.empty()) {
        invariant = true;
        return {};
    }
    // A global without `static` is a constant set from outside in HLSL, and its initial value
    // would not count in the shader. The same reason puts `static` before the other plain globals
    // below.
    if (storage == "const")
        return "static const " + Expression(j < sig.size() ? sig[j] : end, end) + ";";
    if (j >= sig.size()) {
        AddError("declaracao vazia");
        return {};
    }
    const std::string type = tokens[sig[j]].text;
    if (storage != "uniform" && storage != "in" && storage != "out")
        return "static " + Expression(sig[j], end) + ";";

    std::string out;
    std::size_t k = j + 1;
    // One round per name: `uniform vec2 a, b;` becomes two declarations. Text after a name that is
    // neither an array size nor a comma, such as an initial value, ends the list and is not
    // written.
    while (k < sig.size()) {
        const std::string name = tokens[sig[k]].text;
        ++k;
        std::string suffix;
        if (k < sig.size() && IsSymbol(sig[k], '[')) {
            std::size_t close = sig[k];
            while (close < end && !IsSymbol(close, ']')) ++close;
            // If the "]" is missing, the suffix stops at the last token of the declaration.
            const std::size_t last = std::min(close, end - 1);
            for (std::size_t m = sig[k]; m <= last; ++m) suffix += tokens[m].text;
            while (k < sig.size() && sig[k] <= last) ++k;
        }
        if (storage == "uniform") {
            if (type == "sampler2D") samplers.push_back(MapName(name));
            // For a sampler this gives exactly "uniform int name;", the text that Translate later
            // searches for to put the unit in its place. Changing the spacing here means changing
            // it there.
            out += "uniform " + MapType(type) + " " + MapName(name) + suffix + ";";
        } else {
            if (!suffix.empty()) AddError("vetor como variavel de estagio: " + name);
            // The conditions are copied now, while the surrounding #if lines are still open,
            // because the structs and copies made later must stand under the same ones.
            StageVariable variable{name, type, interpolation, location, Conditions()};
            (storage == "in" ? inputs : outputs).push_back(std::move(variable));
            // Stage variables become static globals so that any function can go on using them by
            // name; the entry function moves values between them and its structs.
            out += "static " + MapType(type) + " " + MapName(name) + suffix + ";";
        }
        if (k < sig.size() && IsSymbol(sig[k], ',')) {
            ++k;
            continue;
        }
        break;
    }
    return out;
}

// Walks the global scope once and returns its HLSL. It needs a fresh Translator, since the
// recorded lists and flags are added to and not reset. A main that can be inlined is left out of
// the result and kept in mainBody.
std::string Translator::Run(std::string_view text) {
    tokens = Lex(text);
    const Tables& t = Lookup();
    const std::size_t n = tokens.size();
    std::string out;
    std::size_t i = 0;
    while (i < n) {
        const Token& token = tokens[i];
        if (token.kind == 5) {
            // HLSL has no #version line, so it is dropped; other directives are copied and
            // followed on the stack.
            if (token.text.find("version") == std::string::npos) {
                out += token.text;
                std::size_t a = 0;
                while (a < token.text.size() &&
                       (token.text[a] == ' ' || token.text[a] == '\t' || token.text[a] == '#'))
                    ++a;
                std::size_t b = a;
                while (b < token.text.size() && !IsBlank(token.text[b])) ++b;
                const std::string word = token.text.substr(a, b - a);
                if (word == "if" || word == "ifdef" || word == "ifndef") {
                    // An entry holds the opening line and the #elif and #else lines met so far.
                    // Repeating all of them selects the same branch again, which the opening line
                    // alone would not.
                    conditionStack.push_back({token.text});
                } else if (!conditionStack.empty() && (word == "elif" || word == "else")) {
                    conditionStack.back().push_back(token.text);
                } else if (!conditionStack.empty() && word == "endif") {
                    conditionStack.pop_back();
                }
            }
            ++i;
            continue;
        }
        if (token.kind == 3 || token.kind == 4) {
            out += token.text;
            ++i;
            continue;
        }
        if (IsSymbol(i, ';')) {
            ++i;
            continue;
        }
        if (token.kind == 0 && t.qualifiers.count(token.text) != 0) {
            // The ";" that ends the declaration is the first one outside brackets, so those
            // between braces do not cut it short.
            int depth = 0;
            std::size_t end = i;
            for (; end < n; ++end) {
                if (tokens[end].kind != 2 || tokens[end].text.size() != 1) continue;
                const char c = tokens[end].text[0];
                if (c == '(' || c == '{') ++depth;
                if (c == ')' || c == '}') --depth;
                if (c == ';' && depth == 0) break;
            }
            out += Declaration(i, end);
            i = end + 1;
            continue;
        }
        // A struct is copied through Expression up to its "}" and the token after it, normally the
        // ";", so only names and types inside it change.
        if (token.kind == 0 && token.text == "struct") {
            int depth = 0;
            std::size_t end = i;
            bool opened = false;
            for (; end < n; ++end) {
                if (IsSymbol(end, '{')) {
                    ++depth;
                    opened = true;
                } else if (IsSymbol(end, '}') && --depth == 0 && opened) {
                    break;
                }
            }
            std::size_t last = end < n ? NextSignificant(end + 1, n) : n;
            if (last < n) ++last;
            out += Expression(i, last);
            i = std::max(last, i + 1);
            continue;
        }
        // Whichever of ";", "=" and "(" comes first decides: `float f(vec2 p)` meets "(" and is a
        // function, while `vec3 c = vec3(1.0);` meets "=" first and is a variable.
        std::size_t stop = i;
        while (stop < n && !IsSymbol(stop, ';') && !IsSymbol(stop, '=') && !IsSymbol(stop, '('))
            ++stop;
        if (stop >= n || !IsSymbol(stop, '(')) {
            std::size_t end = i;
            while (end < n && !IsSymbol(end, ';')) ++end;
            out += Declaration(i, end);
            i = end + 1;
            continue;
        }
        // A function head or prototype.
        std::size_t nameAt = stop;
        // The nearest word before the "(" is the function's name, and what stands before that is
        // its return type.
        for (std::size_t k = stop; k > i; --k) {
            if (tokens[k - 1].kind == 0) {
                nameAt = k - 1;
                break;
            }
        }
        if (nameAt == stop) {
            // No name before the "(": nothing to translate as a function here.
            out += token.text;
            ++i;
            continue;
        }
        std::string head;
        for (std::size_t k = i; k < nameAt; ++k)
            head += (tokens[k].kind == 3 || tokens[k].kind == 4) ? tokens[k].text
                                                                 : MapType(tokens[k].text);
        // HLSL's entry function takes the name main and is written by Translate, so the text's own
        // main has to give it up.
        const std::string name = tokens[nameAt].text == "main" ? std::string("quorin_main")
                                                               : MapName(tokens[nameAt].text);
        head += name;
        std::vector<std::pair<std::size_t, std::size_t>> ranges;
        const std::size_t close = Arguments(stop, ranges);
        head += '(';
        bool firstParameter = true;
        for (const auto& [first, end] : ranges) {
            // Parameters are rebuilt from their words, without blanks and comments. Spaces are
            // left out around brackets, so float, a, [, 4, ] comes out as float a[4].
            std::vector<std::string> words;
            for (std::size_t k = first; k < end; ++k)
                if (tokens[k].kind != 3 && tokens[k].kind != 4) words.push_back(tokens[k].text);
            if (words.size() == 1 && words[0] == "void") continue;
            if (!firstParameter) head += ',';
            firstParameter = false;
            for (std::size_t w = 0; w < words.size(); ++w) {
                if (w > 0 && words[w] != "[" && words[w] != "]" && words[w - 1] != "[") head += ' ';
                head += MapName(MapType(words[w]));
            }
        }
        head += ')';
        const std::size_t after = close < n ? NextSignificant(close + 1, n) : n;
        if (IsSymbol(after, ';')) {
            out += head + ";";
            i = after + 1;
        } else if (IsSymbol(after, '{')) {
            int depth = 0;
            std::size_t brace = after;
            // Finds the "}" of the body; if it is missing, the body runs to the end of the text.
            for (; brace < n; ++brace) {
                if (IsSymbol(brace, '{')) ++depth;
                if (IsSymbol(brace, '}') && --depth == 0) break;
            }
            const std::size_t end = std::min(brace + 1, n);
            // A `return` in a spliced body would leave the entry function before the outputs are
            // copied, so such a main stays a function of its own. So does one inside an #if, whose
            // condition would be lost on splicing.
            bool returns = false;
            for (std::size_t k = after; k < end; ++k)
                returns = returns || (tokens[k].kind == 0 && tokens[k].text == "return");
            // The entry function takes the body of `main` itself: a compiler
            // that calls no functions of the text (vkd3d's) still compiles a
            // program whose only function is `main`, and the others inline it
            // all the same.
            if (tokens[nameAt].text == "main" && !returns && !mainInlined &&
                conditionStack.empty()) {
                mainBody = Expression(after, end);
                mainInlined = true;
            } else {
                out += head + Expression(close + 1, end);
            }
            i = end;
        } else {
            AddError("funcao sem corpo: " + name);
            out += head;
            // At least one token is passed, so the walk goes on after an error.
            i = std::max(after, i + 1);
        }
    }
    return out;
}

// Builds the texts of both stages and the attribute and sampler lists. A null text stands for the
// default one. Errors do not prevent the result: the texts are filled in all the same, and a
// caller must look at errorText, which is empty when nothing was found.
Program Translate(const char* vertexText, const char* fragmentText) {
    Program program;
    std::set<std::string> errors;
    Translator vertex;
    Translator fragment;
    vertex.stage = 0;
    fragment.stage = 1;
    vertex.errors = &errors;
    fragment.errors = &errors;
    std::string vertexBody = vertex.Run(vertexText != nullptr ? vertexText : kDefaultVertexText);
    std::string fragmentBody =
        fragment.Run(fragmentText != nullptr ? fragmentText : kDefaultFragmentText);

    // Vertex samplers come first, then those the fragment text adds. A name declared in both
    // stages is listed once and so shares one unit and one texture.
    for (const auto* list : {&vertex.samplers, &fragment.samplers})
        for (const std::string& name : *list)
            if (std::find(program.samplers.begin(), program.samplers.end(), name) ==
                program.samplers.end())
                program.samplers.push_back(name);
    if (program.samplers.size() > 32) errors.insert("mais de 32 amostradores num programa");
    for (std::size_t u = 0; u < program.samplers.size(); ++u) {
        const std::string& name = program.samplers[u];
        // The place in the list becomes the sampler's value: for the first name, texture0 say,
        // "uniform int texture0;" turns into "static const int texture0=0;". Being replaced in
        // place, it stays under its own #if lines, and as a constant it lets the helpers' chains
        // fold.
        const std::string from = "uniform int " + name + ";";
        const std::string to = "static const int " + name + "=" + std::to_string(u) + ";";
        ReplaceAll(vertexBody, from, to);
        ReplaceAll(fragmentBody, from, to);
    }

    // Both stages get this same struct, with the vertex outputs in their order, so the members
    // line up between them.
    std::string varyings = "struct QuorinVaryings {\n";
    if (vertex.invariant) varyings += "precise ";
    varyings += "float4 quorin_position : SV_Position;\n";
    for (const StageVariable& output : vertex.outputs) {
        // Interpolation is a property of the shared member in HLSL, so a qualifier on the
        // fragment's input wins over the vertex output's.
        StageVariable copy = output;
        for (const StageVariable& input : fragment.inputs)
            if (input.name == output.name && !input.interpolation.empty())
                copy.interpolation = input.interpolation;
        varyings += copy.conditions + Member(copy) + Close(copy.conditions);
    }
    varyings += "};\n";

    // The pixel entry copies each input from the shared struct, and this one would have no member
    // there to read.
    for (const StageVariable& input : fragment.inputs) {
        const bool written =
            std::any_of(vertex.outputs.begin(), vertex.outputs.end(),
                        [&](const StageVariable& output) { return output.name == input.name; });
        if (!written) errors.insert("o fragmento le " + input.name + ", que o vertice nao escreve");
    }

    std::string inputStruct = "struct QuorinVertexInput {\n";
    std::string inputCopies;
    for (const StageVariable& input : vertex.inputs) {
        // This attribute is read as integers and cast back to float4, so the body still sees the
        // vec4 it declared. The flag goes out with the attribute to tell the caller that the
        // shader expects integer data.
        const bool integer = input.name == "vertexBoneIds" && input.type == "vec4";
        const std::string mapped = MapName(input.name);
        const std::string close = Close(input.conditions);
        inputStruct += input.conditions + (integer ? std::string("uint4") : MapType(input.type)) +
                       " " + mapped + " : " + input.name + "_;\n" + close;
        inputCopies += input.conditions + "    " + mapped + "=" + (integer ? "(float4)" : "") +
                       "quorin_input." + mapped + ";\n" + close;
        // The semantic here must match the one written into the struct above, as it is what ties a
        // vertex buffer element to this input. The type stays in its GLSL spelling.
        program.attributes.push_back(
            {input.name, input.name + "_", input.type, input.location, input.conditions, integer});
    }
    inputStruct += "};\n";

    std::string outputCopies;
    for (const StageVariable& output : vertex.outputs) {
        const std::string mapped = MapName(output.name);
        outputCopies += output.conditions + "    quorin_output." + mapped + "=" + mapped + ";\n" +
                        Close(output.conditions);
    }

    // A spliced body keeps its own braces, so its local names cannot clash with those of the entry
    // function.
    const auto callMain = [](const Translator& t) {
        return t.mainInlined ? "    " + t.mainBody + "\n" : std::string("    quorin_main();\n");
    };
    const std::string vertexMain = callMain(vertex);
    // Prefix is given the body and the main together, as an inlined main is no longer part of the
    // body and its helpers would be missed. gl_Position precedes the functions that may write it.
    // In the entry function the inputs are copied first, then main runs, then position and outputs
    // are stored.
    program.vertexText = Prefix(vertexBody + vertexMain, program.samplers) +
                         (vertex.invariant ? "static precise float4 gl_Position;\n"
                                           : "static float4 gl_Position;\n") +
                         vertexBody + "\n" + inputStruct + varyings +
                         "QuorinVaryings main(QuorinVertexInput quorin_input) {\n" + inputCopies +
                         vertexMain + kVertexMain + outputCopies + "    return quorin_output;\n}\n";

    // The pixel entry returns a single SV_Target, so any other number of outputs is an error; the
    // text is still finished, with the first output or the name finalColor.
    if (fragment.outputs.size() != 1)
        errors.insert("o fragmento escreve " + std::to_string(fragment.outputs.size()) +
                      " cores; o tradutor so sabe uma");
    const std::string outputName =
        fragment.outputs.empty() ? std::string("finalColor") : MapName(fragment.outputs[0].name);
    std::string fragmentCopies;
    for (const StageVariable& input : fragment.inputs) {
        const std::string mapped = MapName(input.name);
        fragmentCopies += input.conditions + "    " + mapped + "=quorin_input." + mapped + ";\n" +
                          Close(input.conditions);
    }
    const std::string pixelMain = callMain(fragment);
    // gl_FragCoord, the front-face flag and the inputs are set before main's code reads them, and
    // the colour is returned after it. gl_FrontFacing is declared in any case, but its parameter
    // appears only when the text reads it.
    program.pixelText = Prefix(fragmentBody + pixelMain, program.samplers) +
                        "static float4 gl_FragCoord;\nstatic bool gl_FrontFacing;\n" +
                        fragmentBody + "\n" + varyings + "float4 main(QuorinVaryings quorin_input" +
                        (fragment.usesFrontFacing ? ",bool quorin_front : SV_IsFrontFace" : "") +
                        kPixelMain +
                        (fragment.usesFrontFacing ? "    gl_FrontFacing=quorin_front;\n" : "") +
                        fragmentCopies + pixelMain + "    return " + outputName + ";\n}\n";

    // The set yields the messages sorted and without repeats, so the joined text does not depend
    // on the order in which they were found.
    for (const std::string& message : errors) {
        if (!program.errorText.empty()) program.errorText += "; ";
        program.errorText += message;
    }
    return program;
}

}  // namespace quorin::core::rhi::hlsl
