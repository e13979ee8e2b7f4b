#pragma once
// The "Create new documents" button: a plus that opens a menu of the five new-document
// entries and a "New Templates" submenu, each opening its Google Docs address in the
// preferred browser. The menu is built afresh every time it opens. Needs no account. The
// face is fixed when the button is made. Main thread only.

#include "app/shared/NewGDocuments.h"

#include <QToolButton>

#include <optional>

class QAction;
class QMenu;

class AddNewDocumentsButtonRepresentable : public QToolButton {
    Q_OBJECT

public:
    // `imageSystemName` names one of our symbols, drawn in the text colour, and wins over
    // `imageName`, a picture of the shared artwork shown in its own colours; without either
    // the face is the "plus" symbol.
    explicit AddNewDocumentsButtonRepresentable(std::optional<QString> imageName = std::nullopt,
                                                std::optional<QString> imageSystemName = std::nullopt,
                                                QWidget* parent = nullptr);

    // The artwork the face shows.
    const QString& faceName() const { return m_faceName; }
    bool isFaceSymbol() const { return m_isFaceSymbol; }

    // The entries' pictures are the kinds' glyphs at this size.
    static constexpr int entryImageSize = 16;
    static constexpr int faceSize = 16;

    // Opens the entry an action of the menu carries; anything else does nothing.
    static void actionCreate(const QAction* action);

    // Fills `menu` (emptied first) with the entries; shared with anything offering the same menu.
    static void fillNewDocumentsMenu(QMenu* menu);

private:
    void setupButton(const std::optional<QString>& imageName, const std::optional<QString>& imageSystemName);

    QString m_faceName;
    bool m_isFaceSymbol = true;
};
