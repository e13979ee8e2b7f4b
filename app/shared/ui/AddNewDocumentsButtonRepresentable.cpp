/*
 * Makes the toolbar's "Create new documents" button and the menu it opens. The face is chosen once
 * in setupButton. The menu is emptied and refilled from NewGDocumentsTable each time it is about
 * to show. Each entry carries its NewGDocument record in its data. Triggering an entry goes
 * through actionCreate, which reads the record's address and opens it in the preferred browser.
 */
#include "app/shared/ui/AddNewDocumentsButtonRepresentable.h"

#include "app/shared/ChromeArtwork.h"
#include "app/shared/OpenInPreferredBrowser.h"

#include <QAction>
#include <QMenu>
#include <QUrl>

namespace {

// A kind's glyph at the entries' size, or no picture when the artwork has none.
QIcon entryImage(const QString& imagename)
{
    const QString name = QStringLiteral("kinds/") + imagename;
    // An empty natural size means the artwork has no such glyph, so the entry gets an empty icon
    // rather than a blank picture.
    if (ChromeArtwork::naturalSize(name).isEmpty())
        return QIcon();
    QIcon icon;
    const QSize size(AddNewDocumentsButtonRepresentable::entryImageSize,
                     AddNewDocumentsButtonRepresentable::entryImageSize);
    // Pixmaps at ratios 1 and 2 let the icon pick the sharper one on a high-density screen.
    for (const qreal ratio : {1.0, 2.0})
        icon.addPixmap(ChromeArtwork::pixmap(name, size, ratio));
    return icon;
}

QAction* makeEntry(QMenu* menu, NewGDocuments which)
{
    const NewGDocument& record = NewGDocumentsTable::document(which);
    // Parented to the menu, so the next menu->clear() deletes the action along with its
    // connection.
    auto* action = new QAction(record.title, menu);
    action->setEnabled(true);
    // The record travels in the action's data, so actionCreate can check its type and read its
    // address without knowing which menu the action came from.
    action->setData(QVariant::fromValue(record));
    action->setIcon(entryImage(record.imagename));
    action->setIconVisibleInMenu(true);
    QObject::connect(action, &QAction::triggered, action,
                     [action] { AddNewDocumentsButtonRepresentable::actionCreate(action); });
    return action;
}

}  // namespace

AddNewDocumentsButtonRepresentable::AddNewDocumentsButtonRepresentable(std::optional<QString> imageName,
                                                                       std::optional<QString> imageSystemName,
                                                                       QWidget* parent)
    : QToolButton(parent)
{
    setupButton(imageName, imageSystemName);
}

void AddNewDocumentsButtonRepresentable::setupButton(const std::optional<QString>& imageName,
                                                     const std::optional<QString>& imageSystemName)
{
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setAutoRaise(true);
    // The system name wins over the picture; m_isFaceSymbol keeps its default true for a named
    // symbol and for the plus.
    if (imageSystemName) {
        m_faceName = *imageSystemName;
    } else if (imageName) {
        m_faceName = *imageName;
        m_isFaceSymbol = false;
    } else {
        m_faceName = QString::fromLatin1(ChromeArtwork::kPlus);
    }
    // Symbols take the text colour, like the toolbar's other symbols; a picture keeps its own.
    setIcon(ChromeArtwork::icon(m_faceName, m_isFaceSymbol ? palette().color(QPalette::ButtonText) : QColor()));
    setIconSize(QSize(faceSize, faceSize));
    const QString text = QString::fromLatin1(NewGDocumentsTable::kCreateNewDocuments);
    setToolTip(text);
    setAccessibleName(text);

    auto* menu = new QMenu(this);
    // Refilled on every opening, so the entries always reflect the table's current contents.
    connect(menu, &QMenu::aboutToShow, menu, [menu] { fillNewDocumentsMenu(menu); });
    setMenu(menu);
}

void AddNewDocumentsButtonRepresentable::fillNewDocumentsMenu(QMenu* menu)
{
    // The entries of the last opening go, the submenu with them: the menu never grows.
    const QList<QMenu*> submenus = menu->findChildren<QMenu*>(Qt::FindDirectChildrenOnly);
    // The submenus are gathered before clearing, because clear() removes the templates entry but
    // not the submenu widget, which is a child of the menu.
    menu->clear();
    qDeleteAll(submenus);
    for (const NewGDocuments which : NewGDocumentsTable::newDocuments())
        menu->addAction(makeEntry(menu, which));
    // Parented to `menu`, so the next filling finds it as a direct child and deletes it.
    auto* templates = new QMenu(QString::fromLatin1(NewGDocumentsTable::kNewTemplatesTitle), menu);
    for (const NewGDocuments which : NewGDocumentsTable::templates())
        templates->addAction(makeEntry(templates, which));
    menu->addMenu(templates);
}

void AddNewDocumentsButtonRepresentable::actionCreate(const QAction* action)
{
    // A null action, or one whose data is not a NewGDocument, opens nothing.
    if (!action || action->data().metaType() != QMetaType::fromType<NewGDocument>())
        return;
    // Strict parsing turns a malformed address into an invalid URL, which is dropped.
    const QUrl url(action->data().value<NewGDocument>().urlstr, QUrl::StrictMode);
    if (url.isValid())
        openInPreferredBrowser(url);
}
