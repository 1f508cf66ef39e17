// The exposition text of ruvadiag metrics: every family announced once,
// and no sample for what the driver did not give.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "diag/metrics_command.h"
#include "diag/port_status.h"

namespace {

// Lines of text that start with prefix.
int lines_starting(const std::string &text, const std::string &prefix)
{
    std::istringstream in(text);
    std::string line;
    int n = 0;
    // rfind from position 0 can match only at the start of the line, so each line adds 1 or 0.
    // getline removes the newline, so a prefix must not contain one.
    while (std::getline(in, line))
        n += line.rfind(prefix, 0) == 0;
    return n;
}

TEST(DiagMetricsText, FamiliesOnceAndNoSampleOfAnUnknownValue)
{
    // Zeroed, so whatever is not set below counts as not known or not open.
    DiagPort ports[2] = {};
    // Port 1.1 read whole; port 2.3 did not open and its board gave no
    // line errors.
    ports[0].index = 0;
    // The samples' device label is the part before the slash, ttye11.
    snprintf(ports[0].pair, sizeof ports[0].pair, "ttye11/E11");
    ports[0].opened = true;
    // The values are positional and must keep step with PortReading. 017 is expected back as 38400
    // baud and 060 as frame 8N1. CTS and RI are set without DSR, and DTR without RTS, so the modem
    // line samples show both 1 and 0.
    ports[0].reading =
        PortReading{true, 017 | 060, true, LINE_CTS | LINE_RI, true, 5, true, 0, true, MODEM_DTR, true, false, false};
    ports[0].counts_known = true;
    // The largest 32-bit value, which must be printed unsigned and not as -1.
    ports[0].received = 4294967295u;
    ports[0].transmitted = 7;
    ports[0].errors_known = true;
    ports[0].errors[ERR_BREAK] = 2;
    ports[0].changes[CHG_RI] = 3;
    // Index 10 is board 10 / 8 + 1 = 2, port 10 % 8 + 1 = 3.
    ports[1].index = 10;
    snprintf(ports[1].pair, sizeof ports[1].pair, "ttyf13/F13");
    // The counts are known but left at zero, so a sample of 0 is expected. errors_known stays
    // false, so the line errors get no sample at all.
    ports[1].counts_known = true;
    std::string text = format_metrics(ports, 2, true);

    for (const char *family : {"ruvadiag_driver_up", "ruvadiag_port_up", "ruvadiag_received_characters_total",
                               "ruvadiag_line_errors_total", "ruvadiag_modem_line", "ruvadiag_port_frame_info"}) {
        // The space after the name matters: without it ruvadiag_modem_line would also count the
        // header of ruvadiag_modem_line_changes_total.
        EXPECT_EQ(lines_starting(text, std::string("# HELP ") + family + " "), 1) << family;
        EXPECT_EQ(lines_starting(text, std::string("# TYPE ") + family + " "), 1) << family;
    }
    EXPECT_EQ(lines_starting(text, "# TYPE ruvadiag_received_characters_total counter"), 1);
    EXPECT_EQ(lines_starting(text, "# TYPE ruvadiag_input_queue_characters gauge"), 1);
    // Each sample ends in a newline so that the whole value is compared: a 1 would otherwise also
    // be found in 10.
    const char *present[] = {
        "ruvadiag_driver_up 1\n",
        "ruvadiag_port_up{board=\"1\",port=\"1\",device=\"ttye11\"} 1\n",
        "ruvadiag_port_up{board=\"2\",port=\"3\",device=\"ttyf13\"} 0\n",
        "ruvadiag_received_characters_total{board=\"1\",port=\"1\",device=\"ttye11\"} 4294967295\n",
        "ruvadiag_received_characters_total{board=\"2\",port=\"3\",device=\"ttyf13\"} 0\n",
        "ruvadiag_line_errors_total{board=\"1\",port=\"1\",device=\"ttye11\",kind=\"break\"} 2\n",
        "ruvadiag_modem_line_changes_total{board=\"1\",port=\"1\",device=\"ttye11\",line=\"ri\"} 3\n",
        "ruvadiag_modem_line{board=\"1\",port=\"1\",device=\"ttye11\",line=\"ri\"} 1\n",
        "ruvadiag_modem_line{board=\"1\",port=\"1\",device=\"ttye11\",line=\"dsr\"} 0\n",
        "ruvadiag_modem_line{board=\"1\",port=\"1\",device=\"ttye11\",line=\"rts\"} 0\n",
        "ruvadiag_input_queue_characters{board=\"1\",port=\"1\",device=\"ttye11\"} 5\n",
        "ruvadiag_port_speed_baud{board=\"1\",port=\"1\",device=\"ttye11\"} 38400\n",
        "ruvadiag_port_frame_info{board=\"1\",port=\"1\",device=\"ttye11\",frame=\"8N1\"} 1\n",
        "ruvadiag_port_open_elsewhere{board=\"1\",port=\"1\",device=\"ttye11\"} 0\n",
    };
    for (const char *sample : present)
        EXPECT_NE(text.find(sample), std::string::npos) << sample << text;
    // Of the port that did not open only what the control node gave.
    EXPECT_EQ(lines_starting(text, "ruvadiag_line_errors_total{board=\"2\""), 0);
    // The prefix stops after the board label, so it covers every line of board 2, whose only port
    // here is 2.3.
    EXPECT_EQ(lines_starting(text, "ruvadiag_modem_line{board=\"2\""), 0);
    EXPECT_EQ(lines_starting(text, "ruvadiag_port_speed_baud{board=\"2\""), 0);
    EXPECT_EQ(lines_starting(text, "ruvadiag_port_open_elsewhere{board=\"2\""), 0);
    // The exposition format requires a line feed after the last line too.
    EXPECT_EQ(text.back(), '\n');

    // The ports still hold known counts, but with the driver out of reach nothing except
    // ruvadiag_driver_up may appear.
    EXPECT_EQ(format_metrics(ports, 2, false),
              "# HELP ruvadiag_driver_up 1 when the driver answered, 0 when it could not be reached.\n"
              "# TYPE ruvadiag_driver_up gauge\n"
              "ruvadiag_driver_up 0\n");
}

}  // namespace
