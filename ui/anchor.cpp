/*
 * Geometry helpers for anchored controls, none of which keep state. AnchorOffsetsFrom records a
 * control's distances from the client edges. AnchorPlace puts the control back into a resized
 * client area from those offsets and the flag bits. MapDialogUnits turns template dialog units
 * into pixels with rounded 64-bit arithmetic. AnchorFlagsConsistent and IsAnchorMarker check the
 * inputs.
 */
#include "ui/anchor.h"

#include <algorithm>
#include <cstdint>

namespace {

// a * b / c rounded half away from zero, in 64 bits so no product overflows.
int MulDivRound(int a, int b, int c) {
    // Widening before the multiply keeps a product such as 100000 * 50000 from overflowing int.
    const std::int64_t product = static_cast<std::int64_t>(a) * b;
    const std::int64_t half = c / 2;
    // Halves round away from zero: 2 * 7 / 4 = 3.5 gives (14 + 2) / 4 = 4, and -14 gives (-14 - 2)
    // / 4 = -4, where plain division would truncate both toward zero.
    const std::int64_t rounded = product >= 0 ? (product + half) / c : (product - half) / c;
    return static_cast<int>(rounded);
}

}  // namespace

bool IsAnchorMarker(const AnchorRect& offsets) {
    // All four fields must equal INT_MIN, so a rectangle with only some fields at INT_MIN counts
    // as real offsets.
    return offsets == kAnchorMarker;
}

bool AnchorFlagsConsistent(int flags) {
    const int horizontal = kAnchorLeft | kAnchorRight | kAnchorKeepWidth;
    const int vertical = kAnchorTop | kAnchorBottom | kAnchorKeepHeight;
    // False only when all three bits of one axis are set, for example Left|Right|KeepWidth (0x13);
    // any two of the three are accepted.
    return (flags & horizontal) != horizontal && (flags & vertical) != vertical;
}

AnchorRect AnchorOffsetsFrom(const AnchorRect& control, int clientWidth, int clientHeight) {
    // Right and bottom become distances from the client's far edges: a control ending at 480 in a
    // 500-wide area gets a right offset of 20.
    return AnchorRect{control.left, control.top, clientWidth - control.right,
                      clientHeight - control.bottom};
}

AnchorRect AnchorPlace(AnchorRect control, const AnchorRect& offsets, int flags,
                       const AnchorRect& client) {
    // Inverted input is normalised first, so the kept width and height are never negative.
    if (control.left > control.right) {
        std::swap(control.left, control.right);
    }
    if (control.top > control.bottom) {
        std::swap(control.top, control.bottom);
    }
    const int width = control.Width();
    const int height = control.Height();
    AnchorRect placed = control;
    if (flags & kAnchorLeft) {
        placed.left = client.left + offsets.left;
        if (flags & kAnchorKeepWidth) {
            placed.right = placed.left + width;
        }
    }
    if (flags & kAnchorRight) {
        // With KeepWidth the left edge follows: a right offset of 20 in a 500-wide client puts
        // right at 480 and a 100-wide control's left at 380. With Left also set, this overrides
        // the left edge placed above.
        placed.right = client.right - offsets.right;
        if (flags & kAnchorKeepWidth) {
            placed.left = placed.right - width;
        }
    }
    if (flags & kAnchorTop) {
        placed.top = client.top + offsets.top;
        if (flags & kAnchorKeepHeight) {
            placed.bottom = placed.top + height;
        }
    }
    if (flags & kAnchorBottom) {
        placed.bottom = client.bottom - offsets.bottom;
        if (flags & kAnchorKeepHeight) {
            placed.top = placed.bottom - height;
        }
    }
    // When a shrunk client pushes an edge past its opposite, the control is clamped to zero size
    // instead of ending up inverted.
    placed.right = std::max(placed.right, placed.left);
    placed.bottom = std::max(placed.bottom, placed.top);
    return placed;
}

AnchorRect MapDialogUnits(const AnchorRect& units, int baseX, int baseY) {
    return AnchorRect{MulDivRound(units.left, baseX, 4), MulDivRound(units.top, baseY, 8),
                      MulDivRound(units.right, baseX, 4), MulDivRound(units.bottom, baseY, 8)};
}
