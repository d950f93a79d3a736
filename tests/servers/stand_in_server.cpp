// A stand-in for the dedicated server in the tests of the tools that start
// it: it takes the same arguments, reads "parar" on its standard input, prints
// the same marker lines, keeps "estado.json" in its data folder, ends with the
// same exit codes and answers the administration protocol through our own
// endpoint. QUORIN_STAND_IN picks a behaviour:
//   (unset)     ready at once; drains and ends with 0 on "parar"
//   sair:N      prints "QUORIN servidor: recusado N" and ends with N
//   mudo:N      prints nothing and ends with N
//   lento       never writes "pronto"
//   surdo       ready, but ignores "parar"
//   antigo      ready, but "estado.json" names another process
//   calado      ready; after the administration command "parar" it stops
//               answering, its endpoint still open, and never ends by itself
//               before the 60 seconds
// Every administration command line is appended to "comandos.txt" in the
// data folder.
// Outside maintenance, every mode but sair and mudo first prints its arguments.
// The administration command "banir" is always refused.
// In maintenance mode ("--manutencao") it prints every argument, then a last
// line without a line feed, and ends with QUORIN_STAND_IN_SAIDA (default 0);
// with QUORIN_STAND_IN_ESPERA it first prints its process id and sleeps that
// many seconds.
// Whatever happens, it ends on its own after 60 seconds, or after the
// seconds QUORIN_STAND_IN_VIDA gives.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "servers/admin_endpoint.h"
#include "servers/server_platform.h"

namespace {

std::string Option(const std::vector<std::string>& args, const std::string& name) {
    for (std::size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == name) return args[i + 1];
    return {};
}

void Say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

void WriteState(const std::filesystem::path& folder, long pid, const std::string& estado) {
    std::ofstream out(folder / "estado.json", std::ios::binary | std::ios::trunc);
    out << "{\"pid\":" << pid << ",\"estado\":\"" << estado << "\",\"tick\":42,\"porta\":41234}";
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const char* modeText = std::getenv("QUORIN_STAND_IN");
    const std::string mode = modeText ? modeText : "";

    if (!Option(args, "--manutencao").empty()) {
        if (const char* wait = std::getenv("QUORIN_STAND_IN_ESPERA")) {
            Say("pid: " + std::to_string(quorin::server::ProcessId()));
            std::this_thread::sleep_for(std::chrono::seconds(std::atoi(wait)));
        }
        for (const std::string& a : args) Say("argumento: " + a);
        std::fputs("fim sem quebra", stdout);
        std::fflush(stdout);
        const char* code = std::getenv("QUORIN_STAND_IN_SAIDA");
        return code ? std::atoi(code) : 0;
    }
    if (mode.rfind("sair:", 0) == 0) {
        Say("carregando");
        Say("QUORIN servidor: recusado " + mode.substr(5));
        Say("encerrando");
        return std::atoi(mode.c_str() + 5);
    }
    if (mode.rfind("mudo:", 0) == 0) return std::atoi(mode.c_str() + 5);

    for (const std::string& a : args) Say("argumento: " + a);
    const std::filesystem::path data = Option(args, "--caminhos-dados");
    std::error_code ec;
    std::filesystem::create_directories(data, ec);
    const long pid = static_cast<long>(quorin::server::ProcessId());

    quorin::server::AdminEndpoint admin;
    const std::string credential = Option(args, "--admin-credencial");
    if (!credential.empty()) {
        std::string error;
        if (!admin.Open(quorin::server::Endpoint{"127.0.0.1", 0}, credential, error)) {
            Say("QUORIN servidor: " + error);
            return 2;
        }
        Say("admin=aberto endpoint=127.0.0.1:" + std::to_string(admin.Listener.Port()));
    }
    if (mode != "lento") WriteState(data, mode == "antigo" ? pid + 100000 : pid, "pronto");
    Say("servidor pronto");

    bool stop = false;
    bool silent = false;
    const char* life = std::getenv("QUORIN_STAND_IN_VIDA");
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(life ? std::atoi(life) : 60);
    while (!stop && std::chrono::steady_clock::now() < deadline) {
        // The server's own watch of a piped standard input for "parar".
        if (quorin::server::StopRequested() && mode != "surdo") stop = true;
        if (silent) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        admin.Poll(
            [&stop, &silent, &data, &mode](const std::vector<std::string>& words,
                                           const std::string&, std::string& reply,
                                           std::string& error) {
                {
                    std::ofstream log(data / "comandos.txt", std::ios::binary | std::ios::app);
                    for (std::size_t i = 0; i < words.size(); ++i)
                        log << (i ? " " : "") << words[i];
                    log << "\n";
                }
                if (words[0] == "falha" || words[0] == "banir") {
                    error = "comando recusado";
                    return false;
                }
                if (words[0] == "status") {
                    reply =
                        "{\"estado\":\"rodando\",\"perfil\":\"dedicated\",\"tick\":42,"
                        "\"porta\":41234,\"jogadores\":0}";
                    return true;
                }
                if (words[0] == "parar") (mode == "calado" ? silent : stop) = true;
                reply = "ok";
                for (const std::string& w : words) reply += " " + w;
                return true;
            },
            [](const std::string&) {});
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    WriteState(data, pid, "drenando");
    Say("drenando");
    return 0;
}
