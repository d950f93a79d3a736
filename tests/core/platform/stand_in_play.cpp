// A stand-in for the game runtime in tests: writes its working folder and
// its arguments, one per line, to the file named after "--registro", then
// exits with the code after "--sair" (0 by default). With "--esperar" it
// first waits, up to a minute, until it is asked to close; with
// "--teimoso" it ignores that request.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace {

volatile sig_atomic_t closeAsked = 0;

void OnClose(int) { closeAsked = 1; }

}  // namespace

int main(int argc, char** argv) {
    std::string record;
    int code = 0;
    bool wait = false;
    bool stubborn = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--registro" && i + 1 < argc) record = argv[i + 1];
        if (a == "--sair" && i + 1 < argc) {
            const std::string_view v = argv[i + 1];
            std::from_chars(v.data(), v.data() + v.size(), code);
        }
        if (a == "--esperar") wait = true;
        if (a == "--teimoso") stubborn = true;
    }
    if (stubborn) signal(SIGTERM, SIG_IGN);
    if (wait && !stubborn) signal(SIGTERM, OnClose);

    if (!record.empty()) {
        std::string text = std::filesystem::current_path().string() + "\n";
        for (int i = 0; i < argc; ++i) text += std::string(argv[i]) + "\n";
        struct stat out {
        }, null{};
        const bool quiet = fstat(1, &out) == 0 && stat("/dev/null", &null) == 0 &&
                           S_ISCHR(out.st_mode) && out.st_rdev == null.st_rdev;
        text += quiet ? "saida:nula\n" : "saida:herdada\n";
        // Written aside and renamed, so a watcher never reads half a record.
        const std::string partial = record + ".parcial";
        if (FILE* f = std::fopen(partial.c_str(), "wb")) {
            std::fwrite(text.data(), 1, text.size(), f);
            std::fclose(f);
            std::rename(partial.c_str(), record.c_str());
        }
    }
    if (wait) {
        for (int i = 0; i < 6000 && !closeAsked; ++i) usleep(10000);
        if (closeAsked) return 0;
    }
    return code;
}
