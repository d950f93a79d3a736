#pragma once
// The project descriptor "projeto.quorin": a few "key value" lines naming the
// project and the programs that work on it. Keys this code does not know are
// carried through a rewrite untouched, so newer tools can add their own.
// Everything here is pure text work and may run on any thread.

#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorin::core {

struct ProjectDescriptor {
    std::string name;                          // nome
    std::string editor = "quorin_studio.exe";  // editor; empty leaves the choice to the launcher
    std::string runtime;                       // runtime
    std::string loading;                       // carregamento; carried, never interpreted
    std::string server;                        // servidor
    std::string serverProfile;                 // perfil_servidor, relative to the project folder
    // Lines of unknown keys in file order, repeated keys included.
    std::vector<std::pair<std::string, std::string>> extra;
};

struct ProjectProblem {
    enum Kind : std::int32_t {
        EmptyName = 0,
        NameTooLong = 1,
        NameHasControl = 2,
        NotPlainFileName = 3,
        ProfileOutsideProject = 4,
    };
    std::int32_t kind = EmptyName;
    std::string key;      // the descriptor key as spelled in the file
    std::string message;  // one Portuguese sentence for the person
};

// Reads to the end of `in`; accepts any text and never reports an error.
ProjectDescriptor ReadProjectDescriptor(std::istream& in);
// The whole file content, every line ending in a line feed (save it as Text).
std::string WriteProjectDescriptor(const ProjectDescriptor& descriptor);
// Findings in a fixed order; empty means valid. Changes nothing.
std::vector<ProjectProblem> ValidateProjectDescriptor(const ProjectDescriptor& descriptor);

// Whether `name` may stand as a program name: no folder part, not "." or "..".
bool PlainExecutableName(std::string_view name);
// The file name to start for a program name. Windows appends ".exe"; here
// programs carry no ending, so the name is returned as written.
std::string ExecutableForPlatform(std::string_view name);

}  // namespace quorin::core
