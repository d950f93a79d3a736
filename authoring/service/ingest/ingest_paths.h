#pragma once
// The folders an AI client may read files from (the project, the system's
// temporary folder, and the folders the project descriptor lists under
// "mcp_permitidos"), and the gate that refuses every other path in the
// client's words. Built fresh for every operation; nothing is cached, so an
// edit of the descriptor counts at the next operation. Any thread.

#include <filesystem>
#include <string>
#include <vector>

namespace quorin::authoring {

struct IngestPaths {
    std::filesystem::path project;  // the project root, normalised
    std::filesystem::path library;  // <root>/assets/biblioteca
    std::filesystem::path staging;  // <root>/.quorin/importacoes
    // Besides the project: the temporary folder first, then every
    // "mcp_permitidos" entry in the order written, each normalised.
    std::vector<std::filesystem::path> allowed;
};

// Never fails: a missing or unreadable descriptor adds no folders, and a
// temporary folder the system refuses to give is left out.
IngestPaths IngestPathsFor(const std::filesystem::path& root);

// Empty when `path` exists and lies in the project or an allowed folder
// (the folder itself or below it, links resolved); else the Portuguese
// sentence that says it does not exist or lies outside, naming the folders.
std::string CheckReadable(const IngestPaths& paths, const std::filesystem::path& path);

// The path a client's text names: false when the text is not UTF-8 or holds a
// NUL byte, which the system would cut the name at.
bool PathFromClientText(const std::string& text, std::filesystem::path& out);

}  // namespace quorin::authoring
