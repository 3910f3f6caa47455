#pragma once

#include <QDialog>
#include <memory>
#include <optional>
#include <string>

#include "app/profile.h"
#include "ui/pane_layout.h"
#include "ui/splitter.h"

class CheckUpdateThread;
class CIconButton;
class CLocalListCtrl;
class CLogListCtrl;
class CPathBox;
class CRemoteListCtrl;
class COpenFileSync;
class QAction;
class QComboBox;
class QMenuBar;

// The program's main window: the local pane on the left, the remote pane on
// the right, each with its path box and buttons above it, the log across the
// bottom and the menu. It runs modally for the whole run on its own copy of
// the settings, which the application takes back when it has closed.
//
// It does no file or server work itself: it opens the dialogs of its
// commands, connects the remote pane to a host, relays the panes' requests
// to each other and keeps the layout when the window is resized or a
// splitter dragged.
class CguiDlg : public QDialog {
    Q_OBJECT
public:
    // The keeper of the copies the remote pane opens, joined to the pane:
    // it records and watches each fetched copy and hears how its write-backs
    // ended, and its write-backs go through the pane to the dispatcher.
    // The pane must outlive it.
    static std::unique_ptr<COpenFileSync> MakeOpenedCopyKeeper(CRemoteListCtrl& pane);

    // Commands of the menu.
    static constexpr int kCommandConnect = 32773;
    static constexpr int kCommandQuickConnect = 32777;
    static constexpr int kCommandMasterPassword = 32784;
    static constexpr int kCommandExit = 32779;
    static constexpr int kCommandOptions = 32778;
    static constexpr int kCommandOpenFiles = 32786;
    static constexpr int kCommandAbout = 32781;
    // The version-information item, which other desktops show in the
    // window's system menu; here it sits in the help menu.
    static constexpr int kCommandVersionInfo = 16;
    // Opens the task manager window (through the application).
    static constexpr int kCommandTaskManager = 32790;
    // The buttons above the panes.
    static constexpr int kCommandLocalUp = 1007;
    static constexpr int kCommandRemoteUp = 1005;
    static constexpr int kCommandChooseFolder = 1021;

    // A folder typed into the local path box that is not there; %1 the
    // folder. The server's side says why through the remote pane.
    static constexpr const char* kLocalFolderMissing = "ローカルのフォルダ「%1」が見つかりません。";

    static constexpr const char* kDefaultPasswordNotice =
        "マスターパスワードがデフォルトのままです。変更をお勧めします。";

    // The window's size in dialog units, and where its controls stand in it.
    static constexpr int kTemplateWidth = 322;
    static constexpr int kTemplateHeight = 179;

    CguiDlg(const Profile& profile, bool masterPasswordIsDefault, QWidget* parent = nullptr);
    ~CguiDlg() override;

    // The window's settings: edited by its commands and, once it has closed,
    // holding its geometry and the remembered folders.
    const Profile& GetProfile() const { return m_profile; }

    // Carries out a command; false for an ID it does not know.
    bool OnCommand(int id);
    // Connects the panes to `host` and shows its host name in the title.
    void ConnectToHost(const Host& host);
    // The index in the host list of the host last connected to from the list
    // or at start, or -1.
    int CurrentHostIndex() const { return m_currentHost; }

    // Where the update check of the next windows asks instead of the built-in
    // address; nothing restores it. Tests point it at 127.0.0.1.
    static void SetUpdateCheckUrl(std::optional<std::string> url);

    CLocalListCtrl* LocalPane() const { return m_localPane; }
    CRemoteListCtrl* RemotePane() const { return m_remotePane; }
    CLogListCtrl* LogPane() const { return m_logPane; }
    CPathBox* LocalPathBox() const { return m_localPathBox; }
    CPathBox* RemotePathBox() const { return m_remotePathBox; }
    CIconButton* LocalUpButton() const { return m_localUp; }
    CIconButton* RemoteUpButton() const { return m_remoteUp; }
    CIconButton* FolderButton() const { return m_folderButton; }
    QMenuBar* MenuBar() const { return m_menuBar; }
    // The area below the menu that holds the controls and the splitters.
    QWidget* ClientArea() const { return m_client; }
    // The menu item of a command, or null.
    QAction* CommandAction(int id) const;
    // How the panes share the client area now.
    const PaneSplit& Split() const { return m_split; }
    const PaneMinimums& Minimums() const { return m_minimums; }
    SplitterTracker::Phase GetSplitterPhase() const { return m_splitter.GetPhase(); }

    // Ends the run: records the geometry and the remembered folders and ends
    // the update check before the window goes.
    void done(int result) override;
    void setVisible(bool visible) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildMenu();
    void PlaceControls();
    void OnInitDialog();
    void LayOut(const QSize& client);
    void PlaceFirstStart();
    void OnClosing();

    void OnHostList();
    void OnQuickConnect();
    void OnOptions();
    void OnChooseFolder();

    void OnDownloadRequested();
    void OnUploadRequested();
    void OnDownloadFinished();
    void OnLocalFolderShown();
    void OnRemoteFolderShown();
    void OnLocalPathEntered(const QString& folder);
    void OnRemotePathEntered(const QString& folder);
    void OnRemoteFolderNotListed();

    void OnClientMouse(QMouseEvent* event);
    void ApplySplitterStep(const SplitterTracker::Step& step, const SplitterControls& controls);
    SplitterControls ReadSplitterControls() const;

    Profile m_profile;
    bool m_masterPasswordIsDefault;
    int m_currentHost = -1;
    bool m_initialised = false;
    bool m_closed = false;
    // The question about edited copies is open, or their uploads are being
    // waited for: a second close request is ignored meanwhile.
    bool m_resolvingOpenFiles = false;

    QMenuBar* m_menuBar;
    QWidget* m_client;
    CIconButton* m_localUp;
    CIconButton* m_folderButton;
    CPathBox* m_localPathBox;
    CLocalListCtrl* m_localPane;
    CIconButton* m_remoteUp;
    CPathBox* m_remotePathBox;
    CRemoteListCtrl* m_remotePane;
    CLogListCtrl* m_logPane;

    // The split the panes keep when the window is resized: set by the
    // splitters and the settings, read back into the settings at close.
    PaneSplit m_split;
    PaneMinimums m_minimums;
    // The client size the controls were last placed for.
    QSize m_laidOutFor;
    SplitterTracker m_splitter;
    std::unique_ptr<CheckUpdateThread> m_updateCheck;
    std::unique_ptr<COpenFileSync> m_openCopies;
};
