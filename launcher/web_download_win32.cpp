// The download over WinHTTP, synchronous: one session per call, a connection
// and a request per hop. Nothing else of the program sees WinHTTP.
//
// Redirects are followed here rather than by WinHTTP, so that every hop is
// https and, with an extra authority, every hop's certificate is checked
// before its answer is read.

#include <windows.h>
// windows.h first: the two below need its types.
#include <wincrypt.h>
#include <winhttp.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "core/foundation/large_pages.h"
#include "core/platform/paths.h"
#include "core/platform/utf16_win32.h"
#include "launcher/web_download.h"
#include "launcher/web_download_text.h"

namespace quorin::core {

using namespace download_text;

namespace {

constexpr DWORD kChunk = 65536;
constexpr int kMaxRedirects = 10;
// A certificate file of the tests' or an administrator's own authority.
constexpr std::uintmax_t kMaxAuthorityFile = 1 << 20;

struct InternetHandle {
    HINTERNET handle = nullptr;
    InternetHandle() = default;
    explicit InternetHandle(HINTERNET h) : handle(h) {}
    InternetHandle(const InternetHandle&) = delete;
    InternetHandle& operator=(const InternetHandle&) = delete;
    ~InternetHandle() { Reset(nullptr); }
    void Reset(HINTERNET h) {
        if (handle != nullptr) ::WinHttpCloseHandle(handle);
        handle = h;
    }
};

struct StoreCloser {
    void operator()(void* store) const { ::CertCloseStore(store, 0); }
};
using Store = std::unique_ptr<void, StoreCloser>;

struct ChainFree {
    void operator()(const CERT_CHAIN_CONTEXT* chain) const { ::CertFreeCertificateChain(chain); }
};
struct CertFree {
    void operator()(const CERT_CONTEXT* cert) const { ::CertFreeCertificateContext(cert); }
};

// One hop's address, split.
struct Target {
    std::wstring host;
    INTERNET_PORT port = 0;
    std::wstring object;  // path and query
};

// Splits an https address; anything else (another scheme, no host, text
// that is not an address) is refused.
bool SplitHttps(const std::wstring& address, Target& target) {
    if (address.empty() || address.size() > 0xFFFFFFF) return false;
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof(parts);
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!::WinHttpCrackUrl(address.c_str(), static_cast<DWORD>(address.size()), 0, &parts))
        return false;
    if (parts.nScheme != INTERNET_SCHEME_HTTPS || parts.lpszHostName == nullptr ||
        parts.dwHostNameLength == 0)
        return false;
    target.host.assign(parts.lpszHostName, parts.dwHostNameLength);
    target.port = parts.nPort;
    target.object.clear();
    if (parts.lpszUrlPath != nullptr)
        target.object.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
    if (parts.lpszExtraInfo != nullptr)
        target.object.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (target.object.empty()) target.object = L"/";
    return true;
}

// The certificates of a PEM file in a memory store; none read is a failure.
Store ReadAuthorities(const std::string& file) {
    std::error_code ec;
    const std::filesystem::path path = PathFromNarrow(file);
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec || size == 0 || size > kMaxAuthorityFile) return nullptr;
    std::ifstream in(path, std::ios::binary);
    std::string text(static_cast<std::size_t>(size), '\0');
    if (!in.read(text.data(), static_cast<std::streamsize>(size))) return nullptr;
    Store store(::CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr));
    if (!store) return nullptr;
    static constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----";
    static constexpr std::string_view kEnd = "-----END CERTIFICATE-----";
    int added = 0;
    for (std::size_t at = text.find(kBegin); at != std::string::npos; at = text.find(kBegin, at)) {
        const std::size_t end = text.find(kEnd, at);
        if (end == std::string::npos) break;
        const std::size_t length = end + kEnd.size() - at;
        DWORD bytes = 0;
        if (::CryptStringToBinaryA(text.data() + at, static_cast<DWORD>(length),
                                   CRYPT_STRING_BASE64HEADER, nullptr, &bytes, nullptr, nullptr) &&
            bytes > 0) {
            std::vector<BYTE> der(bytes);
            if (::CryptStringToBinaryA(text.data() + at, static_cast<DWORD>(length),
                                       CRYPT_STRING_BASE64HEADER, der.data(), &bytes, nullptr,
                                       nullptr) &&
                ::CertAddEncodedCertificateToStore(store.get(), X509_ASN_ENCODING, der.data(),
                                                   bytes, CERT_STORE_ADD_ALWAYS, nullptr))
                ++added;
        }
        at = end + kEnd.size();
    }
    return added > 0 ? std::move(store) : nullptr;
}

// A dotted IPv4 address (four decimal parts of 0 to 255), as four bytes.
bool Ipv4Literal(const std::wstring& host, std::array<BYTE, 4>& address) {
    std::size_t at = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (at >= host.size() || host[at] != L'.') return false;
            ++at;
        }
        unsigned value = 0;
        std::size_t digits = 0;
        while (at < host.size() && host[at] >= L'0' && host[at] <= L'9' && digits < 3) {
            value = value * 10 + static_cast<unsigned>(host[at] - L'0');
            ++at;
            ++digits;
        }
        if (digits == 0 || value > 255) return false;
        address[static_cast<std::size_t>(part)] = static_cast<BYTE>(value);
    }
    return at == host.size();
}

// The certificate names `address` among its subject's alternative IP
// addresses, the only place a certificate may name an address.
bool CertificateNamesAddress(PCCERT_CONTEXT cert, const std::array<BYTE, 4>& address) {
    const CERT_EXTENSION* extension = ::CertFindExtension(
        szOID_SUBJECT_ALT_NAME2, cert->pCertInfo->cExtension, cert->pCertInfo->rgExtension);
    if (extension == nullptr) return false;
    CERT_ALT_NAME_INFO* names = nullptr;
    DWORD size = 0;
    if (!::CryptDecodeObjectEx(X509_ASN_ENCODING, X509_ALTERNATE_NAME, extension->Value.pbData,
                               extension->Value.cbData, CRYPT_DECODE_ALLOC_FLAG, nullptr, &names,
                               &size) ||
        names == nullptr)
        return false;
    bool found = false;
    for (DWORD i = 0; i < names->cAltEntry && !found; ++i) {
        const CERT_ALT_NAME_ENTRY& entry = names->rgAltEntry[i];
        found = entry.dwAltNameChoice == CERT_ALT_NAME_IP_ADDRESS &&
                entry.IPAddress.cbData == address.size() &&
                std::memcmp(entry.IPAddress.pbData, address.data(), address.size()) == 0;
    }
    ::LocalFree(names);
    return found;
}

// The server of `request` (its TLS handshake done) proves `host` with a chain
// to a root the system trusts or to one of `authorities`, valid today, for
// server authentication. WinHTTP was told to overlook the unknown root only:
// everything else it checked itself, and the chain and the name are checked
// again here.
bool ServerTrusted(HINTERNET request, const std::wstring& host, HCERTSTORE authorities) {
    PCCERT_CONTEXT raw = nullptr;
    DWORD size = sizeof(raw);
    if (!::WinHttpQueryOption(request, WINHTTP_OPTION_SERVER_CERT_CONTEXT, &raw, &size) ||
        raw == nullptr)
        return false;
    const std::unique_ptr<const CERT_CONTEXT, CertFree> cert(raw);
    LPSTR usages[] = {const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH)};
    CERT_CHAIN_PARA para{};
    para.cbSize = sizeof(para);
    para.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
    para.RequestedUsage.Usage.cUsageIdentifier = 1;
    para.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
    PCCERT_CHAIN_CONTEXT rawChain = nullptr;
    if (!::CertGetCertificateChain(nullptr, cert.get(), nullptr, authorities, &para, 0, nullptr,
                                   &rawChain) ||
        rawChain == nullptr)
        return false;
    const std::unique_ptr<const CERT_CHAIN_CONTEXT, ChainFree> chain(rawChain);
    const DWORD status = chain->TrustStatus.dwErrorStatus;
    if ((status & ~static_cast<DWORD>(CERT_TRUST_IS_UNTRUSTED_ROOT)) != 0) return false;
    if (chain->cChain == 0 || chain->rgpChain[0]->cElement == 0) return false;
    if (status & CERT_TRUST_IS_UNTRUSTED_ROOT) {
        const CERT_SIMPLE_CHAIN* simple = chain->rgpChain[0];
        PCCERT_CONTEXT root = simple->rgpElement[simple->cElement - 1]->pCertContext;
        PCCERT_CONTEXT found = ::CertFindCertificateInStore(authorities, X509_ASN_ENCODING, 0,
                                                            CERT_FIND_EXISTING, root, nullptr);
        if (found == nullptr) return false;
        ::CertFreeCertificateContext(found);
    }
    SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
    ssl.cbSize = sizeof(ssl);
    ssl.dwAuthType = AUTHTYPE_SERVER;
    // The root was matched above; the name, dates and usage are checked here.
    ssl.fdwChecks = SECURITY_FLAG_IGNORE_UNKNOWN_CA;
    // An address is matched exactly above: not every system's name policy
    // reads the alternative IP addresses.
    std::array<BYTE, 4> literal{};
    if (Ipv4Literal(host, literal)) {
        if (!CertificateNamesAddress(cert.get(), literal)) return false;
        ssl.fdwChecks |= SECURITY_FLAG_IGNORE_CERT_CN_INVALID;
    }
    std::wstring name = host;
    ssl.pwszServerName = name.data();
    CERT_CHAIN_POLICY_PARA policy{};
    policy.cbSize = sizeof(policy);
    policy.pvExtraPolicyPara = &ssl;
    CERT_CHAIN_POLICY_STATUS result{};
    result.cbSize = sizeof(result);
    return ::CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain.get(), &policy,
                                              &result) &&
           result.dwError == 0;
}

DWORD Milliseconds(long seconds) {
    if (seconds <= 0) return 0;
    return seconds >= INT_MAX / 1000 ? static_cast<DWORD>(INT_MAX)
                                     : static_cast<DWORD>(seconds) * 1000;
}

DWORD StatusOf(HINTERNET request) {
    DWORD status = 0;
    DWORD size = sizeof(status);
    ::WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                          WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
    return status;
}

// A header's text, or empty when the answer has none.
std::wstring HeaderOf(HINTERNET request, DWORD which) {
    DWORD bytes = 0;
    ::WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER,
                          &bytes, WINHTTP_NO_HEADER_INDEX);
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || bytes == 0 || bytes > 65536) return {};
    std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
    bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    if (!::WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, text.data(), &bytes,
                               WINHTTP_NO_HEADER_INDEX))
        return {};
    text.resize(bytes / sizeof(wchar_t));
    return text;
}

// The declared length, 0 when there is none or it is not a number.
std::uint64_t DeclaredLength(HINTERNET request) {
    const std::wstring text = HeaderOf(request, WINHTTP_QUERY_CONTENT_LENGTH);
    std::string digits;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') return 0;
        digits.push_back(static_cast<char>(c));
    }
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || end != digits.data() + digits.size()) return 0;
    return value;
}

bool IsRedirect(DWORD status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The next hop of a redirect: an absolute https address, or a path on the
// same server. Anything else (plain http above all) is not followed.
bool NextHop(const Target& from, const std::wstring& location, Target& next) {
    if (location.rfind(L"/", 0) == 0 && location.rfind(L"//", 0) != 0) {
        next = from;
        next.object = location;
        return true;
    }
    return SplitHttps(location, next);
}

}  // namespace

bool DownloadBytes(const std::string& address, std::string& output, std::uint64_t cap,
                   const DownloadProgress& progress, std::string& error,
                   const DownloadLimits& limits) {
    output.clear();
    std::wstring wide;
    Target target;
    if (!platform::WideFromUtf8(address, wide) || !SplitHttps(wide, target)) {
        error = kInvalidAddress;
        return false;
    }
    auto fail = [&](const std::string& message) {
        output.clear();
        output.shrink_to_fit();
        error = message;
        return false;
    };

    std::wstring agent;
    platform::WideFromUtf8(DownloadUserAgent(), agent);
    InternetHandle session(::WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY,
                                         WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    // Older systems refuse the automatic proxy.
    if (session.handle == nullptr)
        session.Reset(::WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                    WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (session.handle == nullptr) return fail(kNoNetwork);
    const DWORD connect = Milliseconds(limits.connect_seconds);
    ::WinHttpSetTimeouts(session.handle, static_cast<int>(connect), static_cast<int>(connect),
                         10000, static_cast<int>(Milliseconds(limits.stall_seconds)));
    DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    if (!::WinHttpSetOption(session.handle, WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof(never)))
        return fail(kNoNetwork);

    Store authorities;
    if (!limits.ca_file.empty()) {
        authorities = ReadAuthorities(limits.ca_file);
        if (!authorities) return fail(Unreachable());
    }

    // Request before connection: the handles close in that order.
    InternetHandle connection;
    InternetHandle request;
    DWORD status = 0;
    for (int hop = 0;; ++hop) {
        request.Reset(nullptr);
        connection.Reset(::WinHttpConnect(session.handle, target.host.c_str(), target.port, 0));
        if (connection.handle == nullptr) return fail(Unreachable());
        request.Reset(::WinHttpOpenRequest(connection.handle, L"GET", target.object.c_str(),
                                           nullptr, WINHTTP_NO_REFERER,
                                           WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE));
        if (request.handle == nullptr) return fail(Unreachable());
        if (authorities) {
            // The chain and the name are proved below, before the answer.
            std::array<BYTE, 4> literal{};
            DWORD flags = SECURITY_FLAG_IGNORE_UNKNOWN_CA;
            if (Ipv4Literal(target.host, literal)) flags |= SECURITY_FLAG_IGNORE_CERT_CN_INVALID;
            if (!::WinHttpSetOption(request.handle, WINHTTP_OPTION_SECURITY_FLAGS, &flags,
                                    sizeof(flags)))
                return fail(Unreachable());
        }
        if (!::WinHttpSendRequest(request.handle, WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                                  WINHTTP_NO_REQUEST_DATA, 0, 0, 0))
            return fail(Unreachable());
        // Nothing of the answer is read before the server is proved.
        if (authorities && !ServerTrusted(request.handle, target.host, authorities.get()))
            return fail(Unreachable());
        if (!::WinHttpReceiveResponse(request.handle, nullptr)) return fail(Unreachable());
        status = StatusOf(request.handle);
        if (!IsRedirect(status) || hop == kMaxRedirects) break;
        Target next;
        if (!NextHop(target, HeaderOf(request.handle, WINHTTP_QUERY_LOCATION), next)) break;
        target = std::move(next);
    }
    if (status != 200) return fail(ServerAnswered(static_cast<long>(status)));

    std::uint64_t total = DeclaredLength(request.handle);
    if (total > cap) return fail(kTooLarge);
    if (total > 0) {
        output.reserve(static_cast<std::size_t>(total));
        // Filling hundreds of megabytes page by page costs more than the transfer.
        platform::PreferLargePages(output.data(), output.capacity());
    }
    const std::unique_ptr<char[]> buffer(new char[kChunk]());
    for (;;) {
        if (progress && !progress(output.size(), total)) return fail(kCancelled);
        DWORD got = 0;
        if (!::WinHttpReadData(request.handle, buffer.get(), kChunk, &got))
            return fail(kConnectionDropped);
        if (got == 0) break;
        if (output.size() + got > cap) return fail(kTooLarge);
        output.append(buffer.get(), got);
    }
    if (total != 0 && output.size() != total) return fail(kIncomplete);
    if (progress) {
        const std::uint64_t size = output.size();
        progress(size, size);
    }
    return true;
}

}  // namespace quorin::core
