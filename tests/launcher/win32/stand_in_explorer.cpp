// A stand-in for Explorer: writes its arguments as the system splits them, one
// per line in UTF-8, to the file named by QUORIN_STAND_IN_RECORD, then "--".

// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <cstdio>
#include <string>

namespace {

std::string Utf8(const wchar_t* text) {
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(size > 0 ? static_cast<std::size_t>(size) : 1u, '\0');
    if (size > 0) ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    out.resize(out.size() - 1);
    return out;
}

}  // namespace

int main() {
    wchar_t record[1024];
    if (::GetEnvironmentVariableW(L"QUORIN_STAND_IN_RECORD", record, 1024) == 0) return 3;
    int count = 0;
    wchar_t** words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (words == nullptr) return 4;
    std::string text;
    for (int i = 1; i < count; ++i) text += Utf8(words[i]) + "\n";
    text += "--\n";
    ::LocalFree(words);
    // Written whole into a side file and then moved, so a reader never sees half a record.
    const std::wstring partial = std::wstring(record) + L".part";
    std::FILE* out = ::_wfopen(partial.c_str(), L"wb");
    if (out == nullptr) return 5;
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
    return ::MoveFileExW(partial.c_str(), record, MOVEFILE_REPLACE_EXISTING) ? 0 : 6;
}
