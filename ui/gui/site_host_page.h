#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "app/profile.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

// The one page of the host settings: every field of a Host but the stored
// password, which stays as it was.
class CSiteHostPage : public QWidget {
    Q_OBJECT
public:
    // Asks for a folder, starting at `initialFolder`; nothing when cancelled.
    using FolderPicker = std::function<std::optional<std::string>(
        QWidget* parent, const std::string& initialFolder)>;

    // Shows the fields of `host`, which must outlive the page.
    explicit CSiteHostPage(Host& host, QWidget* parent = nullptr);

    // The folder "現在のフォルダ" fills in; empty for a new host.
    void SetCurrentRemoteFolder(const std::string& folder) { m_currentRemoteFolder = folder; }

    // False, after telling the user why, when a value cannot be kept.
    bool Validate();
    // Writes the typed values into the host.
    void StoreIntoHost();

    // The picker behind "..."; an empty function restores the default one.
    static void SetFolderPicker(FolderPicker picker);

    QLineEdit* NameEdit() const { return m_name; }
    QLineEdit* UrlEdit() const { return m_url; }
    QLineEdit* UserEdit() const { return m_user; }
    QLineEdit* PasswordEdit() const { return m_password; }
    QLineEdit* LocalDirEdit() const { return m_localDir; }
    QLineEdit* RemoteDirEdit() const { return m_remoteDir; }
    QPushButton* BrowseButton() const { return m_browse; }
    QPushButton* CurrentFolderButton() const { return m_currentFolder; }
    QCheckBox* RememberCheck() const { return m_remember; }

private:
    void OnBrowse();
    void OnCurrentFolder();

    Host& m_host;
    std::string m_currentRemoteFolder;
    QLineEdit* m_name;
    QLineEdit* m_url;
    QLineEdit* m_user;
    QLineEdit* m_password;
    QLineEdit* m_localDir;
    QPushButton* m_browse;
    QLineEdit* m_remoteDir;
    QPushButton* m_currentFolder;
    QCheckBox* m_remember;
};
