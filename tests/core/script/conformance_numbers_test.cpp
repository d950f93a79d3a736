// Integers, reals, vectors, colours, the number natives and the seeded
// random generator, with their faults.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/foundation/libm.h"
#include "core/script/number.h"
#include "tests/core/script/conformance_support.h"

using namespace quorin::test::conformance;

// The operands pair each sign with each other, because negative operands separate rounding towards
// zero from rounding down: -7 / 2 must give -3, not -4, and -7 % 2 must give -1. Chains pin
// left-to-right grouping: 100 / 10 / 5 is 2, where grouping from the right would give 50. The
// 64-bit edge cases have results that just fit, such as -2^62 * 2 = -2^63, so an overflow check
// that is too eager fails here. m % -1 has to be 0, although the matching quotient does not fit. A
// leading zero does not mean octal: 0123 is 123.
TEST(Conformance, IntegerArithmetic) {
    const Case cases[] = {
        Prints(
            "division rounds towards zero and the remainder takes the dividend's sign",
            Start("escreva(texto(7 / 2) + \" \" + texto(-7 / 2) + \" \" + texto(7 / -2) + \" \" + "
                  "texto(-7 / -2))\n"
                  "escreva(texto(7 % 2) + \" \" + texto(-7 % 2) + \" \" + texto(7 % -2) + \" \" + "
                  "texto(-7 % -2))\n"
                  "escreva(texto(100 / 10 / 5) + \" \" + texto(7 % 4 * 2) + \" \" + "
                  "texto(2 + 3 * 4) + \" \" + texto(8 - 3 - 2) + \" \" + texto(2 - -3))\n"),
            "3 -3 -3 3\n1 -1 1 -1\n2 6 14 3 5\n"),
        Prints("results at the edges of 64 bits",
               Start("m: inteiro = -9223372036854775807 - 1\n"
                     "escreva(texto(m))\n"
                     "escreva(texto(m % -1))\n"
                     "escreva(texto(m * 1) + \" \" + texto(0 * m) + \" \" + texto(m / 1))\n"
                     "escreva(texto(-4611686018427387904 * 2))\n"
                     "escreva(texto(m + 9223372036854775807))\n"
                     "escreva(texto(9223372036854775807 - 9223372036854775807))\n"
                     "escreva(texto(abs(-9223372036854775807)))\n"),
               "-9223372036854775808\n0\n-9223372036854775808 0 -9223372036854775808\n"
               "-9223372036854775808\n-1\n0\n9223372036854775807\n"),
        Prints(
            "literals in other bases and with separators",
            Start("escreva(texto(0xFF) + \" \" + texto(0b101) + \" \" + texto(1_000_000) + \" \" + "
                  "texto(0123))\n"
                  "escreva(texto(0x7FFF_FFFF_FFFF_FFFF))\n"),
            "255 5 1000000 123\n9223372036854775807\n"),
    };
    for (const Case& c : cases) Check(c);
}

// These are the counterparts of the edge cases above: each overflow passes the 64-bit range by as
// little as one, and must stop the program instead of wrapping. The operand -2^63 gets most of the
// attention because its negation, its abs, and its product or quotient with -1 would all be 2^63,
// one more than the largest integer.
TEST(Conformance, IntegerFaults) {
    struct Fault {
        const char* name;
        std::string body;  // the faulting statement is the body's last line
        int line;          // line of the faulting statement in the program
        std::string message;
    };
    // The lowest integer is built by a subtraction because its magnitude, 2^63, does not fit in a
    // signed 64-bit integer. The text ends with a newline, so prefixing it to a body moves the
    // faulting statement down one line.
    const std::string min = "m: inteiro = -9223372036854775807 - 1\n";
    // With x = 2^62, x + x and x * 2 are both 2^63 and would wrap to the lowest integer, while x *
    // 4 is 2^64 and would wrap to 0. A check that looks just at the sign of the product would miss
    // the last one, so both products are kept.
    const Fault cases[] = {
        {"sum past the largest", "x: inteiro = 4611686018427387904\nescreva(texto(x + x))\n", 4,
         kOverflow},
        {"product past the largest", "x: inteiro = 4611686018427387904\nescreva(texto(x * 4))\n", 4,
         kOverflow},
        {"product of two past the largest",
         "x: inteiro = 4611686018427387904\nescreva(texto(x * 2))\n", 4, kOverflow},
        {"difference below the lowest", min + "escreva(texto(m - 1))\n", 4, kOverflow},
        {"negated lowest", min + "escreva(texto(-m))\n", 4, kOverflow},
        {"lowest times minus one", min + "escreva(texto(-1 * m))\n", 4, kOverflow},
        {"lowest divided by minus one", min + "escreva(texto(m / -1))\n", 4, kOverflow},
        {"abs of the lowest", min + "escreva(texto(abs(m)))\n", 4, kOverflow},
        {"division by zero", "z: inteiro = 0\nescreva(texto(5 / z))\n", 4, "divisao por zero"},
        {"remainder by zero", "z: inteiro = 0\nescreva(texto(5 % z))\n", 4,
         "resto de divisao por zero"},
        {"zero divided by zero", "escreva(texto(0 / 0))\n", 3, "divisao por zero"},
    };
    for (const Fault& f : cases) {
        // The empty string is the output expected before the fault: the bad operation is evaluated
        // inside the argument of escreva, so nothing may be printed.
        Check(Faults(f.name, Start(f.body), "", At(f.line, f.message)));
    }
}

// The overflow sits in a constant's initial value and the start hook is empty, so the fault can
// come from nowhere but the initialisation. It has to carry the line of the declaration, 2, and
// not that of the hook.
TEST(Conformance, AFaultInTheInitialValuesStopsTheStart) {
    Check(Faults("overflow in a constant",
                 "modulo M\nconstante X: inteiro = 9223372036854775807 + 1\nao iniciar\nfim\n", "",
                 At(2, kOverflow)));
}

TEST(Conformance, RealsRoundToSinglePrecisionAndPrintShortest) {
    Check(PrintsEach("text of reals", {
                                          {"0.1", "0.1"},
                                          {"1.0 / 3.0", "0.33333334"},
                                          {"100.0", "100"},
                                          {"2.5", "2.5"},
                                          {"-0.5", "-0.5"},
                                          {"7.0", "7"},
                                          {"1234.5677490234375", "1234.5677"},
                                          {"123456.7890625", "123456.79"},
                                          {"16777216.0", "16777216"},
                                          {"123456792.0", "123456790"},
                                          {"1e8", "100000000"},
                                          {"1e9", "1e9"},
                                          {"1e10", "1e10"},
                                          {"0.05", "0.05"},
                                          {"0.00001", "0.00001"},
                                          {"0.000001", "1e-6"},
                                          {"1.5e-7", "1.5e-7"},
                                          {"1.17549435e-38", "1.1754944e-38"},
                                          {"1e38", "1e38"},
                                          {"-0.0", "0"},
                                          {"3.4028234e38", "3.40282347e38"},
                                          {"1e-50", "0"},
                                          {"1.5e-3", "0.0015"},
                                          {"2.5E+2", "250"},
                                          {"12345000000.0", "1.2345e10"},
                                          {"-1.5e-7", "-1.5e-7"},
                                          {"0.000123", "0.000123"},
                                          {"12345678.0", "12345678"},
                                          {"999999999.0", "1e9"},
                                          {"1.1", "1.1"},
                                          {"16777217.0", "16777216"},
                                      }));
    // These sums would differ if an intermediate were kept in 64 bits. 16777216 is 2^24, above
    // which reals are 2 apart; adding 1 lands halfway and goes to the even neighbour, 16777216
    // again. An integer mixed with a real is converted first, so 16777216 + 0.5 loses its half the
    // same way. The largest integer converts upwards to exactly 2^63. The last argument holds
    // declarations that the expressions can use, here x.
    Check(PrintsEach("every operation rounds to a 32-bit real",
                     {
                         {"16777216.0 + 1.0", "16777216"},
                         {"16777216 + 0.5", "16777216"},
                         {"1 + 2.5", "3.5"},
                         {"7.0 / 2.0", "3.5"},
                         {"-3 * 0.5", "-1.5"},
                         {"x * 2", "5"},
                         {"real(16777217)", "16777216"},
                         {"real(-3)", "-3"},
                         {"real(9223372036854775807)", R(9223372036854775808.0f)},
                     },
                     "x: real = 2.5\n"));
}

// g * 10.0 passes the largest real, about 3.4e38, and gives an infinity without a fault; dividing
// by NaN does not fault either. Against NaN, <= and >= are true while < and > are false, so each
// behaves as the negation of the opposite strict comparison and must not be replaced by the IEEE
// one. maior and menor return their second argument when a comparison with NaN fails, so the
// argument order matters: maior(n, 1.0) is 1 but maior(1.0, n) is NaN. A result that differs from
// itself is how NaN is recognised here.
TEST(Conformance, InfinitiesAndNotANumberFollowTheirRules) {
    // i is an infinity reached without a fault, n the not-a-number of i - i.
    Check(PrintsEach("comparisons and natives on infinities and NaN",
                     {
                         {"i > g", "verdadeiro"},
                         {"n == n", "falso"},
                         {"n != n", "verdadeiro"},
                         {"n < 1.0", "falso"},
                         {"n <= 1.0", "verdadeiro"},
                         {"n >= 1.0", "verdadeiro"},
                         {"n > 1.0", "falso"},
                         {"0.0 == -0.0", "verdadeiro"},
                         {"q != q", "verdadeiro"},
                         {"maior(n, 1.0)", "1"},
                         {"menor(n, 2.0)", "2"},
                         {"maior(1.0, n) != maior(1.0, n)", "verdadeiro"},
                         {"limitar(n, 0.0, 1.0) != limitar(n, 0.0, 1.0)", "verdadeiro"},
                         {"abs(n) != abs(n)", "verdadeiro"},
                         {"piso(n) != teto(n)", "verdadeiro"},
                         {"arredondar(i) > g", "verdadeiro"},
                         {"raiz(i) > g", "verdadeiro"},
                         {"abs(-i) > g", "verdadeiro"},
                         {"piso(i) > g", "verdadeiro"},
                         {"teto(-i) < -g", "verdadeiro"},
                         {"potencia(i, 0.0)", "1"},
                         {"exp(-100.0) < 1e-30", "verdadeiro"},
                         {"arco_tangente(i)", R(quorin_libm_atanf(INFINITY))},
                     },
                     "g: real = 3.0e38\ni: real = g * 10.0\nn: real = i - i\nq: real = 1.0 / n\n"));
}

TEST(Conformance, TheSignOfZeroIsKept) {
    // The sign of a zero shows only through arco_tangente2 against -1.
    const std::string plus = R(quorin_libm_atan2f(0.0f, -1.0f));
    // atan2 with a negative second argument returns plus pi for a positive zero and minus pi for a
    // negative one, which turns an invisible sign into different text.
    const std::string minus = R(quorin_libm_atan2f(-0.0f, -1.0f));
    // If both texts were equal, the table below would pass whatever sign the zeros had, so the
    // test stops here instead of going on.
    ASSERT_NE(plus, minus);
    // Negation has to flip the sign bit: computing 0 - z would give a positive zero. teto(-0.5),
    // arredondar(-0.4) and raiz(-z) keep the minus sign, and abs(-z) is expected to keep it too,
    // so an abs that clears the sign bit would fail. The trip through inteiro loses the sign,
    // since integers have a single zero.
    Check(PrintsEach("zeros and their signs",
                     {
                         {"arco_tangente2(z, -1.0)", plus},
                         {"arco_tangente2(-z, -1.0)", minus},
                         {"arco_tangente2(teto(-0.5), -1.0)", minus},
                         {"arco_tangente2(piso(0.5), -1.0)", plus},
                         {"arco_tangente2(raiz(-z), -1.0)", minus},
                         {"arco_tangente2(abs(-z), -1.0)", minus},
                         {"arco_tangente2(arredondar(-0.4), -1.0)", minus},
                         {"arco_tangente2(real(inteiro(-0.5)), -1.0)", plus},
                     },
                     "z: real = 0.0\n"));
}

// Arithmetic may reach an infinity quietly, but division by zero, conversion to integer and the
// natives listed here must fault instead of passing on a value that does not fit.
TEST(Conformance, RealFaults) {
    struct Fault {
        const char* name;
        std::string expr;
        std::string message;
    };
    // The conversion to integer excludes both ends: 2^63 is one too large, and -2^63 is refused
    // although a 64-bit integer could hold it. NaN must be refused as well, and it fails every
    // ordinary range comparison. The natives test their results, so seno(i) faults because it
    // yields NaN. interpolar(-3e38, 3e38, 0.5) faults although the midpoint is 0, because the
    // difference of the ends, 6e38, is already too large. The fault raised by distancia_plana
    // names \"distancia\".
    const Fault cases[] = {
        {"real division by zero", "1.0 / 0.0", "divisao por zero"},
        {"real division by minus zero", "1.0 / -0.0", "divisao por zero"},
        {"zero divided by zero", "0.0 / 0.0", "divisao por zero"},
        {"vector divided by zero", "vetor3(1, 2, 3) / 0.0", "divisao por zero"},
        {"real too large for an integer", "inteiro(1e19)", "este real nao cabe num inteiro"},
        {"two to the 63rd", "inteiro(9223372036854775808.0)", "este real nao cabe num inteiro"},
        {"minus two to the 64th", "inteiro(-18446744073709551616.0)",
         "este real nao cabe num inteiro"},
        {"NaN to integer", "inteiro(n)", "este real nao cabe num inteiro"},
        {"the lowest integer as a real", "inteiro(-9223372036854775808.0)",
         "este real nao cabe num inteiro"},
        {"an infinity to integer", "inteiro(i)", "este real nao cabe num inteiro"},
        {"square root of a negative", "raiz(-1.0)",
         "\"raiz\" de um numero negativo nao existe nos reais"},
        {"log of zero", "log(0.0)", "\"log\" so existe para numeros maiores que zero"},
        {"log of a negative", "log(-1.0)", "\"log\" so existe para numeros maiores que zero"},
        {"arcsine past one", "arco_seno(1.5)", "\"arco_seno\" so existe entre -1 e 1"},
        {"arccosine below minus one", "arco_cosseno(-1.5)",
         "\"arco_cosseno\" so existe entre -1 e 1"},
        {"power too large", "potencia(10.0, 39.0)",
         "o resultado de \"potencia\" nao cabe num real"},
        {"power without a real result", "potencia(-1.0, 0.5)",
         "o resultado de \"potencia\" nao cabe num real"},
        {"exponential too large", "exp(100.0)", "o resultado de \"exp\" nao cabe num real"},
        {"sine of an infinity", "seno(i)", "o resultado de \"seno\" nao cabe num real"},
        {"cosine of an infinity", "cosseno(i)", "o resultado de \"cosseno\" nao cabe num real"},
        {"log of an infinity", "log(i)", "o resultado de \"log\" nao cabe num real"},
        {"interpolating by an infinity", "interpolar(0.0, 1.0, i)",
         "o resultado de \"interpolar\" nao cabe num real"},
        {"interpolation too wide", "interpolar(-3e38, 3e38, 0.5)",
         "o resultado de \"interpolar\" nao cabe num real"},
        {"distance too large", "distancia(vetor2(3e38, 0), vetor2(-3e38, 0))",
         "o resultado de \"distancia\" nao cabe num real"},
        {"flat distance too large", "distancia_plana(vetor3(3e38, 0, 0), vetor3(-3e38, 0, 0))",
         "o resultado de \"distancia\" nao cabe num real"},
        {"length too large", "comprimento(vetor3(3e38, 3e38, 0))",
         "o resultado de \"comprimento\" nao cabe num real"},
    };
    for (const Fault& f : cases) {
        Check(Faults(
            f.name,
            Start("i: real = 3e38 * 10.0\nn: real = i - i\nescreva(texto(" + f.expr + "))\n"), "",
            At(5, f.message)));
    }
}

// Expected texts for the transcendental functions come from calling the same quorin_libm
// functions, not from written decimals, so the script has to give the same 32-bit result as that
// library and not merely a close one.
TEST(Conformance, NativesOnNumbers) {
    // Halves round away from zero, so -2.5 gives -3. 0.49999997 must give 0: adding 0.5 in 32 bits
    // would round up to 1 before any floor. With limits reversed, limitar(5, 10, 0) gives 0, as
    // raising to the lower limit first and then capping at the upper does. interpolar does not
    // clamp its factor: 2.0 between 1 and 2 gives 3. distancia_plana skips y, so (0, 7, 0) to (3,
    // -2, 4) is 5. For colours, distancia and normalizar work on the first two components. The
    // largest magnitude inteiro takes here is 2^63 - 2^39, the real next to 2^63.
    Check(PrintsEach(
        "results of the number natives",
        {
            {"abs(-4)", "4"},
            {"abs(7)", "7"},
            {"abs(-2.5)", "2.5"},
            {"piso(-0.5)", "-1"},
            {"piso(2.7)", "2"},
            {"teto(2.1)", "3"},
            {"teto(-1.5)", "-1"},
            {"piso(1e10)", "1e10"},
            {"arredondar(2.5)", "3"},
            {"arredondar(-2.5)", "-3"},
            {"arredondar(1.5)", "2"},
            {"arredondar(0.49999997)", "0"},
            {"raiz(16.0)", "4"},
            {"raiz(2)", R(std::sqrt(2.0f))},
            {"potencia(2.0, 10.0)", R(quorin_libm_powf(2.0f, 10.0f))},
            {"potencia(2, 0.5)", R(quorin_libm_powf(2.0f, 0.5f))},
            {"exp(1.0)", R(quorin_libm_expf(1.0f))},
            {"log(2.0)", R(quorin_libm_logf(2.0f))},
            {"seno(1.0)", R(quorin_libm_sinf(1.0f))},
            {"cosseno(1.0)", R(quorin_libm_cosf(1.0f))},
            {"tangente(1.0)", R(quorin_libm_tanf(1.0f))},
            {"arco_seno(0.5)", R(quorin_libm_asinf(0.5f))},
            {"arco_seno(1.0)", R(quorin_libm_asinf(1.0f))},
            {"arco_cosseno(-1.0)", R(quorin_libm_acosf(-1.0f))},
            {"arco_tangente(1.0)", R(quorin_libm_atanf(1.0f))},
            {"arco_tangente2(1.0, 2.0)", R(quorin_libm_atan2f(1.0f, 2.0f))},
            {"maior(2, 7)", "7"},
            {"maior(2.5, 1)", "2.5"},
            {"menor(-1, 3)", "-1"},
            {"menor(2, 1.5)", "1.5"},
            {"limitar(12, 0, 10)", "10"},
            {"limitar(-5, 0, 10)", "0"},
            {"limitar(5, 10, 0)", "0"},
            {"limitar(5.5, 0, 1)", "1"},
            {"limitar(5.0, 10.0, 0.0)", "0"},
            {"limitar(0.5, 0.0, 1.0)", "0.5"},
            {"interpolar(0, 10, 0.5)", "5"},
            {"interpolar(1.0, 2.0, 2.0)", "3"},
            {"interpolar(vetor2(0, 0), vetor2(2, 4), 0.5)", "vetor2(1, 2)"},
            {"interpolar(vetor3(1, 1, 1), vetor3(3, 5, 7), 0.5)", "vetor3(2, 3, 4)"},
            {"interpolar(cor(0, 0, 0), cor(255, 255, 255), 0.5)", "cor(127.5, 127.5, 127.5, 255)"},
            {"distancia(vetor3(1, 2, 3), vetor3(4, 6, 3))", "5"},
            {"distancia(vetor2(0, 0), vetor2(3, 4))", "5"},
            {"distancia(cor(0, 0, 9), cor(3, 4, 0))", "5"},
            {"distancia_plana(vetor3(0, 7, 0), vetor3(3, -2, 4))", "5"},
            {"distancia_plana(vetor2(0, 0), vetor2(3, 4))", "5"},
            {"comprimento(vetor2(3, 4))", "5"},
            {"comprimento(vetor3(2, 3, 6))", "7"},
            {"normalizar(vetor3(0, 0, 0))", "vetor3(0, 0, 0)"},
            {"normalizar(vetor2(3, 4))", "vetor2(0.6, 0.8)"},
            {"normalizar(vetor3(0, 3, 4))", "vetor3(0, 0.6, 0.8)"},
            {"normalizar(cor(3, 4, 7, 9))", "cor(0.6, 0.8, 7, 9)"},
            {"inteiro(-2.7)", "-2"},
            {"inteiro(2.9)", "2"},
            {"inteiro(9223371487098961920.0)", "9223371487098961920"},
            {"inteiro(-9223371487098961920.0)", "-9223371487098961920"},
        }));
}

TEST(Conformance, VectorsAndColours) {
    // The weights 1, 10 and 100 give 1 + 20 + 300 = 321, so swapped components would change the
    // sum. u is a copy of v: u.x = 7 runs before the expressions, yet v must still read as 1, 2,
    // 3. Assigning to l[0].z, on the other hand, has to reach the element inside the list and not
    // a temporary copy. A colour declared without a value is opaque white, and the second
    // component of a vetor2 is called z.
    Check(PrintsEach("vector arithmetic, components and text",
                     {
                         {"v + vetor3(1, 1, 1)", "vetor3(2, 3, 4)"},
                         {"v - vetor3(1, 1, 1)", "vetor3(0, 1, 2)"},
                         {"v * 2", "vetor3(2, 4, 6)"},
                         {"v / 2", "vetor3(0.5, 1, 1.5)"},
                         {"-v", "vetor3(-1, -2, -3)"},
                         {"v.x + v.y * 10.0 + v.z * 100.0", "321"},
                         {"w", "vetor2(1.5, -2)"},
                         {"w.z", "-2"},
                         {"c", "cor(255, 255, 255, 255)"},
                         {"cor(255, 0, 0)", "cor(255, 0, 0, 255)"},
                         {"cor(1, 2, 3, 4).a", "4"},
                         {"v == vetor3(1.0, 2.0, 3.0)", "verdadeiro"},
                         {"v != vetor3(1.0, 2.0, 3.0)", "falso"},
                         {"w == vetor2(1.5, 2)", "falso"},
                         {"u", "vetor3(7, 2, 3)"},
                         {"l[0]", "vetor2(0, 9)"},
                     },
                     "v: vetor3 = vetor3(1, 2, 3)\nw: vetor2 = vetor2(1.5, -2)\nc: cor\n"
                     "u: vetor3 = v\nu.x = 7\nl: lista de vetor2 = [vetor2(0, 0)]\nl[0].z = 9\n"));
}

TEST(Conformance, RandomDrawsFollowTheSeededGenerator) {
    // The reference generator agrees with the language's worked seeds first.
    Pcg32 check;
    // These constants anchor the reference generator itself; without them, an error shared by it
    // and the interpreter would go unnoticed. The value of mixed for zero seeds is the well-known
    // first output of SplitMix64 from state 0.
    check.Seed(0, 0);
    EXPECT_EQ(check.mixed, 0xE220A8397B1DCDAFull);
    EXPECT_EQ(check.state, 0x0160094C628E6FBDull);
    // Unequal seeds also exercise how the two are combined, and seeding the same object again has
    // to discard the earlier state.
    check.Seed(2, 1);
    EXPECT_EQ(check.state, 0x7E7ED21EB10A56A3ull);

    // Each draw advances one shared state, so the order of these statements is part of the test: a
    // call that consumed a different number of draws would shift the lines after it. The limits
    // cover an interval of one value, reversed limits, and 0 to 4294967294, whose 2^32 - 1 values
    // are the widest interval accepted. The same width is tried from the lowest integer, and ten
    // values are taken at the very top, where adding the offset must not overflow.
    const std::string body =
        "escreva(texto(aleatorio(1, 6)))\nescreva(texto(aleatorio(1, 6)))\n"
        "escreva(texto(aleatorio(1, 6)))\nescreva(texto(aleatorio()))\n"
        "escreva(texto(aleatorio_real(2.0, 4.0)))\nescreva(texto(aleatorio(5, 5)))\n"
        "escreva(texto(aleatorio(5, 4)))\nescreva(texto(aleatorio(0, 4294967294)))\n"
        "escreva(texto(aleatorio(-3, 3)))\nescreva(texto(aleatorio_real(4, 2)))\n"
        "m: inteiro = -9223372036854775807 - 1\n"
        "escreva(texto(aleatorio(m, m + 4294967294)))\n"
        "escreva(texto(aleatorio(9223372036854775807 - 9, 9223372036854775807)))\n"
        "escreva(texto(sorteia()))\n";
    // A draw made inside a function has to come from the same generator as those in the hook, so
    // this call is placed last, after the state has moved on.
    const std::string before = "funcao sorteia(): inteiro\nretorne aleatorio(10, 20)\nfim\n";
    Pcg32 g;
    // The comparison holds only if the program under test starts from this same pair of seeds.
    g.Seed(kSeedA, kSeedB);
    std::string expected;
    // One round stands for one tick. The generator is deliberately not seeded again between them,
    // so the second round differs from the first. Calls here must stay in step with the statements
    // in body, one for one; changing either side means changing the other.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 3; ++i) expected += qs::IntegerToText(g.Between(1, 6)) + "\n";
        expected += R(g.Unit()) + "\n";
        expected += R(g.Real(2.0f, 4.0f)) + "\n";
        expected += qs::IntegerToText(g.Between(5, 5)) + "\n";
        expected += qs::IntegerToText(g.Between(5, 4)) + "\n";
        expected += qs::IntegerToText(g.Between(0, 4294967294)) + "\n";
        expected += qs::IntegerToText(g.Between(-3, 3)) + "\n";
        expected += R(g.Real(4.0f, 2.0f)) + "\n";
        // INT64_MIN + 4294967294 is far from the upper limit, so this sum cannot overflow in C++
        // either.
        expected += qs::IntegerToText(g.Between(INT64_MIN, INT64_MIN + 4294967294)) + "\n";
        expected += qs::IntegerToText(g.Between(INT64_MAX - 9, INT64_MAX)) + "\n";
        expected += qs::IntegerToText(g.Between(10, 20)) + "\n";
    }
    // Both values of fuse are checked against the same expected text, so the setting may not alter
    // the number or order of draws. Each run has to begin from the seeds again, since expected is
    // computed just once.
    for (bool fuse : {true, false}) {
        // Two ticks in a row: the generator's state carries from one run to the next.
        Outcome ran = RunProgram(Tick(body, before), qs::HookKind::CadaTick, fuse, 2);
        // A program that did not compile gives no output worth comparing, so this check ends the
        // test, while the ones after it let the remaining results be reported together.
        ASSERT_TRUE(ran.compiled) << ran.diagnostics;
        EXPECT_TRUE(ran.ok) << ran.fault;
        EXPECT_EQ(ran.output, expected);
        EXPECT_EQ(ran.heap, "");
    }
}

// 0 to 4294967295 holds 2^32 values, one more than the widest interval the previous test accepts.
// In the other two cases, upper minus lower does not fit in a signed 64-bit integer: over the
// whole range it would wrap to -1, and from the lowest to zero it would wrap to a negative number.
// A width computed that way would pass for reversed limits, which are allowed, instead of being
// refused.
TEST(Conformance, RandomFaults) {
    const std::string wide = "\"aleatorio\" nao cobre um intervalo maior que 4 bilhoes";
    const std::pair<const char*, const char*> cases[] = {
        {"a width of 2^32", "aleatorio(0, 4294967295)"},
        {"the whole integer range", "aleatorio(-9223372036854775807 - 1, 9223372036854775807)"},
        {"from the lowest to zero", "aleatorio(-9223372036854775807 - 1, 0)"},
    };
    for (const auto& [name, call] : cases) {
        Case c = Faults(name, Tick(std::string("escreva(texto(") + call + "))\n"), "", At(3, wide));
        // The program comes from Tick, so the case has to name the tick hook; the cases built with
        // Start leave this field as Faults sets it.
        c.hook = qs::HookKind::CadaTick;
        Check(c);
    }
}

// The same ends and factor fault when interpolar is given plain reals, so the two forms must not
// be made to share one check. The line printed in between proves that the infinite component got
// past interpolar, and that output written before a fault is kept.
TEST(Conformance, VectorNativesDoNotCheckWhatTheyDoNotName) {
    // interpolar of vectors leaves its components unchecked; comprimento
    // checks its result.
    Check(Faults("an infinite vector passes interpolar and stops at comprimento",
                 Start("v: vetor2 = interpolar(vetor2(-3e38, 0), vetor2(3e38, 0), 0.5)\n"
                       "escreva(\"sem falha\")\nescreva(texto(comprimento(v)))\n"),
                 "sem falha\n", At(5, "o resultado de \"comprimento\" nao cabe num real")));
    // Arithmetic on colours treats all four components alike and does not clamp them: negation
    // gives negative components, and halving an opaque colour halves its alpha to 127.5. In
    // -vetor2(0, 1) the first component becomes minus zero, which prints as 0.
    Check(PrintsEach("colour arithmetic",
                     {
                         {"-cor(1, 2, 3, 4)", "cor(-1, -2, -3, -4)"},
                         {"cor(1, 2, 3, 4) + cor(1, 1, 1, 1)", "cor(2, 3, 4, 5)"},
                         {"cor(10, 20, 30) * 0.5", "cor(5, 10, 15, 127.5)"},
                         {"cor(10, 20, 30, 40) / 4", "cor(2.5, 5, 7.5, 10)"},
                         {"-vetor2(0, 1)", "vetor2(0, -1)"},
                     }));
}

// Division is what makes the conversion visible. If the literal stayed an integer, metade(7) would
// give 3 instead of 3.5, um() / 2 would give 0, and v.y / 2 would give 2. Each row covers a
// different place where the literal meets a real: an argument, a returned value, a declared
// variable, or a component. The last argument supplies functions, kept apart from the statements
// before it.
TEST(Conformance, IntegerLiteralsBecomeRealsWhereARealIsWanted) {
    Check(PrintsEach("arguments, results, declarations and components",
                     {
                         {"metade(7)", "3.5"},
                         {"um() / 2", "0.5"},
                         {"x / 4", "0.75"},
                         {"-x / 2", "-1.5"},
                         {"maior(x, 1) / 2", "1.5"},
                         {"v.y / 2", "2.5"},
                         {"[x, 2.0]", "[3, 2]"},
                     },
                     "x: real = 3\nv: vetor3\nv.y = 5\n",
                     "funcao metade(x: real): real\nretorne x / 2\nfim\n"
                     "funcao um(): real\nretorne 1\nfim\n"));
}

// Literals with 255 elements or pairs must work in full, and for lists one element more must be
// refused at compile time with advice on what to do instead.
TEST(Conformance, LiteralsOfTheLargestSize) {
    std::string list = "[";
    std::string dict = "[";
    for (int i = 1; i <= 255; ++i) {
        list += (i > 1 ? ", " : "") + std::to_string(i);
        // Keys run downwards while values run upwards: the first pair is 255: 1 and the last is 1:
        // 255. The keys are thus written in the reverse of their sorted order.
        dict += (i > 1 ? ", " : "") + std::to_string(256 - i) + ": " + std::to_string(i);
    }
    list += "]";
    dict += "]";
    // l[254] and d[1] read the last entries written, so a literal cut short would show. The sum
    // 255 * 256 / 2 = 32640 covers all the elements in between. chaves()[0] must be 1, the key
    // written last, so the keys are expected in ascending order and not in the order of the
    // literal.
    Check(PrintsEach("255 elements and 255 pairs",
                     {
                         {"tamanho(l)", "255"},
                         {"l[254]", "255"},
                         {"s", "32640"},
                         {"tamanho(d)", "255"},
                         {"d.chaves()[0]", "1"},
                         {"d[1]", "255"},
                     },
                     "l: lista de inteiro = " + list +
                         "\nd: dicionario de inteiro para inteiro = " + dict +
                         "\ns: inteiro = 0\npara cada x em l\ns = s + x\nfim\n"));
    // Dropping the closing bracket lets the same list be extended by a 256th element, so this
    // program passes the limit by exactly one.
    auto refused =
        CompileText(Start("l: lista de inteiro = " + list.substr(0, list.size() - 1) + ", 256]\n"));
    EXPECT_FALSE(refused.ok);
    // The checks below index the first diagnostic, so the test has to stop here if there is none.
    ASSERT_FALSE(refused.diagnostics.items.empty());
    EXPECT_EQ(refused.diagnostics.items[0].message,
              "uma lista escrita no codigo cabe ate 255 elementos");
    // The hint is compared as well as the message, since it names the way round the limit:
    // building the list with adicionar.
    EXPECT_EQ(refused.diagnostics.items[0].hint, "monte a lista com \"adicionar\"");
}
