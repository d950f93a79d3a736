#pragma once
// The language server behind "quorin_script --lsp": message dispatch, the
// store of open documents and the requests (diagnostics, formatting,
// definition, hover, completion).
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/foundation/json.h"
#include "core/script/script.h"
#include "core/script/source.h"
#include "script_tool/lsp_symbols.h"
#include "script_tool/lsp_transport.h"

namespace quorin::script_lsp {

// Reads the file at a UTF-8 path into the text; false when it cannot be read.
using FileLoader = std::function<bool(const std::string& path, std::string& text)>;

// True when an imported module name stays inside the importing folder: names
// with "/", "\\", ":" or ".." could reach any file on the machine, and the
// system would cut a name at a NUL byte, dropping the ".qsl" after it.
bool SafeModuleName(const std::string& name);

// The folder part of a path, up to and including its last "/"; "" when none.
std::string FolderOf(const std::string& path);

class Server {
public:
    Server(const core::script::Api* api, FileLoader loader);

    // One incoming message to the outgoing texts (unframed), in sending order.
    std::vector<std::string> Handle(const std::string& message);
    bool Exited() const { return exit_; }

    const std::string* Document(const std::string& uri) const;
    core::script::SourceFile FileOf(const std::string& uri) const;

    static std::string Reply(const core::Json& id, core::Json result);
    static std::string Failure(const core::Json& id, std::int32_t code, const std::string& message);
    static std::string Notify(const std::string& method, core::Json params);

    std::string Diagnose(const std::string& uri) const;
    core::Json Formatting(const std::string& uri) const;
    // Where the name under the cursor is declared, in the document or in a
    // module it imports directly; null when nowhere.
    core::Json Definition(const std::string& uri, Position position) const;
    // One line about the name under the cursor, from the world table first,
    // then the document's declarations; null when nothing is known.
    core::Json Hover(const std::string& uri, Position position) const;
    // After "name." the members of that name; elsewhere keywords, the
    // document's declarations, natives and the world's top level.
    core::Json Completion(const std::string& uri, Position position) const;

private:
    // The text of the module file at `path`: the editor's open text first,
    // then the loader's read of the disk.
    bool ModuleText(const std::string& path, std::string& text) const;

    const core::script::Api* api_;
    FileLoader loader_;
    std::map<std::string, std::string> documents_;
    bool exit_ = false;
};

}  // namespace quorin::script_lsp
