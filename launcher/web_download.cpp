// What both systems' transfers share: the user agent, the default limits and
// the sentences. The transfer itself is web_download_posix.cpp (libcurl) or
// web_download_win32.cpp (WinHTTP).

#include "launcher/web_download.h"

#include "launcher/engine_version.h"
#include "launcher/local_content.h"
#include "launcher/web_download_text.h"

namespace quorin::core {

namespace download_text {

std::string ServerAnswered(long status) {
    return "O servidor de atualização respondeu " + std::to_string(status) + ".";
}

std::string Unreachable() {
    return "Não foi possível falar com " + editor::launcher::EngineSiteHost() +
           ". Verifique a conexão.";
}

}  // namespace download_text

std::string DownloadUserAgent() { return "QUORIN-Launcher/" + kLauncherVersion.Text(); }

bool DownloadBytes(const std::string& address, std::string& output, std::uint64_t cap,
                   const DownloadProgress& progress, std::string& error) {
    return DownloadBytes(address, output, cap, progress, error, DownloadLimits{});
}

}  // namespace quorin::core
