/*
 * Turns a ReplayReport into lines of key=value text and reads such text back. Writing formats the
 * whole report in memory and passes it to the durable writer; reading loads the whole file and
 * gives it to ParseReplayReport. Both directions share ReplayVerdictKey for the verdict, while the
 * other keys are spelled out once in the formatter and once in the parser and must stay equal.
 * Values are cleaned of tabs and line breaks on the way out, because the parser relies on those
 * characters to find lines and parts.
 */
#include "core/runtime/replay_report.h"

#include <fstream>
#include <iterator>

#include "core/foundation/durable_write.h"

namespace quorin::core {

namespace {

constexpr const char* kNotWritten = "o relatorio da verificacao nao foi escrito";
constexpr const char* kNoState = "o relatorio da verificacao nao tem estado";

// Swaps one character for one space, so the length stays the same. A tab left inside a recorded
// value would shift the parts after it in a campo line.
std::string Clean(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    }
    return out;
}

// Leading decimal digits, wrapping modulo 2^64 like the writer's readers expect.
std::uint64_t LeadingNumber(std::string_view text) {
    // Stops at the first character that is not a digit and reports no error: "12x" gives 12, while
    // "" and "-5" give 0.
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        value = value * 10u + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

// The key brings its own equals sign: "ticks=" with 120 gives the line ticks=120.
void AppendNumberLine(std::string& out, const char* key, std::uint64_t value) {
    out += key;
    out += std::to_string(value);
    out += '\n';
}

void AppendTextLine(std::string& out, const char* key, std::string_view value) {
    out += key;
    out += Clean(value);
    out += '\n';
}

// Every tab separates two parts, so a line ending in a tab has an empty last
// part: a difference whose replayed text is empty keeps its five parts.
std::vector<std::string_view> SplitTabs(std::string_view value) {
    // The parts are views into the caller's text and must not outlive it. Empty input gives one
    // empty part, so the result is never empty.
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t tab = value.find('\t', start);
        if (tab == std::string_view::npos) {
            parts.push_back(value.substr(start));
            return parts;
        }
        parts.push_back(value.substr(start, tab - start));
        start = tab + 1;
    }
}

}  // namespace

// These strings are the file format as well as labels: the parser finds a verdict by comparing
// against them. NotRun has no case of its own and gets its key from the default branch.
const char* ReplayVerdictKey(ReplayVerdict verdict) {
    switch (verdict) {
        case ReplayVerdict::Ok:
            return "ok";
        case ReplayVerdict::Diverged:
            return "divergiu";
        case ReplayVerdict::Invalid:
            return "invalido";
        case ReplayVerdict::Version:
            return "versao";
        case ReplayVerdict::Resources:
            return "recursos";
        case ReplayVerdict::OtherGame:
            return "outro_jogo";
        default:
            return "nao_executado";
    }
}

// Invalid, Version and NotRun all end in 4, so the exit code alone cannot tell them apart; the
// estado line can.
int ReplayReport::ExitCode() const {
    switch (verdict) {
        case ReplayVerdict::Ok:
            return 0;
        case ReplayVerdict::Diverged:
            return 5;
        case ReplayVerdict::Invalid:
            return 4;
        case ReplayVerdict::Version:
            return 4;
        case ReplayVerdict::Resources:
            return 7;
        case ReplayVerdict::OtherGame:
            return 8;
        default:
            return 4;
    }
}

std::string FormatReplayReport(const ReplayReport& report) {
    std::string text;
    text += "estado=";
    text += ReplayVerdictKey(report.verdict);
    text += '\n';
    AppendTextLine(text, "mensagem=", report.message);
    AppendTextLine(text, "engine=", report.engine);
    AppendNumberLine(text, "ticks=", report.ticks);
    AppendNumberLine(text, "checkpoints=", report.checkpoints);
    AppendNumberLine(text, "tick=", report.tick);
    AppendNumberLine(text, "tick_anterior=", report.previousTick);
    AppendTextLine(text, "secao=", report.section);
    // One line per difference, with five parts in the order the parser indexes them: section,
    // entity, key, recorded, obtained.
    for (const FieldDifference& d : report.differences) {
        text += "campo=";
        text += Clean(d.section);
        text += '\t';
        // A dash stands for no entity, which keeps that case apart from entity 0, written as "0".
        text += d.hasEntity ? std::to_string(d.entity) : std::string("-");
        text += '\t';
        text += Clean(d.key);
        text += '\t';
        text += Clean(d.recorded);
        text += '\t';
        text += Clean(d.obtained);
        text += '\n';
    }
    for (const std::string& resource : report.resources) {
        AppendTextLine(text, "recurso=", resource);
    }
    return text;
}

bool WriteReplayReport(const std::filesystem::path& path, const ReplayReport& report) {
    return WriteFileDurably(path, FormatReplayReport(report), FileEncoding::Text).code == 0;
}

bool ParseReplayReport(std::string_view text, ReplayReport& out, std::string& problem) {
    // Values gather in a local report, so a failed parse can return without having changed the
    // caller's.
    ReplayReport read;
    bool stateSeen = false;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // A last line without a line feed still counts: start then becomes size + 1 and the loop
        // ends.
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        // Drops the carriage return of a CR LF ending, which would otherwise stay in the value and
        // keep a verdict key from matching.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Only the first equals sign splits the line, so "mensagem=a=b" gives the value "a=b".
        // Lines without one are skipped.
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view key = line.substr(0, equals);
        const std::string_view value = line.substr(equals + 1);
        if (key == "estado") {
            // An unknown verdict text leaves stateSeen as it was. If several estado lines are
            // known, the last one wins.
            for (ReplayVerdict verdict : Verdicts) {
                if (value == ReplayVerdictKey(verdict)) {
                    read.verdict = verdict;
                    stateSeen = true;
                    break;
                }
            }
        } else if (key == "mensagem") {
            read.message = value;
        } else if (key == "engine") {
            read.engine = value;
        } else if (key == "secao") {
            read.section = value;
        } else if (key == "ticks") {
            read.ticks = LeadingNumber(value);
        } else if (key == "checkpoints") {
            read.checkpoints = LeadingNumber(value);
        } else if (key == "tick") {
            read.tick = LeadingNumber(value);
        } else if (key == "tick_anterior") {
            read.previousTick = LeadingNumber(value);
        } else if (key == "campo") {
            const std::vector<std::string_view> parts = SplitTabs(value);
            // A short line is dropped without failing the report; parts past the fifth are
            // ignored.
            if (parts.size() < 5) continue;
            FieldDifference d;
            d.section = parts[0];
            if (parts[1] != "-") {
                d.hasEntity = true;
                d.entity = LeadingNumber(parts[1]);
            }
            d.key = parts[2];
            d.recorded = parts[3];
            d.obtained = parts[4];
            read.differences.push_back(std::move(d));
        } else if (key == "recurso") {
            read.resources.emplace_back(value);
        }
    }
    // A fresh report already holds Ok, so without this check an empty text would read as a
    // successful verification.
    if (!stateSeen) {
        problem = kNoState;
        return false;
    }
    out = std::move(read);
    return true;
}

bool ReadReplayReport(const std::filesystem::path& path, ReplayReport& out, std::string& problem) {
    // Binary mode hands the line ends over unchanged; the parser deals with the carriage returns.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        problem = kNotWritten;
        return false;
    }
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) {
        problem = kNotWritten;
        return false;
    }
    return ParseReplayReport(text, out, problem);
}

}  // namespace quorin::core
