/*
 * Works in three phases: sources are assigned to slots by name or by the role asked for, the
 * chosen images are decoded and stored, and gaps in roughness or occlusion are filled from the
 * channels of a packed image. Choice carries the result of the first phase as pointers into the
 * local source list, which must not change before the last decode, and gathers the names that
 * later form the note. Collecting, decoding and storing can return false; finding no map returns
 * true with a note.
 */
#include "asset_pipeline/terrain_material_import.h"

#include "asset_pipeline/material_sources.h"
#include "core/rhi/material_maps.h"

namespace quorin::core {

namespace {

constexpr std::int32_t kLargestMaterialSide = 4096;
// The kind of an image that carries several maps in its channels. It lies one past the last slot,
// so it must be handled before `slots` is indexed.
constexpr std::int32_t kPackedRole = 4;

struct Choice {
    // By role: colour, normal, roughness, occlusion. Null means no source was chosen.
    std::array<const MaterialSource*, 4> slots{};
    const MaterialSource* packed = nullptr;
    std::vector<std::string> unrecognised;
    std::vector<std::string> exr;
    std::vector<std::string> unsupported;
};

// A source that is not an image is named in a note instead: a loose file by
// its own name, a ZIP entry by the role it would have filled, since entry
// names of downloaded packages mean little to the person.
void Take(const MaterialSource& source, std::int32_t role, Choice& choice) {
    const std::string extension = SourceExtension(source.name);
    if (!IsMaterialImageExtension(extension)) {
        const std::string label = source.archive.empty() ? source.name : SlotName(role);
        (extension == ".exr" ? choice.exr : choice.unsupported).push_back(label);
        return;
    }
    if (role == kPackedRole) {
        if (choice.packed == nullptr) choice.packed = &source;
        return;
    }
    // A reference to the slot itself, so assigning to it changes the choice. The first source
    // keeps its slot, except that a DirectX normal map gives way to a later one of the other
    // convention; the order of such a pair therefore does not matter.
    const MaterialSource*& kept = choice.slots[static_cast<std::size_t>(role)];
    if (kept == nullptr) {
        kept = &source;
    } else if (role == kMapNormal && IsDirectXNormal(kept->name) && !IsDirectXNormal(source.name)) {
        kept = &source;  // the engine's own convention needs no flip
    }
}

// The one-channel copy is freed whether or not it was stored; `packed` stays with the caller, who
// may take a second channel from it.
bool StoreChannel(const Image& packed, int channel, const std::filesystem::path& folder,
                  std::string& stored, std::string& error) {
    Image single = ChannelImage(packed, channel);
    const bool ok = StoreMaterialImage(single, folder, stored, error);
    FreeImage(single);
    return ok;
}

}  // namespace

// The default also names the packed role, which can fill two slots.
const char* SlotName(std::int32_t role) {
    switch (role) {
        case 0:
            return "cor";
        case 1:
            return "normal";
        case 2:
            return "rugosidade";
        case 3:
            return "oclusão";
        default:
            return "rugosidade/oclusão";
    }
}

// Joins as a Portuguese list: a, b, c become "a, b e c", and a single name stays alone.
std::string JoinNames(const std::vector<std::string>& names) {
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) out += i + 1 == names.size() ? " e " : ", ";
        out += names[i];
    }
    return out;
}

bool ImportMaterial(const std::vector<std::filesystem::path>& paths, std::int32_t role,
                    const std::filesystem::path& folder, MaterialImport& out, std::string& error) {
    out = MaterialImport{};
    error.clear();
    std::vector<MaterialSource> sources;
    bool anyZip = false;
    if (!CollectMaterialSources(paths, sources, anyZip, error)) return false;

    // A negative role sorts by name; 0 to 3 asks for that one map.
    const bool automatic = role < 0;
    Choice choice;
    for (const MaterialSource& source : sources) {
        const int kind = MaterialMapKind(source.name);
        const bool zipped = !source.archive.empty();
        if (automatic) {
            if (kind >= 0) {
                Take(source, kind, choice);
            } else if (!zipped && sources.size() == 1 && !anyZip) {
                // One unnamed picture on its own can only mean the colour map.
                const std::string extension = SourceExtension(source.name);
                if (IsMaterialImageExtension(extension))
                    Take(source, kMapColour, choice);
                else
                    (extension == ".exr" ? choice.exr : choice.unsupported).push_back(source.name);
            } else if (!zipped) {
                // Only loose files are reported, since the person picked them one by one;
                // unmatched ZIP entries are passed over in silence.
                choice.unrecognised.push_back(source.name);
            }
            continue;
        }
        // A packed image can serve a request for roughness or occlusion, but not one for colour or
        // normal.
        const bool packedForData = kind == kPackedRole && (role == 2 || role == 3);
        // A loose file fills the requested slot whatever its name says, unless it is packed. A ZIP
        // entry must match by name, because the package also holds the other maps.
        if (!zipped)
            Take(source, packedForData ? kPackedRole : role, choice);
        else if (kind == role)
            Take(source, role, choice);
        else if (packedForData)
            Take(source, kPackedRole, choice);
    }

    for (std::int32_t slot = 0; slot < 4; ++slot) {
        const MaterialSource* source = choice.slots[static_cast<std::size_t>(slot)];
        if (source == nullptr) continue;
        Image image = DecodeMaterialSource(*source, error, kLargestMaterialSide);
        // Maps stored before a failure stay in the folder and in `out`.
        if (image.data == nullptr) return false;
        // Flipped before storing, so that stored normal maps follow a single convention.
        if (slot == kMapNormal && IsDirectXNormal(source->name)) FlipNormalY(image);
        const bool stored =
            StoreMaterialImage(image, folder, out.maps[static_cast<std::size_t>(slot)], error);
        FreeImage(image);
        if (!stored) return false;
        ++out.count;
    }

    // Judged after the loop above, so a map of its own wins over a packed channel. With separate
    // roughness and a packed image, automatic mode takes only occlusion from the latter; a request
    // for one role leaves the other channel alone.
    const bool wantRoughness = out.maps[2].empty() && (automatic || role == 2);
    const bool wantOcclusion = out.maps[3].empty() && (automatic || role == 3);
    if (choice.packed != nullptr && (wantRoughness || wantOcclusion)) {
        Image packed = DecodeMaterialSource(*choice.packed, error, kLargestMaterialSide);
        if (packed.data == nullptr) return false;
        // Occlusion is red, roughness green; the metal in blue has no slot.
        if (wantRoughness) {
            if (!StoreChannel(packed, 1, folder, out.maps[2], error)) {
                FreeImage(packed);
                return false;
            }
            ++out.count;
        }
        if (wantOcclusion) {
            if (!StoreChannel(packed, 0, folder, out.maps[3], error)) {
                FreeImage(packed);
                return false;
            }
            ++out.count;
        }
        FreeImage(packed);
    }

    std::vector<std::string> notes;
    if (!choice.unrecognised.empty())
        notes.push_back("Não reconheci pelo nome: " + JoinNames(choice.unrecognised) +
                        ". Use o botão ... do mapa certo.");
    if (!choice.exr.empty())
        notes.push_back("Em EXR, que não é lido: " + JoinNames(choice.exr) +
                        ". No Poly Haven baixe o pacote glTF ou esses mapas em JPG.");
    if (!choice.unsupported.empty())
        notes.push_back(JoinNames(choice.unsupported) +
                        (choice.unsupported.size() == 1 ? " não é" : " não são") +
                        " PNG, JPG, BMP ou TGA.");
    // A general sentence is needed only when nothing was stored and no note above gives a reason.
    if (notes.empty() && out.count == 0) {
        if (!automatic)
            notes.push_back(std::string("Nenhum mapa de ") + SlotName(role) + " encontrado.");
        else if (anyZip)
            notes.push_back(
                "Nenhum mapa de material no pacote: procurei color/diff, normal, rough, ao e arm "
                "no nome.");
        else
            notes.push_back("Nenhum mapa reconhecido.");
    }
    for (const std::string& note : notes) {
        if (!out.note.empty()) out.note += ' ';
        out.note += note;
    }
    return true;
}

}  // namespace quorin::core
