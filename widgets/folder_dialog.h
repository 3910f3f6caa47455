#pragma once

#include <optional>
#include <string>

class QWidget;

// The folder picker of the main window's browse button and of the host's
// local-folder field: a file dialog that offers folders only.
class CFolderDialog {
public:
    // Results of DoModal, as the callers compare them.
    static constexpr int kOk = 1;
    static constexpr int kCancel = 2;

    // The title may be empty; `parent` null means the application's active
    // window.
    explicit CFolderDialog(const std::string& title = std::string(),
                           const std::string& initialFolder = std::string(),
                           QWidget* parent = nullptr);

    void SetInitialFolder(const std::string& path) { m_initialFolder = path; }
    const std::string& GetInitialFolder() const { return m_initialFolder; }

    // Shows the picker: kOk with the chosen folder in GetFolderPath, or
    // kCancel.
    int DoModal();
    // The chosen folder (a full local path), valid after kOk.
    const std::string& GetFolderPath() const { return m_folderPath; }

    // A test's answer, queued in DialogScript: the next DoModal shows nothing
    // and answers kOk with this folder, or kCancel for nullopt.
    struct Answer {
        std::optional<std::string> folder;
    };

private:
    std::string m_title;
    std::string m_initialFolder;
    QWidget* m_parent;
    std::string m_folderPath;
};
