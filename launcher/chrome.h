#pragma once
// The launcher's drawing routines shared by every page: number and date
// texts, cards, project tiles, the brand block, section headers, icon lines,
// labelled fields, wrapped paths and the window's own minimise and close
// buttons. They keep no state. Main thread, inside a frame.

#include <cstdint>
#include <string>
#include <vector>

#include "core/rhi/types.h"
#include "ui/ui.h"

namespace quorin::editor::launcher {

// Bytes as megabytes with one decimal and a decimal comma: "1,5 MB".
std::string Megabytes(std::uint64_t bytes);
// "Hoje", "Ontem", "Há N dias" or the local date of the last use; a time the
// calendar cannot hold reads "Sem registro de uso".
std::string LastUseText(std::int64_t last, std::int64_t now);
// Seconds since 1970 now.
std::int64_t NowSeconds();

// `copies`: the texture has no see-through texel, and is drawn through them
// (UI::OpaqueImage); null when it may have.
void CoverImage(const UI& ui, const Texture& texture, float x, float y, float w, float h,
                float focus, Color tint, core::render2d::PictureCopies* copies);
// The source region CoverImage draws, in texture pixels.
Rectangle CoverSource(float textureWidth, float textureHeight, float w, float h, float focus);
void EmblemTile(const UI& ui, const Texture& emblem, float x, float y, float w, float h,
                float largest);
// `copies`: the picture has no see-through pixel, and is drawn through them;
// null when it may have.
void ProjectTile(const UI& ui, const Texture* picture, const Texture& emblem, float x, float y,
                 float w, float h, float largest, core::render2d::PictureCopies* copies);
void BrandBlock(const UI& ui, const Texture& icon, float x, float y);
float SectionHeader(const UI& ui, const std::string& title, float x, float y, float w,
                    const std::string& note);
float StateLine(const UI& ui, int icon, Color iconColour, const std::string& text, float x, float y,
                float lineHeight, float fontSize, Color textColour);
// 0 nothing, 1 minimise, 2 close.
int WindowControls(const UI& ui, float right, bool enabled);
void CardFrame(const UI& ui, float x, float y, float w, float h, bool hovered, bool selected,
               bool quiet);
// The pixels of UI::Frame(x, y, w, h, radius, fill, border), each laid once
// when both colours are opaque: the border as the ring UI::Frame lays then,
// and the inside not under `covered`, a pixel rectangle that an opaque
// picture fills right after (empty for none). A software rasteriser pays for
// every pixel drawn, however many times.
void OpaqueFrame(const UI& ui, float x, float y, float w, float h, float radius, Color fill,
                 Color border, Rectangle covered);
// The pixels of UI::Frame(x, y, w, h, radius, ...) that its fill covers
// opaquely whatever the radius: the box less its four corner squares, as
// the two rectangles of a cross, each clipped to `clip` (pixels).
void FrameCross(const UI& ui, float x, float y, float w, float h, float radius,
                const Rectangle& clip, std::vector<Rectangle>& out);
// Fills the pixel rectangle `area` but where the pixel rectangles `holes` are.
void FillAround(Rectangle area, const std::vector<Rectangle>& holes, Color colour);
float ParagraphLineHeight(float fontSize);
float Paragraph(const UI& ui, const std::string& text, float x, float y, float w, float fontSize,
                Color colour);
float Field(const UI& ui, const std::string& label, const std::string& value, float x, float y,
            float w, Color colour, bool wrap);
std::vector<std::string> WrapPath(const UI& ui, const std::string& path, float width,
                                  float fontSize);
float PathField(const UI& ui, const std::string& label, const std::string& path, float x, float y,
                float w, Color colour);

// One row of label and value, as the settings page and the update block draw them.
float InfoRow(const UI& ui, const std::string& label, const std::string& value, float x, float y,
              float width, Color valueColour);
// factor x 100 rounded, then " %".
std::string Percent(float factor);

}  // namespace quorin::editor::launcher
