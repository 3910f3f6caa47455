#pragma once

#include <string>
#include <vector>

#include "app/profile.h"

// The host list dialog's working copy: the hosts and the auto-connect mark.
// The main window hands both in and takes both back whatever the dialog's
// result, so every edit here counts even without a connection.
class SiteList {
public:
    SiteList() = default;
    SiteList(std::vector<Host> hosts, int autoConnect);

    const std::vector<Host>& Hosts() const { return m_hosts; }
    int Count() const { return static_cast<int>(m_hosts.size()); }
    int AutoConnect() const { return m_autoConnect; }
    void SetAutoConnect(int index) { m_autoConnect = index; }

    // The text the list shows for `row`: the host's name, marked "* " when it
    // is the auto-connect host; empty for a row beyond the list.
    std::string RowText(int row) const;

    void Append(const Host& host);
    // False, and nothing changes, for a row beyond the list.
    bool Replace(int row, const Host& host);
    // Removes the host and leaves the mark on its row number: the mark then
    // names the host that moved up, or nothing when it now lies beyond the
    // list (the main window then opens the host list at start instead of
    // connecting).
    bool Remove(int row);

    // The "自動接続" button: `selectionMark` is the row that last got the
    // selection anchor, -1 for none. Pressing it on the marked host, or with
    // no selection mark, removes the mark; on any other row moves it there.
    void ToggleAutoConnect(int selectionMark);

private:
    std::vector<Host> m_hosts;
    int m_autoConnect = -1;
};
