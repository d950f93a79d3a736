// Inspection of outside sources: files, folders and ZIP archives become
// candidate models, one file per model, each read to say what it holds and
// whether it can be imported. Writes only below the extraction folder.

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>

#include "asset_pipeline/import_model.h"
#include "authoring/service/ingest/asset_ingest.h"
#include "authoring/service/ingest/ingest_internal.h"
#include "core/foundation/path_text.h"
#include "core/foundation/plain_text.h"
#include "core/foundation/regular_file.h"
#include "core/foundation/utf8.h"
#include "core/foundation/zip_reader.h"

namespace quorin::authoring {

namespace {

namespace fs = std::filesystem;
using namespace ingest_detail;

struct Candidate {
    fs::path file;
    std::string name;
    // What the model's text names, read from the bytes written; none when
    // the file must be read for it.
    std::optional<std::vector<std::string>> named = std::nullopt;
};

// A model unpacked from an archive, as its bytes were written.
struct Unpacked {
    fs::path relative;
    std::vector<std::string> named;
    bool sure = true;  // no other spelling of the name was written
};

struct Archive {
    fs::path path;
    std::vector<core::ZipEntry> entries;
};

#ifdef _WIN32
// Windows changes or refuses these names, so the file written would not be
// the one named: "a. " becomes "a", ".. " climbs out, "nul" is a device.
bool WindowsAltered(const std::string& segment) {
    if (segment.back() == '.' || segment.back() == ' ') return true;
    for (unsigned char c : segment) {
        if (c < 32 ||
            std::string_view("<>\"|?*").find(static_cast<char>(c)) != std::string_view::npos) {
            return true;
        }
    }
    std::string base = Lower(segment.substr(0, segment.find('.')));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    for (const char* device : {"con", "prn", "aux", "nul", "conin$", "conout$"}) {
        if (base == device) return true;
    }
    return base.size() == 4 && (base.rfind("com", 0) == 0 || base.rfind("lpt", 0) == 0) &&
           base[3] >= '0' && base[3] <= '9';
}
#endif

// The relative path an entry name unpacks to; empty when the name is unsafe.
fs::path SafeRelative(std::string name) {
    for (char& c : name) {
        if (c == '\\') c = '/';
    }
    if (name.empty() || name[0] == '/' || name.find(':') != std::string::npos ||
        name.find('\0') != std::string::npos || !core::ValidUtf8(name)) {
        return {};
    }
    fs::path relative;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        const std::string segment = name.substr(start, end - start);
        start = end + 1;
        if (segment == "..") return {};
        if (segment.empty() || segment == ".") continue;
#ifdef _WIN32
        if (WindowsAltered(segment)) return {};
#endif
        relative /= core::PathFromUtf8(segment);
    }
    return relative;
}

// Letters, digits, '-', '_' and '.', no part ending in a dot: a name no file
// system writes to the file of another name, save by letter case. Short names
// ("MODELO~1.OBJ"), dropped trailing dots and folded non-ASCII letters can.
bool PlainName(const fs::path& relative) {
    for (const fs::path& part : relative) {
        const std::string text = core::Utf8Of(part);
        if (text.empty() || text.back() == '.') return false;
        for (unsigned char c : text) {
            const bool alnum =
                (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
            if (!alnum && c != '-' && c != '_' && c != '.') return false;
        }
    }
    return true;
}

bool Skipped(const std::string& name) {
    std::string slashed = name;
    for (char& c : slashed) {
        if (c == '\\') c = '/';
    }
    if (slashed.rfind("__MACOSX/", 0) == 0) return true;
    const std::size_t slash = slashed.rfind('/');
    const std::string last = slash == std::string::npos ? slashed : slashed.substr(slash + 1);
    return last.rfind("._", 0) == 0;
}

// A new child of the extraction folder for each archive: numbered, never one
// that exists, so no archive name can aim the unpacking at the folder itself,
// at its parent or at another archive's files.
fs::path NewArchiveFolder(const fs::path& extraction, std::uint64_t& number) {
    std::error_code ec;
    fs::create_directories(extraction, ec);
    for (int attempt = 0; attempt < 100000; ++attempt) {
        const fs::path folder = extraction / ("zip-" + core::DecimalText(++number));
        std::error_code made;
        if (fs::create_directory(folder, made) && !made) return folder;
        if (!fs::exists(folder, made)) return folder;  // creation failed: writes will say so
    }
    return extraction / ("zip-" + core::DecimalText(++number));
}

bool WriteBytes(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out.flush());
}

int Rank(const std::string& kind) {
    if (kind == "glb") return 0;
    if (kind == "gltf") return 1;
    if (kind == "fbx") return 2;
    if (kind == "obj") return 3;
    return -1;
}

const char* RankName(int rank) {
    static const char* const names[] = {"GLB", "glTF", "FBX", "OBJ"};
    return names[rank];
}

std::string Stem(const fs::path& file) { return Lower(core::Utf8Of(file.filename().stem())); }

InspectedModel::Stamp StampOf(const fs::path& file) {
    InspectedModel::Stamp stamp;
    stamp.file = file;
    std::error_code ec;
    stamp.size = fs::file_size(file, ec);
    if (ec) stamp.size = static_cast<std::uintmax_t>(-1);
    stamp.time = fs::last_write_time(file, ec);
    if (ec) stamp.time = fs::file_time_type::min();
    return stamp;
}

void ReadModel(SourceModel& model, bool keep) {
    core::ImportedModel imported;
    std::string error;
    InspectedModel::Stamp before;
    if (keep) before = StampOf(model.file);
    if (!core::ImportModel({model.file}, imported, error)) {
        model.problems.push_back("nao abre: " + error);
        return;
    }
    model.meshes = static_cast<std::int32_t>(imported.meshes.size());
    model.triangles = imported.Triangles();
    model.vertices = imported.Vertices();
    model.materials = static_cast<std::int32_t>(imported.materials.size());
    model.textures = static_cast<std::int32_t>(imported.textures.size());
    model.skeletons = imported.skeletons;
    model.animations = imported.animations;
    model.notes = imported.warnings;
    float low[3] = {1e30f, 1e30f, 1e30f};
    float high[3] = {-1e30f, -1e30f, -1e30f};
    bool any = false;
    for (const core::ImportedMesh& mesh : imported.meshes) {
        model.skinned = model.skinned || mesh.skinned;
        for (std::size_t i = 0; i + 2 < mesh.positions.size(); i += 3) {
            any = true;
            for (int axis = 0; axis < 3; ++axis) {
                low[axis] = std::min(low[axis], mesh.positions[i + axis]);
                high[axis] = std::max(high[axis], mesh.positions[i + axis]);
            }
        }
    }
    if (any) {
        for (int axis = 0; axis < 3; ++axis) model.size[axis] = high[axis] - low[axis];
    }
    if (model.skinned && model.kind != "glb" && model.kind != "fbx") {
        model.problems.push_back("personagens com rig devem ser importados em GLB ou FBX");
    }
    if (model.kind != "imagem" && model.triangles == 0)
        model.problems.push_back("nao tem triangulos");
    const float longest = std::max({model.size[0], model.size[1], model.size[2]});
    if (longest > 200.0f) {
        model.notes.push_back(
            "O maior lado mede " + std::to_string(static_cast<long long>(longest)) +
            " unidades: se o arquivo estiver em centimetros, passe metres com o tamanho real.");
    } else if (longest > 0.0f && longest < 0.05f) {
        model.notes.push_back("O maior lado mede menos de 5 cm: passe metres com o tamanho real.");
    }
    if (!keep || !model.problems.empty()) return;
    // The source is stamped before the read, so a write during it shows as
    // a change; the files it named are known only after.
    auto inspected = std::make_shared<InspectedModel>();
    inspected->stamps.push_back(before);
    auto stamp = [&inspected](const fs::path& file) {
        for (const InspectedModel::Stamp& known : inspected->stamps) {
            if (known.file == file) return;
        }
        inspected->stamps.push_back(StampOf(file));
    };
    for (const fs::path& file : imported.readFiles) stamp(file);
    for (const core::ImportedTexture& texture : imported.textures) {
        if (!texture.file.empty()) stamp(texture.file);
    }
    inspected->model = std::move(imported);
    model.inspected = std::move(inspected);
}

}  // namespace

bool InspectedModel::Unchanged() const {
    for (const Stamp& stamp : stamps) {
        const Stamp now = StampOf(stamp.file);
        if (now.size != stamp.size || now.time != stamp.time) return false;
    }
    return true;
}

bool InspectSources(const IngestPaths& paths, const std::vector<fs::path>& sources,
                    const fs::path& extraction, InspectReport& report, std::string& error,
                    const IngestWork& work, bool readModels) {
    report.models.clear();
    report.ignored.clear();
    if (sources.empty()) {
        error = "Nenhum arquivo foi passado.";
        return false;
    }

    // Every source passes the gate and every archive is listed before
    // anything is unpacked, so the unpacking can be measured in bytes.
    std::vector<Archive> archives;
    std::uint64_t total = 0;
    std::uint64_t entries = 0;
    for (const fs::path& source : sources) {
        if (std::string refusal = CheckReadable(paths, source); !refusal.empty()) {
            error = std::move(refusal);
            return false;
        }
        std::error_code ec;
        if (fs::is_directory(source, ec)) continue;
        // Anything else is read, and only a file may be: a FIFO would hold
        // this thread (the editor's main thread for a client's call) until
        // something wrote into it, and a device may never end.
        if (core::InspectRegularFile(source, 0) == core::FileReadState::NotRegular) {
            error = "O caminho " + Native(source) +
                    " nao e um arquivo comum nem uma pasta (e um canal ou um dispositivo) e nao "
                    "foi lido.";
            return false;
        }
        if (LowerExtension(source) != ".zip") continue;
        Archive archive{source, {}};
        std::string message;
        if (!core::ListZipEntries(source, archive.entries, message)) {
            error = message;
            return false;
        }
        for (const core::ZipEntry& entry : archive.entries) total += entry.size;
        entries += archive.entries.size();
        archives.push_back(std::move(archive));
    }
    // Limited as the model import limits its own unpacking, so a ZIP cannot
    // fill the disk with thousands of small or a few huge entries.
    if (total > InspectUnpackByteLimit || entries > InspectUnpackEntryLimit) {
        error = "Os ZIPs somam " + core::DecimalText(entries) + " entradas e " +
                core::DecimalText(total) +
                " bytes desempacotados; o limite e 10000 entradas e 1 GiB (1073741824 bytes).";
        return false;
    }

    std::vector<Candidate> candidates;
    std::uint64_t handled = 0;
    std::uint64_t folderNumber = 0;
    std::size_t archiveIndex = 0;
    for (const fs::path& source : sources) {
        std::error_code ec;
        if (fs::is_directory(source, ec)) {
            std::vector<fs::path> files;
            fs::directory_iterator it(source, ec);
            for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
                std::error_code kind;
                if (fs::is_regular_file(it->path(), kind) && !kind) files.push_back(it->path());
            }
            std::sort(files.begin(), files.end());
            bool listed = false;
            for (const fs::path& file : files) {
                if (ModelExtensions().count(LowerExtension(file)) == 0) continue;
                listed = true;
                // The folder passed the gate; a member that is a link to a
                // place the client may not read does not.
                if (std::string refusal = CheckReadable(paths, file); !refusal.empty()) {
                    report.ignored.push_back(core::Utf8Of(file.filename()) + " (" + refusal + ")");
                    continue;
                }
                candidates.push_back({file, core::Utf8Of(file.filename())});
            }
            if (!listed) {
                report.ignored.push_back(Native(source) +
                                         " (a pasta nao tem .glb, .gltf, .obj ou .fbx)");
            }
            continue;
        }
        const std::string extension = LowerExtension(source);
        if (extension != ".zip") {
            if (ModelExtensions().count(extension) != 0 ||
                ImageExtensions().count(extension) != 0) {
                candidates.push_back({source, core::Utf8Of(source.filename())});
            } else {
                report.ignored.push_back(Native(source) + " (formato que a pipeline nao le)");
            }
            continue;
        }

        const Archive& archive = archives[archiveIndex++];
        const std::string archiveName = core::Utf8Of(source.filename());
        const fs::path folder = NewArchiveFolder(extraction, folderNumber);
        if (archive.entries.empty()) {
            report.ignored.push_back(archiveName + " (o ZIP nao tem modelo)");
            continue;
        }
        std::set<fs::path> models;
        // The names each model's text gives are taken from the bytes as they
        // are written, so the dependency check does not read every model back.
        // Only while every name written is plain, and for a name written in
        // one spelling: where the file system folds letter case two spellings
        // are one file, holding the last one's bytes.
        std::map<std::string, Unpacked> unpacked;
        bool plain = true;
        for (const core::ZipEntry& entry : archive.entries) {
            if (work.cancelled && work.cancelled()) {
                error = "cancelado";
                return false;
            }
            if (work.progress) {
                work.progress(total == 0 ? 0.0f
                                         : static_cast<float>(0.5 * static_cast<double>(handled) /
                                                              static_cast<double>(total)),
                              "desempacotando " + archiveName);
            }
            handled += entry.size;
            if (Skipped(entry.name)) continue;
            const fs::path relative = SafeRelative(entry.name);
            if (relative.empty()) {
                report.ignored.push_back(entry.name + " (nome inseguro no ZIP)");
                continue;
            }
            std::vector<std::uint8_t> bytes;
            std::string message;
            if (!core::ExtractZipEntry(archive.path, entry, bytes, message)) {
                error = message;
                return false;
            }
            if (!WriteBytes(folder / relative, bytes)) {
                error =
                    "Nao foi possivel desempacotar " + entry.name + " em " + Native(folder) + ".";
                return false;
            }
            plain = plain && PlainName(relative);
            if (ModelExtensions().count(LowerExtension(relative)) != 0) {
                models.insert(relative);
                if (plain) {
                    Unpacked& known = unpacked[Lower(Generic(relative))];
                    if (!known.relative.empty() && known.relative != relative) known.sure = false;
                    known.relative = relative;
                    known.named = NamedInModel(
                        relative, std::string_view(reinterpret_cast<const char*>(bytes.data()),
                                                   bytes.size()));
                }
            }
        }
        if (models.empty()) {
            report.ignored.push_back(archiveName + " (o ZIP nao tem modelo)");
            continue;
        }
        for (const fs::path& relative : models) {
            std::optional<std::vector<std::string>> named;
            if (plain) {
                auto known = unpacked.find(Lower(Generic(relative)));
                if (known != unpacked.end() && known->second.sure) {
                    named = std::move(known->second.named);
                }
            }
            candidates.push_back({folder / relative, Generic(relative), std::move(named)});
        }
    }

    // One file per model: the best format of each stem stays.
    std::map<std::string, int> best;
    for (const Candidate& c : candidates) {
        const int rank = Rank(KindOf(c.file));
        if (rank < 0) continue;
        const std::string key = Stem(c.file);
        auto it = best.find(key);
        if (it == best.end() || rank < it->second) best[key] = rank;
    }
    std::vector<Candidate> kept;
    for (Candidate& c : candidates) {
        const int rank = Rank(KindOf(c.file));
        if (rank >= 0 && rank > best[Stem(c.file)]) {
            report.ignored.push_back(c.name + " (o mesmo modelo entrou em " +
                                     RankName(best[Stem(c.file)]) + ")");
            continue;
        }
        kept.push_back(std::move(c));
    }

    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (work.cancelled && work.cancelled()) {
            error = "cancelado";
            return false;
        }
        if (work.progress) {
            work.progress(0.5f + 0.5f * static_cast<float>(i) / static_cast<float>(kept.size()),
                          "lendo " + kept[i].name);
        }
        SourceModel model;
        model.name = kept[i].name;
        model.file = kept[i].file;
        model.kind = KindOf(model.file);
        const std::vector<std::string> unmet =
            kept[i].named ? OutsideDependencies(model.file, *kept[i].named, &paths)
                          : OutsideDependencies(model.file, &paths);
        for (const std::string& text : unmet) {
            model.problems.push_back("dependencia " + text);
        }
        if (readModels) ReadModel(model, work.keep && model.problems.empty() && work.keep(model));
        model.importable = model.problems.empty();
        report.models.push_back(std::move(model));
    }
    return true;
}

}  // namespace quorin::authoring
