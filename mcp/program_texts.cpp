/*
 * Builds the three texts that the program's command-line switches print before it opens its log or
 * starts serving. The version line and the catalogue are put together on each call from the
 * constants in the header and the shared protocol and tool tables, so a change there shows up here
 * by itself.
 */
#include "mcp/program_texts.h"

#include "authoring/protocol_versions.h"
#include "authoring/tool_catalogue.h"
#include "core/foundation/json.h"

namespace quorin::mcp {
namespace {

const char* KindWord(authoring::ToolKind kind) {
    switch (kind) {
        case authoring::ToolKind::Read:
            return "leitura";
        case authoring::ToolKind::Mutation:
            return "alteracao (transacao)";
        case authoring::ToolKind::Job:
            return "job";
    }
    // A kind that the switch does not name is shown as a read.
    return "leitura";
}

}  // namespace

std::string VersionText() {
    std::string text =
        std::string(ServerName) + " " + ServerVersion + " (MCP " + CurrentProtocol + "; legado";
    for (const std::string& v : authoring::LegacyProtocols()) text += " " + v;
    text += std::string("; ponte ") + BridgeTag + ")\n";
    return text;
}

std::string CatalogueText() {
    std::string text;
    for (const authoring::ToolSpec& t : authoring::Tools()) {
        // The escaped bytes are a UTF-8 em dash, spelled out so the output does not depend on the
        // source file's encoding.
        text += "### `" + t.name + "` \xE2\x80\x94 " + t.title + "\n\n" + t.description +
                "\n\nTipo: " + KindWord(t.kind) + ". Operacao na ponte: `" + t.operation +
                "`.\n\n```json\n" + core::WriteJson(t.input_schema) + "\n```\n\n";
    }
    return text;
}

std::string HelpText() {
    return "quorin_mcp: servidor MCP stdio da QUORIN. Configure-o no cliente (Codex, Claude Code) "
           "como comando stdio;\nele fala com o editor de mundo aberto. Veja "
           "docs/world_editor/MCP.md.\n";
}

}  // namespace quorin::mcp
