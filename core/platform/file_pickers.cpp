// The pickers' titles, filters and result rules; the dialog comes from the
// installed FilePicker.

#include "core/platform/file_pickers.h"

#include <system_error>
#include <utility>

namespace quorin::core {
namespace {

namespace fs = std::filesystem;

// One less than the Win32 picker's single-path buffer, which leaves a unit there for the closing
// zero.
constexpr std::size_t kNameLimit = 32767;

const char* const kNoPicker =
    "Nenhum seletor de arquivos está disponível; instale o zenity ou o kdialog.";
const char* const kPickerFailed = "Não foi possível abrir o seletor.";
const char* const kFilesPickerFailed = "Não foi possível abrir o seletor de arquivos.";

// Built on first use, so a picker can be installed before this file's own globals are ready. The
// reference lets SetFilePicker replace the one that Ask reads.
FilePicker& Installed() {
    static FilePicker picker;
    return picker;
}

PickerAnswer Ask(NativeWindow owner, const PickerRequest& request) {
    const FilePicker& picker = Installed();
    // An empty function tests false, which is how installing one brings the system dialog back.
    return picker ? picker(owner, request) : SystemFilePicker(owner, request);
}

// Turns an answer into paths and the message of its failure.
std::vector<fs::path> Settle(PickerAnswer answer, const char* failure, std::string& message) {
    // Paths count only with Chosen; those that come with another status are dropped. A cancel
    // writes no message, so the text the caller cleared stays empty.
    switch (answer.status) {
        case PickerAnswer::Status::Chosen:
            return std::move(answer.paths);
        case PickerAnswer::Status::Cancelled:
            return {};
        case PickerAnswer::Status::Failed:
            message = failure;
            return {};
        case PickerAnswer::Status::Unavailable:
            message = kNoPicker;
            return {};
    }
    return {};
}

// An empty path means either a cancel or a failure; the message tells them apart, so it is cleared
// before the dialog runs and not after.
fs::path One(NativeWindow owner, const PickerRequest& request, const char* failure,
             std::string& message) {
    message.clear();
    std::vector<fs::path> paths = Settle(Ask(owner, request), failure, message);
    return paths.empty() ? fs::path() : std::move(paths.front());
}

std::vector<fs::path> Many(NativeWindow owner, const PickerRequest& request, std::string& message) {
    message.clear();
    std::vector<fs::path> paths = Settle(Ask(owner, request), kFilesPickerFailed, message);
    // An installed picker may ignore the request and return more; a caller that asked for one file
    // still gets at most the first.
    if (!request.multiple && paths.size() > 1) paths.resize(1);
    return paths;
}

// The dialog adds the ending to a name typed without one.
fs::path WithEnding(fs::path chosen, const char* ending) {
    // Any ending counts, not just the wanted one: with ".png", relevo becomes relevo.png but
    // relevo.bmp stays. A cancelled pick, or a path that ends in a separator, is left as it is.
    if (!chosen.empty() && !chosen.filename().empty() && chosen.extension().empty())
        chosen += ending;
    return chosen;
}

// Only the last part of the path is kept: mapas/vale.scene suggests vale.scene.
std::string SuggestedName(const fs::path& suggested) {
    std::string name = suggested.filename().string();
    if (name.size() > kNameLimit) name.resize(kNameLimit);
    return name;
}

// The dialog reads its start folder on its own, and zenity drops a relative
// one and opens wherever it likes: a relative folder is made absolute against
// this process's working folder, the folder it was relative to. No folder
// stays none.
fs::path AbsoluteFolder(const fs::path& folder) {
    if (folder.empty() || folder.is_absolute()) return folder;
    std::error_code ec;
    // The error-code form reports a failed lookup instead of throwing, and the relative folder is
    // then passed on. With /obra as the working folder, ../mapas becomes /mapas.
    fs::path absolute = fs::absolute(folder, ec);
    return ec ? folder : absolute.lexically_normal();
}

// The suggested name and start folder stay empty, so an open dialog starts in a folder of its own
// choice.
PickerRequest OpenRequest(const char* title, std::vector<PickerFilter> filters, bool multiple) {
    PickerRequest request;
    request.kind = PickerRequest::Kind::Open;
    request.title = title;
    request.filters = std::move(filters);
    request.multiple = multiple;
    return request;
}

// Listed last by the pickers that offer it, so that their own formats stay preselected.
const PickerFilter kAllFiles{"Todos os arquivos", "*.*"};

}  // namespace

void SetFilePicker(FilePicker picker) { Installed() = std::move(picker); }

fs::path PickFolder(NativeWindow owner, const std::string& title, std::string& message) {
    PickerRequest request;
    request.kind = PickerRequest::Kind::Folder;
    request.title = title;
    return One(owner, request, "Não foi possível abrir o seletor de pastas.", message);
}

fs::path PickHeightmap(NativeWindow owner, std::string& message) {
    return One(
        owner,
        OpenRequest("Escolha o heightmap (PNG 8 ou 16 bits)",
                    {{"Heightmap (PNG, JPG, BMP, TGA)", "*.png;*.jpg;*.jpeg;*.bmp;*.tga"}}, false),
        kPickerFailed, message);
}

fs::path PickSkybox(NativeWindow owner, std::string& message) {
    return One(
        owner,
        OpenRequest("Escolha o panorama equiretangular do ceu",
                    {{"Panorama (PNG, JPG, BMP, TGA, HDR)", "*.png;*.jpg;*.jpeg;*.bmp;*.tga;*.hdr"},
                     kAllFiles},
                    false),
        kPickerFailed, message);
}

fs::path PickHeightmapDestination(NativeWindow owner, const fs::path& suggested,
                                  std::string& message) {
    PickerRequest request;
    request.kind = PickerRequest::Kind::Save;
    request.title = "Exportar o relevo como heightmap";
    // A single pattern matters here: the Win32 picker takes its default ending from it and would
    // get none from a list such as "*.png;*.jpg".
    request.filters = {{"Heightmap PNG de 16 bits", "*.png"}};
    // The suggestion's folder is not passed on here, whereas PickSceneDestination does pass it.
    request.suggestedName = SuggestedName(suggested);
    return WithEnding(One(owner, request, kPickerFailed, message), ".png");
}

fs::path PickSceneDestination(NativeWindow owner, const fs::path& suggestedMap,
                              std::string& message) {
    PickerRequest request;
    request.kind = PickerRequest::Kind::Save;
    request.title = "Salvar o mapa como";
    request.filters = {{"Mapa do QUORIN (*.scene)", "*.scene"}};
    request.suggestedName = SuggestedName(suggestedMap);
    // A bare file name has an empty parent, which leaves the dialog to choose the folder.
    request.startFolder = AbsoluteFolder(suggestedMap.parent_path());
    return WithEnding(One(owner, request, kPickerFailed, message), ".scene");
}

// The several flag sets both the title and the selection mode, so the text mentions picking more
// than one just when the dialog allows it.
std::vector<fs::path> PickMaterialFiles(NativeWindow owner, bool several, std::string& message) {
    const char* title = several ? "Escolha o ZIP do material ou os mapas (Ctrl seleciona varios)"
                                : "Escolha uma textura ou o ZIP do material";
    return Many(owner,
                OpenRequest(title,
                            {{"Material (ZIP ou imagens)", "*.zip;*.png;*.jpg;*.jpeg;*.bmp;*.tga"},
                             {"Pacote ZIP", "*.zip"},
                             {"Imagens (PNG, JPG, BMP, TGA)", "*.png;*.jpg;*.jpeg;*.bmp;*.tga"},
                             kAllFiles},
                            several),
                message);
}

std::vector<fs::path> PickPlantFiles(NativeWindow owner, std::string& message) {
    return Many(
        owner,
        OpenRequest(
            "Escolha o modelo .glb da planta, ou a folha de recortes",
            {{"Planta (modelo, imagens ou ZIP)", "*.glb;*.zip;*.png;*.jpg;*.jpeg;*.bmp;*.tga"},
             {"Modelo 3D (GLB)", "*.glb"},
             {"Imagens com recorte (PNG, JPG, BMP, TGA)", "*.png;*.jpg;*.jpeg;*.bmp;*.tga"},
             {"Pacote ZIP", "*.zip"},
             kAllFiles},
            true),
        message);
}

// Multiple selection is on, so Many passes the chosen paths on untrimmed, in the picker's order.
std::vector<fs::path> PickModelFiles(NativeWindow owner, std::string& message) {
    return Many(
        owner,
        OpenRequest("Escolha os modelos para importar na biblioteca",
                    {{"Modelos 3D (GLB, glTF, OBJ, FBX, ZIP)", "*.glb;*.gltf;*.obj;*.fbx;*.zip"},
                     kAllFiles},
                    true),
        message);
}

}  // namespace quorin::core
