#pragma once
// The maps dialog's form texts: how a typed number is read and written, and
// the sentences the form refuses with.

#include <string>
#include <string_view>

namespace quorin::editor {

// A form number: commas count as decimal points, leading blanks are allowed,
// nothing may follow, and the value must be finite and in range. The same
// texts are numbers whatever the process's locale says.
bool ReadMapFormNumber(std::string_view text, float& value);
// Two decimals with a decimal point, whatever the process's locale says.
std::string MapFormDecimals(float value);

inline constexpr const char* kMapSizeRefused =
    "Largura e comprimento: digite valores entre 8 e 2048 metros.";
inline constexpr const char* kMapHeightsMissing =
    "Digite as alturas mínima e máxima do relevo, em metros.";
inline constexpr const char* kMapHeightsRefused =
    "Alturas do relevo: entre -4000 e 8000 m, com pelo menos 4 m entre a mínima e a máxima.";
inline constexpr const char* kMapPartitionedRefused =
    "Num mundo particionado o tamanho, a faixa de altura e o heightmap são do mundo inteiro, em "
    "células de 256 m. O formulário vale para mapas; crie um mapa novo por aqui.";
inline constexpr const char* kMapInvalidRefused =
    "Informe um nome e mantenha todos os objetos dentro do tamanho escolhido.";
inline constexpr const char* kMapUnwritableRefused =
    "Arquivo inválido: crie um mapa novo ou abra outro.";
inline constexpr const char* kMapApplied = "Configurações aplicadas. Ctrl Z desfaz; Ctrl S salva.";
inline constexpr const char* kMapUnchanged = "O mapa já está com essas configurações.";
inline constexpr const char* kMapHeightmapDropped =
    "Heightmap selecionado. Aplicar importa o relevo; Ctrl Z desfaz.";
inline constexpr const char* kMapHeightmapsDropped = "Selecione uma imagem de heightmap por vez.";

}  // namespace quorin::editor
