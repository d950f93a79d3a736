/*
 * Holds the vertex and fragment texts of one shader pair and passes each through Versioned when
 * asked. The out names of the first must match the in names of the second.
 */
#include "core/render/leaf_programs.h"

#include "core/render/shader_blocks.h"

namespace quorin::core {

namespace {

// The normal goes in with w = 0, so a translation in the matrix cannot shift it.
const char* kLeafVertex = R"GLSL(in vec3 vertexPosition;
in vec2 vertexTexCoord;
in vec3 vertexNormal;
in vec4 vertexColor;
uniform mat4 mvp;
uniform mat4 matNormal;
out vec2 fragTexCoord;
out vec4 fragColor;
out vec3 fragNormal;

void main() {
    fragTexCoord = vertexTexCoord;
    fragColor = vertexColor;
    fragNormal = normalize(MUL(matNormal, vec4(vertexNormal, 0.0)).xyz);
    gl_Position = MUL(mvp, vec4(vertexPosition, 1.0));
}
)GLSL";

const char* kLeafFragment = R"GLSL(in vec2 fragTexCoord;
in vec4 fragColor;
in vec3 fragNormal;
uniform sampler2D texture0;
uniform vec4 colDiffuse;
out vec4 finalColor;

void main() {
    vec4 texel = texture(texture0, fragTexCoord) * colDiffuse * fragColor;
    if (texel.a < 0.4) discard;
    float light = 0.62 + 0.38 * max(dot(normalize(fragNormal), normalize(vec3(-0.65, 1.0, 0.4))), 0.0);
    finalColor = vec4(texel.rgb * light, texel.a);
}
)GLSL";

}  // namespace

std::string LeafVertexSource() { return Versioned(kLeafVertex); }

std::string LeafFragmentSource() { return Versioned(kLeafFragment); }

}  // namespace quorin::core
