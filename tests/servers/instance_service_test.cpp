#include "servers/instance_service.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "servers/profile_service.h"
#include "servers/starter_profiles.h"
#include "tests/support/fifo_files.h"
#include "tests/support/test_support.h"

namespace {

using quorin::server_tools::InstanceRequest;
using quorin::server_tools::InstanceState;
using quorin::server_tools::ServerInstance;

class InstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed assertion in SetUp keeps the test body from running, so no test sees a
        // half-made project.
        ASSERT_TRUE(quorin::test::WriteFileBytes(dir / "jogo" / "projeto.quorin",
                                                 "{\"nome\": \"Jogo\"}\n"));
        const quorin::core::Error made = quorin::server_tools::CreateProfile(
            dir / "jogo", "teste", quorin::server::ServerProfile::Local, profile);
        ASSERT_TRUE(made.Ok()) << made.message;
        request.server = QUORIN_STAND_IN_SERVER;
        request.profile = profile;
        request.dataFolder = dir / "jogo" / "servidores" / "dados" / "teste";
        // A ceiling, not a delay: Start returns as soon as the server is ready. Only the time-out
        // test lowers it.
        request.readySeconds = 20.0;
    }

    // Looks for a whole line in what has already been collected and takes nothing out, unlike
    // TakeLog. It does not read from the process, so the output must have been pumped before.
    bool Logged(const ServerInstance& instance, const std::string& line) const {
        for (const std::string& l : instance.log)
            if (l == line) return true;
        return false;
    }

    quorin::test::TempDir dir;
    std::filesystem::path profile;
    InstanceRequest request;
};

TEST_F(InstanceTest, ANeverLaunchedInstanceIsStopped) {
    ServerInstance instance;
    const auto status = instance.Status();
    EXPECT_EQ(status.state, InstanceState::Stopped);
    // With no process the pid is 0 and the exit code -1, and a stop request succeeds because there
    // is nothing to end.
    EXPECT_EQ(status.pid, 0u);
    EXPECT_EQ(status.exitCode, -1);
    EXPECT_TRUE(instance.RequestStop(1).Ok());
    // A value outside the enumeration still gets a name, the one for stopped.
    EXPECT_STREQ(quorin::server_tools::InstanceStateName(static_cast<InstanceState>(9)), "parado");
}

TEST_F(InstanceTest, StartsReadyRefusesASecondLaunchAndDrainsOnStop) {
    request.arguments = {"--extra", "valor"};
    ServerInstance instance;
    const quorin::core::Error started = instance.Start(request);
    ASSERT_TRUE(started.Ok()) << started.message;
    const auto status = instance.Status();
    EXPECT_EQ(status.state, InstanceState::Ready);
    EXPECT_EQ(status.pid, instance.process.Pid());
    // Tick and port come from the state file the server writes, so they also show that the file
    // was found and read.
    EXPECT_EQ(status.tick, 42);
    EXPECT_EQ(status.port, 41234);
    // Both paths reach the server absolute, and the caller's own arguments come after the fixed
    // four.
    const std::vector<std::string> expected = {
        "argumento: --config",
        "argumento: " + std::filesystem::absolute(profile).string(),
        "argumento: --caminhos-dados",
        "argumento: " + std::filesystem::absolute(request.dataFolder).string(),
        "argumento: --extra",
        "argumento: valor"};
    const std::vector<std::string> log = instance.TakeLog();
    ASSERT_GE(log.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 6), expected);
    // Taking the log empties it, so lines found later in this test arrived after this point.
    EXPECT_TRUE(instance.TakeLog().empty());
    // Without `admin` in the request there is neither an endpoint nor a credential file.
    EXPECT_TRUE(instance.adminTarget.EndpointText.empty());
    EXPECT_FALSE(std::filesystem::exists(request.dataFolder / "admin.credencial"));

    // The refusal must leave the running server alone, which is why its state is read again
    // afterwards.
    const quorin::core::Error again = instance.Launch(request);
    EXPECT_EQ(again.code, 9);
    EXPECT_EQ(again.message, "esta instancia ja esta rodando");
    EXPECT_EQ(instance.Status().state, InstanceState::Ready);

    EXPECT_TRUE(instance.RequestStop(10).Ok());
    const auto stopped = instance.Status();
    EXPECT_EQ(stopped.state, InstanceState::Stopped);
    EXPECT_EQ(stopped.exitCode, 0);
    // Shows that the server was asked to drain and did so; exit code 0 alone would not tell.
    EXPECT_TRUE(Logged(instance, "drenando"));
}

TEST_F(InstanceTest, AdminLaunchWritesACredentialAndTheAnnouncedEndpointAnswers) {
    request.admin = true;
    request.endWithTool = true;
    ServerInstance instance;
    const quorin::core::Error started = instance.Start(request);
    ASSERT_TRUE(started.Ok()) << started.message;
    const std::filesystem::path credential =
        std::filesystem::absolute(request.dataFolder) / "admin.credencial";
    EXPECT_EQ(quorin::test::ReadFileBytes(credential).size(), 65u);
    EXPECT_EQ(instance.adminTarget.CredentialReference, "arquivo:" + credential.string());
    // A search limited to position 0 is a prefix test; the port behind the colon is not fixed.
    ASSERT_EQ(instance.adminTarget.EndpointText.rfind("127.0.0.1:", 0), 0u);
    // Connects with the target that Start filled in, so the announced address and the credential
    // reference are proved to work together.
    const auto remote = quorin::server_tools::QueryRemote(instance.adminTarget, 3000);
    EXPECT_EQ(remote.State, quorin::server_tools::RemoteState::Running) << remote.ErrorText;
    EXPECT_TRUE(instance.RequestStop(10).Ok());
}

TEST_F(InstanceTest, AnEndedServerIsExplainedByItsExitCode) {
    struct Case {
        const char* mode;
        int code;
        bool profileSubject;
        std::string message;
    };
    // "sair:N" ends with code N after printing a reason, "mudo:7" ends without one. Codes 2 and 4
    // blame the profile and 3 the port; 9 and 7 have no meaning of their own and are quoted in the
    // message. Even 0 is a failure when it comes before the server is ready.
    const Case cases[] = {
        {"sair:2", 5, true, "recusado 2"},
        {"sair:4", 5, true, "recusado 4"},
        {"sair:3", 10, false, "a porta esta ocupada: recusado 3"},
        {"sair:5", 9, false, "recusado 5"},
        {"sair:9", 8, false, "o servidor saiu com 9: recusado 9"},
        {"mudo:7", 8, false, "o servidor saiu com 7: o servidor saiu sem dizer o motivo"},
        {"sair:0", 8, false, "o servidor saiu antes de ficar pronto: recusado 0"},
    };
    for (const Case& c : cases) {
        // Lives for one round, so each case starts its server under its own mode.
        quorin::test::ScopedEnv mode("QUORIN_STAND_IN", c.mode);
        ServerInstance instance;
        const quorin::core::Error result = instance.Start(request);
        EXPECT_EQ(result.code, c.code) << c.mode;
        EXPECT_EQ(result.message, c.message) << c.mode;
        // The subject is the profile's path when the profile is to blame and the data folder
        // otherwise, both absolute.
        EXPECT_EQ(result.subject, c.profileSubject
                                      ? std::filesystem::absolute(profile).string()
                                      : std::filesystem::absolute(request.dataFolder).string())
            << c.mode;
    }
}

TEST_F(InstanceTest, TimeOutsTerminateTheServer) {
    {
        // The inner blocks end each mode before the next one is set.
        quorin::test::ScopedEnv mode("QUORIN_STAND_IN", "lento");
        ServerInstance instance;
        request.readySeconds = 0.3;
        const quorin::core::Error result = instance.Start(request);
        EXPECT_EQ(result.code, 10);
        // The message shows whole seconds, so the limit of 0.3 appears as 0.
        EXPECT_EQ(result.message, "o servidor nao ficou pronto em 0 s e foi terminado");
        EXPECT_FALSE(instance.process.Running());
    }
    {
        quorin::test::ScopedEnv mode("QUORIN_STAND_IN", "surdo");
        ServerInstance instance;
        // The request is shared within the test, so the short limit above has to be undone; this
        // server must become ready before it can ignore the stop.
        request.readySeconds = 20.0;
        ASSERT_TRUE(instance.Start(request).Ok());
        const quorin::core::Error result = instance.RequestStop(0.3);
        EXPECT_EQ(result.code, 10);
        EXPECT_EQ(result.message, "o servidor nao drenou em 0 s e foi terminado");
        // The time-out is reported only once the process is gone, so the caller has nothing left
        // to end.
        EXPECT_FALSE(instance.process.Running());
    }
}

TEST_F(InstanceTest, AStateFileOfAnotherProcessLeavesTheInstanceStarting) {
    quorin::test::ScopedEnv mode("QUORIN_STAND_IN", "antigo");
    ServerInstance instance;
    ASSERT_TRUE(instance.Launch(request).Ok());
    // The stand-in writes its file before it says it is ready.
    for (int i = 0; i < 200 && instance.log.size() < 5; ++i) {
        // At most 200 rounds of 0.02 s, about four seconds. Five lines are enough: the four
        // arguments, then the line that says it is ready.
        instance.process.Wait(0.02);
        instance.Pump();
    }
    EXPECT_TRUE(Logged(instance, "servidor pronto"));
    // The server's own words do not make it ready; the state file must carry the pid of the
    // process that was launched.
    EXPECT_EQ(instance.Status().state, InstanceState::Starting);
}

#ifndef _WIN32
// The tool asks for the state on its frame: a FIFO where the server keeps its
// state file, or a huge file there, leaves the instance starting at once.
TEST_F(InstanceTest, AStateFileThatIsNoRegularFileOrTooLargeIsNotRead) {
    quorin::test::ScopedEnv mode("QUORIN_STAND_IN", "lento");
    const std::filesystem::path state = request.dataFolder / "estado.json";
    ASSERT_TRUE(quorin::test::MakeFifo(state));
    ServerInstance instance;
    ASSERT_TRUE(instance.Launch(request).Ok());
    // Starts as a state that is not expected, so the comparison below also proves that an answer
    // was stored.
    InstanceState seen = InstanceState::Stopped;
    EXPECT_TRUE(quorin::test::ReturnsBesideFifo(
        state, [&] { return instance.Status().state; }, seen))
        << "the state's read waited on the FIFO";
    EXPECT_EQ(seen, InstanceState::Starting);

    // Read whole, this one would say the server is ready.
    std::filesystem::remove(state);
    // Uses the live pid, so nothing but the size can keep this file from being accepted.
    const std::string ready = "{\"pid\":" + std::to_string(instance.process.Pid()) +
                              ",\"estado\":\"pronto\",\"tick\":42,\"porta\":41234}";
    // The spaces change nothing in the JSON but push the file past 64 KiB.
    ASSERT_TRUE(quorin::test::WriteFileBytes(state, ready + std::string(64 * 1024, ' ')));
    EXPECT_EQ(instance.Status().state, InstanceState::Starting);
    // The same text without padding is accepted, which shows that the size was the reason for the
    // refusal.
    ASSERT_TRUE(quorin::test::WriteFileBytes(state, ready));
    EXPECT_EQ(instance.Status().state, InstanceState::Ready);
    instance.process.Kill();
}
#endif

TEST_F(InstanceTest, AProfileWithProblemsIsRefusedInOneSentence) {
    const std::filesystem::path bad = dir / "jogo" / "servidores" / "ruim.json";
    ASSERT_TRUE(quorin::test::WriteFileBytes(bad, "{\"tick_hz\": 0, \"jogadores_max\": -3}"));
    const auto checked = quorin::server_tools::ValidateProfile(bad);
    // Two problems are needed for the "; " between them to be tested.
    ASSERT_GE(checked.Problems.size(), 2u);
    // The sentence is built from the validator's own findings, so this test holds the joining and
    // not the wording of each problem.
    std::string expected = "o perfil ruim nao abre:";
    for (std::size_t i = 0; i < checked.Problems.size(); ++i)
        expected +=
            (i > 0 ? "; " : " ") + checked.Problems[i].Key + ": " + checked.Problems[i].Message;
    request.profile = bad;
    ServerInstance instance;
    const quorin::core::Error result = instance.Launch(request);
    EXPECT_EQ(result.code, 5);
    EXPECT_EQ(result.subject, bad.string());
    EXPECT_EQ(result.message, expected);
    // Pid 0 shows that the profile was refused before any process was started.
    EXPECT_EQ(instance.process.Pid(), 0u);
}

}  // namespace
