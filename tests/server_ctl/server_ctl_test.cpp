// The control tool run as a program: its usage text, output lines and exit
// codes, against the stand-in dedicated server.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "core/platform/program_launch.h"
#include "servers/managed_process.h"
#include "tests/support/test_support.h"

namespace {

using quorin::core::platform::ManagedProcess;

// Runs the control tool as a child process and checks its exit code, output lines and error text:
// command line mistakes, the credential file, administration of a live server, backup and
// packaging. Most tests go through the fixture's Ctl, which waits for the tool to end and returns
// a CtlRun. Where a process has to stay alive, a test starts it as a ManagedProcess and polls its
// output for the line it needs, such as the endpoint or the pid. The usage text is compared whole,
// so any change to the tool's help must be repeated here.
const std::string Usage =
    "uso: quorin_server_ctl pacote --projeto <pasta> --servidor <executavel> --saida <pasta> "
    "[--plataforma windows|linux] [--versao <v>]\n"
    "                       [--ferramenta <quorin_server_ctl da plataforma do pacote>]\n"
    "     quorin_server_ctl credencial criar|trocar|revogar --arquivo <caminho>\n"
    "     quorin_server_ctl backup criar|validar|restaurar --arquivo <backup> [--config <arquivo>] "
    "[--caminhos-dados <pasta>]\n"
    "                       [--projeto <pasta>] [--servidor <executavel>]\n"
    "     quorin_server_ctl status|salvar|jogadores|drenar [segundos]|parar|expulsar <jogador> "
    "<motivo>|banir <jogador> <motivo>\n"
    "                       |acesso [permitir|tirar <endereco>]|identidade [emitir "
    "<nome>|recuperar "
    "<chave>|revogar <chave>]\n"
    "                       |simular [perda <%>] [atraso <ms>]\n"
    "                       --credencial <env:NOME|arquivo:caminho> [--endpoint 127.0.0.1:27016]\n";

// The code stays -1 when the tool could not be started, which no expected code matches. The output
// is split into lines without their ends, while the error text keeps its newlines.
struct CtlRun {
    int code = -1;
    std::vector<std::string> out;
    std::string err;
};

// GoogleTest builds a new fixture for each test, so files left by one test are not seen by the
// next. The tool runs inside the folder, which lets tests pass relative names such as "p" or
// "saida".
class ServerCtlTest : public ::testing::Test {
protected:
    // Runs the tool with `words`; standard output as lines, standard error whole.
    CtlRun Ctl(const std::vector<std::string>& words) {
        const std::filesystem::path errors = dir / "erros.txt";
        // After -c and its script, sh takes the next word as $0 and the rest as "$@". So $0 is the
        // error file and "$@" is the tool with its words, spaces kept intact. exec replaces the
        // shell with the tool, so the exit code read below is the tool's own.
        std::vector<std::string> arguments = {"-c", "exec \"$@\" 2>\"$0\"", errors.string(),
                                              QUORIN_SERVER_CTL};
        arguments.insert(arguments.end(), words.begin(), words.end());
        ManagedProcess tool;
        std::string error;
        CtlRun run;
        if (!tool.Start("/bin/sh", arguments, dir.Path(), error)) {
            ADD_FAILURE() << error;
            return run;
        }
        // ADD_FAILURE does not return, so whatever the tool printed until then is still collected.
        if (!tool.Wait(60)) ADD_FAILURE() << "a ferramenta nao terminou";
        run.code = tool.ExitCode();
        run.out = tool.TakeOutput();
        run.err = quorin::test::ReadFileBytes(errors);
        return run;
    }

    quorin::test::TempDir dir;
};

TEST_F(ServerCtlTest, CommandLineMistakesShowTheUsage) {
    // With no words the usage stands alone; the mistakes below put a line naming the problem
    // before it.
    CtlRun run = Ctl({});
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.err, Usage);
    EXPECT_TRUE(run.out.empty());

    run = Ctl({"status", "--credencial"});
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.err, "QUORIN ctl: falta o valor de --credencial\n" + Usage);

    // Command names are case sensitive: "status" exists, "Status" does not.
    run = Ctl({"Status"});
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.err, "QUORIN ctl: comando desconhecido: Status\n" + Usage);

    // The command itself is valid here and only the credential is absent, so the message comes
    // without the usage, still with code 2.
    run = Ctl({"status", "--endpoint", "127.0.0.1:1"});
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.err, "QUORIN ctl: falta --credencial (env:NOME ou arquivo:caminho)\n");

    // In order: no action, an unknown action twice, a backup without --arquivo and a package
    // without --saida. All five get the bare usage, with no line saying what was wrong.
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"credencial", "--arquivo", "x"},
          std::vector<std::string>{"credencial", "apagar", "--arquivo", "x"},
          std::vector<std::string>{"backup", "apagar", "--arquivo", "x"},
          std::vector<std::string>{"backup", "criar"},
          std::vector<std::string>{"pacote", "--projeto", "p", "--servidor", "s"}}) {
        run = Ctl(words);
        EXPECT_EQ(run.code, 2) << words[0];
        EXPECT_EQ(run.err, Usage) << words[0];
    }
}

TEST_F(ServerCtlTest, CredentialIsCreatedReplacedAndRevokedOnce) {
    // The "cred" folder does not exist yet; creating the credential has to create it too.
    const std::string file = (dir / "cred" / "admin.credencial").string();
    CtlRun run = Ctl({"credencial", "criar", "--arquivo", file});
    ASSERT_EQ(run.code, 0) << run.err;
    // The second line is the entry to put in the server's configuration, with the same reference
    // as the first.
    EXPECT_EQ(run.out, (std::vector<std::string>{
                           "credencial criada: arquivo:" + file,
                           "No servidor: \"admin_credencial\": \"arquivo:" + file + "\""}));
    const std::string first = quorin::test::ReadFileBytes(file);
    // regex_match must cover the whole file: 64 lower-case hexadecimal digits, one newline and
    // nothing else.
    EXPECT_TRUE(std::regex_match(first, std::regex("[0-9a-f]{64}\n")));

    // "criar" never replaces an existing credential, since a running server may depend on it; the
    // file must keep its bytes. Replacing takes "trocar".
    run = Ctl({"credencial", "criar", "--arquivo", file});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err.rfind("QUORIN ctl: a credencial nao saiu: " + file + ": ", 0), 0u) << run.err;
    EXPECT_EQ(quorin::test::ReadFileBytes(file), first);

    run = Ctl({"credencial", "trocar", "--arquivo", file});
    EXPECT_EQ(run.code, 0);
    // at() throws on an empty list, so a run without output fails the test instead of reading past
    // the end.
    EXPECT_EQ(run.out.at(0), "credencial trocada: arquivo:" + file);
    EXPECT_NE(quorin::test::ReadFileBytes(file), first);

    run = Ctl({"credencial", "revogar", "--arquivo", file});
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.out, std::vector<std::string>{"credencial revogada: " + file +
                                                " (a administracao fecha ate haver outra)"});
    // The file is already gone, so a second revocation is an error and not a silent success.
    run = Ctl({"credencial", "revogar", "--arquivo", file});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, "QUORIN ctl: nao ha credencial em " + file + "\n");

    // Only a regular file is a credential; a folder in its place stays.
    ASSERT_TRUE(std::filesystem::create_directory(dir / "cred" / "admin.credencial"));
    run = Ctl({"credencial", "revogar", "--arquivo", file});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, "QUORIN ctl: nao ha credencial em " + file + "\n");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "cred" / "admin.credencial"));
}

TEST_F(ServerCtlTest, AdministrationCommandsReachARunningServer) {
    const std::string credential = (dir / "admin.credencial").string();
    ASSERT_EQ(Ctl({"credencial", "criar", "--arquivo", credential}).code, 0);
    ManagedProcess server;
    std::string error;
    // Port 0 lets the system pick a free port, so parallel runs do not collide. The real port is
    // known only from the line the server prints.
    ASSERT_TRUE(server.Start(QUORIN_STAND_IN_SERVER,
                             {"--caminhos-dados", (dir / "dados").string(), "--admin-endpoint",
                              "127.0.0.1:0", "--admin-credencial", "arquivo:" + credential},
                             dir.Path(), error))
        << error;
    std::string endpoint;
    // Ends as soon as the endpoint is known or the server has died, and after 500 short waits at
    // the latest. An empty endpoint then fails the assertion below.
    for (int i = 0; i < 500 && endpoint.empty() && server.Running(); ++i) {
        // The prefix "admin=aberto endpoint=" is 22 characters long; the rest of the line is the
        // address.
        for (const std::string& line : server.TakeOutput())
            if (line.rfind("admin=aberto endpoint=", 0) == 0) endpoint = line.substr(22);
        server.Wait(0.01);
    }
    ASSERT_FALSE(endpoint.empty());
    const std::string reference = "arquivo:" + credential;

    CtlRun run = Ctl({"drenar", "30", "--credencial", reference, "--endpoint", endpoint});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, std::vector<std::string>{"ok drenar 30"});
    // An option between the command and its number changes nothing: the plain words are gathered
    // apart from the options.
    run = Ctl({"drenar", "--credencial", reference, "30", "--endpoint", endpoint});
    EXPECT_EQ(run.out, std::vector<std::string>{"ok drenar 30"});

    // The value carries a leading space, the file's own newline and a tab. The status call still
    // succeeds, so the tool trims white space round a credential taken from the environment.
    quorin::test::ScopedEnv secret("QUORIN_TESTE_CTL_CRED",
                                   " " + quorin::test::ReadFileBytes(credential) + "\t");
    run = Ctl({"status", "--credencial", "env:QUORIN_TESTE_CTL_CRED", "--endpoint", endpoint});
    EXPECT_EQ(run.code, 0) << run.err;
    ASSERT_EQ(run.out.size(), 1u);
    EXPECT_EQ(run.out[0].rfind("{\"estado\":\"rodando\"", 0), 0u);

    // The server answers but refuses the command. Its reason is passed on after the tool's own
    // prefix, and the code is 1.
    run = Ctl({"banir", "alguem", "motivo", "--credencial", reference, "--endpoint", endpoint});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, "QUORIN ctl: o comando nao passou: admin: comando recusado\n");

    run = Ctl({"status", "--credencial", "env:QUORIN_TESTE_CTL_FALTA", "--endpoint", endpoint});
    EXPECT_EQ(run.code, 1);
    // The variable is looked for in this tool's environment: the server
    // was never asked.
    EXPECT_EQ(run.err,
              "QUORIN ctl: a credencial nao abre: a variavel QUORIN_TESTE_CTL_FALTA nao existe no "
              "ambiente desta ferramenta\n");

    // A well-formed credential that is not the server's: the administration turns it away, with
    // another message than for a refused command.
    const std::string other = (dir / "outra.credencial").string();
    ASSERT_EQ(Ctl({"credencial", "criar", "--arquivo", other}).code, 0);
    run = Ctl({"status", "--credencial", "arquivo:" + other, "--endpoint", endpoint});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err.rfind("QUORIN ctl: a administracao recusou: ", 0), 0u) << run.err;

    // The reply has to reach the tool before the server closes, and the server must then end by
    // itself with code 0.
    run = Ctl({"parar", "--credencial", reference, "--endpoint", endpoint});
    EXPECT_EQ(run.out, std::vector<std::string>{"ok parar"});
    EXPECT_TRUE(server.Wait(10));
    EXPECT_EQ(server.ExitCode(), 0);
}

TEST_F(ServerCtlTest, BackupRunsTheServerAndEndsWithItsCode) {
    quorin::test::ScopedEnv code("QUORIN_STAND_IN_SAIDA", "3");
    CtlRun run = Ctl({"backup", "restaurar", "mais", "--arquivo", "copia.zip", "--servidor",
                      QUORIN_STAND_IN_SERVER, "--mapa", "m.scene", "--outra", "x", "--config",
                      "c.json", "--perfil", "p"});
    EXPECT_EQ(run.code, 3) << run.err;
    // The tool builds the server's command line anew instead of copying its own. The stray word
    // "mais" and the unknown --outra with its value are dropped, and --mapa, typed first, comes
    // last. The backup path is made absolute, while the --config value stays as typed.
    const std::vector<std::string> expected = {
        "argumento: --manutencao", "argumento: backup-restaurar",
        "argumento: --arquivo",    "argumento: " + (dir / "copia.zip").string(),
        "argumento: --config",     "argumento: c.json",
        "argumento: --perfil",     "argumento: p",
        "argumento: --mapa",       "argumento: m.scene",
        "fim sem quebra"};
    EXPECT_EQ(run.out, expected);

    // The code is 1 although the variable still asks for 3: no server ran, so this is the tool's
    // own error.
    run = Ctl({"backup", "criar", "--arquivo", "b", "--servidor", (dir / "falta").string()});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, "QUORIN ctl: o servidor dedicado nao abriu (" + (dir / "falta").string() +
                           "): o executavel nao existe: " + (dir / "falta").string() + "\n");
}

TEST_F(ServerCtlTest, ABackupRunOutlivesATool) {
    // A restore cut halfway would break the data folder, so the backup server
    // is the one child that does not die with the tool.
    quorin::test::ScopedEnv wait("QUORIN_STAND_IN_ESPERA", "20");
    // Started directly because Ctl would wait for the end, and this tool has to be killed halfway.
    ManagedProcess tool;
    std::string error;
    ASSERT_TRUE(
        tool.Start(QUORIN_SERVER_CTL,
                   {"backup", "criar", "--arquivo", "b", "--servidor", QUORIN_STAND_IN_SERVER},
                   dir.Path(), error))
        << error;
    // 0 means the pid has not been seen yet. The server prints it, and it arrives through the
    // tool's output.
    std::uint64_t server = 0;
    for (int i = 0; i < 500 && server == 0 && tool.Running(); ++i) {
        for (const std::string& line : tool.TakeOutput())
            if (line.rfind("pid: ", 0) == 0) server = std::stoull(line.substr(5));
        tool.Wait(0.01);
    }
    ASSERT_NE(server, 0u);
    tool.Kill();
    // The pause gives a child tied to the tool time to die; checking at once could find it alive
    // and prove nothing.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(quorin::core::platform::ProcessAlive(server));
    // The tool is gone, so the test has to end the server it left behind.
    EXPECT_TRUE(quorin::core::platform::KillProcess(server));
}

TEST_F(ServerCtlTest, PackageCommandPrintsItsSummaryOrWarns) {
    ASSERT_TRUE(quorin::test::WriteFileBytes(dir / "p" / "projeto.quorin", "nome Ilha\n"));
    ASSERT_TRUE(quorin::test::WriteFileBytes(dir / "p" / "scripts" / "a.qsl", "a = 1\n"));
    // The extra word "ignorada" is accepted without an error or a warning.
    CtlRun run = Ctl({"pacote", "--projeto", "p", "--servidor", QUORIN_STAND_IN_SERVER, "--saida",
                      "saida", "ignorada"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err, "");  // the tool is a Linux program too, so it ships itself
    ASSERT_EQ(run.out.size(), 1u);
    std::smatch match;
    // The folder name joins the project's name in lower case, the version and the platform, so a
    // new version changes this pattern and the folder below. Only the script counts as content,
    // not projeto.quorin.
    ASSERT_TRUE(std::regex_match(
        run.out[0], match,
        std::regex("pacote saida/ilha-servidor-0\\.20\\.0-linux plataforma=linux arquivos=(\\d+) "
                   "conteudo_arquivos=1 bytes=(\\d+) conteudo=[0-9a-f]{64}")))
        << run.out[0];
    const std::filesystem::path folder = dir / "saida" / "ilha-servidor-0.20.0-linux";
    EXPECT_TRUE(std::filesystem::exists(folder / "bin" / "quorin_server_ctl"));
    // The sums list relative names, so the check runs inside the folder, passed as $0. With
    // --strict a badly formed line fails as well.
    const auto check = quorin::core::RunProgram(
        "/bin/sh", {"-c", "cd \"$0\" && sha256sum -c --strict SHA256SUMS", folder.string()}, 65536);
    EXPECT_EQ(check.exitCode, 0) << check.output;

    ASSERT_TRUE(quorin::test::WriteFileBytes(dir / "srv.exe", "MZ um servidor para Windows"));
    // A tool for another platform cannot go into the package. That is a warning only: the package
    // is made and the code is 0.
    run = Ctl({"pacote", "--projeto", "p", "--servidor", "srv.exe", "--saida", "saida"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err,
              "QUORIN ctl: aviso: o pacote windows saiu sem o quorin_server_ctl (esta ferramenta e "
              "de outra plataforma); quem hospeda sem a engine precisa dele para a credencial e a "
              "administracao: passe --ferramenta <o quorin_server_ctl de windows>\n");

    run = Ctl({"pacote", "--projeto", "nada", "--servidor", "srv.exe", "--saida", "saida"});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err,
              "QUORIN ctl: o pacote nao saiu: nada: nao e uma pasta de projeto: falta "
              "projeto.quorin\n");
}

}  // namespace
