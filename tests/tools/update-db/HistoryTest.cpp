/*
 * Checks formatHistory. For a terminal it gives a header row and columns padded to their widest
 * entry; otherwise rows are tab-separated with no header, and no rows give empty output. In both,
 * each tab, CR or LF in a field becomes one space, so "a\r\nb" gives "a  b".
 */
#include "tools/update-db/History.h"

#include <gtest/gtest.h>

namespace {

using tools::updatedb::formatHistory;
using tools::updatedb::HistoryRow;

TEST(HistoryFormat, TableOnATerminalTabsOtherwise) {
    const std::vector<HistoryRow> rows = {{"12", "4.2", "Петров", "2024-03-01 08:00:00"},
                                          {"3", "4.15", "", ""},
                                          {"1", "4\t1", "a\r\nb", "x"}};
    EXPECT_EQ(formatHistory(rows, true), "ID  VERSION  USER    DATE\n"
                                         "12  4.2      Петров  2024-03-01 08:00:00\n"
                                         "3   4.15             \n"
                                         "1   4 1      a  b    x\n");
    EXPECT_EQ(formatHistory(rows, false), "12\t4.2\tПетров\t2024-03-01 08:00:00\n"
                                          "3\t4.15\t\t\n"
                                          "1\t4 1\ta  b\tx\n");
    EXPECT_EQ(formatHistory({}, false), "");
}

} // namespace
