// Reading, writing and checking the project descriptor.

#include "core/platform/project_descriptor.h"

#include <filesystem>

namespace quorin::core {
namespace {

constexpr std::size_t kNameLimit = 256;

bool IsSpace(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Skips whitespace across lines; false when the input has ended.
bool SkipToKey(std::istream& in) {
    for (;;) {
        const int c = in.peek();
        if (c == std::char_traits<char>::eof()) return false;
        if (!IsSpace(c)) return true;
        in.get();
    }
}

std::string ReadKey(std::istream& in) {
    std::string key;
    for (;;) {
        const int c = in.peek();
        if (c == std::char_traits<char>::eof() || IsSpace(c)) return key;
        key.push_back(static_cast<char>(in.get()));
    }
}

// The rest of the line after the key's whitespace, without the line feed and
// without trailing carriage returns and blanks (a trailing tab stays).
std::string ReadValue(std::istream& in) {
    for (;;) {
        const int c = in.peek();
        if (c == std::char_traits<char>::eof() || c == '\n' || !IsSpace(c)) break;
        in.get();
    }
    std::string value;
    for (;;) {
        const int c = in.get();
        if (c == std::char_traits<char>::eof() || c == '\n') break;
        value.push_back(static_cast<char>(c));
    }
    while (!value.empty() && (value.back() == '\r' || value.back() == ' ')) value.pop_back();
    return value;
}

void AppendLine(std::string& out, std::string_view key, std::string_view value) {
    out.append(key);
    out.push_back(' ');
    out.append(value);
    out.push_back('\n');
}

void CheckProgram(std::vector<ProjectProblem>& out, const std::string& value, const char* key,
                  const char* lead) {
    if (PlainExecutableName(value)) return;
    out.push_back({ProjectProblem::NotPlainFileName, key, std::string(lead) + value});
}

// True when the profile path stays inside the project: no root, no "..".
// Text that is not a path of this system (a drive or a share as Windows
// writes them) is refused as well, so a descriptor checks the same on both.
bool ProfileInsideProject(const std::string& profile) {
    if (profile.size() >= 2 && profile[1] == ':' &&
        ((profile[0] >= 'A' && profile[0] <= 'Z') || (profile[0] >= 'a' && profile[0] <= 'z')))
        return false;
    if (profile.rfind("\\\\", 0) == 0 || profile.rfind("//", 0) == 0) return false;
    const std::filesystem::path path(profile);
    if (path.has_root_name()) return false;
    // A leading separator is a whole absolute path on Linux and the root of the
    // project's drive on Windows: joined to the project folder, either leaves it.
    if (path.has_root_directory()) return false;
    // Both separators split elements, as they do where the descriptor was written.
    std::size_t start = 0;
    while (start <= profile.size()) {
        std::size_t stop = profile.find_first_of("/\\", start);
        if (stop == std::string::npos) stop = profile.size();
        if (profile.compare(start, stop - start, "..") == 0 && stop - start == 2) return false;
        start = stop + 1;
    }
    return true;
}

}  // namespace

ProjectDescriptor ReadProjectDescriptor(std::istream& in) {
    ProjectDescriptor d;
    while (in.good() && SkipToKey(in)) {
        const std::string key = ReadKey(in);
        std::string value = ReadValue(in);
        if (key == "nome") {
            if (!value.empty()) d.name = std::move(value);
        } else if (key == "editor") {
            d.editor = std::move(value);
        } else if (key == "runtime") {
            d.runtime = std::move(value);
        } else if (key == "carregamento") {
            d.loading = std::move(value);
        } else if (key == "servidor") {
            d.server = std::move(value);
        } else if (key == "perfil_servidor") {
            d.serverProfile = std::move(value);
        } else {
            d.extra.emplace_back(key, std::move(value));
        }
    }
    return d;
}

std::string WriteProjectDescriptor(const ProjectDescriptor& d) {
    std::string out;
    AppendLine(out, "nome", d.name);
    AppendLine(out, "editor", d.editor);
    if (!d.runtime.empty()) AppendLine(out, "runtime", d.runtime);
    if (!d.loading.empty()) AppendLine(out, "carregamento", d.loading);
    if (!d.server.empty()) AppendLine(out, "servidor", d.server);
    if (!d.serverProfile.empty()) AppendLine(out, "perfil_servidor", d.serverProfile);
    for (const auto& [key, value] : d.extra) AppendLine(out, key, value);
    return out;
}

std::vector<ProjectProblem> ValidateProjectDescriptor(const ProjectDescriptor& d) {
    std::vector<ProjectProblem> out;
    if (d.name.empty()) {
        out.push_back({ProjectProblem::EmptyName, "nome", "O projeto não tem nome."});
    } else {
        if (d.name.size() > kNameLimit)
            out.push_back(
                {ProjectProblem::NameTooLong, "nome", "O nome do projeto passa de 256 bytes."});
        for (char ch : d.name) {
            const unsigned char c = static_cast<unsigned char>(ch);
            if (c < 0x20 || c == 0x7F) {
                out.push_back({ProjectProblem::NameHasControl, "nome",
                               "O nome do projeto tem caracteres de controle."});
                break;
            }
        }
    }
    CheckProgram(out, d.editor, "editor", "O editor tem que ser um nome de arquivo, sem pasta: ");
    CheckProgram(out, d.runtime, "runtime",
                 "O runtime tem que ser um nome de arquivo, sem pasta: ");
    CheckProgram(out, d.server, "servidor",
                 "O servidor tem que ser um nome de arquivo, sem pasta: ");
    if (!d.serverProfile.empty() && !ProfileInsideProject(d.serverProfile))
        out.push_back(
            {ProjectProblem::ProfileOutsideProject, "perfil_servidor",
             "O perfil do servidor tem que ser um caminho dentro do projeto: " + d.serverProfile});
    return out;
}

bool PlainExecutableName(std::string_view name) {
    if (name.empty()) return true;
    if (name.find_first_of("/\\:") != std::string_view::npos) return false;
    return name != "." && name != "..";
}

std::string ExecutableForPlatform(std::string_view name) {
#if defined(_WIN32)
    if (name.empty()) return std::string();
    if (name.size() > 4) {
        const std::string_view tail = name.substr(name.size() - 4);
        if (tail == ".exe" || tail == ".EXE") return std::string(name);
    }
    return std::string(name) + ".exe";
#else
    return std::string(name);
#endif
}

}  // namespace quorin::core
