#pragma once
// The smallest editor host: a gesture and an AI permission the caller
// switches, saves that do nothing, and a count of document changes.

#include <filesystem>
#include <string>

#include "authoring/service/core/authoring_host.h"

namespace quorin::authoring::test {

class FixedHost : public AuthoringHost {
public:
    bool gesture = false;
    bool ai = true;
    int changes = 0;
    std::filesystem::path root = "/projeto";

    bool GestureOpen() const override { return gesture; }
    std::filesystem::path MapPath() const override { return "/projeto/maps/mundo.scene"; }
    std::filesystem::path ProjectRoot() const override { return root; }
    std::string ProjectName() const override { return "Projeto"; }
    bool AiAllowed() const override { return ai; }
    SaveResult Save() override { return SaveResult(); }
    void DocumentChanged() override { ++changes; }
};

}  // namespace quorin::authoring::test
