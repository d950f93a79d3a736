/*
 * Pairs the GLSL texts of the scene, shadow, depth, water, sky, rain and other passes into one
 * list of named programs. The scene, shadow and depth vertex texts each serve a plain and a
 * skinned entry; SkinnedSource derives the second from the first, so an edit to one body reaches
 * both. The function just assembles strings and hands the list to the caller.
 */
#include "core/render/engine_shaders.h"

#include "core/render/leaf_programs.h"
#include "core/render/surface_preview.h"

namespace quorin::core {

std::vector<ShaderProgramSource> EngineShaderPrograms() {
    // These six texts are held in locals because more than one entry takes each of them; the
    // others are built in place.
    const std::string sceneVertex = SceneVertexSource();
    const std::string sceneFragment = SceneFragmentSource();
    const std::string shadowVertex = ShadowVertexSource();
    const std::string shadowFragment = ShadowFragmentSource();
    const std::string depthVertex = DepthVertexSource();
    const std::string white = WhiteFragmentSource();
    std::vector<ShaderProgramSource> list;
    list.reserve(17);
    list.push_back({"padrao", "", ""});
    list.push_back({"resolucao", "", FinalFragmentSource()});
    list.push_back({"cena", sceneVertex, sceneFragment});
    list.push_back({"cena com esqueleto", SkinnedSource(sceneVertex), sceneFragment});
    list.push_back({"chao", sceneVertex, TerrainFragmentSource()});
    list.push_back({"profundidade", shadowVertex, shadowFragment});
    list.push_back({"profundidade com esqueleto", SkinnedSource(shadowVertex), shadowFragment});
    // Opaque casters need no alpha test, so this pair reads no texture, unlike the shadow pair
    // above.
    list.push_back({"profundidade opaca", depthVertex, white});
    list.push_back({"profundidade opaca com esqueleto", SkinnedSource(depthVertex), white});
    list.push_back({"agua", WaterVertexSource(), WaterFragmentSource()});
    list.push_back({"ceu", "", SkyFragmentSource()});
    list.push_back({"brilho", "", BloomFragmentSource()});
    list.push_back({"chuva", RainVertexSource(), RainFragmentSource()});
    list.push_back({"folhas", LeafVertexSource(), LeafFragmentSource()});
    list.push_back({"caixas de oclusao", OcclusionBoxVertexSource(), white});
    list.push_back({"previa de material", SurfacePreview::VertexSource(), PreviewFragmentSource()});
    list.push_back({"cachoeira", WaterfallVertexSource(), WaterfallFragmentSource()});
    return list;
}

}  // namespace quorin::core
