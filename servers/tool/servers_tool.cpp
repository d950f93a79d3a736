/*
 * Drives the tool's window: Init loads the project, its profiles and targets, Update moves typing,
 * server states and the multiplayer test forward, and Draw paints the frame and hands the middle
 * area to the page of the current tab. Slow work goes through Submit to the file queue; the job
 * returns a closure that Update later runs on the main thread, where it may write the tool's
 * members. Pages and Update share one status line and one text focus, the pointer in editing.
 * Release ends the clients, servers and jobs, and the destructor calls it too.
 */
#include "servers/tool/servers_tool.h"

#include <chrono>
#include <system_error>
#include <utility>

#include "core/foundation/path_text.h"
#include "core/platform/application_input.h"
#include "core/platform/program_launch.h"
#include "core/platform/project.h"
#include "core/platform/project_descriptor.h"
#include "ui/kit.h"
#include "ui/menus.h"
#include "ui/palette.h"
#include "ui/small_controls.h"
#include "ui/text_field.h"
#include "ui/ui.h"

namespace quorin::server_tools {

namespace tk = editor::tk;

// The order matches the case numbers in Draw's switch, so a tab added or moved here must be
// changed there too. The extern declarations in the header give these constants external linkage;
// without them each would be private to this file.
const std::vector<std::string> TabNames = {"Perfis", "Instancias", "Teste multiplayer",
                                           "Distribuicao", "Destinos"};
const std::vector<std::string> KindNames = {"local", "lan", "dedicated"};
const std::vector<std::string> LossNames = {"0%", "5%", "10%", "20%"};
const std::vector<std::string> LagNames = {"0 ms", "50 ms", "100 ms", "200 ms"};
const server::ServerProfile Kinds[3] = {server::ServerProfile::Local, server::ServerProfile::Lan,
                                        server::ServerProfile::Dedicated};
// Parallel to LossNames, as Lags is to LagNames: index 2 is "10%" there and 10 here. Change each
// pair together.
const int Losses[4] = {0, 5, 10, 20};
const int Lags[4] = {0, 50, 100, 200};

namespace {

constexpr int kKeyEscape = 256;
constexpr int kKeyEnter = 257;
constexpr int kKeyBackspace = 259;

void AppendTyped(std::string& text, int codepoint) {
    // Leaves out control codes, 127 included, and values above the last Unicode code point, so
    // that Enter or Tab arriving as a character does not end up in a name or path.
    if (codepoint < 32 || codepoint > 0x10FFFF || codepoint == 127) return;
    editor::AppendUtf8(text, codepoint);
}

// Removes the last whole UTF-8 character.
void RemoveLastCharacter(std::string& text) {
    // Continuation bytes have the form 10xxxxxx, so bytes are removed until one without that form
    // has gone. For "é", stored as C3 A9, A9 goes first and the loop continues, then C3 goes and
    // it stops. An empty text stays empty.
    while (!text.empty()) {
        const unsigned char last = static_cast<unsigned char>(text.back());
        text.pop_back();
        if ((last & 0xC0) != 0x80) break;
    }
}

bool Contains(const std::vector<int>& keys, int key) {
    for (int k : keys)
        if (k == key) return true;
    return false;
}

bool RegularFile(const std::filesystem::path& path) {
    std::error_code ec;
    // The overload with an error code returns false on failure instead of throwing, so a path that
    // cannot be examined counts as not found.
    return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

std::filesystem::path FindProgram(const ServersTool::Setup& setup, const std::string& fileName) {
    // The order is the priority: a program beside the tool wins over one in the project's build
    // folder, and that over one in the project folder itself.
    const std::filesystem::path folders[3] = {
        setup.toolFolder,
        setup.root.empty() ? std::filesystem::path() : setup.root / "build" / "jogo", setup.root};
    for (const std::filesystem::path& folder : folders) {
        // An empty folder joined with the file name would give a relative path and search the
        // working directory instead.
        if (folder.empty()) continue;
        // A descriptor names programs the Windows way; the platform's one
        // lookup also finds them here without the ".exe".
        const std::filesystem::path candidate = core::ProgramFile(folder / fileName);
        if (RegularFile(candidate)) return candidate;
    }
    return {};
}

// Submitted jobs hold a pointer to busyJobs, and some closures hold this, so the jobs must be
// drained before the members are destroyed.
ServersTool::~ServersTool() { Release(); }

void ServersTool::Init(const Setup& from) {
    setup = from;
    const core::ProjectContext project = core::OpenProject(setup.root, setup.toolFolder);
    const core::ProjectDescriptor& d = project.descriptor;
    projectName = d.name;
    serverExe = core::ExecutableForPlatform(d.server.empty() ? "quorin_server" : d.server);
    clientExe = core::ExecutableForPlatform(d.runtime.empty() ? "quorin_play" : d.runtime);
    // Profiles are matched by name, so only the stem of the descriptor's path is kept:
    // "servidores/lan.json" gives "lan". It must be set before ReloadProfiles below, which uses it
    // for the first selection.
    preferredProfile = d.serverProfile.empty()
                           ? std::string()
                           : core::Utf8Of(std::filesystem::path(d.serverProfile).stem());
    exportFolder = core::Utf8Of(setup.root / "build" / "servidor");
    ReloadProfiles();
    std::string error;
    targets = ReadTargets(setup.root, error);
    targetsUnreadable = !error.empty();
    if (!error.empty()) {
        message = "servidores/destinos.json nao abre: " + error +
                  "; a ferramenta nao grava destinos por cima dele";
        messageIsError = true;
    }
}

void ServersTool::Update(const editor::UI&, const editor::EditorInput* input) {
    ++frameCount;
    // Runs the closures of finished jobs before anything else, so the rest of this frame already
    // sees their results.
    core::jobs::SharedScheduler().RunPublications(32, std::chrono::microseconds(2000));

    if (editing) {
        if (input) {
            // Characters go in before the keys are looked at, so text typed in the same frame as
            // Enter is kept. The focus is dropped last because the lines before it write through
            // the pointer. Enter and Escape do the same thing: neither restores the old text.
            for (int c : input->characters) AppendTyped(*editing, c);
            if (Contains(input->pressed, kKeyBackspace)) RemoveLastCharacter(*editing);
            if (Contains(input->pressed, kKeyEnter) || Contains(input->pressed, kKeyEscape))
                editing = nullptr;
        } else {
            core::platform::InputDevice& device = core::platform::ApplicationInput();
            // Reads until the device returns 0, so several characters typed within one frame all
            // arrive.
            for (int c = device.NextCharacter(); c != 0; c = device.NextCharacter())
                AppendTyped(*editing, c);
            if (device.KeyPressed(kKeyBackspace) || device.KeyRepeated(kKeyBackspace))
                RemoveLastCharacter(*editing);
            if (device.KeyPressed(kKeyEnter) || device.KeyPressed(kKeyEscape)) editing = nullptr;
        }
    }

    // Statuses are refreshed on frames 1 and 2 and then on every 15th (15, 30, 45), so code that
    // reads instance.status may see a state some frames old.
    if (frameCount <= 2 || frameCount % 15 == 0) {
        for (std::size_t i = 0; i < instances.size(); ++i) {
            Instance& instance = *instances[i];
            // The earlier state is kept so that a failure is announced once, on the change to
            // Failed, and does not overwrite later messages at each refresh.
            const InstanceState before = instance.status.state;
            instance.status = instance.server.Status();
            if (instance.status.state == InstanceState::Failed && before != InstanceState::Failed) {
                instance.failure = instance.server.Failure().message;
                message = instance.name + ": " + instance.failure;
                messageIsError = true;
            }
            // The start's words stand only while the server starts; any
            // later message has replaced them already.
            if (static_cast<int>(i) == startingInstance &&
                instance.status.state != InstanceState::Starting) {
                startingInstance = -1;
                // The ready text replaces the message only if that still begins with "comecando "
                // and is not an error; rfind with position 0 tests just the prefix.
                if (instance.status.state == InstanceState::Ready && !messageIsError &&
                    message.rfind("comecando ", 0) == 0) {
                    message = instance.name + " pronto";
                    if (instance.status.port != 0)
                        message += " na porta " + std::to_string(instance.status.port);
                }
            }
        }
    }

    // The rest of the frame serves the multiplayer test and needs a valid instance to refer to.
    if (testInstance < 0 || testInstance >= static_cast<int>(instances.size())) return;
    Instance& test = *instances[static_cast<std::size_t>(testInstance)];
    test.server.TakeLog();
    // A server that has ended counts nobody: its last answer would read as live.
    if (TestServerEnded()) testStatus = RemoteStatus{};

    // Clients wait for Ready because their address needs the server's port. The flag is set before
    // launching, so a failed launch is not tried again on each frame.
    if (!testClientsStarted && test.status.state == InstanceState::Ready) {
        testClientsStarted = true;
        std::vector<std::string> arguments = {"--conectar",
                                              "127.0.0.1:" + std::to_string(test.status.port)};
        arguments.insert(arguments.end(), setup.clientArguments.begin(),
                         setup.clientArguments.end());
        const std::filesystem::path program =
            setup.clientProgram.empty() ? FindProgram(setup, clientExe) : setup.clientProgram;
        bool all = true;
        for (int i = 0; i < testClients; ++i) {
            auto client = std::make_unique<core::platform::ManagedProcess>();
            client->endWithParent = true;
            std::string error;
            // A failure ends the loop, but clients already started stay in the list and are still
            // counted and killed with the others. Clearing all keeps the success text below from
            // covering the error.
            if (!client->Start(program, arguments, setup.root, error)) {
                message = "o jogo nao comecou: " + error;
                messageIsError = true;
                all = false;
                break;
            }
            clients.push_back(std::move(client));
        }
        if (all) {
            message = "teste: servidor na porta " + std::to_string(test.status.port) + " e " +
                      std::to_string(clients.size()) + " jogos conectando";
            messageIsError = false;
        }
    }

    for (const std::unique_ptr<core::platform::ManagedProcess>& client : clients)
        client->TakeOutput();

    // A query whose result was never published would otherwise stop the
    // test's status for good.
    if (testQueryPending && testQueryLost && testQueryLost->load()) {
        testQueryPending = false;
        testQueryLost.reset();
    }
    // At most one query is under way, and a new one can begin only on every 60th frame, while the
    // server is ready and has an administrative address.
    if (!testQueryPending && frameCount % 60 == 0 &&
        !test.server.adminTarget.EndpointText.empty() &&
        test.status.state == InstanceState::Ready) {
        testQueryPending = true;
        // The flag is shared with the worker, which may set it after this function has returned;
        // shared ownership keeps it alive for both sides.
        auto lost = std::make_shared<std::atomic<bool>>(false);
        testQueryLost = lost;
        // The job gets its own copy of the target, because the instance may be destroyed while the
        // query runs.
        const RemoteTarget target = test.server.adminTarget;
        const bool queued = Submit(
            [this, target]() -> std::function<void()> {
                // This part runs on the worker and touches no member; the closure it returns does
                // the writing, later, inside Update.
                RemoteStatus status = QueryRemote(target, 1000);
                return [this, status]() {
                    // An answer that arrives after the server ended is stale.
                    if (!TestServerEnded()) testStatus = status;
                    testQueryPending = false;
                    testQueryLost.reset();
                };
            },
            lost);
        // A refused job never produces its closure, so the pending mark is taken back here;
        // otherwise no further query would be sent.
        if (!queued) {
            testQueryPending = false;
            testQueryLost.reset();
        }
    }
}

void ServersTool::Draw(const editor::UI& ui) {
    tk::BeginFrame(ui);
    const Vector2 canvas = tk::CanvasSize(ui);
    const float W = canvas.x;
    const float H = canvas.y;

    ui.Box(0, 0, W, 56, tk::PanelBg);
    ui.Icon(38, 20 + 11, 16 + 11, 22, tk::Accent, false);
    ui.Text("SERVIDORES", 52, 12, 20, tk::Text, true);
    ui.Text(projectName, 52, 34, 12, tk::TextMuted);

    int running = 0;
    for (const std::unique_ptr<Instance>& instance : instances) {
        const InstanceState s = instance->status.state;
        if (s == InstanceState::Starting || s == InstanceState::Ready ||
            s == InstanceState::Draining)
            ++running;
    }
    ui.Right(std::to_string(running) + (running == 1 ? " servidor rodando" : " servidores rodando"),
             W - 20, 20, 13, running > 0 ? tk::Success : tk::TextMuted);

    int chosen = tab;
    // The strip leaves 20 on each side and grows to 760 at most: a canvas 700 wide gives 660, one
    // 1280 wide gives 760.
    const float stripWidth = W - 40 < 760 ? W - 40 : 760;
    if (tk::Segmented(ui, TabNames, chosen, 20, 68, stripWidth, 30, true)) {
        // The field being edited belongs to the page left behind; without this, typing would go on
        // changing text that is no longer drawn.
        editing = nullptr;
        tab = chosen;
    }

    // The page area ends 40 above the bottom, 32 for the status bar and 8 of gap. At H = 720 the
    // page is 568 high and ends at 680, and the bar starts at 688.
    const float px = 20, py = 112, pw = W - 40, ph = H - 152;
    switch (tab) {
        case 0:
            DrawProfiles(ui, px, py, pw, ph);
            break;
        case 1:
            DrawInstances(ui, px, py, pw, ph);
            break;
        case 2:
            DrawTest(ui, px, py, pw, ph);
            break;
        case 3:
            DrawDistribution(ui, px, py, pw, ph);
            break;
        case 4:
            DrawTargets(ui, px, py, pw, ph);
            break;
        default:
            break;
    }

    ui.Box(0, H - 32, W, 32, tk::PanelBg);
    if (busyJobs.load() > 0) ui.Icon(59, 16 + 8, H - 24 + 8, 16, tk::Accent, false);
    ui.Text(ui.Fit(message, W - 60, 13), 40, H - 24, 13,
            messageIsError ? tk::Error : tk::TextSecondary);

    // Popups and the tooltip come after the page and the status bar so that they are painted over
    // them.
    tk::DrawPopups(ui);
    tk::DrawTooltip(ui);
    tk::EndFrame(ui);
}

bool ServersTool::Submit(std::function<std::function<void()>()> job,
                         std::shared_ptr<std::atomic<bool>> lost) {
    // Counted before the job is handed over, so a worker that finishes at once cannot lower the
    // counter first. Each call takes its one back in a single place: after the closure has run,
    // when publishing fails, or when the queue refuses the job.
    busyJobs.fetch_add(1);
    core::jobs::Scheduler& scheduler = core::jobs::SharedScheduler();
    std::atomic<int>* busy = &busyJobs;
    const bool submitted =
        scheduler.Submit(core::jobs::Queue::File, jobs, 0,
                         [job = std::move(job), busy, lost](const core::jobs::JobContext& context) {
                             std::function<void()> result = job();
                             const bool published = core::jobs::SharedScheduler().Publish(
                                 context, [result = std::move(result), busy]() {
                                     // A job may return an empty closure when it has nothing to
                                     // hand back. The counter drops after the closure, so Working
                                     // stays true until the result has been applied.
                                     if (result) result();
                                     busy->fetch_sub(1);
                                 });
                             // The closure will not run in this case, so the worker settles the
                             // counter itself and sets lost, which lets Update clear its pending
                             // query.
                             if (!published) {
                                 busy->fetch_sub(1);
                                 if (lost) lost->store(true);
                             }
                         });
    if (!submitted) {
        busyJobs.fetch_sub(1);
        message = "a fila de trabalho esta cheia; tente de novo";
        messageIsError = true;
    }
    return submitted;
}

bool ServersTool::Background(std::function<std::function<void()>()> job) {
    return Submit(std::move(job), nullptr);
}

std::filesystem::path ServersTool::ServerProgram() const {
    // A path given in the setup is returned as it is, without a check that the file exists. A
    // search that finds nothing gives an empty path.
    return setup.serverProgram.empty() ? FindProgram(setup, serverExe) : setup.serverProgram;
}

std::filesystem::path ServersTool::ClientProgram() const {
    return setup.clientProgram.empty() ? FindProgram(setup, clientExe) : setup.clientProgram;
}

bool ServersTool::TestServerEnded() const {
    // An index of -1 or past the end of the list counts as ended, so callers need no check of
    // their own. The state is the one Update last stored, not a fresh question to the server.
    if (testInstance < 0 || testInstance >= static_cast<int>(instances.size())) return true;
    const InstanceState state = instances[static_cast<std::size_t>(testInstance)]->status.state;
    return state == InstanceState::Stopped || state == InstanceState::Failed;
}

bool ServersTool::Working() {
    if (busyJobs.load() > 0) return true;
    for (const std::unique_ptr<Instance>& instance : instances) {
        const InstanceState s = instance->status.state;
        if (s == InstanceState::Starting || s == InstanceState::Ready ||
            s == InstanceState::Draining)
            return true;
    }
    // Asked last, since it queries the client processes directly, while the tests above read
    // values already at hand.
    return RunningClients() > 0;
}

int ServersTool::RunningClients() {
    int n = 0;
    for (const std::unique_ptr<core::platform::ManagedProcess>& client : clients)
        if (client->Running()) ++n;
    return n;
}

bool ServersTool::Button(const editor::UI& ui, const std::string& label, float x, float y, float w,
                         float h, int kind, bool enabled) {
    tk::ButtonStyle style;
    // Kinds other than 1, 2 and 3 are drawn as kind 0.
    style.kind = (kind == 1 || kind == 2 || kind == 3) ? kind : 0;
    style.icon = -1;
    style.fontSize = 13.0f;
    style.enabled = enabled;
    // The second test makes sure a disabled button does not report a click, whatever the drawing
    // call returns.
    return tk::Button(ui, label, x, y, w, h, style, {}) && enabled;
}

void ServersTool::Field(const editor::UI& ui, std::string& text, const std::string& label, float x,
                        float y, float w) {
    // Focus is the address of the string itself, so text must outlive the frame, as the tool's
    // members do; a local string would leave editing dangling for the next Update.
    if (tk::TextDisplay(ui, text, label, editing == &text, x, y, w, 28, -1, {})) editing = &text;
}

// Clients are killed first, then each server is asked to stop. The two indices are reset because
// they pointed into the list just emptied. On a second run both lists are empty and the loops do
// nothing.
void ServersTool::Release() {
    for (const std::unique_ptr<core::platform::ManagedProcess>& client : clients) client->Kill();
    clients.clear();
    for (const std::unique_ptr<Instance>& instance : instances) instance->server.RequestStop(15.0);
    instances.clear();
    testInstance = -1;
    startingInstance = -1;
    core::jobs::SharedScheduler().Drain(jobs);
}

}  // namespace quorin::server_tools
