// The download over libcurl. Nothing else of the program sees libcurl.

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "core/foundation/large_pages.h"
#include "launcher/web_download.h"
#include "launcher/web_download_text.h"

namespace quorin::core {

using namespace download_text;

namespace {

constexpr std::size_t kChunk = 65536;

// State shared by DownloadBytes and the two callbacks, which run on its thread inside
// curl_easy_perform, so it needs no lock. The pointers are borrowed and must outlive that call. A
// callback can only abort, so it leaves the reason here for DownloadBytes to turn into a sentence.
struct Transfer {
    CURL* curl = nullptr;
    std::string* output = nullptr;
    std::uint64_t cap = 0;
    const DownloadProgress* progress = nullptr;
    std::uint64_t total = 0;
    bool started = false;  // the body of a 200 answer began (or was checked)
    long status = 0;       // a non-200 final answer stopped the transfer
    const char* failure = nullptr;
    bool stalled = false;
    std::chrono::steady_clock::duration stall_limit{};
    std::chrono::steady_clock::time_point last_byte{};
    curl_off_t last_count = 0;
};

// Checks of a 200 answer before its body: the declared length against the
// cap, then the first progress report (0, total).
bool BeginBody(Transfer& t) {
    t.started = true;
    // Stays at or below zero when the server declares no length; `total` is then left at 0,
    // unknown.
    curl_off_t declared = -1;
    if (curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared) == CURLE_OK &&
        declared > 0)
        t.total = static_cast<std::uint64_t>(declared);
    if (t.total > t.cap) {
        t.failure = kTooLarge;
        return false;
    }
    // Reserved only after the cap check, so a declared length above the cap never causes an
    // allocation.
    if (t.total > 0) {
        t.output->reserve(static_cast<std::size_t>(t.total));
        // Filling hundreds of megabytes page by page costs more than the transfer.
        platform::PreferLargePages(t.output->data(), t.output->capacity());
    }
    if (*t.progress && !(*t.progress)(0, t.total)) {
        t.failure = kCancelled;
        return false;
    }
    return true;
}

// Takes each block of the body. Returning anything but the block's size makes libcurl end the
// transfer. The status is looked at once, on the first block, so an error page never reaches
// `output`.
std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    Transfer& t = *static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    if (t.failure != nullptr) return CURL_WRITEFUNC_ERROR;
    if (!t.started) {
        long code = 0;
        curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &code);
        if (code != 200) {
            t.status = code;
            return CURL_WRITEFUNC_ERROR;
        }
        if (!BeginBody(t)) return CURL_WRITEFUNC_ERROR;
    }
    // The real bytes are counted too, since the length may be undeclared. With a cap of 100 and 90
    // held, a block of 20 would make 110 and is refused before the append.
    if (t.output->size() + bytes > t.cap) {
        t.failure = kTooLarge;
        return CURL_WRITEFUNC_ERROR;
    }
    t.output->append(data, bytes);
    if (*t.progress && !(*t.progress)(t.output->size(), t.total)) {
        t.failure = kCancelled;
        return CURL_WRITEFUNC_ERROR;
    }
    return bytes;
}

// Called by libcurl at least once a second while it waits: a transfer that
// received nothing for the stall limit ends, and a stalled one can still be
// cancelled.
int OnWait(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t) {
    Transfer& t = *static_cast<Transfer*>(user);
    if (t.failure != nullptr || t.stalled) return 1;
    const auto now = std::chrono::steady_clock::now();
    // A changed count restarts the stall clock. With a limit of 15 seconds and the last change
    // seen at second 40, the first call from second 55 on ends the transfer.
    if (received != t.last_count) {
        t.last_count = received;
        t.last_byte = now;
    } else if (now - t.last_byte >= t.stall_limit) {
        t.stalled = true;
        return 1;
    }
    // Nothing is reported until BeginBody has run, so (0, total) is the first report the caller
    // sees.
    if (!t.started || !*t.progress) return 0;
    if (!(*t.progress)(t.output->size(), t.total)) {
        t.failure = kCancelled;
        return 1;
    }
    return 0;
}

// The address without user name and password, when it is an https address.
bool SafeAddress(const std::string& address, std::string& safe) {
    // Flags of 0 make libcurl refuse an address without a scheme instead of guessing one. Strings
    // from curl_url_get belong to the caller and go back through curl_free.
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), &curl_url_cleanup);
    if (!url || address.empty() ||
        curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK)
        return false;
    char* scheme = nullptr;
    if (curl_url_get(url.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) return false;
    const bool https = std::string(scheme) == "https";
    curl_free(scheme);
    if (!https) return false;
    curl_url_set(url.get(), CURLUPART_USER, nullptr, 0);
    curl_url_set(url.get(), CURLUPART_PASSWORD, nullptr, 0);
    char* whole = nullptr;
    if (curl_url_get(url.get(), CURLUPART_URL, &whole, 0) != CURLUE_OK) return false;
    safe = whole;
    curl_free(whole);
    return true;
}

}  // namespace

bool DownloadBytes(const std::string& address, std::string& output, std::uint64_t cap,
                   const DownloadProgress& progress, std::string& error,
                   const DownloadLimits& limits) {
    output.clear();
    std::string safe;
    if (!SafeAddress(address, safe)) {
        error = kInvalidAddress;
        return false;
    }
    // A local static is initialised once even when several threads arrive together, so later calls
    // reuse the result, a failure included.
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(ready ? curl_easy_init() : nullptr,
                                                             &curl_easy_cleanup);
    if (!curl) {
        error = kNoNetwork;
        return false;
    }
    Transfer t;
    t.curl = curl.get();
    t.output = &output;
    t.cap = cap;
    t.progress = &progress;
    const std::string agent = DownloadUserAgent();
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, safe.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!limits.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, limits.ca_file.c_str());
    curl_easy_setopt(c, CURLOPT_USERAGENT, agent.c_str());
    // Keeps libcurl from using signals for its timeouts, which would be unsafe as this may run on
    // any thread.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, limits.connect_seconds);
    // The stall clock starts before the connection does, so waiting for a first byte counts too.
    // No limit is set on the whole transfer: a slow one goes on while bytes arrive.
    t.stall_limit = std::chrono::seconds(limits.stall_seconds);
    t.last_byte = std::chrono::steady_clock::now();
    curl_easy_setopt(c, CURLOPT_BUFFERSIZE, static_cast<long>(kChunk));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &OnWait);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    // Progress calls are off by default; without this OnWait would never run, and the stall limit
    // would have no effect.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);

    const CURLcode result = curl_easy_perform(c);
    long code = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code);
    // clear() alone would keep the memory reserved for the whole body.
    auto fail = [&](const std::string& message) {
        output.clear();
        output.shrink_to_fit();
        error = message;
        return false;
    };
    // A callback's abort reaches `result` only as a general libcurl error, so the recorded reason
    // is tested first.
    if (t.failure != nullptr) return fail(t.failure);
    // Three cases: OnBody met a status other than 200; the transfer ended well with such a status
    // but no body, as an empty 404 does; or libcurl stopped at a redirect it would not follow,
    // such as one past the tenth, and that redirect's status is told.
    if (t.status != 0 || (result == CURLE_OK && code != 200) ||
        (result != CURLE_OK && code >= 300 && code < 400 && !t.started))
        return fail(ServerAnswered(t.status != 0 ? t.status : code));
    if (result != CURLE_OK) {
        // With no body begun, a missing status or a stall means the server was not really reached.
        // A stall after the body began falls through to the dropped connection.
        if (!t.started && (code == 0 || t.stalled)) return fail(Unreachable());
        if (result == CURLE_PARTIAL_FILE) return fail(kIncomplete);
        return fail(kConnectionDropped);
    }
    // An empty body reaches no write at all: its checks happen here.
    if (!t.started && !BeginBody(t)) return fail(t.failure);
    if (t.total != 0 && output.size() != t.total) return fail(kIncomplete);
    // The last report gives the real size as the total, even where it was unknown before. Its
    // answer is ignored: a finished download can't be cancelled.
    if (progress) {
        const std::uint64_t size = output.size();
        progress(size, size);
    }
    return true;
}

}  // namespace quorin::core
