#pragma once
// GLSL 330 to HLSL for shader model 5.1 and 5.0, for the Direct3D 12 backend. The engine writes
// each program once in GLSL; this rewrites the two stage texts token by token into a vertex and a
// pixel HLSL text with a generated entry `main` each. It is a rewrite, not a compiler: problems are
// collected as short Portuguese messages in the program's error text and the HLSL compiler reports
// the rest. Nothing here keeps state between calls, so any thread may translate.

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorin::core::rhi::hlsl {

// One vertex input of a translated program.
struct Attribute {
    std::string name;        // GLSL name as written, e.g. "vertexPosition"
    std::string semantic;    // name followed by "_"
    std::string type;        // GLSL type as written ("vec3", "mat4", ...)
    std::int32_t location;   // from the layout qualifier, or -1
    std::string conditions;  // preprocessor lines enclosing the declaration
    bool integer;            // "vertexBoneIds" of type vec4, read as uint4
};

struct Program {
    std::string vertexText;
    std::string pixelText;
    std::vector<Attribute> attributes;  // vertex inputs in declaration order
    std::vector<std::string> samplers;  // index = texture unit
    std::string errorText;              // empty on success; sorted messages joined with "; "
};

// Null texts stand for the OpenGL backend's default vertex and fragment programs.
Program Translate(const char* vertexText, const char* fragmentText);

// The two default program texts (the OpenGL backend compiles the same ones).
const char* DefaultVertexText();
const char* DefaultFragmentText();

struct Token {
    std::int32_t
        kind;  // 0 identifier, 1 number, 2 symbol, 3 whitespace, 4 comment, 5 preprocessor line
    std::string text;  // exact source characters
};

// Splits a text into tokens whose texts concatenate back to the text.
std::vector<Token> Lex(std::string_view text);

struct TypeEntry {
    const char* glsl;
    const char* hlsl;
};
// The 16 GLSL type names with another HLSL name.
const std::vector<TypeEntry>& Types();
// HLSL name of a GLSL type, or the name unchanged.
std::string MapType(const std::string& name);
// Name plus "_" for identifiers that HLSL reserves, else the name.
std::string MapName(const std::string& name);

// One stage input or output.
struct StageVariable {
    std::string name;
    std::string type;
    std::string interpolation;  // "nointerpolation", "noperspective" or empty
    std::int32_t location = -1;
    std::string conditions;
};

// Translation state of one stage.
class Translator {
public:
    std::vector<StageVariable> inputs;
    std::vector<StageVariable> outputs;
    bool invariant = false;
    bool usesFrontFacing = false;
    std::vector<std::string> samplers;
    std::int32_t stage = 0;  // 0 vertex, 1 fragment
    std::set<std::string>* errors = nullptr;
    std::vector<Token> tokens;
    std::vector<std::vector<std::string>> conditionStack;

    // Tokenises and translates one stage text; returns the translated body.
    std::string Run(std::string_view text);
    // One declaration from `first` up to, not including, `end` (no ";").
    std::string Declaration(std::size_t first, std::size_t end);
    // HLSL text of the tokens from `first` up to, not including, `end`.
    std::string Expression(std::size_t first, std::size_t end);
    // Splits the list opened at `open` into argument ranges; returns the closing index.
    std::size_t Arguments(std::size_t open,
                          std::vector<std::pair<std::size_t, std::size_t>>& ranges);
    // HLSL text of a whole call; `next` gets the token after its ")".
    std::string Call(const std::string& name, std::size_t open, std::size_t& next);

    // The body of `main` when it is written into the entry function in place
    // of a call (no return in it, one definition, outside conditionals).
    std::string mainBody;
    bool mainInlined = false;

private:
    void AddError(std::string message);
    // The mapped name of this stage's sampler when the range is that one
    // name alone, else empty.
    std::string SamplerIn(std::pair<std::size_t, std::size_t> range) const;
    std::string Conditions() const;
    std::size_t NextSignificant(std::size_t from, std::size_t end) const;
    bool IsSymbol(std::size_t index, char c) const;
};

// "#endif\n" once per "#if" in the conditions text.
std::string Close(const std::string& conditions);
// One member line of the varyings structure.
std::string Member(const StageVariable& variable);

}  // namespace quorin::core::rhi::hlsl
