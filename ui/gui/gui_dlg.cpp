/*
 * Main window: a menu bar above a client widget holding the local and remote panes, their path
 * boxes and buttons, and the log pane. The controls are first placed from a template in dialog
 * units, then resized through LayOutPanes and dragged through SplitterTracker, with m_split and
 * m_laidOutFor carrying the proportions between layouts. Menu items and buttons all route to
 * OnCommand by id. Profile settings are applied on first show and written back in OnClosing.
 * Closing first resolves open copies, then stores placement and stops the update check; the
 * destructor tears the keeper and remote pane down in a set order.
 */
#include "ui/gui/gui_dlg.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <vector>

#include "log/gui/log_list_ctrl.h"
#include "log/log.h"
#include "openfiles/gui/open_file_sync.h"
#include "openfiles/gui/open_files_dlg.h"
#include "openfiles/open_file_pool.h"
#include "panes/gui/local_list_ctrl.h"
#include "panes/gui/remote_list_ctrl.h"
#include "panes/local_folder.h"
#include "ui/gui/connect_dlg.h"
#include "ui/gui/master_password_command.h"
#include "ui/gui/option_property_sheet.h"
#include "ui/gui/path_box.h"
#include "ui/gui/site_list_dlg.h"
#include "ui/gui/task_manager_dlg.h"
#include "ui/main_window_rules.h"
#include "update/check_update_thread.h"
#include "update/gui/about_dlg.h"
#include "widgets/auto_resize.h"
#include "widgets/dialog_script.h"
#include "widgets/folder_dialog.h"
#include "widgets/icon_button.h"
#include "widgets/message_box.h"
#include "widgets/qt_text.h"

namespace {

// Set by tests only, on the window thread.
std::optional<std::string> g_updateCheckUrl;

// Width and height, in pixels, of the icon on each toolbar-style button.
constexpr int kIconPixels = 16;
// Each pane stays wide enough for a dozen characters of a name.
constexpr int kMinPaneWidthUnits = 48;
// A window opened without stored geometry takes this part of the screen.
constexpr int kFirstStartScreenPart = 3;  // two parts of three
// The pane split is stored as thousandths of the width given to the local side: a share of 0.4 is
// stored as 400.
constexpr int kThousandths = 1000;

CIconButton* MakeIconButton(QWidget* parent, std::uint16_t icon, const char* tip) {
    auto* button = new CIconButton(parent);
    button->setToolTip(QString::fromUtf8(tip));
    button->SetIconId(icon);
    button->SetIconSize(kIconPixels, kIconPixels);
    // Tab focus only, so clicking a button leaves keyboard focus in the pane.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

// If the current path cannot be read, the listing starts at "/" instead.
std::string CurrentWorkingFolder() {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::current_path(error);
    return local_folder::FullFolderPath(error ? std::string("/") : folder.string());
}

// Keep and Arrow never reach this mapping from ApplySplitterStep, so the arrow result only covers
// anything else.
Qt::CursorShape CursorShapeOf(SplitterTracker::Cursor cursor) {
    switch (cursor) {
        case SplitterTracker::Cursor::SizeWestEast:
            return Qt::SizeHorCursor;
        case SplitterTracker::Cursor::SizeNorthSouth:
            return Qt::SizeVerCursor;
        default:
            return Qt::ArrowCursor;
    }
}

}  // namespace

// Only the constructor reads the URL, so it must be set before the window is created.
void CguiDlg::SetUpdateCheckUrl(std::optional<std::string> url) {
    g_updateCheckUrl = std::move(url);
}

CguiDlg::CguiDlg(const Profile& profile, bool masterPasswordIsDefault, QWidget* parent)
    : QDialog(parent),
      m_profile(profile),
      m_masterPasswordIsDefault(masterPasswordIsDefault),
      m_menuBar(new QMenuBar(this)),
      m_client(new QWidget(this)),
      m_localUp(MakeIconButton(m_client, kIconUpFolder, "上のフォルダへ")),
      m_folderButton(MakeIconButton(m_client, kIconFolder, "フォルダを選択...")),
      m_localPathBox(new CPathBox(m_client)),
      m_localPane(new CLocalListCtrl(m_client)),
      m_remoteUp(MakeIconButton(m_client, kIconUpFolder, "上のフォルダへ")),
      m_remotePathBox(new CPathBox(m_client)),
      m_remotePane(new CRemoteListCtrl(m_client)),
      m_logPane(new CLogListCtrl(m_client)),
      m_updateCheck(std::make_unique<CheckUpdateThread>(
          g_updateCheckUrl ? *g_updateCheckUrl : DefaultUpdateCheckUrl())),
      m_openCopies(MakeOpenedCopyKeeper(*m_remotePane)) {
    setWindowTitle(QStringLiteral("mirle"));
    // Shown as a normal top-level window with minimise and maximise buttons, not as a dialog
    // frame.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(false);
    setWindowIcon(QApplication::windowIcon());

    // Zero margins and spacing let the client widget fill everything below the menu bar.
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->setSpacing(0);
    frame->setMenuBar(m_menuBar);
    frame->addWidget(m_client, 1);

    // The menu is built first because PlaceControls adds the menu bar's hinted height to the
    // window size.
    BuildMenu();
    PlaceControls();
    // Tracking sends moves without a pressed button too, so the splitter tracker can change the
    // cursor while the pointer hovers over a gap.
    m_client->setMouseTracking(true);
    // Resize and mouse events of the client widget are seen in eventFilter.
    m_client->installEventFilter(this);

    // The buttons use the same command ids as the menu, so both go through OnCommand.
    connect(m_localUp, &CIconButton::clicked, this, [this] { OnCommand(kCommandLocalUp); });
    connect(m_remoteUp, &CIconButton::clicked, this, [this] { OnCommand(kCommandRemoteUp); });
    connect(m_folderButton, &CIconButton::clicked, this,
            [this] { OnCommand(kCommandChooseFolder); });

    connect(m_localPane, &CLocalListCtrl::UploadSelectionRequested, this,
            &CguiDlg::OnUploadRequested);
    connect(m_localPane, &CLocalListCtrl::FolderShown, this, &CguiDlg::OnLocalFolderShown);
    connect(m_localPane, &CLocalListCtrl::DownloadRequested, this, &CguiDlg::OnDownloadRequested);
    connect(m_remotePane, &CRemoteListCtrl::DownloadRequested, this, &CguiDlg::OnDownloadRequested);
    connect(m_remotePane, &CRemoteListCtrl::DownloadFinished, this, &CguiDlg::OnDownloadFinished);
    connect(m_remotePane, &CRemoteListCtrl::FolderShown, this, &CguiDlg::OnRemoteFolderShown);
    connect(m_remotePane, &CRemoteListCtrl::FolderNotListed, this,
            &CguiDlg::OnRemoteFolderNotListed);
    connect(m_localPathBox, &CPathBox::FolderEntered, this, &CguiDlg::OnLocalPathEntered);
    connect(m_remotePathBox, &CPathBox::FolderEntered, this, &CguiDlg::OnRemotePathEntered);
}

// The keeper sends tasks through the pane, and the pane calls back into the keeper through the raw
// pointer in its hooks. Those hooks must therefore be cleared before the keeper is destroyed, as
// the destructor does.
std::unique_ptr<COpenFileSync> CguiDlg::MakeOpenedCopyKeeper(CRemoteListCtrl& pane) {
    auto keeper = std::make_unique<COpenFileSync>(
        COpenFilePool::Instance(), [&pane](const Task& task) { pane.SubmitOwnHostTask(task); },
        &pane);
    COpenFileSync* raw = keeper.get();
    pane.SetOpenedCopyHooks(
        {[raw](const Task& task) { return raw->Track(task); },
         [raw](const Task& task, bool cancelled) { raw->OnSaveBackFinished(task, cancelled); }});
    return keeper;
}

CguiDlg::~CguiDlg() {
    // This does nothing if done already ran OnClosing.
    OnClosing();
    // The keeper goes before the pane it works through; its watcher stops.
    m_remotePane->SetOpenedCopyHooks({});
    m_openCopies.reset();
    // The remote pane goes first: it silences the log and joins its workers,
    // so no line can reach the log pane while that is being destroyed.
    delete m_remotePane;
    // The pointer is cleared because the pane is deleted ahead of its parent.
    m_remotePane = nullptr;
}

void CguiDlg::BuildMenu() {
    struct Item {
        const char* text;
        int id;
    };
    auto addMenu = [this](const char* title, const std::vector<Item>& items) {
        QMenu* menu = m_menuBar->addMenu(QString::fromUtf8(title));
        for (const Item& item : items) {
            // An item with no text becomes a separator, and its id is ignored.
            if (item.text == nullptr) {
                menu->addSeparator();
                continue;
            }
            QAction* action = menu->addAction(QString::fromUtf8(item.text));
            // The id is also kept in the action's data so that CommandAction can find the action
            // again.
            action->setData(item.id);
            const int id = item.id;
            connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
        }
    };
    addMenu("ファイル(&F)", {{"接続(&C)...", kCommandConnect},
                             {"クイック接続(&Q)...", kCommandQuickConnect},
                             {"マスターパスワードの設定(&P)...", kCommandMasterPassword},
                             {nullptr, 0},
                             {"終了(&X)", kCommandExit}});
    addMenu("ツール(&T)", {{"オプション...(&O)", kCommandOptions},
                           {"開いているファイル(&F)...", kCommandOpenFiles},
                           {"タスクマネージャ(&K)...", kCommandTaskManager}});
    addMenu("ヘルプ(&H)", {{"mirleについて(&A)...", kCommandAbout},
                           {nullptr, 0},
                           {"バージョン情報(&V)...", kCommandVersionInfo}});
}

// Searches only the actions directly inside each top-level menu and returns the first whose data
// matches id, or nullptr.
QAction* CguiDlg::CommandAction(int id) const {
    for (QAction* menuAction : m_menuBar->actions()) {
        if (menuAction->menu() == nullptr) {
            continue;
        }
        for (QAction* action : menuAction->menu()->actions()) {
            if (!action->isSeparator() && action->data().toInt() == id) {
                return action;
            }
        }
    }
    return nullptr;
}

void CguiDlg::PlaceControls() {
    // The template's proportions in this font. A combo box's template height
    // includes its drop-down list; closed it is as high as the buttons.
    auto place = [this](QWidget* control, int x, int y, int width, int height) {
        // Each rectangle is given in template dialog units, so the layout scales with the font.
        control->setGeometry(DialogUnitRect(this, x, y, width, height));
    };
    place(m_localUp, 0, 0, 15, 12);
    place(m_folderButton, 17, 0, 15, 12);
    place(m_localPathBox, 34, 0, 129, 12);
    place(m_localPane, 0, 14, 162, 115);
    place(m_remoteUp, 164, 0, 15, 12);
    place(m_remotePathBox, 182, 0, 140, 12);
    place(m_remotePane, 164, 14, 158, 115);
    place(m_logPane, 0, 131, 322, 47);

    // The client starts at the template size, and the split is read back from where the controls
    // now stand.
    const QSize client = DialogUnitRect(this, 0, 0, kTemplateWidth, kTemplateHeight).size();
    m_client->resize(client);
    // LayOut scales from this size, so it must match the geometry just set.
    m_laidOutFor = client;
    const SplitterControls controls = ReadSplitterControls();
    m_split = SplitOf(controls);

    // 48 horizontal dialog units in pixels; the tracker will not drag a pane narrower than this.
    m_minimums.paneWidth = DialogUnitRect(this, 0, 0, kMinPaneWidthUnits, 0).width();
    m_minimums.paneHeight = kSplitterMinTop;
    m_minimums.logRowHeight = m_logPane->RowHeight();
    m_minimums.logChrome = m_logPane->ChromeHeight();
    m_splitter.SetMinPaneWidth(m_minimums.paneWidth);
    int minWidth = 0;
    int minHeight = 0;
    MinimumClientSize(controls, client.width(), client.height(), m_minimums, minWidth, minHeight);
    const int menu = m_menuBar->sizeHint().height();
    // The minimum covers the client's minimum plus the menu bar.
    setMinimumSize(minWidth, minHeight + menu);
    resize(client.width(), client.height() + menu);
}

void CguiDlg::LayOut(const QSize& client) {
    // The style may change the header once the window shows.
    m_minimums.logRowHeight = m_logPane->RowHeight();
    m_minimums.logChrome = m_logPane->ChromeHeight();
    SplitterControls controls = ReadSplitterControls();
    // The controls are moved from the size last laid out to the new one while keeping m_split;
    // then m_laidOutFor is updated for the next call.
    LayOutPanes(controls, m_laidOutFor.width(), m_laidOutFor.height(), client.width(),
                client.height(), m_split, m_minimums);
    m_laidOutFor = client;
    // A step with only moved set applies the new rectangles without touching the mouse grab or the
    // cursor.
    SplitterTracker::Step step;
    step.moved = true;
    ApplySplitterStep(step, controls);
}

void CguiDlg::PlaceFirstStart() {
    const QScreen* screen = this->screen();
    if (screen == nullptr) {
        return;
    }
    const QRect available = screen->availableGeometry();
    // Two thirds of the available area, but never smaller than the current size: 1920x1080 gives
    // 1280x720.
    const QSize wanted = (available.size() * 2 / kFirstStartScreenPart).expandedTo(size());
    // The size is then cut to the available area and centred on it.
    QRect rect(QPoint(0, 0), wanted.boundedTo(available.size()));
    rect.moveCenter(available.center());
    setGeometry(rect);
}

void CguiDlg::setVisible(bool visible) {
    // OnInitDialog runs once, before the window becomes visible, so the stored geometry and layout
    // are in place on the first frame.
    if (visible && !m_initialised) {
        m_initialised = true;
        OnInitDialog();
    }
    QDialog::setVisible(visible);
}

void CguiDlg::OnInitDialog() {
    // Values outside 0..1000 keep the template split; 400 gives a local share of 0.4.
    if (m_profile.paneSplit >= 0 && m_profile.paneSplit <= kThousandths) {
        m_split.localShare = static_cast<double>(m_profile.paneSplit) / kThousandths;
    }
    // A negative stored log height keeps the template's log height.
    if (m_profile.logHeight >= 0) {
        m_split.logHeight = m_profile.logHeight;
    }
    LayOut(m_client->size());
    m_localPane->ShowFolder(CurrentWorkingFolder());
    m_localPane->SetToolPath(m_profile.toolPath);
    m_remotePane->SetToolPath(m_profile.toolPath);
    m_remotePane->SetProxySettings(m_profile.proxy);
    m_remotePane->SetKeepModifiedTime(m_profile.keepModifiedTime);
    m_remotePane->SetTransferConnections(m_profile.transferConnections);

    // From here on, log lines go to the log pane.
    Log::SetSink(&LogPaneSink, m_logPane);

    if (const std::optional<AnchorRect> normal = StoredNormalRect(m_profile)) {
        setGeometry(FromAnchorRect(*normal));
    } else {
        PlaceFirstStart();
    }
    // The normal rectangle is set first, so restoring a maximised window returns to it.
    if (m_profile.windowMaximum) {
        setWindowState(windowState() | Qt::WindowMaximized);
    }

    if (m_masterPasswordIsDefault) {
        Log::Write(kDefaultPasswordNotice);
    }

    // A negative index means no host connects automatically; the host list is shown instead.
    const int autoConnect = AutoConnectIndex(m_profile);
    if (autoConnect < 0) {
        // Opens once the window is up and its loop runs.
        QMetaObject::invokeMethod(
            this, [this] { OnCommand(kCommandConnect); }, Qt::QueuedConnection);
    } else {
        m_currentHost = autoConnect;
        ConnectToHost(m_profile.hosts[static_cast<std::size_t>(autoConnect)]);
    }

    // The update check starts last, once the window and its log sink are ready.
    m_updateCheck->Start();
}

void CguiDlg::ConnectToHost(const Host& host) {
    // The override cursor stays while the pane connects; restoreOverrideCursor pops it again.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_remotePane->ConnectHost(host);
    // A host with a stored local folder also switches the local pane to it.
    if (!host.localDir.empty()) {
        m_localPane->ShowFolder(host.localDir);
    }
    QApplication::restoreOverrideCursor();
    setWindowTitle(ToQString(MainWindowTitle(host.url)));
}

// Returns true for every id it handles, and false for any other id.
bool CguiDlg::OnCommand(int id) {
    switch (id) {
        case kCommandConnect:
            OnHostList();
            return true;
        case kCommandQuickConnect:
            OnQuickConnect();
            return true;
        case kCommandMasterPassword:
            RunMasterPasswordCommand(this, m_profile);
            return true;
        case kCommandExit:
            accept();
            return true;
        case kCommandOptions:
            OnOptions();
            return true;
        case kCommandOpenFiles:
            COpenFilesDlg::Open(this, m_openCopies.get());
            return true;
        case kCommandAbout:
        // Both menu items show the same about dialog.
        case kCommandVersionInfo: {
            CAboutDlg about(this);
            DialogScript::Exec(about);
            return true;
        }
        case kCommandTaskManager:
            // Posted to the application object, so the event is handled by the application after
            // this returns, not by this window; Qt owns and deletes the posted event.
            QCoreApplication::postEvent(QCoreApplication::instance(),
                                        new QEvent(kShowTaskManagerEvent));
            return true;
        case kCommandLocalUp:
            m_localPane->GoUp();
            return true;
        case kCommandRemoteUp:
            m_remotePane->GoUp();
            return true;
        case kCommandChooseFolder:
            OnChooseFolder();
            return true;
        default:
            return false;
    }
}

void CguiDlg::OnHostList() {
    // The dialog edits copies of the host list and auto-connect index, which are read back below.
    CSiteListDlg dialog(m_profile.hosts, m_profile.autoConnect, m_remotePane->GetCurrentFolder(),
                        this);
    // Enter reconnects to the host last used, when there is one.
    dialog.SelectHost(m_currentHost);
    const int result = DialogScript::Exec(dialog);
    // Edits made in the list count whichever button closed it.
    m_profile.hosts = dialog.Hosts();
    m_profile.autoConnect = dialog.AutoConnectIndex();
    if (result != QDialog::Accepted) {
        return;
    }
    m_currentHost = dialog.ChosenIndex();
    // An index outside the list, such as -1, leaves the current connection as it is.
    if (m_currentHost >= 0 && m_currentHost < static_cast<int>(m_profile.hosts.size())) {
        const Host host = m_profile.hosts[static_cast<std::size_t>(m_currentHost)];
        ConnectToHost(host);
    }
}

void CguiDlg::OnQuickConnect() {
    CConnectDlg dialog(this);
    if (DialogScript::Exec(dialog) != QDialog::Accepted) {
        return;
    }
    // -1 marks a connection that has no entry in the host list.
    m_currentHost = -1;
    ConnectToHost(dialog.GetHost());
}

void CguiDlg::OnOptions() {
    COptionPropertySheet sheet(m_profile, this);
    if (DialogScript::Exec(sheet) != QDialog::Accepted) {
        return;
    }
    // The whole profile is replaced only on OK, and the same settings as at start-up are pushed to
    // the panes again.
    m_profile = sheet.Result();
    m_localPane->SetToolPath(m_profile.toolPath);
    m_remotePane->SetToolPath(m_profile.toolPath);
    m_remotePane->SetProxySettings(m_profile.proxy);
    m_remotePane->SetKeepModifiedTime(m_profile.keepModifiedTime);
    m_remotePane->SetTransferConnections(m_profile.transferConnections);
}

void CguiDlg::OnChooseFolder() {
    // The folder dialog starts at the text in the local path box.
    CFolderDialog dialog(std::string(), FromQString(m_localPathBox->currentText()), this);
    if (dialog.DoModal() != CFolderDialog::kOk) {
        return;
    }
    m_localPane->ShowFolder(dialog.GetFolderPath());
}

void CguiDlg::OnDownloadRequested() {
    m_remotePane->DownloadSelectionTo(m_localPane->GetCurrentFolder());
}

void CguiDlg::OnUploadRequested() {
    std::vector<webdav::Resource> entries;
    // An empty selection starts no upload.
    m_localPane->GetSelectedEntries(entries);
    if (!entries.empty()) {
        m_remotePane->UploadEntries(entries);
    }
}

void CguiDlg::OnDownloadFinished() {
    // The local folder is listed again so that the downloaded files appear.
    m_localPane->ShowFolder(m_localPane->GetCurrentFolder());
}

void CguiDlg::OnLocalFolderShown() {
    m_localPathBox->ShowFolder(ToQString(m_localPane->GetCurrentFolder()));
}

void CguiDlg::OnRemoteFolderShown() {
    m_remotePathBox->ShowFolder(ToQString(m_remotePane->GetCurrentFolder()));
}

void CguiDlg::OnLocalPathEntered(const QString& folder) {
    // The typed text is resolved against the current local folder; false selects local path rules.
    const std::string path =
        TypedFolderPath(m_localPane->GetCurrentFolder(), FromQString(folder), false);
    std::error_code error;
    // The error_code overload does not throw, and an error counts as a missing folder.
    if (!std::filesystem::is_directory(path, error)) {
        // The box goes back to the pane's folder before the warning, so the rejected text does not
        // stay shown.
        m_localPathBox->RestoreFolder();
        MessageBox::Inform(this, QString::fromUtf8(kLocalFolderMissing).arg(ToQString(path)),
                           QMessageBox::Warning);
        return;
    }
    m_localPane->ShowFolder(path);
    m_localPane->setFocus();
}

void CguiDlg::OnRemotePathEntered(const QString& folder) {
    // Remote paths are not checked here; if listing fails, the pane emits FolderNotListed and the
    // path box is restored.
    m_remotePane->GoToFolder(
        TypedFolderPath(m_remotePane->GetCurrentFolder(), FromQString(folder), true));
    m_remotePane->setFocus();
}

void CguiDlg::OnRemoteFolderNotListed() {
    m_remotePathBox->RestoreFolder();
}

// QDialog would close on Escape and press the default button on Enter, so those keys are swallowed
// here.
void CguiDlg::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Escape:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Neither closes the main window; only the close box and the
            // exit command do.
            event->accept();
            return;
        default:
            QDialog::keyPressEvent(event);
    }
}

void CguiDlg::done(int result) {
    // While open copies are being resolved, a second close request is ignored instead of closing
    // in the middle of the process.
    if (m_resolvingOpenFiles) {
        return;
    }
    // After the first close has finished, the open copies are not resolved again.
    if (!m_closed) {
        // Before anything is torn down: uploading them needs the panes, the
        // dispatcher and this window's event loop.
        m_resolvingOpenFiles = true;
        m_openCopies->ResolveBeforeClose(this);
        m_resolvingOpenFiles = false;
    }
    // Placement and folders are stored before QDialog::done hides the window.
    OnClosing();
    QDialog::done(result);
}

void CguiDlg::OnClosing() {
    // Runs once, whether called from done or from the destructor.
    if (m_closed) {
        return;
    }
    m_closed = true;
    // A drag in progress is cancelled, and the pointer grab it holds is released.
    if (m_splitter.GetPhase() != SplitterTracker::Phase::Idle) {
        m_splitter.Cancel();
        m_client->releaseMouse();
    }

    // The normal geometry is stored, so a maximised window remembers its restored rectangle; an
    // invalid one falls back to the current geometry.
    QRect normal = normalGeometry();
    if (!normal.isValid()) {
        normal = geometry();
    }
    StoreWindowPlacement(m_profile, ToAnchorRect(normal), isMaximized(), isMinimized());
    // The share is stored rounded to thousandths: 0.4237 is stored as 424.
    m_profile.paneSplit = static_cast<int>(std::lround(m_split.localShare * kThousandths));
    m_profile.logHeight = m_split.logHeight;
    // The folders are recorded for the host in m_currentHost, which is -1 after a quick connect.
    RememberHostFolders(m_profile, m_currentHost, m_localPane->GetCurrentFolder(),
                        m_remotePane->GetCurrentFolder());

    // Bounded: a server that never answers must not keep the program from
    // ending. Past Close the check writes no more lines.
    if (m_updateCheck) {
        m_updateCheck->Close();
        m_updateCheck.reset();
    }
}

SplitterControls CguiDlg::ReadSplitterControls() const {
    // A snapshot of the six controls the splitter moves, taken from their current geometry.
    return SplitterControls{
        ToAnchorRect(m_localPathBox->geometry()), ToAnchorRect(m_localPane->geometry()),
        ToAnchorRect(m_remoteUp->geometry()),     ToAnchorRect(m_remotePathBox->geometry()),
        ToAnchorRect(m_remotePane->geometry()),   ToAnchorRect(m_logPane->geometry())};
}

void CguiDlg::ApplySplitterStep(const SplitterTracker::Step& step,
                                const SplitterControls& controls) {
    // The rectangles are applied first, then the grab, cursor and release, in the order given by
    // the step.
    if (step.moved) {
        m_localPathBox->setGeometry(FromAnchorRect(controls.localPathBox));
        m_localPane->setGeometry(FromAnchorRect(controls.localPane));
        m_remoteUp->setGeometry(FromAnchorRect(controls.remoteUpButton));
        m_remotePathBox->setGeometry(FromAnchorRect(controls.remotePathBox));
        m_remotePane->setGeometry(FromAnchorRect(controls.remotePane));
        m_logPane->setGeometry(FromAnchorRect(controls.logPane));
    }
    if (step.grab) {
        m_client->grabMouse();
    }
    if (step.cursor != SplitterTracker::Cursor::Keep) {
        if (step.cursor == SplitterTracker::Cursor::Arrow) {
            // Arrow clears the client's own cursor instead of setting one.
            m_client->unsetCursor();
        } else {
            m_client->setCursor(CursorShapeOf(step.cursor));
        }
    }
    if (step.release) {
        m_client->releaseMouse();
    }
    if (step.relayout) {
        // The drag sets the split that resizing keeps from now on; the log
        // settles on whole rows.
        m_split = SplitOf(ReadSplitterControls());
        LayOut(m_client->size());
    }
}

void CguiDlg::OnClientMouse(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    const Qt::MouseButtons buttons = event->buttons();
    const bool leftDown = buttons.testFlag(Qt::LeftButton);
    // Any other button or any modifier key counts as otherDown for the tracker.
    const bool otherDown = (buttons & ~Qt::MouseButtons(Qt::LeftButton)) != Qt::NoButton ||
                           event->modifiers() != Qt::NoModifier;
    SplitterControls controls = ReadSplitterControls();
    const SplitterTracker::Step step =
        m_splitter.MouseMove(controls, point.x(), point.y(), leftDown, otherDown);
    ApplySplitterStep(step, controls);
}

void CguiDlg::changeEvent(QEvent* event) {
    // Losing activation during a drag cancels it, and the resulting step restores the cursor and
    // releases the grab.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() &&
        m_splitter.GetPhase() != SplitterTracker::Phase::Idle) {
        // Another window took the pointer: no drag may go on without it.
        ApplySplitterStep(m_splitter.Cancel(), ReadSplitterControls());
    }
    QDialog::changeEvent(event);
}

bool CguiDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_client) {
        switch (event->type()) {
            case QEvent::Resize:
                // No layout runs while the window is minimised; the next resize after restoring
                // scales from m_laidOutFor.
                if (!isMinimized()) {
                    LayOut(m_client->size());
                }
                break;
            case QEvent::MouseMove:
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
                // A press or release is taken as a move with the new buttons,
                // so a drag starts and ends without waiting for the next move.
                OnClientMouse(static_cast<QMouseEvent*>(event));
                break;
            default:
                break;
        }
    }
    // Events are never consumed here, so the client widget still receives them after the filter
    // has seen them.
    return QDialog::eventFilter(watched, event);
}
