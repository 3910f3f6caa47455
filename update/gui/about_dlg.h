#pragma once

#include <QDialog>
#include <string>

class QLabel;

// "バージョン情報": the copyright line, the web address, an empty line and
// "mirle " with the product version of the running executable.
class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);

    // The four lines for a product version (empty when the executable has none).
    static std::string Text(const std::string& productVersion);

    QString ShownText() const;

private:
    QLabel* m_text;
};
