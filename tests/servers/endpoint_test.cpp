/*
 * Address texts are parsed into an endpoint, printed back and classed as wildcard or loopback, all
 * from tables of literal cases. Accepted texts are checked field by field; refused ones must give
 * an exact message and leave the caller's endpoint as it was. The last two tests build endpoints
 * directly, which pins printing and classification without going through the parser.
 */
#include "servers/endpoint.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using quorin::server::Endpoint;
using quorin::server::IsIpv4;
using quorin::server::ParseEndpoint;

struct Accepted {
    const char* in;
    const char* host;
    unsigned port;
    const char* text;
    bool wildcard;
    bool loopback;
};

TEST(Endpoint, AcceptedTextsGiveHostPortTextAndClass) {
    // 252 digits and a letter make 253 characters, the longest name accepted here; the refusal
    // test uses 254.
    const std::string name253 = std::string(252, '1') + "a";
    const Accepted cases[] = {
        {"127.0.0.1:27015", "127.0.0.1", 27015, "127.0.0.1:27015", false, true},
        {":27015", "", 27015, ":27015", true, false},
        {"0.0.0.0:0", "0.0.0.0", 0, "0.0.0.0:0", true, false},
        {"[::]:27015", "::", 27015, "[::]:27015", true, false},
        {"[::1]:27015", "::1", 27015, "[::1]:27015", false, true},
        {"localhost:1", "localhost", 1, "localhost:1", false, true},
        {"LOCALHOST:1", "LOCALHOST", 1, "LOCALHOST:1", false, false},
        {"maquina-1:27015", "maquina-1", 27015, "maquina-1:27015", false, false},
        {"127.1.2.3:00080", "127.1.2.3", 80, "127.1.2.3:80", false, true},
        {"010.0.0.1:65535", "010.0.0.1", 65535, "010.0.0.1:65535", false, false},
        {"[fe80::1.2]:9", "fe80::1.2", 9, "[fe80::1.2]:9", false, false},
    };
    for (const Accepted& c : cases) {
        SCOPED_TRACE(c.in);
        Endpoint out;
        std::string error;
        // Stops at the first refused text, since the checks below would read an endpoint that was
        // never filled.
        ASSERT_TRUE(ParseEndpoint(c.in, out, error)) << error;
        EXPECT_EQ(out.Host, c.host);
        EXPECT_EQ(out.Port, c.port);
        EXPECT_EQ(out.Text(), c.text);
        EXPECT_EQ(out.Wildcard(), c.wildcard);
        EXPECT_EQ(out.Loopback(), c.loopback);
        EXPECT_TRUE(error.empty());
    }
    Endpoint longName;
    std::string error;
    EXPECT_TRUE(ParseEndpoint(name253 + ":1", longName, error)) << error;
    EXPECT_EQ(longName.Host, name253);
}

TEST(Endpoint, RefusedTextsLeaveTheEndpointAndSayWhy) {
    const std::string missingPort =
        "falta a porta: escreva endereco:porta (127.0.0.1:27015, [::1]:27015 ou :27015)";
    const std::string brackets = "um IPv6 vai entre colchetes, com a porta depois: [::1]:27015";
    const std::string name254 = std::string(253, '1') + "a";
    // The twenty-digit port does not fit in 64 bits, so a number that overflows has to be refused
    // like 65536.
    const struct {
        std::string in;
        std::string message;
    } cases[] = {
        {"localhost", missingPort},
        {"", missingPort},
        {"[::1]", brackets},
        {"[::1]x", brackets},
        {"[::1", brackets},
        {"[]:1", "\"\" nao e um endereco IPv6"},
        {"[abc]:1", "\"abc\" nao e um endereco IPv6"},
        {"[fe80::1%2]:1", "\"fe80::1%2\" nao e um endereco IPv6"},
        {"::1:27015", "um IPv6 vai entre colchetes: [::1]:27015"},
        {"1.2.3.999:80", "\"1.2.3.999\" nao e um endereco nem um nome de maquina"},
        {"1.2.3:80", "\"1.2.3\" nao e um endereco nem um nome de maquina"},
        {"maq_1:80", "\"maq_1\" nao e um endereco nem um nome de maquina"},
        {name254 + ":1", "\"" + name254 + "\" nao e um endereco nem um nome de maquina"},
        {"127.0.0.1:65536", "\"65536\" nao e uma porta (0 a 65535)"},
        {"127.0.0.1:", "\"\" nao e uma porta (0 a 65535)"},
        {"127.0.0.1:+1", "\"+1\" nao e uma porta (0 a 65535)"},
        {"127.0.0.1:99999999999999999999", "\"99999999999999999999\" nao e uma porta (0 a 65535)"},
        {"[::1]:x", "\"x\" nao e uma porta (0 a 65535)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        Endpoint out{"keep", 7};
        std::string error;
        EXPECT_FALSE(ParseEndpoint(c.in, out, error));
        EXPECT_EQ(error, c.message);
        EXPECT_EQ(out, (Endpoint{"keep", 7}));
    }
}

TEST(Endpoint, DefaultTextIsDashAndEmptyHostWithPortShowsTheColon) {
    // The dash needs both an empty host and port 0; either one set brings the colon form back.
    EXPECT_EQ(Endpoint{}.Text(), "-");
    EXPECT_EQ((Endpoint{"", 27015}).Text(), ":27015");
    EXPECT_EQ((Endpoint{"host", 0}).Text(), "host:0");
    EXPECT_TRUE(Endpoint{}.Wildcard());
}

TEST(Endpoint, Ipv4TestAndLoopbackNeedFourParts) {
    // A part may have leading zeros up to three digits: "010" passes, "0001" does not.
    const struct {
        const char* text;
        bool ipv4;
    } cases[] = {
        {"127.0.0.1", true},  {"255.255.255.255", true}, {"010.0.0.1", true},   {"127.0.0", false},
        {"1.2.3.4.5", false}, {"1.2.3.256", false},      {"1..2.3", false},     {"1.2.3.", false},
        {"+1.2.3.4", false},  {" 1.2.3.4", false},       {"1.2.3.0001", false}, {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsIpv4(c.text), c.ipv4) << c.text;
    // A leading "127." is not enough for loopback; the host must first be a full IPv4 address.
    EXPECT_FALSE((Endpoint{"127.0.0", 1}).Loopback());
    EXPECT_FALSE((Endpoint{"127.example", 1}).Loopback());
}

}  // namespace
