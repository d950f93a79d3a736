#include "servers/executable_info.h"

#include <cstdint>
#include <fstream>
#include <iterator>

#include "core/foundation/regular_file.h"

namespace quorin::server_tools {
namespace {

struct Section {
    std::uint32_t type = 0;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint32_t link = 0;
    std::uint32_t info = 0;
};

constexpr std::uint32_t DynamicSection = 6;
constexpr std::uint32_t NeededVersionsSection = 1879048190;
constexpr int StepLimit = 1024;

// Little-endian field of `width` bytes at `at`; false when it does not lie
// wholly inside the content (offsets may be anything a file says).
bool Field(std::string_view content, std::uint64_t at, int width, std::uint64_t& value) {
    if (at > content.size() || static_cast<std::uint64_t>(width) > content.size() - at)
        return false;
    value = 0;
    for (int i = width - 1; i >= 0; --i)
        value =
            (value << 8) | static_cast<unsigned char>(content[at + static_cast<std::uint64_t>(i)]);
    return true;
}

std::string Name(std::string_view content, const std::vector<Section>& sections,
                 std::uint64_t index, std::uint64_t offset) {
    if (index >= sections.size()) return {};
    const Section& s = sections[index];
    if (offset >= s.size) return {};
    if (s.offset > content.size() || offset >= content.size() - s.offset) return {};
    const std::uint64_t start = s.offset + offset;
    const std::size_t end = content.find('\0', start);
    if (end == std::string_view::npos) return {};
    return std::string(content.substr(start, end - start));
}

void Record(SystemNeeds& needs, const std::string& name) {
    const std::size_t cut = name.rfind('_');
    if (cut == std::string::npos || cut + 1 >= name.size()) return;
    const std::string family = name.substr(0, cut);
    const std::string version = name.substr(cut + 1);
    auto found = needs.versions.find(family);
    if (found == needs.versions.end() || found->second.empty() ||
        CompareVersions(version, found->second) == 1) {
        needs.versions[family] = version;
    }
}

SystemNeeds Failed(const std::string& message) {
    SystemNeeds out;
    out.error = message;
    return out;
}

}  // namespace

std::string ExecutablePlatform(const std::filesystem::path& file) {
    // Asked on the tool's frame: a FIFO in a program's place is never waited on.
    const core::FileRead read = core::ReadRegularFileHead(file, 4);
    if (!read.Ok() || read.bytes.size() < 4) return {};
    const char* head = read.bytes.data();
    if (head[0] == 'M' && head[1] == 'Z') return "windows";
    if (head[0] == '\x7f' && head[1] == 'E' && head[2] == 'L' && head[3] == 'F') return "linux";
    return {};
}

SystemNeeds ReadSystemNeeds(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string content;
    if (in) content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return ReadSystemNeedsBytes(content);
}

SystemNeeds ReadSystemNeedsBytes(std::string_view content) {
    if (content.size() < 64 || content.substr(0, 4) != std::string_view("\x7f"
                                                                        "ELF",
                                                                        4))
        return Failed("nao e um ELF");
    if (content[4] != 2 || content[5] != 1) return Failed("so o ELF de 64 bits, little-endian");
    std::uint64_t shoff = 0, shentsize = 0, shnum = 0;
    Field(content, 40, 8, shoff);
    Field(content, 58, 2, shentsize);
    Field(content, 60, 2, shnum);
    if (shentsize < 64) return Failed("tabela de secoes invalida");
    SystemNeeds needs;
    if (shnum == 0) return needs;

    std::vector<Section> sections;
    sections.reserve(shnum);
    for (std::uint64_t i = 0; i < shnum; ++i) {
        const std::string outside = "secao " + std::to_string(i) + " fora do arquivo";
        // e_shoff comes from the file: the sum must not wrap around.
        const std::uint64_t step = i * shentsize;
        if (shoff > UINT64_MAX - step) return Failed(outside);
        const std::uint64_t at = shoff + step;
        Section s;
        std::uint64_t v = 0;
        if (at > UINT64_MAX - 44 || !Field(content, at + 4, 4, v)) return Failed(outside);
        s.type = static_cast<std::uint32_t>(v);
        if (!Field(content, at + 24, 8, s.offset)) return Failed(outside);
        if (!Field(content, at + 32, 8, s.size)) return Failed(outside);
        if (!Field(content, at + 40, 4, v)) return Failed(outside);
        s.link = static_cast<std::uint32_t>(v);
        if (!Field(content, at + 44, 4, v)) return Failed(outside);
        s.info = static_cast<std::uint32_t>(v);
        sections.push_back(s);
    }

    for (const Section& s : sections) {
        if (s.type == DynamicSection) {
            const std::uint64_t end =
                s.offset > UINT64_MAX - s.size ? UINT64_MAX : s.offset + s.size;
            for (std::uint64_t at = s.offset; at <= UINT64_MAX - 16 && at + 16 <= end; at += 16) {
                std::uint64_t tag = 0, value = 0;
                if (!Field(content, at, 8, tag) || !Field(content, at + 8, 8, value))
                    return Failed("secao dinamica fora do arquivo");
                if (tag == 0) break;
                if (tag == 1) needs.libraries.push_back(Name(content, sections, s.link, value));
            }
        } else if (s.type == NeededVersionsSection) {
            std::uint64_t record = s.offset;
            for (std::uint64_t count = 0; count < s.info && count < StepLimit; ++count) {
                std::uint64_t cnt = 0, aux = 0, next = 0;
                if (record > UINT64_MAX - 16 || !Field(content, record + 2, 2, cnt) ||
                    !Field(content, record + 8, 4, aux) || !Field(content, record + 12, 4, next))
                    return Failed("versoes fora do arquivo");
                std::uint64_t entry = record + aux;
                for (std::uint64_t k = 0; k < cnt && k < StepLimit; ++k) {
                    std::uint64_t name = 0, entryNext = 0;
                    if (entry > UINT64_MAX - 16 || !Field(content, entry + 8, 4, name) ||
                        !Field(content, entry + 12, 4, entryNext))
                        return Failed("versoes fora do arquivo");
                    Record(needs, Name(content, sections, s.link, name));
                    if (entryNext == 0) break;
                    entry += entryNext;
                }
                if (next == 0) break;
                record += next;
            }
        }
    }
    return needs;
}

int CompareVersions(std::string_view a, std::string_view b) {
    // Digits of one component form its value; other characters are skipped,
    // and a text that ran out of components gives 0.
    auto take = [](std::string_view text, std::size_t& at) {
        std::uint64_t value = 0;
        while (at < text.size() && text[at] != '.') {
            if (text[at] >= '0' && text[at] <= '9')
                value = value * 10 + static_cast<std::uint64_t>(text[at] - '0');
            ++at;
        }
        if (at < text.size()) ++at;  // the dot
        return value;
    };
    std::size_t i = 0, j = 0;
    while (i < a.size() || j < b.size()) {
        const std::uint64_t va = take(a, i);
        const std::uint64_t vb = take(b, j);
        if (va != vb) return va < vb ? -1 : 1;
    }
    return 0;
}

}  // namespace quorin::server_tools
