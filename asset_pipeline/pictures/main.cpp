// quorin_make_pictures: draws the pictures the programs look up under
// "assets/" into each folder named, the build's own step before the programs
// are used.
//   quorin_make_pictures <pasta>...
// Exit codes: 0 done, 1 failure (one Portuguese sentence on standard error),
// 2 usage.

#include <cstdio>
#include <string>
#include <vector>

#include "asset_pipeline/pictures/pictures.h"
#include "core/foundation/path_text.h"
#include "core/platform/command_line.h"

int main(int argc, char** argv) {
    const std::vector<std::string> words = quorin::core::Arguments(argc, argv);
    if (words.size() < 2) {
        std::fprintf(stderr, "uso: quorin_make_pictures <pasta>...\n");
        return 2;
    }
    for (std::size_t i = 1; i < words.size(); ++i) {
        int written = 0;
        std::string error;
        if (!quorin::core::WriteShippedPictures(quorin::core::PathFromUtf8(words[i]), written,
                                                error)) {
            std::fprintf(stderr, "imagens: %s\n", error.c_str());
            return 1;
        }
    }
    return 0;
}
