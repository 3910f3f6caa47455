/*
 * Keeps a list of child controls, each with anchor offsets and flags, and moves them when their
 * parent changes size. AddControl adds, updates or removes a control's entry, and Resize places
 * each live control against the parent's client rectangle. The helpers convert between QRect and
 * AnchorRect and turn dialog units into pixels using the widget's font.
 */
#include "widgets/auto_resize.h"

#include <QFontMetrics>
#include <algorithm>

bool CAutoResize::AddControl(QWidget* control, const AnchorRect& offsets, int flags) {
    if (control == nullptr) {
        return false;
    }
    auto entry = std::find_if(m_specs.begin(), m_specs.end(), [control](const ResizeSpec& spec) {
        return spec.control == control;
    });
    // Zero flags removes the control's entry and still reports success when there was none.
    if (flags == 0) {
        if (entry != m_specs.end()) {
            m_specs.erase(entry);
        }
        return true;
    }
    if (!AnchorFlagsConsistent(flags)) {
        return false;
    }
    AnchorRect stored = offsets;
    // Marker offsets are replaced by offsets measured from where the control is now; without a
    // parent they are measured against a 0x0 client.
    if (IsAnchorMarker(offsets)) {
        const QWidget* parent = control->parentWidget();
        const QSize client = parent != nullptr ? parent->size() : QSize(0, 0);
        stored =
            AnchorOffsetsFrom(ToAnchorRect(control->geometry()), client.width(), client.height());
    }
    // A control has at most one entry, so adding it again updates that entry.
    if (entry == m_specs.end()) {
        m_specs.push_back(ResizeSpec{});
        entry = std::prev(m_specs.end());
    }
    entry->control = control;
    entry->offsets = stored;
    entry->flags = flags;
    return true;
}

void CAutoResize::Resize(QWidget* parent) {
    if (parent == nullptr) {
        return;
    }
    // One repaint for the whole batch instead of one per moved control.
    const bool updates = parent->updatesEnabled();
    parent->setUpdatesEnabled(false);
    const AnchorRect client = ToAnchorRect(parent->rect());
    for (const ResizeSpec& spec : m_specs) {
        // The entry stays in the list; only its placement is skipped.
        if (spec.control.isNull()) {
            continue;
        }
        const AnchorRect placed =
            AnchorPlace(ToAnchorRect(spec.control->geometry()), spec.offsets, spec.flags, client);
        spec.control->setGeometry(FromAnchorRect(placed));
    }
    // This restores the earlier setting rather than forcing true, so a caller that had updates off
    // keeps them off.
    parent->setUpdatesEnabled(updates);
}

AnchorRect ToAnchorRect(const QRect& rect) {
    // Right and bottom lie one past the last pixel: QRect(10,20,30,40) gives {10,20,40,60}.
    return AnchorRect{rect.x(), rect.y(), rect.x() + rect.width(), rect.y() + rect.height()};
}

QRect FromAnchorRect(const AnchorRect& rect) {
    return QRect(rect.left, rect.top, rect.Width(), rect.Height());
}

QRect DialogUnitRect(const QWidget* widget, int x, int y, int width, int height) {
    const QFontMetrics metrics(widget->font());
    // The average width of the Latin letters, as the dialog base unit is defined.
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // Half the average letter width, rounded up: an advance of 312 gives 312/26=12, then
    // (12+1)/2=6.
    const int baseX = (metrics.horizontalAdvance(letters) / 26 + 1) / 2;
    const int baseY = metrics.height();
    const AnchorRect pixels = MapDialogUnits(AnchorRect{x, y, x + width, y + height}, baseX, baseY);
    return FromAnchorRect(pixels);
}
