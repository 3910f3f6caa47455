#pragma once

#include <QDialog>
#include <optional>
#include <string>

class QLineEdit;

// Asks for the name of a new folder. The name is taken as typed, also empty
// or with separators in it; the panes build the folder from it.
class CMakeDirectoryDlg : public QDialog {
    Q_OBJECT
public:
    explicit CMakeDirectoryDlg(QWidget* parent = nullptr);

    // Runs the dialog: QDialog::Accepted with the name in GetName, or
    // QDialog::Rejected.
    int DoModal();
    const std::string& GetName() const { return m_name; }

    QLineEdit* NameEdit() const { return m_nameEdit; }

    // A test's answer, queued in DialogScript: the next DoModal shows nothing
    // and answers Accepted with this name, or Rejected for nullopt.
    struct Answer {
        std::optional<std::string> name;
    };

    void accept() override;

private:
    QLineEdit* m_nameEdit;
    std::string m_name;
};
