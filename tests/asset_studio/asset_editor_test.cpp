// The editor state without a window: the log and its kinds, preferences,
// sources read and compiled through the session into the library, what the
// form carries over on recompile, removal in two steps, Escape, the keys.
#include "asset_studio/asset_editor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/foundation/jobs.h"
#include "tests/asset_studio/studio_fixtures.h"
#include "tests/support/fifo_files.h"
#include "tests/support/test_support.h"

namespace quorin::editor {
namespace {

namespace fs = std::filesystem;

// Holds every worker of one queue of the shared scheduler until released, so
// that work submitted meanwhile stays queued.
class QueueBlock {
public:
    // `workers` has to equal the number of threads serving the queue. With fewer, a free thread
    // would still run later work; with more, the surplus jobs could not start and the count below
    // would not be reached. The constructor waits up to 10 seconds for the jobs to be running, not
    // merely queued.
    QueueBlock(core::jobs::Queue queue, std::uint32_t workers) {
        for (std::uint32_t i = 0; i < workers; ++i) {
            core::jobs::SharedScheduler().Submit(queue, owner_, 9, [this](const auto&) {
                // Counted before the job blocks, since the constructor takes this as proof that
                // the thread is occupied.
                ++running_;
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [this] { return released_; });
            });
        }
        test::WaitFor([&] { return running_.load() == static_cast<int>(workers); }, 10);
    }
    // The held jobs still wake and leave their wait after the release: they
    // must be gone before the mutex and the condition they use are.
    ~QueueBlock() {
        // Release has to come first: draining while the jobs still wait for the flag would never
        // end.
        Release();
        core::jobs::SharedScheduler().Drain(owner_);
    }
    void Release() {
        {
            // The flag changes under the mutex so that a worker between testing it and going to
            // sleep cannot miss the wake-up. Calling this twice is harmless, as when a test
            // releases early and the destructor does so again.
            std::lock_guard<std::mutex> lock(mutex_);
            released_ = true;
        }
        wake_.notify_all();
    }

private:
    // Groups the blocking jobs so that the drain waits for these alone and not for other work on
    // the shared scheduler.
    core::jobs::JobOwner owner_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool released_ = false;
    // Atomic because the constructor reads it without holding the mutex, which guards only the
    // release flag.
    std::atomic<int> running_{0};
};

// Gives each test a fresh project in a temporary folder and an editor driven frame by frame. The
// editor is not created in SetUp, so a test can first place settings or packages for it to find on
// opening.
class AssetEditorTest : public ::testing::Test {
protected:
    test::TempDir dir;
    fs::path project;
    UI ui;
    std::unique_ptr<AssetEditor> editor;

    void SetUp() override { project = test::MakeProject(dir.Path() / "Projeto"); }

    // The root must be set before Init, which loads the project's settings and library. A second
    // call replaces the editor, and the old one is destroyed before the new one is initialised, so
    // tests use it to check what survives a restart.
    void Open() {
        editor = std::make_unique<AssetEditor>();
        editor->paths.root = project;
        editor->Init({});
        editor->Resize(ui);
    }

    // Frames until `done`, as the loop runs them.
    bool Until(const std::function<bool()>& done, double seconds = 60.0) {
        return test::WaitFor(
            [&] {
                // The frame comes before the test of `done`, so state that only advances inside
                // Update can move while the test waits.
                editor->Update(ui, &none);
                return done();
            },
            seconds);
    }

    bool StatusStarts(const std::string& prefix) const {
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test without scanning the text.
        return editor->status.rfind(prefix, 0) == 0;
    }

    // A package compiled straight into the library, before the editor opens.
    void Package(const std::string& name) {
        // Calling this twice with one name gives two packages with the same display name and
        // different ids. A failed assertion here leaves only this helper; the test itself goes on.
        core::CompileRequest r;
        r.sources = {test::WriteBox(dir.Path() / ("fonte-" + name), name)};
        r.name = name;
        r.libraryFolder = project / "assets" / "biblioteca";
        core::CompileResult result;
        std::string error;
        ASSERT_TRUE(core::CompileAsset(r, result, error)) << error;
    }

    // One frame in which `key` went down.
    void Key(int key) {
        // The input lives for this one call, so the key is down for a single frame and absent from
        // the next.
        AssetEditor::Input input;
        input.pressed = {key};
        editor->Update(ui, &input);
    }

    // Input for idle frames: no keys and no characters.
    AssetEditor::Input none;
};

TEST_F(AssetEditorTest, TheLogKeepsKindsAndItsLimit) {
    Open();
    // The kind is worked out from the wording alone: 3 is an error, 2 a warning, 1 a success and 0
    // a plain message. The full queue and the missing asset show that not just the first word
    // counts.
    const std::vector<std::pair<std::string, int>> cases = {
        {"Erro ao ler o arquivo.", 3},
        {"Não apagou Casa: negado.", 3},
        {"A fila de compilação está cheia; tente de novo.", 3},
        {"Falhou a leitura.", 3},
        {"O asset x não está na biblioteca deste projeto.", 2},
        {"Compilado e enviado para a engine: x.", 1},
        {"Textura guardada em a/b.", 1},
        {"Lendo caixa.obj...", 0},
    };
    for (const auto& [text, kind] : cases) EXPECT_EQ(AssetEditor::LogKind(text), kind) << text;
    // Drops the lines written while opening, so that the numbers below count only these messages.
    editor->log.clear();
    // Every message gets its own frame because it is Update that carries the status line into the
    // log.
    for (int i = 0; i < 501; ++i) {
        editor->Say("Mensagem " + std::to_string(i));
        editor->Update(ui, &none);
    }
    // Messages 0 to 500 make 501; the oldest hundred, 0 to 99, have been dropped, leaving 100 to
    // 500, which is 401 lines.
    ASSERT_EQ(editor->log.size(), 401u);
    EXPECT_EQ(editor->log.back().text, "Mensagem 500");
    EXPECT_EQ(editor->log.front().text, "Mensagem 100");
    EXPECT_EQ(editor->log.back().time.size(), 8u);
}

// A reader's refusal need not begin like a failure; the log still keeps it
// as an error, with the reader's own words on the status line.
TEST_F(AssetEditorTest, AFailedReadIsAnErrorLineWhateverItsFirstWord) {
    Open();
    const fs::path bad = dir.Path() / "fontes" / "longa.obj";
    // A valid vertex follows an overlong comment line of 5002 characters, so the line length is
    // what the reader objects to.
    test::WriteFileBytes(bad, "# " + std::string(5000, 'x') + "\nv 0 0 0\n");
    editor->DropFiles({bad});
    ASSERT_TRUE(Until([&] { return !editor->sourceError.empty(); })) << editor->status;
    EXPECT_EQ(editor->status, editor->sourceError);
    // Judged by its words alone this message would be plain. Without that the error kind checked
    // below could come from the text, and the test would prove nothing.
    ASSERT_EQ(AssetEditor::LogKind(editor->status), 0) << editor->status;
    editor->Update(ui, &none);
    ASSERT_FALSE(editor->log.empty());
    EXPECT_EQ(editor->log.back().text, editor->status);
    EXPECT_EQ(editor->log.back().kind, 3);
    // The next plain message is plain again.
    editor->Say("Camera recentrada.");
    editor->Update(ui, &none);
    EXPECT_EQ(editor->log.back().kind, 0);
}

TEST_F(AssetEditorTest, TheScaleIsClampedStoredAndReadBack) {
    const fs::path settings = project / "assets" / "editor-de-assets.settings";
    test::WriteFileBytes(settings, "\nescala 5\n");
    Open();
    // A stored value out of range is ignored in favour of the default 1, while the setter below
    // clamps: 5 becomes 3 and 0.5 becomes 0.75.
    EXPECT_EQ(editor->userScale, 1.0f);
    editor->SetUserScale(5.0f);
    EXPECT_EQ(editor->userScale, 3.0f);
    // The setter writes the file at once, with two decimals and the clamped value rather than the
    // one asked for.
    EXPECT_EQ(test::ReadFileBytes(settings), "\nescala 3.00\n");
    editor->SetUserScale(0.5f);
    EXPECT_EQ(test::ReadFileBytes(settings), "\nescala 0.75\n");
    test::WriteFileBytes(settings, "\nescala 1.25\n");
    // A new editor reads the value back, which shows that it comes from the file and not from
    // memory.
    Open();
    EXPECT_EQ(editor->userScale, 1.25f);
    // An unchanged default layout writes no "dock" line.
    editor->SaveLayout();
    EXPECT_EQ(test::ReadFileBytes(settings), "\nescala 1.25\n");
}

// Settings that were passed over (a FIFO, a folder, a file over the limit):
// the window says why in its status line and its log as it opens, and a scale
// the person then chooses says that it is not kept. The file stays as it was.
TEST_F(AssetEditorTest, SettingsThatWereNotReadAreToldInTheWindowAndKept) {
    const fs::path settings = project / "assets" / "editor-de-assets.settings";
    const std::string odd =
        "O editor-de-assets.settings não é um arquivo comum (é uma pasta, um canal ou um "
        "dispositivo) e não foi lido.";
    // `make` puts the obstacle in place of the settings file, and `refusal` is the part of the
    // message shared by opening and by changing the scale.
    struct Case {
        const char* what;
        std::function<void()> make;
        std::string refusal;
    };
    const Case cases[] = {
#ifndef _WIN32
        {"FIFO", [&] { ASSERT_TRUE(test::MakeFifo(settings)); }, odd},
#endif
        {"pasta", [&] { fs::create_directories(settings / "dentro"); }, odd},
        {"grande",
         [&] {
             // Starts with a valid scale, so the size, one byte over the limit, is the only ground
             // for refusing it.
             test::WriteFileBytes(settings, "\nescala 1.50\n");
             test::ResizeFile(settings, kStudioSettingsSizeLimit + 1);
         },
         "O editor-de-assets.settings tem mais de 1 MiB e não foi lido: as preferências têm "
         "poucas linhas."},
    };
    for (const Case& c : cases) {
        // Clears whatever the previous case left, be it a FIFO, a folder with content or a file.
        fs::remove_all(settings);
        c.make();
        // Taken without following links, before the editor runs, to compare with what is there
        // after it has closed.
        const fs::file_status before = fs::symlink_status(settings);
        // Keeps what is printed from opening to the scale change out of the test output; the
        // capture must be ended before the next case starts another.
        testing::internal::CaptureStdout();
        Open();
        const std::string line =
            c.refusal +
            " O Editor de assets segue com os valores padrão e não grava por cima dele.";
        EXPECT_EQ(editor->status, line) << c.what;
        EXPECT_TRUE(editor->statusFailed) << c.what;
        editor->Update(ui, &none);
        ASSERT_FALSE(editor->log.empty()) << c.what;
        EXPECT_EQ(editor->log.back().text, line) << c.what;
        EXPECT_EQ(editor->log.back().kind, 3) << c.what;
        editor->SetUserScale(1.25f);
        testing::internal::GetCapturedStdout();
        // The chosen scale still applies to this session; only saving it is refused.
        EXPECT_EQ(editor->userScale, 1.25f) << c.what;
        EXPECT_EQ(editor->status, c.refusal + " Nada foi gravado por cima dele.") << c.what;
        EXPECT_TRUE(editor->statusFailed) << c.what;
        // Closing comes before the file checks, so a write made on the way out would be caught as
        // well.
        editor.reset();
        EXPECT_EQ(fs::symlink_status(settings).type(), before.type()) << c.what;
        // A size means something only for a regular file; for the FIFO and the folder the
        // unchanged type is the evidence.
        if (before.type() == fs::file_type::regular)
            EXPECT_EQ(fs::file_size(settings), kStudioSettingsSizeLimit + 1) << c.what;
    }
}

TEST_F(AssetEditorTest, ASourceIsReadCompiledDeliveredAndSelected) {
    Open();
    EXPECT_EQ(editor->status,
              "Arraste um GLB, glTF, OBJ, FBX, imagem ou ZIP sobre a janela, ajuste e compile "
              "para a biblioteca.");
    // This file is never written, and the drop is still answered with the list of accepted
    // formats.
    editor->DropFiles({dir.Path() / "notas.txt"});
    EXPECT_TRUE(StatusStarts("Arraste um GLB, glTF, OBJ, FBX, uma imagem"));
    fs::create_directories(dir.Path() / "vazia");
    // An empty folder is accepted as a working folder with nothing in it, and it brings the
    // sources panel to the front.
    editor->DropFiles({dir.Path() / "vazia"});
    EXPECT_EQ(editor->status, "0 arquivos para importar em " + (dir.Path() / "vazia").string() +
                                  ". Clique num para ver; ↑ ↓ andam pela lista.");
    EXPECT_TRUE(editor->dock.Showing("fontes"));
    editor->dock.Show("biblioteca");

    const fs::path box = test::WriteBox(dir.Path() / "fontes", "caixa_velha-2k");
    editor->DropFiles({box});
    EXPECT_EQ(editor->status, "Lendo caixa_velha-2k.obj...");
    // The form name is ready before the file has been read, since it derives from the file name:
    // "caixa_velha-2k" loses the resolution suffix, the underscore becomes a space and the first
    // letter a capital.
    EXPECT_EQ(editor->formName, "Caixa velha");
    EXPECT_EQ(editor->DocumentLabel(), "caixa_velha-2k.obj (não compilado)");
    ASSERT_TRUE(Until([&] { return StatusStarts("Fonte lida"); })) << editor->status;
    // The count is that of a box: six faces of two triangles each.
    EXPECT_EQ(editor->status, "Fonte lida: caixa_velha-2k.obj (12 triângulos). Ajuste e compile.");
    EXPECT_TRUE(editor->CanCompile());

    editor->Run(AssetEditor::CompilePackage);
    EXPECT_EQ(editor->status, "Compilando Caixa velha...");
    // Asking again while the first compile is under way must not disturb its result, which the
    // checks below expect to be an ordinary first compile.
    editor->Run(AssetEditor::CompilePackage);
    ASSERT_TRUE(Until([&] { return StatusStarts("Compilado"); })) << editor->status;
    EXPECT_EQ(editor->status,
              "Compilado e enviado para a engine: caixa_velha (12 triângulos, 1 malha). Já está "
              "na biblioteca do editor de mapas.");
    EXPECT_TRUE(editor->reportReady && editor->reportSucceeded);
    EXPECT_FALSE(editor->reportRecompiled);
    // Delivery closes the source and moves the selection to the new package, so the label no
    // longer says that it is not compiled.
    EXPECT_FALSE(editor->sourceOpen);
    ASSERT_NE(editor->SelectedEntry(), nullptr);
    EXPECT_EQ(editor->SelectedEntry()->id, "caixa_velha");
    EXPECT_EQ(editor->DocumentLabel(), "Caixa velha");
    EXPECT_EQ(editor->reportKeptSources.size(), 3u);  // the OBJ, its MTL and its texture

    // The log took every message with its kind.
    ASSERT_FALSE(editor->log.empty());
    EXPECT_EQ(editor->log.back().kind, 1);
}

TEST_F(AssetEditorTest, RecompilesKeepForeignKeysAndAnUnlistedBehaviour) {
    Package("Caixa");
    Open();
    ASSERT_NE(editor->SelectedEntry(), nullptr);
    const fs::path manifest = editor->SelectedEntry()->manifestPath;
    std::string text = test::ReadFileBytes(manifest);
    // Adds a key the editor does not know and a behaviour missing from its list, both of which
    // could be lost without notice when the manifest is written again.
    text += "autor = Outra ferramenta\ncomportamento = porta_antiga\n";
    test::WriteFileBytes(manifest, text);

    core::CompileRequest request;
    editor->formUnlistedProfile = "porta_antiga";
    // Index 0 means no behaviour, the listed ones follow, and one past them stands for the
    // unlisted one: with two listed it would be 3.
    editor->formProfile = static_cast<int>(editor->library.behaviours.size()) + 1;
    editor->KeepFromManifest(manifest, request);
    // Looks at `request` by reference, so it also serves after the request has been replaced
    // below.
    const auto has = [&](const char* key) {
        for (const auto& [k, v] : request.keptKeys) {
            if (k == key) return true;
        }
        return false;
    };
    EXPECT_TRUE(has("autor"));
    EXPECT_TRUE(has("comportamento"));
    // The name and triangle count must come from the new compile; carrying the old values over
    // would contradict it.
    EXPECT_FALSE(has("nome"));
    EXPECT_FALSE(has("triangulos"));
    EXPECT_EQ(request.pivot, "base");

    // Starts from an empty request, or keys kept by the first call would still be found.
    request = core::CompileRequest{};
    // With no behaviour chosen the old one must go, while the foreign key stays.
    editor->formProfile = 0;
    test::WriteFileBytes(manifest, text + "pivo = Original\n");
    editor->KeepFromManifest(manifest, request);
    EXPECT_TRUE(has("autor"));
    EXPECT_FALSE(has("comportamento"));
    EXPECT_EQ(request.pivot, "base");  // only "original" exactly keeps the model's origin

    // A recompile from the package's kept sources replaces it in place.
    test::WriteFileBytes(manifest, text);
    editor->Run(AssetEditor::CompilePackage);
    ASSERT_TRUE(Until([&] { return StatusStarts("Compilado"); })) << editor->status;
    EXPECT_TRUE(editor->reportRecompiled);
    core::Manifest after;
    ASSERT_TRUE(core::LoadManifest(manifest, after));
    EXPECT_EQ(after.Text("autor", ""), "Outra ferramenta");
    EXPECT_FALSE(after.Has("comportamento"));
}

TEST_F(AssetEditorTest, RemovalAsksTwiceAndForgetsTheSelection) {
    Package("Alfa");
    Package("Beta");
    Open();
    std::vector<fs::path> removed;
    // Stands in for the recycle bin: it records each path and really deletes it, so the library no
    // longer finds the package.
    editor->controller.remove_file = [&](const fs::path& path, std::string&) {
        removed.push_back(path);
        fs::remove_all(path);
        return true;
    };
    ASSERT_NE(editor->SelectedEntry(), nullptr);
    EXPECT_EQ(editor->SelectedEntry()->name, "Alfa");
    // The first request only arms the removal; the second, within the three seconds named in the
    // message, carries it out.
    editor->Run(AssetEditor::DeleteSelected);
    EXPECT_EQ(editor->status,
              "Clique de novo (ou Delete) em até 3 segundos para mandar o pacote Alfa para a "
              "Lixeira.");
    EXPECT_TRUE(removed.empty());
    editor->Run(AssetEditor::DeleteSelected);
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(editor->status,
              "Alfa foi para a Lixeira (recupere por lá se foi engano). Mapas que usavam o pacote "
              "mostram o marcador de asset ausente.");
    // The selection passes to the remaining package instead of pointing at the one that went.
    ASSERT_NE(editor->SelectedEntry(), nullptr);
    EXPECT_EQ(editor->SelectedEntry()->name, "Beta");

    // A refusing recycle bin keeps the package and says why.
    editor->controller.remove_file = [](const fs::path&, std::string& error) {
        error = "A Lixeira recusou.";
        return false;
    };
    // Both steps are needed again because the earlier removal used up its confirmation.
    editor->Run(AssetEditor::DeleteSelected);
    editor->Run(AssetEditor::DeleteSelected);
    EXPECT_EQ(editor->status, "Não apagou Beta: A Lixeira recusou.");
    EXPECT_NE(editor->SelectedEntry(), nullptr);
}

// Packages may share a display name; what a removal says names the one it
// takes, by its id, as long as another one shows the same name.
TEST_F(AssetEditorTest, ARemovalNamesThePackageByItsIdWhileItsNameIsShared) {
    Package("Caixa");
    Package("Caixa");
    Package("Mesa");
    Open();
    editor->controller.remove_file = [](const fs::path& path, std::string&) {
        fs::remove_all(path);
        return true;
    };
    // Index of the first live package of that name, or -1. Retired entries and those without a
    // manifest are skipped because they cannot be removed this way. It searches afresh each time,
    // since indices shift after a removal.
    const auto caixa = [&] {
        for (std::size_t i = 0; i < editor->library.entries.size(); ++i) {
            const core::SceneAsset& e = editor->library.entries[i];
            if (!e.retired && !e.manifestPath.empty() && e.name == "Caixa")
                return static_cast<int>(i);
        }
        return -1;
    };
    const std::string went =
        " foi para a Lixeira (recupere por lá se foi engano). Mapas que usavam o pacote mostram "
        "o marcador de asset ausente.";
    // The order matters: the first round removes one of two packages called Caixa, which makes the
    // name unique for the second.
    for (const bool shared : {true, false}) {
        SCOPED_TRACE(shared ? "nome repetido" : "nome único");
        const int index = caixa();
        ASSERT_GE(index, 0);
        editor->Select(index);
        ASSERT_EQ(editor->selected, index);
        // Copied now, because the entry no longer exists when the last message is checked.
        const std::string id = editor->SelectedEntry()->id;
        const std::string label = shared ? "Caixa (" + id + ")" : "Caixa";
        editor->Run(AssetEditor::DeleteSelected);
        EXPECT_EQ(editor->status,
                  "Clique de novo (ou Delete) em até 3 segundos para mandar o "
                  "pacote " +
                      label + " para a Lixeira.");
        editor->Run(AssetEditor::DeleteSelected);
        // The first round still shows the id here, although by now only one Caixa is left: the
        // label belongs to the moment before the removal.
        EXPECT_EQ(editor->status, label + went);
    }
    EXPECT_EQ(caixa(), -1);

    // The library's context menu names it in the same words.
    Package("Mesa");
    // This package was compiled behind the open editor's back, so the library must be scanned
    // before it appears.
    editor->controller.Rescan();
    std::vector<int> mesas;
    for (std::size_t i = 0; i < editor->library.entries.size(); ++i) {
        const core::SceneAsset& e = editor->library.entries[i];
        if (!e.retired && !e.manifestPath.empty() && e.name == "Mesa")
            mesas.push_back(static_cast<int>(i));
    }
    ASSERT_EQ(mesas.size(), 2u);
    // Takes the second of the two, so the message proves that the menu acts on the entry it was
    // opened for and not on the first match.
    const std::string id = editor->library.entries[static_cast<std::size_t>(mesas[1])].id;
    editor->RunPopupChoice(AssetEditor::DeleteSelected, AssetEditor::Popup::LibraryPackage,
                           mesas[1]);
    EXPECT_EQ(editor->status,
              "Clique de novo (ou Delete) em até 3 segundos para mandar o pacote "
              "Mesa (" +
                  id + ") para a Lixeira.");
}

TEST_F(AssetEditorTest, EscapeCancelsAReadButNeverACompile) {
    Open();
    const fs::path box = test::WriteBox(dir.Path() / "fontes", "caixa");
    {
        // With the file worker held the read stays queued, so Esc surely arrives before it can
        // finish.
        QueueBlock files(core::jobs::Queue::File, 1);
        editor->DropFiles({box});
        EXPECT_TRUE(editor->Enabled(AssetEditor::CancelRead));
        Key(256);  // Esc
        EXPECT_EQ(editor->status, "Leitura cancelada.");
        EXPECT_FALSE(editor->sourceOpen);
    }
    // The same file can be dropped again, so a cancelled read leaves nothing behind that blocks a
    // new one.
    editor->DropFiles({box});
    ASSERT_TRUE(Until([&] { return editor->CanCompile(); }));
    {
        // Every compute thread has to be held; a single free one could finish the compile before
        // the checks run.
        QueueBlock compute(core::jobs::Queue::Compute, core::jobs::SharedScheduler().CpuThreads());
        editor->Run(AssetEditor::CompilePackage);
        EXPECT_EQ(editor->CompileDisabledReason(),
                  "Compilando: aguarde o fim para compilar de novo.");
        editor->Escape();
        EXPECT_EQ(editor->status,
                  "Esc não cancela a compilação: ela termina sozinha e grava o pacote. Acompanhe "
                  "em Tarefas.");
        // Asked for while disabled: the selection cannot be removed during a compile.
        editor->Run(AssetEditor::DeleteSelected);
        EXPECT_FALSE(editor->Enabled(AssetEditor::DeleteSelected));
    }
    // Leaving the block above freed the threads, and the compile ends normally in spite of the
    // Esc.
    ASSERT_TRUE(Until([&] { return StatusStarts("Compilado"); })) << editor->status;
}

// Esc on a held number field calls the drag off and goes no further: the
// read keeps running, the open menu stays open.
TEST_F(AssetEditorTest, EscapeOnAHeldNumberFieldCallsOnlyTheDragOff) {
    Open();
    const fs::path box = test::WriteBox(dir.Path() / "fontes", "caixa");
    // Held for the whole test, so the read cannot finish by itself. Being a local, it is released
    // before the fixture destroys the editor.
    QueueBlock files(core::jobs::Queue::File, 1);
    editor->DropFiles({box});
    ASSERT_TRUE(editor->Enabled(AssetEditor::CancelRead));
    struct Case {
        const char* name;
        int openMenu;
    };
    for (const Case& c : {Case{"sem menu", -1}, Case{"com o menu aberto", 0}}) {
        SCOPED_TRACE(c.name);
        editor->openMenu = c.openMenu;
        // A value of 0 or more means that a field is being dragged and -1 that none is; the number
        // itself is arbitrary.
        editor->widgets.draggedId = 12;
        // Reset for each round, or the second would pass on the flag left by the first.
        editor->widgets.cancelDrag = false;
        Key(256);  // Esc
        EXPECT_TRUE(editor->widgets.cancelDrag);
        EXPECT_TRUE(editor->sourceOpen);
        EXPECT_NE(editor->status, "Leitura cancelada.");
        // The menu index is compared with its starting value, which covers both no menu (-1) and
        // the first one open (0).
        EXPECT_EQ(editor->openMenu, c.openMenu);
    }
    // With the drag over, Esc cancels the read again.
    editor->openMenu = -1;
    editor->widgets.draggedId = -1;
    Key(256);
    EXPECT_EQ(editor->status, "Leitura cancelada.");
}

// A capture waits for the library's pictures whichever way the library opened.
TEST_F(AssetEditorTest, QueuedThumbnailsKeepTheEditorUnsettled) {
    Package("Alfa");
    Open();
    // Starts from a settled editor, so that the picture requested below is the only thing left to
    // wait for.
    ASSERT_TRUE(Until([&] { return editor->Settled(); }));
    ASSERT_FALSE(editor->openFromIndex);
    // The answer -1 means that the picture is not available yet; asking for it is what puts it in
    // the queue.
    ASSERT_EQ(editor->renderer.thumbnails.Request(editor->ThumbKey(0, 96, 96), false), -1);
    EXPECT_FALSE(editor->Settled());
    // Emptying the queue is enough to settle again, which shows that nothing else was holding the
    // editor back.
    editor->renderer.thumbnails.Clear();
    EXPECT_TRUE(editor->Settled());
}

TEST_F(AssetEditorTest, ArrowsWalkTheLibraryAndNumbersTakeTwelveCharacters) {
    Package("Alfa");
    Package("Beta");
    Package("Gama");
    Open();
    // Opening selects a package by itself; clearing that lets the first arrow show where the walk
    // begins, at the top for Down and at the bottom for Up.
    editor->selected = -1;
    Key(264);  // Down
    ASSERT_NE(editor->SelectedEntry(), nullptr);
    EXPECT_EQ(editor->SelectedEntry()->name, "Alfa");
    Key(264);
    EXPECT_EQ(editor->SelectedEntry()->name, "Beta");
    editor->selected = -1;
    Key(265);  // Up
    EXPECT_EQ(editor->SelectedEntry()->name, "Gama");
    Key(264);  // stays on the last
    EXPECT_EQ(editor->SelectedEntry()->name, "Gama");
    EXPECT_TRUE(editor->userChose);

    // Typing into a number field: the first character replaces the text,
    // only digits and , - . are taken, at most 12 of them.
    editor->widgets.typingId = 7;
    editor->widgets.typingSelectAll = true;
    editor->widgets.typedText = "5";
    AssetEditor::Input typed;
    // All 14 characters arrive in one frame. The letter is dropped, leaving 13 digits, and the
    // limit cuts the last one: "123456789012".
    for (char c : std::string("12a34567890123")) typed.characters.push_back(c);
    editor->Update(ui, &typed);
    EXPECT_EQ(editor->widgets.typedText, "123456789012");
    Key(257);  // Enter
    EXPECT_TRUE(editor->widgets.commitTyping);
    // Enter only asks for the text to be committed; the field keeps the keyboard until that has
    // been dealt with.
    EXPECT_TRUE(editor->OwnsKeyboard());
}

}  // namespace
}  // namespace quorin::editor

namespace quorin::editor {
namespace {

// Reduces a menu to its texts for comparison, with a dash for each separator so that their
// positions are checked too. The unnamed namespace reopened here is the same one as above, which
// is why the fixture can still be used.
std::vector<std::string> Labels(const std::vector<AssetEditor::MenuItem>& items) {
    std::vector<std::string> labels;
    for (const auto& m : items) labels.push_back(m.separator ? "—" : m.label);
    return labels;
}

TEST_F(AssetEditorTest, MenusFollowTheStateAndContextMenusActOnTheirSubject) {
    Package("Caixa");
    Open();
    // Menus are numbered 0 to 3; an index past them gives an empty list.
    EXPECT_TRUE(editor->MenuItems(4).empty());
    std::vector<AssetEditor::MenuItem> file = editor->MenuItems(0);
    // Stops here if the count differs, since the checks after it address entries by position.
    ASSERT_EQ(file.size(), 10u);
    EXPECT_EQ(file[7].label, "Recompilar para a engine");
    EXPECT_EQ(file[7].shortcut, "Ctrl+B");
    EXPECT_EQ(file[7].icon, 123);
    EXPECT_FALSE(file[4].enabled);  // no working folder yet
    EXPECT_EQ(Labels(editor->MenuItems(3)),
              (std::vector<std::string>{"Atalhos do teclado", "Formatos aceitos e limitações", "—",
                                        "Sobre o Editor de assets"}));

    // The first Delete arms the removal: the menu then offers the confirmation.
    editor->controller.remove_file = [](const fs::path&, std::string&) { return true; };
    EXPECT_EQ(editor->MenuItems(1)[4].label, "Apagar (vai para a Lixeira)…");
    editor->Run(AssetEditor::DeleteSelected);
    EXPECT_EQ(editor->MenuItems(1)[4].label, "Confirmar: mandar para a Lixeira");
    // Withdraws the pending confirmation so that later steps start unarmed.
    editor->controller.Disarm();

    // Scales: only the matching one is checked; 1.3 checks none.
    editor->userScale = 1.1f;
    std::vector<AssetEditor::MenuItem> window = editor->MenuItems(2);
    ASSERT_EQ(window.size(), 20u);
    // Entries 11 to 16 are the six fixed scales, and 1.1 is the second of them, at position 12.
    for (int i = 11; i < 17; ++i) EXPECT_EQ(window[i].checked, i == 12) << window[i].label;
    editor->userScale = 1.3f;
    window = editor->MenuItems(2);
    for (int i = 11; i < 17; ++i) EXPECT_FALSE(window[i].checked) << window[i].label;
    EXPECT_TRUE(window[19].enabled);
    // The last entry of this menu can be used only while the custom frame is on.
    editor->customFrame = false;
    EXPECT_FALSE(editor->MenuItems(2)[19].enabled);

    // A source open: the compile entry reads for a new package.
    editor->DropFiles({test::WriteBox(dir.Path() / "f", "nova")});
    EXPECT_EQ(editor->MenuItems(0)[7].label, "Compilar e enviar para a engine");
    EXPECT_EQ(editor->MenuItems(1)[1].label, "Voltar os ajustes ao padrão");

    // Context menus: show the package, copy a text.
    editor->OpenPopup(AssetEditor::Popup::LibraryPackage, 0, Vector2{10.0f, 20.0f}, {});
    EXPECT_TRUE(editor->popup.open);
    EXPECT_EQ(editor->openMenu, -1);
    // Showing a package from its menu closes the open source and selects the package.
    editor->RunPopupChoice(AssetEditor::ShowItem, AssetEditor::Popup::LibraryPackage, 0);
    EXPECT_FALSE(editor->sourceOpen);
    EXPECT_EQ(editor->selected, 0);
    // The text is placed in the popup directly; the copy takes it from there and not from the
    // package.
    editor->popup.copy = "caixa";
    editor->RunPopupChoice(AssetEditor::CopyText, AssetEditor::Popup::LibraryPackage, 0);
    EXPECT_EQ(editor->status, "Copiado: caixa");
    // A subject that has gone does nothing.
    editor->RunPopupChoice(AssetEditor::DeleteSelected, AssetEditor::Popup::LibraryPackage, 9);
    EXPECT_EQ(editor->status, "Copiado: caixa");
}

}  // namespace
}  // namespace quorin::editor
