#include "core/settings/ipv4.h"

#include <gtest/gtest.h>

namespace qx {
namespace {

TEST(Ipv4, NormalisesInBothModes) {
    const struct {
        const char* input;
        const char* rejecting;       // what is stored
        const char* correctingOnce;  // one pass of the correcting mode
        bool validOnce;
        const char* corrected;  // what the field shows after up to four passes
    } cases[] = {
        {"192.168.001.010", "192.168.1.10", "192.168.1.10", true, "192.168.1.10"},
        {"192.168.  1. 10", "192.168.1.10", "192.168.1.10", true, "192.168.1.10"},
        {" 1 9 2.1 6 8.1.1", "192.168.1.1", "192.168.1.1", true, "192.168.1.1"},
        {"010.020.030.040", "10.20.30.40", "10.20.30.40", true, "10.20.30.40"},
        {"0.0.0.0", "", "", true, ""},
        {"00.000.0.00", "", "", true, ""},
        {"   .   .   .   ", "", "", true, ""},
        {"", "", "", true, ""},
        {"0.0.0.1", "0.0.0.1", "0.0.0.1", true, "0.0.0.1"},
        {"1.0.0.255", "1.0.0.255", "1.0.0.255", true, "1.0.0.255"},
        // The last number must be 1..255; 0 is already the nearest in 0..255.
        {"192.168.1.0", "", "192.168.1.0", false, "192.168.1.0"},
        {"300.1.1.1", "", "255.1.1.1", false, "255.1.1.1"},
        {"1.1.1.256", "", "1.1.1.255", false, "1.1.1.255"},
        // One number per pass.
        {"1.300.400.999", "", "1.255.400.999", false, "1.255.255.255"},
        // Extra digits make a number out of range rather than being ignored.
        {"1.2.3.4567", "", "1.2.3.255", false, "1.2.3.255"},
        // Not numbers, or not four of them.
        {"1.2.3.a", "", "", false, ""},
        {"1.2.3", "", "", false, ""},
        {"1.2.3.4.5", "", "", false, ""},
        {"-1.2.3.4", "", "", false, ""},
        {"abc", "", "", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const QString input = QString::fromLatin1(c.input);
        EXPECT_EQ(rejectInvalidIpv4(input), QLatin1String(c.rejecting));
        const Ipv4Result once = normalizeIpv4(input, Ipv4Mode::Correcting);
        EXPECT_EQ(once.text, QLatin1String(c.correctingOnce));
        EXPECT_EQ(once.valid, c.validOnce);
        EXPECT_EQ(correctIpv4(input), QLatin1String(c.corrected));
    }
}

TEST(Ipv4, FourPassesCorrectFourNumbers) {
    EXPECT_EQ(correctIpv4(QStringLiteral("300.300.300.300")), QStringLiteral("255.255.255.255"));
}

}  // namespace
}  // namespace qx
