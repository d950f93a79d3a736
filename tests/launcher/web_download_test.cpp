/*
 * Runs the launcher's HTTPS downloader against a loopback site and pins its contract: the result,
 * the exact error sentence, the body left behind and the sequence of progress calls. One temporary
 * directory and one site serve the whole suite, and most tests go through the fixture's fetch
 * helper, which trusts the site's authority, shortens the stall limit and records each progress
 * call. The request path picks how the site behaves, for instance a declared or undeclared length,
 * a redirect or a stall. Tests about trust or address checks call the downloader directly, because
 * they need other limits or another address.
 */
#include "launcher/web_download.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

#include "launcher/local_content.h"
#include "tests/launcher/https_fixture.h"
#include "tests/support/test_support.h"

using namespace quorin;

namespace {

using Call = std::pair<std::uint64_t, std::uint64_t>;
using Calls = std::vector<Call>;

class WebDownload : public ::testing::Test {
protected:
    // Built once for the suite, since each test only sends requests to the site. The directory
    // must exist first, because the site is constructed from its path.
    static void SetUpTestSuite() {
        dir_ = new test::TempDir();
        site_ = new test::LoopbackSite(dir_->Path(), dir_->Path());
    }
    static void TearDownTestSuite() {
        // The reverse of the order of creation: the site was given the directory's path, so it
        // goes before the directory is removed.
        delete site_;
        delete dir_;
    }
    void SetUp() override {
        ASSERT_TRUE(site_->Ready()) << "the loopback HTTPS site did not start";
    }

    // Fetches with the test's authority trusted and the calls recorded.
    bool Fetch(const std::string& path, std::uint64_t cap, std::string& body, std::string& error,
               Calls& calls, long cancelAfter = -1) {
        core::DownloadLimits limits;
        limits.ca_file = site_->CaFile();
        // Keeps the stall test short; the downloader's own default would apply otherwise.
        limits.stall_seconds = 1;
        // A non-empty start makes the later checks for an empty body meaningful: they pass only if
        // the download clears what the caller had there.
        body = "left over";
        auto progress = [&](std::uint64_t received, std::uint64_t total) {
            calls.emplace_back(received, total);
            // The call is recorded before the decision, so the size already counts it. With
            // cancelAfter 0 the first call answers false (1 <= 0 fails); with 1 the first passes
            // and the second answers false; a negative value never cancels.
            return cancelAfter < 0 || static_cast<long>(calls.size()) <= cancelAfter;
        };
        return core::DownloadBytes(site_->Url(path), body, cap, progress, error, limits);
    }

    static test::TempDir* dir_;
    static test::LoopbackSite* site_;
};

test::TempDir* WebDownload::dir_ = nullptr;
test::LoopbackSite* WebDownload::site_ = nullptr;

TEST_F(WebDownload, RefusesAnythingButHttpsBeforeTheNetwork) {
    const std::string plain = "http://127.0.0.1:" + std::to_string(site_->Port()) + "/len/10";
    // The plain address points at the live site's port, so its refusal comes from the scheme and
    // not from an address that nobody answers.
    for (const std::string& address : {plain, std::string(), std::string("não é endereço"),
                                       std::string("ftp://127.0.0.1/len/10")}) {
        std::string body = "x", error;
        int calls = 0;
        // The callback counts and answers true, so a failure here cannot be a cancellation, and
        // the zero count checked below shows that progress never began.
        EXPECT_FALSE(core::DownloadBytes(
            address, body, 100, [&](std::uint64_t, std::uint64_t) { return ++calls > 0; }, error));
        EXPECT_EQ(error, "Endereço de atualização inválido.") << address;
        EXPECT_TRUE(body.empty());
        EXPECT_EQ(calls, 0);
    }
}

TEST_F(WebDownload, DeclaredLengthReportsZeroFirstAndTheTotalTwiceAtTheEnd) {
    // The error starts with a marker word to show that a successful download leaves the caller's
    // string as it was.
    std::string body, error = "antes";
    Calls calls;
    ASSERT_TRUE(Fetch("/len/200000", 200000, body, error, calls));
    EXPECT_EQ(body, test::ServerPattern(200000));
    EXPECT_EQ(error, "antes");
    ASSERT_GE(calls.size(), 3u);
    // The first report comes before any data and already carries the declared length as its total.
    EXPECT_EQ(calls.front(), Call(0, 200000));
    const std::pair<std::uint64_t, std::uint64_t> end{200000, 200000};
    EXPECT_EQ(calls[calls.size() - 1], end);
    // The full count appears in the last two calls, so a caller must accept the same final pair
    // twice. In between the received count may repeat but never falls.
    EXPECT_EQ(calls[calls.size() - 2], end);
    for (std::size_t i = 1; i < calls.size(); ++i) EXPECT_GE(calls[i].first, calls[i - 1].first);
}

TEST_F(WebDownload, UndeclaredLengthReportsZeroTotalsUntilTheLastCall) {
    std::string body, error;
    Calls calls;
    ASSERT_TRUE(Fetch("/nolen/100000", 100000, body, error, calls)) << error;
    EXPECT_EQ(body, test::ServerPattern(100000));
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls.front(), Call(0, 0));
    // Without a declared length the total stays 0 while data arrives, so a caller must not divide
    // by it. Only the last call, left out of this loop, puts the received size in both places.
    for (std::size_t i = 0; i + 1 < calls.size(); ++i) EXPECT_EQ(calls[i].second, 0u);
    EXPECT_EQ(calls.back(), Call(100000, 100000));
}

TEST_F(WebDownload, EmptyBodySucceedsWithZeroReportedTwice) {
    std::string body, error;
    Calls calls;
    ASSERT_TRUE(Fetch("/len/0", 10, body, error, calls)) << error;
    EXPECT_TRUE(body.empty());
    // Even with nothing to receive there is an opening and a closing report, both (0, 0).
    EXPECT_EQ(calls, (Calls{{0, 0}, {0, 0}}));
}

TEST_F(WebDownload, CapIsInclusiveAndCheckedBeforeAnyProgressAndOnEveryChunk) {
    std::string body, error;
    Calls calls;
    // Exactly 70000 bytes under a cap of 70000 is accepted; the next two requests are one byte
    // over.
    EXPECT_TRUE(Fetch("/len/70000", 70000, body, error, calls)) << error;
    calls.clear();
    EXPECT_FALSE(Fetch("/len/70001", 70000, body, error, calls));
    EXPECT_EQ(error, "O arquivo de atualização é maior do que o esperado.");
    // The declared length alone gives this one away, so it is refused before the first progress
    // call.
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(body.empty());
    calls.clear();
    error.clear();
    // With no declared length the excess shows only as data arrives, so progress calls may have
    // happened and are not checked. What was already received must still be discarded.
    EXPECT_FALSE(Fetch("/nolen/70001", 70000, body, error, calls));
    EXPECT_EQ(error, "O arquivo de atualização é maior do que o esperado.");
    EXPECT_TRUE(body.empty());
}

TEST_F(WebDownload, FailuresGiveTheirSentenceAndAnEmptyBody) {
    struct Case {
        const char* path;
        std::string message;
    };
    // The cap used below, 1 << 20 or 1048576 bytes, is above each of these sizes, so none of the
    // failures can come from the size limit. A redirect to plain HTTP is not followed and surfaces
    // as its own 302 status.
    const Case cases[] = {
        {"/nada", "O servidor de atualização respondeu 404."},
        {"/to-http/len/10", "O servidor de atualização respondeu 302."},
        {"/short/100000", "O download chegou incompleto."},
        {"/cut/400000", "A conexão caiu durante o download."},
    };
    for (const Case& c : cases) {
        std::string body, error;
        Calls calls;
        EXPECT_FALSE(Fetch(c.path, 1 << 20, body, error, calls)) << c.path;
        EXPECT_EQ(error, c.message) << c.path;
        EXPECT_TRUE(body.empty()) << c.path;
    }
}

TEST_F(WebDownload, FollowsRedirectsThatStayOnHttps) {
    std::string body, error;
    Calls calls;
    // The cap and the pattern apply to the final answer: 5000 bytes of the target's content, with
    // nothing of the redirect itself in the body.
    ASSERT_TRUE(Fetch("/to-https/len/5000", 5000, body, error, calls)) << error;
    EXPECT_EQ(body, test::ServerPattern(5000));
}

TEST_F(WebDownload, StalledTransferEndsAtTheStallLimit) {
    std::string body, error;
    Calls calls;
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_FALSE(Fetch("/stall/100000", 1 << 20, body, error, calls));
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    EXPECT_EQ(error, "A conexão caiu durante o download.");
    // The stall limit is 1 second; the wider bound leaves room for a slow machine while still
    // failing if the limit is ignored.
    EXPECT_LT(seconds, 6.0);
    EXPECT_TRUE(body.empty());
}

TEST_F(WebDownload, ProgressReturningFalseCancels) {
    // Zero cancels at the opening report and 1 at the report after it, so the recorded calls are 1
    // and 2: nothing is reported once the callback has answered false.
    for (long after : {0L, 1L}) {
        std::string body, error;
        Calls calls;
        EXPECT_FALSE(Fetch("/len/300000", 1 << 20, body, error, calls, after));
        EXPECT_EQ(error, "Download cancelado.");
        EXPECT_TRUE(body.empty());
        EXPECT_EQ(calls.size(), static_cast<std::size_t>(after + 1));
    }
}

TEST_F(WebDownload, UntrustedCertificateIsAConnectionFailure) {
    std::string body, error;
    // Default limits name no authority file, so the site's certificate has nothing to vouch for
    // it. The empty callback shows that progress is optional.
    EXPECT_FALSE(core::DownloadBytes(site_->Url("/len/10"), body, 100, {}, error));
    // The sentence names the engine's site host even though the request went to the loopback
    // address, so it does not echo the address asked for.
    EXPECT_EQ(error, "Não foi possível falar com " + editor::launcher::EngineSiteHost() +
                         ". Verifique a conexão.");
    EXPECT_TRUE(body.empty());
}

TEST_F(WebDownload, TrustedAuthorityStillNeedsTheHostName) {
    // The site's certificate names 127.0.0.1 only: the same server under
    // another name must not be believed, even with its authority trusted.
    core::DownloadLimits limits;
    limits.ca_file = site_->CaFile();
    limits.stall_seconds = 1;
    std::string body = "x", error;
    const std::string other = "https://localhost:" + std::to_string(site_->Port()) + "/len/10";
    EXPECT_FALSE(core::DownloadBytes(other, body, 100, {}, error, limits));
    EXPECT_EQ(error, "Não foi possível falar com " + editor::launcher::EngineSiteHost() +
                         ". Verifique a conexão.");
    EXPECT_TRUE(body.empty());
}

TEST_F(WebDownload, AnotherAuthorityWithTheSameNameIsNotTrusted) {
    // A self-signed authority whose subject is the site's own name, but
    // whose key is another: only the very certificate is trusted.
    const std::filesystem::path other = dir_->Path() / "other-authority.pem";
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before the download reads it.
    std::ofstream(other, std::ios::binary)
        << "-----BEGIN CERTIFICATE-----\n"
           "MIIBkDCCATagAwIBAgIUHbtnrYzuvck/N0aHmpOtS5LYmTswCgYIKoZIzj0EAwIw\n"
           "FDESMBAGA1UEAwwJMTI3LjAuMC4xMCAXDTI2MTIxNzEzNTgyOFoYDzIxMjYxMTIz\n"
           "MTM1ODI4WjAUMRIwEAYDVQQDDAkxMjcuMC4wLjEwWTATBgcqhkjOPQIBBggqhkjO\n"
           "PQMBBwNCAARwVY7PwKw/ryh/P+8s+eY2sZxYtRb20NX0G5aMMjQCLG1O1GprJfCk\n"
           "h0NKT2OWoeRWSqxCPFChKNqmZa8mT0x3o2QwYjAdBgNVHQ4EFgQUdCgCyAgBURR0\n"
           "tB60NKpWX10TSvQwHwYDVR0jBBgwFoAUdCgCyAgBURR0tB60NKpWX10TSvQwDwYD\n"
           "VR0TAQH/BAUwAwEB/zAPBgNVHREECDAGhwR/AAABMAoGCCqGSM49BAMCA0gAMEUC\n"
           "IQCKCSm4dIvfMNBDcsqLA7CEP/JJbeb0xIvRPEz6svcA2wIgJnIroTKSkMwS1bmi\n"
           "P0D0Gm7Yu1/6Dt9VHOlver3eD+s=\n"
           "-----END CERTIFICATE-----\n";
    core::DownloadLimits limits;
    limits.ca_file = other.string();
    std::string body = "x", error;
    EXPECT_FALSE(core::DownloadBytes(site_->Url("/len/10"), body, 100, {}, error, limits));
    EXPECT_EQ(error, "Não foi possível falar com " + editor::launcher::EngineSiteHost() +
                         ". Verifique a conexão.");
    EXPECT_TRUE(body.empty());
}

}  // namespace
