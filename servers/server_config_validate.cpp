// The rules that tie several configuration fields together. Each failed rule
// adds one problem; the caller decides whether to go on.

#include <charconv>

#include "core/foundation/plain_text.h"
#include "servers/server_config.h"

namespace quorin::server {
namespace {

// Checks a ServerConfig for fields that contradict or need one another and returns the failures as
// pairs of a configuration key and a Portuguese sentence for the operator. The rules run in a
// fixed order and read the config without changing it, so an empty list means that no rule here
// failed. Separate if blocks report independently, while an else-if chain reports its first
// failure and skips the rest. Set decides whether an endpoint was given at all: a host or a
// non-zero port is enough.
bool Set(const Endpoint& endpoint) { return !endpoint.Host.empty() || endpoint.Port != 0; }

// A listen address must be one of this machine's addresses written as numbers.
bool ListenAddress(const Endpoint& bind) {
    if (bind.Wildcard() || IsIpv4(bind.Host)) return true;
    // Text without a colon cannot be IPv6, so a name such as "localhost" is refused here.
    if (bind.Host.find(':') == std::string::npos) return false;
    // This tests the characters and not the form: "fe80::1" passes and "fe80::1%eth0" fails at the
    // percent sign. The full parse is left to inet_pton in ListenSocket::Open.
    for (char c : bind.Host) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex && c != ':' && c != '.') return false;
    }
    return true;
}

}  // namespace

std::vector<ConfigProblem> ValidateServerConfig(const ServerConfig& config) {
    std::vector<ConfigProblem> problems;
    // Equal rates pass: 30 and 30 is accepted, while a tick of 30 with snapshots at 60 is a
    // problem.
    if (config.TickHz < config.SnapshotHz) {
        problems.push_back({"snapshot_hz", "o snapshot nao sai mais vezes que o tick (" +
                                               core::DecimalText(config.TickHz) + " Hz)"});
    }
    if (!ListenAddress(config.Bind)) {
        problems.push_back({"bind_endpoint",
                            "escuta-se num endereco desta maquina (0.0.0.0, "
                            "127.0.0.1, [::]), nao num nome"});
    }
    // Leaving the advertised endpoint out is no problem at this point; the directory rules further
    // down make it mandatory.
    if (Set(config.Advertised) && config.Advertised.Wildcard()) {
        problems.push_back({"advertised_endpoint",
                            "um endereco generico (0.0.0.0, ::) nao e destino: anuncie o endereco "
                            "que os jogadores alcancam"});
    } else if (!config.Advertised.Host.empty() && config.Advertised.Port == 0) {
        // Port 0 can ask the system for a free port when binding, but it gives players nothing to
        // connect to.
        problems.push_back(
            {"advertised_endpoint", "o endereco anunciado precisa da porta que os jogadores usam"});
    }
    if (!Set(config.Admin)) {
        problems.push_back({"admin_endpoint",
                            "o servidor precisa de um endpoint administrativo (127.0.0.1:27016)"});
    } else if (!config.Admin.Loopback()) {
        problems.push_back({"admin_endpoint",
                            "o endpoint administrativo comeca em loopback; acesso remoto pede TLS "
                            "ou tunel autenticado (SV5)"});
    } else if (config.Admin.Port != 0 && config.Admin.Port == config.Bind.Port) {
        problems.push_back({"admin_endpoint", "o administrativo e o do jogo nao dividem a porta " +
                                                  core::DecimalText(config.Admin.Port)});
    }
    if (config.ReuseAtSessionEnd && config.Hosting == "nenhuma") {
        problems.push_back({"fim_de_sessao",
                            "reutilizar o processo pede hospedagem (standalone): sem ela, a "
                            "partida comeca com o processo e acaba com ele"});
    }
    // "nenhuma" stands for no hosting; any other value enters this block, whose three checks can
    // all report at once.
    if (config.Hosting != "nenhuma") {
        if (config.Profile != ServerProfile::Dedicated) {
            problems.push_back(
                {"hospedagem", "a hospedagem entrega sessoes ao perfil dedicated; o perfil " +
                                   ProfileName(config.Profile) + " nao as recebe"});
        }
        // The folder is demanded of "standalone" alone; another hosting value passes without it.
        if (config.Hosting == "standalone" && config.HostingFolder.empty()) {
            problems.push_back({"hospedagem.pasta",
                                "a hospedagem standalone fala pela pasta que o "
                                "supervisor deu (hospedagem.pasta)"});
        }
        if (!config.Session.empty() || !config.Admission.empty() ||
            !config.AdmissionSecret.empty()) {
            problems.push_back({"hospedagem",
                                "com hospedagem, a sessao e a entrada (o ticket dela) vem de cada "
                                "alocacao: tire sessao e admissao.*"});
        }
    }
    if (config.Profile == ServerProfile::Peer) {
        problems.push_back({"perfil",
                            "o perfil peer e a partida entre pares, sem servidor, que "
                            "chega com a SV8; o quorin_server nao e um par"});
    }
    // The chain tests the policy that AdmissionPolicy returns for the whole config, not the
    // Admission field directly. "senha" needs the secret, whereas "ticket" needs both the secret
    // and the session.
    const std::string policy = AdmissionPolicy(config);
    if (policy == "convidado" && config.Profile != ServerProfile::Local &&
        config.Profile != ServerProfile::Lan) {
        problems.push_back({"admissao.politica",
                            "convidado (entrar sem prova) so nos perfis local e lan; o perfil " +
                                ProfileName(config.Profile) + " pede senha"});
    } else if (policy == "senha" && config.AdmissionSecret.empty()) {
        problems.push_back({"admissao.segredo",
                            "a politica \"senha\" pede a referencia do segredo "
                            "(env:NOME ou arquivo:caminho)"});
    } else if (policy == "ticket" && (config.AdmissionSecret.empty() || config.Session.empty())) {
        problems.push_back({"admissao.politica",
                            "a politica \"ticket\" pede a chave da sala (admissao.segredo, por "
                            "referencia) e a sessao (sessao), que o alocador da"});
    }
    // An empty directory address means nothing is announced, so the announcer and credential may
    // then stay empty.
    if (!config.Directory.Address.empty()) {
        if (!Set(config.Advertised)) {
            problems.push_back({"diretorio.endpoint",
                                "o diretorio publica so o endereco anunciado: defina "
                                "advertised_endpoint, o que os jogadores alcancam"});
        }
        if (config.Directory.Announcer.empty() || config.Directory.Credential.empty()) {
            problems.push_back({"diretorio.anunciante",
                                "anunciar pede diretorio.anunciante e diretorio.credencial, a que "
                                "o operador do diretorio deu"});
        }
        if (config.Profile == ServerProfile::Local) {
            problems.push_back({"diretorio.endpoint",
                                "o perfil local e so desta maquina: nao vai para o diretorio"});
        }
    }
    return problems;
}

}  // namespace quorin::server
