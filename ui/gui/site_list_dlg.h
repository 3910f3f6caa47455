#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "app/profile.h"
#include "ui/site_list.h"

class CSiteListCtrl;
class QPushButton;

// "ホスト一覧": the saved hosts, edited on a copy. The main window hands in
// Profile::hosts, Profile::autoConnect and the remote pane's folder, and after
// the run, whatever its result, takes back Hosts() and AutoConnectIndex();
// on Accepted it connects to ChosenIndex().
class CSiteListDlg : public QDialog {
    Q_OBJECT
public:
    CSiteListDlg(std::vector<Host> hosts, int autoConnect, std::string currentRemoteFolder,
                 QWidget* parent = nullptr);

    const std::vector<Host>& Hosts() const { return m_list.Hosts(); }
    int AutoConnectIndex() const { return m_list.AutoConnect(); }
    int ChosenIndex() const { return m_chosenIndex; }

    // Makes `row` the current and selected host, so Enter connects to it; a
    // row out of range changes nothing. The list starts on the auto-connect
    // host, or on the first.
    void SelectHost(int row);

    CSiteListCtrl* List() const { return m_listCtrl; }
    QPushButton* NewButton() const { return m_new; }
    QPushButton* EditButton() const { return m_edit; }
    QPushButton* DeleteButton() const { return m_delete; }
    QPushButton* AutoConnectButton() const { return m_autoConnect; }
    QPushButton* ConnectButton() const { return m_connect; }
    QPushButton* CloseButton() const { return m_close; }

    static constexpr const char* kDeleteQuestion = "削除してもよろしいですか？";

private:
    void OnNewHost();
    void OnEditHost();
    void OnDeleteHost();
    void OnToggleAutoConnect();
    void OnConnect();
    // The buttons that act on the selected host are enabled only with one.
    void UpdateButtons();

    SiteList m_list;
    std::string m_currentRemoteFolder;
    int m_chosenIndex = -1;
    CSiteListCtrl* m_listCtrl;
    QPushButton* m_new;
    QPushButton* m_edit;
    QPushButton* m_delete;
    QPushButton* m_autoConnect;
    QPushButton* m_connect;
    QPushButton* m_close;
};
