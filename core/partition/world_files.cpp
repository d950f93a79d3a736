/*
 * Turns a cell into text and back, and loads a cell file through checks that run from cheap to
 * costly: existence, size, the manifest's byte count, reading, the manifest's digest, then
 * parsing. The first check that fails ends the load with a message naming the cell. ParseCell
 * comes last and alone fills the result, so a cell has the same required shape with or without a
 * manifest entry behind it.
 */
#include "core/partition/world_files.h"

#include <fstream>
#include <sstream>
#include <system_error>

#include "core/foundation/regular_file.h"
#include "core/scene/scene_format.h"

namespace quorin::core::partition {

namespace fs = std::filesystem;

namespace {

// The file is intact as far as anyone knows: the words say why it was not
// read when a person can act on it.
std::string UnreadableCellText(const fs::path& file, const std::string& name) {
    const std::string cause = UnreadableCause(file);
    return "a celula " + name + " nao pode ser lida" + (cause.empty() ? "" : ": " + cause);
}

}  // namespace

std::string CellText(const CellData& cell) {
    std::ostringstream out;
    WriteScene(out, cell.scene);
    return std::move(out).str();
}

bool ParseCell(std::string_view text, CellKey key, CellData& out, std::string& error) {
    const std::string name = CellName(key);
    Scene scene;
    if (!ReadScene(text, scene)) {
        error = "a celula " + name + " nao e um QUORIN_SCENE valido";
        return false;
    }
    const auto& t = scene.terrain;
    // The height count is tested apart from the declared sample count, so code that gets the cell
    // can index all 257 x 257 = 66049 heights.
    if (t.legacyField || !(t.width == 256.0f) || !(t.depth == 256.0f) || t.samples != CellSamples ||
        t.heights.size() != static_cast<std::size_t>(CellSamples) * CellSamples) {
        error = "a celula " + name + " nao tem a grade de celula (256 m, 257 amostras)";
        return false;
    }
    if (!t.bodies.empty() || !scene.waterfalls.empty() || !scene.roads.empty() ||
        !scene.regions.empty() || !scene.scatters.empty() || !scene.scattered.empty()) {
        error = "a celula " + name + " tem agua ou features do mundo";
        return false;
    }
    out.key = key;
    out.scene = std::move(scene);
    return true;
}

CellRead ReadCellFile(const fs::path& file, CellKey key, const CellEntry* entry, CellData& out,
                      std::string& error) {
    const std::string name = CellName(key);
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) {
        // A folder on the way that this user may not enter hides the file:
        // it is not known to be missing.
        if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory) {
            error = UnreadableCellText(file, name);
            return CellRead::Failed;
        }
        // With no entry a missing file is an ordinary answer and `error` keeps its old text; with
        // one, the manifest promised the file, so its absence is a failure.
        if (!entry) return CellRead::Absent;
        error = "a celula " + name + " esta no manifesto mas o arquivo nao existe";
        return CellRead::Failed;
    }
    const std::uintmax_t size = fs::file_size(file, ec);
    // Must come before the buffer below is allocated: it caps that allocation at MaxCellFileBytes.
    if (ec || size == 0 || size > MaxCellFileBytes) {
        error = "a celula " + name + " tem tamanho invalido";
        return CellRead::Failed;
    }
    if (entry && entry->bytes != size) {
        error = "a celula " + name + " tem " + std::to_string(size) + " bytes; o manifesto diz " +
                std::to_string(entry->bytes);
        return CellRead::Failed;
    }
    std::string text(static_cast<std::size_t>(size), '\0');
    // Binary mode keeps line ends as stored; translated ones would change both the byte count and
    // the digest.
    std::ifstream in(file, std::ios::binary);
    if (!in || !in.read(text.data(), static_cast<std::streamsize>(size)) ||
        in.gcount() != static_cast<std::streamsize>(size)) {
        error = UnreadableCellText(file, name);
        return CellRead::Failed;
    }
    // The digest also catches damage that keeps the length, such as one altered digit, which the
    // size check lets through.
    if (entry && Sha256Hex(text) != entry->sha256) {
        error = "a celula " + name + " nao confere com o SHA-256 do manifesto";
        return CellRead::Failed;
    }
    return ParseCell(text, key, out, error) ? CellRead::Loaded : CellRead::Failed;
}

}  // namespace quorin::core::partition
