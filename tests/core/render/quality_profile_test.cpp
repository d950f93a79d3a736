// Quality profiles: names, presets, matching, validity and the profile file
// of versions 5 and 6 beside the options-only files it also reads.
#include "core/render/quality_profile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <string>

#include "core/foundation/durable_write.h"
#include "core/foundation/regular_file.h"
#include "tests/support/test_support.h"

#ifndef _WIN32
#include "tests/support/ordinary_user.h"
#endif

using quorin::core::GraphicsOptions;
using quorin::core::LoadQualityProfile;
using quorin::core::ParseQuality;
using quorin::core::QualityLevel;
using quorin::core::QualityName;
using quorin::core::QualityProfile;
using quorin::core::SaveQualityProfile;
using quorin::core::StreamingBudget;
using quorin::test::ReadFileBytes;
using quorin::test::TempDir;
using quorin::test::WriteFileBytes;

namespace {

// Every member, the three switches and the frame settings included.
bool SameProfile(const QualityProfile& a, const QualityProfile& b) {
    // Floats are compared with ==, so a value that comes back from a file even one bit off counts
    // as different. A new member of the profile or its options has to be added here too, or the
    // round-trip and refusal tests will not notice when it is lost.
    const GraphicsOptions& x = a.options;
    const GraphicsOptions& y = b.options;
    return a.level == b.level && a.streaming == b.streaming && a.vegetation == b.vegetation &&
           x.antialiasing == y.antialiasing && x.viewDistance == y.viewDistance &&
           x.plantDistance == y.plantDistance && x.lodPixels == y.lodPixels &&
           x.shadowSize == y.shadowSize && x.reflectionDivisor == y.reflectionDivisor &&
           x.frameLimit == y.frameLimit && x.shadowCascades == y.shadowCascades &&
           x.shadowDistance == y.shadowDistance && x.highDetail == y.highDetail &&
           x.geometryMemory == y.geometryMemory && x.fog == y.fog &&
           x.frustumCulling == y.frustumCulling && x.lodSelection == y.lodSelection &&
           x.instancedFlush == y.instancedFlush && x.vsync == y.vsync && x.exposure == y.exposure &&
           x.toneOperator == y.toneOperator && x.bloom == y.bloom;
}

// Passed to the loader as the profile to fill. 0.3 is within the valid range but is the vegetation
// of no preset, saved profile or default used here, so a test can tell a load that wrote nothing
// from one that filled everything in.
QualityProfile Sentinel() {
    QualityProfile p = QualityProfile::For(QualityLevel::equilibrado);
    p.vegetation = 0.3f;
    return p;
}

// The exact bytes of a saved qualidade profile, CR LF endings included. The options line holds 16
// values, three more than the 13 of versions 4 and 5. The refusal test edits pieces of this text,
// so a change here must keep the pieces it searches for.
const char* kQualidadeFile =
    "QUORIN_GRAPHICS 6\r\n2 320 80 1 1024 2 0 1 0 512 0 0 0 4 250 1\r\nperfil qualidade\r\n"
    "streaming 5 1 49 1024 16 6 3\r\nvegetacao 1\r\n";

}  // namespace

TEST(QualityNames, NamesAndExactParsing) {
    EXPECT_STREQ(QualityName(QualityLevel::desempenho), "desempenho");
    EXPECT_STREQ(QualityName(QualityLevel::equilibrado), "equilibrado");
    EXPECT_STREQ(QualityName(QualityLevel::qualidade), "qualidade");
    EXPECT_STREQ(QualityName(QualityLevel::personalizado), "personalizado");
    // A value outside the enum still gets a printable name instead of a null or a bad read.
    EXPECT_STREQ(QualityName(static_cast<QualityLevel>(9)), "personalizado");
    QualityLevel level = QualityLevel::equilibrado;
    // Wrong case, a trailing space, nothing at all, one letter short and one letter long: together
    // they rule out prefix matching and trimming. The level must also keep its earlier value after
    // each refusal.
    for (const char* refused : {"Qualidade", "qualidade ", "", "qualidad", "personalizadoo"}) {
        EXPECT_FALSE(ParseQuality(refused, level)) << refused;
        EXPECT_EQ(level, QualityLevel::equilibrado);
    }
    EXPECT_TRUE(ParseQuality("personalizado", level));
    EXPECT_EQ(level, QualityLevel::personalizado);
    EXPECT_TRUE(ParseQuality("desempenho", level));
    EXPECT_EQ(level, QualityLevel::desempenho);
}

TEST(QualityPresets, ForMatchingAndDefaults) {
    const QualityProfile d = QualityProfile::For(QualityLevel::desempenho);
    const QualityProfile e = QualityProfile::For(QualityLevel::equilibrado);
    const QualityProfile q = QualityProfile::For(QualityLevel::qualidade);
    // The order is window cells, prefetch, resident cells, resident memory, uploads per frame,
    // publish per frame and concurrent loads, the same order as the streaming line of the file.
    EXPECT_EQ(d.streaming, (StreamingBudget{3, 1, 16, 256, 4, 2.0f, 2}));
    EXPECT_EQ(e.streaming, (StreamingBudget{3, 1, 25, 512, 8, 4.0f, 2}));
    EXPECT_EQ(q.streaming, (StreamingBudget{5, 1, 49, 1024, 16, 6.0f, 3}));
    EXPECT_EQ(d.vegetation, 0.5f);
    EXPECT_EQ(e.vegetation, 0.75f);
    EXPECT_EQ(d.options.shadowSize, 512);
    EXPECT_EQ(e.options.lodPixels, 1.8f);
    // Asking for personalizado gives qualidade whole, its level included, so code that wants a
    // custom profile must set the level itself afterwards.
    EXPECT_TRUE(SameProfile(QualityProfile::For(QualityLevel::personalizado), q));
    // An unknown level is kept as given, not clamped to a known one, and it is the level that
    // makes the profile invalid.
    const QualityProfile odd = QualityProfile::For(static_cast<QualityLevel>(7));
    EXPECT_EQ(static_cast<int>(odd.level), 7);
    EXPECT_FALSE(odd.Valid());
    for (const QualityProfile* p : {&d, &e, &q}) {
        EXPECT_TRUE(p->Valid());
        // Each preset has to find itself, which also proves that no two presets share all the
        // values that Matching compares.
        EXPECT_EQ(p->Matching(), p->level);
    }

    // Image and frame settings never make a profile personalizado.
    QualityProfile image = e;
    image.options.exposure = 1.5f;
    image.options.bloom = 3;
    image.options.vsync = true;
    image.options.frameLimit = 144;
    image.options.fog = false;
    image.options.toneOperator = 2;
    image.options.lodSelection = false;
    // The label is set wrong on purpose: Matching must answer equilibrado from the values alone
    // and pay no heed to the level stored beside them.
    image.level = QualityLevel::desempenho;
    EXPECT_EQ(image.Matching(), QualityLevel::equilibrado);
    // Vegetation does count. Moving it from 0.75 to 1 leaves the profile equal to no preset,
    // although 1 is the value qualidade uses.
    image.vegetation = 1.0f;
    EXPECT_EQ(image.Matching(), QualityLevel::personalizado);
    QualityProfile detail = q;
    detail.options.highDetail = false;
    EXPECT_EQ(detail.Matching(), QualityLevel::personalizado);

    // A default profile is labelled qualidade but carries the streaming budget of equilibrado, so
    // its label and Matching disagree from the start. Code that needs to know whether the values
    // are a preset's must ask Matching, not read the level.
    const QualityProfile fresh;
    EXPECT_EQ(fresh.level, QualityLevel::qualidade);
    EXPECT_EQ(fresh.streaming, e.streaming);
    EXPECT_EQ(fresh.vegetation, 1.0f);
    EXPECT_EQ(fresh.Matching(), QualityLevel::personalizado);
}

TEST(QualityValidity, BudgetAndProfileRanges) {
    using Edit = void (*)(QualityProfile&);
    struct Case {
        const char* what;
        Edit edit;
        bool valid;
    };
    // Each row changes a valid equilibrado profile just enough to test one rule, so the verdict
    // belongs to that rule. A window of 4 is refused for itself: the preset's 25 resident cells
    // would cover 4 x 4 = 16. The NaN rows matter because every ordered comparison with NaN is
    // false, so a check written as "below the minimum or above the maximum" would let it through.
    const Case cases[] = {
        {"window 4", [](QualityProfile& p) { p.streaming.windowCells = 4; }, false},
        {"window 5 resident 24",
         [](QualityProfile& p) {
             // The resident cells must at least hold the whole window: 5 x 5 = 25, so 24 is one
             // too few and the next row's 25 just passes.
             p.streaming.windowCells = 5;
             p.streaming.residentCells = 24;
         },
         false},
        {"window 5 resident 25",
         [](QualityProfile& p) {
             p.streaming.windowCells = 5;
             p.streaming.residentCells = 25;
         },
         true},
        {"resident 401", [](QualityProfile& p) { p.streaming.residentCells = 401; }, false},
        {"prefetch -1", [](QualityProfile& p) { p.streaming.prefetch = -1; }, false},
        {"prefetch 2", [](QualityProfile& p) { p.streaming.prefetch = 2; }, true},
        {"memory 63", [](QualityProfile& p) { p.streaming.residentMemory = 63; }, false},
        {"memory 16384", [](QualityProfile& p) { p.streaming.residentMemory = 16384; }, true},
        {"upload 0", [](QualityProfile& p) { p.streaming.uploadPerFrame = 0; }, false},
        {"upload 257", [](QualityProfile& p) { p.streaming.uploadPerFrame = 257; }, false},
        {"publish 0.5", [](QualityProfile& p) { p.streaming.publishPerFrame = 0.5f; }, true},
        {"publish 0.4", [](QualityProfile& p) { p.streaming.publishPerFrame = 0.4f; }, false},
        {"publish 34", [](QualityProfile& p) { p.streaming.publishPerFrame = 34.0f; }, false},
        {"publish NaN", [](QualityProfile& p) { p.streaming.publishPerFrame = std::nanf(""); },
         false},
        {"loads 9", [](QualityProfile& p) { p.streaming.concurrentLoads = 9; }, false},
        {"vegetation 0.1", [](QualityProfile& p) { p.vegetation = 0.1f; }, false},
        {"vegetation 0.25", [](QualityProfile& p) { p.vegetation = 0.25f; }, true},
        {"vegetation NaN", [](QualityProfile& p) { p.vegetation = std::nanf(""); }, false},
        {"level 3", [](QualityProfile& p) { p.level = QualityLevel::personalizado; }, true},
        {"level -1", [](QualityProfile& p) { p.level = static_cast<QualityLevel>(-1); }, false},
        {"options", [](QualityProfile& p) { p.options.shadowSize = 256; }, false},
    };
    for (const Case& c : cases) {
        // Built anew for each row, so that one edit never carries over into the next.
        QualityProfile p = QualityProfile::For(QualityLevel::equilibrado);
        c.edit(p);
        EXPECT_EQ(p.Valid(), c.valid) << c.what;
    }
    StreamingBudget a;
    StreamingBudget b;
    // Everything else in the two budgets is equal, and both hold the same NaN. Equality must still
    // be false, which a comparison of raw bytes would get wrong.
    a.publishPerFrame = b.publishPerFrame = std::nanf("");
    EXPECT_FALSE(a == b);
}

TEST(QualityProfileFile, SavedBytesAndRoundTrip) {
    TempDir dir;
    ASSERT_TRUE(
        SaveQualityProfile(dir / "q.settings", QualityProfile::For(QualityLevel::qualidade)));
    EXPECT_EQ(ReadFileBytes(dir / "q.settings"), kQualidadeFile);

    for (int level = 0; level <= 3; ++level) {
        QualityProfile p = QualityProfile::For(static_cast<QualityLevel>(level));
        if (level == 3) {
            // For(3) returns a profile labelled qualidade, so the custom label is set by hand
            // before the values are moved off the preset.
            p.level = QualityLevel::personalizado;
            p.options.exposure = -1.5f;
            p.options.viewDistance = 333.25f;
            p.streaming.publishPerFrame = 0.75f;
            // 0.6 has no exact binary form, unlike the three values above it. It therefore tests
            // that the writer puts out enough digits to read the same float back.
            p.vegetation = 0.6f;
        }
        ASSERT_TRUE(SaveQualityProfile(dir / "p.settings", p));
        QualityProfile back = Sentinel();
        ASSERT_TRUE(LoadQualityProfile(dir / "p.settings", back)) << level;
        EXPECT_TRUE(SameProfile(back, p)) << level;
    }
    // The file still holds the last round, level 3. The line ends on both sides pin the whole
    // line: the short form 0.6 is wanted, not the longer digits of the nearest float, 0.60000002.
    EXPECT_NE(ReadFileBytes(dir / "p.settings").find("\r\nvegetacao 0.6\r\n"), std::string::npos);

    // Refused saves write nothing and a failed durable write keeps the old file.
    QualityProfile bad = QualityProfile::For(QualityLevel::desempenho);
    bad.vegetation = 0.1f;
    EXPECT_FALSE(SaveQualityProfile(dir / "new.settings", bad));
    EXPECT_FALSE(std::filesystem::exists(dir / "new.settings"));
    // Set right before the save it has to break. The profile being saved is valid, so the false
    // below can come only from the write.
    quorin::core::InjectWriteFailure(quorin::core::WriteStep::WriteContent);
    EXPECT_FALSE(
        SaveQualityProfile(dir / "q.settings", QualityProfile::For(QualityLevel::desempenho)));
    EXPECT_EQ(ReadFileBytes(dir / "q.settings"), kQualidadeFile);
}

TEST(QualityProfileFile, OlderVersionsAndMigration) {
    TempDir dir;
    // Options-only files are custom whatever they match.
    WriteFileBytes(dir / "v4.settings", "QUORIN_GRAPHICS 4\n1 220 55 1.8 1024 4 0 1 0 256 0 0 0\n");
    QualityProfile p = Sentinel();
    ASSERT_TRUE(LoadQualityProfile(dir / "v4.settings", p));
    EXPECT_EQ(p.level, QualityLevel::personalizado);
    // An options-only file says nothing of streaming or vegetation, so both take the defaults of a
    // new profile. The vegetation check shows that they are not left from the caller, whose 0.3
    // must become 1.
    EXPECT_EQ(p.streaming, (StreamingBudget{3, 1, 25, 512, 8, 4.0f, 2}));
    EXPECT_EQ(p.vegetation, 1.0f);
    EXPECT_EQ(p.options.viewDistance, 220.0f);
    EXPECT_EQ(p.options.shadowCascades, 1);

    // Split around the view distance, so that one number decides whether the options are still
    // those version 5 wrote for qualidade.
    const std::string v5Head = "QUORIN_GRAPHICS 5\n2 ";
    const std::string v5Tail =
        " 80 1 2048 2 0 1 0 512 0 0 0\nperfil qualidade\nstreaming 5 1 49 1024 16 6 3\n"
        "vegetacao 1\n";
    WriteFileBytes(dir / "v5.settings", v5Head + "320" + v5Tail);
    p = Sentinel();
    ASSERT_TRUE(LoadQualityProfile(dir / "v5.settings", p));
    // The file says shadow size 2048, yet the result is today's preset, which saves 1024: a
    // version 5 file that holds its old preset untouched is moved to the current values of that
    // preset.
    EXPECT_TRUE(SameProfile(p, QualityProfile::For(QualityLevel::qualidade)));

    WriteFileBytes(dir / "v5.settings", v5Head + "300" + v5Tail);
    p = Sentinel();
    ASSERT_TRUE(LoadQualityProfile(dir / "v5.settings", p));
    // With 300 in place of 320 the options are the person's own, so the 2048 stays. The cascades,
    // shadow distance and high detail that version 5 does not store become 1, 91 and off, not the
    // preset's values.
    EXPECT_EQ(p.options.shadowSize, 2048);
    EXPECT_EQ(p.options.shadowCascades, 1);
    EXPECT_EQ(p.options.shadowDistance, 91.0f);
    EXPECT_FALSE(p.options.highDetail);
    EXPECT_EQ(p.level, QualityLevel::qualidade);
    EXPECT_EQ(p.Matching(), QualityLevel::personalizado);

    // A custom level saved by version 5 is never migrated.
    std::string custom = v5Head + "320" + v5Tail;
    // The values remain those of the old preset and just the label changes, so the label alone is
    // what holds back the migration.
    custom.replace(custom.find("qualidade"), 9, "personalizado");
    WriteFileBytes(dir / "v5.settings", custom);
    ASSERT_TRUE(LoadQualityProfile(dir / "v5.settings", p));
    EXPECT_EQ(p.options.shadowSize, 2048);
    EXPECT_EQ(p.options.shadowCascades, 1);
}

TEST(QualityProfileFile, RefusalsLeaveTheProfileUntouched) {
    TempDir dir;
    const std::string good = kQualidadeFile;
    // Changes the first match of a piece of the good file. A piece that is not there makes replace
    // throw std::out_of_range, so a stale pattern fails loudly instead of testing the unchanged
    // text.
    auto with = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    // Each text breaks one thing: version, line layout, spelling or case of a keyword, a missing
    // or non-numeric value, a range, or a switch that is neither 0 nor 1. The last stops after the
    // options line, which is enough for version 4 but not for version 6.
    const std::string refused[] = {
        with("QUORIN_GRAPHICS 6", "QUORIN_GRAPHICS 7"),
        with("1024 2 0 1 0 512 0 0 0 4 250 1\r\n", "1024 2 0 1 0 512\r\n0 0 0 4 250 1\r\n"),
        with("perfil", "Perfil"),
        with("perfil qualidade", "perfil Qualidade"),
        with("streaming", "stream"),
        with("vegetacao", "vegetação"),
        with("vegetacao 1", "vegetacao"),
        with("vegetacao 1", "vegetacao 0.1"),
        with("streaming 5 1 49", "streaming 4 1 49"),
        with("streaming 5 1 49", "streaming 5 1 24"),
        with("16 6 3", "16 6"),
        with("16 6 3", "16 6 x"),
        with(" 4 250 1\r\n", " 4 250 2\r\n"),
        good.substr(0, good.find("perfil")),
    };
    for (const std::string& text : refused) {
        WriteFileBytes(dir / "r.settings", text);
        QualityProfile p = Sentinel();
        EXPECT_FALSE(LoadQualityProfile(dir / "r.settings", p)) << text;
        // Some of these texts fail only at the vegetation line, after the level and the budget
        // have been parsed, so the loader must not touch the caller's profile until the whole text
        // has passed.
        EXPECT_TRUE(SameProfile(p, Sentinel())) << text;
    }

    // The label stands as written even when the values are custom.
    WriteFileBytes(dir / "label.settings", with("2 320 80", "2 300 80"));
    QualityProfile p = Sentinel();
    ASSERT_TRUE(LoadQualityProfile(dir / "label.settings", p));
    EXPECT_EQ(p.level, QualityLevel::qualidade);
    EXPECT_EQ(p.Matching(), QualityLevel::personalizado);
}

#ifndef _WIN32
// The reader tells a file that was not read from one that is missing, so
// that its program can leave the person's file alone; a text that is no
// profile was still read.
TEST(QualityProfileFile, TheReadTellsAMissingFileFromOneThatWasNotRead) {
    using quorin::core::FileReadState;
    quorin::test::UserFolder dir;
    ASSERT_TRUE(SaveQualityProfile(dir / "bom.settings", QualityProfile::For(QualityLevel(1))));
    WriteFileBytes(dir / "texto.settings", "QUORIN_X\r\n");
    ASSERT_TRUE(SaveQualityProfile(dir / "sudo.settings", QualityProfile::For(QualityLevel(0))));
    quorin::test::MakeUnreadableToOrdinaryUser(dir / "sudo.settings");
    ASSERT_TRUE(SaveQualityProfile(dir / "grande.settings", QualityProfile::For(QualityLevel(0))));
    // The file starts as a valid profile and is then stretched to 1,048,577 bytes, one more than 1
    // MiB, so its size is what gets it refused.
    quorin::test::ResizeFile(dir / "grande.settings", (1u << 20) + 1);
    std::filesystem::create_directories(dir / "pasta.settings");
    struct Case {
        const char* file;
        bool loads;
        FileReadState read;
    };
    const Case cases[] = {
        {"bom.settings", true, FileReadState::Read},
        {"texto.settings", false, FileReadState::Read},
        {"nada.settings", false, FileReadState::Missing},
        {"sudo.settings", false, FileReadState::Unreadable},
        {"grande.settings", false, FileReadState::TooLarge},
        {"pasta.settings", false, FileReadState::NotRegular},
    };
    // Permissions do not stop root from reading a file, so the loads run as an ordinary user;
    // otherwise the unreadable row would load when the tests run as root. The files are all
    // prepared before this point.
    quorin::test::RunAsOrdinaryUser([&] {
        for (const Case& c : cases) {
            QualityProfile p = Sentinel();
            // Starts as Read so that the four rows expecting another state pass only if the loader
            // really sets it.
            FileReadState read = FileReadState::Read;
            EXPECT_EQ(LoadQualityProfile(dir / c.file, p, read), c.loads) << c.file;
            EXPECT_EQ(read, c.read) << c.file;
            if (!c.loads) EXPECT_TRUE(SameProfile(p, Sentinel())) << c.file;
        }
    });
}
#endif
