/*
 * Lists the files of a ZIP archive and extracts single entries, from disk or from memory. Both
 * kinds of input sit behind one small source interface, so a single listing routine and a single
 * extraction routine serve the four public functions. Listing finds the end record, reads the
 * central directory and turns its records into entries; extraction takes such an entry, locates
 * its data through the local header, unpacks it and checks size and CRC. No state is kept between
 * calls: each one builds its own source, and the entry carries what extraction needs. Failures
 * return false with a message in Portuguese.
 */
#include "core/foundation/zip_reader.h"

#include <algorithm>
#include <array>
#include <climits>
#include <fstream>

#include "core/foundation/inflate.h"

namespace quorin::core {

namespace {

// Signatures as little-endian numbers: the end record starts with the bytes 50 4B 05 06 in the
// file.
constexpr std::uint32_t kEndSignature = 0x06054b50u;
constexpr std::uint32_t kCentralSignature = 0x02014b50u;
constexpr std::uint32_t kLocalSignature = 0x04034b50u;
// Sizes of the fixed part of each record; names, extra fields and comments follow it.
constexpr std::uint64_t kEndSize = 22;
constexpr std::uint64_t kCentralSize = 46;
constexpr std::uint64_t kLocalSize = 30;
// The end record plus the longest comment it can carry.
constexpr std::uint64_t kTailWindow = kEndSize + 65535;
// One DEFLATE match of 258 bytes costs at least two bits, so no stream can
// decode to more than 1032 bytes per compressed byte.
constexpr std::uint64_t kMaxInflateRatio = 1032;

std::uint16_t Get16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// Each byte is widened to unsigned before shifting, so a top byte of 0x80 or more does not shift
// into the sign bit of an int.
std::uint32_t Get32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

// The archive's file name as UTF-8; empty when the path ends with a separator.
std::string Label(const std::filesystem::path& path) {
    // u8string yields char8_t, which std::string does not accept directly, hence the copy by
    // iterators.
    const std::u8string name = path.filename().u8string();
    return std::string(name.begin(), name.end());
}

// Reads `count` bytes at `offset`; a short read fails. Callers check the count
// against the file's size first, so the resize never follows an untrusted size.
bool ReadAt(std::ifstream& stream, std::uint64_t offset, std::vector<std::uint8_t>& out,
            std::uint64_t count) {
    out.resize(static_cast<std::size_t>(count));
    if (count == 0) return true;
    // An earlier read that hit the end leaves error flags set, and seekg would then fail; clearing
    // them lets one stream serve several reads.
    stream.clear();
    stream.seekg(static_cast<std::streamoff>(offset), std::ios::beg);
    stream.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(count));
    // A short read sets failbit. On failure the vector keeps its new size, so callers must go by
    // the result and not by the contents.
    return !stream.fail() && !stream.bad();
}

// CRC-32 of ZIP: reflected polynomial 0xEDB88320, all-ones start, final complement.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t length) {
    // Entry i is the effect of eight single-bit steps on byte i, which lets the loop below consume
    // a whole byte per lookup. Built on first use.
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < length; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    // With no data the two inversions cancel and the result is 0, the value an empty entry must
    // carry.
    return crc ^ 0xFFFFFFFFu;
}

// Where the archive's bytes come from: a file reopened per call, or memory.
class Source {
public:
    virtual ~Source() = default;
    // Must succeed before Size or Read is used; for a file it is also what determines the size.
    virtual bool Open() = 0;
    virtual std::uint64_t Size() const = 0;
    // True means that out holds exactly count bytes. After false its contents must not be used.
    virtual bool Read(std::uint64_t offset, std::vector<std::uint8_t>& out,
                      std::uint64_t count) = 0;
};

class FileSource final : public Source {
public:
    explicit FileSource(const std::filesystem::path& path) : path_(path) {}
    bool Open() override {
        // Opening at the end makes tellg report the file size.
        stream_.open(path_, std::ios::binary | std::ios::ate);
        if (!stream_.is_open()) return false;
        const std::streamoff end = stream_.tellg();
        if (end < 0 || stream_.fail()) return false;
        size_ = static_cast<std::uint64_t>(end);
        return true;
    }
    std::uint64_t Size() const override { return size_; }
    bool Read(std::uint64_t offset, std::vector<std::uint8_t>& out, std::uint64_t count) override {
        // Compares by subtraction because offset + count could wrap. With 100 bytes, offset 90 and
        // count 20, 20 exceeds the remaining 10 and the read is refused.
        if (offset > size_ || count > size_ - offset) {
            out.clear();
            return false;
        }
        return ReadAt(stream_, offset, out, count);
    }

private:
    // A reference, not a copy: the path must outlive the source. The public functions keep the
    // source as a local, within the lifetime of their argument.
    const std::filesystem::path& path_;
    std::ifstream stream_;
    std::uint64_t size_ = 0;
};

class MemorySource final : public Source {
public:
    explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    bool Open() override { return true; }
    std::uint64_t Size() const override { return bytes_.size(); }
    bool Read(std::uint64_t offset, std::vector<std::uint8_t>& out, std::uint64_t count) override {
        if (offset > bytes_.size() || count > bytes_.size() - offset) {
            out.clear();
            return false;
        }
        out.assign(bytes_.begin() + static_cast<std::ptrdiff_t>(offset),
                   bytes_.begin() + static_cast<std::ptrdiff_t>(offset + count));
        return true;
    }

private:
    // Only a view; the caller's bytes must stay in place while the source exists.
    std::span<const std::uint8_t> bytes_;
};

// Fills entries from the central directory. When a later record is bad, entries may still hold the
// ones read before it, so the list counts only after true. The message is left alone on success;
// the public wrappers clear it.
bool List(Source& source, const std::string& label, std::vector<ZipEntry>& entries,
          std::string& message) {
    entries.clear();
    if (!source.Open()) {
        message = "Não foi possível ler: " + label;
        return false;
    }
    const std::uint64_t fileSize = source.Size();
    // Without its end record a file that begins as a ZIP does is one cut
    // short (a copy or download that stopped), not some other kind of file.
    std::vector<std::uint8_t> head;
    // An archive with no files consists of just the end record, so that signature counts as a ZIP
    // start too.
    const bool zipStart =
        fileSize >= 4 && source.Read(0, head, 4) &&
        (Get32(head.data()) == kLocalSignature || Get32(head.data()) == kEndSignature);
    const std::string withoutEnd =
        zipStart ? label +
                       " não tem o fim de um pacote ZIP, onde fica a lista dos arquivos: "
                       "parece cortado; copie ou baixe o pacote de novo."
                 : label + " não é um pacote ZIP.";
    if (fileSize < kEndSize) {
        message = withoutEnd;
        return false;
    }

    std::vector<std::uint8_t> tail;
    // The end record lies at most 65557 bytes from the end of the file (22 plus a 65535-byte
    // comment), so nothing earlier needs to be searched.
    const std::uint64_t tailLength = std::min(fileSize, kTailWindow);
    const std::uint64_t tailStart = fileSize - tailLength;
    if (!source.Read(tailStart, tail, tailLength)) {
        message = withoutEnd;
        return false;
    }
    std::uint64_t found = UINT64_MAX;
    // Scans backwards so that the signature nearest the end wins. The decrement in the condition
    // makes the first position tailLength - 22, which leaves room for a whole record: for a tail
    // of 100 bytes the first at is 78, and the last is 0.
    for (std::uint64_t at = tailLength - kEndSize + 1; at-- > 0;) {
        if (Get32(&tail[at]) == kEndSignature) {
            found = at;
            break;
        }
    }
    if (found == UINT64_MAX) {
        message = withoutEnd;
        return false;
    }

    const std::uint8_t* end = &tail[found];
    const std::uint16_t thisDisk = Get16(end + 4);
    const std::uint16_t directoryDisk = Get16(end + 6);
    const std::uint16_t total = Get16(end + 10);
    const std::uint32_t directorySize = Get32(end + 12);
    const std::uint32_t directoryOffset = Get32(end + 16);
    if (thisDisk != 0 || directoryDisk != 0) {
        message = label + " está dividido em volumes, o que não é suportado.";
        return false;
    }
    // These all-ones values are how ZIP says that the real number is in a ZIP64 record. An archive
    // with exactly 65535 entries is refused as well.
    if (total == 0xFFFF || directorySize == 0xFFFFFFFFu || directoryOffset == 0xFFFFFFFFu) {
        message = label + " usa ZIP64, que não é suportado. Baixe um pacote menor (2K).";
        return false;
    }

    // When the directory fits before the end record it is taken to end right there;
    // any difference from its recorded offset is bytes put in front of the archive.
    const std::uint64_t endAt = tailStart + found;
    std::uint64_t readFrom = directoryOffset;
    std::uint64_t shift = 0;
    // With the end record at 5000, a directory of 400 bytes and a recorded offset of 3600, reading
    // starts at 4600 and shift is 1000. The condition keeps the subtraction from going below zero.
    // Otherwise the recorded offset is used as it stands.
    if (endAt >= std::uint64_t(directoryOffset) + directorySize) {
        readFrom = endAt - directorySize;
        shift = endAt - directorySize - directoryOffset;
    }
    std::vector<std::uint8_t> directory;
    // The size is checked against the file inside Read before anything is allocated.
    if (!source.Read(readFrom, directory, directorySize)) {
        message = label + " está truncado.";
        return false;
    }

    if (total == 0) return true;
    const std::string corrupted = label + " tem o índice corrompido.";
    std::uint64_t at = 0;
    std::uint32_t counted = 0;
    while (true) {
        // at can pass the end, since the step below adds lengths taken from the record without
        // testing them. The first comparison catches that before the unsigned subtraction could
        // wrap.
        if (at > directory.size() || directory.size() - at < kCentralSize ||
            Get32(&directory[at]) != kCentralSignature) {
            message = corrupted;
            return false;
        }
        const std::uint8_t* record = &directory[at];
        const std::uint16_t nameLength = Get16(record + 28);
        const std::uint16_t extraLength = Get16(record + 30);
        const std::uint16_t commentLength = Get16(record + 32);
        // Local header offsets were recorded without the bytes in front, so they move by the same
        // shift as the directory. The range test that follows is what makes the narrowing cast to
        // 32 bits further down lossless.
        const std::uint64_t headerOffset = std::uint64_t(Get32(record + 42)) + shift;
        if (headerOffset > 0xFFFFFFFFu) {
            message = label + " é grande demais.";
            return false;
        }
        // The fixed part is known to fit here, so this subtraction cannot wrap; the name must fit
        // in what remains.
        if (directory.size() - at - kCentralSize < nameLength) {
            message = corrupted;
            return false;
        }
        std::string name(reinterpret_cast<const char*>(record + kCentralSize), nameLength);
        // Folder records and nameless ones are left out of the list but still count towards total
        // below.
        const bool folder = name.empty() || name.back() == '/' || name.back() == '\\';
        if (!folder) {
            ZipEntry entry;
            entry.name = std::move(name);
            entry.flags = Get16(record + 8);
            entry.method = Get16(record + 10);
            entry.crc32 = Get32(record + 16);
            entry.compressedSize = Get32(record + 20);
            entry.size = Get32(record + 24);
            entry.headerOffset = static_cast<std::uint32_t>(headerOffset);
            entries.push_back(std::move(entry));
        }
        at += kCentralSize + nameLength + extraLength + commentLength;
        // Stops at the number of records the end record announces; directory bytes after that are
        // not examined.
        if (++counted == total) return true;
    }
}

// Rejects what it can from the entry alone before opening the source. Output is filled only on
// success and is left empty on failure.
bool Extract(Source& source, const std::string& label, const ZipEntry& entry,
             std::vector<std::uint8_t>& output, std::string& message) {
    output.clear();
    // Bit 0 of the flags marks an encrypted entry.
    if (entry.flags & 1u) {
        message = entry.name + " está protegido por senha.";
        return false;
    }
    // Method 0 is stored data and 8 is DEFLATE.
    if (entry.method != 0 && entry.method != 8) {
        message = entry.name + " usa uma compressão que não é suportada (método " +
                  std::to_string(entry.method) + ").";
        return false;
    }
    if (entry.size > ZipEntryLimit) {
        message = entry.name + " tem " + std::to_string(entry.size / 1048576u) +
                  " MB; o limite é " + std::to_string(ZipEntryLimit / 1048576u) +
                  " MB por arquivo.";
        return false;
    }
    if (!source.Open()) {
        message = "Não foi possível ler: " + label;
        return false;
    }

    std::vector<std::uint8_t> header;
    // The signature is tested only after the read succeeded, when all 30 bytes are present.
    if (!source.Read(entry.headerOffset, header, kLocalSize) ||
        Get32(header.data()) != kLocalSignature) {
        message = label + " está corrompido em " + entry.name + ".";
        return false;
    }
    // The name and extra lengths come from the local header because its extra field may differ in
    // length from the central one. The sizes come from the entry, since a ZIP may leave them zero
    // in the local header.
    const std::uint64_t dataAt =
        std::uint64_t(entry.headerOffset) + kLocalSize + Get16(&header[26]) + Get16(&header[28]);
    const std::string damaged = entry.name + " saiu corrompido do pacote.";
    // Sizes come from the archive: refuse data that reaches past its end before
    // anything is allocated for it.
    if (dataAt > source.Size() || entry.compressedSize > source.Size() - dataAt) {
        message = label + " está truncado em " + entry.name + ".";
        return false;
    }

    if (entry.method == 0) {
        // Stored data must be exactly the entry's size; reading more would only be
        // thrown away.
        if (entry.compressedSize != entry.size) {
            message = damaged;
            return false;
        }
        if (!source.Read(dataAt, output, entry.compressedSize)) {
            // A failed read can leave the vector already resized, so it is emptied here.
            output.clear();
            message = label + " está truncado em " + entry.name + ".";
            return false;
        }
    } else if (entry.compressedSize > 0 && entry.size > 0) {
        // Inflate takes its lengths as int, hence the first bound. The second refuses an
        // impossible size before allocating for it: 10 packed bytes can give at most 10320.
        if (entry.compressedSize > std::uint32_t(INT_MAX) ||
            entry.size > std::uint64_t(entry.compressedSize) * kMaxInflateRatio) {
            message = damaged;
            return false;
        }
        std::vector<std::uint8_t> packed;
        if (!source.Read(dataAt, packed, entry.compressedSize)) {
            message = label + " está truncado em " + entry.name + ".";
            return false;
        }
        output.resize(entry.size);
        const int decoded = Inflate(output.data(), static_cast<int>(entry.size), packed.data(),
                                    static_cast<int>(packed.size()));
        // Anything but the exact announced size counts as damage, and partial output is discarded.
        if (decoded != static_cast<int>(entry.size)) {
            output.clear();
            message = damaged;
            return false;
        }
    }

    // Both methods end here. A zero-size entry arrives with empty output and passes only if its
    // CRC is 0; an entry that announces bytes but has no compressed data fails the size
    // comparison.
    if (output.size() != entry.size || Crc32(output.data(), output.size()) != entry.crc32) {
        output.clear();
        message = damaged;
        return false;
    }
    message.clear();
    return true;
}

}  // namespace

bool ListZipEntries(const std::filesystem::path& archive, std::vector<ZipEntry>& entries,
                    std::string& message) {
    FileSource source(archive);
    if (!List(source, Label(archive), entries, message)) return false;
    message.clear();
    return true;
}

// The entry should come from a listing of this same archive, because its header offset is used
// directly and the directory is not read again.
bool ExtractZipEntry(const std::filesystem::path& archive, const ZipEntry& entry,
                     std::vector<std::uint8_t>& output, std::string& message) {
    FileSource source(archive);
    return Extract(source, Label(archive), entry, output, message);
}

// label stands in for the file name in messages, as memory has no path.
bool ListZipEntriesInMemory(std::span<const std::uint8_t> archive, const std::string& label,
                            std::vector<ZipEntry>& entries, std::string& message) {
    MemorySource source(archive);
    if (!List(source, label, entries, message)) return false;
    message.clear();
    return true;
}

bool ExtractZipEntryInMemory(std::span<const std::uint8_t> archive, const std::string& label,
                             const ZipEntry& entry, std::vector<std::uint8_t>& output,
                             std::string& message) {
    MemorySource source(archive);
    return Extract(source, label, entry, output, message);
}

// Returns the first problem found, or an empty string for an acceptable name. List and Extract do
// not call it: entry names reach the caller as stored, so code that turns one into a path has to
// ask here first.
std::string ZipEntryNameProblem(std::string_view name) {
    const std::string shown(name);
    // Comes first because front() and name[0] below need at least one character.
    if (name.empty()) return "O pacote tem um arquivo sem nome.";
    if (name.find('\0') != std::string_view::npos) {
        return "O nome de um arquivo do pacote tem um caractere nulo.";
    }
    // The segment loop below splits at '/' alone, so a ".." between backslashes would not be seen
    // there.
    if (name.find('\\') != std::string_view::npos) {
        return shown + " usa barra invertida no caminho e não pode ser extraído.";
    }
    if (name.front() == '/') return shown + " é um caminho absoluto e não pode ser extraído.";
    const bool letter = (name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z');
    if (name.size() >= 2 && letter && name[1] == ':') {
        return shown + " começa com uma letra de unidade e não pode ser extraído.";
    }
    std::size_t start = 0;
    // Compares whole segments: "a/../b" is refused at its second one, while "..a/b" passes. After
    // the last segment start becomes size + 1, which ends the loop.
    while (start <= name.size()) {
        std::size_t stop = name.find('/', start);
        if (stop == std::string_view::npos) stop = name.size();
        if (name.substr(start, stop - start) == "..") {
            return shown + " sai da pasta de destino com \"..\" e não pode ser extraído.";
        }
        start = stop + 1;
    }
    return std::string();
}

bool ZipEntryNameValid(std::string_view name) { return ZipEntryNameProblem(name).empty(); }

}  // namespace quorin::core
