#pragma once
// The dialogs through which the person picks folders and files: one folder
// picker and seven file pickers, each fixed to one job. Every call blocks the
// main thread until the person closes the dialog. A cancelled dialog gives an
// empty result and no message; `message` (cleared on entry) is filled only
// when no dialog could be shown or it failed.
//
// The dialog itself comes from a replaceable FilePicker: the system one runs
// zenity, else kdialog; tests install their own.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace quorin::core {

// The owner window's native handle; null gives an ownerless dialog.
using NativeWindow = void*;

struct PickerFilter {
    std::string label;     // shown to the person
    std::string patterns;  // "*.png;*.jpg"
};

// One dialog as the pickers ask for it.
struct PickerRequest {
    enum class Kind { Folder, Open, Save };
    Kind kind = Kind::Open;
    std::string title;
    std::vector<PickerFilter> filters;  // the first is preselected
    bool multiple = false;              // open: several files may be chosen
    std::string suggestedName;          // save: the file-name field
    std::filesystem::path startFolder;  // empty: the dialog's own choice
};

struct PickerAnswer {
    enum class Status { Chosen, Cancelled, Failed, Unavailable };
    Status status = Status::Cancelled;
    std::vector<std::filesystem::path> paths;  // full paths, in the dialog's order
};

using FilePicker = std::function<PickerAnswer(NativeWindow owner, const PickerRequest& request)>;

// Installs the picker every dialog goes through; an empty one restores the system's.
void SetFilePicker(FilePicker picker);
// The system's dialogs: zenity, else kdialog, started without a shell.
PickerAnswer SystemFilePicker(NativeWindow owner, const PickerRequest& request);

std::filesystem::path PickFolder(NativeWindow owner, const std::string& title,
                                 std::string& message);
std::filesystem::path PickHeightmap(NativeWindow owner, std::string& message);
std::filesystem::path PickSkybox(NativeWindow owner, std::string& message);
// Suggests the file name of `suggested`; adds ".png" to a name typed without an ending.
std::filesystem::path PickHeightmapDestination(NativeWindow owner,
                                               const std::filesystem::path& suggested,
                                               std::string& message);
// Opens in the map's folder with its file name; adds ".scene" to a name without an ending.
std::filesystem::path PickSceneDestination(NativeWindow owner,
                                           const std::filesystem::path& suggestedMap,
                                           std::string& message);
std::vector<std::filesystem::path> PickMaterialFiles(NativeWindow owner, bool several,
                                                     std::string& message);
std::vector<std::filesystem::path> PickPlantFiles(NativeWindow owner, std::string& message);
std::vector<std::filesystem::path> PickModelFiles(NativeWindow owner, std::string& message);

}  // namespace quorin::core
