// A stand-in for the game runtime in the Windows tests: writes its working
// folder and its arguments (UTF-8, one per line) to the file named after
// "--registro", then exits with the code after "--sair" (0 by default). With
// "--esperar" it first keeps a hidden top-level window for up to a minute
// and ends with 0 when that window is asked to close; with "--teimoso" it
// ignores the request.

// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <cstdio>
#include <string>
#include <vector>

namespace {

bool stubborn = false;

std::string Utf8(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                        nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n,
                          nullptr, nullptr);
    return out;
}

LRESULT CALLBACK OnMessage(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_CLOSE) {
        if (!stubborn) ::PostQuitMessage(0);
        return 0;
    }
    return ::DefWindowProcW(window, message, w, l);
}

}  // namespace

int main() {
    int count = 0;
    LPWSTR* argv = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::wstring> words(argv, argv + count);
    ::LocalFree(argv);
    std::wstring record;
    int code = 0;
    bool wait = false;
    for (std::size_t i = 1; i < words.size(); ++i) {
        if (words[i] == L"--registro" && i + 1 < words.size()) record = words[i + 1];
        if (words[i] == L"--sair" && i + 1 < words.size()) code = std::stoi(words[i + 1]);
        if (words[i] == L"--esperar") wait = true;
        if (words[i] == L"--teimoso") stubborn = true;
    }
    HWND window = nullptr;
    if (wait) {
        WNDCLASSW type{};
        type.lpfnWndProc = &OnMessage;
        type.hInstance = ::GetModuleHandleW(nullptr);
        type.lpszClassName = L"QuorinStandInPlay";
        ::RegisterClassW(&type);
        window = ::CreateWindowExW(0, type.lpszClassName, L"stand-in", WS_OVERLAPPEDWINDOW, 0, 0,
                                   64, 64, nullptr, nullptr, type.hInstance, nullptr);
    }
    if (!record.empty()) {
        wchar_t folder[32768];
        const DWORD n = ::GetCurrentDirectoryW(32768, folder);
        std::string text = Utf8(std::wstring(folder, n)) + "\n";
        for (const std::wstring& w : words) text += Utf8(w) + "\n";
        text += window ? "janela:sim\n" : "janela:nao\n";
        // Written aside and renamed, so a watcher never reads half a record.
        const std::wstring partial = record + L".parcial";
        if (FILE* f = ::_wfopen(partial.c_str(), L"wb")) {
            std::fwrite(text.data(), 1, text.size(), f);
            std::fclose(f);
            ::MoveFileExW(partial.c_str(), record.c_str(), MOVEFILE_REPLACE_EXISTING);
        }
    }
    if (window) {
        ::SetTimer(window, 1, 60000, nullptr);
        MSG message;
        while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
            if (message.message == WM_TIMER) return code;
            ::DispatchMessageW(&message);
        }
        return 0;
    }
    return code;
}
