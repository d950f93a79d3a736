#pragma once
// The download's sentences, shared by the libcurl and the WinHTTP transfers so
// both systems tell the person the same thing.

#include <string>

namespace quorin::core::download_text {

inline constexpr const char* kInvalidAddress = "Endereço de atualização inválido.";
inline constexpr const char* kNoNetwork = "Sem acesso à rede.";
inline constexpr const char* kTooLarge = "O arquivo de atualização é maior do que o esperado.";
inline constexpr const char* kCancelled = "Download cancelado.";
inline constexpr const char* kConnectionDropped = "A conexão caiu durante o download.";
inline constexpr const char* kIncomplete = "O download chegou incompleto.";

// "O servidor de atualização respondeu <status>."
std::string ServerAnswered(long status);
// Names the update site's host, never the host asked for.
std::string Unreachable();

}  // namespace quorin::core::download_text
