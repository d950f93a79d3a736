#pragma once
// The servers tool window's state and frame: the project's profiles, the local
// server instances started since the window opened, the multiplayer test with
// its game clients, the package export and the remote targets, with the one
// status line and the keyboard focus. The program body makes one ServersTool,
// calls Init once, then Update and Draw every frame and Release before the
// window closes. Everything runs on the main thread; background work goes
// through Background, whose results come back as closures that Update runs.

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/foundation/jobs.h"
#include "core/foundation/math_types.h"
#include "servers/instance_service.h"
#include "servers/managed_process.h"
#include "servers/package_service.h"
#include "servers/profile_service.h"
#include "servers/remote_service.h"

namespace quorin::editor {
class UI;
struct EditorInput;
}  // namespace quorin::editor

namespace quorin::server_tools {

// Labels of the tab strip and of the pages' choices; each index is the value stored.
extern const std::vector<std::string> TabNames;
extern const std::vector<std::string> KindNames;  // new-profile kinds
extern const std::vector<std::string> LossNames;  // simulated packet loss
extern const std::vector<std::string> LagNames;   // simulated extra delay
extern const server::ServerProfile Kinds[3];
extern const int Losses[4];  // percent
extern const int Lags[4];    // milliseconds

class ServersTool {
public:
    struct Setup {
        std::filesystem::path root;                // the project's folder
        std::filesystem::path toolFolder;          // searched first for executables
        std::filesystem::path serverProgram;       // empty: searched for
        std::filesystem::path clientProgram;       // empty: searched for
        std::vector<std::string> clientArguments;  // after "--conectar" and the address
    };

    struct Instance {
        std::string name;
        std::filesystem::path dataFolder;
        ServerInstance server;
        InstanceStatus status;
        std::string failure;
    };

    ServersTool() = default;
    ~ServersTool();
    ServersTool(const ServersTool&) = delete;
    ServersTool& operator=(const ServersTool&) = delete;

    void Init(const Setup& setup);
    // Once per frame before drawing; `input` replaces the device's typing when given.
    void Update(const editor::UI& ui, const editor::EditorInput* input);
    void Draw(const editor::UI& ui);
    // Stops the clients and every server (up to 15 s each) and drains the jobs.
    // Blocks; running it again finds nothing left.
    void Release();

    // Runs `job` on the file queue; the closure it returns runs later in Update.
    // False when the queue refused it (the status line says so).
    bool Background(std::function<std::function<void()>()> job);
    // Background, with `lost` set from the worker when the result could not
    // be handed back to the main thread.
    bool Submit(std::function<std::function<void()>()> job,
                std::shared_ptr<std::atomic<bool>> lost);
    std::filesystem::path ServerProgram() const;
    std::filesystem::path ClientProgram() const;
    // Game clients whose process still runs.
    int RunningClients();
    // No test server, or the test's server has stopped or failed.
    bool TestServerEnded() const;
    // Something is under way whose state Update reads as the frames go by: a
    // local server that has not stopped or failed, a game client that runs,
    // or a background job not yet handed back.
    bool Working();

    bool Button(const editor::UI& ui, const std::string& label, float x, float y, float w, float h,
                int kind, bool enabled);
    void Field(const editor::UI& ui, std::string& text, const std::string& label, float x, float y,
               float w);

    // Profiles page.
    void DrawProfiles(const editor::UI& ui, float x, float y, float w, float h);
    void ReloadProfiles();
    // Instances page.
    void DrawInstances(const editor::UI& ui, float x, float y, float w, float h);
    void StartInstance(int profileIndex, bool test);
    void StopInstance(int instanceIndex);
    // Multiplayer test page.
    void DrawTest(const editor::UI& ui, float x, float y, float w, float h);
    void StartTest();
    void StopTest();
    void ApplyNetwork();
    // Distribution page.
    void DrawDistribution(const editor::UI& ui, float x, float y, float w, float h);
    void StartExport();
    // The package request for `server` from the page's choices, without its
    // cancel flag; the control tool beside the server or the tool, when one is
    // built for the chosen platform.
    PackageRequest ExportRequest(std::filesystem::path server) const;
    // Remote targets page.
    void DrawTargets(const editor::UI& ui, float x, float y, float w, float h);
    // Appends the form's target and writes the list; refused while the list
    // file that was there at start could not be read.
    void AddTarget();
    void QueryTarget(const RemoteTarget& target, const std::string& command);
    // The last recorded outcome for the name; null when none.
    const RemoteStatus* TargetStatus(const std::string& name) const;

    int tab = 0;
    std::string message;
    bool messageIsError = false;
    int selectedProfile = -1;
    std::string newProfileName;
    int newProfileKind = 1;
    int selectedInstance = -1;
    // The instance whose start the message announces, until it leaves the
    // starting state; -1 for none.
    int startingInstance = -1;
    int testClients = 2;
    int testLoss = 0;
    int testLag = 0;
    std::string networkText;
    int exportPlatform = 0;
    std::string exportFolder;
    std::string linuxServer;
    int selectedTarget = -1;
    std::string newTargetName;
    std::string newTargetEndpoint;
    std::string newTargetCredential;
    Setup setup;
    std::string projectName;
    std::string serverExe;
    std::string clientExe;
    std::string preferredProfile;
    std::vector<ServerProfileFile> profiles;
    std::vector<std::unique_ptr<Instance>> instances;
    int testInstance = -1;
    bool testClientsStarted = false;
    bool testQueryPending = false;
    std::shared_ptr<std::atomic<bool>> testQueryLost;  // set when the query's result was dropped
    std::vector<std::unique_ptr<core::platform::ManagedProcess>> clients;
    RemoteStatus testStatus;
    int frameCount = 0;
    bool exporting = false;
    std::shared_ptr<std::atomic<bool>> exportCancel;
    PackageResult lastPackage;
    std::vector<RemoteTarget> targets;
    // Set when "destinos.json" exists but could not be read: an add would
    // replace it with the new target alone, so adds are refused.
    bool targetsUnreadable = false;
    std::map<std::string, RemoteStatus> targetStatus;
    std::string* editing = nullptr;
    core::jobs::JobOwner jobs;
    std::atomic<int> busyJobs{0};
};

// The first regular file named `fileName` in the tool folder, the project's
// "build/jogo" or the project folder; empty when none.
std::filesystem::path FindProgram(const ServersTool::Setup& setup, const std::string& fileName);
// One line for a remote outcome, and the colour of its state.
std::string RemoteText(const RemoteStatus& status);
Color RemoteColor(RemoteState state);
// The data folder a start of the profile would take: the first of "<name>",
// "<name>-2", "<name>-3", ... under "servidores/dados" that no starting, ready
// or draining instance holds.
std::filesystem::path ChooseDataFolder(const ServersTool& tool, const std::string& profileName);

}  // namespace quorin::server_tools
