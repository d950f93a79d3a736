/*
 * Checks how saved controls travel between an InputService and a settings file: a header line,
 * then the lines that InputService::Save produces. The cases start from GameDefaults, from a
 * service bound by hand or from an empty one, push text or files through the write, save, read and
 * load functions, and compare Save() before and after. A load either applies the whole text or
 * changes nothing, and the message tells the player, in Portuguese, why the defaults stay. File
 * cases work inside a TempDir, apart from two that point at system paths.
 */
#include "core/platform/input_preferences.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/foundation/durable_write.h"
#include "core/platform/input_service.h"
#include "tests/support/test_support.h"

using namespace quorin::core;
using quorin::test::ReadFileBytes;
using quorin::test::TempDir;
using quorin::test::WriteFileBytes;

namespace {

using Source = InputBinding::Source;

// These three texts are compared in full, so a change of wording in the reader must be repeated
// here. They separate a text with no bytes, a first line that is no accepted header, and a bad
// line below a good header.
const std::string kEmpty = "Os controles gravados estão vazios; os padrões continuam valendo.";
const std::string kForeign =
    "Os controles gravados não são deste formato; os padrões continuam valendo.";
const std::string kBadLine =
    "Os controles gravados têm uma linha que não se lê; os padrões continuam valendo.";

// The game's own bindings, which a bad file must leave in force.
InputService GameDefaults() {
    // "pular" is bound before "andar" on purpose, so that saved text in name order cannot be
    // mistaken for binding order. "andar" has two bindings, which lets a test notice when one of
    // them is lost or replaced.
    InputService service;
    service.Bind("pular", {Source::Key, 32, 0, 1.0f});
    service.Bind("andar", {Source::Key, 87, 0, 1.0f});
    service.Bind("andar", {Source::GamepadAxis, 1, 0, -1.0f});
    return service;
}

}  // namespace

TEST(InputPreferences, WritesTheHeaderThenTheBindings) {
    // A service without bindings still writes the header, so the result is a valid file and not an
    // empty one, which the reader would refuse.
    EXPECT_EQ(WriteInputPreferences(InputService()), "QUORIN_CONTROLES_1\n");
    // Each line holds action, source word, code, gamepad and scale. Actions come out in name
    // order, while the bindings of one action keep the order they were bound in: for "andar", key
    // 87 stays ahead of axis 1.
    EXPECT_EQ(WriteInputPreferences(GameDefaults()),
              "QUORIN_CONTROLES_1\n"
              "andar tecla 87 0 1\n"
              "andar eixo 1 0 -1\n"
              "pular tecla 32 0 1\n");
}

TEST(InputPreferences, SavedFileLoadsBackOverOtherBindings) {
    TempDir dir;
    // The "maps" folder does not exist yet, so the save also has to create the parent folder.
    const auto path = dir / "maps" / "controles.settings";
    InputService player;
    player.Bind("andar", {Source::Key, 38, 0, 1.0f});
    // The scale has more digits than the file keeps. It is written as 0.333333, which is why the
    // value read back at the end is compared with 0.333333f and not with the number bound here.
    player.Bind("pular", {Source::GamepadButton, 7, 0, 0.333333333f});
    std::string message = "intocada";
    ASSERT_TRUE(SaveInputPreferences(path, player, message));
    EXPECT_EQ(message, "intocada");                                 // left alone on success
    EXPECT_EQ(ReadFileBytes(path), WriteInputPreferences(player));  // LF only, bytes unchanged

    // The target starts with other bindings for the same two actions, so equality with the
    // player's Save() shows that the loaded lists replace the old ones. Merging would leave
    // "andar" with three bindings instead of one.
    InputService service = GameDefaults();
    ASSERT_TRUE(LoadInputPreferences(path, service, message));
    EXPECT_EQ(message, "");
    EXPECT_EQ(service.Save(), player.Save());
    EXPECT_EQ(service.Bindings("pular")[0].scale, 0.333333f);
}

// Feeds texts straight to the reader. Both header names are accepted with suffix _1, with LF, CRLF
// or no line end at all, but a leading blank line, a trailing space, lower case or suffix _2 makes
// the text foreign. In the last case the valid line for key 74 comes before the bad one, and
// "pular" must still be on key 32.
TEST(InputPreferences, GoodAndForeignTexts) {
    const struct {
        const char* text;
        bool ok;
        const std::string* message;
        const char* pularAfter;  // the saved line of "pular" afterwards
    } cases[] = {
        {"QUORIN_CONTROLES_1\n", true, nullptr, "pular tecla 32 0 1\n"},
        {"QUORIN_CONTROLES_1", true, nullptr, "pular tecla 32 0 1\n"},
        {"QUORIN_CONTROLES_1\npular tecla 74 0 1\n", true, nullptr, "pular tecla 74 0 1\n"},
        {"TESKA_CONTROLES_1\npular tecla 74 0 1\n", true, nullptr, "pular tecla 74 0 1\n"},
        {"QUORIN_CONTROLES_1\r\npular tecla 74 0 1\r\n", true, nullptr, "pular tecla 74 0 1\n"},
        {"", false, &kEmpty, "pular tecla 32 0 1\n"},
        {"\nQUORIN_CONTROLES_1\n", false, &kForeign, "pular tecla 32 0 1\n"},
        {"QUORIN_CONTROLES_2\npular tecla 74 0 1\n", false, &kForeign, "pular tecla 32 0 1\n"},
        {"TESKA_CONTROLES_2\n", false, &kForeign, "pular tecla 32 0 1\n"},
        {"quorin_controles_1\n", false, &kForeign, "pular tecla 32 0 1\n"},
        {"QUORIN_CONTROLES_1 \n", false, &kForeign, "pular tecla 32 0 1\n"},
        {"QUORIN_CONTROLES_1\npular tecla 74 0 1\nandar teclado 1 0 1\n", false, &kBadLine,
         "pular tecla 32 0 1\n"},
    };
    for (const auto& c : cases) {
        // A fresh service for each case keeps an accepted text from changing the starting point of
        // the next one.
        InputService service = GameDefaults();
        const std::string before = service.Save();
        // The old text must go in both outcomes: success empties the message, and failure replaces
        // it with the expected one.
        std::string message = "antiga";
        EXPECT_EQ(ReadInputPreferences(c.text, service, message), c.ok) << c.text;
        EXPECT_EQ(message, c.message ? *c.message : std::string()) << c.text;
        // No accepted text names "andar", so its two bindings must survive even when "pular" is
        // replaced.
        EXPECT_EQ(service.Bindings("andar").size(), 2u) << c.text;
        EXPECT_NE(service.Save().find(c.pularAfter), std::string::npos) << c.text;
        if (!c.ok) {
            EXPECT_EQ(service.Save(), before) << c.text;
        }
    }
}

TEST(InputPreferences, CrLfAndLfFilesLoadTheSameBindings) {
    TempDir dir;
    const std::string lf = "QUORIN_CONTROLES_1\na tecla 65 0 1\nb eixo 2 1 -0.5\n";
    std::string crlf;
    // Builds the CRLF twin from the same characters, so the two files can differ in nothing but
    // their line ends. Both go through the file loader, which covers the reading of the bytes as
    // well as the parsing.
    for (char c : lf) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    ASSERT_TRUE(WriteFileBytes(dir / "lf.settings", lf));
    ASSERT_TRUE(WriteFileBytes(dir / "crlf.settings", crlf));
    InputService fromLf;
    InputService fromCrlf;
    std::string message;
    ASSERT_TRUE(LoadInputPreferences(dir / "lf.settings", fromLf, message));
    ASSERT_TRUE(LoadInputPreferences(dir / "crlf.settings", fromCrlf, message));
    EXPECT_EQ(fromLf.Save(), fromCrlf.Save());
    EXPECT_EQ(fromLf.Save(), "a tecla 65 0 1\nb eixo 2 1 -0.5\n");
}

TEST(InputPreferences, ABadTenthLineLeavesServiceAndFileUntouched) {
    TempDir dir;
    const auto path = dir / "controles.settings";
    std::string text = "QUORIN_CONTROLES_1\n";
    // Nine good lines, acao0 to acao8, come first, so a loader that applied lines as it read them
    // would have bound nine actions before meeting the unknown word "joystick".
    for (int i = 0; i < 9; ++i) text += "acao" + std::to_string(i) + " tecla 65 0 1\n";
    text += "pular joystick 1 0 1\n";
    ASSERT_TRUE(WriteFileBytes(path, text));
    InputService service = GameDefaults();
    const std::string before = service.Save();
    std::string message;
    EXPECT_FALSE(LoadInputPreferences(path, service, message));
    EXPECT_EQ(message, kBadLine);
    EXPECT_EQ(service.Save(), before);
    // Looks for the first good line directly, since it is the one an early apply would leave
    // behind. The file must also keep its bytes: a refused load does not rewrite or delete what
    // the player had.
    EXPECT_TRUE(service.Bindings("acao0").empty());
    EXPECT_EQ(ReadFileBytes(path), text);
}

TEST(InputPreferences, MissingEmptyAndUnreadableFiles) {
    TempDir dir;
    InputService service = GameDefaults();
    const std::string before = service.Save();
    std::string message = "antiga";

    // Neither the folder nor the file exists, which is the normal state before a first save. That
    // counts as success, with the old message cleared and the bindings left as they were.
    EXPECT_TRUE(LoadInputPreferences(dir / "maps" / "controles.settings", service, message));
    EXPECT_EQ(message, "");

    // A file of zero bytes is not treated like a missing one: it fails and has its own message.
    ASSERT_TRUE(WriteFileBytes(dir / "vazio.settings", ""));
    EXPECT_FALSE(LoadInputPreferences(dir / "vazio.settings", service, message));
    EXPECT_EQ(message, kEmpty);

    // A folder in the file's place cannot be read; the message names the file only.
    std::filesystem::create_directories(dir / "maps" / "controles.settings");
    EXPECT_FALSE(LoadInputPreferences(dir / "maps" / "controles.settings", service, message));
    EXPECT_EQ(message, "Não foi possível ler controles.settings; os padrões continuam valendo.");

    // A device in the file's place is not read at all (it would never end).
    if (std::filesystem::exists("/dev/zero")) {
        EXPECT_FALSE(LoadInputPreferences("/dev/zero", service, message));
        EXPECT_EQ(message, "Não foi possível ler zero; os padrões continuam valendo.");
    }

    if (geteuid() != 0) {  // root reads anything
        const auto locked = dir / "trancado.settings";
        ASSERT_TRUE(WriteFileBytes(locked, "QUORIN_CONTROLES_1\n"));
        std::filesystem::permissions(locked, std::filesystem::perms::none);
        EXPECT_FALSE(LoadInputPreferences(locked, service, message));
        EXPECT_EQ(message, "Não foi possível ler trancado.settings; os padrões continuam valendo.");
    }
    // A file that opens but whose read fails (here every read of it is an I/O error).
    const std::filesystem::path failing = "/proc/self/mem";
    if (std::filesystem::exists(failing)) {
        EXPECT_FALSE(LoadInputPreferences(failing, service, message));
        EXPECT_EQ(message, "Falha ao ler mem; os padrões continuam valendo.");
    }
    // One comparison at the end covers the whole sequence, because the same service went through
    // each load above.
    EXPECT_EQ(service.Save(), before);
}

TEST(InputPreferences, AFailedSaveKeepsThePreviousFile) {
    TempDir dir;
    const auto path = dir / "controles.settings";
    ASSERT_TRUE(WriteFileBytes(path, "QUORIN_CONTROLES_1\nvelho tecla 1 0 1\n"));
    // Makes the step that puts the new file in the old one's place fail. By then the new content
    // exists elsewhere, so the old file must still be whole, not cut or half written.
    InjectWriteFailure(WriteStep::ReplaceTarget);
    std::string message;
    EXPECT_FALSE(SaveInputPreferences(path, GameDefaults(), message));
    EXPECT_FALSE(message.empty());
    EXPECT_NE(message.find("controles.settings"), std::string::npos) << message;
    EXPECT_EQ(ReadFileBytes(path), "QUORIN_CONTROLES_1\nvelho tecla 1 0 1\n");
}
