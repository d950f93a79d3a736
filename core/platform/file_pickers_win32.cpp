// Windows side of the pickers: the shell's folder dialog through COM, and the
// common dialogs for files, each modal to the owner window. A cancel leaves
// the common-dialog error at zero; any other code is a failure, such as a
// selection that does not fit the name buffer.

// clang-format off
#include <windows.h>
#include <commdlg.h>
#include <shobjidl.h>
// clang-format on

#include "core/platform/file_pickers.h"
#include "core/platform/utf16_win32.h"

namespace quorin::core {
namespace {

namespace fs = std::filesystem;

// Buffer lengths in UTF-16 units: one path, or a folder and many names.
constexpr DWORD kSingleBuffer = 32768;
constexpr DWORD kMultipleBuffer = 65536;

std::wstring Wide(const std::string& text) {
    std::wstring out;
    platform::WideFromUtf8(text, out);
    return out;
}

PickerAnswer Failed() {
    PickerAnswer answer;
    answer.status = PickerAnswer::Status::Failed;
    return answer;
}

PickerAnswer PickFolderWithShell(NativeWindow owner, const PickerRequest& request) {
    const HRESULT init =
        ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    const bool uninit = SUCCEEDED(init);
    PickerAnswer answer;
    IFileOpenDialog* dialog = nullptr;
    if (FAILED(::CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IFileOpenDialog, reinterpret_cast<void**>(&dialog)))) {
        if (uninit) ::CoUninitialize();
        return Failed();
    }
    FILEOPENDIALOGOPTIONS options = 0;
    if (SUCCEEDED(dialog->GetOptions(&options)))
        dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_NOCHANGEDIR);
    const std::wstring title = Wide(request.title);
    if (!title.empty()) dialog->SetTitle(title.c_str());
    if (SUCCEEDED(dialog->Show(static_cast<HWND>(owner)))) {
        IShellItem* item = nullptr;
        if (SUCCEEDED(dialog->GetResult(&item))) {
            PWSTR chosen = nullptr;
            if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &chosen)) && chosen) {
                answer.paths.emplace_back(std::wstring(chosen));
                answer.status = PickerAnswer::Status::Chosen;
                ::CoTaskMemFree(chosen);
            }
            item->Release();
        }
    }
    dialog->Release();
    if (uninit) ::CoUninitialize();
    return answer;
}

// "label\0pattern\0...\0\0", as the common dialogs read their filters.
std::wstring FilterList(const std::vector<PickerFilter>& filters) {
    std::wstring out;
    for (const PickerFilter& f : filters) {
        out += Wide(f.label);
        out.push_back(L'\0');
        out += Wide(f.patterns);
        out.push_back(L'\0');
    }
    out.push_back(L'\0');
    return out;
}

// The ending a save dialog adds to a bare name: that of a single "*.ext" pattern.
std::wstring DefaultExtension(const std::vector<PickerFilter>& filters) {
    if (filters.empty()) return {};
    const std::string& p = filters.front().patterns;
    if (p.size() < 3 || p.compare(0, 2, "*.") != 0 || p.find_first_of(";*", 2) != std::string::npos)
        return {};
    return Wide(p.substr(2));
}

// The Explorer-style result: one full path, or a folder followed by names.
std::vector<fs::path> ChosenPaths(const std::wstring& buffer) {
    std::vector<std::wstring> texts;
    std::size_t start = 0;
    while (start < buffer.size() && buffer[start] != L'\0') {
        std::size_t stop = buffer.find(L'\0', start);
        if (stop == std::wstring::npos) stop = buffer.size();
        texts.push_back(buffer.substr(start, stop - start));
        start = stop + 1;
    }
    std::vector<fs::path> paths;
    if (texts.size() == 1) paths.emplace_back(texts.front());
    for (std::size_t i = 1; i < texts.size(); ++i) paths.push_back(fs::path(texts[0]) / texts[i]);
    return paths;
}

PickerAnswer PickFilesWithDialog(NativeWindow owner, const PickerRequest& request) {
    const bool save = request.kind == PickerRequest::Kind::Save;
    const DWORD length = request.multiple ? kMultipleBuffer : kSingleBuffer;
    std::wstring buffer(length, L'\0');
    const std::wstring suggested = Wide(request.suggestedName);
    // A longer name is cut to leave room for the closing zero.
    buffer.replace(0, std::min<std::size_t>(suggested.size(), length - 1), suggested, 0,
                   length - 1);
    const std::wstring filters = FilterList(request.filters);
    const std::wstring title = Wide(request.title);
    const std::wstring extension = save ? DefaultExtension(request.filters) : std::wstring();
    const std::wstring start = request.startFolder.native();

    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = static_cast<HWND>(owner);
    dialog.lpstrFilter = request.filters.empty() ? nullptr : filters.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = buffer.data();
    dialog.nMaxFile = length;
    dialog.lpstrTitle = title.c_str();
    dialog.lpstrInitialDir = start.empty() ? nullptr : start.c_str();
    dialog.lpstrDefExt = extension.empty() ? nullptr : extension.c_str();
    dialog.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
    if (save) {
        dialog.Flags |= OFN_OVERWRITEPROMPT;
    } else {
        dialog.Flags |= OFN_FILEMUSTEXIST;
        if (request.multiple) dialog.Flags |= OFN_ALLOWMULTISELECT;
    }
    const BOOL chosen = save ? ::GetSaveFileNameW(&dialog) : ::GetOpenFileNameW(&dialog);
    PickerAnswer answer;
    if (!chosen) {
        if (::CommDlgExtendedError() != 0) answer.status = PickerAnswer::Status::Failed;
        return answer;
    }
    // The dialog wrote inside the buffer; the last unit stays a zero, so a
    // result can never run past its end.
    buffer.back() = L'\0';
    if (request.multiple) {
        answer.paths = ChosenPaths(buffer);
    } else {
        const std::size_t end = buffer.find(L'\0');
        if (end > 0) answer.paths.emplace_back(buffer.substr(0, end));
    }
    answer.status =
        answer.paths.empty() ? PickerAnswer::Status::Cancelled : PickerAnswer::Status::Chosen;
    return answer;
}

}  // namespace

PickerAnswer SystemFilePicker(NativeWindow owner, const PickerRequest& request) {
    if (request.kind == PickerRequest::Kind::Folder) return PickFolderWithShell(owner, request);
    return PickFilesWithDialog(owner, request);
}

}  // namespace quorin::core
