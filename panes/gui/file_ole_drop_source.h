#pragma once

#include <QObject>

// The rule of a remote drag's loop: Escape cancels it, and letting go of the
// primary button drops, whatever other buttons are held. Installed as an
// application event filter for the length of the drag; the toolkit's own drag
// loop keeps the same rule where it sees the input first.
class CFileOleDropSource : public QObject {
    Q_OBJECT
public:
    enum class Decision { Continue, Drop, Cancel };

    // `primaryDown`: the primary (left, as the system maps it) button.
    static Decision QueryContinueDrag(bool escapePressed, bool primaryDown);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
