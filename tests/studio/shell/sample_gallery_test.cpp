// The editor's named views captured by the real program on the generated
// sample project (its maps, models, terrain and plants), for the gallery:
// each "--executar" name exits 0 with a picture that is not blank and that
// differs from the plain window where the command shows something.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/platform/program_launch.h"
#include "core/rhi/image.h"
#include "tests/studio/shell/screen_probe_support.h"
#include "tests/support/test_support.h"

namespace {

[[maybe_unused]] const bool kOwnDisplay = quorin::test::UsePrivateDisplay();

namespace fs = std::filesystem;
namespace probes = quorin::test::probes;

// A loaded capture as RGB bytes.
struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    const unsigned char* At(int x, int y) const {
        return rgb.data() + 3 * (static_cast<std::size_t>(y) * width + x);
    }
};

Picture Load(const fs::path& file) {
    Picture p;
    Image image = quorin::core::LoadImageFile(file.string().c_str());
    if (image.data == nullptr) return p;
    const int channels = image.format == quorin::core::PIXELFORMAT_UNCOMPRESSED_R8G8B8 ? 3 : 4;
    p.width = image.width;
    p.height = image.height;
    p.rgb.resize(static_cast<std::size_t>(p.width) * p.height * 3);
    const auto* src = static_cast<const unsigned char*>(image.data);
    for (int i = 0; i < p.width * p.height; ++i) {
        for (int c = 0; c < 3; ++c) p.rgb[3 * i + c] = src[channels * i + c];
    }
    quorin::core::FreeImage(image);
    return p;
}

// Distinct colours at 5 bits a channel and the spread of the brightness: a
// blank or one-colour window has few of the first and almost none of the second.
struct Variety {
    std::size_t colours = 0;
    double deviation = 0.0;
};

Variety VarietyOf(const Picture& p) {
    std::set<int> colours;
    double sum = 0.0, squares = 0.0;
    const std::size_t n = static_cast<std::size_t>(p.width) * p.height;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char* c = p.rgb.data() + 3 * i;
        colours.insert((c[0] >> 3) << 10 | (c[1] >> 3) << 5 | (c[2] >> 3));
        const double v = (c[0] + c[1] + c[2]) / 3.0;
        sum += v;
        squares += v * v;
    }
    const double mean = sum / static_cast<double>(n);
    return Variety{colours.size(), std::sqrt(std::max(0.0, squares / n - mean * mean))};
}

// The share of pixels that differ clearly between two pictures of one size.
double Changed(const Picture& a, const Picture& b) {
    std::size_t changed = 0;
    const std::size_t n = static_cast<std::size_t>(a.width) * a.height;
    for (std::size_t i = 0; i < n; ++i) {
        int d = 0;
        for (int c = 0; c < 3; ++c) d += std::abs(a.rgb[3 * i + c] - b.rgb[3 * i + c]);
        if (d > 45) ++changed;
    }
    return static_cast<double>(changed) / static_cast<double>(n);
}

class SampleGallery : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0') return;
        folder = new quorin::test::TempDir();
        const quorin::core::ProgramRun made = quorin::core::RunProgram(
            QUORIN_SAMPLE_PROGRAM, {QUORIN_SAMPLE_DESCRIPTION, Sample().string()}, 1 << 16);
        made_ = made.exitCode == 0;
        madeOutput_ = made.output;
    }
    static void TearDownTestSuite() {
        delete folder;
        folder = nullptr;
    }
    void SetUp() override {
        if (folder == nullptr) GTEST_SKIP() << "no display";
        ASSERT_TRUE(made_) << madeOutput_;
        fs::create_directories(Gallery());
    }
    static fs::path Sample() { return folder->Path() / "amostra"; }
    static fs::path Gallery() { return fs::path(QUORIN_STUDIO_PICTURES); }

    // Captures the sample's window after the named command (none when empty)
    // into the gallery; the exit code, the program's output and the screen
    // probes of its last frame.
    static int Capture(const std::string& name, const fs::path& shot, std::string& output,
                       std::vector<probes::Fields>& dump) {
        std::vector<std::string> args = {"--editor-capture"};
        if (!name.empty()) {
            args.push_back("--executar");
            args.push_back(name);
        }
        args.push_back("--output");
        args.push_back(shot.string());
        fs::remove(shot);
        const fs::path said = folder->Path() / ("saida-" + (name.empty() ? "editor" : name));
        const fs::path sondas = folder->Path() / "sondas.txt";
        fs::remove(sondas);
        const int code =
            probes::WaitProgram(probes::StartProgram(QUORIN_STUDIO, args, Sample(), said,
                                                     {{"QUORIN_SONDAS", sondas.string()}}),
                                300);
        output = quorin::test::ReadFileBytes(said);
        dump = probes::ParseProbes(quorin::test::ReadFileBytes(sondas));
        return code;
    }

    static inline quorin::test::TempDir* folder = nullptr;
    static inline bool made_ = false;
    static inline std::string madeOutput_;
};

TEST_F(SampleGallery, EachNamedViewIsCapturedAndShowsSomething) {
    std::string output;
    std::vector<probes::Fields> dump;
    // The status bar names the sample's map and counts its objects: the
    // window shows the sample, not a blank scene.
    auto showsTheSample = [&dump] {
        const std::optional<probes::Fields> count = probes::Find(dump, "barra", "2");
        ASSERT_TRUE(count.has_value());
        EXPECT_EQ((*count)[2], "40 objetos");
        const std::optional<probes::Fields> name = probes::Find(dump, "barra", "1");
        ASSERT_TRUE(name.has_value());
        EXPECT_EQ((*name)[2], "Vale da amostra");
    };
    auto mode = [&dump] {
        for (const probes::Fields& f : dump) {
            if (f[0] == "modo") return f[1];
        }
        return std::string();
    };
    const fs::path plainShot = Gallery() / "amostra-editor.png";
    ASSERT_EQ(Capture("", plainShot, output, dump), 0) << output;
    showsTheSample();
    const std::string objectsMode = mode();
    ASSERT_FALSE(objectsMode.empty());
    const Picture plain = Load(plainShot);
    ASSERT_GT(plain.width, 0);
    const Variety base = VarietyOf(plain);
    // The sample's world alone fills the window with terrain, plants and sky.
    EXPECT_GT(base.colours, 400u);
    EXPECT_GT(base.deviation, 12.0);

    // The least share of the window each view changes against the plain one:
    // a dialog or sheet covers much of it, a side panel or drawer less.
    // The terrain and environment views are editor modes of their own.
    struct Case {
        const char* name;
        double changed;
        bool ownMode;
    };
    const Case cases[] = {
        {"mapas", 0.10, false},     {"atalhos", 0.25, false},  {"busca", 0.02, false},
        {"historico", 0.03, false}, {"conteudo", 0.03, false}, {"sobre", 0.05, false},
        {"ambiente", 0.02, true},   {"terreno", 0.02, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path shot = Gallery() / (std::string("amostra-") + c.name + ".png");
        ASSERT_EQ(Capture(c.name, shot, output, dump), 0) << output;
        showsTheSample();
        EXPECT_EQ(mode() != objectsMode, c.ownMode) << mode();
        EXPECT_EQ(output.find(std::string("--executar ") + c.name), std::string::npos) << output;
        const Picture picture = Load(shot);
        ASSERT_EQ(picture.width, plain.width);
        ASSERT_EQ(picture.height, plain.height);
        // Dialogs dim the world under them, so fewer colours than the plain
        // window; a blank or one-colour window has a handful.
        const Variety v = VarietyOf(picture);
        EXPECT_GT(v.colours, 60u);
        EXPECT_GT(v.deviation, 12.0);
        EXPECT_GT(Changed(plain, picture), c.changed);
    }
}

}  // namespace
