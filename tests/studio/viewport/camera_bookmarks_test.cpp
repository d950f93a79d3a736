// The saved views' record rule and their text file, line by line.

#include <gtest/gtest.h>

#include <clocale>
#include <limits>
#include <sstream>
#include <string>

#include "studio/viewport/camera.h"

namespace quorin::editor {
namespace {

// Tests saved views from a single record up to the whole text file. Fresh supplies a valid record
// for the tests to alter, and Read runs the reader over a string. The text is a tag line, then one
// line of thirteen values per filled slot: slot number, target, yaw, pitch, distance, flying flag,
// eye, orthographic flag and view. Slot numbers start at 1, so they are one above the array index.
// A wrong tag refuses the file, while a bad line is dropped and the others still count.
CameraBookmark Fresh() {
    CameraBookmark r;
    r.filled = true;
    r.target = {0.0f, 1.0f, 0.0f};
    r.yaw = 0.45f;
    r.pitch = 0.78f;
    r.distance = 34.0f;
    return r;
}

// The occupied index 5 is slot 6, which none of the texts read here fills, so a reader that failed
// to clear the array would be noticed, on a refused file as well. The verdict comes back through
// accepted.
std::array<CameraBookmark, 9> Read(const std::string& text, bool& accepted) {
    std::array<CameraBookmark, 9> views;
    views[5] = Fresh();  // anything already there is forgotten
    std::istringstream in(text);
    accepted = ReadCameraBookmarks(in, views);
    return views;
}

TEST(CameraBookmarksTest, ValidityRule) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The cases sit on both sides of each limit: pitch 1.6 passes and -1.7 fails, distance 1
    // passes while 0.5 and 100001 fail, and view runs from 0 to 4. Every float must be finite, but
    // its size alone is no fault, as the largest float shows.
    struct Case {
        const char* what;
        // A plain function pointer accepts only lambdas without captures, so infinity and NaN are
        // handed in as arguments.
        void (*change)(CameraBookmark&, float, float);
        bool valid;
    } cases[] = {
        {"fresh", [](CameraBookmark&, float, float) {}, true},
        {"unfilled", [](CameraBookmark& r, float, float) { r.filled = false; }, true},
        {"pitch 1.6", [](CameraBookmark& r, float, float) { r.pitch = 1.6f; }, true},
        {"pitch -1.7", [](CameraBookmark& r, float, float) { r.pitch = -1.7f; }, false},
        {"distance 1", [](CameraBookmark& r, float, float) { r.distance = 1.0f; }, true},
        {"distance 0.5", [](CameraBookmark& r, float, float) { r.distance = 0.5f; }, false},
        {"distance 100001", [](CameraBookmark& r, float, float) { r.distance = 100001.0f; }, false},
        {"view 4", [](CameraBookmark& r, float, float) { r.view = 4; }, true},
        {"view 5", [](CameraBookmark& r, float, float) { r.view = 5; }, false},
        {"view -1", [](CameraBookmark& r, float, float) { r.view = -1; }, false},
        {"eye inf", [](CameraBookmark& r, float i, float) { r.eye.y = i; }, false},
        {"target nan", [](CameraBookmark& r, float, float n) { r.target.z = n; }, false},
        {"yaw nan", [](CameraBookmark& r, float, float n) { r.yaw = n; }, false},
        {"largest float", [](CameraBookmark& r, float, float) { r.eye.x = 3.4028235e38f; }, true},
    };
    for (const Case& c : cases) {
        // Each case starts from a new record, so one change cannot hide behind another.
        CameraBookmark r = Fresh();
        c.change(r, inf, nan);
        EXPECT_EQ(ValidCameraBookmark(r), c.valid) << c.what;
    }
}

TEST(CameraBookmarksTest, WriterGivesTheTagAndFilledSlotsInOrder) {
    std::array<CameraBookmark, 9> views{};
    views[7] = Fresh();
    views[7].flying = true;
    // These three values bring out different number forms: a plain fraction, an exponent, and a
    // large whole number that stays without one.
    views[7].eye = {-1.5f, 1e-7f, 250000.0f};
    views[7].orthographic = true;
    views[7].view = 4;
    // Filled after index 7 but expected first in the text: the array's order decides, not the
    // order of filling.
    views[1] = Fresh();
    // Nine significant digits are enough to identify any float, hence 0.449999988 for 0.45f.
    // Indexes 1 and 7 appear as slots 2 and 8.
    EXPECT_EQ(WriteCameraBookmarks(views),
              "QUORIN_VIEWS_1\n"
              "2 0 1 0 0.449999988 0.779999971 34 0 0 0 0 0 0\n"
              "8 0 1 0 0.449999988 0.779999971 34 1 -1.5 1.00000001e-07 250000 1 4\n");
    // With no slot filled the tag line remains, and the reader accepts such a file.
    EXPECT_EQ(WriteCameraBookmarks({}), "QUORIN_VIEWS_1\n");
}

TEST(CameraBookmarksTest, WriterAndReaderIgnoreTheCLocale) {
    const char* before = std::setlocale(LC_NUMERIC, nullptr);
    // The string returned by setlocale may be overwritten by the next call, so the name is copied
    // before the locale changes.
    const std::string saved = before ? before : "C";
    // Both locales write a decimal comma. If neither is installed the current locale stays in
    // force, and the flag printed on failure tells the two situations apart.
    const bool german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr ||
                        std::setlocale(LC_NUMERIC, "pt_BR.UTF-8") != nullptr;
    std::array<CameraBookmark, 9> views{};
    views[0] = Fresh();
    const std::string text = WriteCameraBookmarks(views);
    bool accepted = false;
    const auto back = Read(text, accepted);
    // Restored before the checks, because a failing ASSERT leaves the function at once and would
    // pass the changed locale on to later tests.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_NE(text.find("0.449999988"), std::string::npos) << german;
    ASSERT_TRUE(accepted);
    EXPECT_TRUE(back[0].filled);
    EXPECT_FLOAT_EQ(back[0].yaw, 0.45f);
}

TEST(CameraBookmarksTest, WrittenViewsReadBackBitForBit) {
    std::array<CameraBookmark, 9> views{};
    // The slots are filled out of order and with gaps, so a record that lands in the wrong place
    // shows up in the filled flags.
    for (int i : {8, 2, 4}) {
        CameraBookmark r = Fresh();
        r.target = {0.1f * static_cast<float>(i), -3.3333333f, 1e20f};
        r.yaw = -3.14159f;
        r.pitch = -1.6f;
        r.distance = 99999.9f;
        // The first value is the smallest normal float and the second has no exact decimal form;
        // both would change if too few digits were written.
        r.eye = {1.17549435e-38f, 7.0f / 3.0f, -0.0f};
        // Gives views 3, 2 and 4 for indexes 8, 2 and 4. The remainder keeps them within 0 to 4;
        // beyond that the reader would drop the line.
        r.view = i % 5;
        views[static_cast<std::size_t>(i)] = r;
    }
    bool accepted = false;
    const auto back = Read(WriteCameraBookmarks(views), accepted);
    ASSERT_TRUE(accepted);
    for (std::size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(back[i].filled, views[i].filled) << i;
        if (!views[i].filled) continue;
        // Compared exactly, since EXPECT_FLOAT_EQ would forgive the last few bits that this test
        // is about.
        EXPECT_EQ(back[i].target.x, views[i].target.x);
        EXPECT_EQ(back[i].target.y, views[i].target.y);
        EXPECT_EQ(back[i].target.z, views[i].target.z);
        EXPECT_EQ(back[i].yaw, views[i].yaw);
        EXPECT_EQ(back[i].pitch, views[i].pitch);
        EXPECT_EQ(back[i].distance, views[i].distance);
        EXPECT_EQ(back[i].eye.x, views[i].eye.x);
        EXPECT_EQ(back[i].eye.y, views[i].eye.y);
        EXPECT_EQ(back[i].view, views[i].view);
    }
}

TEST(CameraBookmarksTest, ReaderCases) {
    // The twelve values after the slot number, so that cases can put any slot in front or spoil
    // the end.
    const std::string good = "0 1 0 0.45 0.78 34 0 0 0 0 0 0";
    // The tag line has to match exactly, so even a CR before the LF refuses the file. After it,
    // lines fail one by one: 1e39 exceeds the float range, "0,45" is no number, and a fourteenth
    // value is as bad as a missing one. The first valid line for a slot wins: distances 20 and 30
    // for slot 4 give 20, but with pitch 1.7 on the first line they give 30.
    struct Case {
        const char* what;
        std::string text;
        bool accepted;
        int filledSlot;  // the one slot expected filled, 0 for none
        float distance;  // of that slot
    } cases[] = {
        {"tag only", "QUORIN_VIEWS_1\n", true, 0, 0.0f},
        {"tag without LF", "QUORIN_VIEWS_1", true, 0, 0.0f},
        {"empty file", "", false, 0, 0.0f},
        {"foreign", "quorin-vistas 1\n3 " + good + "\n", false, 0, 0.0f},
        {"CR LF", "QUORIN_VIEWS_1\r\n3 " + good + "\r\n", false, 0, 0.0f},
        {"legacy tag", "TESKA_VIEWS_1\n3 " + good + "\n", true, 3, 34.0f},
        {"last line without LF", "QUORIN_VIEWS_1\n3 " + good, true, 3, 34.0f},
        {"blank lines", "QUORIN_VIEWS_1\n\n   \t\n3 " + good + "\n\n", true, 3, 34.0f},
        {"extra blanks", "QUORIN_VIEWS_1\n  3\t0  1 0 0.45 0.78 34 0 0 0 0 0 0  \n", true, 3,
         34.0f},
        {"slot 10", "QUORIN_VIEWS_1\n10 " + good + "\n", true, 0, 0.0f},
        {"slot 0", "QUORIN_VIEWS_1\n0 " + good + "\n", true, 0, 0.0f},
        {"slot -1", "QUORIN_VIEWS_1\n-1 " + good + "\n", true, 0, 0.0f},
        {"fourteenth value", "QUORIN_VIEWS_1\n3 " + good + " 0\n", true, 0, 0.0f},
        {"trailing word", "QUORIN_VIEWS_1\n3 " + good + "x\n", true, 0, 0.0f},
        {"flying 2", "QUORIN_VIEWS_1\n3 0 1 0 0.45 0.78 34 2 0 0 0 0 0\n", true, 0, 0.0f},
        {"ortho 2", "QUORIN_VIEWS_1\n3 0 1 0 0.45 0.78 34 0 0 0 0 2 0\n", true, 0, 0.0f},
        {"view 5", "QUORIN_VIEWS_1\n3 0 1 0 0.45 0.78 34 0 0 0 0 0 5\n", true, 0, 0.0f},
        {"view -1", "QUORIN_VIEWS_1\n3 0 1 0 0.45 0.78 34 0 0 0 0 0 -1\n", true, 0, 0.0f},
        {"distance 0.5", "QUORIN_VIEWS_1\n3 0 1 0 0.45 0.78 0.5 0 0 0 0 0 0\n", true, 0, 0.0f},
        {"too few", "QUORIN_VIEWS_1\n3 0 1 0 0.45 0.78 34 0 0 0\n", true, 0, 0.0f},
        {"comma decimal", "QUORIN_VIEWS_1\n3 0 1 0 0,45 0.78 34 0 0 0 0 0 0\n", true, 0, 0.0f},
        {"nan", "QUORIN_VIEWS_1\n3 nan 1 0 0.45 0.78 34 0 0 0 0 0 0\n", true, 0, 0.0f},
        {"overflow", "QUORIN_VIEWS_1\n3 1e39 1 0 0.45 0.78 34 0 0 0 0 0 0\n", true, 0, 0.0f},
        {"two for slot 4, first kept",
         "QUORIN_VIEWS_1\n4 0 1 0 0.45 0.78 20 0 0 0 0 0 0\n4 0 1 0 0.45 0.78 30 0 0 0 0 0 0\n",
         true, 4, 20.0f},
        {"two for slot 4, first invalid",
         "QUORIN_VIEWS_1\n4 0 1 0 0.45 1.7 20 0 0 0 0 0 0\n4 0 1 0 0.45 0.78 30 0 0 0 0 0 0\n",
         true, 4, 30.0f},
        {"bad line between good ones", "QUORIN_VIEWS_1\nlixo\n7 " + good + "\n7 0 1\n", true, 7,
         34.0f},
    };
    for (const Case& c : cases) {
        bool accepted = false;
        const auto views = Read(c.text, accepted);
        EXPECT_EQ(accepted, c.accepted) << c.what;
        for (int slot = 1; slot <= 9; ++slot) {
            const CameraBookmark& r = views[static_cast<std::size_t>(slot - 1)];
            // A filledSlot of 0 matches no slot in this loop, so such cases demand that all nine
            // are empty.
            EXPECT_EQ(r.filled, slot == c.filledSlot) << c.what << " slot " << slot;
            if (slot == c.filledSlot) {
                EXPECT_FLOAT_EQ(r.distance, c.distance) << c.what;
            } else {
                // The distance shows whether a dropped line left values behind, or whether the 34
                // planted by Read survived, even where the filled flag is right.
                EXPECT_EQ(r.distance, 0.0f) << c.what << " slot " << slot;
            }
        }
    }
}

TEST(CameraBookmarksTest, PathIsTheMapsOwnNameInVistas) {
    // The folder goes between the map's directory and its file name, so maps in different
    // directories keep separate views.
    EXPECT_EQ(CameraBookmarksPath("maps/mundo.scene"),
              std::filesystem::path("maps") / "vistas" / "mundo.scene");
    EXPECT_EQ(CameraBookmarksPath("ilha.scene"), std::filesystem::path("vistas") / "ilha.scene");
    // A path that ends in a separator has no file name, and the result must not invent one.
    EXPECT_EQ(CameraBookmarksPath("maps/").filename(), std::filesystem::path());
}

}  // namespace
}  // namespace quorin::editor
