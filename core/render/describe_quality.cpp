/*
 * Turns a quality profile into a list of rows for display, each with a key, the current value as
 * text, what the setting affects and what it costs. Values come from the profile's graphics
 * options, its streaming budget and its vegetation share; numbers pass through Number and get
 * their unit here. The descriptions are fixed Portuguese text without accents. Nothing is kept
 * between calls and the profile is only read.
 */
#include "core/render/describe_quality.h"

#include "core/render/settings_text.h"

namespace quorin::core {

namespace {

// Takes a double so that integer and fractional settings share one format, the one settings_text
// uses.
std::string Number(double value) {
    std::string out;
    settings_text::AppendGeneral(out, value);
    return out;
}

}  // namespace

std::vector<QualitySetting> DescribeQuality(const QualityProfile& profile) {
    const GraphicsOptions& o = profile.options;
    const StreamingBudget& s = profile.streaming;
    // Only 1 and 2 name a method; any other value reads as off.
    const std::string antialiasing = o.antialiasing == 2   ? "MSAA 4x"
                                     : o.antialiasing == 1 ? "FXAA"
                                                           : "desligado";
    // A size of 0 means no shadow and is shown as a word. The cascade and distance rows are listed
    // all the same.
    const std::string shadow = o.shadowSize == 0 ? "desligada" : Number(o.shadowSize);
    // The divisor is shown as a fraction of the screen, so 2 reads 1/2. 0 means off and must be
    // caught first, or the row would say 1/0.
    const std::string reflection =
        o.reflectionDivisor == 0 ? "desligado" : "1/" + Number(o.reflectionDivisor);
    // The profile holds a fraction: 0.5 is shown as 50%.
    const float vegetationPercent = profile.vegetation * 100.0f;

    // The rows keep this order and are all present whatever the profile holds. Numbers inside the
    // descriptions are fixed text that doesn't follow the profile: the 2,8x compares 25 cells with
    // 9, so it needs editing by hand if the window sizes it names change.
    return {
        {"antialiasing", antialiasing, "serrilhado nas bordas",
         "MSAA custa memoria e banda; FXAA quase nada"},
        {"view_distance", Number(o.viewDistance) + " m", "ate onde o relevo e os objetos aparecem",
         "quadro e memoria de geometria crescem com a area"},
        {"plant_distance", Number(o.plantDistance) + " m", "ate onde as plantas aparecem",
         "o maior custo de desenho num campo cheio"},
        {"lod_pixels", Number(o.lodPixels), "quando um objeto troca para a versao simples",
         "mais alto troca antes: menos triangulos, mais pipoco"},
        {"shadow_size", shadow, "nitidez da sombra do sol: o lado de cada cascata",
         "cada cascata e um desenho da cena vista do sol"},
        {"shadow_cascades", Number(o.shadowCascades), "quantos aneis de sombra, do perto ao longe",
         "mais cascatas, mais desenhos no passe da sombra (as duas de longe se alternam)"},
        {"shadow_distance", Number(o.shadowDistance) + " m", "ate onde o sol projeta sombra",
         "mais longe, cada cascata cobre mais chao com os mesmos texels"},
        {"reflection_divisor", reflection, "reflexo na agua",
         "desenha a cena de novo em fracao da tela"},
        {"geometry_memory", Number(o.geometryMemory) + " MiB", "geometria residente na GPU",
         "menos memoria, mais paginas lidas de novo"},
        {"window_cells", Number(s.windowCells) + " x " + Number(s.windowCells),
         "alcance do mundo carregado (relevo, objetos, colisao)",
         "5 x 5 compoe 2,8x mais amostras que 3 x 3; a fisica nunca tem menos que 3 x 3"},
        {"prefetch", Number(s.prefetch), "celulas lidas antes de o foco chegar",
         "leitura de disco antecipada"},
        {"resident", Number(s.residentCells) + " celulas / " + Number(s.residentMemory) + " MiB",
         "celulas guardadas perto da janela", "memoria; menos, mais leituras ao voltar"},
        {"upload_per_frame", Number(s.uploadPerFrame) + " MiB",
         "geometria que sobe para a GPU por quadro", "picos de quadro ao chegar numa celula"},
        {"publish_per_frame", Number(s.publishPerFrame) + " ms",
         "tempo do quadro para publicar o que ficou pronto",
         "latencia de streaming contra pico de quadro"},
        {"decorative_vegetation", Number(vegetationPercent) + "%",
         "plantas desenhadas (a cobertura pintada nao muda)", "quadro, principalmente no notebook"},
    };
}

}  // namespace quorin::core
