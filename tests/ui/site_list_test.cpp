#include "ui/site_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

Host Named(const std::string& name) {
    Host host;
    host.name = name;
    return host;
}

SiteList FourHosts(int autoConnect) {
    return SiteList({Named("A"), Named("B"), Named("C"), Named("D")}, autoConnect);
}

std::vector<std::string> Rows(const SiteList& list) {
    std::vector<std::string> rows;
    for (int i = 0; i < list.Count(); ++i) {
        rows.push_back(list.RowText(i));
    }
    return rows;
}

using Rows_ = std::vector<std::string>;

TEST(SiteList, TheAutoConnectHostIsMarkedAndRowsBeyondTheListAreEmpty) {
    const SiteList list = FourHosts(2);
    EXPECT_EQ(Rows(list), (Rows_{"A", "B", "* C", "D"}));
    EXPECT_EQ(list.RowText(4), "");
    EXPECT_EQ(list.RowText(-1), "");
    EXPECT_EQ(Rows(FourHosts(-1)), (Rows_{"A", "B", "C", "D"}));
    // An index beyond the list, left over from deleted hosts, marks nothing.
    EXPECT_EQ(Rows(FourHosts(7)), (Rows_{"A", "B", "C", "D"}));
}

TEST(SiteList, DeletingAHostLeavesTheMarkOnItsRowNumber) {
    struct Case {
        int marked;
        int removed;
        Rows_ rows;
    };
    const Case cases[] = {
        {2, 0, {"B", "C", "* D"}},  // above the mark: the mark lands on the next host
        {1, 1, {"A", "* C", "D"}},  // the marked host itself
        {1, 3, {"A", "* B", "C"}},  // below the mark: unchanged
        {3, 3, {"A", "B", "C"}},    // the last row: the index now lies beyond the list
        {-1, 0, {"B", "C", "D"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "marked " << c.marked << " removed " << c.removed);
        SiteList list = FourHosts(c.marked);
        ASSERT_TRUE(list.Remove(c.removed));
        EXPECT_EQ(list.AutoConnect(), c.marked);
        EXPECT_EQ(Rows(list), c.rows);
    }
}

TEST(SiteList, AnIndexLeftBeyondTheListMarksAHostAddedLater) {
    SiteList list = FourHosts(3);
    list.Remove(3);
    list.Append(Named("E"));
    EXPECT_EQ(Rows(list), (Rows_{"A", "B", "C", "* E"}));
}

TEST(SiteList, TheAutoConnectButtonTogglesOnTheSelectionMark) {
    struct Case {
        int marked;
        int selectionMark;
        int expected;
    };
    const Case cases[] = {
        {1, 1, -1},   // on the marked host: removed
        {1, 3, 3},    // on another host: moved there
        {1, -1, -1},  // no selection mark: removed
        {-1, 0, 0},   // none yet: set
        {-1, -1, -1},
    };
    for (const Case& c : cases) {
        SiteList list = FourHosts(c.marked);
        list.ToggleAutoConnect(c.selectionMark);
        EXPECT_EQ(list.AutoConnect(), c.expected) << c.marked << " " << c.selectionMark;
    }
}

TEST(SiteList, ReplaceAndRemoveOutsideTheListChangeNothing) {
    SiteList list = FourHosts(0);
    EXPECT_FALSE(list.Replace(4, Named("X")));
    EXPECT_FALSE(list.Replace(-1, Named("X")));
    EXPECT_FALSE(list.Remove(4));
    EXPECT_FALSE(list.Remove(-1));
    EXPECT_EQ(Rows(list), (Rows_{"* A", "B", "C", "D"}));

    Host edited = Named("B2");
    edited.storedPassword = "0Cstored";
    ASSERT_TRUE(list.Replace(1, edited));
    EXPECT_EQ(list.Hosts()[1].name, "B2");
    EXPECT_EQ(list.Hosts()[1].storedPassword, "0Cstored");
}

}  // namespace
