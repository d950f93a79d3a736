// Texts of the launcher that depend on where it runs or on what a failure
// left: each names this desktop, and says what happened on disk.
#include <gtest/gtest.h>

#include <string>
#include <system_error>

#include "launcher/desktop_texts.h"
#include "launcher/launcher_app.h"

namespace quorin::editor::launcher {
namespace {

// The ending shared by the creation failures below. It starts with a blank because it is joined
// straight onto the full stop of the sentence before it.
const std::string kRetry =
    " Corrija o problema e clique em Criar de novo: a criação completa o que falta sem "
    "sobrescrever o que existe.";

TEST(LauncherTexts, SayWhatHappenedAndNameThisDesktop) {
#ifdef _WIN32
    // The name under "other" is the one that must not turn up in a text shown on this system; the
    // last check of the loop searches for it.
    const std::string system = "Windows", other = "Linux";
    const std::string reveal = "Mostrar no Explorador";
    const std::string hint = "Abre a pasta do projeto no Windows";
#else
    const std::string system = "Linux", other = "Windows";
    const std::string reveal = "Mostrar no gerenciador de arquivos";
    const std::string hint = "Abre a pasta do projeto no gerenciador de arquivos do Linux";
#endif
    struct Case {
        const char* where;
        std::string shown;
        std::string expected;
    };
    // CreationFailureText has three shapes here: no folder gives "Nada foi gravado.", a folder
    // gives the sentence that names it, and a reason without a folder follows a colon and gets its
    // own full stop. UnwrittenReason has words for a refused permission, for an operation not
    // permitted and for a read-only disk. A full disk or an empty error code yields an empty
    // string. Expected paths go through ShownPath where the function formats the path itself, so
    // the rows do not fix how a path is displayed; the reason handed in as finished text is
    // expected word for word.
    const Case cases[] = {
        {"documentos", DocumentsLead(),
         "Guias e referências que acompanham esta cópia da QUORIN. Abrem no programa que o " +
             system + " associa a cada arquivo."},
        {"escala, dica", ScaleHint(), "Multiplica a escala do " + system},
        {"escala, fator", ScaleSource(), system},
        {"escala, parágrafo", ScaleParagraph(),
         "A escala do " + system +
             " vem do monitor onde a janela está; esta escolha a multiplica. A janela se ajusta "
             "ao monitor e as páginas rolam quando não cabem — o texto nunca encolhe."},
        {"projeto, botão", Desktop().reveal, reveal},
        {"projeto, dica", Desktop().revealHint, hint},
        {"criação recusada sem pasta", CreationFailureText("Sem permissão em /proc.", {}),
         "Sem permissão em /proc. Nada foi gravado." + kRetry},
        {"criação recusada com pasta",
         CreationFailureText("Disco cheio.", std::filesystem::path("/tmp/Teste")),
         "Disco cheio. Nada foi apagado: o que já foi gravado em " +
             ShownPath(std::string("/tmp/Teste")) + " continua lá." + kRetry},
        {"criação sem permissão, nada gravado",
         CreationFailureText("Não foi possível criar as pastas do projeto.", {},
                             "não há permissão para gravar em /tmp/Teste"),
         "Não foi possível criar as pastas do projeto. Nada foi gravado: não há permissão para "
         "gravar em /tmp/Teste." +
             kRetry},
        {"sem permissão",
         UnwrittenReason(std::make_error_code(std::errc::permission_denied), "/tmp/Teste"),
         "não há permissão para gravar em " + ShownPath(std::string("/tmp/Teste"))},
        {"operação não permitida",
         UnwrittenReason(std::make_error_code(std::errc::operation_not_permitted), "/sys"),
         "não há permissão para gravar em " + ShownPath(std::string("/sys"))},
        {"disco só de leitura",
         UnwrittenReason(std::make_error_code(std::errc::read_only_file_system), "/mnt/cd"),
         "o disco de " + ShownPath(std::string("/mnt/cd")) + " só aceita leitura"},
        {"outro motivo",
         UnwrittenReason(std::make_error_code(std::errc::no_space_on_device), "/tmp"), ""},
        {"sem motivo", UnwrittenReason(std::error_code(), "/tmp"), ""},
        {"remoção, pasta presente", ForgottenText("Alfa", "/tmp/Alfa", true),
         "Alfa saiu da lista. A pasta continua em " + ShownPath(std::string("/tmp/Alfa")) + "."},
        {"remoção, pasta ausente", ForgottenText("Alfa", "/tmp/Alfa", false),
         "Alfa saiu da lista. A pasta " + ShownPath(std::string("/tmp/Alfa")) + " já não existia."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.shown, c.expected) << c.where;
        // Equality alone would let a wrong name pass if the expected text had the same slip, so
        // the other system's name is searched for separately. The row's label tells which text
        // failed.
        EXPECT_EQ(c.shown.find(other), std::string::npos) << c.where;
    }
}

}  // namespace
}  // namespace quorin::editor::launcher
