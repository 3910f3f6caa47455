#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>
#include <vector>

#include "ui/anchor.h"

// Keeps child controls of a resizable window anchored to its edges. The
// window registers the controls that follow its size and calls Resize from
// its resize event; unregistered controls stay where they are.
class CAutoResize {
public:
    enum Flags : int {
        Left = kAnchorLeft,
        Right = kAnchorRight,
        Top = kAnchorTop,
        Bottom = kAnchorBottom,
        KeepWidth = kAnchorKeepWidth,
        KeepHeight = kAnchorKeepHeight,
    };

    struct ResizeSpec {
        QPointer<QWidget> control;
        AnchorRect offsets;
        int flags = 0;
    };

    // Registers `control` (a child of the window later passed to Resize) with
    // its distances from the parent's edges, or kAnchorMarker to take them
    // from where the control stands now. Registering a control again replaces
    // its entry; flags 0 removes it. False for a null control or a
    // contradictory set of flags, which leaves the registration as it was.
    bool AddControl(QWidget* control, const AnchorRect& offsets, int flags);

    // Moves and stretches every registered control for the parent's current
    // size, in order of registration, repainting once at the end. Controls
    // destroyed since they were registered are skipped.
    void Resize(QWidget* parent);

    // Forgets every registration (before registering the layout afresh).
    void RemoveAll() { m_specs.clear(); }

    const std::vector<ResizeSpec>& Specs() const { return m_specs; }

private:
    std::vector<ResizeSpec> m_specs;
};

// Conversions between Qt's rectangles and the layout's, whose right and
// bottom lie one past the last pixel.
AnchorRect ToAnchorRect(const QRect& rect);
QRect FromAnchorRect(const AnchorRect& rect);

// The pixel rectangle of (x, y, width, height) given in dialog units of the
// widget's font, so windows laid out on a template keep its proportions.
QRect DialogUnitRect(const QWidget* widget, int x, int y, int width, int height);
