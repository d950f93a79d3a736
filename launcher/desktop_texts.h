#pragma once
// Texts that name the desktop the launcher runs on: Windows and its Explorer
// there, Linux and its file manager here, so no page names a system that is
// not the one in front of the person.

#include <string>

namespace quorin::editor::launcher {

struct DesktopTexts {
    const char* system;      // the system's name, as the sentences use it
    const char* reveal;      // the button that shows a project's folder
    const char* revealHint;  // its tooltip
};

inline DesktopTexts Desktop() {
#ifdef _WIN32
    return {"Windows", "Mostrar no Explorador", "Abre a pasta do projeto no Windows"};
#else
    return {"Linux", "Mostrar no gerenciador de arquivos",
            "Abre a pasta do projeto no gerenciador de arquivos do Linux"};
#endif
}

// The documents page's lead paragraph.
inline std::string DocumentsLead() {
    return std::string("Guias e referências que acompanham esta cópia da QUORIN. Abrem no "
                       "programa que o ") +
           Desktop().system + " associa a cada arquivo.";
}

// The interface scale: the combo's tooltip, the product label's first factor
// and the paragraph under it.
inline std::string ScaleHint() { return std::string("Multiplica a escala do ") + Desktop().system; }
inline std::string ScaleSource() { return Desktop().system; }
inline std::string ScaleParagraph() {
    return std::string("A escala do ") + Desktop().system +
           " vem do monitor onde a janela está; esta escolha a multiplica. A janela se ajusta ao "
           "monitor e as páginas rolam quando não cabem — o texto nunca encolhe.";
}

}  // namespace quorin::editor::launcher
