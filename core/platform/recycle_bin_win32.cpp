// Windows side of the recycle bin: the shell's own delete operation with undo
// allowed, which moves the item into the Recycle Bin of its drive, without
// any dialog; the only report is the message.

// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include "core/platform/recycle_bin_system.h"

namespace quorin::core::platform::trash {

const char* const kSystemName = "Windows";

bool MoveItem(const std::filesystem::path& item) {
    // The shell would read "*" and "?" as patterns matching other files.
    const std::wstring& native = item.native();
    if (native.find_first_of(L"*?") != std::wstring::npos) return false;
    std::wstring from = native;
    from.push_back(L'\0');  // the list ends with a second zero
    SHFILEOPSTRUCTW operation{};
    operation.hwnd = nullptr;
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.c_str();
    operation.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI;
    return ::SHFileOperationW(&operation) == 0 && !operation.fAnyOperationsAborted;
}

}  // namespace quorin::core::platform::trash
