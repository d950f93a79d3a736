// The world editor's MCP bridge over the real pipe server: two scripted
// clients, a host whose gesture and AI permission the scripts switch, a clock
// the scripts move, and the computation workers held when a job must wait.

#include "studio/shell/mcp_bridge.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "asset_pipeline/asset_library.h"
#include "authoring/process_utilities.h"
#include "core/foundation/jobs.h"
#include "core/world/runtime_host.h"
#include "core/world/world.h"
#include "core/world/world_runtime.h"
#include "tests/support/test_support.h"

namespace quorin::editor {
namespace {

using authoring::Outcome;
using core::Json;
using namespace std::chrono_literals;
using TimePoint = McpBridge::TimePoint;

// The person at the editor: a gesture and an AI switch the scripts flip, and
// a cost on the bridge's clock for every change the service runs.
class GestureHost : public authoring::AuthoringHost {
public:
    // What GestureOpen answers. While it is true the bridge holds changes until their wait limit
    // instead of running them.
    bool gesture = false;
    bool ai = true;
    // Time that one GestureOpen call adds to the clock, standing for the work of a change. With
    // 1500 µs, three changes take 4.5 ms and a fourth sent with them stays queued for the next
    // frame; with 9000 µs a single change already fills a frame.
    std::chrono::microseconds cost{0};
    // Not owned. Bench points it at its own now, and while it is null a call costs nothing.
    TimePoint* clock = nullptr;
    std::filesystem::path root = "/projeto";
    std::filesystem::path map = "/projeto/maps/mundo.scene";
    std::string name = "Projeto";

    bool GestureOpen() const override {
        // The method is const, but the clock lies outside the object, so it can move here in the
        // middle of a bridge frame.
        if (clock != nullptr) *clock += cost;
        return gesture;
    }
    std::filesystem::path MapPath() const override { return map; }
    std::filesystem::path ProjectRoot() const override { return root; }
    std::string ProjectName() const override { return name; }
    bool AiAllowed() const override { return ai; }
    // Reports a default result and writes nothing, since the paths above are names with no files
    // behind them.
    SaveResult Save() override { return SaveResult(); }
    void DocumentChanged() override {}
};

// Holds the shared scheduler's computation workers until released, so jobs
// stay queued for as long as a script needs.
class WorkerHold {
public:
    // Covers a script that ends while the workers are still held: their jobs use this object's
    // mutex and condition, so they have to finish before it goes.
    ~WorkerHold() { Release(); }
    // Submits one blocking job for each compute thread and returns when all of them have started.
    // With 4 threads, 4 jobs sit in the wait and whatever is submitted next stays queued until
    // Release.
    void Hold() {
        auto& scheduler = core::jobs::SharedScheduler();
        const std::uint32_t workers = scheduler.CpuThreads();
        // These are reset without the lock because no job of an earlier hold is left: Release
        // drains them before it clears held_.
        open_ = false;
        started_ = 0;
        for (std::uint32_t i = 0; i < workers; ++i) {
            scheduler.Submit(core::jobs::Queue::Compute, owner_, 0, [this](const auto&) {
                std::unique_lock<std::mutex> lock(mutex_);
                ++started_;
                changed_.notify_all();
                // Waiting gives up mutex_, which lets the next worker enter and count itself. A
                // worker that kept the lock would leave the count at 1 and Hold would not return.
                changed_.wait(lock, [this] { return open_; });
            });
        }
        std::unique_lock<std::mutex> lock(mutex_);
        // Without this wait a worker that is still free could pick up the script's next job, and a
        // step that expects it to be queued would fail now and then.
        changed_.wait(lock, [&] { return started_ == workers; });
        held_ = true;
    }
    void Release() {
        // Release is reached from the script's step, from ~Bench and from the destructor here, so
        // a call with nothing held has to do nothing.
        if (!held_) return;
        {
            // The lock ends with this block, before the drain. The waiting jobs need the mutex to
            // wake up, so draining while holding it would wait forever.
            std::lock_guard<std::mutex> lock(mutex_);
            open_ = true;
            changed_.notify_all();
        }
        core::jobs::SharedScheduler().Drain(owner_);
        held_ = false;
    }

private:
    core::jobs::JobOwner owner_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    bool held_ = false;
    std::uint32_t started_ = 0;
};

// '*' matches any run of characters.
bool Matches(const std::string& pattern, const std::string& text) {
    // Greedy match with one point of return: star is the last '*' seen and mark is where the text
    // after its run starts. For "a*c" against "abcc", the run first takes "b", then "c" matches
    // too early with text left over, so the run grows to "bc" and the final "c" ends both.
    std::size_t p = 0, t = 0, star = std::string::npos, mark = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            // The '*' is tested before a plain character, so it is a wildcard even where the text
            // holds a '*' too. Its run starts empty.
            star = p++;
            mark = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string::npos) {
            // Only the latest '*' has to grow. What stood before it already matched at the
            // earliest possible place, so going back further could not find a match this misses.
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // The whole text has to be covered and the pattern used up; only trailing '*' may be left,
    // since they match nothing as well.
    return p == pattern.size();
}

// One editor with its bridge started and two clients connected to it.
struct Bench {
    // home and the variable come before the bridge so that the record lands in the scratch folder,
    // and they outlive the bridge so that removing the record still finds it there.
    test::TempDir home;
    test::ScopedEnv homeEnv{"QUORIN_MCP_HOME", home.Path().string()};
    TimePoint now{1000s};
    core::World world{core::ProjectPaths{}};
    std::unique_ptr<core::RuntimeHost> runtime;
    GestureHost host;
    WorkerHold hold;
    // The service is built on world and host and is declared after them, so it is destroyed first.
    // The bridge follows the same rule, and the clients go before it.
    std::unique_ptr<authoring::AuthoringService> service;
    std::unique_ptr<McpBridge> bridge;
    struct Client {
        core::LocalPipeClient pipe;
        // Replies received but not yet checked by a step, oldest first. A line left here at the
        // end of a script is a failure.
        std::vector<std::string> inbox;
        bool ended = false;
    };
    Client clients[2];
    // A job the person started from the editor, waiting at a gate.
    std::mutex personMutex;
    std::condition_variable personChanged;
    // Guarded by personMutex. It turns true only in ~Bench, so within a script the person's job
    // does not get past its gate.
    bool personOpen = false;

    Bench() {
        core::Scene scene;
        scene.terrain.Fill([](float, float) { return 0.0f; });
        world.document.Reset(std::move(scene));
        runtime = std::make_unique<core::RuntimeHost>(world);
        core::Geometry g;
        g.vertices.resize(3);
        g.vertices[1].position = {1, 0, 0};
        g.vertices[2].position = {0, 1, 0};
        // The asset that $BOX places. Its id has to agree with the one written in Expand, or no
        // objects.create in the table would succeed.
        runtime->Runtime().library.AddNative("caixa", "Caixa", "blocos", g);
        // Host and bridge share one clock: the host adds the cost of a change to it and the bridge
        // reads it for its budget, wait limits and deadlines.
        host.clock = &now;
        service = std::make_unique<authoring::AuthoringService>(world, host);
        bridge = std::make_unique<McpBridge>();
        // Like the steady clock, every reading is later than the one before.
        bridge->UseClock([this] { return now += 1ns; });
    }
    ~Bench() {
        {
            // Both gates open before any member is destroyed, so neither a person's job nor a held
            // worker is left waiting when the service is torn down.
            std::lock_guard<std::mutex> lock(personMutex);
            personOpen = true;
            personChanged.notify_all();
        }
        hold.Release();
    }

    // Kept apart from the constructor because ASSERT_ macros return from the function and cannot
    // be used in a constructor, and because some tests need a bridge that was not started or whose
    // start fails.
    void Start() {
        std::string error;
        ASSERT_TRUE(bridge->Start(BridgeIdentity(host, *service), error)) << error;
        // A Windows pipe server offers its next instance only when polled.
        for (Client& c : clients) {
            // Up to 100 short tries for each client, with a poll before each one. Both clients are
            // connected before the script begins, so the order of the steps alone decides who
            // speaks first.
            for (int i = 0; i < 100 && !c.pipe.Connected(); ++i) {
                Flush();
                c.pipe.Connect(bridge->record.pipe, 50, error);
            }
            ASSERT_TRUE(c.pipe.Connected()) << error;
        }
    }
    // Writes out what the bridge queued, as the next frame's poll would; no
    // client line may be waiting then.
    void Flush() {
        std::vector<core::LocalPipeServer::Message> lines;
        std::vector<std::int32_t> lost;
        // Poll also takes in what clients have sent. A line taken here would not reach the bridge,
        // so the check turns a script that sends and then reads without a frame into a failure.
        bridge->server.Poll(lines, lost);
        EXPECT_TRUE(lines.empty() && lost.empty()) << "the script sent without a frame";
    }
    void Receive(Client& c) {
        if (c.ended) return;
        std::string error;
        // A failed receive marks the end of the pipe but keeps the lines already in the inbox, so
        // a refusal sent just before the close can still be checked.
        if (!c.pipe.Receive(c.inbox, error)) c.ended = true;
    }
    // Until the client holds `count` replies (or its pipe ended), about 3 s at most.
    void Collect(Client& c, std::size_t count) {
        for (int i = 0; i < 600 && c.inbox.size() < count && !c.ended; ++i) {
            Flush();
            Receive(c);
            if (c.inbox.size() < count && !c.ended) std::this_thread::sleep_for(5ms);
        }
    }
    std::string Next(Client& c) {
        Collect(c, 1);
        // A text that no reply pattern in the table matches, so a missing reply fails in the step
        // that expected it and the message says what happened.
        if (c.inbox.empty()) return "(nothing)";
        std::string line = c.inbox.front();
        c.inbox.erase(c.inbox.begin());
        return line;
    }
    // Waits up to about 10 s (5000 rounds of 2 ms) in real time for the work part of the jobs. It
    // runs no bridge frame, so scripts put a frame after it to have the result applied and
    // answered.
    void Settle() {
        for (int i = 0; i < 5000; ++i) {
            bool working = false;
            for (const auto& entry : service->jobs.entries) {
                const std::string state = service->JobJson(entry.id).At("state").TextOr("");
                working = working || state == "queued" || state == "running";
            }
            if (!working) return;
            std::this_thread::sleep_for(2ms);
        }
        ADD_FAILURE() << "a job never left its work";
    }
    // Starts a job directly on the service, under the label that StopAi spares, so no client waits
    // for it. Returns the job's id, or 0 when the service refuses it.
    std::uint64_t StartPersonJob() {
        Outcome refusal;
        return service->jobs.Start(
            "assets.import", McpBridge::PersonJobLabel,
            [this](const authoring::AuthoringJobs::Work&) {
                std::unique_lock<std::mutex> lock(personMutex);
                personChanged.wait(lock, [this] { return personOpen; });
                return Outcome::Success();
            },
            [](Outcome done) { return done; }, refusal);
    }
};

std::size_t Queued(const McpBridge& bridge) {
    // Adds up the three places a request can be in: not yet looked at, held back for a gesture,
    // and answered later because its job is still going.
    return bridge.requests.size() + bridge.deferredRequests.size() + bridge.jobWaits.size();
}

// A script: one step a line.
//   a> LINE          client a (or b) sends LINE; $T is the token, $BOX the
//                    arguments' objects array of one box
//   a< PATTERN       a's next reply matches PATTERN ('*' any run; $E the
//                    editor id, {R+n} the revision at the start plus n)
//   a<none           no reply waits for a
//   a closed         the bridge closed a's pipe
//   a quit           a disconnects
//   frame [N]        N bridge frames (default 1)
//   +N ms            the clock moves on
//   gesture|ai on|off, cost N (microseconds of clock a change costs)
//   stop             the person stops the AI
//   hold | release   computation workers held, so jobs stay queued
//   settle           wait (real time) until no job is queued or running
//   person job       the person starts an import job (label "editor")
//   job N STATE      job N is in STATE
//   queued N         requests queued, held and waiting for jobs
//   active yes|no    McpBridge::Active
//   revision +N      the service's revision is the start's plus N
struct Case {
    const char* name;
    std::vector<std::string> steps;
};

// Fills in what is known only at run time, in both the lines sent and the patterns. base is the
// revision at the start of the script, so the table does not depend on how many changes the setup
// made.
std::string Expand(std::string text, const Bench& bench, std::uint64_t base) {
    auto replace = [&](const std::string& from, const std::string& to) {
        // The search goes on behind the inserted text, so a replacement that happened to contain
        // the marker would not be replaced again.
        for (std::size_t at = text.find(from); at != std::string::npos;
             at = text.find(from, at + to.size())) {
            text.replace(at, from.size(), to);
        }
    };
    replace("$T", bench.bridge->record.token);
    replace("$E", bench.bridge->record.editor_id);
    replace("$BOX", R"("objects":[{"asset":"caixa","x":1,"z":1}])");
    const std::regex revision(R"(\{R\+(\d+)\})");
    std::smatch m;
    // Each round replaces the first marker with plain digits, which the pattern no longer finds,
    // so the loop ends. With base 4, {R+2} becomes 6.
    while (std::regex_search(text, m, revision)) {
        text.replace(static_cast<std::size_t>(m.position(0)), static_cast<std::size_t>(m.length(0)),
                     std::to_string(base + std::stoull(m[1].str())));
    }
    return text;
}

// Each case gets its own bench, so job ids start at 1 and no request, record or clock carries over
// from the case before.
void RunCase(const Case& c) {
    SCOPED_TRACE(c.name);
    Bench bench;
    bench.Start();
    // A failed ASSERT in Start returns from Start alone. Going on without connected clients would
    // bury the first error under many others.
    if (::testing::Test::HasFatalFailure()) return;
    const std::uint64_t base = bench.service->Revision();
    for (const std::string& raw : c.steps) {
        // Traces the step as written in the table, before the token and the ids are filled in, so
        // a failure can be found there by its text.
        SCOPED_TRACE(raw);
        const std::string step = Expand(raw, bench, base);
        std::istringstream words(step);
        std::string head, arg;
        words >> head >> arg;
        auto client = [&]() -> Bench::Client& { return bench.clients[step[0] == 'a' ? 0 : 1]; };
        // The second character tells a line sent or expected from the word steps: "active" also
        // begins with 'a', but has a 'c' there.
        if (step.size() > 2 && (step[1] == '>' || step[1] == '<')) {
            const std::string rest = step.substr(step[2] == ' ' ? 3 : 2);
            if (step[1] == '>') {
                std::string error;
                EXPECT_TRUE(client().pipe.Send(rest, error)) << error;
            } else if (rest == "none") {
                bench.Flush();
                // Gives a reply that should not exist a moment of real time to arrive. The
                // bridge's clock does not move meanwhile, so no limit can expire.
                std::this_thread::sleep_for(10ms);
                bench.Receive(client());
                EXPECT_TRUE(client().inbox.empty()) << client().inbox.front();
            } else {
                const std::string got = bench.Next(client());
                EXPECT_TRUE(Matches(rest, got)) << "got " << got;
            }
        } else if (arg == "closed") {
            // 1000 is a count no script reaches, so the loop runs until the pipe ends or the time
            // is up. Replies sent before the close have to be taken by earlier steps, or the inbox
            // check fails.
            bench.Collect(client(), 1000);
            EXPECT_TRUE(client().ended);
            EXPECT_TRUE(client().inbox.empty()) << client().inbox.front();
        } else if (arg == "quit") {
            client().pipe.Close();
            // Marked by hand, so later collecting and the closing check do not read from a pipe
            // the script closed itself.
            client().ended = true;
        } else if (head == "frame") {
            const int frames = arg.empty() ? 1 : std::stoi(arg);
            // Only this step runs the bridge. Lines sent since the last frame wait in the pipe,
            // which lets a script place several requests, or a change of gesture, before the same
            // frame.
            for (int i = 0; i < frames; ++i) bench.bridge->Frame(*bench.service);
        } else if (head[0] == '+') {
            // The number is the rest of the word: "+4999 ms" gives 4999, and the unit lands in
            // arg, where it is not used.
            bench.now += std::chrono::milliseconds(std::stoll(head.substr(1)));
        } else if (head == "gesture" || head == "ai") {
            (head == "gesture" ? bench.host.gesture : bench.host.ai) = arg == "on";
        } else if (head == "cost") {
            bench.host.cost = std::chrono::microseconds(std::stoll(arg));
        } else if (head == "stop") {
            bench.bridge->StopAi(*bench.service);
        } else if (head == "hold") {
            bench.hold.Hold();
        } else if (head == "release") {
            bench.hold.Release();
        } else if (head == "settle") {
            bench.Settle();
        } else if (head == "person") {
            EXPECT_NE(bench.StartPersonJob(), 0u);
        } else if (head == "job") {
            std::string state;
            words >> state;
            EXPECT_EQ(bench.service->JobJson(std::stoull(arg)).At("state").TextOr(""), state);
        } else if (head == "queued") {
            EXPECT_EQ(Queued(*bench.bridge), std::stoull(arg));
        } else if (head == "active") {
            // The table traces the edge after a change ran: 2900 ms later the bridge is still
            // active, and 200 ms more, 3.1 s in all, make it inactive.
            EXPECT_EQ(bench.bridge->Active(), arg == "yes");
        } else if (head == "revision") {
            EXPECT_EQ(bench.service->Revision(), base + std::stoull(arg.substr(1)));
        } else {
            // A misspelt step fails here instead of being passed over, which would leave a case
            // checking less than it seems to.
            ADD_FAILURE() << "unknown step";
        }
    }
    // Nothing more was said to anyone.
    bench.Flush();
    // The same short wait as for "none", now for both clients, so a second answer to a request or
    // an answer on the wrong pipe fails the case.
    std::this_thread::sleep_for(10ms);
    for (auto& client : bench.clients) {
        bench.Receive(client);
        EXPECT_TRUE(client.inbox.empty()) << "unexpected " << client.inbox.front();
    }
}

// who and id are string literals that the compiler joins with their neighbours, so these macros
// take "a" or "1" in quotes and not a variable.
#define HELLO(who) \
    who "> {\"token\":\"$T\",\"op\":\"hello\",\"id\":0,\"bridge\":\"quorin-bridge/1\"}"
// There is no '*' in this pattern, so a field added to the hello reply fails it, and the engine
// version here has to move with the real one. {R+0} says that a hello changes nothing.
#define GREETED(who)                                                                               \
    who "< {\"id\":0,\"ok\":true,\"result\":{\"editor_id\":\"$E\",\"bridge\":\"quorin-bridge/1\"," \
        "\"engine_version\":\"0.20.0\"},\"revision\":{R+0}}"
// extra goes inside args behind the objects array, so it has to bring its own leading comma, as in
// ",\"wait_ms\":0".
#define CREATE(who, id, extra) \
    who "> {\"token\":\"$T\",\"op\":\"objects.create\",\"id\":" id ",\"args\":{$BOX" extra "}}"
#define CREATED(who, id, rev) \
    who "< {\"id\":" id ",\"ok\":true,\"result\":{\"created\":*},\"revision\":{R+" rev "}}"
// base_revision names the revision at the start of the script, so this fits a case where no change
// was applied before it.
#define GENERATE(who, id, extra)                                     \
    who "> {\"token\":\"$T\",\"op\":\"terrain.generate\",\"id\":" id \
        ",\"client\":\"ia\","                                        \
        "\"args\":{\"seed\":3,\"amplitude\":2,\"base_revision\":{R+0}" extra "}}"
// The answer for a change whose wait ran out while the gesture was still open. Without wait_ms the
// limit is 5 s: the table finds nothing sent after 4999 ms and this reply 1 ms later.
#define BUSY(who, id)                                                                       \
    who "< {\"id\":" id                                                                     \
        ",\"ok\":false,\"error\":{\"code\":\"editor_busy\",\"message\":\"A pessoa "         \
        "esta no meio de um gesto no editor (pincelada, arraste, renomear ou uma pergunta " \
        "aberta)."                                                                          \
        "\",\"hint\":\"Espere alguns segundos e repita; use wait_ms para esperar mais.\","  \
        "\"details\":{\"reason\":\"gesture_open\"}}}"
// A deadline counts as passed 2000 ms early. A held change with deadline_ms 3000 is still waiting
// after 999 ms and gets this at 1000 ms; with 2000 or less it is refused in its first frame.
#define TIMEOUT(who, id)                                                                   \
    who "< {\"id\":" id                                                                    \
        ",\"ok\":false,\"error\":{\"code\":\"timeout\",\"message\":\"O pedido "            \
        "ficou na fila alem do prazo e nao foi aplicado.\",\"hint\":\"Repita com o mesmo " \
        "request_id.\"}}"
#define CANCELLED(who, id)                                             \
    who "< {\"id\":" id                                                \
        ",\"ok\":false,\"error\":{\"code\":\"cancelled\",\"message\":" \
        "\"Cancelado antes de executar.\"}}"
// For a request that had not run when the person stopped the AI. The next macro is for one that
// had already started a job, where the job itself is cancelled.
#define STOPPED(who, id)                                               \
    who "< {\"id\":" id                                                \
        ",\"ok\":false,\"error\":{\"code\":\"cancelled\",\"message\":" \
        "\"A pessoa parou a IA antes deste pedido rodar.\"}}"
#define STOPPED_JOB(who, id)                                           \
    who "< {\"id\":" id                                                \
        ",\"ok\":false,\"error\":{\"code\":\"cancelled\",\"message\":" \
        "\"A pessoa parou a IA; o job foi cancelado antes de aplicar.\"}}"

// The table is built once and then only read. Its times come in pairs around a limit, such as
// +4999 ms and +1 ms, so a changed limit in the bridge shows up as an early or a missing reply.
const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = {
        {"hello is answered with the editor's id, tag and version, again on a second hello",
         {HELLO("a"), "frame", GREETED("a"), HELLO("a"), "frame", GREETED("a"), "b<none"}},
        {"a wrong token gets one protocol_mismatch and the pipe closes",
         {R"(a> {"token":"00","op":"hello","id":5,"bridge":"quorin-bridge/1"})", "frame",
          R"(a< {"id":5,"ok":false,"error":{"code":"protocol_mismatch","message":"Token da ponte invalido.","hint":"Use o quorin_mcp da mesma instalacao do editor."}})",
          "a closed", HELLO("b"), "frame", GREETED("b")}},
        {"a line without a token after the hello is refused the same way",
         {HELLO("a"), "frame", GREETED("a"), R"(a> {"op":"objects.query","id":2,"args":{}})",
          CREATE("a", "3", ""), "frame",
          R"(a< {"id":2,"ok":false,"error":{"code":"protocol_mismatch","message":"Token da ponte invalido.",*}})",
          "a closed", "revision +0", "queued 0"}},
        {"another bridge tag is named in the refusal",
         {R"(a> {"token":"$T","op":"hello","id":0,"bridge":"quorin-bridge/2"})", "frame",
          R"(a< {"id":0,"ok":false,"error":{"code":"protocol_mismatch","message":"Ponte quorin-bridge/2 incompativel com quorin-bridge/1.","hint":"Atualize quorin_mcp e o editor juntos."}})",
          "a closed"}},
        {"a hello without a tag leaves two blanks",
         {R"(a> {"token":"$T","op":"hello"})", "frame",
          R"(a< {"id":null,"ok":false,"error":{"code":"protocol_mismatch","message":"Ponte  incompativel com quorin-bridge/1.",*}})",
          "a closed"}},
        {"a request before the hello closes the pipe without a reply",
         {CREATE("a", "1", ""), "frame", "a closed", "revision +0", "queued 0"}},
        {"a line that is not an object closes the pipe; what followed it is not read",
         {HELLO("a"), "frame", GREETED("a"), "a> [1,2]", CREATE("a", "1", ""), "frame", "a closed",
          "queued 0", "revision +0"}},
        {"a line that is not JSON closes the pipe, not the other client's",
         {HELLO("a"), HELLO("b"), "frame", GREETED("a"), GREETED("b"),
          "a> {\"token\":", CREATE("b", "1", ""), "frame", "a closed", CREATED("b", "1", "1")}},
        {"a request without an id is answered with a null id",
         {HELLO("a"), "frame", GREETED("a"),
          R"(a> {"token":"$T","op":"objects.create","args":{$BOX}})", "frame",
          R"(a< {"id":null,"ok":true,"result":{"created":*},"revision":{R+1}})"}},
        {"requests run in arrival order across clients, as many a frame as the budget lets",
         {HELLO("a"),
          HELLO("b"),
          "frame",
          GREETED("a"),
          GREETED("b"),
          "cost 1500",
          CREATE("a", "1", ""),
          CREATE("a", "2", ""),
          CREATE("a", "3", ""),
          CREATE("a", "4", ""),
          "frame",
          "revision +3",
          "queued 1",
          CREATE("b", "5", ""),
          "frame",
          "revision +5",
          CREATED("a", "1", "1"),
          CREATED("a", "2", "2"),
          CREATED("a", "3", "3"),
          CREATED("a", "4", "4"),
          CREATED("b", "5", "5")}},
        {"a request slower than the budget still runs, one a frame",
         {HELLO("a"), "frame", GREETED("a"), "cost 9000", CREATE("a", "1", ""),
          CREATE("a", "2", ""), "frame", "revision +1", "queued 1", "frame", "revision +2",
          CREATED("a", "1", "1"), CREATED("a", "2", "2")}},
        {"a change held for the gesture is answered editor_busy at its wait limit",
         {HELLO("a"), "frame", GREETED("a"), "gesture on", CREATE("a", "1", ""), "frame",
          "+4999 ms", "frame", "a<none", "queued 1", "+1 ms", "frame", BUSY("a", "1"), "queued 0",
          "revision +0"}},
        {"a held change runs once the gesture ends, before what came later",
         {HELLO("a"), HELLO("b"), "frame", GREETED("a"), GREETED("b"), "gesture on",
          CREATE("a", "1", ""), "frame", "+2000 ms", "frame", CREATE("b", "2", ""), "gesture off",
          "frame", CREATED("a", "1", "1"), CREATED("b", "2", "2")}},
        {"wait_ms 0 does not wait for the gesture; beyond 30000 the tool refuses it at once",
         {HELLO("a"), "frame", GREETED("a"), "gesture on", CREATE("a", "1", ",\"wait_ms\":0"),
          CREATE("a", "2", ",\"wait_ms\":45000"), "frame", BUSY("a", "1"),
          R"(a< {"id":2,"ok":false,"error":{"code":"invalid_argument",*}})", "queued 0"}},
        {"wait_ms 30000 holds a change for 30 s",
         {HELLO("a"), "frame", GREETED("a"), "gesture on", CREATE("a", "1", ",\"wait_ms\":30000"),
          "frame", "+29999 ms", "frame", "a<none", "+1 ms", "frame", BUSY("a", "1")}},
        {"deadline_ms of 2000 or less is a timeout before running",
         {HELLO("a"), "frame", GREETED("a"),
          R"(a> {"token":"$T","op":"objects.create","id":1,"deadline_ms":1500,"args":{$BOX}})",
          R"(a> {"token":"$T","op":"objects.create","id":2,"deadline_ms":2000,"args":{$BOX}})",
          "frame", TIMEOUT("a", "1"), TIMEOUT("a", "2"), "revision +0"}},
        {"a held change whose deadline comes before its wait limit times out",
         {HELLO("a"), "frame", GREETED("a"), "gesture on",
          R"(a> {"token":"$T","op":"objects.create","id":1,"deadline_ms":3000,"args":{$BOX}})",
          "frame", "+999 ms", "frame", "a<none", "+1 ms", "frame", TIMEOUT("a", "1"), "queued 0"}},
        {"a deadline beyond the clock's range never expires",
         {HELLO("a"), "frame", GREETED("a"),
          R"(a> {"token":"$T","op":"objects.create","id":1,"deadline_ms":1e300,"args":{$BOX}})",
          "frame", CREATED("a", "1", "1")}},
        {"a cancel removes the named queued request; 3.9 names 3",
         {HELLO("a"), "frame", GREETED("a"), CREATE("a", "3", ""), CREATE("a", "4", ""),
          R"(a> {"token":"$T","op":"cancel","target":3.9})", "frame", CANCELLED("a", "3"),
          CREATED("a", "4", "1")}},
        {"a cancel reaches a held request",
         {HELLO("a"), "frame", GREETED("a"), "gesture on", CREATE("a", "7", ""), "frame",
          R"(a> {"token":"$T","op":"cancel","id":8,"target":7})", "frame", CANCELLED("a", "7"),
          "queued 0"}},
        {"a cancel of another client's request does nothing",
         {HELLO("a"), HELLO("b"), "frame", GREETED("a"), GREETED("b"), CREATE("a", "1", ""),
          R"(b> {"token":"$T","op":"cancel","target":1})", "frame", CREATED("a", "1", "1")}},
        {"of two queued requests with one id, a cancel removes the first",
         {HELLO("a"), "frame", GREETED("a"), CREATE("a", "1", ""), CREATE("a", "1", ""),
          R"(a> {"token":"$T","op":"cancel","target":1})", "frame", CANCELLED("a", "1"),
          CREATED("a", "1", "1"), "revision +1"}},
        {"a job that ends within its wait limit is answered with its final outcome",
         {HELLO("a"), "frame", GREETED("a"), "hold", GENERATE("a", "1", ""), "frame", "a<none",
          "queued 1", "+4000 ms", "release", "settle", "frame",
          R"(a< {"id":1,"ok":true,"result":{*"changed":true,*"job":{"job_id":1,"operation":"terrain.generate","state":"done",*},"revision":{R+1}})",
          "queued 0"}},
        {"a job still running at its wait limit is answered with its state and a hint, once",
         {HELLO("a"), "frame", GREETED("a"), "hold", GENERATE("a", "1", ""), "frame", "+4999 ms",
          "frame", "a<none", "+1 ms", "frame",
          R"(a< {"id":1,"ok":true,"result":{"job_id":1,"operation":"terrain.generate","state":"queued",*"hint":"O job continua; consulte jobs_get com o job_id."},"revision":{R+0}})",
          "release", "settle", "frame 2", "job 1 done", "revision +1"}},
        {"a cancel of a request that started a job leaves the job going",
         {HELLO("a"), "frame", GREETED("a"), "hold", GENERATE("a", "1", ",\"wait_ms\":0"), "frame",
          R"(a> {"token":"$T","op":"cancel","target":1})", "frame",
          R"(a< {"id":1,"ok":true,"result":{"job_id":1,*"state":"queued",*"hint":*},*})", "release",
          "settle", "frame", "job 1 done"}},
        {"a client that leaves while its change is held is answered nothing",
         {HELLO("a"), "frame", GREETED("a"), "gesture on", CREATE("a", "1", ""), "frame",
          "queued 1", "a quit", "frame", "queued 0", "gesture off", "frame", "revision +0"}},
        {"a client that leaves while its job runs leaves the job going",
         {HELLO("a"), "frame", GREETED("a"), "hold", GENERATE("a", "1", ""), "frame", "a quit",
          "frame", "queued 0", "release", "settle", "frame", "job 1 done"}},
        {"stopping the AI refuses queued requests, then held ones, each on its own pipe",
         {HELLO("a"),
          HELLO("b"),
          "frame",
          GREETED("a"),
          GREETED("b"),
          "gesture on",
          "cost 5000",
          CREATE("a", "1", ""),
          "frame",
          CREATE("a", "2", ""),
          CREATE("b", "3", ""),
          CREATE("a", "4", ""),
          "frame",
          "queued 4",
          "stop",
          "queued 0",
          "gesture off",
          "cost 0",
          "frame",
          STOPPED("a", "2"),
          STOPPED("a", "4"),
          STOPPED("a", "1"),
          STOPPED("b", "3"),
          "revision +0"}},
        {"stopping the AI cancels its job and answers its wait",
         {HELLO("a"), "frame", GREETED("a"), "hold", GENERATE("a", "1", ""), "frame", "stop",
          "frame", STOPPED_JOB("a", "1"), "job 1 cancelled", "release", "frame", "revision +0"}},
        {"a job that ended just before the stop is still answered as cancelled",
         {HELLO("a"), "frame", GREETED("a"), GENERATE("a", "1", ""), "frame", "settle", "stop",
          "frame", STOPPED_JOB("a", "1")}},
        {"stopping the AI spares the person's import, not a request naming itself editor",
         {HELLO("a"), "frame", GREETED("a"), "hold", "person job",
          R"(a> {"token":"$T","op":"terrain.generate","id":1,"client":"editor","args":{"wait_ms":0,"base_revision":{R+0}}})",
          "frame", "frame", R"(a< {"id":1,"ok":true,"result":{"job_id":2,*"state":"queued",*},*})",
          "stop", "job 1 queued", "job 2 cancelled", "release"}},
        {"with nothing waiting a stop writes nothing; later lines follow the permission",
         {HELLO("a"), "frame", GREETED("a"), "ai off", "stop", "a<none",
          R"(a> {"token":"$T","op":"world.info","id":1,"args":{}})", CREATE("a", "2", ""), "frame",
          R"(a< {"id":1,"ok":true,"result":{*},"revision":{R+0}})",
          R"(a< {"id":2,"ok":false,"error":{"code":*}})", "revision +0"}},
        {"Active is true while work waits and for under 3 s after a request ran",
         {"active no", HELLO("a"), "frame", GREETED("a"), "active no", "gesture on",
          CREATE("a", "1", ""), "active no", "frame", "active yes", "+4000 ms", "active yes",
          "gesture off", "frame", CREATED("a", "1", "1"), "+2900 ms", "active yes", "+200 ms",
          "active no"}},
    };
    return cases;
}

TEST(McpBridgeTest, ScriptedClientsGetTheRepliesOfTheTable) {
    for (const Case& c : Cases()) RunCase(c);
}

// Finds the record by this process's id, the same name the bridge gives it. A missing file reads
// as empty text, which is how the tests below see that nothing was published or that the record
// was removed.
std::string RecordText(const test::TempDir& home) {
    return test::ReadFileBytes(home.Path() / "editors" /
                               (std::to_string(core::CurrentProcessId()) + ".json"));
}

TEST(McpBridgeTest, StartPublishesTheRecordAndStopRemovesIt) {
    Bench bench;
    // Set before Start, because the identity written to the record is put together at that moment.
    bench.host.name = "Meu jogo";
    bench.Start();
    const core::EditorRecord& r = bench.bridge->record;
    const std::string pid = std::to_string(core::CurrentProcessId());
    // The id is the process id and eight hex digits, and the pipe name is built from it. The
    // digits let a second start in the same process get a different pipe.
    EXPECT_TRUE(std::regex_match(r.editor_id, std::regex(pid + "-[0-9a-f]{8}"))) << r.editor_id;
    EXPECT_EQ(r.pipe, "quorin-editor-" + r.editor_id);
    EXPECT_TRUE(std::regex_match(r.token, std::regex("[0-9a-f]{32}")));
    EXPECT_TRUE(std::regex_match(r.started, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)")));
    Json file;
    std::string error;
    ASSERT_TRUE(core::ParseJson(RecordText(bench.home), file, error)) << error;
    std::vector<std::string> keys;
    for (const auto& [key, value] : file.members) keys.push_back(key);
    // Compares the order of the fields as well as their names, so adding, dropping or moving one
    // in the record has to be repeated here.
    EXPECT_EQ(keys, (std::vector<std::string>{"editor_id", "pid", "pipe", "token", "bridge",
                                              "engine_version", "project", "project_name", "world",
                                              "world_id", "started"}));
    EXPECT_EQ(file.At("pid").IntOr(0), static_cast<std::int64_t>(core::CurrentProcessId()));
    EXPECT_EQ(file.At("token").TextOr(""), r.token);
    EXPECT_EQ(file.At("bridge").TextOr(""), "quorin-bridge/1");
    EXPECT_EQ(file.At("engine_version").TextOr(""), "0.20.0");
    EXPECT_EQ(file.At("project").TextOr(""), "/projeto");
    EXPECT_EQ(file.At("project_name").TextOr(""), "Meu jogo");
    EXPECT_EQ(file.At("world").TextOr(""), "/projeto/maps/mundo.scene");
    EXPECT_EQ(file.At("world_id").TextOr(""), bench.service->WorldId());
    // The world's id comes from the file name of the map and not from its folder.
    EXPECT_EQ(file.At("world_id").TextOr(""), "map:mundo.scene");

    bench.bridge->Stop();
    EXPECT_FALSE(bench.bridge->server.IsOpen());
    EXPECT_TRUE(RecordText(bench.home).empty());
    // The clients' pipes ended with the server.
    for (auto& client : bench.clients) {
        // No reply is due, so this waits until the client notices that its pipe has ended.
        bench.Collect(client, 1);
        EXPECT_TRUE(client.ended);
    }
}

TEST(McpBridgeTest, SecondStartReplacesRecordPipeAndToken) {
    Bench bench;
    bench.Start();
    // A copy, because the second Start writes the new values into the same record.
    const core::EditorRecord first = bench.bridge->record;
    std::string error;
    ASSERT_TRUE(bench.bridge->Start(BridgeIdentity(bench.host, *bench.service), error)) << error;
    EXPECT_NE(bench.bridge->record.token, first.token);
    EXPECT_NE(bench.bridge->record.pipe, first.pipe);
    EXPECT_NE(RecordText(bench.home).find(bench.bridge->record.token), std::string::npos);
    core::LocalPipeClient old;
    // The old name has to be gone: a client that read the earlier record must not reach an editor
    // whose token has changed.
    EXPECT_FALSE(old.Connect(first.pipe, 200, error));
    core::LocalPipeClient fresh;
    EXPECT_TRUE(fresh.Connect(bench.bridge->record.pipe, 3000, error)) << error;
}

TEST(McpBridgeTest, RecordThatCannotBeWrittenLeavesNoPipe) {
    Bench bench;
    // The MCP home is a file: no "editors" folder can be made in it.
    ASSERT_TRUE(test::WriteFileBytes(bench.home / "casa", "x"));
    // Replaces the bench's own setting of the variable for the rest of this test. It is declared
    // after bench, so it ends before the bench does.
    test::ScopedEnv home("QUORIN_MCP_HOME", (bench.home / "casa").string());
    std::string error;
    EXPECT_FALSE(bench.bridge->Start(BridgeIdentity(bench.host, *bench.service), error));
    // Only the beginning is fixed, since the reason behind it comes from the system.
    EXPECT_EQ(error.rfind("o registro da ponte nao foi gravado: ", 0), 0u) << error;
    EXPECT_FALSE(bench.bridge->server.IsOpen());
    core::LocalPipeClient client;
    EXPECT_FALSE(client.Connect(bench.bridge->record.pipe, 200, error));
}

TEST(McpBridgeTest, NoRandomSourceMeansNoBridge) {
    Bench bench;
    // Comes right before Start, so it is the making of the token that meets the failure. Start has
    // to give up before it opens a pipe or writes a record.
    core::InjectRandomFailure();
    std::string error;
    EXPECT_FALSE(bench.bridge->Start(BridgeIdentity(bench.host, *bench.service), error));
    EXPECT_EQ(error, "o sistema nao forneceu numeros aleatorios para o token da ponte");
    EXPECT_FALSE(bench.bridge->server.IsOpen());
    EXPECT_TRUE(RecordText(bench.home).empty());
}

TEST(McpBridgeTest, UpdateIdentityRewritesOnlyWhenTheWorldOrProjectChanged) {
    Bench bench;
    // A bridge that was not started has no record to refresh, so giving it an identity must not
    // create one.
    McpBridge closed;
    closed.UpdateIdentity(BridgeIdentity(bench.host, *bench.service));
    EXPECT_TRUE(RecordText(bench.home).empty());

    bench.Start();
    const std::string published = RecordText(bench.home);
    bench.host.name = "Outro nome";
    bench.bridge->UpdateIdentity(BridgeIdentity(bench.host, *bench.service));
    // A new project name alone does not cause a rewrite. It reaches the file together with the
    // next change of map, as the checks further down show.
    EXPECT_EQ(RecordText(bench.home), published);

    bench.host.map = "/projeto/maps/outro.scene";
    bench.bridge->UpdateIdentity(BridgeIdentity(bench.host, *bench.service));
    Json file;
    std::string error;
    ASSERT_TRUE(core::ParseJson(RecordText(bench.home), file, error)) << error;
    EXPECT_EQ(file.At("world").TextOr(""), "/projeto/maps/outro.scene");
    EXPECT_EQ(file.At("world_id").TextOr(""), "map:outro.scene");
    EXPECT_EQ(file.At("project_name").TextOr(""), "Outro nome");
    // The rewrite keeps the token, so clients that are already connected, or that read the earlier
    // record, can go on.
    EXPECT_EQ(file.At("token").TextOr(""), bench.bridge->record.token);
}

TEST(McpBridgeTest, NeverStartedBridgeTouchesNothingAndStillRunsTheServiceFrame) {
    Bench bench;
    // A record of this process that someone else left: not the bridge's to delete.
    const auto decoy =
        bench.home / "editors" / (std::to_string(core::CurrentProcessId()) + ".json");
    ASSERT_TRUE(test::WriteFileBytes(decoy, "{}\n"));
    Outcome refusal;
    const std::uint64_t job = bench.service->jobs.Start(
        "terrain.generate", "ia",
        [](const authoring::AuthoringJobs::Work&) { return Outcome::Success(); },
        [](Outcome done) { return done; }, refusal);
    ASSERT_NE(job, 0u);
    bench.Settle();
    // With no server open the frame still has to run the service's part: a job whose work is
    // finished gets its final outcome here, and JobOutcome finds it afterwards.
    bench.bridge->Frame(*bench.service);
    Outcome final;
    EXPECT_TRUE(bench.service->JobOutcome(job, final));
    bench.bridge->UpdateIdentity(BridgeIdentity(bench.host, *bench.service));
    bench.bridge->StopAi(*bench.service);
    bench.bridge->Stop();
    EXPECT_FALSE(bench.bridge->Active());
    // The destructor is tried as well as Stop, since both remove the record of a bridge that was
    // started and neither may remove this one.
    bench.bridge.reset();
    EXPECT_EQ(test::ReadFileBytes(decoy), "{}\n");
}

TEST(McpBridgeTest, DestroyingAStartedBridgeRemovesItsRecord) {
    Bench bench;
    bench.Start();
    EXPECT_FALSE(RecordText(bench.home).empty());
    // Stop is not called first, so the destructor alone has to take the record away.
    bench.bridge.reset();
    EXPECT_TRUE(RecordText(bench.home).empty());
}

TEST(McpBridgeTest, LastOperationAndClientFollowTheRequests) {
    Bench bench;
    bench.Start();
    std::string error;
    // The assertion needs a function that returns nothing, which this lambda is. Base 0 will do
    // because none of the lines holds a revision marker.
    auto send = [&](const std::string& line) {
        ASSERT_TRUE(bench.clients[0].pipe.Send(Expand(line, bench, 0), error)) << error;
    };
    send(R"({"token":"$T","op":"hello","id":0,"bridge":"quorin-bridge/1"})");
    bench.bridge->Frame(*bench.service);
    // A hello is not counted as an operation, so the name stays empty until a real request is
    // handled.
    EXPECT_EQ(bench.bridge->lastOperation, "");
    send(R"({"token":"$T","op":"world.info","id":1,"client":"claude","args":{}})");
    // The gesture is on before the frame that handles both requests. The read comes first and the
    // change is then held, yet the change already counts as the last operation.
    bench.host.gesture = true;
    send(R"({"token":"$T","op":"objects.create","id":2,"args":{$BOX}})");
    bench.bridge->Frame(*bench.service);
    EXPECT_EQ(bench.bridge->lastOperation, "objects.create");
    // The second request names no client, so the general name takes the place of "claude" from the
    // request before it.
    EXPECT_EQ(bench.bridge->lastClient, "cliente MCP");
    // The change ran (and was held) after the read: its time is the last.
    EXPECT_GT(bench.bridge->lastActivity, McpBridge::TimePoint(1000s));
    // The time comes from the bridge's clock, so it lies after the bench's start at 1000 s and not
    // beyond the latest reading.
    EXPECT_LE(bench.bridge->lastActivity, bench.now);
    bench.host.gesture = false;
}

}  // namespace
}  // namespace quorin::editor
