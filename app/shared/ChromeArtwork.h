#pragma once
// The window's own pictures: the sign-in button and the small symbols of the no-account
// page, the sidebar rows, the add-account bar and the list's badges, drawn by us as SVG and
// carried in the program. Symbols are drawn in black and tinted here with the colour a view
// asks for; the sign-in button keeps its own colours. A name without a picture gives an
// empty one.

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QSizeF>
#include <QString>

namespace ChromeArtwork {

inline constexpr const char* kSignInButton = "signinbutton";
inline constexpr const char* kPersonCropCircle = "person.crop.circle";
inline constexpr const char* kPersonCropCircleBadgePlus = "person.crop.circle.badge.plus";
inline constexpr const char* kCloud = "cloud";
inline constexpr const char* kEllipsisCircleFill = "ellipsis.circle.fill";
inline constexpr const char* kXmark = "xmark";
// The list's starred and shared badges.
inline constexpr const char* kStarFill = "star.fill";
inline constexpr const char* kPersonTwoFill = "person.2.fill";
// The icon view's shortcut badge.
inline constexpr const char* kArrowTurnUpRight = "arrow.turn.up.right";
inline constexpr const char* kPlus = "plus";
// The popover's category buttons, reload, search field and its clear button.
inline constexpr const char* kClock = "clock";
inline constexpr const char* kStar = "star";
inline constexpr const char* kPersonTwo = "person.2";
inline constexpr const char* kMagnifyingGlass = "magnifyingglass";
inline constexpr const char* kArrowClockwise = "arrow.clockwise";
inline constexpr const char* kXmarkCircleFill = "xmark.circle.fill";
// The actions button of a popover row.
inline constexpr const char* kEllipsis = "ellipsis";
// The window toolbar's buttons; the new-document face keeps its own colours.
inline constexpr const char* kSidebarLeading = "sidebar.leading";
inline constexpr const char* kChevronLeft = "chevron.left";
inline constexpr const char* kChevronRight = "chevron.right";
inline constexpr const char* kChevronRightTwo = "chevron.right.2";
inline constexpr const char* kSquareGridTwoByTwo = "square.grid.2x2";
inline constexpr const char* kListBullet = "list.bullet";
inline constexpr const char* kSortGrid = "square.grid.3x1.below.line.grid.1x2";
inline constexpr const char* kEllipsisCircle = "ellipsis.circle";
inline constexpr const char* kInfoCircle = "info.circle";
inline constexpr const char* kGearshape = "gearshape";
inline constexpr const char* kDocPlaintextBadgePlus = "custom.doc.plaintext.badge.plus";
// The welcome sheet's items; search is kMagnifyingGlass.
inline constexpr const char* kTheatermasks = "theatermasks";
inline constexpr const char* kMenubarArrowUpRectangle = "menubar.arrow.up.rectangle";
inline constexpr const char* kRectangleThreeGroup = "rectangle.3.group";

// The picture's own size in points; empty when there is none.
QSizeF naturalSize(const QString& name);

// Scaled to fit `size` (points) at `devicePixelRatio`, centred; every drawn pixel takes
// `tint` (its alpha included) when one is given.
QPixmap pixmap(const QString& name, const QSize& size, qreal devicePixelRatio, const QColor& tint = QColor());

// The same as an icon for buttons and list rows, tinted.
QIcon icon(const QString& name, const QColor& tint);

// Width in points of the picture drawn `height` points high, its proportions kept.
int widthForHeight(const QString& name, int height);

}  // namespace ChromeArtwork
