#pragma once
// The reason of a failed file operation in the servers' own words (Portuguese
// without accents, like every text of this tool), instead of the system's
// English description.

#include <cstdint>
#include <string>
#include <system_error>

#include "core/foundation/regular_file.h"

namespace quorin::server_tools {

inline std::string SystemErrorText(const std::error_code& ec) {
    const std::error_condition c = ec.default_error_condition();
    if (c == std::errc::no_such_file_or_directory) return "um trecho do caminho nao existe";
    if (c == std::errc::permission_denied || c == std::errc::operation_not_permitted)
        return "sem permissao para mexer nesse lugar";
    if (c == std::errc::read_only_file_system) return "o disco so permite leitura";
    if (c == std::errc::no_space_on_device) return "o disco esta cheio";
    if (c == std::errc::not_a_directory) return "um trecho do caminho e um arquivo, nao uma pasta";
    if (c == std::errc::file_exists) return "ja existe um arquivo com esse nome";
    if (c == std::errc::filename_too_long) return "o caminho e longo demais";
    if (c == std::errc::directory_not_empty) return "a pasta nao esta vazia";
    if (c == std::errc::device_or_resource_busy || c == std::errc::text_file_busy)
        return "o arquivo esta em uso";
    if (c == std::errc::io_error) return "o disco falhou ao ler ou gravar";
    return "erro do sistema " + std::to_string(ec.value());
}

// Why the regular-file read passed a file over, to follow its name: "nao e um
// arquivo comum (...)", "tem mais de 4 MiB", "nao pode ser lido"; empty for a
// file that was read or is missing.
inline std::string FileRefusalText(core::FileReadState state, std::uint64_t limit) {
    switch (state) {
        case core::FileReadState::NotRegular:
            return "nao e um arquivo comum (e uma pasta, um canal ou um dispositivo)";
        case core::FileReadState::TooLarge:
            return "tem mais de " + core::SizeLimitText(limit);
        case core::FileReadState::Unreadable:
            return "nao pode ser lido";
        default:
            return {};
    }
}

}  // namespace quorin::server_tools
