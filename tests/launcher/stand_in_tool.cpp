// A stand-in for the programs the launcher starts (tools, installer, desktop
// opener): appends its working folder and its arguments, one per line, to
// the file named by QUORIN_STAND_IN_RECORD, then a line "--" as an end mark.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    const char* record = std::getenv("QUORIN_STAND_IN_RECORD");
    if (record == nullptr) return 3;
    char folder[4096];
    if (::getcwd(folder, sizeof folder) == nullptr) folder[0] = '\0';
    // Written whole into a side file and then renamed, so a reader never sees
    // half a record.
    std::string temporary = std::string(record) + ".part";
    std::FILE* out = std::fopen(temporary.c_str(), "w");
    if (out == nullptr) return 4;
    std::fprintf(out, "%s\n", folder);
    for (int i = 1; i < argc; ++i) std::fprintf(out, "%s\n", argv[i]);
    std::fprintf(out, "--\n");
    std::fclose(out);
    return std::rename(temporary.c_str(), record) == 0 ? 0 : 5;
}
