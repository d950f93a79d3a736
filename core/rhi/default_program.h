#pragma once
// The GLSL texts of the default program: the OpenGL backend compiles them as
// each context's default program, and the Direct3D 12 backend translates the
// very same texts, so both draw untextured and textured vertices alike.

namespace quorin::core::rhi {

inline constexpr const char* kDefaultVertexText =
    "#version 330\nin vec3 vertexPosition;\nin vec2 vertexTexCoord;\nin vec4 vertexColor;\nout "
    "vec2 "
    "fragTexCoord;\nout vec4 fragColor;\nuniform mat4 mvp;\nvoid main()\n{\n    fragTexCoord = "
    "vertexTexCoord;\n    fragColor = vertexColor;\n    gl_Position = MUL(mvp,vec4(vertexPosition, "
    "1.0));\n}\n";
inline constexpr const char* kDefaultFragmentText =
    "#version 330\nin vec2 fragTexCoord;\nin vec4 fragColor;\nout vec4 finalColor;\nuniform "
    "sampler2D "
    "texture0;\nuniform vec4 colDiffuse;\nvoid main()\n{\n    vec4 texelColor = texture(texture0, "
    "fragTexCoord);\n    finalColor = texelColor*colDiffuse*fragColor;\n}\n";

// The default program's fragment stage less its tint and vertex colour: each
// texel as it is. The 2D batch draws through it the runs whose colours are
// all white, where the default program would only multiply by one.
inline constexpr const char* kCopyFragmentText =
    "#version 330\nin vec2 fragTexCoord;\nin vec4 fragColor;\nout vec4 finalColor;\nuniform "
    "sampler2D texture0;\nvoid main()\n{\n    finalColor = texture(texture0, fragTexCoord);\n}\n";

}  // namespace quorin::core::rhi
