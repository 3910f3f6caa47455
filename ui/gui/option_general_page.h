#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>

class QCheckBox;
class QLineEdit;
class QPushButton;

// "全般": the external tool that opens files, and whether downloaded files
// keep the server's modification time.
class COptionGeneralPage : public QWidget {
    Q_OBJECT
public:
    // Asks for a program file; `startFolder` is empty when the system is to
    // choose. Nothing when cancelled.
    using FilePicker =
        std::function<std::optional<std::string>(QWidget* parent, const std::string& startFolder)>;

    COptionGeneralPage(const std::string& toolPath, QWidget* parent = nullptr);

    std::string ToolPath() const;
    void SetKeepModifiedTime(bool keep);
    bool KeepModifiedTime() const;

    // The picker behind "..."; an empty function restores the default one.
    static void SetFilePicker(FilePicker picker);

    QLineEdit* ToolEdit() const { return m_tool; }
    QPushButton* BrowseButton() const { return m_browse; }
    QCheckBox* KeepTimeBox() const { return m_keepTime; }

private:
    void OnBrowse();

    QLineEdit* m_tool;
    QPushButton* m_browse;
    QCheckBox* m_keepTime;
};
