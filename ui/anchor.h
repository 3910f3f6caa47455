#pragma once

#include <climits>

// Rectangles of the layout code: right and bottom lie one past the last
// pixel, so width = right - left. Offsets of an anchored control use the same
// four fields as distances from the parent's edges.
struct AnchorRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const AnchorRect&) const = default;
};

// Anchoring bits of a registered control.
enum AnchorFlag : int {
    kAnchorLeft = 0x01,
    kAnchorRight = 0x02,
    kAnchorTop = 0x04,
    kAnchorBottom = 0x08,
    kAnchorKeepWidth = 0x10,
    kAnchorKeepHeight = 0x20,
};

// Passed instead of offsets: take them from where the control stands now.
inline constexpr AnchorRect kAnchorMarker{INT_MIN, INT_MIN, INT_MIN, INT_MIN};

bool IsAnchorMarker(const AnchorRect& offsets);

// False for a set that asks for both edges of one axis and also a fixed size
// on that axis: no rectangle can satisfy it.
bool AnchorFlagsConsistent(int flags);

// The offsets of a control that stands at `control` in a client area of the
// given size.
AnchorRect AnchorOffsetsFrom(const AnchorRect& control, int clientWidth, int clientHeight);

// Where an anchored control goes in `client`: each anchored edge keeps its
// offset from the same edge of the client area, a kept size moves the
// opposite edge along, and edges without a bit stay. A client area shrunk
// past the control's fixed edge leaves the control empty at that edge rather
// than turned inside out.
AnchorRect AnchorPlace(AnchorRect control, const AnchorRect& offsets, int flags,
                       const AnchorRect& client);

// A rectangle of dialog units in pixels, for a font whose dialog base units
// are baseX (average character width) and baseY (character height): a
// horizontal unit is a quarter of baseX, a vertical one an eighth of baseY,
// rounded to the nearest pixel.
AnchorRect MapDialogUnits(const AnchorRect& units, int baseX, int baseY);
