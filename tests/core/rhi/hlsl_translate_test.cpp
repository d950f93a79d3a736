// The GLSL-to-HLSL translator: tokens, expression rewriting, whole programs,
// and every shader text the engine holds checked by glslang's HLSL front end.

#include "core/rhi/d3d12/hlsl_translate.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace hlsl = quorin::core::rhi::hlsl;

namespace {

// Glues the token texts together with nothing between them. Spaces, comments and directives are
// tokens too, so the result equals the source exactly when the lexer neither lost, doubled nor
// changed a byte.
std::string Joined(const std::vector<hlsl::Token>& tokens) {
    std::string out;
    for (const hlsl::Token& t : tokens) out += t.text;
    return out;
}

// Translates a token range of one stage as the translator does inside bodies.
std::string Rewrite(const std::string& text, int stage, std::set<std::string>& errors) {
    // The sampler names are left unset here, so a texture call takes its quorin_texture helper
    // form even when its first argument is a plain name. The test that wants calls on texture
    // objects builds its own Translator.
    hlsl::Translator t;
    t.stage = stage;
    // The translator keeps a pointer to the caller's set, so messages of several calls add up in
    // it and the set has to outlive t.
    t.errors = &errors;
    t.tokens = hlsl::Lex(text);
    return t.Expression(0, t.tokens.size());
}

// For cases where only the text matters: the messages are thrown away. Stage 0 is the vertex stage
// and 1 the fragment stage. They differ in the cases below where a texture call names no level,
// since a vertex shader has no screen derivatives to pick one from.
std::string Rewrite(const std::string& text, int stage = 1) {
    std::set<std::string> errors;
    return Rewrite(text, stage, errors);
}

// Declares one colour output and no input, so it pairs with any vertex text without raising the
// message about an input the vertex does not write.
const char* kPlainFragment =
    "#version 330\nout vec4 finalColor;\nvoid main(){finalColor=vec4(1.0);}\n";
// Writes no varying, so a fragment tested against it must declare no input if its error text is to
// stay free of that mismatch.
const char* kPlainVertex =
    "#version 330\nin vec3 vertexPosition;\nvoid main(){gl_Position=vec4(vertexPosition,1.0);}\n";

}  // namespace

TEST(HlslLex, TokensGiveBackTheTextAndSplitAsWritten) {
    struct Case {
        const char* text;
        // The expected tokens as kind and text. In the cases 0 is a name, 1 a number, 2 an
        // operator or a stray byte, 3 white space, 4 a comment and 5 a preprocessor directive.
        std::vector<std::pair<int, std::string>> tokens;
    };
    // Operators take the longest match, so <<= is one token while =- is two. The sign in 1e-5
    // belongs to the exponent, but in 0x1e-5 the e is a hex digit and the minus splits off. A #
    // opens a directive only where nothing but blanks precedes it on its line; after a name or a
    // comment it is a plain operator. A directive token holds its continued lines and its final
    // newline, and an unclosed comment runs to the end of the text.
    const std::vector<Case> cases = {
        {"a<<=b", {{0, "a"}, {2, "<<="}, {0, "b"}}},
        {"a<=b", {{0, "a"}, {2, "<="}, {0, "b"}}},
        {"a=-b", {{0, "a"}, {2, "="}, {2, "-"}, {0, "b"}}},
        {"1e-5", {{1, "1e-5"}}},
        {"0x1e-5", {{1, "0x1e"}, {2, "-"}, {1, "5"}}},
        {"1.5e-3+2.0f*3u-.5",
         {{1, "1.5e-3"}, {2, "+"}, {1, "2.0f"}, {2, "*"}, {1, "3u"}, {2, "-"}, {1, ".5"}}},
        {"x # y", {{0, "x"}, {3, " "}, {2, "#"}, {3, " "}, {0, "y"}}},
        {"/*c*/#x", {{4, "/*c*/"}, {2, "#"}, {0, "x"}}},
        {"a\n  #define X \\\n 1\nb", {{0, "a"}, {3, "\n  "}, {5, "#define X \\\n 1\n"}, {0, "b"}}},
        {"a /* open", {{0, "a"}, {3, " "}, {4, "/* open"}}},
        {"// end\n#if A", {{4, "// end"}, {3, "\n"}, {5, "#if A"}}},
        {"\xc3\xa9\v", {{2, "\xc3"}, {2, "\xa9"}, {2, "\v"}}},
    };
    for (const Case& c : cases) {
        const std::vector<hlsl::Token> tokens = hlsl::Lex(c.text);
        // Compared before the count, because the assertion after it leaves the test on a mismatch
        // and would hide whether bytes were lost as well.
        EXPECT_EQ(Joined(tokens), c.text);
        // Has to be an assertion: the loop runs over the tokens found and uses the same index in
        // the expected list, so extra tokens would read past its end.
        ASSERT_EQ(tokens.size(), c.tokens.size()) << c.text;
        for (std::size_t i = 0; i < tokens.size(); ++i) {
            EXPECT_EQ(tokens[i].kind, c.tokens[i].first) << c.text << " token " << i;
            EXPECT_EQ(tokens[i].text, c.tokens[i].second) << c.text << " token " << i;
        }
    }
    // Arbitrary bytes always come back whole.
    std::string noise;
    // A fixed formula, so a failure repeats. The bytes start 0x00, 0xEF, 0xDE, 0xCE: 7919 is 239
    // modulo 256, and i / 3 shifts the pattern at every third step. The leading zero byte also
    // shows that the lexer goes by the string's length and does not stop at a terminator.
    for (int i = 0; i < 2000; ++i) noise += static_cast<char>((i * 7919 + i / 3) & 0xFF);
    EXPECT_EQ(Joined(hlsl::Lex(noise)), noise);
}

TEST(HlslNames, TypesAndReservedNamesMapExactly) {
    // Pins the size of the type table, so adding or removing a type there means changing this
    // number too.
    EXPECT_EQ(hlsl::Types().size(), 16u);
    EXPECT_EQ(hlsl::MapType("mat3"), "float3x3");
    // A sampler travels through the translated text as the number of its texture unit, which is
    // what lets functions take one as a parameter.
    EXPECT_EQ(hlsl::MapType("sampler2D"), "int");
    EXPECT_EQ(hlsl::MapType("float"), "float");
    EXPECT_EQ(hlsl::MapType("Vec3"), "Vec3");
    // HLSL reserves sample and texture, so they get an underscore. The match is by case: Sample
    // passes through unchanged.
    EXPECT_EQ(hlsl::MapName("sample"), "sample_");
    EXPECT_EQ(hlsl::MapName("texture"), "texture_");
    EXPECT_EQ(hlsl::MapName("Sample"), "Sample");
}

TEST(HlslExpressions, CallsAndNamesRewrite) {
    struct Case {
        const char* glsl;
        int stage;
        const char* hlsl;
    };
    // A constructor with one argument becomes a cast, because HLSL's float3(x) does not spread a
    // scalar while (float3)(x) does. mod goes to a helper since HLSL's fmod rounds toward zero:
    // GLSL's mod(-1.0, 3.0) is 2.0 where fmod gives -1.0. The argument count decides some cases:
    // atan with two becomes atan2, and equal with three is no built-in and stays. Words such as if
    // and return before a parenthesis are not taken for calls.
    const std::vector<Case> cases = {
        {"vec3(x)", 1, "((float3)(x))"},
        {"vec3(a, b, c)", 1, "float3(a, b, c)"},
        {"mat2(a,b,c,d)", 1, "float2x2(a,b,c,d)"},
        {"texture(t, uv)", 1, "quorin_texture(t, uv)"},
        {"texture(t, uv)", 0, "quorin_texture_lod(t, uv,0)"},
        {"texture(t,uv,b)", 1, "quorin_texture_bias(t,uv,b)"},
        {"textureLodOffset(t,uv,2.0,ivec2(1,0))", 1,
         "quorin_texture_lod_offset(t,uv,2.0,int2(1,0))"},
        {"mod(a, b)", 1, "quorin_mod(a, b)"},
        {"mix(a,b,t)", 1, "lerp(a,b,t)"},
        {"atan(y,x)", 1, "atan2(y,x)"},
        {"atan(v)", 1, "atan(v)"},
        {"lessThan(a,b)", 1, "((a)<(b))"},
        {"equal(a,b,c)", 1, "equal(a,b,c)"},
        {"sample (p)", 1, "sample_(p)"},
        {"float sample = p.xyz.x;", 1, "float sample_ = p.xyz.x;"},
        {"if (a) return (b);", 1, "if (a) return (b);"},
        {"max(fract(x), dFdx(inversesqrt(y)))", 1, "max(frac(x), ddx(rsqrt(y)))"},
        {"MUL(m, vec4(p, 1.0))", 0, "MUL(m, float4(p, 1.0))"},
        {"f()", 1, "f()"},
        {"vec2 v = vec2(texelFetch(t, ivec2(q), 0).x);", 1,
         "float2 v = ((float2)(quorin_texel_fetch(t, ((int2)(q)), 0).x));"},
    };
    for (const Case& c : cases) EXPECT_EQ(Rewrite(c.glsl, c.stage), c.hlsl) << c.glsl;

    std::set<std::string> errors;
    // Three parentheses stay open over the two texts, yet one message is expected: the set folds
    // repeats together, so the count of faults is not kept.
    Rewrite("f(a, g(b", 1, errors);
    Rewrite("h(", 1, errors);
    EXPECT_EQ(errors, std::set<std::string>{"parenteses sem fechar"});

    // The rewriter also leaves marks on the translator while it walks the names. This needs the
    // object itself, which Rewrite does not hand out.
    hlsl::Translator t;
    t.tokens = hlsl::Lex("gl_FrontFacing ? a : b");
    t.Expression(0, t.tokens.size());
    EXPECT_TRUE(t.usesFrontFacing);
}

TEST(HlslExpressions, ASamplerReadByNameIsACallOnItsObjects) {
    struct Read {
        const char* glsl;
        int stage;
        const char* hlsl;
    };
    // Sample needs derivatives, so the vertex stage asks for SampleLevel with level 0 instead.
    // Load takes the texel position and the level in one vector, so texelFetch(t,p,0) packs them
    // as int3(p,0). Blanks around the sampler's name are dropped, and textureSize keeps its helper
    // even for a known sampler.
    const std::vector<Read> reads = {
        {"texture(t, uv)", 1, "quorin_image_t.Sample(quorin_sampler_t, uv)"},
        {"texture(t,uv,b)", 1, "quorin_image_t.SampleBias(quorin_sampler_t,uv,b)"},
        {"texture(t, uv)", 0, "quorin_image_t.SampleLevel(quorin_sampler_t, uv,0)"},
        {"textureLod(t,uv,2.0)", 0, "quorin_image_t.SampleLevel(quorin_sampler_t,uv,2.0)"},
        {"textureLodOffset(t,uv,2.0,ivec2(1,0))", 1,
         "quorin_image_t.SampleLevel(quorin_sampler_t,uv,2.0,int2(1,0))"},
        {"textureGrad(t,uv,a,b)", 1, "quorin_image_t.SampleGrad(quorin_sampler_t,uv,a,b)"},
        {"texelFetch(t,p,0)", 1, "quorin_image_t.Load(int3(p,0))"},
        {"texture( t ,uv)", 1, "quorin_image_t.Sample(quorin_sampler_t,uv)"},
        // A name that is no sampler of the stage, or more than a name, keeps the helper.
        {"texture(u, uv)", 1, "quorin_texture(u, uv)"},
        {"texture(t + 0, uv)", 1, "quorin_texture(t + 0, uv)"},
        {"textureSize(t, 0)", 1, "quorin_texture_size(t, 0)"},
    };
    for (const Read& r : reads) {
        hlsl::Translator t;
        t.stage = r.stage;
        // Must be filled before Expression runs. Only a first argument that is exactly one of
        // these names turns into a call on quorin_image_t; u and t + 0 fall back to the helper
        // that takes a unit number.
        t.samplers = {"t"};
        t.tokens = hlsl::Lex(r.glsl);
        EXPECT_EQ(t.Expression(0, t.tokens.size()), r.hlsl) << r.glsl;
    }
}

TEST(HlslTranslate, DefaultProgramsTranslateCleanly) {
    // A null text stands for the default of that stage. The comparison at the end of this test,
    // with both default texts passed explicitly, holds that to be the same program.
    const hlsl::Program p = hlsl::Translate(nullptr, nullptr);
    EXPECT_EQ(p.errorText, "");
    ASSERT_EQ(p.attributes.size(), 3u);
    const char* names[] = {"vertexPosition", "vertexTexCoord", "vertexColor"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(p.attributes[i].name, names[i]);
        // The semantic is the name with an underscore behind it. Direct3D reads digits at the end
        // of a semantic as its index, so a name ending in a digit would otherwise be split in two.
        EXPECT_EQ(p.attributes[i].semantic, std::string(names[i]) + "_");
        EXPECT_EQ(p.attributes[i].location, -1);
        EXPECT_FALSE(p.attributes[i].integer);
    }
    EXPECT_EQ(p.samplers, std::vector<std::string>{"texture0"});
    // The sampler's number is a constant of the text. Left as a uniform it would become a value in
    // a constant buffer that someone has to fill before each draw.
    EXPECT_NE(p.pixelText.find("static const int texture0=0;"), std::string::npos);
    EXPECT_EQ(p.pixelText.find("uniform int texture0"), std::string::npos);
    EXPECT_EQ(p.vertexText.find("#version"), std::string::npos);
    // Both texts open with the matrix product, the draw constants and the
    // program's texture objects, and no helper that neither calls.
    const std::string prefix =
        "#pragma pack_matrix(row_major)\n"
        "#define MUL(a,b) mul(b,a)\n"
        "cbuffer QuorinDraw : register(b1) { float4 quorin_depth; };\n"
        "Texture2D quorin_image_texture0 : register(t0);\n"
        "SamplerState quorin_sampler_texture0 : register(s0);\n";
    // 27 is the length of the gl_Position line with its newline, so the check fails if anything,
    // such as an uncalled helper, comes between the prefix and that line. In the prefix, row_major
    // packing reads the columns GLSL keeps in memory as rows, which gives the transpose; MUL swaps
    // its operands to make up for it, so both have to change together.
    EXPECT_EQ(p.vertexText.substr(0, prefix.size() + 27), prefix + "static float4 gl_Position;\n");
    EXPECT_EQ(p.pixelText.substr(0, prefix.size()), prefix);
    // The body of each main is the entry's own: no function of the text is called.
    EXPECT_EQ(p.vertexText.find("quorin_main"), std::string::npos);
    EXPECT_EQ(p.pixelText.find("quorin_main"), std::string::npos);
    // The body reads fragColor as a global, as the GLSL did, so the entry has to copy the inputs
    // out of its parameter before the body's opening brace.
    EXPECT_NE(p.pixelText.find("    fragColor=quorin_input.fragColor;\n    {\n"
                               "    float4 texelColor = quorin_image_texture0.Sample("
                               "quorin_sampler_texture0, fragTexCoord);\n"),
              std::string::npos);
    EXPECT_NE(p.pixelText.find("}\n    return finalColor;\n}\n"), std::string::npos);
    EXPECT_EQ(hlsl::Translate(hlsl::DefaultVertexText(), hlsl::DefaultFragmentText()).pixelText,
              p.pixelText);
}

TEST(HlslTranslate, SamplersGetOneUnitPerName) {
    const std::string vs =
        "#version 330\nuniform sampler2D shared;\nvoid "
        "main(){gl_Position=texture(shared,vec2(0.0));}\n";
    const std::string fs =
        "#version 330\nout vec4 c;\nuniform sampler2D shared;\nuniform sampler2D detail, sample;\n"
        "void "
        "main(){c=texture(shared,vec2(0.0))+texture(detail,vec2(1.0))+texture(sample,vec2(1.0));}"
        "\n";
    // Units are handed out to the vertex text's samplers first, then to new names of the fragment:
    // shared gets 0 in both stages, detail 1 and sample 2. The list holds the names as renamed for
    // HLSL, so shared appears in it as shared_.
    const hlsl::Program p = hlsl::Translate(vs.c_str(), fs.c_str());
    EXPECT_EQ(p.errorText, "");
    EXPECT_EQ(p.samplers, (std::vector<std::string>{"shared_", "detail", "sample_"}));
    EXPECT_NE(p.vertexText.find("static const int shared_=0;"), std::string::npos);
    EXPECT_NE(p.pixelText.find("static const int detail=1;static const int sample_=2;"),
              std::string::npos);

    std::string many = "#version 330\nout vec4 c;\n";
    // Names s0 to s32, one more than the 32 allowed.
    for (int i = 0; i < 33; ++i) many += "uniform sampler2D s" + std::to_string(i) + ";\n";
    many += "void main(){c=vec4(0.0);}\n";
    const hlsl::Program over = hlsl::Translate(kPlainVertex, many.c_str());
    EXPECT_EQ(over.errorText, "mais de 32 amostradores num programa");
    // Going over the limit is reported but cuts nothing: the list keeps all 33 names and both
    // texts are still written out.
    EXPECT_EQ(over.samplers.size(), 33u);
    EXPECT_NE(over.pixelText.find("static const int s32=32;"), std::string::npos);
    EXPECT_NE(over.vertexText.find("QuorinVaryings main("), std::string::npos);
}

TEST(HlslTranslate, StageInterfaceFollowsTheDeclarations) {
    const std::string vs =
        "#version 330\n"
        "invariant gl_Position;\n"
        "layout(location = 3) in vec3 vertexPosition;\n"
        "layout(location = 1, index = 2) in vec2 uv;\n"
        "in vec4 vertexBoneIds;\n"
        "in ivec4 bones2;\n"
        "in vec4 vertexBoneIdsX;\n"
        "in float point;\n"
        "out vec2 fragUv;\n"
        "out ivec2 cell;\n"
        "out float unused;\n"
        "#ifdef SKIN\n"
        "out vec3 skinned;\n"
        "#else\n"
        "out vec3 rigid;\n"
        "#endif\n"
        "void "
        "main(void){fragUv=uv*point;cell=ivec2(bones2.xy);unused=1.0;gl_Position=vec4("
        "vertexPosition,1.0);}\n";
    const std::string fs =
        "#version 330\nin vec2 fragUv;\nflat in ivec2 cell;\nin vec3 missing;\nout vec4 c;\nout "
        "vec4 d;\n"
        "void main(){c=vec4(fragUv,float(cell.x),gl_FrontFacing?1.0:0.0);}\n";
    const hlsl::Program p = hlsl::Translate(vs.c_str(), fs.c_str());
    // Both messages arrive together, joined by a semicolon. They say that the fragment writes 2
    // colours where the translator knows only one, and that it reads missing, which the vertex
    // does not write.
    EXPECT_EQ(p.errorText,
              "o fragmento escreve 2 cores; o tradutor so sabe uma; "
              "o fragmento le missing, que o vertice nao escreve");
    ASSERT_EQ(p.attributes.size(), 6u);
    EXPECT_EQ(p.attributes[0].location, 3);
    EXPECT_EQ(p.attributes[1].location, 2);
    // The name decides here: vertexBoneIds is marked as integer although declared vec4, while
    // vertexBoneIdsX, with the same type, is not.
    EXPECT_TRUE(p.attributes[2].integer);
    EXPECT_FALSE(p.attributes[3].integer);
    EXPECT_FALSE(p.attributes[4].integer);
    EXPECT_EQ(p.attributes[5].semantic, "point_");
    // The buffer delivers whole numbers, so the input member is uint4. The entry converts it to
    // the float4 that the GLSL declaration promises to the body.
    EXPECT_NE(p.vertexText.find("uint4 vertexBoneIds : vertexBoneIds_;\n"), std::string::npos);
    EXPECT_NE(p.vertexText.find("    vertexBoneIds=(float4)quorin_input.vertexBoneIds;\n"),
              std::string::npos);
    // point is a reserved word in HLSL, so the member, its semantic and the uses in the body have
    // to change name together.
    EXPECT_NE(p.vertexText.find("float point_ : point_;\n"), std::string::npos);
    EXPECT_NE(p.vertexText.find("    point_=quorin_input.point_;\n"), std::string::npos);
    // Invariance: nothing in place, a precise position and a precise member.
    EXPECT_NE(p.vertexText.find("static precise float4 gl_Position;\n"), std::string::npos);
    EXPECT_NE(p.vertexText.find(
                  "struct QuorinVaryings {\nprecise float4 quorin_position : SV_Position;\n"),
              std::string::npos);
    EXPECT_EQ(p.vertexText.find("invariant"), std::string::npos);
    // The fragment's flat qualifier reaches the shared member; unread outputs keep theirs.
    EXPECT_NE(p.pixelText.find("nointerpolation int2 cell : cell_;\n"), std::string::npos);
    // The fragment does not read unused, but the member stays in the struct, and the vertex entry
    // still has to give it a value.
    EXPECT_NE(p.vertexText.find("    quorin_output.unused=unused;\n"), std::string::npos);
    // Conditional outputs come out wrapped in their lines.
    EXPECT_NE(p.vertexText.find("#ifdef SKIN\nfloat3 skinned : skinned_;\n#endif\n"),
              std::string::npos);
    EXPECT_NE(p.vertexText.find("#ifdef SKIN\n#else\nfloat3 rigid : rigid_;\n#endif\n"),
              std::string::npos);
    EXPECT_NE(p.vertexText.find("#ifdef SKIN\n#else\n    quorin_output.rigid=rigid;\n#endif\n"),
              std::string::npos);
    EXPECT_NE(p.vertexText.find("    {fragUv=uv*point_;cell=((int2)(bones2.xy));"),
              std::string::npos);
    EXPECT_EQ(p.vertexText.find("quorin_main"), std::string::npos);
    // Front facing reaches the pixel entry; the first output is returned.
    EXPECT_NE(p.pixelText.find("float4 main(QuorinVaryings quorin_input,bool quorin_front : "
                               "SV_IsFrontFace) : SV_Target {\n"),
              std::string::npos);
    EXPECT_NE(p.pixelText.find("    gl_FrontFacing=quorin_front;\n"), std::string::npos);
    EXPECT_NE(p.pixelText.find("    return c;\n}\n"), std::string::npos);

    const hlsl::Program none = hlsl::Translate(kPlainVertex, "#version 330\nvoid main(){}\n");
    // With no output declared the text still ends in a return, of the name finalColor, and the
    // error text tells the caller that the fragment writes 0 colours.
    EXPECT_EQ(none.errorText, "o fragmento escreve 0 cores; o tradutor so sabe uma");
    EXPECT_NE(none.pixelText.find("return finalColor;"), std::string::npos);
}

TEST(HlslTranslate, MainStaysAFunctionWhereItCannotBeTheEntrysBody) {
    struct Case {
        const char* what;
        const char* fragment;
    };
    // A bare return pasted into the entry would leave it without its colour, as the entry returns
    // a float4. With a main in each branch of a conditional there is no single body to paste, so
    // both definitions stay and the entry calls whichever the preprocessor keeps.
    const std::vector<Case> cases = {
        {"a return in it",
         "#version 330\nout vec4 c;\nvoid main(){c=vec4(0.0);if(c.x>1.0)return;c=vec4(1.0);}\n"},
        {"inside a conditional",
         "#version 330\nout vec4 c;\n#ifdef A\nvoid main(){c=vec4(0.0);}\n#else\n"
         "void main(){c=vec4(1.0);}\n#endif\n"},
    };
    for (const Case& c : cases) {
        const hlsl::Program p = hlsl::Translate(kPlainVertex, c.fragment);
        EXPECT_EQ(p.errorText, "") << c.what;
        EXPECT_NE(p.pixelText.find("void quorin_main(){"), std::string::npos) << c.what;
        EXPECT_NE(p.pixelText.find("    quorin_main();\n    return c;\n}\n"), std::string::npos)
            << c.what;
    }
}

TEST(HlslTranslate, HelpersAreWrittenOnlyForTheTextsThatCallThem) {
    // Tap receives its sampler as a parameter, so inside it the texture call cannot name an
    // object. That is what forces the helper that chooses by unit number; the call passes b, which
    // is unit 1.
    const std::string fs =
        "#version 330\nout vec4 c;\nuniform sampler2D a;\nuniform sampler2D b;\n"
        "uniform mat3 m;\n"
        "vec4 Tap(sampler2D s, vec2 uv) { return texture(s, uv); }\n"
        "void main(){c=Tap(b, vec2(mod(1.5, 1.0))) * inverse(m)[0].x;}\n";
    const hlsl::Program p = hlsl::Translate(kPlainVertex, fs.c_str());
    EXPECT_EQ(p.errorText, "");
    // Both objects of each unit, in unit order, in both texts.
    for (const std::string* text : {&p.vertexText, &p.pixelText}) {
        EXPECT_NE(text->find("Texture2D quorin_image_a : register(t0);\n"
                             "SamplerState quorin_sampler_a : register(s0);\n"
                             "Texture2D quorin_image_b : register(t1);\n"
                             "SamplerState quorin_sampler_b : register(s1);\n"),
                  std::string::npos);
        // Each texture has a fixed register of its own, so the text needs neither register spaces
        // nor unbounded arrays.
        EXPECT_EQ(text->find("space"), std::string::npos);
        EXPECT_EQ(text->find("[]"), std::string::npos);
    }
    // The unit helper picks a unit's objects by the unit's number.
    EXPECT_NE(p.pixelText.find("float4 quorin_texture(int unit,float2 uv){"
                               "if(unit==0)return quorin_image_a.Sample(quorin_sampler_a,uv);"
                               "if(unit==1)return quorin_image_b.Sample(quorin_sampler_b,uv);"
                               "return float4(0.0,0.0,0.0,0.0);}\n"),
              std::string::npos);
    EXPECT_NE(p.pixelText.find("float quorin_mod(float x,float y)"), std::string::npos);
    EXPECT_NE(p.pixelText.find("float3x3 quorin_inverse(float3x3 m)"), std::string::npos);
    EXPECT_EQ(p.pixelText.find("transpose"), std::string::npos);
    // The parenthesis belongs to the search text. It tells quorin_texture( from
    // quorin_texture_lod(, which would otherwise match as a longer name with the same start.
    EXPECT_EQ(p.pixelText.find("quorin_texture_lod("), std::string::npos);
    // The vertex text calls none of them.
    for (const char* helper : {"quorin_texture(", "quorin_mod(", "quorin_inverse("})
        EXPECT_EQ(p.vertexText.find(helper), std::string::npos) << helper;
}

TEST(HlslTranslate, DeclarationsAndFunctionHeads) {
    const std::string vs =
        "#version 330\n"
        "#define K 2\n"
        "in vec3 vertexPosition;\n"
        "uniform vec4 tint = vec4(1.0), dropped;\n"
        "uniform vec4 weights[4], extra;\n"
        "uniform mat4 mvp;\n"
        "const float scale = 2.0;\n"
        "vec3 offset = vec3(0.5);\n"
        "struct Light { vec3 dir; float sample; };\n"
        "vec3 f(in vec3 p, float w[2]);\n"
        "vec3 f(in vec3 p, float w[2]) { return p * w[0]; }\n"
        ";\n"
        "void main() { float w[2]; w[0]=scale; w[1]=1.0; gl_Position = MUL(mvp, "
        "vec4(f(vertexPosition, w) + offset, 1.0)) * tint; }\n";
    const hlsl::Program p = hlsl::Translate(vs.c_str(), kPlainFragment);
    EXPECT_EQ(p.errorText, "");
    EXPECT_NE(p.vertexText.find("#define K 2\n"), std::string::npos);
    EXPECT_NE(
        p.vertexText.find("uniform float4 tint;\nuniform float4 weights[4];uniform float4 extra;"),
        std::string::npos);
    EXPECT_EQ(p.vertexText.find("dropped"), std::string::npos);
    // A global without static is a shader constant in HLSL, filled from outside, so its initial
    // value would not reach the code. Both the constant and the plain global therefore gain the
    // word.
    EXPECT_NE(p.vertexText.find("static const float scale = 2.0;"), std::string::npos);
    EXPECT_NE(p.vertexText.find("static float3 offset = ((float3)(0.5));"), std::string::npos);
    // Member names go through the same renaming as variables, so an access such as l.sample has to
    // come out as sample_ too.
    EXPECT_NE(p.vertexText.find("struct Light { float3 dir; float sample_; };"), std::string::npos);
    EXPECT_NE(p.vertexText.find("float3 f(in float3 p,float w[2]);\n"), std::string::npos);
    EXPECT_NE(p.vertexText.find("float3 f(in float3 p,float w[2]) { return p * w[0]; }"),
              std::string::npos);

    struct Case {
        const char* fragment;
        const char* error;
    };
    // The messages mean, in order: array as a stage variable, empty declaration, function without
    // a body, unclosed parentheses, invalid layout location. The last four texts declare one plain
    // output, so the message about the number of colours does not join the one under test.
    const std::vector<Case> cases = {
        {"out vec4 c[2];\nvoid main(){}\n", "vetor como variavel de estagio: c"},
        {"out vec4 c;\nflat ;\nvoid main(){}\n", "declaracao vazia"},
        {"out vec4 c;\nvec3 g(vec3 a) return a;\nvoid main(){}\n", "funcao sem corpo: g"},
        {"out vec4 c;\nvoid main(){c=vec4(1.0);}\nfloat k = f(1.0;\n", "parenteses sem fechar"},
        {"layout(location=1.5) out vec4 c;\nvoid main(){}\n", "local de layout invalido: 1.5"},
    };
    for (const Case& c : cases) {
        const hlsl::Program bad = hlsl::Translate(kPlainVertex, c.fragment);
        EXPECT_EQ(bad.errorText, c.error) << c.fragment;
        // A reported error does not stop the translation: the pixel text still gets its entry
        // point.
        EXPECT_NE(bad.pixelText.find("float4 main(QuorinVaryings quorin_input"), std::string::npos);
    }
}

TEST(HlslTranslate, TranslatingTwiceGivesTheSameText) {
    // Fails if a call leaves state behind that changes the next one, or if the output order
    // depends on something that varies between calls, such as addresses.
    const hlsl::Program a = hlsl::Translate(nullptr, nullptr);
    const hlsl::Program b = hlsl::Translate(nullptr, nullptr);
    EXPECT_EQ(a.vertexText, b.vertexText);
    EXPECT_EQ(a.pixelText, b.pixelText);
}

namespace {

// Shader texts of the engine: every C++ string literal (adjacent literals
// joined) that starts with "#version 330" in the sources outside tests.
std::vector<std::string> LiteralsOf(const std::string& code) {
    std::vector<std::string> found;
    // Contents of the literal being gathered, with escapes already resolved and adjacent literals
    // appended.
    std::string current;
    bool open = false;  // a literal was read and may continue
    std::size_t i = 0;
    const std::size_t n = code.size();
    // Ends the current run of literals and keeps it only if it starts with the version line. rfind
    // with position 0 can match nowhere but at the start, so it acts as a prefix test.
    auto flush = [&] {
        if (open && current.rfind("#version 330", 0) == 0) found.push_back(current);
        current.clear();
        open = false;
    };
    while (i < n) {
        const char c = code[i];
        if (c == '/' && i + 1 < n && code[i + 1] == '/') {
            i = code.find('\n', i);
            if (i == std::string::npos) i = n;
        } else if (c == '/' && i + 1 < n && code[i + 1] == '*') {
            i = code.find("*/", i + 2);
            i = i == std::string::npos ? n : i + 2;
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++i;
        } else if (c == '\'') {
            // Character literals have to be stepped over as a unit, or the quote in '"' would open
            // a string and turn the rest of the file inside out. A backslash skips two characters,
            // so '\'' ends at the right place.
            flush();
            ++i;
            while (i < n && code[i] != '\'') i += code[i] == '\\' ? 2 : 1;
            ++i;
        } else if (c == 'R' && i + 1 < n && code[i + 1] == '"') {
            const std::size_t paren = code.find('(', i);
            // Rebuilds the closing mark from the delimiter between the quote and the parenthesis.
            // For R"glsl(abc)glsl" that is )glsl" and the text taken is abc. Nothing inside is
            // unescaped, as raw strings have no escapes.
            const std::string end = ")" + code.substr(i + 2, paren - i - 2) + "\"";
            const std::size_t stop = code.find(end, paren);
            if (stop == std::string::npos) break;
            current += code.substr(paren + 1, stop - paren - 1);
            open = true;
            i = stop + end.size();
        } else if (c == '"') {
            ++i;
            while (i < n && code[i] != '"') {
                // Only n, t and r are translated; otherwise the character after the backslash is
                // taken as it stands, which is right for an escaped quote or backslash. Taking
                // both characters at once keeps an escaped quote from ending the literal.
                if (code[i] == '\\' && i + 1 < n) {
                    const char e = code[i + 1];
                    current += e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e;
                    i += 2;
                } else {
                    current += code[i++];
                }
            }
            ++i;
            open = true;
        } else {
            // Any other character, such as a comma or semicolon, ends the run, so two shader texts
            // in one argument list stay apart.
            flush();
            ++i;
        }
    }
    // A literal that reaches the end of the code has no following character to end its run.
    flush();
    return found;
}

struct Peer {
    bool ok;
    std::string output;
};

// glslang's HLSL front end compiling one stage of translated text.
Peer CheckWithGlslang(const std::string& text, const char* stage, const std::string& name) {
    // The name is the only thing that tells one file from another, so callers must pass a
    // different one for each text.
    const std::filesystem::path file =
        std::filesystem::path(::testing::TempDir()) / ("quorin_hlsl_" + name + ".hlsl");
    // The stream is a temporary: it is flushed and closed at the end of this statement, before the
    // validator opens the file.
    std::ofstream(file, std::ios::binary) << text;
    // -D selects HLSL input, -V compiles to SPIR-V under Vulkan rules and -e names the entry
    // point. The binary is discarded. Sending stderr to stdout matters because popen reads stdout
    // alone.
    const std::string command = "glslangValidator -D -V -S " + std::string(stage) +
                                " -e main -o /dev/null '" + file.string() + "' 2>&1";
    // Starts as failed, so a validator that cannot be launched counts as a rejection with empty
    // output.
    Peer peer{false, {}};
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return peer;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) peer.output += buffer;
    // Called once the output is read to its end, so the child is not cut off while writing. The
    // result is zero only when the validator ran and exited with 0.
    peer.ok = ::pclose(pipe) == 0;
    std::filesystem::remove(file);
    return peer;
}

// Uses expectations, not assertions, so a rejected vertex text does not hide what happens to the
// pixel text. Failures print the validator's log followed by the whole text it refers to.
void ExpectPeerAccepts(const hlsl::Program& p, const std::string& name) {
    const Peer vertex = CheckWithGlslang(p.vertexText, "vert", name + "_vs");
    EXPECT_TRUE(vertex.ok) << name << " vertex:\n" << vertex.output << "\n" << p.vertexText;
    const Peer pixel = CheckWithGlslang(p.pixelText, "frag", name + "_ps");
    EXPECT_TRUE(pixel.ok) << name << " pixel:\n" << pixel.output << "\n" << p.pixelText;
}

bool GlslangPresent() { return std::system("glslangValidator -v >/dev/null 2>&1") == 0; }

}  // namespace

TEST(HlslPeer, EveryEngineShaderCompilesAsHlsl) {
#ifdef _WIN32
    GTEST_SKIP() << "checked with glslang on Linux";
#endif
    // A missing validator fails the test instead of skipping it, so the check cannot drop out
    // unnoticed.
    ASSERT_TRUE(GlslangPresent()) << "glslangValidator (glslang-tools) is needed";
    // The source root is found by going four directories up from the test data, so moving that
    // directory means changing the number of steps.
    const std::filesystem::path root = std::filesystem::path(QUORIN_TEST_DATA_DIR)
                                           .parent_path()
                                           .parent_path()
                                           .parent_path()
                                           .parent_path();
    std::vector<std::pair<std::string, std::vector<std::string>>> files;
    for (auto it = std::filesystem::recursive_directory_iterator(root);
         it != std::filesystem::recursive_directory_iterator(); ++it) {
        const std::string leaf = it->path().filename().string();
        if (it->is_directory() &&
            (leaf == "tests" || leaf.rfind("build", 0) == 0 || leaf[0] == '.')) {
            // Has to be called before the iterator advances, or the directory is entered anyway.
            // The tests directories must stay out because their literals include shaders that are
            // broken on purpose.
            it.disable_recursion_pending();
            continue;
        }
        const std::string ext = it->path().extension().string();
        if (!it->is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
        std::ifstream in(it->path(), std::ios::binary);
        std::stringstream code;
        code << in.rdbuf();
        std::vector<std::string> texts = LiteralsOf(code.str());
        if (!texts.empty())
            files.emplace_back(std::filesystem::relative(it->path(), root).string(),
                               std::move(texts));
    }
    // Without files the loops below would check nothing, for example if the root were wrong.
    ASSERT_FALSE(files.empty());
    int translated = 0;
    for (const auto& [path, texts] : files) {
        // Texts come in vertex-then-fragment pairs; a lone stage is paired with the
        // default program's other stage.
        std::size_t i = 0;
        while (i < texts.size()) {
            // The stage is judged by the text alone: whatever mentions gl_Position is taken as a
            // vertex shader.
            const bool vertex = texts[i].find("gl_Position") != std::string::npos;
            const char* vs = vertex ? texts[i].c_str() : nullptr;
            const char* fs = nullptr;
            // For texts V, F, F the first two are translated together and the last alone. For V,
            // V, F the first goes alone and the other two form a pair.
            if (vertex && i + 1 < texts.size() &&
                texts[i + 1].find("gl_Position") == std::string::npos) {
                fs = texts[i + 1].c_str();
                i += 2;
            } else {
                if (!vertex) fs = texts[i].c_str();
                i += 1;
            }
            // A vertex text on its own gets the plain fragment, not the default one, which reads
            // fragColor and fragTexCoord and would raise an error if this vertex does not write
            // them.
            if (vertex && fs == nullptr) fs = kPlainFragment;
            const hlsl::Program p = hlsl::Translate(vs, fs);
            const std::string name = "engine" + std::to_string(translated++);
            // A lone fragment runs against the default vertex text, which need not write the
            // inputs it reads, so its error text is not required to be empty. Its output still
            // goes to the validator.
            if (vs != nullptr) {
                EXPECT_EQ(p.errorText, "") << path;
            }
            ExpectPeerAccepts(p, name);
        }
    }
    // The default program (one text for both backends) and the occlusion query
    // boxes at least.
    EXPECT_GE(translated, 2);
}

TEST(HlslPeer, TranslatedFeaturesCompileAsHlsl) {
#ifdef _WIN32
    GTEST_SKIP() << "checked with glslang on Linux";
#endif
    ASSERT_TRUE(GlslangPresent()) << "glslangValidator (glslang-tools) is needed";
    // Gathers features that lean on each other: lift is called before its definition by way of a
    // prototype, line is a reserved word in HLSL that must change name in both stages, and sway
    // exists only under a condition.
    const std::string vs =
        "#version 330\n"
        "invariant gl_Position;\n"
        "layout(location=0) in vec3 vertexPosition;\n"
        "in vec2 vertexTexCoord;\n"
        "in vec4 vertexBoneIds;\n"
        "uniform mat4 mvp;\n"
        "uniform mat3 normalMatrix;\n"
        "uniform sampler2D heightMap;\n"
        "out vec2 uv;\n"
        "out float line;\n"
        "flat out ivec2 cell;\n"
        "#ifdef WIND\n"
        "out float sway;\n"
        "#endif\n"
        "float lift(vec2 p);\n"
        "void main() {\n"
        "    uv = vertexTexCoord;\n"
        "    line = mod(vertexPosition.x, 4.0) + float(textureSize(heightMap, 0).x);\n"
        "    cell = ivec2(vertexBoneIds.xy);\n"
        "    vec3 n = MUL(inverse(normalMatrix), vec3(0.0, 1.0, 0.0));\n"
        "    gl_Position = MUL(mvp, vec4(vertexPosition + n * lift(uv), 1.0));\n"
        "}\n"
        "float lift(vec2 p) { return texture(heightMap, p).r + textureLod(heightMap, p, 1.0).g; "
        "}\n";
    // Mixes sampling with a bias, a fetch and explicit gradients with the renamed built-ins, and
    // uses a struct member called sample. heightMap is shared with the vertex text.
    const std::string fs =
        "#version 330\n"
        "struct Light { vec3 dir; float sample; };\n"
        "const float kSoft = 0.25;\n"
        "in vec2 uv;\n"
        "in float line;\n"
        "flat in ivec2 cell;\n"
        "out vec4 finalColor;\n"
        "uniform sampler2D albedo;\n"
        "uniform sampler2D heightMap;\n"
        "uniform vec4 tint;\n"
        "void main() {\n"
        "    Light l; l.dir = normalize(vec3(1.0)); l.sample = kSoft;\n"
        "    vec4 base = texture(albedo, uv, 0.5) + texelFetch(heightMap, cell, 0);\n"
        "    vec4 grad = textureGrad(albedo, uv, dFdx(uv), dFdy(uv));\n"
        "    bvec2 less = lessThan(uv, vec2(0.5));\n"
        "    float shade = mix(fract(line), inversesqrt(2.0), l.sample) * atan(uv.y, uv.x);\n"
        "    if (any(less) && gl_FrontFacing) shade += gl_FragCoord.z;\n"
        "    finalColor = (base + grad) * tint * shade;\n"
        "}\n";
    const hlsl::Program p = hlsl::Translate(vs.c_str(), fs.c_str());
    EXPECT_EQ(p.errorText, "");
    // heightMap comes first although the fragment declares albedo before it, because the vertex
    // text has already given it unit 0.
    EXPECT_EQ(p.samplers, (std::vector<std::string>{"heightMap", "albedo"}));
    ExpectPeerAccepts(p, "features");
}
