#pragma once

#include <QComboBox>
#include <QString>

// The path box above a pane: shows the pane's folder, and takes a folder to
// go to, typed and confirmed with Enter or chosen from its list. The list
// holds the folders shown in this run, newest first, each once.
class CPathBox : public QComboBox {
    Q_OBJECT
public:
    explicit CPathBox(QWidget* parent = nullptr);

    // The pane shows `folder`: the box shows it and it heads the list.
    void ShowFolder(const QString& folder);
    // Puts the folder the pane shows back in place of what was typed.
    void RestoreFolder();
    const QString& ShownFolder() const { return m_shown; }

signals:
    // The user asks to go to `folder` (as typed, trimmed; never empty).
    void FolderEntered(const QString& folder);

private:
    void Enter(const QString& text);

    QString m_shown;
    // The folder just entered from the list: Enter on a text the list holds
    // reports it once, not once from the list and once from the edit.
    QString m_justEntered;
};
