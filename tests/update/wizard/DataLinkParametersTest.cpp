// The parameter list of the data-link dialog and the connection string made back from it.

#include "update/wizard/DataLinkParameters.h"

#include <gtest/gtest.h>

namespace update::wizard {
namespace {

using Rows = std::vector<DataLinkParameter>;

TEST(DataLinkParametersTest, ItemsThenTheKeysTheProviderKnows) {
    const Rows rows =
        dataLinkParameters("Provider=OraOLEDB.Oracle.1;User Id=scott;password=tiger;FetchSize=100");
    EXPECT_EQ(rows, (Rows{{"Provider", "OraOLEDB.Oracle.1", true, false},
                          {"User Id", "scott", true, false},
                          {"password", "tiger", true, true},
                          {"FetchSize", "100", true, false},
                          {"Persist Security Info", "", false, false},
                          {"Data Source", "", false, false}}));
}

TEST(DataLinkParametersTest, NoProviderOffersNoKeys) {
    EXPECT_EQ(dataLinkParameters(""), (Rows{{"Provider", "", false, false}}));
    EXPECT_EQ(
        dataLinkParameters("a=1;a=2"),
        (Rows{{"Provider", "", false, false}, {"a", "1", true, false}, {"a", "2", true, false}}));
    EXPECT_TRUE(dataLinkKeys("Other.Provider").empty());
    EXPECT_EQ(dataLinkKeys("sqloledb.1").front(), "Integrated Security");
}

TEST(DataLinkParametersTest, EditedRowsBackToAConnectionString) {
    const std::string text = "Provider=LCPI.IBProvider.2;User Id=U;Password=;Location=/db/cx.fdb";
    Rows rows = dataLinkParameters(text);
    // Unchanged rows give the string back: offered keys without a value stay out, an item
    // present with an empty value stays in.
    EXPECT_EQ(dataLinkConnectionString(rows), text);

    for (DataLinkParameter& row : rows) {
        if (row.name == "ctype") {
            row.value = "UTF8";
        }
        if (row.name == "User Id") {
            row.name.clear(); // removed by the administrator
        }
    }
    rows.push_back({"Role", "RDB$ADMIN", true, false});
    EXPECT_EQ(dataLinkConnectionString(rows),
              "Provider=LCPI.IBProvider.2;Password=;Location=/db/cx.fdb;ctype=UTF8;Role=RDB$ADMIN");
}

} // namespace
} // namespace update::wizard
