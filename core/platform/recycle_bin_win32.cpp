// Windows side of the recycle bin: the shell's own delete operation with undo
// allowed, which moves the item into the Recycle Bin of its drive, without
// any dialog; the only report is the message.

// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <system_error>

#include "core/platform/recycle_bin.h"

namespace quorin::core {
namespace {

namespace fs = std::filesystem;

std::string Utf8(const fs::path& p) {
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

}  // namespace

bool MoveToRecycleBin(const fs::path& path, std::string& message) {
    message.clear();
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    if (ec || !fs::exists(status)) {
        message = std::string("\"").append(Utf8(path.filename())).append("\" não existe mais.");
        return false;
    }
    fs::path item = fs::absolute(path, ec);
    if (ec) {
        message = "Caminho inválido: " + Utf8(path);
        return false;
    }
    // "pasta\" names the folder itself; the shell wants it without the slash.
    item = item.lexically_normal();
    if (!item.has_filename() && item.has_relative_path()) item = item.parent_path();

    const std::string refused = "O Windows não deixou mover \"" + Utf8(item.filename()) +
                                "\" para a Lixeira; ele pode estar aberto em outro programa.";
    // A drive's root is never sent anywhere, and the shell would read "*" and
    // "?" as patterns matching other files.
    const std::wstring& native = item.native();
    if (!item.has_relative_path() || native.find_first_of(L"*?") != std::wstring::npos) {
        message = refused;
        return false;
    }
    std::wstring from = native;
    from.push_back(L'\0');  // the list ends with a second zero
    SHFILEOPSTRUCTW operation{};
    operation.hwnd = nullptr;
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.c_str();
    operation.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI;
    const int rc = ::SHFileOperationW(&operation);
    if (rc != 0 || operation.fAnyOperationsAborted) {
        message = refused;
        return false;
    }
    const fs::file_status after = fs::symlink_status(item, ec);
    if (!ec && fs::exists(after)) {
        message = refused;
        return false;
    }
    return true;
}

}  // namespace quorin::core
