// Replays: naming recordings, the runtime's command lines, listing, and the
// background verification through a stand-in game runtime that writes its
// report with the runtime's own writer; then the sentence of every verdict.

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <thread>

#ifndef _WIN32
#include <signal.h>
#endif

#include "core/foundation/path_text.h"
#include "core/platform/play_process.h"
#include "core/runtime/replay_report.h"
#include "studio/editor_state.h"
#include "tests/support/test_support.h"

namespace quorin::editor {
namespace {

namespace fs = std::filesystem;
namespace qc = quorin::core;

// Covers replays from the name of a new recording to the sentence shown for a verification. The
// first tests call the naming, command line and listing functions directly; the verification tests
// start a real child process, poll the session until it answers and then look for leftover files.
// The child reads its behaviour from environment variables and writes its arguments to a file, so
// a variable has to be set before the process starts. The last test builds reports by hand and
// checks only their wording.
std::string StampOf(std::int64_t seconds) {
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
#ifdef _WIN32
    // The Windows function takes the result first and the time second, the reverse of the POSIX
    // one below.
    localtime_s(&local, &t);
#else
    localtime_r(&t, &local);
#endif
    char buffer[32];
    // strftime returns the number of characters written, which serves as the string's length.
    return std::string(buffer, std::strftime(buffer, sizeof buffer, "%Y%m%d-%H%M%S", &local));
}

TEST(ReplayNamingTest, NewRecordingTakesTheFirstFreeName) {
    test::TempDir dir;
    ReplaySession session;
    session.folder = dir.Path();
    const std::int64_t when = 1766052000;
    // The name uses local time, so the expected stamp is computed here; a fixed text would hold in
    // one time zone only.
    const std::string stamp = StampOf(when);
    // Eight digits of date, a hyphen and six of time.
    ASSERT_EQ(stamp.size(), 15u);
    EXPECT_EQ(session.NewRecording("maps/ilha.scene", when),
              dir / ("ilha-" + stamp + ".qrnreplay"));
    // Occupies the plain name, so the next call has to move on to the suffix -2.
    ASSERT_TRUE(test::WriteFileBytes(dir / ("ilha-" + stamp + ".qrnreplay"), "x"));
    EXPECT_EQ(session.NewRecording("maps/ilha.scene", when),
              dir / ("ilha-" + stamp + "-2.qrnreplay"));
    // A folder under the name counts as taken too.
    fs::create_directories(dir / ("ilha-" + stamp + "-2.qrnreplay"));
    EXPECT_EQ(session.NewRecording("maps/ilha.scene", when),
              dir / ("ilha-" + stamp + "-3.qrnreplay"));
    // Without a map path there is no stem to use, and the name begins with "partida" instead.
    EXPECT_EQ(session.NewRecording("", when), dir / ("partida-" + stamp + ".qrnreplay"));
    // Asking for a name only chooses it; the file is left for the recording to create.
    EXPECT_FALSE(fs::exists(dir / ("partida-" + stamp + ".qrnreplay")));
}

TEST(ReplayNamingTest, RuntimeCommandLinesAreAbsolute) {
    test::TempDir dir;
    // Makes the temporary folder the working one, so the relative paths below have a known base.
    test::WorkingFolder here(dir.Path());
    // Read back from the system after the change, so the expected paths are built on the working
    // folder as the system spells it.
    const fs::path base = fs::current_path();
    EXPECT_EQ(ReplaySession::RecordArguments("maps/ilha.scene", "replays/a.qrnreplay"),
              (std::vector<std::string>{"--mapa", core::Utf8Of(base / "maps/ilha.scene"),
                                        "--gravar", core::Utf8Of(base / "replays/a.qrnreplay")}));
    // A path that is already absolute goes through unchanged.
    EXPECT_EQ(ReplaySession::WatchArguments("/x/b.qrnreplay"),
              (std::vector<std::string>{"--assistir", "/x/b.qrnreplay"}));
}

// The runtime draws as the editor does: under Direct3D 12 the two words end
// the list, under OpenGL it goes unchanged.
TEST(ReplayNamingTest, AnEditorOnDirect3D12EndsTheRuntimeArgumentsWithItsInterface) {
    const std::vector<std::string> record =
        ReplaySession::RecordArguments("/p/maps/ilha.scene", "/p/replays/a.qrnreplay");
    EXPECT_EQ(RuntimeArguments(record, false), record);
    const std::vector<std::string> drawn = RuntimeArguments(record, true);
    ASSERT_EQ(drawn.size(), 6u);
    // The first four words must be the original list in its order, so the addition cannot slip
    // between an option and its value.
    EXPECT_EQ(std::vector<std::string>(drawn.begin(), drawn.begin() + 4), record);
    EXPECT_EQ(drawn[4], "--api");
    EXPECT_EQ(drawn[5], "dx12");
    EXPECT_EQ(RuntimeArguments(ReplaySession::WatchArguments("/x/b.qrnreplay"), true),
              (std::vector<std::string>{"--assistir", "/x/b.qrnreplay", "--api", "dx12"}));
    // An empty list is accepted too and gives just the two added words.
    EXPECT_EQ(RuntimeArguments({}, true), (std::vector<std::string>{"--api", "dx12"}));
}

TEST(ReplayListingTest, OnlyReplayFilesNewestFirst) {
    test::TempDir dir;
    ReplaySession session;
    EXPECT_TRUE(session.List().empty());  // no folder set
    session.folder = dir / "replays";
    EXPECT_TRUE(session.List().empty());  // missing folder
    // Besides the four that should be listed there is one with its extension in capitals and one
    // of another type; both are left out.
    for (const char* name : {"a.qrnreplay", "b.QRNREPLAY", "c.txt", "partida-1.qrnreplay",
                             "partida-2.qrnreplay", "velho.qrnreplay"}) {
        // An odd size such as 1025 would show a size rounded to whole kilobytes.
        ASSERT_TRUE(test::WriteFileBytes(session.folder / name, std::string(1025, 'r')));
    }
    // A folder with the right extension must not pass for a recording.
    fs::create_directories(session.folder / "d.qrnreplay");
    const auto now = fs::file_time_type::clock::now();
    // The times are set by hand, since files written this quickly could otherwise get equal or
    // unpredictable ones.
    fs::last_write_time(session.folder / "velho.qrnreplay", now - std::chrono::hours(2));
    fs::last_write_time(session.folder / "a.qrnreplay", now - std::chrono::hours(1));
    fs::last_write_time(session.folder / "partida-1.qrnreplay", now);
    // Given the same time as partida-1 on purpose: on a tie the name decides, in descending order,
    // so partida-2 comes first.
    fs::last_write_time(session.folder / "partida-2.qrnreplay", now);
    const std::vector<ReplayEntry> list = session.List();
    std::vector<std::string> names;
    for (const ReplayEntry& e : list) names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"partida-2", "partida-1", "a", "velho"}));
    EXPECT_EQ(list[0].size, 1025u);
    EXPECT_EQ(list[0].path, session.folder / "partida-2.qrnreplay");
}

#ifndef _WIN32
// Points the runtime folder into a temporary one, so the tests can list exactly what a
// verification leaves behind. The child inherits these variables from the test process.
class ReplayVerifyTest : public ::testing::Test {
protected:
    ReplayVerifyTest()
        : runtimeDir(dir / "run"),
          xdg("XDG_RUNTIME_DIR", (dir / "run").string()),
          argv("QUORIN_PLAY_ARGV", (dir / "argv.txt").string()) {
        fs::create_directories(runtimeDir);
        // Only the owner may enter, which is what XDG_RUNTIME_DIR is required to be.
        fs::permissions(runtimeDir, fs::perms::owner_all);
        fs::create_directories(dir / "replays");
    }
    // A recording made by the stand-in itself, as the editor would have it.
    fs::path Record(const std::string& name, int ticks = 600) {
        const fs::path replay = dir / "replays" / (name + ".qrnreplay");
        // Lives until this function returns, so the number of ticks applies to the recording and
        // not to a later verification.
        test::ScopedEnv count("QUORIN_PLAY_TICKS", std::to_string(ticks));
        qc::PlayProcess play;
        std::string error;
        EXPECT_TRUE(play.Start(QUORIN_PLAY_STAND_IN,
                               ReplaySession::RecordArguments(dir / "maps/ilha.scene", replay),
                               error, true))
            << error;
        // The file is complete only once the process has ended, so the path is not handed back
        // earlier.
        play.Wait(10000);
        return replay;
    }
    // Polls as the editor's frame does, counting the polls that answered.
    std::string Finish(ReplaySession& session, int* answers = nullptr) {
        qc::ReplayReport report;
        fs::path replay;
        std::string sentence;
        int count = 0;
        // Gives up after about 10 seconds (1000 waits of 10 ms), so a child that hangs fails the
        // test instead of blocking it. The loop also ends when the session has nothing pending.
        for (int i = 0; i < 1000 && !session.pending.empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (session.Poll(report, replay)) {
                ++count;
                sentence = DescribeReplay(report, core::Utf8Of(replay.stem()));
            }
        }
        // Polls on after the end, so a result handed out twice would be counted as 2.
        for (int i = 0; i < 5; ++i) {
            if (session.Poll(report, replay)) ++count;
        }
        if (answers) *answers = count;
        return sentence;
    }
    std::vector<fs::path> ReportFolders() const {
        std::vector<fs::path> found;
        std::error_code ec;
        // With the error code given, a folder that cannot be opened yields an empty list instead
        // of an exception. The walk is recursive, so files inside subfolders are found as well.
        for (const auto& e : fs::recursive_directory_iterator(runtimeDir, ec)) {
            found.push_back(e.path());
        }
        return found;
    }

    // Declared first because the runtime folder and both environment values below are built from
    // its path.
    test::TempDir dir;
    fs::path runtimeDir;
    test::ScopedEnv xdg;
    test::ScopedEnv argv;
};

TEST_F(ReplayVerifyTest, VerifiesHiddenWithExactArgumentsAndCleansUp) {
    const fs::path replay = Record("ilha-1");
    ReplaySession session;
    std::string error;
    ASSERT_TRUE(session.Verify(QUORIN_PLAY_STAND_IN, replay, error)) << error;
    // The report lies in a fresh folder of the private runtime folder.
    EXPECT_EQ(session.report.filename(), "quorin-verificacao-ilha-1.txt");
    // Two levels up: the report lies in quorin/<fresh folder>/, so the parent's parent is the
    // private folder.
    EXPECT_EQ(session.report.parent_path().parent_path(), runtimeDir / "quorin");
    // A second verification is refused whichever replay it names.
    EXPECT_FALSE(session.Verify(QUORIN_PLAY_STAND_IN, Record("outra"), error));
    EXPECT_EQ(error, "Uma verificação já está em andamento.");
    int answers = 0;
    // 600 ticks at 60 a second are 10.0 s, and 10 checkpoints over 600 ticks are one every 60.
    EXPECT_EQ(Finish(session, &answers),
              "Replay ilha-1 confere: 600 ticks (10,0 s) e 10 checkpoints reproduzidos igual à "
              "gravação.");
    EXPECT_EQ(answers, 1);
    // The session forgets the path once it has answered, so a test that needs it later has to copy
    // it first.
    EXPECT_TRUE(session.report.empty());
    // Only the private folder itself remains; the verification's folder went.
    for (const fs::path& p : ReportFolders()) EXPECT_EQ(p, runtimeDir / "quorin");
}

TEST_F(ReplayVerifyTest, ArgumentsNameTheReportWhileRunning) {
    const fs::path replay = Record("argumentos");
    ReplaySession session;
    std::string error;
    ASSERT_TRUE(session.Verify(QUORIN_PLAY_STAND_IN, replay, error)) << error;
    // Copied now, because finishing clears the path in the session.
    const fs::path report = session.report;
    Finish(session);
    // The file holds one argument a line. Comparing the whole text also rules out extra arguments
    // and a different order.
    EXPECT_EQ(test::ReadFileBytes(dir / "argv.txt"),
              "--reproduzir\n" + replay.string() + "\n--relatorio\n" + report.string() + "\n");
}

TEST_F(ReplayVerifyTest, TwoEditorsVerifyingOneStemKeepTheirOwnReports) {
    const fs::path good = Record("mesmo");
    fs::create_directories(dir / "outro");
    // The same file name in another folder, so the two replays share a stem and their reports
    // share a file name.
    const fs::path tampered = dir / "outro" / "mesmo.qrnreplay";
    std::string text = test::ReadFileBytes(good);
    // Steps over the five characters of "c300=" and overwrites the first character of that
    // checkpoint's value. The checkpoint at 240 still matches, so the difference must lie between
    // 240 and 300.
    text.replace(text.find("c300=") + 5, 1, "0");
    ASSERT_TRUE(test::WriteFileBytes(tampered, text));
    ReplaySession first, second;
    std::string error;
    ASSERT_TRUE(first.Verify(QUORIN_PLAY_STAND_IN, good, error)) << error;
    ASSERT_TRUE(second.Verify(QUORIN_PLAY_STAND_IN, tampered, error)) << error;
    // Same file name but different paths, so only the fresh folder keeps the two reports apart.
    EXPECT_NE(first.report, second.report);
    EXPECT_EQ(first.report.filename(), second.report.filename());
    // The second session is finished first, so a report mixed up between the two would show in
    // either sentence.
    const std::string b = Finish(second);
    const std::string a = Finish(first);
    EXPECT_EQ(a.rfind("Replay mesmo confere: 600 ticks", 0), 0u) << a;
    // Only the beginning is compared; the recorded and obtained values that follow are not part of
    // this check.
    EXPECT_EQ(b.rfind("Replay mesmo divergiu entre o tick 240 e o tick 300, em entidades: "
                      "entidade 7, campo soma — gravado ",
                      0),
              0u)
        << b;
}

TEST_F(ReplayVerifyTest, RuntimeEndingWithoutAReport) {
    struct Case {
        const char* mode;
        std::string sentence;
    };
    // The first mode exits with code 3 and writes no report; the second exits with 0 but leaves a
    // report without a state. An exit code of 0 alone must therefore not count as success.
    const Case cases[] = {
        {"sair3",
         "A verificação do replay falha não terminou: o jogo terminou (código 3) sem relatório: "
         "o relatorio da verificacao nao foi escrito."},
        {"lixo",
         "A verificação do replay falha não terminou: o jogo terminou (código 0) sem relatório: "
         "o relatorio da verificacao nao tem estado."},
    };
    const fs::path replay = Record("falha");
    for (const Case& c : cases) {
        // Set after the recording is made and restored at the end of every pass, so the mode
        // reaches only the verification.
        test::ScopedEnv mode("QUORIN_PLAY_MODO", c.mode);
        ReplaySession session;
        std::string error;
        ASSERT_TRUE(session.Verify(QUORIN_PLAY_STAND_IN, replay, error)) << error;
        EXPECT_EQ(Finish(session), c.sentence) << c.mode;
    }
    for (const fs::path& p : ReportFolders()) EXPECT_EQ(p, runtimeDir / "quorin");
}

TEST_F(ReplayVerifyTest, EveryVerdictOfTheRuntimeReachesItsSentence) {
    struct Case {
        const char* forced;
        std::string sentence;
    };
    const Case cases[] = {
        {"versao",
         "Replay v foi gravado por outra versão da simulação (sim-0.9) e não pode ser conferido "
         "nesta. Grave a partida de novo."},
        {"recursos",
         "Replay v usa assets que o projeto não tem mais: caixote, barril. Restaure-os na "
         "biblioteca para verificar."},
        {"outro_jogo", "Replay v é de outro jogo: o projeto gravado era outro."},
        {"nao_executado", "A verificação do replay v não terminou: a partida parou no meio."},
        {"estranho", "Replay v não pôde ser lido (veredito desconhecido)."},
    };
    for (const Case& c : cases) {
        const fs::path replay = dir / "replays" / "v.qrnreplay";
        // The replay is written by hand: its second line tells the test runtime which verdict to
        // report, so no recording has to be made.
        ASSERT_TRUE(test::WriteFileBytes(replay, std::string("ticks=60\nveredito=") + c.forced));
        ReplaySession session;
        std::string error;
        ASSERT_TRUE(session.Verify(QUORIN_PLAY_STAND_IN, replay, error)) << error;
        EXPECT_EQ(Finish(session), c.sentence) << c.forced;
    }
}

TEST_F(ReplayVerifyTest, CancelEndsARuntimeThatIgnoresTheCloseRequest) {
    const fs::path replay = Record("teimoso");
    test::ScopedEnv mode("QUORIN_PLAY_MODO", "ignorar");
    // Declared outside the block, so it can still be checked after the session is gone.
    std::uint32_t pid = 0;
    {
        ReplaySession session;
        std::string error;
        ASSERT_TRUE(session.Verify(QUORIN_PLAY_STAND_IN, replay, error)) << error;
        pid = session.VerificationProcess();
        // An id of 0 would address the test's own process group, and the check at the end would
        // then find a living process.
        ASSERT_NE(pid, 0u);
        // Once it has said its arguments its close request handling is in place.
        for (int i = 0; i < 1000 && test::ReadFileBytes(dir / "argv.txt").find("--reproduzir") ==
                                        std::string::npos;
             ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const auto start = std::chrono::steady_clock::now();
        session.Cancel();
        const auto waited = std::chrono::steady_clock::now() - start;
        // Cancel asks the runtime to close and has to wait before it ends it by force. Returning
        // in less than 1.9 s would mean that the wait was skipped.
        EXPECT_GE(waited, std::chrono::milliseconds(1900));
        EXPECT_TRUE(session.pending.empty());
        EXPECT_TRUE(session.report.empty());
        qc::ReplayReport report;
        fs::path path;
        // A cancelled verification gives no result afterwards, so a frame that goes on polling
        // shows nothing.
        EXPECT_FALSE(session.Poll(report, path));
    }
    // The child is gone (and reaped): no process answers to its id.
    EXPECT_NE(::kill(static_cast<pid_t>(pid), 0), 0);
    for (const fs::path& p : ReportFolders()) EXPECT_EQ(p, runtimeDir / "quorin");
}

TEST_F(ReplayVerifyTest, RefusalsLeaveTheSessionIdle) {
    ReplaySession session;
    std::string error;
    EXPECT_FALSE(session.Verify(QUORIN_PLAY_STAND_IN, dir / "replays" / "sumiu.qrnreplay", error));
    EXPECT_EQ(error, "O replay sumiu não existe mais.");
    // A folder with a replay's name is refused with the same message as a missing file.
    fs::create_directories(dir / "replays" / "pasta.qrnreplay");
    EXPECT_FALSE(session.Verify(QUORIN_PLAY_STAND_IN, dir / "replays" / "pasta.qrnreplay", error));
    EXPECT_EQ(error, "O replay pasta não existe mais.");
    const fs::path replay = Record("r");
    // The replay exists this time, so the refusal can only come from the missing executable.
    EXPECT_FALSE(session.Verify(dir / "nao-existe", replay, error));
    EXPECT_EQ(error, "Executável do jogo ausente. Execute Compilar.cmd.");
    // After the refusals nothing is pending, so the session could take a new verification.
    EXPECT_TRUE(session.pending.empty());
    for (const fs::path& p : ReportFolders()) EXPECT_EQ(p, runtimeDir / "quorin");

    // Without a private folder of our own nothing starts and nothing is written.
    fs::remove_all(runtimeDir / "quorin");
    // A plain file now holds the name of the private folder, so the folder cannot be created
    // there.
    ASSERT_TRUE(test::WriteFileBytes(runtimeDir / "quorin", "um arquivo no lugar da pasta"));
    EXPECT_FALSE(session.Verify(QUORIN_PLAY_STAND_IN, replay, error));
    // Only the beginning is compared; the rest of the message is left open.
    EXPECT_EQ(error.rfind("A verificação não pode começar: falta uma pasta temporária só sua", 0),
              0u)
        << error;
    EXPECT_TRUE(session.pending.empty());
}
#endif

TEST(DescribeReplayTest, SentencesOfEveryVerdict) {
    // Fills in nothing but the verdict, so the fields a case does not set keep their defaults.
    auto make = [](qc::ReplayVerdict v) {
        qc::ReplayReport r;
        r.verdict = v;
        return r;
    };
    qc::ReplayReport ok = make(qc::ReplayVerdict::Ok);
    // 90 ticks at 60 a second are shown as 1,5 s.
    ok.ticks = 90;
    ok.checkpoints = 3;
    qc::ReplayReport zero = make(qc::ReplayVerdict::Ok);
    qc::ReplayReport bare = make(qc::ReplayVerdict::Diverged);
    bare.previousTick = 119;
    bare.tick = 120;
    // Copies the ticks 119 and 120 from bare, so the cases differ only in the section and the
    // differences.
    qc::ReplayReport two = bare;
    two.section = "corpos";
    // Only the first difference is spelled out and the rest are counted: two give "mais 1 campo"
    // in the singular. The flag set to true makes 7 appear as the entity.
    two.differences = {{"", true, 7, "x", "1,5", "1,6"}, {"", false, 0, "y", "a", "b"}};
    qc::ReplayReport four = bare;
    // The flag is false, so the sentence goes straight to the field without naming an entity.
    // Three further entries give the plural "mais 3 campos", and being empty they show that their
    // contents are not read out.
    four.differences = {{"", false, 0, "vida", "10", "9"}, {}, {}, {}};
    qc::ReplayReport invalid = make(qc::ReplayVerdict::Invalid);
    invalid.message = "arquivo curto";
    // No version name is set, and the sentence leaves out the brackets that would hold it.
    qc::ReplayReport version = make(qc::ReplayVerdict::Version);
    qc::ReplayReport resources = make(qc::ReplayVerdict::Resources);
    qc::ReplayReport other = make(qc::ReplayVerdict::OtherGame);
    other.message = "jogo X";
    // A number forced into the type by a cast ends in the sentence for a verification that did not
    // finish, with its message.
    qc::ReplayReport beyond = make(static_cast<qc::ReplayVerdict>(9));
    beyond.message = "m";
    // The reports are copied into the table here, so their fields have to be set above this line.
    const std::pair<qc::ReplayReport, std::string> cases[] = {
        {ok, "Replay N confere: 90 ticks (1,5 s) e 3 checkpoints reproduzidos igual à gravação."},
        {zero, "Replay N confere: 0 ticks (0,0 s) e 0 checkpoints reproduzidos igual à gravação."},
        {bare, "Replay N divergiu entre o tick 119 e o tick 120."},
        {two,
         "Replay N divergiu entre o tick 119 e o tick 120, em corpos: entidade 7, campo x — "
         "gravado 1,5, obtido 1,6 (e mais 1 campo)."},
        {four,
         "Replay N divergiu entre o tick 119 e o tick 120: campo vida — gravado 10, obtido 9 (e "
         "mais 3 campos)."},
        {invalid, "Replay N não pôde ser lido (arquivo curto)."},
        {version,
         "Replay N foi gravado por outra versão da simulação e não pode ser conferido nesta. "
         "Grave a partida de novo."},
        {resources,
         "Replay N usa assets que o projeto não tem mais: . Restaure-os na biblioteca para "
         "verificar."},
        {other, "Replay N é de outro jogo: jogo X."},
        {beyond, "A verificação do replay N não terminou: m."},
    };
    for (const auto& [report, sentence] : cases) EXPECT_EQ(DescribeReplay(report, "N"), sentence);
}

}  // namespace
}  // namespace quorin::editor
