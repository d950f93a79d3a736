// The Direct3D 12 backend on the Win32 window, under Wine with Mesa's
// software Vulkan (vkd3d) in CI: the scenes the OpenGL suite draws, drawn
// into small render targets and read back. Pixels are compared with the
// colours the OpenGL backend gives for the same scenes, within 2 of 255 per
// channel (both rasterise in software; only rounding may differ).

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/platform/window.h"
#include "core/rhi/api.h"
#include "core/rhi/app_window.h"
#include "core/rhi/d3d12/cache_d3d12.h"
#include "core/rhi/d3d12/cache_format.h"
#include "core/rhi/d3d12/context_d3d12.h"
#include "core/rhi/d3d12/cull_plan.h"
#include "core/rhi/frame_state.h"
#include "core/rhi/immediate.h"
#include "tests/core/rhi/depth_texture_scene.h"

using namespace quorin::core::rhi;
using quorin::core::FreeImage;

namespace {

// Allowed difference per channel. A shader value of 0.5 may come back as 127 or 128, and both pass
// against 128.
constexpr int kTolerance = 2;

// Opens one hidden window and device for the whole run. The cases share it, so a case that closes
// the window must open another and store the result in `opened`, which the skip macros and
// TearDown read.
class Direct3D12Environment : public ::testing::Environment {
public:
    // The API and the window flags have to be chosen before the window opens, because the open
    // acts on them. Stdout is captured around the open so that a skipped case can quote the
    // reason, then printed again so the run's own output keeps it.
    void SetUp() override {
        namespace platform = quorin::core::platform;
        SelectGraphicsApi(GraphicsApi::DirectX12);
        platform::RequestWindowFlags(platform::window_flag::Hidden);
        ::testing::internal::CaptureStdout();
        opened = platform::OpenAppWindow(64, 64, "quorin-d3d12");
        openLog = ::testing::internal::GetCapturedStdout();
        std::fputs(openLog.c_str(), stdout);
        // The window can open on another API, so `opened` alone does not prove that a Direct3D 12
        // device exists.
        if (opened && ActiveGraphicsApi() == GraphicsApi::DirectX12) PrepareDefaults();
    }
    void TearDown() override {
        if (opened) quorin::core::platform::CloseAppWindow();
    }
    bool opened = false;
    std::string openLog;
};

// Registered during static initialisation, before the tests run. GoogleTest owns the object and
// deletes it; this pointer only lets the cases read its fields.
Direct3D12Environment* const environment = static_cast<Direct3D12Environment*>(
    ::testing::AddGlobalTestEnvironment(new Direct3D12Environment));

// Skips only when the device could not be made here, with the log's reason.
#define REQUIRE_DEVICE()                                                           \
    do {                                                                           \
        if (!environment->opened || ActiveGraphicsApi() != GraphicsApi::DirectX12) \
            GTEST_SKIP() << "no Direct3D 12 device: " << environment->openLog;     \
    } while (0)

// Draws need the default program, compiled from the translator's HLSL for
// shader model 5.1, or 5.0 where the compiler has no 5.1 (Wine's own
// d3dcompiler_47, vkd3d's HLSL compiler).
#define REQUIRE_PROGRAMS()                                                    \
    do {                                                                      \
        REQUIRE_DEVICE();                                                     \
        if (DefaultProgramId() == 0)                                          \
            GTEST_SKIP() << "the HLSL compiler here made no default program"; \
    } while (0)

// Whether shaders read textures here. Wine 8's vkd3d over a Vulkan without
// VK_EXT_descriptor_indexing (Mesa's software Vulkan of Debian 12) drops
// every descriptor table; the device finds it out at open and says so, and a
// sampled texture then reads as zero.
bool TexturesRead() { return quorin::core::rhi::d3d12::Ctx().tablesBind; }
constexpr const char* kNoTables =
    "shaders read no texture here: the Direct3D 12 driver drops descriptor tables "
    "(Wine 8's vkd3d on a Vulkan without VK_EXT_descriptor_indexing)";
// Checks the device, then the default program, then the descriptor tables, and gives the first
// reason that applies. GTEST_SKIP returns from the enclosing function, so these macros belong in
// the test body itself: in a helper they would leave only the helper.
#define REQUIRE_TEXTURE_READS()                         \
    do {                                                \
        REQUIRE_PROGRAMS();                             \
        if (!TexturesRead()) GTEST_SKIP() << kNoTables; \
    } while (0)

// Pictures from ReadTexture of a render target are stored bottom row first, so the row is flipped
// here: in an image 8 high, yFromTop 1 reads stored row 6. It needs four bytes per pixel, and it
// does not suit ReadScreen, whose rows already start at the top.
Color At(const Image& image, int x, int yFromTop) {
    const auto* p = static_cast<const unsigned char*>(image.data) +
                    (static_cast<std::size_t>(image.height - 1 - yFromTop) * image.width + x) * 4;
    return Color{p[0], p[1], p[2], p[3]};
}

// Alpha is left out of the comparison; a case that cares about it checks it directly.
void ExpectColor(Color c, int r, int g, int b, const char* where) {
    EXPECT_NEAR(c.r, r, kTolerance) << where;
    EXPECT_NEAR(c.g, g, kTolerance) << where;
    EXPECT_NEAR(c.b, b, kTolerance) << where;
}

// Adds four corners in the order top left, bottom left, bottom right, top right, with texture
// coordinate (0, 0) at the top left. Colour and texture coordinate are batch state that a vertex
// takes when it is added, so they are set before each Vertex call. Nothing is drawn until the
// batch is flushed.
void Quad(Immediate& batch, float x, float y, float w, float h, Color color) {
    batch.Begin(Immediate::kQuads);
    batch.color[0] = color.r;
    batch.color[1] = color.g;
    batch.color[2] = color.b;
    batch.color[3] = color.a;
    batch.texcoord[0] = 0;
    batch.texcoord[1] = 0;
    batch.Vertex(x, y, 0);
    batch.texcoord[0] = 0;
    batch.texcoord[1] = 1;
    batch.Vertex(x, y + h, 0);
    batch.texcoord[0] = 1;
    batch.texcoord[1] = 1;
    batch.Vertex(x + w, y + h, 0);
    batch.texcoord[0] = 1;
    batch.texcoord[1] = 0;
    batch.Vertex(x + w, y, 0);
}

// The framebuffer goes first, so it never refers to a colour texture that is already gone.
void DestroyTarget(const RenderTexture& target) {
    DestroyFramebuffer(target.id);
    DestroyTexture(target.texture.id);
}

}  // namespace

TEST(Direct3D12Device, OpensOnTheWindowAndPresents) {
    REQUIRE_DEVICE();
    EXPECT_NE(environment->openLog.find("DIRECTX 12: "), std::string::npos);
    EXPECT_FALSE(AdapterName().empty());
    // rfind with position 0 can match only at the start, so this is a "begins with" test.
    EXPECT_EQ(DriverVersion().rfind("Direct3D 12", 0), 0u);
    EXPECT_NE(GraphicsContext(), 0u);
    EXPECT_EQ(DeviceGeneration(), GraphicsContext());
    EXPECT_NE(DefaultTextureId(), 0u);
    // Frames go round the three buffers; a frame's mark retires once the GPU
    // is past it.
    const std::uint64_t mark = FrameMark();
    // Four presents on three buffers come back round to the slot in which the mark was taken. That
    // slot can be used again only once the GPU has finished with it, so the mark has to be retired
    // by then without further waiting.
    for (int i = 0; i < 4; ++i) {
        ClearTarget(Color{0, 0, 64, 255});
        Quad(Shapes(), 4, 4, 8, 8, Color{255, 255, 255, 255});
        PresentDirect3D12();
    }
    EXPECT_TRUE(FrameRetired(mark));
    // The window's picture reads back rows from the top, opaque.
    ClearTarget(Color{10, 200, 30, 0});
    Image screen = ReadScreen(64, 64);
    ASSERT_NE(screen.data, nullptr);
    EXPECT_EQ(screen.width, 64);
    const auto* first = static_cast<const unsigned char*>(screen.data);
    EXPECT_NEAR(first[0], 10, kTolerance);
    EXPECT_NEAR(first[1], 200, kTolerance);
    // The clear wrote alpha 0, so 255 here comes from ReadScreen making the picture opaque.
    EXPECT_EQ(first[3], 255);
    FreeImage(screen);
    // A cube's arrays become buffers of one vertex array, and go again.
    Mesh cube = CubeMesh(1.0f, 1.0f, 1.0f);
    EXPECT_NE(cube.vaoId, 0u);
    ASSERT_NE(cube.vboId, nullptr);
    EXPECT_NE(cube.vboId[0], 0u);
    EXPECT_NE(cube.vboId[1], 0u);
    EXPECT_EQ(cube.vboId[3], 0u);  // no colours: a constant value instead
    DestroyMesh(cube);
    // Resizing keeps the device; the same size or a zero size does nothing.
    ResizeWindowViewport(48, 40);
    // The second call repeats the current size and the third has a zero width; presenting
    // afterwards shows that neither call upset the buffers.
    ResizeWindowViewport(48, 40);
    ResizeWindowViewport(0, 40);
    PresentDirect3D12();
    ResizeWindowViewport(64, 64);
    PresentDirect3D12();
    // The generation would have moved on if a resize had made the device again.
    EXPECT_EQ(DeviceGeneration(), GraphicsContext());
}

// Nests one target inside another, then reads both back and copies the outer one. The inner target
// must not disturb the outer one's contents, and ending it must bring the outer one back as the
// place where draws go.
TEST(Direct3D12Targets, ClearNestReadBackAndCopy) {
    REQUIRE_DEVICE();
    RenderTexture outer = CreateRenderTarget(32, 16);
    RenderTexture inner = CreateRenderTarget(8, 8);
    ASSERT_NE(outer.id, 0u);
    ASSERT_NE(outer.texture.id, 0u);
    EXPECT_TRUE(FramebufferComplete(outer.id));
    BeginTarget(outer);
    ClearTarget(Color{255, 0, 0, 255});
    BeginTarget(inner);
    ClearTarget(Color{0, 0, 255, 255});
    EndTarget();
    // 16 is the outer target's height. A value of 8 would mean that EndTarget had left the inner
    // target's size in force, and the quad below would be projected wrongly.
    EXPECT_EQ(CurrentTargetHeight(), 16);
    // The quad needs the default program and its texture read (see
    // REQUIRE_TEXTURE_READS).
    const bool programs = DefaultProgramId() != 0 && TexturesRead();
    if (programs) Quad(Shapes(), 0, 0, 4, 4, Color{0, 255, 0, 255});
    EndTarget();

    Image outerPixels = ReadTexture(outer.texture);
    ASSERT_NE(outerPixels.data, nullptr);
    ASSERT_EQ(outerPixels.width, 32);
    if (programs) ExpectColor(At(outerPixels, 1, 1), 0, 255, 0, "quad in the outer target");
    // Pixel (20, 10) lies outside the 4 x 4 quad, so it shows the clear whether or not the quad
    // could be drawn.
    ExpectColor(At(outerPixels, 20, 10), 255, 0, 0, "outer clear");
    FreeImage(outerPixels);
    Image innerPixels = ReadTexture(inner.texture);
    ASSERT_NE(innerPixels.data, nullptr);
    ExpectColor(At(innerPixels, 4, 4), 0, 0, 255, "inner clear");
    FreeImage(innerPixels);

    // A render target copied into another of the same size and read back.
    RenderTexture copy = CreateRenderTarget(32, 16);
    BeginTarget(copy);
    ClearTarget(Color{255, 255, 255, 255});
    EndTarget();
    // The four numbers after the ids are the source rectangle, the next four the destination. Here
    // both are 32 x 16, so nothing is stretched.
    CopyTarget(outer.id, copy.id, 0, 0, 32, 16, 0, 0, 32, 16, CopyColor);
    Image copied = ReadTexture(copy.texture);
    ASSERT_NE(copied.data, nullptr);
    if (programs) ExpectColor(At(copied, 1, 1), 0, 255, 0, "copied quad");
    ExpectColor(At(copied, 20, 10), 255, 0, 0, "copied clear");
    FreeImage(copied);
    DestroyTarget(outer);
    DestroyTarget(inner);
    DestroyTarget(copy);
}

TEST(Direct3D12Textures, UploadWriteAndReadBackKeepEveryByte) {
    REQUIRE_DEVICE();
    // 5 x 3 pixels: rows shorter than the GPU's 256-byte row pitch.
    std::vector<unsigned char> bytes(5 * 3 * 4);
    // Multiplying by 7, an odd number, keeps all 60 values different modulo 256, so a shifted row
    // or a swapped channel cannot compare equal by chance.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 7 + 1);
    // The pixels come from malloc because FreeImage releases them. The numbers after the pointer
    // are width, height, level count and format; format 7 is used here with four bytes per pixel.
    Image image{std::malloc(bytes.size()), 5, 3, 1, 7};
    std::memcpy(image.data, bytes.data(), bytes.size());
    Texture texture = CreateTexture(image);
    // The image is released before the texture is read, so the read-back cannot depend on the
    // caller's memory.
    FreeImage(image);
    ASSERT_NE(texture.id, 0u);
    Image back = ReadTexture(texture);
    ASSERT_NE(back.data, nullptr);
    EXPECT_EQ(back.width, 5);
    EXPECT_EQ(back.height, 3);
    EXPECT_EQ(back.format, 7);
    // Compared byte for byte, without the tolerance: nothing was rasterised. A row holds 20 bytes
    // but is padded to 256 on the GPU, and padding left in the result would shift every row after
    // the first.
    EXPECT_EQ(std::memcmp(back.data, bytes.data(), bytes.size()), 0);
    FreeImage(back);

    for (auto& b : bytes) b = static_cast<unsigned char>(255 - b);
    // A write through the same id has to replace the whole picture, so the bytes sent are the
    // inverse of the first ones.
    WriteTexture(texture, bytes.data());
    back = ReadTexture(texture);
    ASSERT_NE(back.data, nullptr);
    EXPECT_EQ(std::memcmp(back.data, bytes.data(), bytes.size()), 0);
    FreeImage(back);

    // One-channel grey stays one channel (the view repeats it into RGB).
    const unsigned char grey[4] = {0x10, 0x80, 0x90, 0xF0};
    Image greyImage{std::malloc(4), 2, 2, 1, 1};
    std::memcpy(greyImage.data, grey, 4);
    Texture single = CreateTexture(greyImage);
    FreeImage(greyImage);
    ASSERT_NE(single.id, 0u);
    back = ReadTexture(single);
    ASSERT_NE(back.data, nullptr);
    EXPECT_EQ(back.format, 1);
    EXPECT_EQ(std::memcmp(back.data, grey, 4), 0);
    FreeImage(back);
    // RGB is widened to RGBA on the way up, and is not read back.
    const unsigned char rgb[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    Image rgbImage{std::malloc(12), 2, 2, 1, 4};
    std::memcpy(rgbImage.data, rgb, 12);
    Texture widened = CreateTexture(rgbImage);
    FreeImage(rgbImage);
    ASSERT_NE(widened.id, 0u);
    ::testing::internal::CaptureStdout();
    // The record keeps the caller's format 4 although the GPU holds four channels, so the read is
    // refused with a logged message and a null image.
    back = ReadTexture(widened);
    EXPECT_NE(::testing::internal::GetCapturedStdout().find(
                  "Data retrieval not suported for pixel format (4)"),
              std::string::npos);
    EXPECT_EQ(back.data, nullptr);
    // Block-compressed levels (a 4 x 4 BC1 block, then 2 x 2 and 1 x 1 in one
    // block each); unknown codes are refused, replacing keeps the id.
    EXPECT_TRUE(CompressedTexturesSupported());
    // One 8-byte block per level, since a level smaller than 4 x 4 still takes a whole block.
    const TextureLevels levels = {std::vector<unsigned char>(8, 0x55),
                                  std::vector<unsigned char>(8, 0x66),
                                  std::vector<unsigned char>(8, 0x77)};
    const unsigned compressed = CreateCompressedTexture(0x83F1, 4, 4, levels);
    EXPECT_NE(compressed, 0u);
    // An unknown format code and an empty level list both give id 0 instead of a texture.
    EXPECT_EQ(CreateCompressedTexture(0x1234, 4, 4, levels), 0u);
    EXPECT_EQ(CreateCompressedTexture(0x83F1, 4, 4, TextureLevels{}), 0u);
    // The replacement has another format, with 16 bytes per block, and one level instead of three,
    // so the id has to survive a change of both.
    EXPECT_TRUE(
        ReplaceCompressedTexture(compressed, 0x83F3, 4, 4, {std::vector<unsigned char>(16, 0x11)}));
    EXPECT_FALSE(ReplaceCompressedTexture(compressed, 0x9999, 4, 4, levels));
    DestroyTexture(compressed);
    DestroyTexture(single.id);
    DestroyTexture(texture.id);
    DestroyTexture(widened.id);
}

// Puts lines, a triangle, a plain quad and a textured quad into one batch and flushes once. The
// batch has to split itself into runs where the mode or the texture changes, and each run must
// keep its own state.
TEST(Direct3D12Immediate, RunsOfEveryModeAndTexturedQuads) {
    // The default program reads its texture even for plain shapes.
    REQUIRE_TEXTURE_READS();
    RenderTexture target = CreateRenderTarget(32, 32);
    const unsigned char texels[16] = {255, 0, 0,   255, 0,   255, 0,   255,
                                      0,   0, 255, 255, 255, 255, 255, 255};
    Image image{std::malloc(16), 2, 2, 1, 7};
    std::memcpy(image.data, texels, 16);
    Texture texture = CreateTexture(image);
    FreeImage(image);
    ASSERT_NE(texture.id, 0u);

    BeginTarget(target);
    ClearTarget(Color{0, 0, 0, 255});
    Immediate& batch = Shapes();
    batch.Begin(Immediate::kLines);
    batch.color[0] = 255;
    batch.color[1] = 255;
    batch.color[2] = 0;
    batch.color[3] = 255;
    // A y of 0.5 runs through the pixel centres of row 0; on a whole number the line would lie on
    // the border between two rows.
    batch.Vertex(0.0f, 0.5f, 0.0f);
    batch.Vertex(32.0f, 0.5f, 0.0f);
    batch.Begin(Immediate::kTriangles);
    batch.color[0] = 0;
    batch.color[1] = 255;
    batch.color[2] = 255;
    // The right angle is at (0, 8) and both legs are 8 long. Pixel (1, 9) has its centre at (1.5,
    // 9.5), and 1.5 + 1.5 is below 8, so it is inside; (7, 15) gives 7.5 + 7.5 = 15 and is
    // outside.
    batch.Vertex(0, 8, 0);
    batch.Vertex(0, 16, 0);
    batch.Vertex(8, 8, 0);
    Quad(batch, 16, 8, 8, 8, Color{255, 0, 255, 255});
    // The texture applies to what is added from here on, so the plain quad added before it must
    // keep its flat colour.
    batch.SetTexture(texture.id);
    // Two texels over 12 pixels give 6 pixels each: x = 2 samples the left texel and x = 9 the
    // right one, both away from the seam.
    Quad(batch, 0, 20, 12, 12, Color{255, 255, 255, 255});
    // The batch must reach the GPU before the read, otherwise the picture would show only the
    // clear.
    FlushBatch();
    Image pixels = ReadTexture(target.texture);
    EndTarget();
    ASSERT_NE(pixels.data, nullptr);
    ExpectColor(At(pixels, 16, 0), 255, 255, 0, "line");
    ExpectColor(At(pixels, 1, 9), 0, 255, 255, "triangle");
    ExpectColor(At(pixels, 7, 15), 0, 0, 0, "outside the triangle");
    ExpectColor(At(pixels, 20, 12), 255, 0, 255, "plain quad");
    ExpectColor(At(pixels, 2, 22), 255, 0, 0, "texel 0,0");
    ExpectColor(At(pixels, 9, 22), 0, 255, 0, "texel 1,0");
    ExpectColor(At(pixels, 2, 29), 0, 0, 255, "texel 0,1");
    ExpectColor(At(pixels, 9, 29), 255, 255, 255, "texel 1,1");
    FreeImage(pixels);
    DestroyTexture(texture.id);
    DestroyTarget(target);
}

// A program of its own: positions in pixels of a 32 x 32 target and one
// offset per instance from a second buffer.
constexpr const char* kOffsetVertex =
    "#version 330\n"
    "in vec2 vertexPosition;\n"
    "in vec2 instanceOffset;\n"
    "uniform vec4 tint;\n"
    "out vec4 fragColor;\n"
    "void main() {\n"
    "    vec2 p = (vertexPosition + instanceOffset) / 16.0 - 1.0;\n"
    "    fragColor = tint;\n"
    "    gl_Position = vec4(p, 0.0, 1.0);\n"
    "}\n";
// Passes the vertex stage's colour through, so the pixels show exactly the tint that was set when
// the draw was made.
constexpr const char* kOffsetFragment =
    "#version 330\n"
    "in vec4 fragColor;\n"
    "out vec4 finalColor;\n"
    "void main() { finalColor = fragColor; }\n";

// Draws with a custom program through a vertex array that has indices and a per-instance offset,
// first as an instanced draw, then as a multi-draw with a base vertex. The two use different
// tints, so a pixel tells which draw produced it.
TEST(Direct3D12Draws, IndexedInstancedAndMultiDraws) {
    REQUIRE_PROGRAMS();
    Shader shader = CreateProgram(kOffsetVertex, kOffsetFragment);
    ASSERT_NE(shader.id, 0u);
    ASSERT_NE(shader.id, DefaultProgramId());
    const int offsetLocation = AttributeLocation(shader, "instanceOffset");
    ASSERT_GE(offsetLocation, 8);  // no fixed location: the first free one from 8
    const int tint = UniformLocation(shader, "tint");
    ASSERT_GE(tint, 0);

    // Two 4 x 4 squares in one buffer (vertices 0-3 and 4-7) and their indices.
    const float positions[16] = {0, 0, 4, 0, 4, 4, 0, 4, 8, 0, 12, 0, 12, 4, 8, 4};
    // Both squares share these indices; the second one is reached by adding base vertex 4, which
    // turns 0 to 3 into 4 to 7.
    const unsigned short indices[6] = {0, 1, 2, 0, 2, 3};
    const float offsets[6] = {0, 0, 0, 16, 16, 16};
    const unsigned array = CreateVertexArray();
    ASSERT_NE(array, 0u);
    ASSERT_TRUE(BindVertexArray(array));
    const unsigned positionBuffer = CreateVertexBuffer(positions, sizeof positions, false);
    // Describes the buffer that the line above created and left bound, so the order create,
    // describe, enable matters. Stride 0 means tightly packed values.
    SetVertexAttribute(0, 2, ComponentType::Float, false, 0, 0);
    EnableVertexAttribute(0);
    const unsigned offsetBuffer = CreateVertexBuffer(offsets, sizeof offsets, true);
    SetVertexAttribute(static_cast<unsigned>(offsetLocation), 2, ComponentType::Float, false, 0, 0);
    // Divisor 1 moves to the next offset once per instance instead of once per vertex.
    SetAttributeDivisor(static_cast<unsigned>(offsetLocation), 1);
    EnableVertexAttribute(static_cast<unsigned>(offsetLocation));
    // Made while the vertex array is bound, so the array remembers it as its index buffer; after
    // UnbindVertexArray it would not belong to this array.
    const unsigned indexBuffer = CreateIndexBuffer(indices, sizeof indices);
    ASSERT_NE(positionBuffer, 0u);
    ASSERT_NE(offsetBuffer, 0u);
    ASSERT_NE(indexBuffer, 0u);
    UnbindVertexArray();

    RenderTexture target = CreateRenderTarget(32, 32);
    BeginTarget(target);
    ClearTarget(Color{0, 0, 0, 255});
    // With culling off, the squares appear whichever way round their corners run in this program's
    // coordinates.
    SetCulling(false);
    UseProgram(shader.id);
    const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    // WriteUniform names no program: it writes to the one in use, so UseProgram has to come first.
    WriteUniform(tint, green, UniformType::Vec4, 1);
    BindVertexArray(array);
    // The first square three times: at (0,0), (0,16) and (16,16).
    DrawElementsInstanced(0, 6, 3);
    // The second square through a multi-draw whose first draw is empty: the
    // empty draw is skipped and the other one still draws.
    const float blue[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    // Changing the tint after a draw must not recolour that draw, which the green checks below
    // prove.
    WriteUniform(tint, blue, UniformType::Vec4, 1);
    // The fields are index count, first index, base vertex, instance count and first instance. The
    // first draw has zero instances; the second starts at vertex 4 and takes offset 0, so its
    // square covers x from 8 to 12.
    const IndexedDraw draws[2] = {{6, 0, 0, 0, 0}, {6, 0, 4, 1, 0}};
    MultiDrawElementsBase(draws, 2);
    UnbindVertexArray();
    StopProgram();
    // Culling is shared state that the following cases expect to be on.
    SetCulling(true);
    Image pixels = ReadTexture(target.texture);
    EndTarget();
    ASSERT_NE(pixels.data, nullptr);
    // Rows from the top: the picture's bottom row is y = 31.
    ExpectColor(At(pixels, 2, 29), 0, 255, 0, "instance 0");
    // Row 13 from the top is 18 from the bottom, inside the square from 16 to 20 that offset (0,
    // 16) gives.
    ExpectColor(At(pixels, 2, 13), 0, 255, 0, "instance 1");
    ExpectColor(At(pixels, 18, 13), 0, 255, 0, "instance 2");
    ExpectColor(At(pixels, 18, 29), 0, 0, 0, "no instance there");
    ExpectColor(At(pixels, 10, 29), 0, 0, 255, "the multi-draw's second draw");
    ExpectColor(At(pixels, 6, 29), 0, 0, 0, "between the squares");
    FreeImage(pixels);

    DestroyVertexBuffer(positionBuffer);
    DestroyVertexBuffer(offsetBuffer);
    DestroyVertexBuffer(indexBuffer);
    DestroyVertexArray(array);
    DestroyProgram(shader.id);
    // DestroyProgram takes only the id, so the location table is the caller's to free.
    std::free(shader.locs);
    DestroyTarget(target);
}

// Covers what CreateProgram returns when it has no source, source that does not compile and valid
// source, then how the elements of a uniform array map to locations and pixels.
TEST(Direct3D12Programs, FallbackAndUniformSlots) {
    REQUIRE_PROGRAMS();
    Shader fallback = CreateProgram(nullptr, nullptr);
    EXPECT_EQ(fallback.id, DefaultProgramId());
    ASSERT_NE(fallback.locs, nullptr);
    EXPECT_GE(fallback.locs[LocMatrixMvp], 0);
    EXPECT_GE(fallback.locs[LocMapFirst], 0);
    // The location table belongs to the caller even for the fallback, while the default program
    // behind it is shared and must not be destroyed here.
    std::free(fallback.locs);

    ::testing::internal::CaptureStdout();
    Shader broken = CreateProgram(nullptr, "#version 330\nout vec4 c;\nvoid main() { c = ; }\n");
    const std::string log = ::testing::internal::GetCapturedStdout();
    // A failed stage does not give id 0: the caller gets the default program and learns of the
    // failure from the log only.
    EXPECT_EQ(broken.id, DefaultProgramId());
    EXPECT_NE(log.find("SHADER: Failed to compile fragment shader code"), std::string::npos);
    EXPECT_NE(log.find("SHADER: Failed to load custom shader code, using default shader"),
              std::string::npos);
    std::free(broken.locs);

    const char* fragment =
        "#version 330\nin vec2 fragTexCoord;\nin vec4 fragColor;\nout vec4 finalColor;\n"
        "uniform float weights[4];\n"
        "void main() { finalColor = vec4(weights[0], weights[1], weights[2], weights[3]); }\n";
    Shader custom = CreateProgram(nullptr, fragment);
    ASSERT_NE(custom.id, DefaultProgramId());
    const int weights = UniformLocation(custom, "weights");
    ASSERT_GE(weights, 0);
    // The bare name and element 0 share a location and later elements follow in steps of one, so
    // weights[2] is the base plus 2.
    EXPECT_EQ(UniformLocation(custom, "weights[0]"), weights);
    EXPECT_EQ(UniformLocation(custom, "weights[2]"), weights + 2);
    EXPECT_EQ(UniformLocation(custom, "nothing"), -1);
    // All four elements reach the pixels, 16 bytes apart in the constants.
    RenderTexture target = CreateRenderTarget(8, 8);
    BeginTarget(target);
    ClearTarget(Color{0, 0, 0, 255});
    const float values[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    // The four floats lie next to each other here, 4 bytes apart, and have to be spread out on the
    // way to the constants. Copied as one block, weights[1] would not hold 0.5 and green would not
    // reach 128.
    SetUniform(custom, weights, values, UniformType::Float, 4);
    BeginBatchProgram(custom);
    Quad(Shapes(), 0, 0, 8, 8, Color{255, 255, 255, 255});
    // Flushed while the custom program is still set, so the quad is drawn with it.
    FlushBatch();
    EndBatchProgram();
    Image pixels = ReadTexture(target.texture);
    EndTarget();
    ASSERT_NE(pixels.data, nullptr);
    ExpectColor(At(pixels, 4, 4), 255, 128, 0, "weights as colour");
    FreeImage(pixels);
    DestroyProgram(custom.id);
    std::free(custom.locs);
    DestroyTarget(target);
}

TEST(Direct3D12Descriptors, AFullHeapRefusesInsteadOfSharing) {
    REQUIRE_DEVICE();
    // The depth-view heap holds 1024 entries; the window's depth target has
    // one. Every further depth texture gets its own entry until none is left,
    // then the creation fails with a logged reason instead of aliasing.
    std::vector<unsigned> made;
    // Holds the ids once each, so its size equals that of the list only if no id was handed out
    // twice.
    std::set<unsigned> distinct;
    ::testing::internal::CaptureStdout();
    // 1100 is only an upper bound above the heap's 1024 entries; the loop is meant to end at the
    // first refusal.
    for (int i = 0; i < 1100; ++i) {
        const unsigned id = CreateDepthTexture(1, 1);
        if (id == 0) break;
        made.push_back(id);
        distinct.insert(id);
    }
    // Asks once more after the loop, so that the refusal is seen with the heap known to be full.
    const unsigned refused = CreateDepthTexture(1, 1);
    const std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(refused, 0u);
    EXPECT_LT(made.size(), 1024u);
    // The lower bound leaves room for entries that other objects still hold, since the exact
    // number depends on the cases that ran before.
    EXPECT_GT(made.size(), 1000u);
    EXPECT_EQ(distinct.size(), made.size());
    EXPECT_NE(log.find("DIRECTX 12: a pilha de descritores encheu"), std::string::npos);
    EXPECT_NE(log.find("DIRECTX 12: a textura de 1x1 nao foi criada, faltam descritores"),
              std::string::npos);
    // Freed entries are handed out again.
    for (unsigned id : made) DestroyTexture(id);
    // With the heap full a moment ago, this can succeed only if destroying the textures returned
    // their entries.
    const unsigned again = CreateDepthTexture(1, 1);
    EXPECT_NE(again, 0u);
    DestroyTexture(again);
}

// Closes and opens the window several times, each time with other environment variables, and
// checks the effect of each. The last open is the one later cases run on, so they inherit its four
// samples.
TEST(Direct3D12Reopen, ClosesAndOpensAgainWithTheSwitchesOfTheEnvironment) {
    REQUIRE_DEVICE();
    namespace platform = quorin::core::platform;
    const std::uint64_t generation = DeviceGeneration();
    platform::CloseAppWindow();
    // Closing puts the active API back to OpenGL, yet the open below gives Direct3D 12 without
    // another call to SelectGraphicsApi.
    EXPECT_EQ(ActiveGraphicsApi(), GraphicsApi::OpenGL);
    // The debug layer asked for: Wine has none, and the device opens anyway.
    _putenv("QUORIN_D3D12_DEBUG=1");
    _putenv("QUORIN_D3D12_REVERSO=0");
    platform::RequestWindowFlags(platform::window_flag::Hidden);
    ::testing::internal::CaptureStdout();
    const bool reopened = platform::OpenAppWindow(64, 64, "quorin-d3d12");
    const std::string log = ::testing::internal::GetCapturedStdout();
    // An empty value removes the variable on Windows. This happens right after the open, so a
    // failed assertion below cannot leave the switches set for later cases.
    _putenv("QUORIN_D3D12_DEBUG=");
    _putenv("QUORIN_D3D12_REVERSO=");
    ASSERT_TRUE(reopened);
    ASSERT_EQ(ActiveGraphicsApi(), GraphicsApi::DirectX12) << log;
    // Both outcomes pass: the layer was switched on, or the log says that it is not installed. A
    // silent open would fail.
    EXPECT_TRUE(log.find("DIRECTX 12: camada de validacao ligada") != std::string::npos ||
                log.find("DIRECTX 12: a camada de validacao nao esta instalada") !=
                    std::string::npos)
        << log;
    // A new device: its generation moved on, and the window clears and
    // reads back with the 24-bit depth of the switch.
    EXPECT_EQ(DeviceGeneration(), generation + 1);
    EXPECT_EQ(GraphicsContext(), generation + 1);
    ClearTarget(Color{0, 0, 255, 255});
    Image screen = ReadScreen(4, 4);
    ASSERT_NE(screen.data, nullptr);
    // Index 2 is the blue channel of the first pixel, the only colour channel that the clear set.
    EXPECT_NEAR(static_cast<const unsigned char*>(screen.data)[2], 255, kTolerance);
    FreeImage(screen);
    ::testing::internal::CaptureStdout();
    platform::CloseAppWindow();
    const std::string closing = ::testing::internal::GetCapturedStdout();
    // Without a validation layer there is no message queue to sum up; the
    // copy queue sums up what it carried.
    EXPECT_EQ(closing.find("DIRECTX 12 VALIDACAO"), std::string::npos) << closing;
    // The summary of the copy queue is written while the device closes, so stdout is captured
    // around CloseAppWindow rather than around the open.
    EXPECT_NE(closing.find("DIRECTX 12: fila de copia, "), std::string::npos) << closing;

    // "QUORIN_D3D12_COPIA=0": no copy queue, every upload on the frame list.
    _putenv("QUORIN_D3D12_COPIA=0");
    const bool withoutCopies = platform::OpenAppWindow(64, 64, "quorin-d3d12");
    _putenv("QUORIN_D3D12_COPIA=");
    ASSERT_TRUE(withoutCopies);
    ASSERT_EQ(ActiveGraphicsApi(), GraphicsApi::DirectX12);
    // Creating a mesh uploads vertex data, which now has to work without the copy queue.
    Mesh cube = CubeMesh(1.0f, 2.0f, 1.0f);
    EXPECT_NE(cube.vaoId, 0u);
    DestroyMesh(cube);
    ::testing::internal::CaptureStdout();
    platform::CloseAppWindow();
    EXPECT_EQ(::testing::internal::GetCapturedStdout().find("DIRECTX 12: fila de copia"),
              std::string::npos);
    // Last, as the window flags keep it: four samples, resolved for the
    // present and for reading the window back.
    platform::RequestWindowFlags(platform::window_flag::Multisample4x);
    // Stored in the environment because this window stays open after the case, and the macros and
    // TearDown ask for it there.
    environment->opened = platform::OpenAppWindow(64, 64, "quorin-d3d12");
    ASSERT_TRUE(environment->opened);
    ASSERT_EQ(ActiveGraphicsApi(), GraphicsApi::DirectX12);
    // Three opens since the number was taken: with the debug switch, without the copy queue and
    // with four samples.
    EXPECT_EQ(DeviceGeneration(), generation + 3);
    ClearTarget(Color{200, 100, 50, 255});
    PresentDirect3D12();
    // Cleared again because the present moved on to another buffer, and the read must not depend
    // on what that one held.
    ClearTarget(Color{200, 100, 50, 255});
    screen = ReadScreen(64, 64);
    ASSERT_NE(screen.data, nullptr);
    // The pixel at column 32 of row 32: (32 * 64 + 32) * 4 = 8320 bytes into the picture.
    const auto* pixel = static_cast<const unsigned char*>(screen.data) + (32 * 64 + 32) * 4;
    EXPECT_NEAR(pixel[0], 200, kTolerance);
    EXPECT_NEAR(pixel[1], 100, kTolerance);
    EXPECT_NEAR(pixel[2], 50, kTolerance);
    FreeImage(screen);
}

namespace {

// A made-up DXBC container: the magic, its own size at byte 24 and a marker,
// which no compiler would produce for the text it is stored under.
std::vector<std::uint8_t> StandInBytecode(std::uint8_t marker) {
    // The marker also fills what the magic and the size do not cover, so a comparison of the whole
    // vector notices an entry with another marker.
    std::vector<std::uint8_t> bytes(64, marker);
    std::memcpy(bytes.data(), "DXBC", 4);
    const std::uint32_t size = 64;
    std::memcpy(bytes.data() + 24, &size, 4);
    return bytes;
}

// Puts the bytes into a real compiler blob by finding D3DCreateBlob at run time. A missing
// library, a missing function or a failed call gives null. The caller owns the one reference and
// must release it; the library stays loaded because the blob's own code lives in it.
ID3DBlob* BlobOf(const std::vector<std::uint8_t>& bytes) {
    using CreateBlobFn = HRESULT(WINAPI*)(SIZE_T, ID3DBlob**);
    HMODULE module = ::LoadLibraryA("d3dcompiler_47.dll");
    if (module == nullptr) return nullptr;
    const auto make = reinterpret_cast<CreateBlobFn>(
        reinterpret_cast<void*>(::GetProcAddress(module, "D3DCreateBlob")));
    ID3DBlob* blob = nullptr;
    if (make == nullptr || FAILED(make(bytes.size(), &blob))) return nullptr;
    std::memcpy(blob->GetBufferPointer(), bytes.data(), bytes.size());
    return blob;
}

// Copies the bytes out and leaves the reference count alone, so the caller still has to release
// the blob.
std::vector<std::uint8_t> BytesOf(ID3DBlob* blob) {
    const auto* p = static_cast<const std::uint8_t*>(blob->GetBufferPointer());
    return std::vector<std::uint8_t>(p, p + blob->GetBufferSize());
}

}  // namespace

// Stores made-up bytecode under a text that cannot compile, asks for that text and gets the bytes
// back, so the answer can only come from the cache. Then the cache is saved and its file parsed,
// to find the same entry there.
TEST(Direct3D12Caches, AStoredShaderIsUsedWithoutCompilingAndReachesTheUsersFile) {
    REQUIRE_DEVICE();
    namespace d3d12 = quorin::core::rhi::d3d12;
    // The folder is the user's local application data, never a shared one.
    const std::filesystem::path file = d3d12::ShaderCacheFile();
    ASSERT_FALSE(file.empty());
    const char* local = std::getenv("LOCALAPPDATA");
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(file, std::filesystem::path(local) / "QUORIN" / "cache" / "d3d12" / "shaders.bin");

    // Text no compiler accepts: only the cache can answer it.
    const std::string text = "stand-in " + std::to_string(::GetTickCount64()) + " @@@";
    const std::vector<std::uint8_t> standIn = StandInBytecode(0x5A);
    ID3DBlob* stored = BlobOf(standIn);
    ASSERT_NE(stored, nullptr);
    // The counters run for the whole process, so the checks compare against the values taken here.
    const std::uint32_t hits = d3d12::ShaderCacheHits();
    const std::uint32_t misses = d3d12::ShaderCacheMisses();
    d3d12::StoreCachedShader(text, "vs", "vs_5_1", d3d12::kFixedShaderFlags, stored);
    // Released before the lookup, so the cache must hold the bytes on its own account.
    stored->Release();
    ID3DBlob* found = d3d12::CompileText(text.c_str(), "vs", "vs_5_1");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(BytesOf(found), standIn);
    found->Release();
    EXPECT_EQ(d3d12::ShaderCacheHits(), hits + 1);
    // Another entry point is another key: a miss, then the compiler refuses
    // it; a compiler without shader model 5.1 makes it a miss for 5.0 too.
    const d3d12::ProgramRecord* fallback = d3d12::ProgramAt(DefaultProgramId());
    // The default program's target tells which shader model worked here. Without 5.1, a failed
    // compile is tried again as 5.0 and looks in the cache a second time, hence two misses below.
    const bool fiveOne = fallback == nullptr || fallback->vertexTarget == "vs_5_1";
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(d3d12::CompileText(text.c_str(), "ps", "ps_5_1"), nullptr);
    ::testing::internal::GetCapturedStdout();
    // The failed lookup counts as a miss and the null result as no hit; the expected number
    // depends on whether there was a second try.
    EXPECT_EQ(d3d12::ShaderCacheMisses(), misses + (fiveOne ? 1 : 2));
    // Saved, the file holds the entry under its key, whole.
    d3d12::SaveDiskCache();
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(d3d12::ReadWhole(file, bytes, d3d12::kShaderFileLimit));
    d3d12::ShaderMap map;
    ASSERT_TRUE(d3d12::ParseShaders(bytes, map));
    // The key is built from the text, the entry point, the target and the flags, so all four have
    // to match those given to StoreCachedShader.
    const auto entry = map.find(d3d12::ShaderKey(text, "vs", "vs_5_1", d3d12::kFixedShaderFlags));
    ASSERT_NE(entry, map.end());
    EXPECT_EQ(entry->second.bytecode, standIn);
    EXPECT_EQ(entry->second.age, 0u);
    // Whether the driver keeps a pipeline library (vkd3d under Wine has none).
    std::printf("pipeline library: %s\n", d3d12::PipelineLibraryOpen() ? "open" : "none");
}

// Follows queries through their life: created, written, submitted with a present, ready, written
// again and destroyed. A result may be read only once QueryReady answers true, which needs the
// frame that wrote it to retire.
TEST(Direct3D12Queries, ATimestampPairReadsBackInOrderOnceItsFrameRetired) {
    REQUIRE_DEVICE();
    ASSERT_TRUE(TimersSupported());
    ASSERT_TRUE(OcclusionQueriesSupported());
    // Two separate ids, since each holds one timestamp and the pair measures what lies between
    // them.
    const unsigned first = CreateQuery();
    const unsigned second = CreateQuery();
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, first);
    EXPECT_FALSE(QueryReady(0));
    EXPECT_FALSE(QueryReady(first));  // created, never written
    RenderTexture target = CreateRenderTarget(256, 256);
    ASSERT_NE(target.id, 0u);
    WriteTimestamp(first);
    // Some GPU work between the two.
    for (int i = 0; i < 8; ++i) {
        BeginTarget(target);
        // The red value changes from 0 to 210 in steps of 30, so no two of the eight clears are
        // the same.
        ClearTarget(Color{static_cast<unsigned char>(i * 30), 0, 0, 255});
        EndTarget();
    }
    WriteTimestamp(second);
    EXPECT_FALSE(QueryReady(second));  // its frame is not even submitted
    // The timestamps sit in the frame's command list, and the present is what submits it; polling
    // without it would never see them ready.
    PresentDirect3D12();
    // Waits at most 200 * 10 ms = 2 seconds, so a query that never becomes ready fails the
    // assertion below instead of hanging the run.
    for (int i = 0; i < 200 && !QueryReady(second); ++i) ::Sleep(10);
    ASSERT_TRUE(QueryReady(first));
    ASSERT_TRUE(QueryReady(second));
    const std::uint64_t start = QueryTime(first);
    const std::uint64_t end = QueryTime(second);
    EXPECT_GT(start, 0u);
    // Equality is allowed, as the clock may not tick between two close moments.
    EXPECT_GE(end, start);
    // A pass of eight clears takes well under a second even in software.
    EXPECT_LT(end - start, 1000000000u);
    std::printf("timestamps: %llu ns apart\n", static_cast<unsigned long long>(end - start));

    // The first one written again measures a later moment; an occlusion
    // query around nothing answers 0 once its frame retired.
    WriteTimestamp(first);
    const unsigned occlusion = CreateQuery();
    BeginOcclusionQuery(occlusion);
    EndOcclusionQuery();
    EndOcclusionQuery();  // nothing open: nothing happens
    PresentDirect3D12();
    // Waits for both queries, because each is asserted separately below.
    for (int i = 0; i < 200 && !(QueryReady(first) && QueryReady(occlusion)); ++i) ::Sleep(10);
    ASSERT_TRUE(QueryReady(first));
    // The id was used before, so a value below `end` would be the old result left in place.
    EXPECT_GE(QueryTime(first), end);
    ASSERT_TRUE(QueryReady(occlusion));
    EXPECT_EQ(QueryValue(occlusion), 0);
    // Destroyed ids read as nothing.
    DestroyQuery(second);
    EXPECT_FALSE(QueryReady(second));
    // A destroyed id answers 0 for its time, although the same id held a real value a few lines
    // earlier.
    EXPECT_EQ(QueryTime(second), 0u);
    DestroyQuery(first);
    DestroyQuery(occlusion);
    DestroyTarget(target);
}

namespace {

// One BC1 level of a solid block pattern: every 4x4 block the same 8 bytes.
std::vector<unsigned char> Bc1Level(int width, int height, unsigned char marker) {
    // Sizes round up to whole blocks: 512 x 512 gives 128 * 128 = 16384 blocks, and 2 x 2 or 1 x 1
    // still gives one.
    const int blocks = std::max(1, (width + 3) / 4) * std::max(1, (height + 3) / 4);
    std::vector<unsigned char> bytes(static_cast<std::size_t>(blocks) * 8);
    for (int b = 0; b < blocks; ++b) {
        unsigned char* p = bytes.data() + static_cast<std::size_t>(b) * 8;
        p[0] = marker;
        // This byte follows the block's index modulo 64, so block 65 holds 0x81. Blocks that land
        // in the wrong place therefore compare unequal even though the marker is the same.
        p[1] = static_cast<unsigned char>(0x80 | b % 64);
        p[2] = 0x1F;
        p[3] = 0x00;
        p[4] = p[5] = p[6] = p[7] = static_cast<unsigned char>(marker ^ 0x55);
    }
    return bytes;
}

// `count` is the texture's total number of levels, not how many are returned: first 2 and count 10
// give eight levels, 2 to 9. Level n carries marker + n, so with marker 1 level 2 is filled with
// 3, and the checks can tell the levels apart.
TextureLevels Bc1Levels(int width, int height, int first, int count, unsigned char marker) {
    TextureLevels levels;
    for (int level = first; level < count; ++level)
        levels.push_back(Bc1Level(std::max(width >> level, 1), std::max(height >> level, 1),
                                  static_cast<unsigned char>(marker + level)));
    return levels;
}

// The bytes of one level as the GPU holds them, row after row of blocks.
std::vector<unsigned char> ReadLevel(unsigned id, int level) {
    namespace d3d12 = quorin::core::rhi::d3d12;
    // Copies one level into a buffer the CPU can read, waits for the GPU and returns the rows
    // without their padding. It submits the open command list, so everything recorded before it
    // runs as well.
    d3d12::Context& c = d3d12::Ctx();
    d3d12::TextureRecord* t = d3d12::TextureAt(id);
    // An unknown id gives no bytes, which cannot equal any expected level.
    if (t == nullptr) return {};
    const D3D12_RESOURCE_DESC desc = t->res.resource->GetDesc();
    D3D12_PLACED_SUBRESOURCE_FOOTPRINT footprint{};
    UINT rows = 0;
    UINT64 rowSize = 0, total = 0;
    // For compressed formats the rows are rows of blocks: a 128 x 128 BC1 level has 32 of them
    // with 256 bytes each. `rowSize` is the part in use, while the pitch in the footprint may be
    // larger.
    c.device->GetCopyableFootprints(&desc, static_cast<UINT>(level), 1, 0, &footprint, &rows,
                                    &rowSize, &total);
    ID3D12Resource* readback =
        d3d12::CreateBuffer(total, D3D12_HEAP_TYPE_READBACK, D3D12_RESOURCE_STATE_COPY_DEST);
    if (readback == nullptr) return {};
    // The state is remembered and put back after the copy, so a read in the middle of a case
    // leaves the texture as its user had it.
    const D3D12_RESOURCE_STATES before = t->res.state;
    d3d12::Transition(t->res, D3D12_RESOURCE_STATE_COPY_SOURCE);
    D3D12_TEXTURE_COPY_LOCATION from{};
    from.pResource = t->res.resource;
    from.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
    from.SubresourceIndex = static_cast<UINT>(level);
    D3D12_TEXTURE_COPY_LOCATION to{};
    to.pResource = readback;
    to.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
    to.PlacedFootprint = footprint;
    d3d12::List()->CopyTextureRegion(&to, 0, 0, 0, &from, nullptr);
    d3d12::Transition(t->res, before);
    // The copy is only recorded until now; the buffer may be mapped once the GPU has run it.
    d3d12::SubmitAndWait();
    std::vector<unsigned char> bytes;
    void* mapped = nullptr;
    if (SUCCEEDED(readback->Map(0, nullptr, &mapped))) {
        for (UINT y = 0; y < rows; ++y) {
            // The source advances by the padded pitch while only `rowSize` bytes are kept, which
            // gives the same tight layout that Bc1Level builds.
            const auto* row = static_cast<const unsigned char*>(mapped) + footprint.Offset +
                              std::size_t{footprint.Footprint.RowPitch} * y;
            bytes.insert(bytes.end(), row, row + rowSize);
        }
        readback->Unmap(0, nullptr);
    }
    readback->Release();
    return bytes;
}

}  // namespace

// Creates a texture with only its smaller levels present, then adds, drops and restores detail,
// checking the bytes on the GPU after the changes. A driver without tiled resources takes a
// shorter path with an ordinary texture and returns early.
TEST(Direct3D12Partial, ResidentLevelsComeAndGoWithTheirBytes) {
    REQUIRE_DEVICE();
    namespace d3d12 = quorin::core::rhi::d3d12;
    constexpr unsigned kBc1 = 0x83F1;
    constexpr int kSize = 512;
    // 512 halves nine times down to 1, which makes ten levels, numbered 0 to 9.
    constexpr int kLevels = 10;
    // Bad level arguments make nothing.
    EXPECT_EQ(CreatePartialTexture(kBc1, kSize, kSize, kLevels, kLevels, {}), 0u);
    // The first resident level is 2, but the list starts at level 3: seven levels where eight are
    // needed.
    EXPECT_EQ(CreatePartialTexture(kBc1, kSize, kSize, kLevels, 2,
                                   Bc1Levels(kSize, kSize, 3, kLevels, 1)),
              0u);
    EXPECT_EQ(CreatePartialTexture(0x1234, kSize, kSize, kLevels, 2,
                                   Bc1Levels(kSize, kSize, 2, kLevels, 1)),
              0u);

    // Only levels 2 to 9 are handed over; 0 and 1 have no bytes yet.
    const unsigned id = CreatePartialTexture(kBc1, kSize, kSize, kLevels, 2,
                                             Bc1Levels(kSize, kSize, 2, kLevels, 1));
    ASSERT_NE(id, 0u);
    const bool tiled = d3d12::PartialTexture(id);
    D3D12_FEATURE_DATA_D3D12_OPTIONS options{};
    d3d12::Ctx().device->CheckFeatureSupport(D3D12_FEATURE_D3D12_OPTIONS, &options, sizeof options);
    std::printf("partial texture: %s, %u tile heaps, tiled resources tier %d\n",
                tiled ? "tiled" : "ordinary fallback", d3d12::PartialHeapCount(),
                static_cast<int>(options.TiledResourcesTier));
    // The fallback has no tiles, so the heap checks further down would mean nothing; this branch
    // tests what it does promise, then ends the case.
    if (!tiled) {
        // What the driver says to a reserved texture, for the record.
        D3D12_RESOURCE_DESC d{};
        d.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
        d.Width = kSize;
        d.Height = kSize;
        d.DepthOrArraySize = 1;
        d.MipLevels = kLevels;
        d.Format = DXGI_FORMAT_BC1_UNORM;
        d.SampleDesc.Count = 1;
        d.Layout = D3D12_TEXTURE_LAYOUT_64KB_UNDEFINED_SWIZZLE;
        ID3D12Resource* reserved = nullptr;
        // Asks the device directly and only prints the answer: the result is a record of why the
        // fallback was taken and decides nothing.
        const HRESULT hr = d3d12::Ctx().device->CreateReservedResource(
            &d, D3D12_RESOURCE_STATE_COMMON, nullptr, IID_PPV_ARGS(&reserved));
        std::printf("CreateReservedResource: HRESULT 0x%08lx\n", static_cast<unsigned long>(hr));
        if (reserved != nullptr) reserved->Release();
        // The fallback holds the resident levels only: level 2 is its level 0.
        EXPECT_EQ(d3d12::TextureAt(id)->width, kSize >> 2);
        // The size is 512 >> 2 = 128, and the marker is 1 + 2 = 3, that of the full texture's
        // level 2.
        EXPECT_EQ(ReadLevel(id, 0), Bc1Level(kSize >> 2, kSize >> 2, 3));
        ASSERT_TRUE(SetPartialTextureLevels(id, kBc1, kSize, kSize, kLevels, 0,
                                            Bc1Levels(kSize, kSize, 0, kLevels, 1)));
        EXPECT_EQ(d3d12::TextureAt(id)->width, kSize);
        // With every level present the numbering matches the full texture again: level 1 is 256 x
        // 256 with marker 2. The id is still the one from the creation.
        EXPECT_EQ(ReadLevel(id, 1), Bc1Level(kSize >> 1, kSize >> 1, 2));
        DestroyTexture(id);
        return;
    }
    // A tiled texture reports its full size from the start, even while the two largest levels have
    // no tiles.
    EXPECT_EQ(d3d12::TextureAt(id)->width, kSize);
    EXPECT_GE(d3d12::PartialHeapCount(), 1u);
    EXPECT_EQ(ReadLevel(id, 2), Bc1Level(kSize >> 2, kSize >> 2, 3));
    EXPECT_EQ(ReadLevel(id, 9), Bc1Level(1, 1, 10));  // a packed level
    // More detail: levels 0 and 1 get tiles and their bytes.
    ASSERT_TRUE(SetPartialTextureLevels(id, kBc1, kSize, kSize, kLevels, 0,
                                        Bc1Levels(kSize, kSize, 0, kLevels, 1)));
    EXPECT_EQ(ReadLevel(id, 0), Bc1Level(kSize, kSize, 1));
    EXPECT_EQ(ReadLevel(id, 1), Bc1Level(kSize >> 1, kSize >> 1, 2));
    // Another level count than the texture's own is refused.
    EXPECT_FALSE(SetPartialTextureLevels(id, kBc1, kSize, kSize, kLevels - 1, 0,
                                         Bc1Levels(kSize, kSize, 0, kLevels - 1, 1)));
    // Dropping level 0 and taking it back before the next present keeps its
    // tiles mapped: the bytes are still there without an upload of new ones.
    const std::uint32_t heaps = d3d12::PartialHeapCount();
    ASSERT_TRUE(SetPartialTextureLevels(id, kBc1, kSize, kSize, kLevels, 1,
                                        Bc1Levels(kSize, kSize, 1, kLevels, 1)));
    ASSERT_TRUE(SetPartialTextureLevels(id, kBc1, kSize, kSize, kLevels, 0,
                                        Bc1Levels(kSize, kSize, 0, kLevels, 1)));
    // Had the dropped tiles been given up at once, taking them back could have needed another
    // heap.
    EXPECT_EQ(d3d12::PartialHeapCount(), heaps);
    EXPECT_EQ(ReadLevel(id, 0), Bc1Level(kSize, kSize, 1));
    // Dropped for real: unmapped at the present, tiles reused three presents on.
    ASSERT_TRUE(SetPartialTextureLevels(id, kBc1, kSize, kSize, kLevels, 2,
                                        Bc1Levels(kSize, kSize, 2, kLevels, 1)));
    // One present unmaps the tiles and three more make them free for others, hence four.
    for (int i = 0; i < 4; ++i) PresentDirect3D12();
    const unsigned second = CreatePartialTexture(kBc1, kSize, kSize, kLevels, 0,
                                                 Bc1Levels(kSize, kSize, 0, kLevels, 7));
    ASSERT_NE(second, 0u);
    // The new texture has all its levels, yet the heap count stays: its tiles came from those the
    // first texture gave back.
    EXPECT_EQ(d3d12::PartialHeapCount(), heaps);
    // Marker 7 sets its bytes apart from the first texture's, so old contents of a reused tile
    // would be noticed.
    EXPECT_EQ(ReadLevel(second, 0), Bc1Level(kSize, kSize, 7));
    // The reuse must not touch the tiles the first texture still holds.
    EXPECT_EQ(ReadLevel(id, 2), Bc1Level(kSize >> 2, kSize >> 2, 3));
    DestroyTexture(second);
    DestroyTexture(id);
}

TEST(Direct3D12Mipmaps, ATextureGetsItsLevelsKeepingIdAndLevelZero) {
    REQUIRE_DEVICE();
    namespace d3d12 = quorin::core::rhi::d3d12;
    // Red and blue texels alternating: every level below is their mean.
    constexpr int kWidth = 256, kHeight = 64;
    std::vector<unsigned char> bytes(static_cast<std::size_t>(kWidth) * kHeight * 4);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            unsigned char* p = bytes.data() + (static_cast<std::size_t>(y) * kWidth + x) * 4;
            // A chequerboard, so every 2 x 2 block has two red and two blue texels and averages to
            // 127.5 in both channels.
            const bool red = (x + y) % 2 == 0;
            p[0] = red ? 255 : 0;
            p[1] = 0;
            p[2] = red ? 0 : 255;
            p[3] = 255;
        }
    }
    Image image{std::malloc(bytes.size()), kWidth, kHeight, 1, 7};
    std::memcpy(image.data, bytes.data(), bytes.size());
    Texture texture = CreateTexture(image);
    FreeImage(image);
    ASSERT_NE(texture.id, 0u);

    // Refused, and left as they are: one level, block-compressed, depth.
    EXPECT_FALSE(d3d12::GenerateMipChain(texture.id, 1));
    // The refused call must leave the record alone, not only answer false.
    EXPECT_EQ(d3d12::TextureAt(texture.id)->levels, 1);
    const unsigned compressed =
        CreateCompressedTexture(0x8E8C, 4, 4, {std::vector<unsigned char>(16)});
    ASSERT_NE(compressed, 0u);
    EXPECT_FALSE(d3d12::GenerateMipChain(compressed, 3));
    EXPECT_EQ(d3d12::TextureAt(compressed)->levels, 1);
    DestroyTexture(compressed);
    const unsigned depth = CreateDepthTexture(8, 8);
    ASSERT_NE(depth, 0u);
    EXPECT_FALSE(d3d12::GenerateMipChain(depth, 4));
    DestroyTexture(depth);

    ::testing::internal::CaptureStdout();
    // Takes the texture itself, because it writes the new level count into it when the levels were
    // made.
    GenerateMipmaps(texture);
    const std::string log = ::testing::internal::GetCapturedStdout();
    // Made again with nine levels as a render target, same id, same picture.
    const d3d12::TextureRecord* t = d3d12::TextureAt(texture.id);
    ASSERT_NE(t, nullptr);
    // The longer side sets the count: 256 down to 1 is nine levels, while the height stays at 1
    // once it gets there.
    EXPECT_EQ(t->levels, 9);
    // The levels are drawn, which needs a render target view that the plain texture did not have.
    EXPECT_NE(t->rtv, d3d12::kNoIndex);
    Image back = ReadTexture(texture);
    ASSERT_NE(back.data, nullptr);
    // The texture was made again, so level 0 had to be copied over, and exactly: no byte may
    // differ.
    EXPECT_EQ(std::memcmp(back.data, bytes.data(), bytes.size()), 0);
    FreeImage(back);
    // This comes after the checks on the record and on level 0, which hold with or without
    // descriptor tables.
    if (!TexturesRead()) {
        // Each level reads the one above through a descriptor table: without
        // tables the levels stay unfilled and the caller hears so.
        EXPECT_EQ(texture.mipmaps, 1);
        EXPECT_NE(log.find("os mipmaps nao puderam ser gerados"), std::string::npos) << log;
        DestroyTexture(texture.id);
        GTEST_SKIP() << kNoTables;
    }
    ASSERT_EQ(texture.mipmaps, 9) << log;
    EXPECT_NE(log.find("Mipmaps generated automatically, total: 9"), std::string::npos);
    // 128 x 32 down to 1 x 1, each texel the mean of red and blue.
    const int sizes[8][2] = {{128, 32}, {64, 16}, {32, 8}, {16, 4}, {8, 2}, {4, 1}, {2, 1}, {1, 1}};
    // `sizes` begins with level 1, hence the level - 1 in the index.
    for (int level = 1; level < 9; ++level) {
        const std::vector<unsigned char> pixels = ReadLevel(texture.id, level);
        const std::size_t count =
            static_cast<std::size_t>(sizes[level - 1][0]) * sizes[level - 1][1];
        // ReadLevel has already removed the row padding, so the size is exactly four bytes per
        // texel.
        ASSERT_EQ(pixels.size(), count * 4) << "level " << level;
        EXPECT_NEAR(pixels[0], 128, kTolerance) << "level " << level;
        EXPECT_NEAR(pixels[2], 128, kTolerance) << "level " << level;
        // The last texel is checked as well as the first, so a level that was filled only in part
        // is caught.
        EXPECT_NEAR(pixels[count * 4 - 4], 128, kTolerance) << "level " << level;
    }
    DestroyTexture(texture.id);
}

TEST(Direct3D12Copies, ResolveOrRegionCopyAndAStretchedCopyByDraw) {
    REQUIRE_DEVICE();
    // The window, multisampled when an earlier case left it so, copied whole
    // into a single-sample target: a resolve or a region copy, no program.
    EndTarget();
    ClearTarget(Color{10, 200, 30, 255});
    RenderTexture whole = CreateRenderTarget(64, 64);
    ASSERT_NE(whole.id, 0u);
    // Framebuffer 0 is the window itself.
    CopyTarget(0, whole.id, 0, 0, 64, 64, 0, 0, 64, 64, CopyColor);
    Image resolved = ReadTexture(whole.texture);
    ASSERT_NE(resolved.data, nullptr);
    ExpectColor(At(resolved, 32, 32), 10, 200, 30, "window copied whole");
    FreeImage(resolved);
    DestroyTarget(whole);

    // Two by two texels stretched over eight by eight pixels.
    RenderTexture small = CreateRenderTarget(2, 2);
    RenderTexture large = CreateRenderTarget(8, 8);
    const unsigned char texels[16] = {255, 0, 0,   255, 0,   255, 0,   255,
                                      0,   0, 255, 255, 255, 255, 255, 255};
    // Written straight into the texture, so the source needs no draw and no program.
    WriteTexture(small.texture, texels);
    BeginTarget(large);
    ClearTarget(Color{0, 0, 0, 255});
    EndTarget();
    ::testing::internal::CaptureStdout();
    // The source is 2 x 2 and the destination 8 x 8; the sizes differ, so a plain region copy
    // cannot do it and the copy has to be drawn.
    CopyTarget(small.id, large.id, 0, 0, 2, 2, 0, 0, 8, 8, CopyColor);
    const std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(log.find("ainda nao existe"), std::string::npos) << log;
    // The source is read back and used as the expectation, so both pictures have the same row
    // order and no flip is needed in the comparison.
    Image source = ReadTexture(small.texture);
    Image stretched = ReadTexture(large.texture);
    ASSERT_NE(source.data, nullptr);
    ASSERT_NE(stretched.data, nullptr);
    const auto* from = static_cast<const unsigned char*>(source.data);
    const auto* to = static_cast<const unsigned char*>(stretched.data);
    // Without descriptor tables the draw cannot read its source: it is left
    // out, said once.
    const bool drawn = TexturesRead();
    EXPECT_EQ(log.find("o pipeline da copia nao pode ser criado"), std::string::npos) << log;
    // The message must be there exactly when the draw was left out, so the search result is
    // compared with `drawn` instead of being expected outright.
    EXPECT_EQ(log.find("a copia desenhada le a origem por uma tabela de descritores") ==
                  std::string::npos,
              drawn)
        << log;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            // Each texel covers 4 x 4 pixels: pixel (5, 2) belongs to texel (1, 0), which starts
            // at byte 4.
            const unsigned char* want = drawn ? from + ((y / 4) * 2 + x / 4) * 4 : nullptr;
            for (int k = 0; k < 3; ++k) {
                // A copy left out keeps the destination's clear.
                const int expected = want != nullptr ? want[k] : 0;
                EXPECT_NEAR(to[(y * 8 + x) * 4 + k], expected, kTolerance)
                    << "pixel " << x << "," << y << " channel " << k;
            }
        }
    }
    FreeImage(source);
    FreeImage(stretched);
    DestroyTarget(small);
    DestroyTarget(large);
    // Skips only now, after the untouched destination and the message have been checked.
    if (!drawn) GTEST_SKIP() << kNoTables;
}

TEST(Direct3D12Breadcrumbs, TheSwitchNeverStopsTheOpen) {
    REQUIRE_DEVICE();
    namespace platform = quorin::core::platform;
    platform::CloseAppWindow();
    _putenv("QUORIN_D3D12_DRED=1");
    ::testing::internal::CaptureStdout();
    // The switch is read during the open, so it is set before and removed after. The result goes
    // into the environment because later cases use this window.
    environment->opened = platform::OpenAppWindow(64, 64, "quorin-d3d12");
    const std::string log = ::testing::internal::GetCapturedStdout();
    _putenv("QUORIN_D3D12_DRED=");
    ASSERT_TRUE(environment->opened);
    ASSERT_EQ(ActiveGraphicsApi(), GraphicsApi::DirectX12) << log;
    // Where the system has no breadcrumbs (Wine) nothing is said of them.
    if (log.find("DIRECTX 12: DRED ligado") == std::string::npos) {
        EXPECT_EQ(log.find("DRED"), std::string::npos) << log;
    }
    // The default program and texture went with the closed device, so they are made again for this
    // one, as SetUp did for the first.
    PrepareDefaults();
    ClearTarget(Color{0, 0, 255, 255});
    Image screen = ReadScreen(4, 4);
    ASSERT_NE(screen.data, nullptr);
    EXPECT_NEAR(static_cast<const unsigned char*>(screen.data)[2], 255, kTolerance);
    FreeImage(screen);
}

TEST(Direct3D12Targets, CompletenessIsReportedAndSampleCountsAreAsked) {
    REQUIRE_DEVICE();
    namespace d3d12 = quorin::core::rhi::d3d12;
    // Sample counts are powers of two, and 1 means that multisampling is not available.
    const int most = MaxSamples();
    EXPECT_TRUE(most == 1 || most == 2 || most == 4 || most == 8) << most;
    // A window that opened with four samples proves four are there.
    if (d3d12::Ctx().samples == 4) {
        EXPECT_GE(most, 4);
    }

    const unsigned empty = CreateFramebuffer();
    ASSERT_NE(empty, 0u);
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(FramebufferComplete(empty));
    std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(
        log.find("FBO: [ID " + std::to_string(empty) + "] Framebuffer has a missing attachment"),
        std::string::npos)
        << log;

    // Two targets of different sizes, used only to borrow a colour texture from one and a depth
    // buffer from the other.
    RenderTexture color = CreateRenderTarget(256, 256);
    RenderTexture depth = CreateRenderTarget(128, 128);
    AttachTexture(empty, color.texture.id, Attachment::Color0, AttachmentKind::Texture2D, 0);
    AttachTexture(empty, depth.depth.id, Attachment::Depth, AttachmentKind::Renderbuffer, 0);
    ::testing::internal::CaptureStdout();
    // Both attachments are present now, but 256 x 256 and 128 x 128 do not match, so the answer is
    // still false and the message is a different one.
    EXPECT_FALSE(FramebufferComplete(empty));
    log = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(
        log.find("FBO: [ID " + std::to_string(empty) + "] Framebuffer has incomplete attachment"),
        std::string::npos)
        << log;
    // Out of range and destroyed ids answer false without a word.
    DestroyFramebuffer(color.id);
    ::testing::internal::CaptureStdout();
    // The id was valid a moment ago, so this covers a stale id; 100000 covers one that was never
    // handed out.
    EXPECT_FALSE(FramebufferComplete(color.id));
    EXPECT_FALSE(FramebufferComplete(100000));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    // Attaching id 0 removes the depth attachment. The depth buffer belongs to `depth`, so the
    // framebuffer lets go of it before either is destroyed.
    AttachTexture(empty, 0, Attachment::Depth, AttachmentKind::Renderbuffer, 0);
    DestroyFramebuffer(empty);
    DestroyTexture(color.texture.id);
    DestroyTarget(depth);
}

namespace {

// The argument records of the last culled list, read back after the GPU ran.
std::vector<d3d12::CullArguments> ReadArguments(ID3D12Resource* arguments, std::uint32_t count) {
    std::vector<d3d12::CullArguments> out;
    const std::uint64_t bytes = std::uint64_t{count} * sizeof(d3d12::CullArguments);
    // An empty vector is returned if the buffer cannot be made or mapped, and the caller's size
    // assertion catches it.
    ID3D12Resource* readback =
        d3d12::CreateBuffer(bytes, D3D12_HEAP_TYPE_READBACK, D3D12_RESOURCE_STATE_COPY_DEST);
    if (readback == nullptr) return out;
    ID3D12GraphicsCommandList* list = d3d12::List();
    // The barrier is written out by hand because only the bare resource is known here, without a
    // record of its state. It therefore relies on the culling pass having left the buffer ready as
    // indirect arguments.
    D3D12_RESOURCE_BARRIER b{};
    b.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
    b.Transition.pResource = arguments;
    b.Transition.Subresource = D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES;
    b.Transition.StateBefore = D3D12_RESOURCE_STATE_INDIRECT_ARGUMENT;
    b.Transition.StateAfter = D3D12_RESOURCE_STATE_COPY_SOURCE;
    list->ResourceBarrier(1, &b);
    list->CopyBufferRegion(readback, 0, arguments, 0, bytes);
    // Swapping the two states turns the same barrier round, so the buffer is ready for indirect
    // draws again after the copy.
    std::swap(b.Transition.StateBefore, b.Transition.StateAfter);
    list->ResourceBarrier(1, &b);
    d3d12::SubmitAndWait();
    void* mapped = nullptr;
    const D3D12_RANGE range{0, static_cast<SIZE_T>(bytes)};
    if (SUCCEEDED(readback->Map(0, &range, &mapped))) {
        out.resize(count);
        std::memcpy(out.data(), mapped, bytes);
        // An empty written range tells Direct3D that the CPU changed nothing.
        const D3D12_RANGE none{0, 0};
        readback->Unmap(0, &none);
    }
    readback->Release();
    return out;
}

}  // namespace

// Culls three boxes against a simple view and reads the draw arguments back from the GPU. A culled
// draw keeps its record and only gets zero instances, so the position of each run in the buffer
// does not depend on what was culled.
TEST(Direct3D12Culling, BoxesGetZeroInstancesWhenOutsideTheFrustum) {
    REQUIRE_DEVICE();
    ::testing::internal::CaptureStdout();
    const bool supported = GpuCullingSupported();
    const std::string log = ::testing::internal::GetCapturedStdout();
    // Runs are refused before a pyramid exists in the frame.
    const IndexedDraw draws[3] = {{36, 0, 0, 7, 2}, {36, 36, -4, 5, 0}, {6, 72, 0, 3, 1}};
    // With the identity as view-projection the boxes are in clip space: the
    // first in view, the second past the far plane, the third off screen.
    const CullBox boxes[3] = {{-0.5f, -0.5f, 0.0f, 0.5f, 0.5f, 0.5f},
                              {-0.5f, -0.5f, 2.0f, 0.5f, 0.5f, 3.0f},
                              {2.0f, -0.5f, 0.0f, 3.0f, 0.5f, 0.5f}};
    // Run i covers the draws from starts[i] up to, but not including, starts[i + 1]: run 0 has
    // draws 0 and 1, run 1 has none and run 2 has draw 2. Three runs therefore need four entries.
    const int starts[4] = {0, 2, 2, 3};
    float identity[16] = {};
    // i * 5 steps along the diagonal of a 4 x 4 matrix: elements 0, 5, 10 and 15.
    for (int i = 0; i < 4; ++i) identity[i * 5] = 1.0f;
    EXPECT_FALSE(CullRuns(draws, boxes, starts, 3, identity));
    if (!supported) {
        // Without support the calls have to be harmless, so they are made before the case skips.
        EXPECT_FALSE(BuildDepthPyramid());
        DrawCulledRun(0);  // draws nothing, without a failure
        GTEST_SKIP() << "no GPU culling here: " << log;
    }
    // The clear also resets the depth, so nothing can hide the box that is in view and only the
    // frustum decides.
    ClearTarget(Color{0, 0, 0, 255});
    ASSERT_TRUE(BuildDepthPyramid());
    const int empty[2] = {0, 0};
    EXPECT_FALSE(CullRuns(draws, boxes, empty, 1, identity)) << "a list of no draws";
    ASSERT_TRUE(CullRuns(draws, boxes, starts, 3, identity));
    ID3D12Resource* arguments = nullptr;
    std::uint64_t offset = 0;
    std::uint32_t count = 0;
    ASSERT_TRUE(d3d12::CulledRunArguments(2, arguments, offset, count));
    // Two records come before run 2, and a record is five 32-bit values: 2 * 20 = 40 bytes.
    EXPECT_EQ(offset, 40u);
    EXPECT_EQ(count, 1u);
    EXPECT_FALSE(d3d12::CulledRunArguments(1, arguments, offset, count)) << "an empty run";
    EXPECT_FALSE(d3d12::CulledRunArguments(3, arguments, offset, count));
    ASSERT_TRUE(d3d12::CulledRunArguments(0, arguments, offset, count));
    // The runs share one buffer, so reading three records from its start covers every draw of the
    // list.
    const std::vector<d3d12::CullArguments> records = ReadArguments(arguments, 3);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].indexCount, 36u);
    // The draw's own instance count has to come through unchanged, not merely as some number above
    // zero.
    EXPECT_EQ(records[0].instanceCount, 7u) << "in view, in front of a cleared depth buffer";
    EXPECT_EQ(records[0].firstInstance, 2u);
    EXPECT_EQ(records[1].instanceCount, 0u) << "beyond the far plane";
    EXPECT_EQ(records[1].firstIndex, 36u);
    // The remaining fields of a culled draw keep their values, the negative base vertex included.
    EXPECT_EQ(records[1].baseVertex, -4);
    EXPECT_EQ(records[2].instanceCount, 0u) << "off screen";
    EXPECT_EQ(records[2].indexCount, 6u);
    // The pyramid belongs to its frame: the next one culls nothing before
    // building its own.
    PresentDirect3D12();
    EXPECT_FALSE(CullRuns(draws, boxes, starts, 3, identity));
}

TEST(Direct3D12Culling, TheSwitchTurnsThePassOffUntilTheNextOpen) {
    REQUIRE_DEVICE();
    namespace platform = quorin::core::platform;
    platform::CloseAppWindow();
    // Set before the open, because the answer is settled for the device's lifetime; changing the
    // variable later has no effect on it.
    _putenv("QUORIN_D3D12_DESCARTE=0");
    environment->opened = platform::OpenAppWindow(64, 64, "quorin-d3d12");
    ASSERT_TRUE(environment->opened);
    ASSERT_EQ(ActiveGraphicsApi(), GraphicsApi::DirectX12);
    EXPECT_FALSE(GpuCullingSupported());
    _putenv("QUORIN_D3D12_DESCARTE=");
    EXPECT_FALSE(GpuCullingSupported()) << "decided once per device";
    EXPECT_FALSE(BuildDepthPyramid());
    platform::CloseAppWindow();
    // Opens once more without the switch, so the following cases have the culling pass available
    // again.
    environment->opened = platform::OpenAppWindow(64, 64, "quorin-d3d12");
    ASSERT_TRUE(environment->opened);
    PrepareDefaults();
}

// Checks how much of the frame's pose buffer a draw uses and how the buffer grows. The numbers
// assume a fresh frame and nothing else drawing instances in between, so the order of the calls is
// part of the test.
TEST(Direct3D12Draws, InstancePosesGoToTheFramesGrowingBuffer) {
    REQUIRE_DEVICE();
    d3d12::Context& c = d3d12::Ctx();
    if (c.copyQueue == nullptr) GTEST_SKIP() << "no copy queue: poses come from upload memory";
    Mesh cube = CubeMesh(1, 1, 1);
    Material material = DefaultMaterial();
    // Presents first, so that the counting starts in a new frame and not after poses from an
    // earlier case.
    PresentDirect3D12();
    // Refers to the current frame's slot, and the checks through it hold until the next present
    // moves on to another one.
    const d3d12::Frame& frame = c.frames[c.frameIndex];
    EXPECT_EQ(frame.posesUsed, 0u) << "a frame begins with its poses unused";
    std::vector<Matrix> poses(70000, ops::Identity());
    // Freed slots stay in the list, so the number of live buffers is the size less the free ones.
    const std::size_t buffersBefore = c.buffers.size() - c.freeBuffers.size();
    DrawMeshInstances(cube, material, poses.data(), 3);
    // Three matrices of 64 bytes are 192, which rounds up to 256.
    EXPECT_EQ(frame.posesUsed, 256u) << "three poses, rounded to 256 bytes";
    EXPECT_EQ(frame.poseCapacity, 0x400000u);
    ID3D12Resource* first = frame.poses;
    // 70000 * 64 = 4,480,000 bytes do not fit in the 4,194,304 there are, so the buffer has to
    // grow in the middle of the frame.
    DrawMeshInstances(cube, material, poses.data(), 70000);
    EXPECT_EQ(frame.poseCapacity, 0x800000u) << "doubled to hold 4,480,000 bytes";
    EXPECT_NE(frame.poses, first);
    // The count starts again in the new buffer: the 256 bytes of the first draw stay behind in the
    // old one. 4,480,000 is already a multiple of 256.
    EXPECT_EQ(frame.posesUsed, 4480000u);
    EXPECT_EQ(c.buffers.size() - c.freeBuffers.size(), buffersBefore)
        << "the poses' record goes with its draw";
    // The instanced draw binds its poses for a moment and must not leave that binding behind.
    EXPECT_EQ(c.draw.vertexBuffer, 0u);
    _putenv("QUORIN_D3D12_POSES=0");  // read once per process: no effect now
    DrawMeshInstances(cube, material, poses.data(), 1);
    _putenv("QUORIN_D3D12_POSES=");
    // A single pose still takes 256 bytes, added after the large block.
    EXPECT_EQ(frame.posesUsed, 4480000u + 256u);
    PresentDirect3D12();
    // DefaultMaterial allocates the map table, and the caller frees it.
    std::free(material.maps);
    DestroyMesh(cube);
}

namespace {

// Bytes no driver takes for a shader: draws with it build their input
// layout and then fail to make a pipeline, which is all the layout cases need.
class BogusBlob : public ID3DBlob {
public:
    // Offers no interface at all and clears the output, so a caller cannot go on with an old
    // pointer.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    // The object deletes itself at zero, so it has to come from `new` and must not be touched
    // after the last Release. The count is a plain integer, which is enough as long as a single
    // thread uses the blob.
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }
    LPVOID STDMETHODCALLTYPE GetBufferPointer() override { return bytes_; }
    SIZE_T STDMETHODCALLTYPE GetBufferSize() override { return sizeof bytes_; }

private:
    // Private, so that a BogusBlob on the stack or a direct delete from outside does not compile.
    virtual ~BogusBlob() = default;
    // Starts at 1: the creator holds the first reference, as usual for COM objects.
    ULONG references_ = 1;
    unsigned char bytes_[64] = {};
};

// A program record reading a position at location 0 and a colour at 3.
unsigned BogusProgram() {
    // Adds a program record by hand, without the translator or the compiler, so the layout cases
    // need no working HLSL compiler. The id returned is the record's index, as with programs made
    // the normal way.
    d3d12::Context& c = d3d12::Ctx();
    c.programs.emplace_back();
    d3d12::ProgramRecord& p = c.programs.back();
    // The serial is new for every program, so cached layouts can tell a program from an earlier
    // one that had the same index.
    p.serial = ++c.programSerial;
    p.vertex = new BogusBlob;
    p.pixel = new BogusBlob;
    p.attributes.push_back({"vertexPosition", "POSITION", "float3", 0, 1, false});
    p.attributes.push_back({"vertexColor", "COLOR", "float4", 3, 1, false});
    return static_cast<unsigned>(c.programs.size() - 1);
}

}  // namespace

// Follows one vertex array's layout cache through reuse, a rebuild and the replacement of its
// oldest entry. The draws fail at the pipeline, but by then the layout has been built, and that is
// what the case looks at.
TEST(Direct3D12Draws, InputLayoutsAreKeptPerProgramOnTheVertexArray) {
    REQUIRE_DEVICE();
    d3d12::Context& c = d3d12::Ctx();
    const unsigned va = CreateVertexArray();
    ASSERT_NE(va, 0u);
    BindVertexArray(va);
    const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const unsigned buffer = CreateVertexBuffer(positions, sizeof positions, false);
    SetVertexAttribute(0, 3, ComponentType::Float, false, 0, 0);
    EnableVertexAttribute(0);
    const float white[4] = {1, 1, 1, 1};
    // Location 3 has no buffer, so the program's colour input has to be fed with this constant.
    DisableVertexAttribute(3, white);
    std::vector<unsigned> programs;
    // Five programs, one more than the cache has entries.
    for (int i = 0; i < 5; ++i) programs.push_back(BogusProgram());

    ::testing::internal::CaptureStdout();
    UseProgram(programs[0]);
    DrawArrays(0, 3);
    d3d12::VertexArrayRecord& record = c.vertexArrays[va];
    // A reference into the record, not a copy, so the later checks see what the following draws do
    // to the entry.
    const d3d12::LayoutCacheEntry& entry = record.layouts[0];
    ASSERT_TRUE(entry.valid);
    EXPECT_EQ(entry.program, c.programs[programs[0]].serial);
    ASSERT_EQ(entry.elements.size(), 2u);
    EXPECT_EQ(entry.elements[0].Format, DXGI_FORMAT_R32G32B32_FLOAT);
    EXPECT_EQ(entry.elements[1].Format, DXGI_FORMAT_R32G32B32A32_FLOAT) << "a constant colour";
    EXPECT_EQ(entry.elements[1].InputSlot, 1u);
    EXPECT_EQ(entry.slots[0], 0u);
    // The low half is the attribute location, 3, and bit 32 is set for a location fed by a
    // constant. Slot 0 reads location 0 from a real buffer, so its value is plain 0.
    EXPECT_EQ(entry.slots[1], 3u | (std::uint64_t{1} << 32));
    EXPECT_EQ(entry.key.size(), 4u);
    const std::uint64_t built = entry.serial;

    // The same program on the same shape reuses the layout.
    DrawArrays(0, 3);
    // The entry's serial changes when the layout is built, so an equal value means that the cached
    // one was used.
    EXPECT_EQ(entry.serial, built);
    // A divisor changes the shape: the layout is built again, per instance.
    SetAttributeDivisor(0, 2);
    DrawArrays(0, 3);
    EXPECT_NE(entry.serial, built);
    EXPECT_EQ(entry.elements[0].InputSlotClass, D3D12_INPUT_CLASSIFICATION_PER_INSTANCE_DATA);
    EXPECT_EQ(entry.elements[0].InstanceDataStepRate, 2u);
    EXPECT_EQ(entry.key[1], 3) << "divisor + 1";
    // Puts the divisor back before the other programs draw, so they share one shape and differ
    // only by program.
    SetAttributeDivisor(0, 0);

    // Four programs share the vertex array; a fifth takes the oldest entry.
    for (int i = 1; i < 5; ++i) {
        UseProgram(programs[static_cast<std::size_t>(i)]);
        DrawArrays(0, 3);
    }
    // Program 0 was the oldest entry, so program 4 takes its place while entries 1 and 3 stay with
    // their programs.
    EXPECT_EQ(record.layouts[0].program, c.programs[programs[4]].serial);
    EXPECT_EQ(record.layouts[1].program, c.programs[programs[1]].serial);
    EXPECT_EQ(record.layouts[3].program, c.programs[programs[3]].serial);
    const std::string log = ::testing::internal::GetCapturedStdout();
    // Proves that the draws really got as far as making a pipeline and were not dropped earlier.
    EXPECT_NE(log.find("DIRECTX 12: o pipeline nao pode ser criado"), std::string::npos) << log;

    StopProgram();
    for (unsigned id : programs) DestroyProgram(id);
    UnbindVertexArray();
    DestroyVertexArray(va);
    DestroyVertexBuffer(buffer);
}

namespace {

// Pixels of an RGBA8 image whose red channel is near `red`.
int CountRed(const Image& image, int red) {
    // Counts over the whole picture, so the result does not depend on the row order. It needs four
    // bytes per pixel.
    const auto* p = static_cast<const unsigned char*>(image.data);
    int count = 0;
    for (int i = 0; i < image.width * image.height; ++i) {
        if (std::abs(p[i * 4] - red) <= kTolerance) ++count;
    }
    return count;
}

}  // namespace

// Attaches a texture that was created without render target support. Direct3D 12 fixes that
// property when a resource is created, so a new resource has to take the old one's place behind
// the same id, with the pixels copied over.
TEST(Direct3D12Targets, AttachingAnOrdinaryTextureMakesItARenderTargetKeepingIt) {
    REQUIRE_DEVICE();
    namespace d3d12 = quorin::core::rhi::d3d12;
    unsigned char texels[4 * 4 * 4];
    for (int i = 0; i < 64; ++i) texels[i] = static_cast<unsigned char>(i * 4 + 1);
    const unsigned id = CreateTextureStorage(texels, 4, 4, 7, 1);
    ASSERT_NE(id, 0u);
    // The precondition of the case: with a render target view already there, the attachment would
    // have nothing to convert.
    ASSERT_EQ(d3d12::TextureAt(id)->rtv, d3d12::kNoIndex);
    ID3D12Resource* before = d3d12::TextureAt(id)->res.resource;

    const unsigned framebuffer = CreateFramebuffer();
    ASSERT_NE(framebuffer, 0u);
    BindFramebuffer(framebuffer);
    ::testing::internal::CaptureStdout();
    // Asks for level 1 on purpose. The call logs that mip levels cannot be attached and still
    // attaches the texture, as the checks below show.
    AttachTexture(framebuffer, id, Attachment::Color0, AttachmentKind::Texture2D, 1);
    const std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("DIRECTX 12: prender um nivel de mip no framebuffer ainda nao existe"),
              std::string::npos)
        << log;
    EXPECT_EQ(d3d12::Ctx().draw.framebuffer, 0u) << "attaching leaves the window bound";
    // Looked up again by id after the attachment, rather than kept from before it.
    const d3d12::TextureRecord* t = d3d12::TextureAt(id);
    ASSERT_NE(t, nullptr) << "the id stays the caller's";
    EXPECT_NE(t->rtv, d3d12::kNoIndex);
    EXPECT_NE(t->res.resource, before);
    EXPECT_EQ(t->width, 4);
    EXPECT_EQ(t->height, 4);
    Image kept = ReadTexture(Texture{id, 4, 4, 1, 7});
    ASSERT_NE(kept.data, nullptr);
    // Exact comparison, since the contents are copied and not drawn.
    EXPECT_EQ(std::memcmp(kept.data, texels, sizeof texels), 0) << "contents copied over";
    FreeImage(kept);
    EXPECT_TRUE(FramebufferComplete(framebuffer));

    // Now drawn into: a clear reaches the texture.
    RenderTexture target{framebuffer, Texture{id, 4, 4, 1, 7}, Texture{}};
    BeginTarget(target);
    ClearTarget(Color{90, 20, 200, 255});
    EndTarget();
    Image cleared = ReadTexture(Texture{id, 4, 4, 1, 7});
    ASSERT_NE(cleared.data, nullptr);
    ExpectColor(At(cleared, 2, 2), 90, 20, 200, "cleared through the framebuffer");
    FreeImage(cleared);

    // Already a render target: attaching again keeps its resource.
    ID3D12Resource* renderable = d3d12::TextureAt(id)->res.resource;
    // Nothing needs converting this time, so the resource pointer must stay the same; making it
    // again would cost a copy for no gain.
    AttachTexture(framebuffer, id, Attachment::Color0, AttachmentKind::Texture2D, 0);
    EXPECT_EQ(d3d12::TextureAt(id)->res.resource, renderable);
    DestroyFramebuffer(framebuffer);
    DestroyTexture(id);
}

// A resource has one clear colour fixed at its creation, with which clears are fast. Adopting
// another colour means making the texture again, so that happens only for a colour that repeats.
// The case watches the resource pointer to see when it does.
TEST(Direct3D12Targets, ANewClearColourIsAdoptedOnTheThirdClearInARow) {
    REQUIRE_DEVICE();
    namespace d3d12 = quorin::core::rhi::d3d12;
    RenderTexture target = CreateRenderTarget(8, 8);
    ASSERT_NE(target.id, 0u);
    // Looks the record up at every call, because the resource behind the id is what may change.
    auto resource = [&] { return d3d12::TextureAt(target.texture.id)->res.resource; };
    BeginTarget(target);
    // Alternating colours never make the texture again.
    ID3D12Resource* first = resource();
    // Six clears, but never the same colour twice in a row, so the count towards the third clear
    // never gets there.
    for (int i = 0; i < 6; ++i)
        ClearTarget(i % 2 == 0 ? Color{255, 0, 0, 255} : Color{0, 0, 255, 255});
    EXPECT_EQ(resource(), first);
    // The same new colour: kept on the second clear, made again on the third.
    const Color green{0, 255, 0, 255};
    ClearTarget(green);
    ClearTarget(green);
    EXPECT_EQ(resource(), first);
    // The third green clear in a row; the pointer is still the old one after the second.
    ClearTarget(green);
    EXPECT_NE(resource(), first);
    const float* adopted = d3d12::TextureAt(target.texture.id)->clearColor;
    EXPECT_EQ(adopted[0], 0.0f);
    EXPECT_EQ(adopted[1], 1.0f);
    EXPECT_EQ(adopted[3], 1.0f);
    EndTarget();
    Image image = ReadTexture(target.texture);
    ASSERT_NE(image.data, nullptr);
    // The texture was replaced while it was the bound target, so this also shows that the clear
    // went into the new resource.
    ExpectColor(At(image, 4, 4), 0, 255, 0, "the clear after the texture was made again");
    FreeImage(image);

    // A scissored clear covers the rectangle only and counts for nothing;
    // with the colour writes off nothing of the colour changes.
    BeginTarget(target);
    ClearTarget(Color{0, 0, 0, 255});
    ID3D12Resource* kept = resource();
    BeginScissor(0, 0, 4, 4);
    // Three equal clears would be enough to adopt red if they covered the whole target; inside a
    // scissor they must not count.
    for (int i = 0; i < 3; ++i) ClearTarget(Color{255, 0, 0, 255});
    EndScissor();
    EXPECT_EQ(resource(), kept);
    SetColorWrite(false, false, false, false);
    // With the colour writes off this clear must change nothing. If it went through, all 64 pixels
    // would be red instead of 16.
    ClearTarget(Color{255, 0, 0, 255});
    SetColorWrite(true, true, true, true);
    EndTarget();
    image = ReadTexture(target.texture);
    ASSERT_NE(image.data, nullptr);
    EXPECT_EQ(CountRed(image, 255), 16) << "a 4 x 4 scissor of an 8 x 8 target";
    FreeImage(image);
    DestroyTarget(target);
}

TEST(Direct3D12Targets, MultisampledRenderbuffersAttachResolveAndDetach) {
    REQUIRE_DEVICE();
    namespace d3d12 = quorin::core::rhi::d3d12;
    // Falls back to a single sample where four are not available; attaching and detaching are
    // tested either way.
    const int samples = MaxSamples() >= 4 ? 4 : 1;
    const unsigned color =
        CreateMultisampleRenderbuffer(16, 16, samples, RenderbufferFormat::Rgba8);
    const unsigned depth =
        CreateMultisampleRenderbuffer(16, 16, samples, RenderbufferFormat::Depth24);
    const unsigned wide =
        CreateMultisampleRenderbuffer(16, 16, samples, RenderbufferFormat::Rgba16F);
    ASSERT_NE(color, 0u);
    ASSERT_NE(depth, 0u);
    ASSERT_NE(wide, 0u);
    EXPECT_EQ(d3d12::TextureAt(color)->samples, samples);
    EXPECT_NE(d3d12::TextureAt(color)->rtv, d3d12::kNoIndex);
    EXPECT_NE(d3d12::TextureAt(depth)->dsv, d3d12::kNoIndex);
    // The format asked for has to reach the resource; the other two renderbuffers are checked
    // through their views.
    EXPECT_EQ(d3d12::TextureAt(wide)->format, DXGI_FORMAT_R16G16B16A16_FLOAT);

    const unsigned framebuffer = CreateFramebuffer();
    AttachTexture(framebuffer, color, Attachment::Color0, AttachmentKind::Renderbuffer, 0);
    AttachTexture(framebuffer, depth, Attachment::Depth, AttachmentKind::Renderbuffer, 0);
    EXPECT_TRUE(FramebufferComplete(framebuffer));
    BindFramebuffer(framebuffer);
    ClearTarget(Color{30, 160, 250, 255});
    RenderTexture resolved = CreateRenderTarget(16, 16);
    // The source may hold four samples per pixel and the destination holds one, so an equal-sized
    // copy has to resolve them.
    CopyTarget(framebuffer, resolved.id, 0, 0, 16, 16, 0, 0, 16, 16, CopyColor);
    UnbindFramebuffer();
    Image image = ReadTexture(resolved.texture);
    ASSERT_NE(image.data, nullptr);
    ExpectColor(At(image, 8, 8), 30, 160, 250, "multisampled renderbuffer resolved");
    FreeImage(image);

    // Detaching forgets both attachments and destroys neither.
    BindFramebuffer(framebuffer);
    DetachRenderbuffers(framebuffer);
    // Detaching also leaves the window bound, although the framebuffer was bound just before.
    EXPECT_EQ(d3d12::Ctx().draw.framebuffer, 0u);
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(FramebufferComplete(framebuffer));
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("Framebuffer has a missing attachment"),
              std::string::npos);
    // The renderbuffer outlives the detachment and is destroyed by its own call below.
    ASSERT_NE(d3d12::TextureAt(color), nullptr);
    DestroyRenderbuffer(color);
    DestroyRenderbuffer(depth);
    DestroyRenderbuffer(wide);
    EXPECT_EQ(d3d12::TextureAt(color), nullptr);
    EXPECT_EQ(d3d12::TextureAt(depth), nullptr);
    DestroyFramebuffer(framebuffer);
    DestroyTarget(resolved);
}

// Caches compare generation numbers instead of whole descriptions, so a number that fails to move
// leaves old data in use, and one that moves without need costs a rebuild. Each step makes one
// change and states by how much both numbers must advance.
TEST(Direct3D12Draws, VertexArrayGenerationsMoveOnlyForWhatTheyTrack) {
    REQUIRE_DEVICE();
    d3d12::Context& c = d3d12::Ctx();
    const unsigned va = CreateVertexArray();
    ASSERT_NE(va, 0u);
    BindVertexArray(va);
    const float bytes[12] = {};
    const unsigned first = CreateVertexBuffer(bytes, sizeof bytes, false);
    const unsigned second = CreateVertexBuffer(bytes, sizeof bytes, false);
    const d3d12::VertexArrayRecord& record = c.vertexArrays[va];
    // Creating buffers while the array is bound moves neither number; both still have their first
    // value.
    EXPECT_EQ(record.layoutGeneration, 1);
    EXPECT_EQ(record.bindingGeneration, 1);
    // The second buffer was created last and is the one bound, so the first has to be bound again
    // before the description.
    BindVertexBuffer(first);
    SetVertexAttribute(0, 3, ComponentType::Float, false, 0, 0);
    EXPECT_EQ(record.layoutGeneration, 2) << "the attribute now has a buffer";
    EXPECT_EQ(record.bindingGeneration, 2);

    // A change is a plain function pointer, so its lambda can capture nothing and receives the two
    // buffers as arguments. The steps run in order on the same array, and each starts from what
    // the one before it left.
    struct Step {
        const char* what;
        void (*change)(unsigned first, unsigned second);
        int layout;   // advance of the layout generation
        int binding;  // advance of the binding generation
    };
    const Step steps[] = {
        {"the same description again",
         [](unsigned f, unsigned) {
             BindVertexBuffer(f);
             SetVertexAttribute(0, 3, ComponentType::Float, false, 0, 0);
         },
         0, 0},
        {"another stride",
         [](unsigned f, unsigned) {
             BindVertexBuffer(f);
             // Three floats are 12 bytes, so stride 12 and stride 0 read the same data; the number
             // still moves because the stored value differs.
             SetVertexAttribute(0, 3, ComponentType::Float, false, 12, 0);
         },
         0, 1},
        {"another buffer",
         [](unsigned, unsigned s) {
             BindVertexBuffer(s);
             SetVertexAttribute(0, 3, ComponentType::Float, false, 12, 0);
         },
         0, 1},
        {"another component count",
         [](unsigned, unsigned s) {
             BindVertexBuffer(s);
             // Fewer components change the format in the input layout but not where the data lies,
             // so only the layout number moves.
             SetVertexAttribute(0, 2, ComponentType::Float, false, 12, 0);
         },
         1, 0},
        {"no buffer bound",
         [](unsigned, unsigned) {
             UnbindVertexBuffer();
             // Losing the buffer turns the attribute into a constant one for the layout and also
             // removes a binding, so both numbers move.
             SetVertexAttribute(0, 2, ComponentType::Float, false, 12, 0);
         },
         1, 1},
        {"enabled", [](unsigned, unsigned) { EnableVertexAttribute(0); }, 1, 0},
        {"enabled again", [](unsigned, unsigned) { EnableVertexAttribute(0); }, 0, 0},
        {"a divisor", [](unsigned, unsigned) { SetAttributeDivisor(0, 1); }, 1, 0},
        {"the same divisor", [](unsigned, unsigned) { SetAttributeDivisor(0, 1); }, 0, 0},
        {"disabled without a value", [](unsigned, unsigned) { DisableVertexAttribute(5, nullptr); },
         1, 0},
        {"a location past 15",
         [](unsigned, unsigned) {
             // A vertex array has locations 0 to 15, and calls beyond that must be ignored without
             // touching either number.
             SetVertexAttribute(16, 1, ComponentType::UnsignedByte, true, 4, 4);
             EnableVertexAttribute(16);
             SetAttributeDivisor(16, 3);
         },
         0, 0},
    };
    // A copy of the values, so that the comparison after the steps sees a change of the default.
    const std::array<float, 4> fifth = c.draw.defaults[5];
    for (const Step& step : steps) {
        const int layout = record.layoutGeneration;
        const int binding = record.bindingGeneration;
        step.change(first, second);
        EXPECT_EQ(record.layoutGeneration - layout, step.layout) << step.what;
        EXPECT_EQ(record.bindingGeneration - binding, step.binding) << step.what;
    }
    EXPECT_EQ(c.draw.defaults[5], fifth) << "no value, no new default";

    // Static memory taken or given back moves the static generation; a
    // write into a static buffer keeps its address and does not.
    const std::uint64_t before = c.staticGeneration;
    // Writes 8 bytes at offset 4, inside the 48 bytes the buffer has.
    WriteVertexBuffer(first, bytes, 8, 4);
    EXPECT_EQ(c.staticGeneration, before);
    DestroyVertexBuffer(second);
    EXPECT_GT(c.staticGeneration, before);

    UnbindVertexArray();
    DestroyVertexArray(va);
    DestroyVertexBuffer(first);
}

// Walks one cached entry through changes and counts how often its vertex buffer views and its
// layout are built. Layout and views are judged separately: a moved offset costs new views only,
// while a lost buffer costs both.
TEST(Direct3D12Draws, VertexBufferViewsAreKeptUntilWhatTheyReadChanges) {
    REQUIRE_DEVICE();
    d3d12::Context& c = d3d12::Ctx();
    const unsigned va = CreateVertexArray();
    ASSERT_NE(va, 0u);
    BindVertexArray(va);
    const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const unsigned position = CreateVertexBuffer(positions, sizeof positions, false);
    SetVertexAttribute(0, 3, ComponentType::Float, false, 0, 0);
    EnableVertexAttribute(0);
    const unsigned char colours[12] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255};
    const unsigned colour = CreateVertexBuffer(colours, sizeof colours, false);
    // Each description follows the creation of its buffer, which is still bound at that point.
    // Stride 0 with four bytes per vertex gives the stride of 4 checked below.
    SetVertexAttribute(3, 4, ComponentType::UnsignedByte, true, 0, 0);
    EnableVertexAttribute(3);
    const unsigned program = BogusProgram();
    const d3d12::LayoutCacheEntry& entry = c.vertexArrays[va].layouts[0];

    ::testing::internal::CaptureStdout();
    UseProgram(program);
    DrawArrays(0, 3);
    ASSERT_TRUE(entry.valid);
    ASSERT_TRUE(entry.viewsValid);
    EXPECT_FALSE(entry.dynamicViews) << "both attributes read static buffers";
    ASSERT_EQ(entry.views.size(), 2u);
    // Three positions of three floats: 3 * 12 = 36 bytes.
    EXPECT_EQ(entry.views[0].SizeInBytes, 36u);
    EXPECT_EQ(entry.views[0].StrideInBytes, 12u);
    EXPECT_EQ(entry.views[1].StrideInBytes, 4u);
    const std::uint64_t built = entry.serial;
    std::uint64_t views = c.viewBuilds;

    // Nothing a static entry reads has changed: neither layout nor views
    // are built again, not even after dynamic data moved on.
    DrawArrays(0, 3);
    const unsigned dynamic = CreateVertexBuffer(nullptr, 64, true);
    // Writing dynamic data may move where it lies, but this entry reads static buffers only and
    // can ignore it.
    WriteVertexBuffer(dynamic, positions, sizeof positions, 0);
    DrawArrays(0, 3);
    EXPECT_EQ(c.viewBuilds, views);
    EXPECT_EQ(entry.serial, built);

    // A new offset moves the binding generation: new views, same layout.
    BindVertexBuffer(colour);
    SetVertexAttribute(3, 4, ComponentType::UnsignedByte, true, 0, 4);
    DrawArrays(0, 3);
    EXPECT_EQ(c.viewBuilds, views + 1);
    EXPECT_EQ(entry.serial, built);
    // The view starts 4 bytes in, so 12 - 4 = 8 bytes are left.
    EXPECT_EQ(entry.views[1].SizeInBytes, 8u);
    views = c.viewBuilds;

    // Static memory taken elsewhere may have moved nothing, but the views
    // are checked again.
    const unsigned other = CreateVertexBuffer(positions, sizeof positions, false);
    DrawArrays(0, 3);
    // Creating a static buffer moves the static generation, and the entry's views are tied to that
    // number.
    EXPECT_EQ(c.viewBuilds, views + 1);
    EXPECT_EQ(entry.serial, built);

    // The colour buffer goes: the layout is built again once, with a
    // constant colour, and its views now count as dynamic.
    DestroyVertexBuffer(colour);
    // The attribute at location 3 is still enabled, but its buffer is gone, so the draw has to
    // fall back to the default value instead of reading freed memory.
    DrawArrays(0, 3);
    EXPECT_NE(entry.serial, built);
    EXPECT_TRUE(entry.viewsValid);
    EXPECT_TRUE(entry.dynamicViews);
    ASSERT_EQ(entry.slots.size(), 2u);
    EXPECT_EQ(entry.slots[1], 3u | (std::uint64_t{1} << 32));
    // Stride 0 makes the GPU read the same constant for every vertex.
    EXPECT_EQ(entry.views[1].StrideInBytes, 0u);
    const std::uint64_t rebuilt = entry.serial;

    // A new default value for the constant is dynamic data: new views,
    // same layout.
    views = c.viewBuilds;
    const float red[4] = {1, 0, 0, 1};
    DisableVertexAttribute(3, red);
    DrawArrays(0, 3);
    EXPECT_NE(entry.serial, rebuilt) << "disabling moves the layout generation";
    EXPECT_EQ(c.viewBuilds, views + 1);
    views = c.viewBuilds;
    DrawArrays(0, 3);
    // The views are marked dynamic, yet a draw after which nothing moved must still reuse them.
    EXPECT_EQ(c.viewBuilds, views);
    const std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("DIRECTX 12: o pipeline nao pode ser criado"), std::string::npos) << log;

    StopProgram();
    DestroyProgram(program);
    UnbindVertexArray();
    DestroyVertexArray(va);
    for (unsigned id : {position, dynamic, other}) DestroyVertexBuffer(id);
}

// Binding work is skipped while nothing it depends on has changed. Two counters show when a draw
// gets its textures ready and builds their constants, and a table of changes says which ones must
// cause that again.
TEST(Direct3D12Draws, TexturesAreReadiedAndTheirConstantsBuiltOnlyWhenStampsMove) {
    REQUIRE_DEVICE();
    d3d12::Context& c = d3d12::Ctx();
    std::vector<unsigned char> pixels(4 * 4 * 4, 200);
    Image image{std::malloc(pixels.size()), 4, 4, 1, 7};
    std::memcpy(image.data, pixels.data(), pixels.size());
    Texture texture = CreateTexture(image);
    Texture other = CreateTexture(image);
    FreeImage(image);
    ASSERT_NE(texture.id, 0u);
    ASSERT_NE(other.id, 0u);
    const unsigned program = BogusProgram();
    // Gives the made-up program one texture at unit 0; without it the draw would have nothing to
    // get ready.
    c.programs[program].textures.push_back({"texture0", 0, 0});
    const unsigned plain = BogusProgram();
    const auto kShaderRead =
        D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE | D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE;

    ::testing::internal::CaptureStdout();
    BindTexture(0, texture.id);
    UseProgram(program);
    std::uint64_t readies = c.textureReadies;
    std::uint64_t builds = c.textureConstantBuilds;
    DrawArrays(0, 3);
    EXPECT_EQ(c.textureReadies, readies + 1);
    EXPECT_EQ(c.textureConstantBuilds, builds + 1);
    // The draw fails at its pipeline later, but the texture has already been moved to the
    // shader-read state.
    EXPECT_EQ(d3d12::TextureAt(texture.id)->res.state, kShaderRead);

    // The lambdas capture nothing, so the ids arrive as arguments. From the third step on, the
    // second texture is the bound one, which is why the later steps change that one.
    struct Step {
        const char* what;
        void (*change)(unsigned texture, unsigned other, unsigned plain, unsigned program);
        bool again;  // whether the textures are readied and their constants built again
    };
    const Step steps[] = {
        {"nothing", [](unsigned, unsigned, unsigned, unsigned) {}, false},
        {"the same texture bound again",
         [](unsigned t, unsigned, unsigned, unsigned) { BindTexture(0, t); }, false},
        {"another texture bound",
         [](unsigned, unsigned o, unsigned, unsigned) { BindTexture(0, o); }, true},
        {"a sampler setting",
         [](unsigned, unsigned o, unsigned, unsigned) {
             SetSamplerParameter(o, SamplerParameter::WrapS, 0x812F);
         },
         true},
        {"the texture left the shader-read state",
         [](unsigned, unsigned o, unsigned, unsigned) {
             // Changes the state outside any draw, as a copy would; the next draw must notice and
             // move the texture back before reading it.
             d3d12::Transition(d3d12::TextureAt(o)->res, D3D12_RESOURCE_STATE_COPY_SOURCE);
         },
         true},
        {"another program and back",
         [](unsigned, unsigned, unsigned p, unsigned back) {
             // The program without textures has to draw in between, since merely selecting it
             // would not replace what the last draw prepared.
             UseProgram(p);
             DrawArrays(0, 3);
             UseProgram(back);
         },
         true},
    };
    for (const Step& step : steps) {
        step.change(texture.id, other.id, plain, program);
        // The counters are read after the change, so work done by a draw inside the change is not
        // counted, only that of the draw below.
        readies = c.textureReadies;
        builds = c.textureConstantBuilds;
        DrawArrays(0, 3);
        EXPECT_EQ(c.textureReadies - readies, step.again ? 1u : 0u) << step.what;
        EXPECT_EQ(c.textureConstantBuilds - builds, step.again ? 1u : 0u) << step.what;
        // Asks the bound unit for the texture, because the steps switch from one texture to the
        // other.
        EXPECT_EQ(d3d12::TextureAt(c.draw.units[0])->res.state, kShaderRead) << step.what;
    }
    ::testing::internal::GetCapturedStdout();

    UnbindTexture(0);
    StopProgram();
    DestroyProgram(program);
    DestroyProgram(plain);
    DestroyTexture(texture.id);
    DestroyTexture(other.id);
}

// Draws a scene into a depth texture, samples that texture in a second draw and checks both the
// binding state and the resulting values. Then it does the same with a multisampled texture, which
// a sampler2D cannot read.
TEST(Direct3D12Draws, ADepthTextureIsSampledWithTheDepthsOpenGLWrites) {
    REQUIRE_PROGRAMS();
    namespace d3d12 = quorin::core::rhi::d3d12;
    namespace scene = depth_texture_scene;
    scene::Scene s = scene::Draw();
    ASSERT_TRUE(s.complete);
    scene::Show(s, s.depth);
    Image pixels = ReadTexture(s.shown.texture);
    EndTarget();
    ASSERT_NE(pixels.data, nullptr);
    // The draw gave the shader the texture's own view, after a transition to
    // the shader-read state.
    const d3d12::TextureRecord* record = d3d12::TextureAt(s.depth);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->res.state, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE |
                                     D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE);
    // The table entry must name this texture's view; the null view here would mean that the draw
    // gave up on the texture.
    EXPECT_EQ(d3d12::Ctx().draw.tableViews[0], record->view);
    EXPECT_NE(record->view, d3d12::Ctx().nullView);
    // And it read what OpenGL reads (the OpenGL suite checks the same values).
    if (TexturesRead()) {
        // A depth of 0.25 is 0.25 * 255 = 63.75 in the red channel, and the far plane, 1, is 255.
        ExpectColor(At(pixels, 4, 8), 64, 0, 0, "a quarter deep, where the quad was");
        ExpectColor(At(pixels, 12, 8), 255, 0, 0, "the far plane, where it was not");
    }
    FreeImage(pixels);

    // A multisampled texture is no sampler2D: the shader reads the null view
    // and the reason is logged once.
    const int samples = std::min(MaxSamples(), 4);
    // With one sample there is no multisampled texture to refuse, so this part has nothing to
    // test.
    if (samples >= 2) {
        const unsigned many = CreateMultisampleRenderbuffer(scene::kSize, scene::kSize, samples,
                                                            RenderbufferFormat::Rgba8);
        ASSERT_NE(many, 0u);
        ::testing::internal::CaptureStdout();
        scene::Show(s, many);
        // Goes back to the depth texture and then to the multisampled one, so the unreadable
        // texture is met a second time after a good one. A warning tied to the change of texture
        // would appear twice.
        for (unsigned id : {s.depth, many}) {
            BindTexture(scene::kUnit, id);
            scene::Sample(s);
        }
        const std::string log = ::testing::internal::GetCapturedStdout();
        Image again = ReadTexture(s.shown.texture);
        EndTarget();
        ASSERT_NE(again.data, nullptr);
        // The multisampled texture was bound last, so the table has to hold the null view again.
        EXPECT_EQ(d3d12::Ctx().draw.tableViews[0], d3d12::Ctx().nullView);
        ExpectColor(At(again, 8, 8), 0, 0, 0, "the null view");
        FreeImage(again);
        const std::string warning = "uma textura multiamostrada nao e lida por um sampler2D";
        const std::size_t first = log.find(warning);
        EXPECT_NE(first, std::string::npos) << log;
        // Searching again from one character past the first match finds a second copy of the
        // warning if there is one.
        EXPECT_EQ(log.find(warning, first + 1), std::string::npos) << log;
        DestroyRenderbuffer(many);
    }
    scene::Release(s);
    // The states, views and warning were checked above; only the sampled values depend on
    // descriptor tables, so the skip comes last.
    if (!TexturesRead()) GTEST_SKIP() << "the values read: " << kNoTables;
}
