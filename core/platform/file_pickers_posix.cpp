// Linux side of the pickers: zenity, else kdialog, each started with an
// argument vector and read from its standard output. Exit status 0 is a
// choice and 1 a cancel; anything else is a failure. When neither program
// can be started the picker is unavailable.

#include "core/platform/file_pickers.h"
#include "core/platform/program_launch.h"

namespace quorin::core {
namespace {

namespace fs = std::filesystem;

// Room for thousands of chosen paths; more counts as a failed dialog, as an
// overflowing selection buffer does on Windows.
constexpr std::size_t kOutputLimit = 1 << 20;

std::string Spaced(const std::string& patterns) {
    std::string out = patterns;
    for (char& c : out)
        if (c == ';') c = ' ';
    return out;
}

std::vector<std::string> ZenityArguments(const PickerRequest& r) {
    std::vector<std::string> a = {"--file-selection", "--title=" + r.title};
    if (r.kind == PickerRequest::Kind::Folder) a.push_back("--directory");
    if (r.kind == PickerRequest::Kind::Save) {
        a.push_back("--save");
        a.push_back("--confirm-overwrite");
    }
    if (r.multiple) {
        a.push_back("--multiple");
        a.push_back("--separator=\n");
    }
    fs::path start = r.startFolder;
    if (!r.suggestedName.empty())
        start = start.empty() ? fs::path(r.suggestedName) : start / r.suggestedName;
    else if (!start.empty())
        start /= "";
    if (!start.empty()) a.push_back("--filename=" + start.string());
    for (const PickerFilter& f : r.filters)
        a.push_back("--file-filter=" + f.label + " | " + Spaced(f.patterns));
    return a;
}

std::vector<std::string> KdialogArguments(const PickerRequest& r) {
    std::vector<std::string> a = {"--title", r.title};
    fs::path start = r.startFolder.empty() ? fs::path(".") : r.startFolder;
    std::string filter;
    for (const PickerFilter& f : r.filters) {
        if (!filter.empty()) filter.push_back('\n');
        filter += Spaced(f.patterns) + "|" + f.label;
    }
    switch (r.kind) {
        case PickerRequest::Kind::Folder:
            a.push_back("--getexistingdirectory");
            a.push_back(start.string());
            return a;
        case PickerRequest::Kind::Open:
            a.push_back("--getopenfilename");
            break;
        case PickerRequest::Kind::Save:
            a.push_back("--getsavefilename");
            if (!r.suggestedName.empty()) start /= r.suggestedName;
            break;
    }
    a.push_back(start.string());
    if (!filter.empty()) a.push_back(filter);
    if (r.multiple) {
        a.push_back("--multiple");
        a.push_back("--separate-output");
    }
    return a;
}

PickerAnswer Interpret(const ProgramRun& run) {
    PickerAnswer answer;
    if (run.exitCode == 1) return answer;
    if (run.exitCode != 0 || run.outputCut) {
        answer.status = PickerAnswer::Status::Failed;
        return answer;
    }
    std::size_t start = 0;
    while (start < run.output.size()) {
        std::size_t stop = run.output.find('\n', start);
        if (stop == std::string::npos) stop = run.output.size();
        if (stop > start) answer.paths.emplace_back(run.output.substr(start, stop - start));
        start = stop + 1;
    }
    answer.status =
        answer.paths.empty() ? PickerAnswer::Status::Cancelled : PickerAnswer::Status::Chosen;
    return answer;
}

}  // namespace

PickerAnswer SystemFilePicker(NativeWindow, const PickerRequest& request) {
    // The owner window is not passed on: both programs place their dialog
    // themselves, and the call blocks our loop until it closes either way.
    ProgramRun run = RunProgram("zenity", ZenityArguments(request), kOutputLimit);
    if (!run.started) run = RunProgram("kdialog", KdialogArguments(request), kOutputLimit);
    if (!run.started) {
        PickerAnswer none;
        none.status = PickerAnswer::Status::Unavailable;
        return none;
    }
    return Interpret(run);
}

}  // namespace quorin::core
