/*
 * Holds the defaults and fixed names of a server configuration. Profiles are turned into text and
 * back through one table indexed by the enumeration value. ConfigFields and EnvironmentName
 * together let ApplyConfigEnvironment match a variable to its key, and AdmissionPolicy works out
 * the policy in force from the stored value and the profile.
 */
#include "servers/server_config.h"

namespace quorin::server {
namespace {

// The position is the ServerProfile value, so Persistent (4) reads "persistent". A new profile
// needs its name at the matching place and the bound 5 raised in both ProfileName and
// ParseProfile.
constexpr const char* kProfileNames[] = {"local",     "lan",        "listen",
                                         "dedicated", "persistent", "peer"};

}  // namespace

ServerConfig DefaultServerConfig(ServerProfile profile) {
    ServerConfig config;
    config.Profile = profile;
    // Only the local profile listens on loopback alone; the others take every IPv4 interface. The
    // administration endpoint below stays on loopback whatever the profile.
    config.Bind = Endpoint{profile == ServerProfile::Local ? "127.0.0.1" : "0.0.0.0", 27015};
    config.Admin = Endpoint{"127.0.0.1", 27016};
    return config;
}

std::string ProfileName(ServerProfile profile) {
    const auto index = static_cast<std::int32_t>(profile);
    if (index < 0 || index > 5) return "dedicated";
    return kProfileNames[index];
}

bool ParseProfile(const std::string& text, ServerProfile& out) {
    for (std::int32_t i = 0; i <= 5; ++i) {
        if (text == kProfileNames[i]) {
            out = static_cast<ServerProfile>(i);
            return true;
        }
    }
    return false;
}

const std::vector<std::string>& ConfigFields() {
    // A function-local static is built once even when two threads ask first.
    static const std::vector<std::string> fields = {
        "schema_version",
        "perfil",
        "projeto",
        "mapa",
        "modo",
        "jogadores_max",
        "tick_hz",
        "snapshot_hz",
        "bind_endpoint",
        "advertised_endpoint",
        "admin_endpoint",
        "admin_credencial",
        "limites.mensagens_s",
        "limites.bytes_s",
        "limites.entradas_min",
        "limites.fila",
        "limites.canal_bytes",
        "caminhos.conteudo",
        "caminhos.dados",
        "caminhos.logs",
        "caminhos.cache",
        "admissao.politica",
        "admissao.segredo",
        "reconexao_s",
        "drenagem_s",
        "fim_de_sessao",
        "semente",
        "recuperacao_ticks",
        "diretorio.endpoint",
        "diretorio.anunciante",
        "diretorio.credencial",
        "diretorio.nome",
        "diretorio.regiao",
        "diretorio.ttl_s",
        "sessao",
        "fim_sem_jogadores_s",
        "persistencia.autosave_s",
        "interesse.raio_m",
        "regioes.max_celulas",
        "regioes.max_dormentes",
        "hospedagem",
        "hospedagem.pasta",
    };
    return fields;
}

std::string EnvironmentName(const std::string& key) {
    std::string name = "QUORIN_SERVER_";
    for (char c : key) {
        if (c == '.') {
            // "limites.bytes_s" becomes QUORIN_SERVER_LIMITES_BYTES_S. Both "." and "_" end as
            // "_", so two keys differing only there would share one variable.
            name += '_';
        } else if (c >= 'a' && c <= 'z') {
            name += static_cast<char>(c - 'a' + 'A');
        } else {
            name += c;
        }
    }
    return name;
}

std::string AdmissionPolicy(const ServerConfig& config) {
    // The profile's policy is worked out on each call and not stored, so an empty Admission
    // follows a later change of profile.
    if (!config.Admission.empty()) return config.Admission;
    if (config.Profile == ServerProfile::Local || config.Profile == ServerProfile::Lan) {
        return "convidado";
    }
    return "nenhuma";
}

}  // namespace quorin::server
