/*
 * Holds the host list dialog's working copy. Each edit checks the row first and leaves the list
 * unchanged for a row outside it. The auto-connect mark is a plain row index that edits never
 * renumber.
 */
#include "ui/site_list.h"

#include <utility>

SiteList::SiteList(std::vector<Host> hosts, int autoConnect)
    : m_hosts(std::move(hosts)), m_autoConnect(autoConnect) {}

std::string SiteList::RowText(int row) const {
    if (row < 0 || row >= Count()) {
        return {};
    }
    const std::string& name = m_hosts[static_cast<std::size_t>(row)].name;
    return row == m_autoConnect ? "* " + name : name;
}

void SiteList::Append(const Host& host) {
    m_hosts.push_back(host);
}

bool SiteList::Replace(int row, const Host& host) {
    if (row < 0 || row >= Count()) {
        return false;
    }
    m_hosts[static_cast<std::size_t>(row)] = host;
    return true;
}

bool SiteList::Remove(int row) {
    if (row < 0 || row >= Count()) {
        return false;
    }
    m_hosts.erase(m_hosts.begin() + row);
    return true;
}

void SiteList::ToggleAutoConnect(int selectionMark) {
    // With the mark on 2, a selection mark of 2 clears it, 4 moves it to 4, and -1 clears it.
    m_autoConnect = selectionMark == m_autoConnect ? -1 : selectionMark;
}
