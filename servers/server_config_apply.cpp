// The single entry point through which text changes a server configuration,
// and the file and environment readers built on it.

#include <charconv>
#include <system_error>

#include "core/foundation/json.h"
#include "core/foundation/path_text.h"
#include "core/foundation/plain_text.h"
#include "core/foundation/regular_file.h"
#include "core/platform/paths.h"
#include "servers/secret_reference.h"
#include "servers/server_config.h"

namespace quorin::server {
namespace {

// Repeats the refused value to the user, so it must not be used for keys that may carry a secret.
std::string ApplyEnclosed(const std::string& value, const char* text) {
    return "\"" + value + "\" " + text;
}

// 1 to 20 decimal digits, no overflow, inside [minimum, maximum].
bool ReadInteger(const std::string& value, std::uint64_t minimum, std::uint64_t maximum,
                 std::uint64_t& out, std::string& error) {
    // 20 digits is the length of the largest 64-bit value, 18446744073709551615. Leading zeros
    // count towards the limit.
    bool ok = !value.empty() && value.size() <= 20;
    // Signs and spaces fail here, so "-1", "+5" and " 5" are all refused.
    for (char c : value) ok = ok && c >= '0' && c <= '9';
    std::uint64_t number = 0;
    if (ok) {
        const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
        // Twenty digits can still overflow: 99999999999999999999 passes the length test and is
        // caught by `ec`.
        ok = ec == std::errc() && end == value.data() + value.size() && number >= minimum &&
             number <= maximum;
    }
    if (!ok) {
        error = ApplyEnclosed(value, "nao e um numero inteiro de ") + core::DecimalText(minimum) +
                " a " + core::DecimalText(maximum);
        return false;
    }
    // Written only on success, which lets a caller pass a configuration field directly as `out`.
    out = number;
    return true;
}

// Paths arrive as UTF-8; text that is not valid UTF-8 (or holds a zero byte)
// names no file, so it is refused rather than half converted.
bool PathFromValue(const std::string& value, std::filesystem::path& out, std::string& error) {
    if (value.empty()) {
        out.clear();
        return true;
    }
    // WidePath's empty result is taken as a failed conversion, which is why the empty value has to
    // be handled before this call.
    std::filesystem::path path = core::platform::WidePath(value);
    if (path.empty()) {
        error = "o caminho tem de ser texto UTF-8 valido, sem bytes nulos";
        return false;
    }
    out = std::move(path);
    return true;
}

std::filesystem::path Resolve(const std::filesystem::path& value,
                              const std::filesystem::path& base) {
    std::filesystem::path result = value;
    // On Windows "C:x" has no root directory and "\x" has no root name, so neither counts as
    // complete and both go through the join. On POSIX "/srv/x" has no root name and is joined too,
    // but operator/ drops the base when the right side is absolute, so it stays "/srv/x".
    if (!(value.has_root_name() && value.has_root_directory()) && !base.empty()) {
        result = base / value;
    }
    // Works on the text alone: base "/srv/a" with "../dados" gives "/srv/dados", with no disk
    // access and no symbolic link followed.
    return result.lexically_normal();
}

// One row ties a key to a 32-bit member of ServerConfig and its range, both ends included.
struct IntegerKey {
    const char* key;
    std::uint32_t ServerConfig::*field;
    std::uint32_t minimum;
    std::uint32_t maximum;
};

// ApplyConfigField searches this table first. Keys that do not fit a row have their own branch
// there: "semente" is 64 bits wide, "diretorio.ttl_s" lives in a nested struct and
// "schema_version" accepts a single value. "fim_sem_jogadores_s" starts at 1 although its default
// is 0, so once set it cannot be returned to "not set" through this key.
const IntegerKey kIntegerKeys[] = {
    {"jogadores_max", &ServerConfig::MaxPlayers, 1, 1024},
    {"tick_hz", &ServerConfig::TickHz, 1, 240},
    {"snapshot_hz", &ServerConfig::SnapshotHz, 1, 240},
    {"limites.mensagens_s", &ServerConfig::MessagesPerSecond, 1, 100000},
    {"limites.bytes_s", &ServerConfig::BytesPerSecond, 1024, 1073741824},
    {"limites.entradas_min", &ServerConfig::EntriesPerMinute, 1, 1000000},
    {"limites.fila", &ServerConfig::QueueLength, 1, 65536},
    {"limites.canal_bytes", &ServerConfig::ChannelBytes, 256, 16777216},
    {"reconexao_s", &ServerConfig::ReconnectSeconds, 0, 3600},
    {"drenagem_s", &ServerConfig::DrainSeconds, 1, 3600},
    {"recuperacao_ticks", &ServerConfig::RecoveryTicks, 1, 60},
    {"fim_sem_jogadores_s", &ServerConfig::EmptyEndSeconds, 1, 86400},
    {"persistencia.autosave_s", &ServerConfig::AutosaveSeconds, 1, 86400},
    {"interesse.raio_m", &ServerConfig::InterestRadius, 0, 100000},
    {"regioes.max_celulas", &ServerConfig::MaxRegionCells, 9, 4096},
    {"regioes.max_dormentes", &ServerConfig::MaxDormantRegions, 0, 1000000},
};

// Gives the field to write, or null when the key is not one of the paths joined to the base
// folder. "mapa" is left out because it is stored without that join.
std::filesystem::path* ResolvedPathField(ServerConfig& config, const std::string& key) {
    if (key == "projeto") return &config.Project;
    if (key == "caminhos.conteudo") return &config.Paths.Content;
    if (key == "caminhos.dados") return &config.Paths.Data;
    if (key == "caminhos.logs") return &config.Paths.Logs;
    if (key == "caminhos.cache") return &config.Paths.Cache;
    if (key == "hospedagem.pasta") return &config.HostingFolder;
    return nullptr;
}

// These texts are stored without any check, so an empty value is accepted and clears the field.
std::string* FreeTextField(ServerConfig& config, const std::string& key) {
    if (key == "modo") return &config.Mode;
    if (key == "diretorio.anunciante") return &config.Directory.Announcer;
    if (key == "diretorio.nome") return &config.Directory.Name;
    if (key == "diretorio.regiao") return &config.Directory.Region;
    return nullptr;
}

Endpoint* EndpointField(ServerConfig& config, const std::string& key) {
    if (key == "bind_endpoint") return &config.Bind;
    if (key == "advertised_endpoint") return &config.Advertised;
    if (key == "admin_endpoint") return &config.Admin;
    return nullptr;
}

// The messages never repeat a refused reference: it may be the secret itself.
bool ApplySecretReference(std::string& field, const std::string& value, const char* message,
                          std::string& error) {
    // Only the spelling is checked: a reference to an absent variable is accepted now and fails
    // later in ReadSecret. Empty text is refused as well, so a reference can be replaced but not
    // cleared this way.
    if (!SecretReference(value)) {
        error = message;
        return false;
    }
    field = value;
    return true;
}

bool SessionText(const std::string& value) {
    // The limit is in bytes, which equals characters here because only ASCII passes the loop
    // below.
    if (value.empty() || value.size() > 40) return false;
    for (char c : value) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
    }
    return true;
}

// The groups a file may write as nested objects. Dotted keys outside them, such as
// "regioes.max_celulas", are written flat, with the whole key as the member name.
const char* const kGroups[] = {"limites", "caminhos", "admissao", "diretorio"};

bool IsGroup(const std::string& name) {
    for (const char* group : kGroups) {
        if (name == group) return true;
    }
    return false;
}

// Walks the members and hands each value to ApplyConfigField as text: {"limites": {"fila": 64}}
// arrives there as key "limites.fila" with value "64". A flat member named "limites.fila" gives
// the same key. A bad member adds a problem and the walk goes on, so one mistake does not hide the
// others.
void ApplyObject(ServerConfig& config, const core::Json& object, const std::string& prefix,
                 const std::filesystem::path& base, std::vector<ConfigProblem>& problems) {
    for (const auto& [name, value] : object.members) {
        const std::string key = prefix.empty() ? name : prefix + "." + name;
        if (value.type == core::Json::TypeObject) {
            // Demanding an empty prefix limits the recursion to one level; an object inside a
            // group is reported as unknown.
            if (prefix.empty() && IsGroup(name)) {
                ApplyObject(config, value, name, base, problems);
            } else {
                problems.push_back({key, "campo desconhecido"});
            }
            continue;
        }
        std::string text;
        if (value.type == core::Json::TypeText) {
            text = value.text;
        } else if (value.type == core::Json::TypeNumber && value.IsInteger() &&
                   value.number >= 0.0) {
            // Turning the number back into text puts 60 and "60" through the same range checks.
            // The sign was tested first because converting a negative value to an unsigned type
            // would not keep it.
            text = core::DecimalText(static_cast<std::uint64_t>(value.number));
        } else {
            // Arrays, true, false, null, fractions and negative numbers end here.
            problems.push_back({key, "o valor tem de ser texto ou numero inteiro"});
            continue;
        }
        std::string error;
        if (!ApplyConfigField(config, key, text, base, error)) problems.push_back({key, error});
    }
}

}  // namespace

// Tries the integer table, then the keys with their own rules, and ends in "campo desconhecido".
// Values are checked before the field is written, which is how a refused value leaves the
// configuration as it was. No rule between fields is tested here, so keys can be applied in
// whatever order they come.
bool ApplyConfigField(ServerConfig& config, const std::string& key, const std::string& value,
                      const std::filesystem::path& base, std::string& error) {
    for (const IntegerKey& entry : kIntegerKeys) {
        if (key != entry.key) continue;
        std::uint64_t number = 0;
        if (!ReadInteger(value, entry.minimum, entry.maximum, number, error)) return false;
        // The cast loses nothing, since the row's maximum is itself a 32-bit number.
        config.*entry.field = static_cast<std::uint32_t>(number);
        return true;
    }
    if (key == "schema_version") {
        std::uint64_t number = 0;
        // The range is wider than the one accepted value so that a file of another schema gets the
        // message below: "2" is told about schemas, while "abc" or "1001" gets the range message.
        if (!ReadInteger(value, 0, 1000, number, error)) return false;
        if (number != 1) {
            error = "esta engine le o esquema 1; o arquivo e do " + value;
            return false;
        }
        config.SchemaVersion = 1;
        return true;
    }
    if (key == "perfil") {
        // Changes Profile alone. Bind and the other fields keep their values; choosing "local"
        // here does not move the server to loopback as DefaultServerConfig would.
        if (!ParseProfile(value, config.Profile)) {
            error = ApplyEnclosed(
                value, "nao e perfil: local, lan, listen, dedicated, persistent ou peer");
            return false;
        }
        return true;
    }
    if (std::filesystem::path* field = ResolvedPathField(config, key)) {
        // Converted into a local first, so a refused value leaves the field untouched.
        std::filesystem::path path;
        if (!PathFromValue(value, path, error)) return false;
        *field = Resolve(path, base);
        return true;
    }
    // Kept as written, neither joined to `base` nor normalized; an empty value clears it.
    if (key == "mapa") return PathFromValue(value, config.Map, error);
    if (std::string* field = FreeTextField(config, key)) {
        *field = value;
        return true;
    }
    if (key == "diretorio.ttl_s") {
        std::uint64_t number = 0;
        if (!ReadInteger(value, 1, 3600, number, error)) return false;
        config.Directory.TtlSeconds = static_cast<std::uint32_t>(number);
        return true;
    }
    if (key == "semente") {
        // Seed is already 64 bits wide, so it takes the result directly and needs no upper limit
        // of its own.
        return ReadInteger(value, 0, UINT64_MAX, config.Seed, error);
    }
    // Parsed straight into the field, so the promise that a refused value changes nothing rests on
    // ParseEndpoint here.
    if (Endpoint* field = EndpointField(config, key)) return ParseEndpoint(value, *field, error);
    if (key == "diretorio.endpoint") {
        // Parsed only to be checked: the configuration keeps the original text, and this endpoint
        // is thrown away. A host name or port 0 is refused even when the parse succeeds.
        Endpoint scratch;
        if (!ParseEndpoint(value, scratch, error)) return false;
        if (!IsIpv4(scratch.Host) || scratch.Port == 0) {
            error = "o diretorio e ipv4:porta";
            return false;
        }
        config.Directory.Address = value;
        return true;
    }
    if (key == "admin_credencial") {
        return ApplySecretReference(
            config.AdminCredential, value,
            "a credencial vai por referencia, env:NOME ou arquivo:caminho, nunca o valor", error);
    }
    if (key == "admissao.segredo") {
        return ApplySecretReference(
            config.AdmissionSecret, value,
            "o segredo vai por referencia, env:NOME ou arquivo:caminho, nunca o valor", error);
    }
    if (key == "diretorio.credencial") {
        return ApplySecretReference(config.Directory.Credential, value,
                                    "a credencial do anunciante vai por referencia, env:NOME ou "
                                    "arquivo:caminho, nunca o valor",
                                    error);
    }
    if (key == "admissao.politica") {
        // Empty text is not in the list, so a policy once set cannot be cleared through this key
        // to fall back on the profile's own.
        if (value != "convidado" && value != "senha" && value != "ticket" &&
            value != "credencial" && value != "nenhuma") {
            error = ApplyEnclosed(value,
                                  "nao e politica de admissao: convidado, senha, ticket, "
                                  "credencial ou nenhuma");
            return false;
        }
        config.Admission = value;
        return true;
    }
    if (key == "fim_de_sessao") {
        if (value != "encerrar" && value != "reutilizar") {
            error = ApplyEnclosed(value, "nao e fim de sessao: encerrar ou reutilizar");
            return false;
        }
        // The test above left only two texts, so anything but "reutilizar" is "encerrar".
        config.ReuseAtSessionEnd = value == "reutilizar";
        return true;
    }
    if (key == "sessao") {
        if (!SessionText(value)) {
            error = "a sessao usa letras minusculas, digitos e - (ate 40)";
            return false;
        }
        config.Session = value;
        return true;
    }
    if (key == "hospedagem") {
        if (value != "nenhuma" && value != "standalone") {
            error = ApplyEnclosed(value,
                                  "nao e hospedagem: nenhuma ou standalone (os provedores "
                                  "gerenciados chegam com a SV12.2)");
            return false;
        }
        config.Hosting = value;
        return true;
    }
    // The message omits the key because callers pair it with the key or variable name. A new key
    // needs a branch or table row above and an entry in ConfigFields; without that entry its
    // environment variable is reported as unknown.
    error = "campo desconhecido";
    return false;
}

// A file that cannot be read, is not JSON or is not an object returns early with one problem and
// the configuration untouched. From the member walk on there is no undoing: good members stay
// applied beside the reported ones.
std::vector<ConfigProblem> ApplyConfigFile(ServerConfig& config,
                                           const std::filesystem::path& file) {
    std::vector<ConfigProblem> problems;
    // A huge file is never held whole in memory, and a FIFO never waited on.
    const core::FileRead read = core::ReadRegularFile(file, core::JsonMaxDocumentBytes);
    if (read.state == core::FileReadState::TooLarge) {
        // The JSON reader's own words for a document over its limit.
        problems.push_back({"arquivo", core::Utf8Of(file) + ": documento JSON grande demais"});
        return problems;
    }
    if (!read.Ok()) {
        problems.push_back({"arquivo", core::Utf8Of(file) + " nao abre"});
        return problems;
    }
    const std::string& text = read.bytes;
    core::Json document;
    std::string error;
    if (!core::ParseJson(text, document, error)) {
        problems.push_back({"arquivo", core::Utf8Of(file) + ": " + error});
        return problems;
    }
    if (document.type != core::Json::TypeObject) {
        problems.push_back({"arquivo", core::Utf8Of(file) + ": o documento tem de ser um objeto"});
        return problems;
    }
    // Reported without returning, so the remaining members are still applied and their problems
    // are listed too.
    if (!document.Has("schema_version")) {
        problems.push_back(
            {"schema_version", "o arquivo diz de que esquema e (\"schema_version\": 1)"});
    }
    std::error_code ec;
    // Made absolute so that paths in the file depend on where the file is: "cfg/a.json" started
    // from /srv gives base /srv/cfg, and "dados" inside it becomes /srv/cfg/dados. If this fails,
    // the path as given is used instead.
    std::filesystem::path absolute = std::filesystem::absolute(file, ec);
    if (ec || absolute.empty()) absolute = file;
    ApplyObject(config, document, std::string(), absolute.parent_path(), problems);
    return problems;
}

std::vector<ConfigProblem> ApplyConfigEnvironment(
    ServerConfig& config, const std::map<std::string, std::string>& environment,
    const std::filesystem::path& base) {
    static const std::string prefix = "QUORIN_SERVER_";
    std::vector<ConfigProblem> problems;
    for (const auto& [name, value] : environment) {
        // Variables without the prefix belong to other programs and are skipped silently. The
        // comparison is case-sensitive.
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string* found = nullptr;
        // Each key is turned into its variable name and compared, because the reverse is
        // ambiguous: a "_" in the variable may stand for "_" or "." in the key.
        for (const std::string& key : ConfigFields()) {
            if (EnvironmentName(key) == name) {
                found = &key;
                break;
            }
        }
        // The prefix marks the variable as meant for this server, so a misspelt name is reported
        // instead of being ignored.
        if (found == nullptr) {
            problems.push_back(
                {name, "variavel desconhecida: nenhum campo da configuracao tem esse nome"});
            continue;
        }
        std::string error;
        if (!ApplyConfigField(config, *found, value, base, error)) {
            // Names the variable, not the key, since that is what the user has to correct; the
            // loop then goes on to the next one.
            problems.push_back({name, error});
        }
    }
    return problems;
}

}  // namespace quorin::server
